// The program, with a scenario run once its window is shown; any other scenario, such as
// "wait", leaves it to whatever the test does from outside. It reports on stdout the platform
// it runs on and, on the way out, how many windows were still visible.

#include "app/program.h"
#include "instructions_window/instructionswindow.h"
#include "query_window/querywindow.h"
#include "query_window/windowreferences.h"
#include "records/candidatetable.h"
#include "toolkit/twips.h"
#include "toolkit/wrappedwidgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Says on stdout what each box said, its lines joined by |, and closes it.
void closeModalBoxesAsTheyOpen()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        if (const auto *message = qobject_cast<QMessageBox *>(box))
            std::printf("box: %s\n", qPrintable(message->text().replace(u'\n', u'|')));
        box->close();
    });
    timer->start(20);
}

void reportVisibleWindows()
{
    int visible = 0;
    for (const QWidget *w : QApplication::topLevelWidgets())
        visible += w->isVisible() ? 1 : 0;
    std::printf("visible windows: %d\n", visible);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const char *scenario = argc > 1 ? argv[1] : "";
    const auto loading = [scenario] {
        if (std::strcmp(scenario, "error-at-start") == 0) {
            closeModalBoxesAsTheyOpen();
            toolkit::setOuterLeft(*Form1, std::numeric_limits<float>::infinity());
        }
    };
    const auto started = [scenario] {
        std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
        std::fflush(stdout);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, reportVisibleWindows);
        QTimer::singleShot(100, Form1.existing(), [scenario] {
            QueryWindow &form1 = *Form1;
            if (std::strcmp(scenario, "exit-button") == 0) {
                records::CandidateTable table;
                records::chushi1(table);
                records::fillShenfenzheng(table);
                form1.Text1[0]->setText(QStringView(table.shenfenzheng[1]).toString());
                form1.Text1[1]->setText(QStringView(table.zhunkaozheng[1]).toString());
                form1.Command3->click();
                form1.Command2->click();
            } else if (std::strcmp(scenario, "close") == 0) {
                form1.close();
            } else if (std::strcmp(scenario, "notes") == 0) {
                form1.Command4->click();
            } else if (std::strcmp(scenario, "notes-placed") == 0) {
                // Where Qt has the windows; on Wayland, where no other client sees them, what
                // the program asked: a popup's place beside its window, or 0,0 for a window the
                // compositor places. Qt 6.4 does not hear where the compositor put a popup.
                form1.Command4->click();
                QTimer::singleShot(1000, &form1, [&form1] {
                    const QRect query = form1.windowHandle()->frameGeometry();
                    const QRect notes = Form2->windowHandle()->frameGeometry();
                    const QWindow *focus = QGuiApplication::focusWindow();
                    std::printf("query %d,%d %dx%d notes %d,%d %dx%d focus %s\n", query.x(),
                                query.y(), query.width(), query.height(), notes.x(), notes.y(),
                                notes.width(), notes.height(),
                                focus ? qPrintable(focus->title()) : "none");
                    std::fflush(stdout);
                });
            } else if (std::strcmp(scenario, "close-with-notes-shown") == 0) {
                form1.Command4->click();
                QTimer::singleShot(100, &form1, [&form1] { form1.close(); });
            } else if (std::strcmp(scenario, "error") == 0) {
                closeModalBoxesAsTheyOpen();
                toolkit::setOuterLeft(form1, std::numeric_limits<float>::infinity());
            }
        });
    };
    return runProgram(argc, argv, started, loading);
}
