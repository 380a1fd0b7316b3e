#pragma once

#include <QProcess>
#include <QTest>

#include <chrono>
#include <functional>

namespace testsupport {

using namespace std::chrono_literals;

// A program or server a test starts, in a process group of its own. It is waited for only with
// a bound; once the test is done with it, or has given up on it, it is ended together with every
// process it started, and should the test itself die first, the kernel kills it.
class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(QObject *parent = nullptr);
    ~ChildProcess() override;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Whether it ended of its own accord within the bound, with an exit code. A program still
    // running then is killed with its children; failure() says what went wrong.
    bool endsWithin(std::chrono::milliseconds bound);

    // Runs the event loop until `condition` holds. False as soon as the program ends, or when the
    // bound passes first; failure() says which, `what` naming the condition.
    bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds bound,
                   const char *what);

    // Asks it and every process it started to end, and kills them after a grace period.
    void stop();

    QString failure() const { return m_failure; }

private:
    QString name() const;
    QString outputSoFar();
    bool failedToStart();
    void signal(int number);
    void killLeftovers();

    qint64 m_group = 0;
    QString m_failure;
};

// A program that ran to its end.
struct Run
{
    QString failure; // empty when it ended of its own accord within its bound, with an exit code
    int exitCode = -1;
    QByteArray standardOutput; // both channels when setUp merged them
    QByteArray standardError;
};

// Runs the program to its end, failing it when it takes longer than the bound. setUp may set the
// environment, the working folder or the channels before it starts.
Run run(const QString &program, const QStringList &arguments, std::chrono::milliseconds bound,
        const std::function<void(QProcess &)> &setUp = {});

// A setUp for run(): both channels in standardOutput, as a person sees them in a terminal.
inline void mergeChannels(QProcess &process)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
}

} // namespace testsupport

// In a test function: the program ended within the bound, or the test fails saying how it did not.
#define VERIFY_ENDS_WITHIN(process, bound)                                                        \
    QVERIFY2((process).endsWithin(bound), qPrintable((process).failure()))

// In a test function: the run ended of its own accord within its bound.
#define VERIFY_RAN(run) QVERIFY2((run).failure.isEmpty(), qPrintable((run).failure))

// In a test function: the condition holds within the bound while the program runs; the test fails
// at once when the program ends first.
#define TRY_VERIFY_WHILE_RUNNING(process, condition, bound)                                       \
    QVERIFY2((process).waitUntil([&] { return bool(condition); }, bound, #condition),           \
             qPrintable((process).failure()))
