// What the suites rely on when they run a program: a hung one is killed with everything it
// started, and a wait gives up as soon as the program has ended.

#include "common/childprocess.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::ChildProcess;

namespace {

// Gone, or a zombie that nothing runs in any more.
bool isGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    // The name in parentheses may itself hold spaces or a ')', so the state letter is looked for
    // after the last one: in "123 (sleep) Z 1" that is at 10, and the letter at 12.
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class tst_ChildProcess : public QObject
{
    Q_OBJECT

private slots:
    void hungProgramIsKilledWithItsChildren();
    void waitEndsWithTheProgram();
    void leftoversGoWithTheProgram();
    void programThatDidNotEndByItselfFails_data();
    void programThatDidNotEndByItselfFails();
    void runGivesWhatItSaid();
};

void tst_ChildProcess::hungProgramIsKilledWithItsChildren()
{
    ChildProcess shell;
    // The shell prints the number of its background sleep, then waits for it, so both processes
    // hang until they are killed.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; wait")});
    TRY_VERIFY_WHILE_RUNNING(shell, shell.canReadLine(), 10s);
    const qint64 child = shell.readLine().trimmed().toLongLong();
    QVERIFY(child > 0);
    // Seen alive first, or the check at the end would also pass for a number that never was a
    // running process.
    QVERIFY(!isGone(child));

    QVERIFY(!shell.endsWithin(100ms));
    QVERIFY2(shell.failure().startsWith(QStringLiteral("sh had not ended after 0.1 s: killed")),
             qPrintable(shell.failure()));
    QCOMPARE(shell.state(), QProcess::NotRunning);
    // Polled, as a killed process may take a moment to disappear or become a zombie; a sleep left
    // alone would outlast these 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(isGone(child), 5000);
}

void tst_ChildProcess::waitEndsWithTheProgram()
{
    ChildProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo said; exit 3")});
    // The condition never holds, so the wait can end only with the program or after 60 s; the
    // failure text tells which it was.
    QVERIFY(!shell.waitUntil([] { return false; }, 60s, "nothing"));
    QVERIFY2(shell.failure().startsWith(QStringLiteral("sh ended (exit code 3) before nothing")),
             qPrintable(shell.failure()));
    QVERIFY(shell.failure().contains(QStringLiteral("said")));
    // Peeked for the message, it is still there for the test.
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("said\n"));
}

// Killed as the program ends, not when the test is next done with it: by then the group's
// number may be another process's.
void tst_ChildProcess::leftoversGoWithTheProgram()
{
    ChildProcess shell;
    // Without a wait the shell exits at once with code 0 and leaves its sleep running.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!")});
    QVERIFY(!shell.waitUntil([] { return false; }, 10s, "nothing"));
    QVERIFY2(shell.failure().contains(QStringLiteral("exit code 0")), qPrintable(shell.failure()));
    const qint64 child = shell.readLine().trimmed().toLongLong();
    QVERIFY(child > 0);
    // The shell object is still in scope here, so its destructor cannot be what ended the sleep.
    QTRY_VERIFY_WITH_TIMEOUT(isGone(child), 5000);
}

void tst_ChildProcess::programThatDidNotEndByItselfFails_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("said");
    // $$ is the shell's own number, so it ends itself by a signal and gives no exit code.
    QTest::newRow("crashed") << "sh"
                             << "kill -SEGV $$"
                             << "sh was ended by signal 11";
    // Only the start of the message is compared; the reason that follows the colon is left open.
    QTest::newRow("not there") << "no-such-program-here"
                               << ""
                               << "no-such-program-here could not be started: ";
}

void tst_ChildProcess::programThatDidNotEndByItselfFails()
{
    QFETCH(QString, program);
    QFETCH(QString, script);
    QFETCH(QString, said);
    const testsupport::Run run =
        testsupport::run(program, {QStringLiteral("-c"), script}, 10s);
    QVERIFY2(run.failure.startsWith(said), qPrintable(run.failure));
    // The value Run starts with: a run that failed must not pass off a number as an exit code.
    QCOMPARE(run.exitCode, -1);
}

void tst_ChildProcess::runGivesWhatItSaid()
{
    // Each channel gets its own text, so a mix-up would show, and the code 2 shows that a nonzero
    // exit still counts as having run.
    const QStringList arguments = {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 2")};
    const testsupport::Run apart = testsupport::run(QStringLiteral("sh"), arguments, 10s);
    VERIFY_RAN(apart);
    QCOMPARE(apart.exitCode, 2);
    QCOMPARE(apart.standardOutput, QByteArray("out\n"));
    QCOMPARE(apart.standardError, QByteArray("err\n"));

    const testsupport::Run merged =
        testsupport::run(QStringLiteral("sh"), arguments, 10s, testsupport::mergeChannels);
    VERIFY_RAN(merged);
    // Merged, both channels share one pipe, so the texts arrive in the order the shell wrote them.
    QCOMPARE(merged.standardOutput, QByteArray("out\nerr\n"));
    QCOMPARE(merged.standardError, QByteArray());
}

// Gives the event loop that the waits run, without needing a display.
QTEST_GUILESS_MAIN(tst_ChildProcess)
#include "tst_childprocess.moc"
