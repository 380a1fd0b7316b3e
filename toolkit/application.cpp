#include "toolkit/application.h"

#include "toolkit/accessibility.h"
#include "toolkit/messagebox.h"
#include "toolkit/platform.h"
#include "toolkit/twips.h"

#include <QAccessible>
#include <QLibraryInfo>
#include <QWidget>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace toolkit {

namespace {

// The box's detail line: what went wrong, in the user's words.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ToolkitError &) {
        return QStringLiteral("窗口操作失败。");
    } catch (const std::bad_alloc &) {
        return QStringLiteral("内存不足。");
    } catch (...) {
        return QStringLiteral("程序内部错误。");
    }
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // Closing the query window ends the program on its own terms, not Qt's.
    setQuitOnLastWindowClosed(false);
    setApplicationName(applicationTitle());
    m_destroyedWindowCloser = closerOfWindowsDestroyedOutside();
    installNativeEventFilter(m_destroyedWindowCloser.get());

    // Qt's own strings (a text box's context menu) as a Chinese desktop shows them.
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);

    QAccessible::installFactory(windowAccessible);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUnhandledError(std::current_exception());
    }
    return false;
}

bool Application::runReported(const std::function<void()> &code)
{
    try {
        code();
        return true;
    } catch (...) {
        reportUnhandledError(std::current_exception());
    }
    return false;
}

void Application::reportUnhandledError(const std::exception_ptr &error)
{
    if (m_reporting)
        return;
    m_reporting = true;
    // The technical account is for whoever runs it from a terminal; the box speaks Chinese.
    std::string what = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "%s: unhandled error: %s\n", qPrintable(applicationTitle()), what.c_str());
    showError(activeWindow(), QStringLiteral("程序出错，即将退出：\n") + describe(error));
    endProgram(1);
}

namespace {

// Qt names the plugins it has only in its last word before the abort.
QStringList installedPlatforms(const QString &fatal)
{
    const QLatin1String marker("Available platform plugins are: ");
    const qsizetype at = fatal.indexOf(marker);
    if (at < 0)
        return {};
    QString list = fatal.mid(at + marker.size()).trimmed();
    if (list.endsWith(QLatin1Char('.')))
        list.chop(1);
    return list.split(QLatin1String(", "), Qt::SkipEmptyParts);
}

void reportPlatformFailure(const QString &fatal)
{
    const QStringList installed = installedPlatforms(fatal);
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    if (!chosen.isEmpty() && !installed.isEmpty() && !installed.contains(chosen)) {
        std::fprintf(stderr,
                     "Qt's platform plugin \"%s\" is not installed, so the window cannot be "
                     "shown; the installed ones are %s.\n",
                     qPrintable(chosen), qPrintable(installed.join(QLatin1String(", "))));
        return;
    }
    std::fputs("No display could be opened, so the window cannot be shown: run the program on a "
               "desktop, or under a virtual display with xvfb-run -a score-query.\n",
               stderr);
}

void noDisplayHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt's own account of a platform that cannot start is a few warnings and an abort; say it
    // once, plainly, instead: no display is there, or the plugin for the chosen one is not.
    const bool platformFailure =
        QByteArray(context.category ? context.category : "").startsWith("qt.qpa") ||
        message.contains(QLatin1String("platform plugin"));
    if (platformFailure && type == QtFatalMsg) {
        reportPlatformFailure(message);
        std::_Exit(1);
    }
    // The warnings that go before that abort.
    for (const char *forerunner :
         {"could not connect to display", "Failed to create wl_display",
          "Could not find the Qt platform plugin", "Could not load the Qt platform plugin"})
        if (message.contains(QLatin1String(forerunner)))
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
