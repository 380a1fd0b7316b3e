/*
 * Runs a program for a test and makes sure that neither it nor what remains in its process group
 * outlives its use. The child leads a group of its own, whose number is kept in m_group from its
 * start until it is reaped, and signal and killLeftovers reach its descendants through it. The
 * waiting methods return false and put the reason, with the output so far, into m_failure. run
 * wraps this for a program that is started, awaited and read once.
 */
#include "common/childprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <sys/prctl.h>

#include <csignal>
#include <unistd.h>

namespace testsupport {

namespace {

// Used twice by stop, after SIGTERM and again after SIGKILL, so stopping can take up to 10 s.
constexpr std::chrono::milliseconds kGrace = 5s;

QString seconds(std::chrono::milliseconds span)
{
    return QString::number(double(span.count()) / 1000.0) + QStringLiteral(" s");
}

} // namespace

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent)
{
    // Runs in the child before the program is loaded. setpgid makes it the leader of a new group,
    // whose number is then its process id. The death signal covers a test that dies without
    // running destructors; it reaches this process only, as its own children do not inherit it.
    setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    connect(this, &QProcess::started, this, [this] { m_group = processId(); });
    // Once the program is reaped its number is free; what it left in its group goes now, before
    // the number can be another process's.
    connect(this, &QProcess::finished, this, [this] { killLeftovers(); });
}

ChildProcess::~ChildProcess()
{
    // Done here, while m_group still exists for the finished handler; once the base destructor
    // runs it is gone.
    stop();
}

QString ChildProcess::name() const
{
    return QFileInfo(program()).fileName();
}

// Peeked, so that a test that goes on still reads all of it.
QString ChildProcess::outputSoFar()
{
    // peek and bytesAvailable work on the current read channel, so the loop switches it, and the
    // caller's choice is put back at the end.
    const ProcessChannel channel = readChannel();
    QString said;
    for (const ProcessChannel c : {StandardOutput, StandardError}) {
        setReadChannel(c);
        const QByteArray bytes = peek(bytesAvailable());
        if (!bytes.isEmpty())
            said += QStringLiteral("\n--- its %1:\n")
                        .arg(c == StandardOutput ? QStringLiteral("output")
                                                 : QStringLiteral("errors")) +
                    QString::fromLocal8Bit(bytes.right(4000));
    }
    setReadChannel(channel);
    return said;
}

// Also sets m_failure when it returns true, so callers need not write a message of their own.
bool ChildProcess::failedToStart()
{
    if (error() != FailedToStart)
        return false;
    m_failure = name() + QStringLiteral(" could not be started: ") + errorString();
    return true;
}

bool ChildProcess::endsWithin(std::chrono::milliseconds bound)
{
    // A start that fails is known only once waited for.
    if (state() != NotRunning && !waitForFinished(int(bound.count())) && !failedToStart()) {
        // The output is gathered before stop, so the message shows what the program had said when
        // the time ran out.
        m_failure = QStringLiteral("%1 had not ended after %2: killed, with every process it "
                                   "started")
                        .arg(name(), seconds(bound)) +
                    outputSoFar();
        stop();
        return false;
    }
    // Catches a start that failed before this call as well as one found by the wait above, which
    // skips the timeout message for it.
    if (failedToStart())
        return false;
    if (exitStatus() == CrashExit) {
        m_failure = QStringLiteral("%1 was ended by signal %2").arg(name()).arg(exitCode()) +
                    outputSoFar();
        return false;
    }
    // True means only that the program ended by itself; a nonzero exit code is left for the caller
    // to judge.
    return true;
}

bool ChildProcess::waitUntil(const std::function<bool()> &condition,
                             std::chrono::milliseconds bound, const char *what)
{
    const QDeadlineTimer deadline(bound);
    // The condition is tested before the state and the deadline, so one that is met counts even if
    // the program has just ended or the time is up.
    while (!condition()) {
        if (state() == NotRunning) {
            if (!failedToStart())
                m_failure = QStringLiteral("%1 ended (%2 %3) before %4")
                                .arg(name(),
                                     exitStatus() == CrashExit ? QStringLiteral("signal")
                                                               : QStringLiteral("exit code"))
                                .arg(exitCode())
                                .arg(QLatin1String(what)) +
                            outputSoFar();
            return false;
        }
        if (deadline.hasExpired()) {
            m_failure = QStringLiteral("not within %1, while %2 ran: %3")
                            .arg(seconds(bound), name(), QLatin1String(what)) +
                        outputSoFar();
            // Unlike endsWithin, this leaves the program running, so the test can still examine or
            // stop it.
            return false;
        }
        // Runs the event loop while waiting, so the process's output and end are noticed between
        // two tests of the condition.
        QTest::qWait(20);
    }
    return true;
}

void ChildProcess::signal(int number)
{
    const qint64 leader = processId();
    const qint64 group = m_group > 0 ? m_group : leader;
    // A negative number addresses the whole group. Before started has been handled m_group is 0,
    // and the leader's id serves, being the number its group will have.
    if (group > 0)
        ::kill(pid_t(-group), number);
    // Also before it has made its group, which it does as it starts.
    if (leader > 0)
        ::kill(pid_t(leader), number);
}

void ChildProcess::stop()
{
    if (state() != NotRunning) {
        signal(SIGTERM);
        if (!waitForFinished(int(kGrace.count()))) {
            signal(SIGKILL);
            waitForFinished(int(kGrace.count()));
        }
    }
}

// As the program is reaped, while its group's number cannot have gone to another.
void ChildProcess::killLeftovers()
{
    // The test matters: with 0 the call would signal the caller's own group, the test itself
    // included.
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGKILL);
    m_group = 0;
}

Run run(const QString &program, const QStringList &arguments, std::chrono::milliseconds bound,
        const std::function<void(QProcess &)> &setUp)
{
    ChildProcess process;
    // Called before the start, since settings such as the environment or the working directory
    // have no effect on a running program.
    if (setUp)
        setUp(process);
    process.start(program, arguments);
    Run result;
    if (!process.endsWithin(bound)) {
        // On failure only this field is filled; the exit code and the outputs keep their initial
        // values.
        result.failure = process.failure();
        return result;
    }
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    if (process.processChannelMode() != QProcess::MergedChannels)
        result.standardError = process.readAllStandardError();
    return result;
}

} // namespace testsupport
