// The Debian package as the office makes it, judged by Debian's own checker.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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
    QProcess cpack;
    cpack.setProcessChannelMode(QProcess::MergedChannels);
    cpack.setWorkingDirectory(QStringLiteral(BUILD_TREE));
    cpack.start(QStringLiteral(CPACK_PROGRAM), {u"-G"_s, u"DEB"_s, u"-B"_s, m_out.path()});
    QVERIFY(cpack.waitForFinished(5 * 60 * 1000));
    QVERIFY2(cpack.exitCode() == 0, cpack.readAll().constData());
    const QStringList packages = QDir(m_out.path()).entryList({u"*.deb"_s}, QDir::Files);
    QCOMPARE(packages.size(), 1);
    m_package = m_out.filePath(packages.first());
}

void tst_Package::lintianFindsNothing()
{
    const QString lintian = QStringLiteral(LINTIAN);
    QVERIFY2(QFileInfo(lintian).isExecutable(),
             "lintian was not found when the build was configured; install the package lintian");
    QProcess check;
    check.start(lintian, {u"--display-info"_s, u"--fail-on"_s, u"error,warning"_s, m_package});
    QVERIFY(check.waitForFinished(5 * 60 * 1000));
    const QString report = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(check.exitCode() == 0, qPrintable(report));
    QVERIFY2(!report.contains(u"E: "_s) && !report.contains(u"W: "_s), qPrintable(report));
    // Its remarks too where they are real faults: the hardening flags, and what a stripped
    // program should not hold.
    static const QRegularExpression faults(u"^I: .*(hardening-|unneeded-section|unstripped)"_s,
                                           QRegularExpression::MultilineOption);
    QVERIFY2(!report.contains(faults), qPrintable(report));
}

QTEST_GUILESS_MAIN(tst_Package)
#include "tst_package.moc"
