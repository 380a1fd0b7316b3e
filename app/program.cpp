#include "app/program.h"

#include "instructions_window/instructionswindow.h"
#include "query_window/querywindow.h"
#include "query_window/windowreferences.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/platform.h"

int runProgram(int argc, char **argv, const std::function<void()> &started,
               const std::function<void()> &loading)
{
    toolkit::installNoDisplayHandler();
    toolkit::X11Probe probe = toolkit::choosePlatform();
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    probe.reset();
    for (const QString &problem : toolkit::fontProblems())
        qWarning("font substitute missing: %s", qPrintable(problem));
    if (toolkit::desktopPlacesWindows())
        qWarning("On Wayland the desktop places the query window: it may not stand in the "
                 "middle of the screen.");

    // Form_Load has run, and the table is filled, before the window is first shown. It runs
    // before the event loop, so its errors are caught here rather than by the loop.
    int status = 1;
    if (application.runReported([&loading] {
            if (loading)
                loading();
            Form1->show();
        })) {
        if (started)
            started();
        status = application.exec();
    }

    Form2.unload();
    Form1.unload();
    return status;
}
