// The office's build, end to end in a build folder of its own: after a good sheet made a
// program and a package, a refused sheet leaves neither behind, nor a web page, and no step of
// making a package succeeds until the sheet is mended.

#include "common/files.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

Run run(const QString &program, const QStringList &arguments, const QString &directory = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    Run result;
    // A whole build of the program, on a machine that may have two cores.
    if (!process.waitForFinished(20 * 60 * 1000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

const QByteArray kGoodSheet = "身份证号,准考证号,姓名,成绩\n"
                              "110101199001010015,20240000001,考生甲,78.5\n"
                              "110101199001010023,20240000002,考生乙,缺考\n";

} // namespace

class tst_RefusedSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sheetSavedAgainKeepsTheProgram();
    void refusedSheetLeavesNothingToHandOut_data();
    void refusedSheetLeavesNothingToHandOut();

private:
    QString build(const QString &relative = {}) const
    {
        return m_work.filePath(u"build"_s + (relative.isEmpty() ? QString() : u"/"_s + relative));
    }
    Run buildPackage() const
    {
        return run(QStringLiteral(CMAKE_PROGRAM),
                   {u"--build"_s, build(), u"--target"_s, u"package"_s});
    }
    QStringList packages() const { return QDir(build()).entryList({u"*.deb"_s}, QDir::Files); }

    QTemporaryDir m_work;
    QString m_sheet;
};

void tst_RefusedSheet::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_sheet = m_work.filePath(u"sheet.csv"_s);
    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run configure =
        run(QStringLiteral(CMAKE_PROGRAM),
            {u"-S"_s, QStringLiteral(SOURCE_TREE), u"-B"_s, build(), u"-G"_s, u"Ninja"_s,
             u"-DBUILD_TESTING=OFF"_s, u"-DCANDIDATE_DATA="_s + m_sheet,
             QStringLiteral("-DSEAL_RECORDS=%1").arg(SEAL_RECORDS_SETTING)});
    QVERIFY2(configure.exitCode == 0, configure.output.constData());
}

// A sheet saved again as it was gives the same table, so nothing is compiled or linked again:
// the program made from it must still be there.
void tst_RefusedSheet::sheetSavedAgainKeepsTheProgram()
{
    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run first = buildPackage();
    QVERIFY2(first.exitCode == 0, first.output.right(4000).constData());

    QVERIFY(writeFile(m_sheet, kGoodSheet));
    QFile sheet(m_sheet);
    QVERIFY(sheet.open(QIODevice::ReadWrite));
    QVERIFY(sheet.setFileTime(QDateTime::currentDateTime().addSecs(5),
                              QFileDevice::FileModificationTime));
    sheet.close();
    const Run again = buildPackage();
    QVERIFY2(again.exitCode == 0, again.output.right(4000).constData());
    QVERIFY(QFileInfo(build(u"app/score-query"_s)).isExecutable());
    QCOMPARE(packages().size(), 1);
}

void tst_RefusedSheet::refusedSheetLeavesNothingToHandOut_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("line"); // where the error is reported
    QTest::newRow("an ID twice") << QByteArray("身份证号,准考证号,姓名,成绩\n"
                                               "110101199001010015,20240000001,考生甲,78.5\n"
                                               "110101199001010015,20240000002,考生乙,66\n")
                                 << QByteArray(":3:");
    QTest::newRow("an Excel error value")
        << QByteArray("身份证号,准考证号,姓名,成绩\n"
                      "110101199001010015,20240000001,考生甲,#N/A\n")
        << QByteArray(":2:");
}

void tst_RefusedSheet::refusedSheetLeavesNothingToHandOut()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, line);

    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run good = buildPackage();
    QVERIFY2(good.exitCode == 0, good.output.right(4000).constData());
    QVERIFY(QFileInfo(build(u"app/score-query"_s)).isExecutable());
    QCOMPARE(packages().size(), 1);

    // A web page made from the good sheet (step 4 of the office's guide), as it would be left.
    QVERIFY(writeFile(build(u"web/roster.js"_s), "// the earlier sheet's table\n"));

    QVERIFY(writeFile(m_sheet, sheet));
    const Run refused = buildPackage();
    QVERIFY2(refused.exitCode != 0, refused.output.right(4000).constData());
    QVERIFY2(refused.output.contains(m_sheet.toUtf8() + line) &&
                 refused.output.contains(": error: "),
             refused.output.constData());
    QVERIFY2(!QFile::exists(build(u"app/score-query"_s)), "the earlier sheet's program is left");
    QCOMPARE(packages(), QStringList());
    QVERIFY(!QFile::exists(build(u"_CPack_Packages"_s)));
    QVERIFY(!QFile::exists(build(u"web"_s)));

    // Nor any other way to a package: building again, the package tool on its own, installing.
    QVERIFY(buildPackage().exitCode != 0);
    QVERIFY(run(QStringLiteral(CPACK_PROGRAM), {u"-G"_s, u"DEB"_s}, build()).exitCode != 0);
    QTemporaryDir prefix;
    QVERIFY(
        run(QStringLiteral(CMAKE_PROGRAM), {u"--install"_s, build(), u"--prefix"_s, prefix.path()})
            .exitCode != 0);
    QCOMPARE(packages(), QStringList());
    QVERIFY(!QFile::exists(build(u"app/score-query"_s)));
}

QTEST_GUILESS_MAIN(tst_RefusedSheet)
#include "tst_refusedsheet.moc"
