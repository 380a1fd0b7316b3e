// The Debian package as the office makes it, judged by Debian's own checker.

#include "common/childprocess.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Makes one package in initTestCase and hands its path to the checker in the slot that follows.
class tst_Package : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lintianFindsNothing();

private:
    QTemporaryDir m_out;
    QString m_package;
};

void tst_Package::initTestCase()
{
    QVERIFY(m_out.isValid());
    const testsupport::Run cpack = testsupport::run(
        QStringLiteral(CPACK_PROGRAM), {u"-G"_s, u"DEB"_s, u"-B"_s, m_out.path()}, 30s,
        [](QProcess &p) {
            testsupport::mergeChannels(p);
            // CPack reads its configuration from the directory it runs in, so it has to start in
            // the build tree; -B sends the package to the temporary directory instead.
            p.setWorkingDirectory(QStringLiteral(BUILD_TREE));
        });
    VERIFY_RAN(cpack);
    QVERIFY2(cpack.exitCode == 0, cpack.standardOutput.constData());
    const QStringList packages = QDir(m_out.path()).entryList({u"*.deb"_s}, QDir::Files);
    // Stops here on an empty list, before first() is called.
    QCOMPARE(packages.size(), 1);
    m_package = m_out.filePath(packages.first());
}

void tst_Package::lintianFindsNothing()
{
    const QString lintian = QStringLiteral(LINTIAN);
    QVERIFY2(QFileInfo(lintian).isExecutable(),
             "lintian was not found when the build was configured; install the package lintian");
    // Without --display-info the report would have no "I:" lines, and the last check would have
    // nothing to match.
    const testsupport::Run check = testsupport::run(
        lintian, {u"--display-info"_s, u"--fail-on"_s, u"error,warning"_s, m_package}, 30s);
    VERIFY_RAN(check);
    const QString report = QString::fromUtf8(check.standardOutput);
    QVERIFY2(check.exitCode == 0, qPrintable(report));
    // Looks at the text as well as the exit code, so a reported error or warning fails even with
    // status 0.
    QVERIFY2(!report.contains(u"E: "_s) && !report.contains(u"W: "_s), qPrintable(report));
    // Its remarks too where they are real faults: the hardening flags, and what a stripped
    // program should not hold.
    static const QRegularExpression faults(u"^I: .*(hardening-|unneeded-section|unstripped)"_s,
                                           QRegularExpression::MultilineOption);
    // The multiline option lets ^ match at each line's start, not just the report's.
    QVERIFY2(!report.contains(faults), qPrintable(report));
}

QTEST_GUILESS_MAIN(tst_Package)
#include "tst_package.moc"
