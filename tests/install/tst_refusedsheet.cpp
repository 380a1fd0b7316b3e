// The office's build folder, made by the program's own rules for its table and its package around
// a stand-in program (tests/install/standin): after a good sheet made a program and a package, a
// refused sheet leaves neither behind, nor a web page, and no step of making a package succeeds
// until the sheet is mended. A sheet saved while a build was reading the one before is compiled
// by the next build, a table that cannot be written is not blamed on the sheet, and two builds of
// one sheet give the same package.

#include "common/childprocess.h"
#include "common/files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const bool kSealed = QByteArrayView(SEAL_RECORDS_SETTING) == "ON";

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

// A step of the office's build, run to its end; one that does not end within the bound fails the
// test.
Run run(const QString &program, const QStringList &arguments, const QString &directory = {})
{
    const testsupport::Run done =
        testsupport::run(program, arguments, 60s, [&directory](QProcess &process) {
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.setWorkingDirectory(directory);
            // The package's date must come from the source, not from a date the caller set.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(u"SOURCE_DATE_EPOCH"_s);
            process.setProcessEnvironment(environment);
        });
    if (!done.failure.isEmpty())
        QTest::qFail(qPrintable(done.failure), __FILE__, __LINE__);
    return {done.exitCode, done.standardOutput};
}

const QByteArray kGoodSheet = "身份证号,准考证号,姓名,成绩\n"
                              "110101199001010015,20240000001,考生甲,78.5\n"
                              "110101199001010023,20240000002,考生乙,缺考\n";
// The same candidates, one score corrected.
const QByteArray kCorrectedSheet = "身份证号,准考证号,姓名,成绩\n"
                                   "110101199001010015,20240000001,考生甲,78.5\n"
                                   "110101199001010023,20240000002,考生乙,66\n";
const QByteArray kThreeRows = kCorrectedSheet + "11010119900101004X,20240000003,考生丙,91\n";

} // namespace

class tst_RefusedSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sheetSavedAgainKeepsTheProgram();
    void sheetSavedDuringABuildIsCompiledByTheNext_data();
    void sheetSavedDuringABuildIsCompiledByTheNext();
    void refusedSheetLeavesNothingToHandOut_data();
    void refusedSheetLeavesNothingToHandOut();
    void fullDiskIsNotBlamedOnTheSheet();
    void sealedProgramHasTheCostOfItsLevel();
    void twoBuildsOfOneSheetGiveTheSamePackage();

private:
    QString build(const QString &relative = {}) const
    {
        return m_work.filePath(u"build"_s + (relative.isEmpty() ? QString() : u"/"_s + relative));
    }
    QString program() const { return build(u"app/score-query"_s); }
    Run configure() const
    {
        return run(QStringLiteral(CMAKE_PROGRAM),
                   {u"-S"_s, QStringLiteral(SOURCE_TREE "/tests/install/standin"), u"-B"_s, build(),
                    u"-G"_s, u"Ninja"_s, u"-DSOURCE_TREE="_s + QStringLiteral(SOURCE_TREE),
                    u"-DTABLEGEN="_s + m_generator, u"-DSEALGEN="_s + m_generator,
                    u"-DCANDIDATE_DATA="_s + m_sheet,
                    u"-DSEAL_RECORDS="_s + QStringLiteral(SEAL_RECORDS_SETTING),
                    u"-DSEAL_COST=2"_s});
    }
    Run buildPackage() const
    {
        return run(QStringLiteral(CMAKE_PROGRAM),
                   {u"--build"_s, build(), u"--target"_s, u"package"_s});
    }
    QStringList packages() const { return QDir(build()).entryList({u"*.deb"_s}, QDir::Files); }
    // What the program says of its table, or nothing when there is no program.
    QByteArray programSays() const
    {
        return QFileInfo(program()).isExecutable() ? run(program(), {}).output : QByteArray();
    }
    QString nextSave(const QString &how) const { return m_work.filePath(u"next "_s + how); }

    QTemporaryDir m_work;
    QString m_sheet;
    QString m_generator;
};

void tst_RefusedSheet::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_sheet = m_work.filePath(u"sheet.csv"_s);
    QVERIFY(writeFile(m_sheet, kGoodSheet));

    // The build's generator, then the office's next save of the sheet, if one is waiting, as if
    // made while the generator ran: the table is written after it, and so is newer.
    m_generator = m_work.filePath(u"generator"_s);
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "'%1' \"$@\"\n"
                       "status=$?\n"
                       "if [ -e '%2' ]; then mv '%2' '%4'; touch \"$2\"/*; fi\n"
                       "if [ -e '%3' ]; then cat '%3' > '%4' && rm '%3'; touch \"$2\"/*; fi\n"
                       "exit $status\n")
            .arg(kSealed ? QStringLiteral(SEALGEN_PROGRAM) : QStringLiteral(TABLEGEN_PROGRAM),
                 nextSave(u"by rename"_s), nextSave(u"in place"_s), m_sheet);
    QVERIFY(writeFile(m_generator, script.toUtf8()));
    QVERIFY(QFile::setPermissions(m_generator, QFile::ReadOwner | QFile::ExeOwner));

    const Run configured = configure();
    QVERIFY2(configured.exitCode == 0, configured.output.constData());
}

// A sheet saved again as it was gives the same table, whatever its time stamp, so nothing is
// made again: the program made from it must still be there, as it was.
void tst_RefusedSheet::sheetSavedAgainKeepsTheProgram()
{
    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run first = buildPackage();
    QVERIFY2(first.exitCode == 0, first.output.right(4000).constData());
    const QDateTime linked = QFileInfo(program()).lastModified();

    QVERIFY(writeFile(m_sheet, kGoodSheet));
    QFile sheet(m_sheet);
    QVERIFY(sheet.open(QIODevice::ReadWrite));
    QVERIFY(sheet.setFileTime(QDateTime::currentDateTime().addSecs(5),
                              QFileDevice::FileModificationTime));
    sheet.close();
    const Run again = buildPackage();
    QVERIFY2(again.exitCode == 0, again.output.right(4000).constData());
    QVERIFY(QFileInfo(program()).isExecutable());
    QCOMPARE(QFileInfo(program()).lastModified(), linked);
    QCOMPARE(packages().size(), 1);
}

void tst_RefusedSheet::sheetSavedDuringABuildIsCompiledByTheNext_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("saved in place") << u"in place"_s;
    QTest::newRow("saved by rename, as many editors do") << u"by rename"_s;
}

// The build reads the corrected sheet; the office saves one with a third row before the table
// is written. That build's program and package are the corrected sheet's; the next build makes
// them from the sheet with three rows, though the sheet's time stamp is older than the table's.
void tst_RefusedSheet::sheetSavedDuringABuildIsCompiledByTheNext()
{
    QFETCH(QString, how);
    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run good = buildPackage();
    QVERIFY2(good.exitCode == 0, good.output.right(4000).constData());
    QCOMPARE(programSays().left(7), "rows 2\n");

    QVERIFY(writeFile(m_sheet, kCorrectedSheet));
    QVERIFY(writeFile(nextSave(how), kThreeRows));
    const Run during = buildPackage();
    QVERIFY2(during.exitCode == 0, during.output.right(4000).constData());
    QVERIFY(!QFile::exists(nextSave(how)));
    QCOMPARE(readFile(m_sheet), kThreeRows);
    QCOMPARE(programSays().left(7), "rows 2\n");
    QCOMPARE(packages().size(), 1);

    const Run next = buildPackage();
    QVERIFY2(next.exitCode == 0, next.output.right(4000).constData());
    QCOMPARE(programSays().left(7), "rows 3\n");
    QCOMPARE(packages().size(), 1);
    const Run unchanged = buildPackage();
    QVERIFY2(!unchanged.output.contains("Compiling the score sheet"), unchanged.output.constData());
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
    QVERIFY(QFileInfo(program()).isExecutable());
    QCOMPARE(packages().size(), 1);

    // A web page made from the good sheet (step 4 of the office's guide), as it would be left.
    QVERIFY(writeFile(build(u"web/roster.js"_s), "// the earlier sheet's table\n"));

    QVERIFY(writeFile(m_sheet, sheet));
    const Run refused = buildPackage();
    QVERIFY2(refused.exitCode != 0, refused.output.right(4000).constData());
    QVERIFY2(refused.output.contains(m_sheet.toUtf8() + line) &&
                 refused.output.contains(": error: ") &&
                 refused.output.simplified().contains("The score sheet was refused"),
             refused.output.right(2000).constData());
    QVERIFY2(!QFile::exists(program()), "the earlier sheet's program is left");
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
    QVERIFY(!QFile::exists(program()));
}

// The disk fills as the table is written (its temporary file leads to /dev/full): the build says
// so, removes what the earlier sheet made, and does not send the office to mend the sheet.
void tst_RefusedSheet::fullDiskIsNotBlamedOnTheSheet()
{
    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run good = buildPackage();
    QVERIFY2(good.exitCode == 0, good.output.right(4000).constData());
    QCOMPARE(packages().size(), 1);

    QVERIFY(writeFile(m_sheet, kCorrectedSheet));
    const QString temporary = build(kSealed ? u"records/sealed/sealed_table.cpp.tmp"_s
                                            : u"records/generated/candidates_fill.cpp.tmp"_s);
    QVERIFY(QFile::link(u"/dev/full"_s, temporary));
    const Run full = buildPackage();
    QFile::remove(temporary);
    QVERIFY2(full.exitCode != 0, full.output.right(4000).constData());
    // CMake wraps its messages' lines.
    const QByteArray said = full.output.simplified();
    QVERIFY2(said.contains("No space left on device") &&
                 said.contains("the score sheet itself was not refused") &&
                 !said.contains("The score sheet was refused") &&
                 !said.contains(m_sheet.toUtf8() + ": error"),
             full.output.right(2000).constData());
    QVERIFY(!QFile::exists(program()));
    QCOMPARE(packages(), QStringList());

    const Run again = buildPackage();
    QVERIFY2(again.exitCode == 0, again.output.right(4000).constData());
    QCOMPARE(programSays().left(7), "rows 2\n");
    QCOMPARE(packages().size(), 1);
}

// SEAL_COST=2, as the README gives it: 128 MiB a derivation, three passes.
void tst_RefusedSheet::sealedProgramHasTheCostOfItsLevel()
{
    if (!kSealed)
        QSKIP("only a sealed build has a cost");
    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run good = buildPackage();
    QVERIFY2(good.exitCode == 0, good.output.right(4000).constData());
    QCOMPARE(programSays(), "rows 2\ncost 3 134217728\n");
}

// Built again, configured again a second later, packed again: the same bytes. Sealed builds
// differ by their salt, by design.
void tst_RefusedSheet::twoBuildsOfOneSheetGiveTheSamePackage()
{
    if (kSealed)
        QSKIP("each sealed build seals with a salt of its own");
    QVERIFY(writeFile(m_sheet, kGoodSheet));
    const Run first = buildPackage();
    QVERIFY2(first.exitCode == 0, first.output.right(4000).constData());
    QCOMPARE(packages().size(), 1);
    const QString package = build(packages().front());
    const QByteArray firstBytes = readFile(package);
    QVERIFY(!firstBytes.isEmpty());

    // Whatever dates the package from the clock now gives another date.
    const qint64 firstSecond = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == firstSecond)
        QThread::msleep(20);
    const Run configured = configure();
    QVERIFY2(configured.exitCode == 0, configured.output.constData());
    const Run second = buildPackage();
    QVERIFY2(second.exitCode == 0, second.output.right(4000).constData());
    QVERIFY(readFile(package) == firstBytes);
}

QTEST_GUILESS_MAIN(tst_RefusedSheet)
#include "tst_refusedsheet.moc"
