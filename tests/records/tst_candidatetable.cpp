// The compiled candidate table and its lookup, checked against the score sheet the build
// compiled into it (read again here, so no value of the sheet is written into the test).

#include "common/columntexts.h"
#include "common/lookupcases.h"
#include "records/candidatetable.h"
#include "records/scoresheet.h"

#include <QFile>
#include <QTest>

#include <array>
#include <limits>
#include <map>
#include <memory>

using lookupcases::fullWidth;
using lookupcases::q;
using lookupcases::rowOrNone;
using records::CandidateTable;
using records::Column;
using records::kCapacity;
using records::kRowCount;
using records::Row;

namespace {

constexpr std::array kColumns = {Column::zhunkaozheng, Column::xingming, Column::shenfenzheng,
                                 Column::chengji};

// Gives a column's name for failure messages. The switch has no default, so a compiler can warn
// when an enumerator is added and not handled, and the last case leaves through the final return
// so that every path returns a value.
const char *columnName(Column column)
{
    switch (column) {
    case Column::zhunkaozheng:
        return "zhunkaozheng";
    case Column::xingming:
        return "xingming";
    case Column::shenfenzheng:
        return "shenfenzheng";
    case Column::chengji:
        break;
    }
    return "chengji";
}

const std::u16string &sheetCell(const records::SheetRow &row, Column column)
{
    switch (column) {
    case Column::zhunkaozheng:
        return row.zhunkaozheng;
    case Column::xingming:
        return row.xingming;
    case Column::shenfenzheng:
        return row.shenfenzheng;
    case Column::chengji:
        break;
    }
    return row.chengji;
}

bool sameCells(const CandidateTable &a, const CandidateTable &b)
{
    return a.zhunkaozheng == b.zhunkaozheng && a.xingming == b.xingming &&
           a.shenfenzheng == b.shenfenzheng && a.chengji == b.chengji;
}

} // namespace

// initTestCase builds m_sheet and the complete m_table once, and the tests after it only read
// them. A test that needs a half-filled table or other contents makes its own, so the tests do not
// depend on their order.
class tst_CandidateTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tableEqualsSheet();
    void eachFillFunctionFillsItsColumns();
    void unusedRowsStayEmpty();
    void readsOutsideTheTableThrow_data();
    void readsOutsideTheTableThrow();
    void zeroScoreIsKept();
    void sameNameRowsKeepTheirOwnNumbers();
    void idEndingInXIsStoredUppercase();

    void lookup_data();
    void lookup();
    void lookupReturnsFirstRowOfASharedPair();
    void lookupIgnoresRowsOutsideTheData_data();
    void lookupIgnoresRowsOutsideTheData();
    void cellsReferToOneSetOfTexts();

private:
    QString cell(Column column, Row row) const { return q(m_table->cell(column, row)); }
    QByteArray m_sheetBytes;
    records::ScoreSheet m_sheet;
    std::unique_ptr<CandidateTable> m_table;
};

// Qt Test calls this before the first test, and a check that fails here keeps the tests from
// running, so they can use m_table without a null check. The bytes are kept beside the parsed
// sheet because idEndingInXIsStoredUppercase looks at the raw lines.
void tst_CandidateTable::initTestCase()
{
    QFile file(QStringLiteral(CANDIDATE_SHEET));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    m_sheetBytes = file.readAll();
    m_sheet = records::readScoreSheet(
        std::string_view(m_sheetBytes.constData(), std::size_t(m_sheetBytes.size())));

    m_table = std::make_unique<CandidateTable>();
    records::chushi(*m_table);
    records::chushi1(*m_table);
    records::fillShenfenzheng(*m_table);
}

void tst_CandidateTable::tableEqualsSheet()
{
    // The sizes are compared first because QCOMPARE leaves the function on a difference, which
    // keeps the index below inside m_sheet.rows. Table rows count from 1 and sheet rows from 0, so
    // table row 1 is checked against rows[0].
    QCOMPARE(std::size_t(kRowCount), m_sheet.rows.size());
    for (Row row = 1; row <= kRowCount; ++row) {
        const records::SheetRow &expected = m_sheet.rows[std::size_t(row - 1)];
        for (Column column : kColumns) {
            const std::u16string_view actual = m_table->cell(column, row);
            // Equality alone would let an unfilled table cell pass against an empty sheet cell, so
            // the cell must also hold something.
            QVERIFY2(!actual.empty() && actual == sheetCell(expected, column),
                     qPrintable(QStringLiteral("row %1 %2: table \"%3\", sheet line %4 \"%5\"")
                                    .arg(row)
                                    .arg(QLatin1String(columnName(column)), q(actual))
                                    .arg(expected.line)
                                    .arg(q(sheetCell(expected, column)))));
        }
    }
}

// The query window shows its progress between the three calls, so each must do its own part.
void tst_CandidateTable::eachFillFunctionFillsItsColumns()
{
    const auto table = std::make_unique<CandidateTable>();
    // Compares one column with the complete m_table over the data rows, while the lambda empty
    // looks at every cell from index 0, unused rows included. Used together after each call, they
    // show which columns are done and which are still untouched.
    const auto filled = [&](const records::Cells &cells, Column column) {
        for (Row row = 1; row <= kRowCount; ++row)
            if (cells[std::size_t(row)] != m_table->cell(column, row))
                return false;
        return true;
    };
    const auto empty = [](const records::Cells &cells) {
        for (std::size_t row = 0; row < cells.size(); ++row)
            if (!cells[row].empty())
                return false;
        return true;
    };

    records::chushi(*table);
    QVERIFY(filled(table->xingming, Column::xingming));
    QVERIFY(filled(table->chengji, Column::chengji));
    QVERIFY(empty(table->zhunkaozheng));
    QVERIFY(empty(table->shenfenzheng));

    records::chushi1(*table);
    QVERIFY(filled(table->zhunkaozheng, Column::zhunkaozheng));
    QVERIFY(empty(table->shenfenzheng));

    records::fillShenfenzheng(*table);
    QVERIFY(sameCells(*table, *m_table));
}

void tst_CandidateTable::unusedRowsStayEmpty()
{
    for (Column column : kColumns) {
        QVERIFY2(m_table->cell(column, 0).empty(), columnName(column));
        for (int row = kRowCount + 1; row < kCapacity; ++row)
            QVERIFY2(
                m_table->cell(column, Row(row)).empty(),
                qPrintable(QStringLiteral("row %1 %2 holds \"%3\"")
                               .arg(row)
                               .arg(QLatin1String(columnName(column)), cell(column, Row(row)))));
    }
}

void tst_CandidateTable::readsOutsideTheTableThrow_data()
{
    // kCapacity is the first row past the end, since unusedRowsStayEmpty reads up to kCapacity -
    // 1. The negative rows matter because a signed row turned into an unsigned index without a
    // check would become a huge number.
    QTest::addColumn<int>("row");
    QTest::newRow("one past the end") << int(kCapacity);
    QTest::newRow("-1") << -1;
    QTest::newRow("INT16_MIN") << int(std::numeric_limits<Row>::min());
}

void tst_CandidateTable::readsOutsideTheTableThrow()
{
    QFETCH(int, row);
    const auto before = std::make_unique<CandidateTable>(*m_table);
    for (Column column : kColumns)
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_table->cell(column, Row(row)));
    QVERIFY(sameCells(*m_table, *before));
}

void tst_CandidateTable::zeroScoreIsKept()
{
    // The count tells a sheet without such a score from a passed check: with none found the test
    // reports itself as skipped.
    int checked = 0;
    for (std::size_t i = 0; i < m_sheet.rows.size(); ++i) {
        if (m_sheet.rows[i].chengji != u"0")
            continue;
        QCOMPARE(cell(Column::chengji, Row(i + 1)), QStringLiteral("0"));
        ++checked;
    }
    if (checked == 0)
        QSKIP("the sheet has no score of 0");
}

void tst_CandidateTable::sameNameRowsKeepTheirOwnNumbers()
{
    // Collects the row numbers under each name, in sheet order, and goes on with the names that
    // have two rows or more. The expected row is then looked up by ID and ticket, ID first: both
    // arguments are strings, so a swap would still compile.
    std::map<std::u16string, std::vector<Row>> rowsByName;
    for (std::size_t i = 0; i < m_sheet.rows.size(); ++i)
        rowsByName[m_sheet.rows[i].xingming].push_back(Row(i + 1));

    int checked = 0;
    for (const auto &[name, rows] : rowsByName) {
        if (rows.size() < 2)
            continue;
        for (Row row : rows) {
            const records::SheetRow &expected = m_sheet.rows[std::size_t(row - 1)];
            QCOMPARE(cell(Column::xingming, row), q(name));
            QCOMPARE(cell(Column::shenfenzheng, row), q(expected.shenfenzheng));
            QCOMPARE(cell(Column::zhunkaozheng, row), q(expected.zhunkaozheng));
            QCOMPARE(cell(Column::chengji, row), q(expected.chengji));
            // Each namesake is found by their own numbers, not the first one of that name.
            QCOMPARE(rowOrNone(m_table->chazhao(expected.shenfenzheng, expected.zhunkaozheng)),
                     int(row));
        }
        ++checked;
    }
    if (checked == 0)
        QSKIP("no two candidates in the sheet share a name");
}

void tst_CandidateTable::idEndingInXIsStoredUppercase()
{
    // Splitting at every line feed keeps empty lines, so the list index matches the line number.
    // row.line counts from 1 and the list from 0, hence the - 1; value() returns an empty array
    // for an index outside the list, which fails the check instead of reading past the end.
    const QList<QByteArray> lines = m_sheetBytes.split('\n');
    int checked = 0;
    for (std::size_t i = 0; i < m_sheet.rows.size(); ++i) {
        const records::SheetRow &row = m_sheet.rows[i];
        if (row.shenfenzheng.back() != u'X')
            continue;
        const QString stored = cell(Column::shenfenzheng, Row(i + 1));
        QVERIFY2(stored.endsWith(u'X'), qPrintable(stored));
        // The file itself, not only the reader, has the X in that case.
        QVERIFY(QString::fromUtf8(lines.value(row.line - 1)).contains(stored));
        ++checked;
    }
    if (checked == 0)
        QSKIP("no ID-card number in the sheet ends in X");
}

void tst_CandidateTable::lookup_data()
{
    lookupcases::addLookupCases([&](Row row) { return cell(Column::shenfenzheng, row); },
                                [&](Row row) { return cell(Column::zhunkaozheng, row); });
}

void tst_CandidateTable::lookup()
{
    QFETCH(QString, id);
    QFETCH(QString, ticket);
    QFETCH(int, expected);
    QCOMPARE(rowOrNone(m_table->chazhao(id.toStdU16String(), ticket.toStdU16String())), expected);
}

// The sheet's ID-card and ticket numbers in rows 1 to kRowCount, as texts a test can change:
// no sheet the generator accepts holds a pair twice, or anything in the rows around its own.
struct NumbersFixture
{
    // The vectors are indexed by table row: sheet row i goes to index i + 1, and index 0 and those
    // after the data stay empty strings for a test to fill. The sheet must have fewer than
    // kCapacity rows.
    explicit NumbersFixture(const records::ScoreSheet &sheet) : ids(kCapacity), tickets(kCapacity)
    {
        for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
            ids[i + 1] = sheet.rows[i].shenfenzheng;
            tickets[i + 1] = sheet.rows[i].zhunkaozheng;
        }
    }

    // A table of these numbers in the rows given, and nothing in the others.
    std::unique_ptr<CandidateTable> table(const std::vector<int> &rows)
    {
        // The texts are made here from ids and tickets, so a test has to change those before it
        // calls table(). They are members, so they live on after the call; a test that declares
        // the fixture before the table also destroys it after the table. A second call replaces
        // the texts made for the first.
        idTexts = std::make_unique<TestTexts>(ids);
        ticketTexts = std::make_unique<TestTexts>(tickets);
        auto t = std::make_unique<CandidateTable>();
        for (int row : rows) {
            t->shenfenzheng.assign(std::size_t(row), idTexts->texts());
            t->zhunkaozheng.assign(std::size_t(row), ticketTexts->texts());
        }
        return t;
    }

    static std::vector<int> dataRows()
    {
        std::vector<int> rows;
        for (int row = 1; row <= kRowCount; ++row)
            rows.push_back(row);
        return rows;
    }

    std::vector<std::u16string> ids;
    std::vector<std::u16string> tickets;
    std::unique_ptr<TestTexts> idTexts;
    std::unique_ptr<TestTexts> ticketTexts;
};

void tst_CandidateTable::lookupReturnsFirstRowOfASharedPair()
{
    // The last row takes the pair of row 2, so it has to be a different row. With kRowCount at 3,
    // rows 2 and 3 hold the same pair and the lookup must answer 2.
    if (kRowCount < 3)
        QSKIP("needs three rows");
    NumbersFixture numbers(m_sheet);
    numbers.ids[kRowCount] = numbers.ids[2];
    numbers.tickets[kRowCount] = numbers.tickets[2];
    const auto table = numbers.table(NumbersFixture::dataRows());

    QCOMPARE(rowOrNone(table->chazhao(numbers.ids[2], numbers.tickets[2])), 2);
}

void tst_CandidateTable::lookupIgnoresRowsOutsideTheData_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("row 0") << 0;
    if (kRowCount < records::kMaxRows)
        QTest::newRow("row after the last") << kRowCount + 1;
}

void tst_CandidateTable::lookupIgnoresRowsOutsideTheData()
{
    QFETCH(int, row);
    // Both texts have the length and form of real numbers, 17 digits with a check character and 11
    // digits, so a lookup that finds nothing does so because of the row and not because of the
    // form.
    const std::u16string id = u"99999999999999999X";
    const std::u16string ticket = u"99999999999";
    NumbersFixture numbers(m_sheet);
    numbers.ids[std::size_t(row)] = id;
    numbers.tickets[std::size_t(row)] = ticket;
    std::vector<int> rows = NumbersFixture::dataRows();
    rows.push_back(row);
    const auto table = numbers.table(rows);
    // Shows that the pair really is in the table; without this, the -1 below would prove nothing.
    QCOMPARE(table->cell(Column::shenfenzheng, Row(row)), id);

    QCOMPARE(rowOrNone(table->chazhao(id, ticket)), -1);
    // The same pair inside the data is found.
    QCOMPARE(rowOrNone(table->chazhao(numbers.ids[1], numbers.tickets[1])), 1);
}

void tst_CandidateTable::cellsReferToOneSetOfTexts()
{
    // assign takes the text whose index is the row, so each set starts with an empty text for row
    // 0 and cell 1 gets the second one. After the refused assign the cell still shows the text of
    // the first set.
    const TestTexts first({u"", u"一"});
    const TestTexts second({u"", u"二"});
    records::Cells cells;
    cells.assign(1, first.texts());
    QVERIFY_THROWS_EXCEPTION(std::logic_error, cells.assign(1, second.texts()));
    QCOMPARE(cells[1], u"一");
}

QTEST_GUILESS_MAIN(tst_CandidateTable)
#include "tst_candidatetable.moc"
