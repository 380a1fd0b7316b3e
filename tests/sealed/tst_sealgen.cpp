// The sealed-table generator as the build runs it: it judges every sheet as the plain table's
// generator does, leaves nothing behind for a bad one, and writes no plain value for a good one.

#include "common/childprocess.h"
#include "common/files.h"
#include "records/scoresheet.h"
#include "records/sealing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray errors;
};

// A run that did not end by itself says why, and has the exit code -1. The bound allows for the
// highest cost level, which takes seconds a row.
Run run(const char *program, const QString &sheet, const QString &outDir,
        const QStringList &more = {})
{
    const testsupport::Run ran =
        testsupport::run(QString::fromUtf8(program), QStringList{sheet, outDir} + more, 60s);
    if (!ran.failure.isEmpty())
        qWarning("%s", qPrintable(ran.failure));
    return {ran.exitCode, ran.standardError};
}

QByteArray sheetOfRows(int rows, const QString &xingming = u"考生"_s,
                       const QString &chengji = u"60"_s)
{
    QByteArray out = "身份证号,准考证号,姓名,成绩\n";
    for (int i = 1; i <= rows; ++i)
        out += QStringLiteral("1101011990%1,2024%2,%3,%4\n")
                   .arg(i, 8, 10, QChar(u'0'))
                   .arg(i, 7, 10, QChar(u'0'))
                   .arg(xingming, chengji)
                   .toUtf8();
    return out;
}

// The bytes of one array of the generated source.
QByteArray arrayBytes(const QByteArray &source, const char *name)
{
    const qsizetype start = source.indexOf(QByteArray(name) + "[] = {");
    const QByteArray body = source.mid(start, source.indexOf('}', start) - start);
    QByteArray bytes;
    static const QRegularExpression byte(u"0x([0-9a-f]{2}),"_s);
    for (const QRegularExpressionMatch &m : byte.globalMatch(QString::fromLatin1(body)))
        bytes += char(m.captured(1).toInt(nullptr, 16));
    return bytes;
}

// What a table shows without its keys: its text with every byte of salt, tag and record
// replaced by the same one. The build's note of the sheet it was made from is the build
// folder's, not the table's: it is a comment, compiled into nothing.
QByteArray withoutBytes(QByteArray text)
{
    static const QRegularExpression cpp(u"0x[0-9a-f]{2},"_s);
    static const QRegularExpression js(u"\"[0-9A-F]+\""_s);
    static const QRegularExpression digest(u"^// Score sheet SHA-256: [0-9a-f]{64}\n"_s,
                                           QRegularExpression::MultilineOption);
    QString out = QString::fromUtf8(text);
    return out.replace(cpp, u"0x00,"_s).replace(js, u"\"\""_s).remove(digest).toUtf8();
}

// The definition of the row count, or nothing when the source has not exactly one.
QString rowCountLine(const QByteArray &source)
{
    static const QRegularExpression count(u"^const Row kRowCount = \\d+;$"_s,
                                          QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = count.globalMatch(QString::fromUtf8(source));
    const QString first = it.hasNext() ? it.next().captured() : QString();
    return it.hasNext() ? QString() : first;
}

QByteArray saltLine(const QByteArray &source)
{
    const qsizetype start = source.indexOf("kSalt[] = {");
    return start < 0 ? QByteArray() : source.mid(start, source.indexOf('}', start) - start);
}

} // namespace

class tst_SealGen : public QObject
{
    Q_OBJECT

private slots:
    void judgesSheetsAsTheTableGeneratorDoes_data();
    void judgesSheetsAsTheTableGeneratorDoes();
    void saltIsFreshEachRun();
    void tableShowsOnlyItsRowCount();
    void recordsTheCostOfItsLevel_data();
    void recordsTheCostOfItsLevel();
};

void tst_SealGen::judgesSheetsAsTheTableGeneratorDoes_data()
{
    QTest::addColumn<QString>("sheet");    // a fixture, or the name for the bytes below
    QTest::addColumn<QByteArray>("bytes"); // written to a fresh file when not null

    const QDir fixtures(QStringLiteral(FIXTURE_DIR));
    for (const QString &name : fixtures.entryList({u"*.csv"_s}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << fixtures.filePath(name) << QByteArray();
    QTest::newRow("no such file") << fixtures.filePath(u"no_such_sheet.csv"_s) << QByteArray();
    QTest::newRow("stray byte") << u"stray.csv"_s
                                << QByteArray("身份证号,准考证号,姓名,成绩\n"
                                              "110101199001010015,20240000001,张\xFF三,78.5\n");
    QTest::newRow("one row more than fits") << u"full.csv"_s << sheetOfRows(records::kMaxRows + 1);
}

void tst_SealGen::judgesSheetsAsTheTableGeneratorDoes()
{
    QFETCH(QString, sheet);
    QFETCH(QByteArray, bytes);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    if (!bytes.isNull()) {
        sheet = work.filePath(sheet);
        QVERIFY(writeFile(sheet, bytes));
    }
    const QString plainOut = work.filePath(u"plain"_s);
    const QString sealedOut = work.filePath(u"sealed"_s);
    // A table from an earlier build, as the build folder would hold it.
    QVERIFY(writeFile(sealedOut + u"/sealed_table.cpp"_s, "// stale table\n"));

    const Run plain = run(TABLEGEN_PROGRAM, sheet, plainOut);
    const Run sealed = run(SEALGEN_PROGRAM, sheet, sealedOut);
    QVERIFY(plain.exitCode == 0 || plain.exitCode == 1);
    QCOMPARE(sealed.exitCode, plain.exitCode);
    QCOMPARE(QString::fromUtf8(sealed.errors), QString::fromUtf8(plain.errors));

    if (sealed.exitCode != 0) {
        QCOMPARE(filesUnder(sealedOut), QStringList());
        return;
    }
    QCOMPARE(filesUnder(sealedOut), QStringList{u"sealed_table.cpp"_s});
    const QByteArray source = readFile(sealedOut + u"/sealed_table.cpp"_s);
    const QString plainCount = rowCountLine(readFile(plainOut + u"/candidates_fill.cpp"_s));
    QVERIFY(!plainCount.isEmpty());
    QCOMPARE(rowCountLine(source), plainCount);

    const QByteArray sheetBytes = readFile(sheet);
    const records::ScoreSheet rows = records::readScoreSheet(
        std::string_view(sheetBytes.constData(), std::size_t(sheetBytes.size())));
    for (const records::SheetRow &row : rows.rows)
        for (const std::u16string *value : {&row.shenfenzheng, &row.zhunkaozheng, &row.xingming})
            QVERIFY2(!source.contains(QString::fromStdU16String(*value).toUtf8()),
                     qPrintable(QStringLiteral("line %1 is in the sealed source").arg(row.line)));
}

// Tags made under one build's salt say nothing about another build's.
void tst_SealGen::saltIsFreshEachRun()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString sheet = QStringLiteral(FIXTURE_DIR "/good_reordered.csv");
    QCOMPARE(run(SEALGEN_PROGRAM, sheet, work.filePath(u"a"_s)).exitCode, 0);
    QCOMPARE(run(SEALGEN_PROGRAM, sheet, work.filePath(u"b"_s)).exitCode, 0);
    const QByteArray a = readFile(work.filePath(u"a/sealed_table.cpp"_s));
    const QByteArray b = readFile(work.filePath(u"b/sealed_table.cpp"_s));
    QVERIFY(!saltLine(a).isEmpty());
    QVERIFY(saltLine(a) != saltLine(b));
    const auto tags = [](const QByteArray &source) {
        const qsizetype start = source.indexOf("kTags[] = {");
        return source.mid(start, source.indexOf('}', start) - start);
    };
    QVERIFY(tags(a).size() > 100);
    QVERIFY(tags(a) != tags(b));
    QVERIFY(!rowCountLine(a).isEmpty());
    QCOMPARE(rowCountLine(a), rowCountLine(b));
}

// Two sheets of as many rows, one with the shortest names and scores, one with the longest the
// sheet accepts, give tables that differ only in their random bytes; and the rows stand in an
// order drawn afresh each run, which is neither the sheet's nor the run before's.
void tst_SealGen::tableShowsOnlyItsRowCount()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    constexpr int kRows = 24;
    const QString shortSheet = work.filePath(u"short.csv"_s);
    const QString longSheet = work.filePath(u"long.csv"_s);
    QVERIFY(writeFile(shortSheet, sheetOfRows(kRows, u"吴"_s, u"0"_s)));
    QVERIFY(writeFile(longSheet, sheetOfRows(kRows, QString(64, u'名'), QString(16, u'9'))));

    QList<QByteArray> sources;
    QList<QByteArray> rosters;
    for (const QString &sheet : {shortSheet, shortSheet, longSheet}) {
        const QString out = work.filePath(QString::number(sources.size()));
        const QString roster = out + u"/roster.js"_s;
        QCOMPARE(run(SEALGEN_PROGRAM, sheet, out, {u"--web"_s, roster}).exitCode, 0);
        sources << readFile(out + u"/sealed_table.cpp"_s);
        rosters << readFile(roster);
    }
    QCOMPARE(arrayBytes(sources[0], "kRecords").size(),
             qsizetype(kRows * records::sealing::kRecordBytes));
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(withoutBytes(sources[i]), withoutBytes(sources[0]));
        QCOMPARE(withoutBytes(rosters[i]), withoutBytes(rosters[0]));
    }

    // Where each sheet row stands in the two tables of the same sheet.
    const QByteArray sheetBytes = readFile(shortSheet);
    const records::ScoreSheet sheet = records::readScoreSheet(
        std::string_view(sheetBytes.constData(), std::size_t(sheetBytes.size())));
    QCOMPARE(sheet.rows.size(), std::size_t(kRows));
    QList<QList<qsizetype>> orders(2);
    for (int run = 0; run < 2; ++run) {
        const QByteArray salt = arrayBytes(sources[run], "kSalt");
        const QByteArray tags = arrayBytes(sources[run], "kTags");
        QCOMPARE(salt.size(), qsizetype(records::sealing::kSaltBytes));
        for (const records::SheetRow &row : sheet.rows) {
            records::sealing::Secrets secrets;
            records::sealing::derive(
                row.shenfenzheng, row.zhunkaozheng,
                std::span<const unsigned char, records::sealing::kSaltBytes>(
                    reinterpret_cast<const unsigned char *>(salt.constData()), salt.size()),
                records::sealing::costOfLevel(1), secrets);
            const QByteArray tag(reinterpret_cast<const char *>(secrets.tag.data()),
                                 qsizetype(secrets.tag.size()));
            const qsizetype at = tags.indexOf(tag);
            QVERIFY(at >= 0 && at % qsizetype(records::sealing::kTagBytes) == 0);
            orders[run] << at / qsizetype(records::sealing::kTagBytes);
        }
    }
    QList<qsizetype> sheetOrder;
    for (qsizetype i = 0; i < kRows; ++i)
        sheetOrder << i;
    // Each of these holds by chance once in 24! (6 * 10^23) runs.
    QVERIFY(orders[0] != sheetOrder);
    QVERIFY(orders[1] != sheetOrder);
    QVERIFY(orders[0] != orders[1]);
}

void tst_SealGen::recordsTheCostOfItsLevel_data()
{
    QTest::addColumn<QStringList>("level"); // the argument, if any
    QTest::addColumn<qulonglong>("memory"); // the bytes expected in the source; 0: refused
    // As the README gives them: 32, 128 and 512 MiB, three passes each.
    QTest::newRow("none given") << QStringList() << qulonglong(32) * 1024 * 1024;
    QTest::newRow("1") << QStringList{u"1"_s} << qulonglong(32) * 1024 * 1024;
    QTest::newRow("2") << QStringList{u"2"_s} << qulonglong(128) * 1024 * 1024;
    QTest::newRow("3") << QStringList{u"3"_s} << qulonglong(512) * 1024 * 1024;
    QTest::newRow("0") << QStringList{u"0"_s} << qulonglong(0);
    QTest::newRow("4") << QStringList{u"4"_s} << qulonglong(0);
    QTest::newRow("not a number") << QStringList{u"2x"_s} << qulonglong(0);
}

// The cost is written beside the salt, in the form other readers of the table parse.
void tst_SealGen::recordsTheCostOfItsLevel()
{
    QFETCH(QStringList, level);
    QFETCH(qulonglong, memory);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString out = work.filePath(u"sealed"_s);
    QVERIFY(writeFile(out + u"/sealed_table.cpp"_s, "// stale table\n"));
    const Run sealed =
        run(SEALGEN_PROGRAM, QStringLiteral(FIXTURE_DIR "/good_bom_crlf_quoted.csv"), out, level);
    if (memory == 0) {
        QCOMPARE(sealed.exitCode, 2);
        QVERIFY2(sealed.errors.contains("error: the cost level is"), sealed.errors.constData());
        QCOMPARE(filesUnder(out), QStringList());
        return;
    }
    QCOMPARE(sealed.exitCode, 0);
    const QByteArray source = readFile(out + u"/sealed_table.cpp"_s);
    const QByteArray line = QStringLiteral("\nconst sealing::Cost kCost = {.opsLimit = 3, "
                                           ".memLimitBytes = %1};\n")
                                .arg(memory)
                                .toUtf8();
    QVERIFY2(source.count(line) == 1, source.left(400).constData());
    QVERIFY(source.indexOf(line) > source.indexOf("kSalt[] = {"));
    QVERIFY(source.contains("kSalt, kCost, kTags}"));
}

QTEST_GUILESS_MAIN(tst_SealGen)
#include "tst_sealgen.moc"
