// The compiled candidate table and its lookup, checked against the score sheet the build
// compiled into it (read again here, so no value of the sheet is written into the test).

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

private:
    QString cell(Column column, Row row) const { return q(m_table->cell(column, row)); }
    QByteArray m_sheetBytes;
    records::ScoreSheet m_sheet;
    std::unique_ptr<CandidateTable> m_table;
};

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
    QCOMPARE(std::size_t(kRowCount), m_sheet.rows.size());
    for (Row row = 1; row <= kRowCount; ++row) {
        const records::SheetRow &expected = m_sheet.rows[std::size_t(row - 1)];
        for (Column column : kColumns) {
            const std::u16string &actual = m_table->cell(column, row);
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
    const auto filled = [&](const CandidateTable::Cells &cells, Column column) {
        for (Row row = 1; row <= kRowCount; ++row)
            if (cells[std::size_t(row)] != m_table->cell(column, row))
                return false;
        return true;
    };
    const auto empty = [](const CandidateTable::Cells &cells) {
        for (const std::u16string &c : cells)
            if (!c.empty())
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

void tst_CandidateTable::lookupReturnsFirstRowOfASharedPair()
{
    if (kRowCount < 3)
        QSKIP("needs three rows");
    const auto table = std::make_unique<CandidateTable>(*m_table);
    table->shenfenzheng[kRowCount] = table->shenfenzheng[2];
    table->zhunkaozheng[kRowCount] = table->zhunkaozheng[2];

    QCOMPARE(rowOrNone(table->chazhao(table->shenfenzheng[2], table->zhunkaozheng[2])), 2);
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
    const std::u16string id = u"99999999999999999X";
    const std::u16string ticket = u"99999999999";
    const auto table = std::make_unique<CandidateTable>(*m_table);
    QVERIFY(!table->chazhao(id, ticket));

    table->shenfenzheng[std::size_t(row)] = id;
    table->zhunkaozheng[std::size_t(row)] = ticket;
    table->xingming[std::size_t(row)] = u"测试";
    table->chengji[std::size_t(row)] = u"60";
    QCOMPARE(rowOrNone(table->chazhao(id, ticket)), -1);
}

QTEST_GUILESS_MAIN(tst_CandidateTable)
#include "tst_candidatetable.moc"
