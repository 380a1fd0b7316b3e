/*
 * Replays stored fuzz inputs through the checks the fuzz targets run, then turns those checks on
 * deliberately faulty readers and measures to show that they complain. initTestCase runs first and
 * installs the handler that throws Violation; without it a broken property would abort the whole
 * run. Each _data function fills a table, one row per input file or fault, and the test of the
 * same name runs once per row. A replay fails when a Violation arrives, a checksCatch test when
 * none does or its text lacks the expected complaint.
 */
#include "linebreakerchecks.h"
#include "scoresheetchecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A type of its own, so that the tests' catch clauses take broken properties and nothing else.
class Violation : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The seed corpus and every input a fuzzer ever failed on.
void addInputRows(const QString &target)
{
    QTest::addColumn<QString>("path");
    const QDir root(QStringLiteral(FUZZ_DIR));
    for (const QString &kind : {u"corpus"_s, u"regressions"_s}) {
        const QDir dir(root.filePath(kind + u'/' + target));
        for (const QString &name : dir.entryList(QDir::Files))
            QTest::newRow(qPrintable(root.relativeFilePath(dir.filePath(name))))
                << dir.filePath(name);
    }
}

// The view borrows the array's memory, so data must outlive it; the explicit size keeps zero bytes
// in the input.
std::string_view bytesOf(const QByteArray &data)
{
    return {data.constData(), size_t(data.size())};
}

// Readers that break one promise each, to show that the checks notice.
records::ScoreSheet dropsLastRow(std::string_view bytes, std::size_t maxRows)
{
    records::ScoreSheet sheet = records::readScoreSheet(bytes, maxRows);
    sheet.rows.pop_back();
    return sheet;
}

records::ScoreSheet throwsOtherError(std::string_view, std::size_t)
{
    throw std::out_of_range("a stray index");
}

records::ScoreSheet ignoresLimit(std::string_view bytes, std::size_t)
{
    return records::readScoreSheet(bytes, records::kMaxRows);
}

records::ScoreSheet misnumbersRows(std::string_view bytes, std::size_t maxRows)
{
    records::ScoreSheet sheet = records::readScoreSheet(bytes, maxRows);
    for (records::SheetRow &row : sheet.rows)
        ++row.line;
    return sheet;
}

records::ScoreSheet refusesUtf16(std::string_view bytes, std::size_t maxRows)
{
    // The test sheet has no byte order mark, so the first readings succeed and only the comparison
    // with the UTF-16LE copy can expose this reader.
    if (bytes.starts_with("\xFF\xFE"))
        throw records::SheetError(1, 1, "not a sheet");
    return records::readScoreSheet(bytes, maxRows);
}

// The reader column of checksCatchFaultyReader_data indexes this array, so the two must keep the
// same order.
const fuzzchecks::SheetReader faultyReaders[] = {dropsLastRow, throwsOtherError, ignoresLimit,
                                                 misnumbersRows, refusesUtf16};

} // namespace

class tst_FuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scoreSheet_data() { addInputRows(u"scoresheet"_s); }
    void scoreSheet();
    void lineBreaker_data() { addInputRows(u"linebreaker"_s); }
    void lineBreaker();
    void checksCatchFaultyReader_data();
    void checksCatchFaultyReader();
    void checksCatchFaultyBreaks_data();
    void checksCatchFaultyBreaks();
};

void tst_FuzzRegressions::initTestCase()
{
    fuzzchecks::violationHandler = [](const std::string &what) { throw Violation(what); };
    // A wrong path would otherwise pass with nothing replayed.
    for (const char *corpus : {"corpus/scoresheet", "corpus/linebreaker"})
        QVERIFY2(!QDir(QStringLiteral(FUZZ_DIR "/") + QLatin1StringView(corpus))
                      .entryList(QDir::Files)
                      .isEmpty(),
                 corpus);
}

void tst_FuzzRegressions::scoreSheet()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray data = file.readAll();
    try {
        fuzzchecks::checkScoreSheet(bytesOf(data));
    } catch (const Violation &v) {
        QFAIL(v.what());
    }
}

void tst_FuzzRegressions::lineBreaker()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray data = file.readAll();
    // An empty file is a valid case: missing header bytes count as zero, which gives width 0 and
    // no text.
    const fuzzchecks::BreakCase c = fuzzchecks::decodeBreakCase(
        reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    // Every input under every measure, whichever one the fuzzer took it with.
    try {
        fuzzchecks::checkWithUnitWidths(c.text, c.width);
        fuzzchecks::checkWithFont(c.text, c.width, fuzzchecks::breakCaseFont(0));
        fuzzchecks::checkWithFont(c.text, c.width, fuzzchecks::breakCaseFont(1));
    } catch (const Violation &v) {
        QFAIL(v.what());
    }
}

void tst_FuzzRegressions::checksCatchFaultyReader_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("drops the last row") << 0 << u"are not the sheet's 2 rows"_s;
    QTest::newRow("throws another type") << 1 << u"other than SheetError: a stray index"_s;
    // The second reading returns 3 rows under a limit of 1.
    QTest::newRow("ignores the row limit") << 2 << u"rows (limit"_s;
    QTest::newRow("misnumbers rows") << 3 << u"are not the sheet's 3 rows"_s;
    QTest::newRow("refuses UTF-16") << 4 << u"saving as UTF-16LE changes the outcome"_s;
}

void tst_FuzzRegressions::checksCatchFaultyReader()
{
    QFETCH(int, reader);
    QFETCH(QString, complaint);
    const std::string_view sheet = "身份证号,准考证号,姓名,成绩\r\n"
                                   "110101199001010015,20990000001,甲乙,87.4\r\n"
                                   "110101199001010023,20990000002,丙丁戊,84.2\r\n"
                                   "110101199001010031,20990000003,己庚辛,83.8";
    // checkScoreSheet takes size % 8 as its small limit, here 1 row of the 3. With a limit of 3 or
    // more, ignoresLimit would give the right result and go unnoticed.
    QVERIFY2(sheet.size() % 8 == 1, "the small row limit must cut this sheet");
    try {
        fuzzchecks::checkScoreSheet(sheet, faultyReaders[reader]);
        QFAIL("no violation reported");
    } catch (const Violation &v) {
        QVERIFY2(QString::fromUtf8(v.what()).contains(complaint), v.what());
    }
}

void tst_FuzzRegressions::checksCatchFaultyBreaks_data()
{
    QTest::addColumn<qreal>("pieceWidth");
    QTest::addColumn<QString>("complaint");
    // All five characters land on one line, which unitWidths measures as 5 * 2 = 10 against a
    // width of 5.
    QTest::newRow("everything fits") << 0.0 << u"wider than the width"_s;
    // Each character gets its own line, though two of them measure 2 + 2 = 4 and fit in 5.
    QTest::newRow("nothing fits") << 100.0 << u"would have fitted"_s;
}

void tst_FuzzRegressions::checksCatchFaultyBreaks()
{
    QFETCH(qreal, pieceWidth);
    QFETCH(QString, complaint);
    // The breaker breaks by this false measure while checkBreaks judges by unitWidths, so the two
    // must disagree.
    const toolkit::LineBreaker lying([pieceWidth](QStringView) { return pieceWidth; });
    try {
        fuzzchecks::checkBreaks(lying, fuzzchecks::unitWidths, u"中文字中文", 5);
        QFAIL("no violation reported");
    } catch (const Violation &v) {
        QVERIFY2(QString::fromUtf8(v.what()).contains(complaint), v.what());
    }
}

QTEST_MAIN(tst_FuzzRegressions)
#include "tst_fuzzregressions.moc"
