#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>

#include <exception>
#include <functional>
#include <memory>

namespace toolkit {

// Where an error that escapes a handler, or the start-up before the event loop, is caught: it
// is reported in a box, and the program ends with status 1 instead of crashing or freezing.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Runs code outside the event loop, such as the start-up window's load, with the same
    // report; false when it failed, and the program is then to end with status 1.
    bool runReported(const std::function<void()> &code);

private:
    void reportUnhandledError(const std::exception_ptr &error);

    bool m_reporting = false;
    std::unique_ptr<QAbstractNativeEventFilter> m_destroyedWindowCloser;
};

// Replaces Qt's abort when no display can be opened, or the chosen platform's plugin is not
// installed, by one sentence on stderr and status 1.
// Call before the Application is constructed.
void installNoDisplayHandler();

// Ends the program at once: every window goes, and no further event is handled.
void endProgram(int status = 0);

} // namespace toolkit
