#pragma once

#include <QApplication>

#include <exception>

namespace toolkit {

// The one place where an error that escapes a handler is caught: it is reported in a box
// that names it, and the program ends with status 1 instead of crashing or freezing.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void reportUnhandledError(const char *what);

    bool m_reporting = false;
};

// Replaces Qt's abort when no display can be opened by one sentence on stderr and status 1.
// Call before the Application is constructed.
void installNoDisplayHandler();

// Ends the program at once: every window goes, and no further event is handled.
void endProgram(int status = 0);

} // namespace toolkit
