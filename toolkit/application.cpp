#include "toolkit/application.h"

#include "toolkit/messagebox.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace toolkit {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // Closing the query window ends the program on its own terms, not Qt's.
    setQuitOnLastWindowClosed(false);
    setApplicationName(applicationTitle());

    // Qt's own strings (the message box's button) as a Chinese desktop shows them.
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportUnhandledError(e.what());
    } catch (...) {
        reportUnhandledError("unknown error");
    }
    return false;
}

void Application::reportUnhandledError(const char *what)
{
    if (m_reporting)
        return;
    m_reporting = true;
    std::fprintf(stderr, "%s: unhandled error: %s\n", qPrintable(applicationTitle()), what);
    QMessageBox box(QMessageBox::Critical, applicationTitle(),
                    QStringLiteral("程序出错，即将退出：\n%1").arg(QString::fromUtf8(what)),
                    QMessageBox::Ok, activeWindow());
    box.exec();
    endProgram(1);
}

namespace {

void noDisplayHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt's own account of a missing display is a warning, another warning and an abort; say it
    // once, plainly, instead.
    const bool platformFailure =
        QByteArray(context.category ? context.category : "").startsWith("qt.qpa") ||
        message.contains(QLatin1String("platform plugin"));
    if (platformFailure && type == QtFatalMsg) {
        std::fputs("No display could be opened, so the window cannot be shown: run the program "
                   "on a desktop, or under a virtual display with xvfb-run -a score-query.\n",
                   stderr);
        std::_Exit(1);
    }
    if (platformFailure &&
        (message.contains(QLatin1String("could not connect to display")) ||
         message.contains(QLatin1String("Could not load the Qt platform plugin"))))
        return;
    std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void installNoDisplayHandler()
{
    qInstallMessageHandler(noDisplayHandler);
}

void endProgram(int status)
{
    QCoreApplication::exit(status);
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
}

} // namespace toolkit
