// The table generator as the build runs it: what it makes of good sheets, what it says about
// bad ones, and that a bad sheet never leaves an old table behind to be compiled.

#include "common/childprocess.h"
#include "common/files.h"
#include "records/scoresheet.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The titles in the order the sheets built in this file use. The column numbers expected below
// count characters along this line: 姓名 starts at 11 and 成绩 at 14.
const QString kHeader = QStringLiteral("身份证号,准考证号,姓名,成绩\n");

// FIXTURE_DIR has to be a string literal from the build, because it is joined to "/" at compile
// time. The name is read as Latin-1, so fixture file names should stay ASCII.
QString fixture(const char *name)
{
    return QStringLiteral(FIXTURE_DIR "/") + QLatin1String(name);
}

// One run of the generator, reduced to what the tests compare. runTablegen() fills it by position,
// so the order of the fields matters. The exit code starts at -1, which matches neither the 0 nor
// the 1 the tests expect.
struct Run
{
    QString failure;
    int exitCode = -1;
    QStringList stderrLines;
};

// Runs the generator as a child process with the sheet and the output folder as its arguments and
// a limit of ten seconds. Standard error is decoded as UTF-8 because messages quote Chinese titles
// and values. Empty parts are dropped, so the final newline does not add a line to the counts the
// tests check.
Run runTablegen(const QString &sheet, const QString &outDir)
{
    const testsupport::Run ran =
        testsupport::run(QStringLiteral(TABLEGEN_PROGRAM), {sheet, outDir}, 10s);
    return {ran.failure, ran.exitCode,
            QString::fromUtf8(ran.standardError).split(u'\n', Qt::SkipEmptyParts)};
}

// A table from an earlier build, as the build folder would hold it.
bool plantStaleOutput(const QString &outDir)
{
    // The tests pass an output folder they have not created, so this write also has to bring the
    // folder into being. The name must be the one the generator writes, or the planted file would
    // not stand in for an old table.
    return writeFile(outDir + u"/candidates_fill.cpp"_s, "// stale table\n");
}

// The generated cells as "column[row]=value" with the literal's escapes undone, so the test
// sees the values the compiled table will hold.
QStringList generatedCells(const QString &fillPath)
{
    // Matches a line holding one u"..." literal and a trailing comment such as chengji[3]. The
    // optional second literal, made only of \0 escapes, is matched but not captured, so padding
    // stays out of the value. The first literal may hold no quote character, so a quote in a value
    // has to arrive as a numeric escape; a line with \" in it would not match and its cell would
    // be missing from the result.
    static const QRegularExpression cellLine(
        u"^\\s*u\"([^\"]*)\"(?: u\"(?:\\\\0)+\")? // (\\w+)\\[(\\d+)\\]$"_s);
    QStringList cells;
    const QString source = QString::fromUtf8(readFile(fillPath));
    for (const QString &line : source.split(u'\n')) {
        const QRegularExpressionMatch m = cellLine.match(line);
        if (!m.hasMatch())
            continue;
        const QString literal = m.captured(1);
        QString value;
        for (qsizetype i = 0; i < literal.size(); ++i) {
            if (literal[i] != u'\\') {
                value += literal[i];
                continue;
            }
            const qsizetype digits = literal.mid(i + 1, 1) == u"U"_s ? 8 : 4;
            const char32_t c = literal.mid(i + 2, digits).toUInt(nullptr, 16);
            // Going through UCS-4 lets an eight-digit escape become a surrogate pair: \U00020BB7
            // turns into the two UTF-16 units of 𠮷.
            value += QString::fromUcs4(&c, 1);
            i += 1 + digits;
        }
        cells << m.captured(2) + u'[' + m.captured(3) + u"]="_s + value;
    }
    // Sorted as text, as in tableCells(), so the comparison does not depend on the order in which
    // the generator writes columns and rows.
    cells.sort();
    return cells;
}

// Builds the expected list in the form generatedCells() returns. Each row needs four values in the
// order ID, ticket, name, score, whatever order the sheet's titles have. Rows are numbered from 1,
// so rows[0] becomes shenfenzheng[1] and so on.
QStringList tableCells(const QList<QStringList> &rows)
{
    QStringList cells;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString row = QString::number(r + 1);
        cells << u"shenfenzheng["_s + row + u"]="_s + rows[r][0]
              << u"zhunkaozheng["_s + row + u"]="_s + rows[r][1]
              << u"xingming["_s + row + u"]="_s + rows[r][2]
              << u"chengji["_s + row + u"]="_s + rows[r][3];
    }
    cells.sort();
    return cells;
}

// A sheet of rowCount well-formed candidates.
QByteArray generatedSheet(int rowCount)
{
    QByteArray bytes = kHeader.toUtf8();
    for (int n = 1; n <= rowCount; ++n) {
        // Seven digits with leading zeros: 1 becomes 0000001. The serial goes into both the ID and
        // the ticket number, so no two rows share either and no duplicate fault can arise.
        const QString serial = QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0'));
        // Ten fixed digits and the seven of the serial make the 17 that the check character is
        // computed from; with it the ID has 18 characters.
        const QString first17 = QStringLiteral("1101011990") + serial;
        const QString id =
            first17 + QLatin1Char(records::idCheckCharacter(first17.toStdU16String()));
        bytes += (id + u",2024"_s + serial + u",测试"_s + QString::number(n) + u",60\n"_s).toUtf8();
    }
    return bytes;
}

// Compares whole lines and wants exactly one match, so a missing, repeated or differently
// formatted definition fails as well as a wrong number.
bool definesRowCount(const QString &fillPath, int rows)
{
    const QStringList lines = QString::fromUtf8(readFile(fillPath)).split(u'\n');
    return lines.count(QStringLiteral("const Row kRowCount = %1;").arg(rows)) == 1;
}

} // namespace

class tst_TableGen : public QObject
{
    Q_OBJECT

private slots:
    void rejectsBadSheet_data();
    void rejectsBadSheet();
    void makesTableFromGoodSheet_data();
    void makesTableFromGoodSheet();
    void acceptsAFullTable();
    void printsEveryFault();
    void warnsAboutOddValuesAndKeepsThem_data();
    void warnsAboutOddValuesAndKeepsThem();
};

// Each row describes a sheet with exactly one fault, since rejectsBadSheet() accepts a single line
// on standard error. Line and column count from 1, and columns count characters, not bytes: an
// 18-character ID, a comma, an 11-digit ticket and a comma put the name at column 32.
void tst_TableGen::rejectsBadSheet_data()
{
    QTest::addColumn<QString>("sheet");    // a fixture, or the name for the bytes below
    QTest::addColumn<QByteArray>("bytes"); // written to a fresh file when not null
    QTest::addColumn<int>("line");         // 0: the message names no line
    QTest::addColumn<int>("column");       // 0: no column
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("doesNotSay");

    // Null, not just empty: this is what tells rejectsBadSheet() to use the fixture at the given
    // path instead of writing a file.
    const QByteArray none;
    const QByteArray header = kHeader.toUtf8();
    const QByteArray firstRow = "110101199001010015,20240000001,张三,78.5\n";

    QTest::newRow("missing title") << fixture("missing_title.csv") << none << 1 << 0
                                   << QStringList{u"no column titled 成绩"_s} << QStringList{};
    QTest::newRow("unknown title")
        << fixture("unknown_title.csv") << none << 1 << 11
        << QStringList{u"unknown column title \"名字\""_s} << QStringList{};
    QTest::newRow("title twice") << fixture("repeated_title.csv") << none << 1 << 14
                                 << QStringList{u"\"姓名\" appears twice"_s} << QStringList{};
    QTest::newRow("too few fields") << fixture("too_few_fields.csv") << none << 3 << 0
                                    << QStringList{u"3 fields"_s} << QStringList{};
    QTest::newRow("too many fields") << fixture("too_many_fields.csv") << none << 3 << 0
                                     << QStringList{u"5 fields"_s} << QStringList{};
    QTest::newRow("empty cell") << fixture("empty_cell.csv") << none << 3 << 32
                                << QStringList{u"姓名 cell is empty"_s} << QStringList{};
    QTest::newRow("unterminated quote") << fixture("unterminated_quote.csv") << none << 3 << 32
                                        << QStringList{u"never closed"_s} << QStringList{};
    QTest::newRow("text after closing quote")
        << fixture("text_after_quote.csv") << none << 3 << 36
        << QStringList{u"after the closing quote"_s} << QStringList{};
    QTest::newRow("quote in unquoted field")
        << fixture("quote_in_unquoted.csv") << none << 3 << 33
        << QStringList{u"quote inside an unquoted field"_s} << QStringList{};

    // The next five sheets are sound UTF-8 apart from one spot. The message has to point at that
    // spot and must not mention GBK.
    const QStringList notUtf8{u"not valid UTF-8"_s};
    const QStringList notGbk{u"GBK"_s};
    QTest::newRow("stray byte") << u"stray.csv"_s
                                << header + "110101199001010015,20240000001,张\xFF三,78.5\n"
                                << 2 << 33 << notUtf8 + QStringList{u"0xFF"_s} << notGbk;
    QTest::newRow("stray byte, CR line ends")
        << u"stray_cr.csv"_s
        << QByteArray(header).replace('\n', '\r') + "110101199001010015,20240000001,张\xFF三,78.5\r"
        << 2 << 33 << notUtf8 << notGbk;
    // E6 9D are the first two of the three bytes of 李, and the file ends there. The fault is
    // placed where the character begins, column 32.
    QTest::newRow("cut inside a character")
        << u"cut.csv"_s << header + firstRow + "110101199001010023,20240000002,\xE6\x9D" << 3 << 32
        << notUtf8 << notGbk;
    // C0 AE is a two-byte spelling of the full stop, which UTF-8 forbids. The literal is split
    // before the 5 because a hex escape takes every hex digit that follows, and \xAE5 would be
    // read as one escape.
    QTest::newRow("overlong form") << u"overlong.csv"_s
                                   << header + "110101199001010015,20240000001,张三,78\xC0\xAE"
                                               "5\n"
                                   << 2 << 37 << notUtf8 << notGbk;
    // 𠮷 written as its two surrogates, three bytes each, instead of as one four-byte sequence.
    // UTF-8 does not allow surrogates to be encoded.
    QTest::newRow("encoded surrogates")
        << u"cesu.csv"_s
        << header + "110101199001010015,20240000001,\xED\xA1\x82\xED\xBE\xB7六,78.5\n"
        << 2 << 32 << notUtf8 << notGbk;

    QTest::newRow("duplicate ID") << fixture("duplicate_id.csv") << none << 3 << 0
                                  << QStringList{u"duplicate 身份证号 \"110101199001010015\""_s,
                                                 u"line 2"_s}
                                  << QStringList{};
    QTest::newRow("duplicate ticket")
        << fixture("duplicate_ticket.csv") << none << 3 << 0
        << QStringList{u"duplicate 准考证号 \"20240000001\""_s, u"line 2"_s} << QStringList{};
    QTest::newRow("duplicate pair")
        << fixture("duplicate_pair.csv") << none << 4 << 0
        << QStringList{u"duplicate (身份证号, 准考证号) pair"_s, u"line 2"_s} << QStringList{};

    QTest::newRow("header only") << fixture("header_only.csv") << none << 1 << 0
                                 << QStringList{u"no candidate rows"_s} << QStringList{};
    QTest::newRow("empty file") << fixture("empty.csv") << none << 1 << 0
                                << QStringList{u"the file is empty"_s} << QStringList{};
    QTest::newRow("byte-order mark only") << u"bom.csv"_s << QByteArray("\xEF\xBB\xBF") << 1 << 0
                                          << QStringList{u"the file is empty"_s} << QStringList{};
    QTest::newRow("1881 rows") << u"full.csv"_s << generatedSheet(records::kMaxRows + 1)
                               << records::kMaxRows + 2 << 0
                               << QStringList{u"more than 1880 candidates"_s} << QStringList{};
    // 17 << 20 newlines are 17 MiB; the few header bytes do not change the rounded 17.0. The fault
    // concerns the whole file, so no line is named.
    QTest::newRow("larger than any score sheet")
        << u"large.csv"_s << header + QByteArray(17 << 20, '\n') << 0 << 0
        << QStringList{u"the file is 17.0 MiB, and the build reads no more than 16.0 MiB"_s}
        << QStringList{};
    QTest::newRow("no such file") << fixture("no_such_sheet.csv") << none << 0 << 0
                                  << QStringList{u"cannot open"_s} << QStringList{};
}

void tst_TableGen::rejectsBadSheet()
{
    QFETCH(QString, sheet);
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, says);
    QFETCH(QStringList, doesNotSay);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // For rows with bytes, the sheet column is only a file name. It is replaced with the full path
    // in the temporary folder, which is also the path the message must begin with.
    if (!bytes.isNull()) {
        sheet = work.filePath(sheet);
        QVERIFY(writeFile(sheet, bytes));
    }
    const QString out = work.filePath(QStringLiteral("out"));
    QVERIFY(plantStaleOutput(out));

    const Run run = runTablegen(sheet, out);
    VERIFY_RAN(run);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.stderrLines.size(), 1);
    const QString &message = run.stderrLines.front();

    // Builds path:line:column, leaving out the parts that are 0. As ": error: " must follow
    // directly, a message that names a column where none is expected fails too.
    QString where = sheet;
    if (line > 0)
        where += u':' + QString::number(line);
    if (column > 0)
        where += u':' + QString::number(column);
    QVERIFY2(message.startsWith(where + u": error: "_s), qPrintable(message));
    for (const QString &text : says)
        QVERIFY2(message.contains(text), qPrintable(message));
    for (const QString &text : doesNotSay)
        QVERIFY2(!message.contains(text), qPrintable(message));

    // An empty list shows both that the planted file is gone and that no partial table was
    // written.
    QCOMPARE(filesUnder(out), QStringList());
}

// Both fixtures hold the same five candidates, so one expected table serves for either layout.
void tst_TableGen::makesTableFromGoodSheet_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("BOM, CRLF, quoted fields") << fixture("good_bom_crlf_quoted.csv");
    QTest::newRow("LF, titles in another order") << fixture("good_reordered.csv");
}

void tst_TableGen::makesTableFromGoodSheet()
{
    QFETCH(QString, sheet);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString out = work.filePath(QStringLiteral("out"));
    QVERIFY(plantStaleOutput(out));

    const Run run = runTablegen(sheet, out);
    VERIFY_RAN(run);
    QCOMPARE(run.exitCode, 0);
    // A good sheet must produce no output on standard error, not even a note.
    QCOMPARE(run.stderrLines, QStringList{});

    QCOMPARE(filesUnder(out), QStringList{u"candidates_fill.cpp"_s});
    QVERIFY(definesRowCount(out + u"/candidates_fill.cpp"_s, 5));
    // The values include a comma, a quote, a character outside the 16-bit range, an ID ending in X
    // and a name used twice. A repeated name is allowed as long as the ID and ticket differ.
    const QList<QStringList> rows = {
        {u"110101199001010015"_s, u"20240000001"_s, u"张三"_s, u"78.5"_s},
        {u"11010119900101004X"_s, u"20240000002"_s, u"李,四"_s, u"0"_s},
        {u"110101199001010023"_s, u"20240000003"_s, u"王\"五"_s, u"92"_s},
        {u"110101199001010031"_s, u"20240000004"_s, u"张三"_s, u"60.5"_s},
        {u"110101199001010058"_s, u"20240000005"_s, u"𠮷六"_s, u"85"_s},
    };
    QCOMPARE(generatedCells(out + u"/candidates_fill.cpp"_s), tableCells(rows));
}

// The accepted side of the row limit; the "1881 rows" case is the rejected side. Nothing is
// planted here, so the generator also has to cope with an output folder that does not exist yet.
void tst_TableGen::acceptsAFullTable()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString sheet = work.filePath(QStringLiteral("full.csv"));
    QVERIFY(writeFile(sheet, generatedSheet(records::kMaxRows)));
    const QString out = work.filePath(QStringLiteral("out"));

    const Run run = runTablegen(sheet, out);
    VERIFY_RAN(run);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesUnder(out), QStringList{u"candidates_fill.cpp"_s});
    QVERIFY(definesRowCount(out + u"/candidates_fill.cpp"_s, records::kMaxRows));
    // Four cells a candidate, 7520 for 1880 rows. Only the number is compared, which still catches
    // cells that are missing or written in a form generatedCells() cannot read.
    QCOMPARE(generatedCells(out + u"/candidates_fill.cpp"_s).size(), 4 * records::kMaxRows);
}

void tst_TableGen::printsEveryFault()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString sheet = work.filePath(u"faults.csv"_s);
    // Every row has an ID in scientific notation, from 3.30521E+17 to 3.30670E+17. The IDs and
    // tickets all differ, so each of the 150 rows gives one fault and no duplicates are added to
    // the count.
    QByteArray bytes = kHeader.toUtf8();
    for (int n = 0; n < 150; ++n)
        bytes += "3." + QByteArray::number(30521 + n) + "E+17,2022117" +
                 QByteArray::number(1000 + n) + ",张三,78.5\n";
    QVERIFY(writeFile(sheet, bytes));
    const QString out = work.filePath(u"out"_s);
    QVERIFY(plantStaleOutput(out));

    const Run run = runTablegen(sheet, out);
    VERIFY_RAN(run);
    QCOMPARE(run.exitCode, 1);
    // One line a fault, up to a hundred; the rest are of the same kinds.
    QCOMPARE(run.stderrLines.size(), 101);
    for (int n = 0; n < 100; ++n)
        QVERIFY2(run.stderrLines[n].startsWith(sheet + u':' + QString::number(n + 2) +
                                               u":1: error: 身份证号 \"3."_s),
                 qPrintable(run.stderrLines[n]));
    // 150 faults less the 100 printed leave 50. The closing line carries the path but no line
    // number.
    QCOMPARE(run.stderrLines.back(), sheet + u": error: and 50 more"_s);
    QCOMPARE(filesUnder(out), QStringList());
}

void tst_TableGen::warnsAboutOddValuesAndKeepsThem_data()
{
    QTest::addColumn<QString>("where"); // LINE: KIND
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("cell"); // as generated: column[row]=value

    QTest::newRow("title with spaces")
        << u"1: warning"_s << u"the column title \" 成绩\" has spaces around it"_s
        << u"chengji[1]=78"_s;
    // The ID is kept as it was written, with its 6; the expected character appears only in the
    // message.
    QTest::newRow("wrong check character") << u"2: warning"_s << u"check character 6, expected 5"_s
                                           << u"shenfenzheng[1]=110101199001010016"_s;
    QTest::newRow("trailing space")
        << u"4: warning"_s << u"姓名 \"周八 \" has leading or trailing spaces"_s
        << u"xingming[3]=周八 "_s;
    QTest::newRow("score 100.5") << u"5: warning"_s << u"成绩 \"100.5\""_s << u"chengji[4]=100.5"_s;
    // The cell checked is the one after the gap, to show that row numbers close up over the empty
    // line.
    QTest::newRow("empty row") << u"6: note"_s << u"skipped the empty rows on line 6"_s
                               << u"chengji[5]=100"_s;
    QTest::newRow("leading ideographic space")
        << u"9: warning"_s << u"姓名 \"\u3000吴九\" has leading or trailing spaces"_s
        << u"xingming[7]=\u3000吴九"_s;
}

void tst_TableGen::warnsAboutOddValuesAndKeepsThem()
{
    QFETCH(QString, where);
    QFETCH(QString, says);
    QFETCH(QString, cell);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString out = work.filePath(QStringLiteral("out"));
    QVERIFY(plantStaleOutput(out));
    const QString sheet = fixture("warnings.csv");

    const Run run = runTablegen(sheet, out);
    VERIFY_RAN(run);
    QCOMPARE(run.exitCode, 0);
    // One line for each odd row or title and for the empty row; none for the good scores 100
    // and 缺考 or the well-formed row.
    QCOMPARE(run.stderrLines.size(), 6);
    // Ends in the kind of message, so a warning printed as a note, or one that adds a column
    // number, is not found.
    const QString prefix = sheet + u':' + where + u": "_s;
    QStringList here;
    for (const QString &message : run.stderrLines)
        if (message.startsWith(prefix))
            here << message;
    // Exactly one message for this line and kind; together with the total of six, this rules out
    // repeats and strays.
    QCOMPARE(here.size(), 1);
    QVERIFY2(here.front().contains(says), qPrintable(here.front()));

    QVERIFY(definesRowCount(out + u"/candidates_fill.cpp"_s, 7));
    const QStringList cells = generatedCells(out + u"/candidates_fill.cpp"_s);
    // Seven candidates with four cells each.
    QCOMPARE(cells.size(), 28);
    QVERIFY2(cells.contains(cell), qPrintable(cells.join(u'\n')));
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_TableGen)
#include "tst_tablegen.moc"
