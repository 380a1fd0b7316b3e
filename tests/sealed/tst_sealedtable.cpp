// The sealed table and its lookup, checked against the score sheet the build sealed into it
// (read again here, so no value of the sheet is written into the test). The table's rows stand
// in an order of their own, so a sheet row is found in it by its tag.

#include "common/lookupcases.h"
#include "records/scoresheet.h"
#include "records/sealedtable.h"

#include <QFile>
#include <QTest>

#include <set>
#include <vector>

using lookupcases::fullWidth;
using lookupcases::q;
using lookupcases::rowOrNone;
using records::kRowCount;
using records::Row;
using records::SealedTable;
namespace sealing = records::sealing;

namespace {

// A copy of the compiled arrays that a test may alter.
struct SealedCopy
{
    std::vector<unsigned char> records{records::kSealedData.records.begin(),
                                       records::kSealedData.records.end()};
    std::vector<unsigned char> salt{records::kSealedData.salt.begin(),
                                    records::kSealedData.salt.end()};
    std::vector<unsigned char> tags{records::kSealedData.tags.begin(),
                                    records::kSealedData.tags.end()};
    sealing::Cost cost = records::kSealedData.cost;

    unsigned char *record(Row row)
    {
        return records.data() + std::size_t(row - 1) * sealing::kRecordBytes;
    }
    unsigned char *tag(Row row) { return tags.data() + std::size_t(row - 1) * sealing::kTagBytes; }
    void loadInto(SealedTable &table) const
    {
        table.loadRecords(records, sealing::kRecordBytes);
        table.loadSalt(salt, cost);
        table.loadTags(tags);
    }
};

// The table's row that holds a sheet row: the one whose tag the row's numbers give.
Row sealedRow(const records::SheetRow &row)
{
    const records::SealedData &data = records::kSealedData;
    sealing::Secrets secrets;
    sealing::derive(row.shenfenzheng, row.zhunkaozheng, data.salt.first<sealing::kSaltBytes>(),
                    data.cost, secrets);
    for (std::size_t r = 0; r < std::size_t(kRowCount); ++r)
        if (std::equal(secrets.tag.begin(), secrets.tag.end(),
                       data.tags.begin() + std::ptrdiff_t(r * sealing::kTagBytes)))
            return Row(r + 1);
    return 0;
}

} // namespace

class tst_SealedTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void shapeMatchesSheet();
    void lookup_data();
    void lookup();
    void rowsOpenToTheirSheetValues_data();
    void rowsOpenToTheirSheetValues();
    void onlyTheFoundRowCanBeRead();
    void alteredRecordIsRefused_data();
    void alteredRecordIsRefused();
    void tagsDecideTheRow_data();
    void tagsDecideTheRow();
    void lookupDerivesAtTheRecordedCost_data();
    void lookupDerivesAtTheRecordedCost();

private:
    const records::SheetRow &sheetRow(Row row) const { return m_sheet.rows[std::size_t(row - 1)]; }
    QString id(Row row) const { return q(sheetRow(row).shenfenzheng); }
    QString ticket(Row row) const { return q(sheetRow(row).zhunkaozheng); }

    records::ScoreSheet m_sheet;
    SealedTable m_table;
};

void tst_SealedTable::initTestCase()
{
    QFile file(QStringLiteral(CANDIDATE_SHEET));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray bytes = file.readAll();
    m_sheet =
        records::readScoreSheet(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(std::size_t(kRowCount), m_sheet.rows.size());

    records::chushi(m_table);
    records::chushi1(m_table);
    records::fillShenfenzheng(m_table);
}

void tst_SealedTable::shapeMatchesSheet()
{
    const records::SealedData &data = records::kSealedData;
    QCOMPARE(data.salt.size(), sealing::kSaltBytes);
    QCOMPARE(data.tags.size(), std::size_t(kRowCount) * sealing::kTagBytes);
    // The longest name and score the sheet accepts, whatever this sheet holds.
    QCOMPARE(data.recordBytes, std::size_t(24 + 2 * 4 + 2 * (64 + 16) + 16));
    QCOMPARE(data.recordBytes, sealing::kRecordBytes);
    QCOMPARE(data.records.size(), std::size_t(kRowCount) * data.recordBytes);

    // A derivation that ignored its input, or the salt, would give rows the same tag.
    std::set<std::vector<unsigned char>> tags;
    for (std::size_t r = 0; r < std::size_t(kRowCount); ++r)
        tags.emplace(data.tags.begin() + std::ptrdiff_t(r * sealing::kTagBytes),
                     data.tags.begin() + std::ptrdiff_t((r + 1) * sealing::kTagBytes));
    QCOMPARE(tags.size(), std::size_t(kRowCount));
}

void tst_SealedTable::lookup_data()
{
    lookupcases::addLookupCases([&](Row row) { return id(row); },
                                [&](Row row) { return ticket(row); });
}

void tst_SealedTable::lookup()
{
    QFETCH(QString, id);
    QFETCH(QString, ticket);
    QFETCH(int, expected);

    const std::optional<Row> row = m_table.chazhao(id.toStdU16String(), ticket.toStdU16String());
    QCOMPARE(row.has_value(), expected > 0);
    if (row) {
        QCOMPARE(q(m_table.xingming(*row)), q(sheetRow(Row(expected)).xingming));
        QCOMPARE(q(m_table.chengji(*row)), q(sheetRow(Row(expected)).chengji));
    }
}

// Every row of a small sheet, or rows spread over a large one: one derivation each.
void tst_SealedTable::rowsOpenToTheirSheetValues_data()
{
    QTest::addColumn<int>("row");
    constexpr int kSampled = 24;
    std::set<int> rows;
    if (kRowCount <= kSampled) {
        for (int r = 1; r <= kRowCount; ++r)
            rows.insert(r);
    } else {
        for (int i = 0; i < kSampled; ++i)
            rows.insert(1 + i * (kRowCount - 1) / (kSampled - 1));
    }
    for (int r : rows)
        QTest::addRow("row %d", r) << r;
}

void tst_SealedTable::rowsOpenToTheirSheetValues()
{
    QFETCH(int, row);
    const records::SheetRow &expected = sheetRow(Row(row));
    const std::optional<Row> found = m_table.chazhao(expected.shenfenzheng, expected.zhunkaozheng);
    QVERIFY(found);
    QCOMPARE(q(m_table.xingming(*found)), q(expected.xingming));
    QCOMPARE(q(m_table.chengji(*found)), q(expected.chengji));
}

void tst_SealedTable::onlyTheFoundRowCanBeRead()
{
    const records::SheetRow &last = sheetRow(kRowCount);
    const std::optional<Row> found = m_table.chazhao(last.shenfenzheng, last.zhunkaozheng);
    QVERIFY(found);
    QCOMPARE(q(m_table.xingming(*found)), q(last.xingming));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_table.xingming(*found == 1 ? 2 : 1));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_table.chengji(Row(kRowCount + 1)));

    // A miss forgets the row found before it.
    QVERIFY(!m_table.chazhao(last.shenfenzheng, u""));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_table.xingming(*found));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_table.chengji(*found));
}

void tst_SealedTable::alteredRecordIsRefused_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("refused");
    const int last = kRowCount;
    QTest::newRow("untouched copy") << 1 << "none" << false;
    QTest::newRow("a nonce byte") << 1 << "nonce" << true;
    QTest::newRow("a byte of the sealed text") << last << "text" << true;
    QTest::newRow("the last byte of the MAC") << last << "mac" << true;
    if (kRowCount >= 2)
        QTest::newRow("another row's record in its place") << 1 << "swap" << true;
}

void tst_SealedTable::alteredRecordIsRefused()
{
    QFETCH(int, row);
    QFETCH(QString, change);
    QFETCH(bool, refused);

    SealedCopy copy;
    const std::size_t size = sealing::kRecordBytes;
    const records::SheetRow &numbers = sheetRow(Row(row));
    const Row at = sealedRow(numbers);
    QVERIFY(at > 0);
    unsigned char *record = copy.record(at);
    if (change == u"nonce")
        record[3] ^= 0x01;
    else if (change == u"text")
        record[sealing::kNonceBytes] ^= 0x80;
    else if (change == u"mac")
        record[size - 1] ^= 0x01;
    else if (change == u"swap")
        std::copy_n(copy.record(Row(at == 1 ? 2 : 1)), size, record);

    SealedTable table;
    copy.loadInto(table);
    if (!refused) {
        QCOMPARE(rowOrNone(table.chazhao(numbers.shenfenzheng, numbers.zhunkaozheng)), int(at));
        QCOMPARE(q(table.xingming(at)), q(numbers.xingming));
        return;
    }
    try {
        table.chazhao(numbers.shenfenzheng, numbers.zhunkaozheng);
        QFAIL("the altered record was accepted");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("sealed record failed authentication"));
    }
    QVERIFY_THROWS_EXCEPTION(std::logic_error, table.xingming(at));
}

// What the plain table's lookup promises, on tags: the whole tag must match, and of two rows
// with the same tag the first wins, even when its record is not the one that opens. The copy
// of the tag is planted beside the record that was in its place, which does not open with it.
void tst_SealedTable::tagsDecideTheRow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("outcome"); // "none", "found" or "refused"
    QTest::newRow("the tag's last byte differs") << "last byte"
                                                 << "none";
    QTest::newRow("the tag's first byte differs") << "first byte"
                                                  << "none";
    if (kRowCount >= 2) {
        QTest::newRow("a later row holds the same tag") << "later"
                                                        << "found";
        QTest::newRow("an earlier row holds the same tag") << "earlier"
                                                           << "refused";
    }
}

void tst_SealedTable::tagsDecideTheRow()
{
    QFETCH(QString, change);
    QFETCH(QString, outcome);

    // A sheet row with a table row on the side the planted copy goes to.
    const bool later = change == u"later";
    const bool earlier = change == u"earlier";
    Row asked = 1;
    Row at = sealedRow(sheetRow(asked));
    if ((later && at == kRowCount) || (earlier && at == 1))
        at = sealedRow(sheetRow(++asked));
    QVERIFY(at > 0);

    SealedCopy copy;
    if (change == u"last byte")
        copy.tag(at)[sealing::kTagBytes - 1] ^= 0x01;
    else if (change == u"first byte")
        copy.tag(at)[0] ^= 0x01;
    else
        std::copy_n(copy.tag(at), sealing::kTagBytes, copy.tag(later ? kRowCount : 1));

    SealedTable table;
    copy.loadInto(table);
    const records::SheetRow &numbers = sheetRow(asked);
    if (outcome == u"refused") {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 table.chazhao(numbers.shenfenzheng, numbers.zhunkaozheng));
        return;
    }
    const std::optional<Row> found = table.chazhao(numbers.shenfenzheng, numbers.zhunkaozheng);
    QCOMPARE(rowOrNone(found), outcome == u"found" ? int(at) : -1);
    if (found)
        QCOMPARE(q(table.xingming(*found)), q(numbers.xingming));
}

void tst_SealedTable::lookupDerivesAtTheRecordedCost_data()
{
    QTest::addColumn<int>("sealedAt"); // a cost level, or 0 for the data's own cost
    QTest::addColumn<int>("recorded");
    QTest::addColumn<bool>("found");
    QTest::newRow("sealed at level 2, recorded") << 2 << 2 << true;
    QTest::newRow("sealed at level 2, the data's cost recorded") << 2 << 0 << false;
    QTest::newRow("sealed at the data's cost, level 2 recorded") << 0 << 2 << false;
}

// A table sealed at a higher level opens only when its data says so: the lookup takes the
// cost from the data, not from a constant of its own.
void tst_SealedTable::lookupDerivesAtTheRecordedCost()
{
    QFETCH(int, sealedAt);
    QFETCH(int, recorded);
    QFETCH(bool, found);
    const auto costOf = [](int level) {
        return level == 0 ? records::kSealedData.cost : sealing::costOfLevel(level);
    };
    QVERIFY(costOf(2) != records::kSealedData.cost);

    SealedCopy copy;
    const records::SheetRow &numbers = sheetRow(kRowCount);
    const Row row = sealedRow(numbers);
    QVERIFY(row > 0);
    sealing::Secrets secrets;
    sealing::derive(numbers.shenfenzheng, numbers.zhunkaozheng,
                    std::span<const unsigned char, sealing::kSaltBytes>(copy.salt),
                    costOf(sealedAt), secrets);
    std::copy(secrets.tag.begin(), secrets.tag.end(), copy.tag(row));
    sealing::seal(numbers.xingming, numbers.chengji, secrets,
                  std::span(copy.record(row), sealing::kRecordBytes));
    copy.cost = costOf(recorded);

    SealedTable table;
    copy.loadInto(table);
    QCOMPARE(rowOrNone(table.chazhao(numbers.shenfenzheng, numbers.zhunkaozheng)),
             found ? int(row) : -1);
    if (found)
        QCOMPARE(q(table.chengji(row)), q(numbers.chengji));
}

QTEST_GUILESS_MAIN(tst_SealedTable)
#include "tst_sealedtable.moc"
