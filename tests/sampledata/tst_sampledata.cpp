// Checks the committed sample score sheet records/data/candidates.csv: its bytes, its counts and
// the form of every cell, as tools/sample/make_sample.py writes them. A hand edit or a changed
// generator that drifts from these numbers fails here; change both together.

#include "records/scoresheet.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTest>

#include <algorithm>
#include <iconv.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef SAMPLE_SHEET_PATH
#error "SAMPLE_SHEET_PATH must name the committed sample score sheet"
#endif

namespace {

// The other totals must add up to this one: the endings 1569 + 154, the name lengths 369 + 1352 +
// 2, the score forms 575 + 1028 + 120 and the ticket grid 57 * 30 + 13 each give 1723.
constexpr int kRows = 1723;

// 身份证号
constexpr int kEndsInDigit = 1569;
constexpr int kEndsInX = 154;
constexpr int kBirthYearFirst = 1985;
constexpr int kBirthYearLast = 2000;
// County-level address codes of Zhejiang (GB/T 2260) the generator draws from.
const std::set<std::u16string> kAddressCodes = {
    u"330102", u"330106", u"330109", u"330110", u"330122", u"330127", u"330182", u"330203",
    u"330212", u"330225", u"330226", u"330281", u"330282", u"330302", u"330324", u"330381",
    u"330382", u"330421", u"330481", u"330483", u"330521", u"330522", u"330523", u"330602",
    u"330681", u"330683", u"330702", u"330782", u"330783", u"330784", u"330881", u"331002",
    u"331081", u"331082", u"331102", u"331121"};
// Every code in kAddressCodes begins with these two digits, so the province check in
// idAddressCodes() can fail only after a code from elsewhere has been added to that set.
constexpr char16_t kProvince[] = u"33";

// 准考证号: prefix, group 01..58, serial 01..30; the last group holds 13.
constexpr char16_t kTicketPrefix[] = u"2022117";
constexpr int kGroups = 58;
constexpr int kGroupSize = 30;
constexpr int kLastGroupSize = 13;

// 姓名
constexpr int kTwoCharacterNames = 369;
constexpr int kThreeCharacterNames = 1352;
constexpr int kFourCharacterNames = 2;
constexpr int kGbkOnlyNames = 13;
// Both a limit and a target: nameRepetition() wants no name more often than this and at least one
// name exactly this often.
constexpr int kMaxSameName = 3;
const std::vector<std::u16string> kCompoundSurnames = {u"欧阳", u"司马", u"诸葛"};

// 成绩
constexpr int kZeroScores = 575;
constexpr int kDecimalScores = 1028;
constexpr int kWholeScores = 120;

// Row order: one block per subject.
constexpr int kBlocks = 13;
constexpr int kMinBlocks = 5;
constexpr int kMaxBlocks = 20;

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kHeader = QStringLiteral("身份证号,准考证号,姓名,成绩").toUtf8();

// ASCII digits only. QChar::isDigit would also accept full-width digits, which must not pass in
// this sheet.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// False for an empty text, so a missing cell never passes as a number.
bool allDigits(std::u16string_view s)
{
    for (char16_t c : s)
        if (!isDigit(c))
            return false;
    return !s.empty();
}

// Does not check its input: the callers make sure of the digits, or rely on a test that does. The
// result is a long long because an 11-digit ticket number does not fit an int.
long long number(std::u16string_view digits)
{
    long long n = 0;
    for (char16_t c : digits)
        n = n * 10 + (c - u'0');
    return n;
}

QString text(const std::u16string &s)
{
    return QString::fromStdU16String(s);
}

// Computed here rather than with records::idCheckCharacter, so the reader is not checked against
// itself.
char16_t checkCharacter(std::u16string_view first17)
{
    // Each weight is 2 to the power 17 - i, modulo 11: the first is 2^17 mod 11 = 7, the last 2^1
    // = 2.
    static constexpr int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char16_t checks[] = u"10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (first17[i] - u'0') * weights[i];
    // The remainder, 0 to 10, is the index into checks. A sum of 167 leaves 2, which gives 'X'.
    // The caller must pass 17 digits, as nothing is checked here.
    return checks[sum % 11];
}

// The four values cover every text once, so the counts in idEndings() add up to the number of
// rows. A lowercase x has its own value so that a failure names it.
enum class IdEnding { Digit, UppercaseX, LowercaseX, Other };

IdEnding idEnding(const std::u16string &id)
{
    // back() on an empty string is undefined, so this test has to come first.
    if (id.empty())
        return IdEnding::Other;
    const char16_t last = id.back();
    if (isDigit(last))
        return IdEnding::Digit;
    if (last == u'X')
        return IdEnding::UppercaseX;
    if (last == u'x')
        return IdEnding::LowercaseX;
    return IdEnding::Other;
}

enum class ScoreForm { Zero, Decimal, Whole, Other };

ScoreForm scoreForm(const std::u16string &s)
{
    if (s == u"0")
        return ScoreForm::Zero;
    // The size is tested first, which makes the four indexes valid. "85.5" passes; "09.5" fails
    // for its leading zero, and "85.0" for its last digit, since a whole score is written "85".
    if (s.size() == 4 && isDigit(s[0]) && s[0] != u'0' && isDigit(s[1]) && s[2] == u'.' &&
        isDigit(s[3]) && s[3] != u'0')
        return ScoreForm::Decimal;
    // Covers "10" to "99". A single digit other than 0, or "100", ends up in Other, of which the
    // sheet may hold none.
    if (s.size() == 2 && allDigits(s) && s[0] != u'0')
        return ScoreForm::Whole;
    return ScoreForm::Other;
}

// The score in tenths of a point; only for the three forms above.
int scoreTenths(const std::u16string &s)
{
    switch (scoreForm(s)) {
    case ScoreForm::Zero:
        return 0;
    case ScoreForm::Decimal:
        // "85.5" becomes 85 * 10 + 5 = 855. Whole tenths let blocks() test two scores for equality
        // without floating-point rounding.
        return static_cast<int>(number(std::u16string_view(s).substr(0, 2))) * 10 + (s[3] - u'0');
    case ScoreForm::Whole:
        return static_cast<int>(number(s)) * 10;
    case ScoreForm::Other:
        break;
    }
    // Lies below every real score, so blocks() can recognise a malformed one by its sign.
    return -1;
}

enum class NameEncoding { Gb2312, GbkOnly, NotGbk };

// A converter from UTF-8 that reports whether a text has a form in its target encoding.
class Encoder
{
public:
    // A failed iconv_open does not throw; it leaves the value that isOpen() tests for.
    // initTestCase() checks this before the first conversion.
    explicit Encoder(const char *target) : m_cd(iconv_open(target, "UTF-8")) {}
    ~Encoder()
    {
        if (isOpen())
            iconv_close(m_cd);
    }
    // The object owns its descriptor, and a copy would close the same one a second time.
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    bool isOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    bool encodes(const QString &text)
    {
        QByteArray in = text.toUtf8();
        // Ample room for either target, which needs at most two bytes for a character. The
        // conversion therefore cannot stop for lack of space, and a failure means the text has no
        // form in the encoding.
        QByteArray out(in.size() * 4 + 16, '\0');
        // iconv moves both pointers and lowers both counts as it goes, so it works on these local
        // variables and not on the arrays' own state.
        char *inPointer = in.data();
        char *outPointer = out.data();
        std::size_t inLeft = static_cast<std::size_t>(in.size());
        std::size_t outLeft = static_cast<std::size_t>(out.size());
        // The descriptor is used for many names; without the reset, what an earlier failed
        // conversion left behind could affect this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        const std::size_t result = iconv(m_cd, &inPointer, &inLeft, &outPointer, &outLeft);
        // glibc counts characters it could only approximate as "irreversible"; none may be.
        return result == 0 && inLeft == 0;
    }

private:
    iconv_t m_cd;
};

} // namespace

// The macro specialises a Qt template and so must stand outside the unnamed namespace. addColumn
// and QFETCH need it to carry these enums through the data tables.
Q_DECLARE_METATYPE(IdEnding)
Q_DECLARE_METATYPE(ScoreForm)
Q_DECLARE_METATYPE(NameEncoding)

class tst_SampleData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fileBytes();
    void readerReportsNoWarnings();
    void rowCount();
    void oneLinePerRow();

    void idForm();
    void idAddressCodes();
    void idBirthDates();
    void idCheckCharacters();
    void idEndings_data();
    void idEndings();
    void idsDistinct();

    void ticketGrid();

    void nameCharacters();
    void nameLengths_data();
    void nameLengths();
    void fourCharacterNamesHaveCompoundSurnames();
    void nameEncodings_data();
    void nameEncodings();
    void nameRepetition();

    void scoreForms_data();
    void scoreForms();

    void blocks();

private:
    // Declared outside the slots section, or Qt Test would try to treat it as a test.
    NameEncoding nameEncoding(const std::u16string &name);

    QByteArray m_bytes;
    // Filled once in initTestCase() and only read afterwards, so the tests do not depend on one
    // another's order.
    records::ScoreSheet m_sheet;
    Encoder m_gb2312{"GB2312"};
    Encoder m_gbk{"GBK"};
};

// Qt Test runs this first and skips the other tests if it fails, so they can take a parsed sheet
// and open converters for granted.
void tst_SampleData::initTestCase()
{
    QFile file(QStringLiteral(SAMPLE_SHEET_PATH));
    QVERIFY2(file.open(QIODevice::ReadOnly),
             qPrintable(file.fileName() + ": " + file.errorString()));
    m_bytes = file.readAll();
    try {
        m_sheet = records::readScoreSheet(
            std::string_view(m_bytes.constData(), static_cast<std::size_t>(m_bytes.size())));
    } catch (const records::SheetError &e) {
        // Turns the reader's exception into a failure that gives the line and column of the bad
        // cell.
        QFAIL(qPrintable(QStringLiteral("line %1, column %2: %3")
                             .arg(e.line())
                             .arg(e.column())
                             .arg(QString::fromUtf8(e.what()))));
    }

    QVERIFY2(m_gb2312.isOpen(), "iconv has no GB2312 converter");
    QVERIFY2(m_gbk.isOpen(), "iconv has no GBK converter");
    // The converters tell the three kinds apart at all.
    QVERIFY(nameEncoding(u"张伟") == NameEncoding::Gb2312);
    QVERIFY(nameEncoding(u"王堃") == NameEncoding::GbkOnly);
    // U+20000 lies outside the Basic Multilingual Plane and has no GBK code, so both converters
    // must refuse it.
    QVERIFY(nameEncoding(u"王\U00020000") == NameEncoding::NotGbk);
}

NameEncoding tst_SampleData::nameEncoding(const std::u16string &name)
{
    const QString s = text(name);
    // The narrower set is asked first. GBK also holds the GB 2312 characters, so with the order
    // reversed no name would ever count as Gb2312.
    if (m_gb2312.encodes(s))
        return NameEncoding::Gb2312;
    if (m_gbk.encodes(s))
        return NameEncoding::GbkOnly;
    return NameEncoding::NotGbk;
}

// What Excel writes for "CSV UTF-8": a byte-order mark, the header, CRLF after every row.
void tst_SampleData::fileBytes()
{
    QVERIFY(m_bytes.startsWith(kBom + kHeader + "\r\n"));
    QVERIFY(m_bytes.endsWith("\r\n"));
    QVERIFY(!m_bytes.endsWith("\r\n\r\n"));
    const qsizetype lineEnds = m_bytes.count("\r\n");
    // The header adds one line: 1723 + 1 = 1724.
    QCOMPARE(lineEnds, qsizetype{kRows + 1});
    // With all three counts equal, each CR and each LF belongs to a CRLF pair and no bare one is
    // left.
    QCOMPARE(m_bytes.count('\n'), lineEnds);
    QCOMPARE(m_bytes.count('\r'), lineEnds);
    // startsWith() has found the mark at the front, so a count of one rules out another further
    // on, such as joining two files would leave.
    QCOMPARE(m_bytes.count(kBom), qsizetype{1});
    QVERIFY2(!m_bytes.contains('"'), "no field needs quotes");
    // Three separators for each of 1724 lines, 5172 in all. As no field is quoted, every comma is
    // a separator.
    QCOMPARE(m_bytes.count(','), qsizetype{3 * (kRows + 1)});
}

void tst_SampleData::readerReportsNoWarnings()
{
    // Prints the warnings before the count fails, so the log shows which lines caused it.
    for (const records::SheetWarning &w : m_sheet.warnings)
        qWarning("line %d: %s", w.line, w.message.c_str());
    QCOMPARE(m_sheet.warnings.size(), std::size_t{0});
}

void tst_SampleData::rowCount()
{
    QCOMPARE(m_sheet.rows.size(), std::size_t{kRows});
}

void tst_SampleData::oneLinePerRow()
{
    for (std::size_t r = 0; r < m_sheet.rows.size(); ++r)
        QCOMPARE(m_sheet.rows[r].line, static_cast<int>(r) + 2);
}

void tst_SampleData::idForm()
{
    for (const records::SheetRow &row : m_sheet.rows) {
        const std::u16string &id = row.shenfenzheng;
        // The size test guards the access to id[17]. A lowercase x is refused here.
        QVERIFY2(id.size() == 18 && allDigits(std::u16string_view(id).substr(0, 17)) &&
                     (isDigit(id[17]) || id[17] == u'X'),
                 qPrintable(text(id)));
    }
}

void tst_SampleData::idAddressCodes()
{
    for (const records::SheetRow &row : m_sheet.rows) {
        const std::u16string code = row.shenfenzheng.substr(0, 6);
        QVERIFY2(kAddressCodes.count(code) == 1, qPrintable(text(row.shenfenzheng)));
        QVERIFY2(code.substr(0, 2) == kProvince, qPrintable(text(row.shenfenzheng)));
    }
}

void tst_SampleData::idBirthDates()
{
    for (const records::SheetRow &row : m_sheet.rows) {
        const std::u16string_view id = row.shenfenzheng;
        // substr() throws when its start lies beyond the end, so a short number has to fail here
        // first.
        QVERIFY(id.size() == 18);
        // Characters 6 to 13 hold the date as yyyymmdd. A day the calendar lacks, such as
        // 19930229, makes an invalid QDate instead of rolling over into March.
        const QDate birth(static_cast<int>(number(id.substr(6, 4))),
                          static_cast<int>(number(id.substr(10, 2))),
                          static_cast<int>(number(id.substr(12, 2))));
        QVERIFY2(birth.isValid(), qPrintable(text(row.shenfenzheng)));
        QVERIFY2(birth.year() >= kBirthYearFirst && birth.year() <= kBirthYearLast,
                 qPrintable(text(row.shenfenzheng)));
    }
}

void tst_SampleData::idCheckCharacters()
{
    for (const records::SheetRow &row : m_sheet.rows) {
        const std::u16string_view id = row.shenfenzheng;
        // checkCharacter() reads 17 digits unchecked; this is where that is ensured.
        QVERIFY(id.size() == 18 && allDigits(id.substr(0, 17)));
        QVERIFY2(id[17] == checkCharacter(id.substr(0, 17)), qPrintable(text(row.shenfenzheng)));
    }
}

void tst_SampleData::idEndings_data()
{
    QTest::addColumn<IdEnding>("ending");
    QTest::addColumn<int>("expected");
    QTest::newRow("digit") << IdEnding::Digit << kEndsInDigit;
    QTest::newRow("uppercase X") << IdEnding::UppercaseX << kEndsInX;
    QTest::newRow("lowercase x") << IdEnding::LowercaseX << 0;
    QTest::newRow("anything else") << IdEnding::Other << 0;
}

void tst_SampleData::idEndings()
{
    QFETCH(IdEnding, ending);
    QFETCH(int, expected);
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const records::SheetRow &row : m_sheet.rows)
        count += idEnding(row.shenfenzheng) == ending;
    QCOMPARE(count, expected);
}

void tst_SampleData::idsDistinct()
{
    std::set<std::u16string> ids;
    for (const records::SheetRow &row : m_sheet.rows)
        QVERIFY2(ids.insert(row.shenfenzheng).second, qPrintable(text(row.shenfenzheng)));
    // No insertion failed, so the size equals the number of rows read, and this also catches
    // missing rows.
    QCOMPARE(ids.size(), std::size_t{kRows});
}

// Every (group, serial) of the grid exactly once, and nothing else.
void tst_SampleData::ticketGrid()
{
    const std::u16string_view prefix = kTicketPrefix;
    std::map<int, std::set<int>> grid;
    for (const records::SheetRow &row : m_sheet.rows) {
        const std::u16string_view t = row.zhunkaozheng;
        // Length and digits are settled before the slices below are taken. In 20221175813 the
        // prefix is 2022117, the group 58 and the serial 13, the last place of the grid.
        QVERIFY2(t.size() == 11 && allDigits(t) && t.substr(0, 7) == prefix,
                 qPrintable(text(row.zhunkaozheng)));
        const int group = static_cast<int>(number(t.substr(7, 2)));
        const int serial = static_cast<int>(number(t.substr(9, 2)));
        QVERIFY2(group >= 1 && group <= kGroups, qPrintable(text(row.zhunkaozheng)));
        const int size = group == kGroups ? kLastGroupSize : kGroupSize;
        QVERIFY2(serial >= 1 && serial <= size, qPrintable(text(row.zhunkaozheng)));
        // insert() reports false for a serial already seen in its group, so the failure names the
        // repeated ticket.
        QVERIFY2(grid[group].insert(serial).second,
                 qPrintable("duplicate " + text(row.zhunkaozheng)));
    }
    // All groups are known to lie in 1 to 58, so 58 different ones means none is absent. The sizes
    // below settle the serials in the same way.
    QCOMPARE(grid.size(), std::size_t{kGroups});
    for (const auto &[group, serials] : grid)
        QCOMPARE(serials.size(), std::size_t(group == kGroups ? kLastGroupSize : kGroupSize));
    QCOMPARE((kGroups - 1) * kGroupSize + kLastGroupSize, kRows);
}

void tst_SampleData::nameCharacters()
{
    // The range leaves out surrogates, so each character is one UTF-16 unit. An empty name passes
    // this loop; the counts in nameLengths() exclude it.
    for (const records::SheetRow &row : m_sheet.rows)
        for (char16_t c : row.xingming)
            QVERIFY2(c >= 0x4E00 && c <= 0x9FFF, qPrintable(text(row.xingming)));
}

void tst_SampleData::nameLengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");
    // The zero rows name the likeliest strays. Longer or empty names have no row, but the other
    // three counts already use up all 1723.
    QTest::newRow("1 character") << 1 << 0;
    QTest::newRow("2 characters") << 2 << kTwoCharacterNames;
    QTest::newRow("3 characters") << 3 << kThreeCharacterNames;
    QTest::newRow("4 characters") << 4 << kFourCharacterNames;
    QTest::newRow("5 characters") << 5 << 0;
}

// Lengths in UTF-16 units, which nameCharacters() makes the same as characters.
void tst_SampleData::nameLengths()
{
    QFETCH(int, length);
    QFETCH(int, expected);
    int count = 0;
    for (const records::SheetRow &row : m_sheet.rows)
        count += static_cast<int>(row.xingming.size()) == length;
    QCOMPARE(count, expected);
    QCOMPARE(kTwoCharacterNames + kThreeCharacterNames + kFourCharacterNames, kRows);
}

void tst_SampleData::fourCharacterNamesHaveCompoundSurnames()
{
    for (const records::SheetRow &row : m_sheet.rows) {
        // Shorter names are not examined. That there are such names to examine at all is ensured
        // by nameLengths(), which expects two.
        if (row.xingming.size() != 4)
            continue;
        bool compound = false;
        for (const std::u16string &surname : kCompoundSurnames)
            compound = compound || row.xingming.compare(0, 2, surname) == 0;
        QVERIFY2(compound, qPrintable(text(row.xingming)));
    }
}

void tst_SampleData::nameEncodings_data()
{
    QTest::addColumn<NameEncoding>("encoding");
    QTest::addColumn<int>("expected");
    // The subtraction binds tighter than <<, so the cell receives 1723 - 13 = 1710.
    QTest::newRow("GB 2312") << NameEncoding::Gb2312 << kRows - kGbkOnlyNames;
    QTest::newRow("GBK, not GB 2312") << NameEncoding::GbkOnly << kGbkOnlyNames;
    QTest::newRow("not GBK") << NameEncoding::NotGbk << 0;
}

void tst_SampleData::nameEncodings()
{
    QFETCH(NameEncoding, encoding);
    QFETCH(int, expected);
    int count = 0;
    for (const records::SheetRow &row : m_sheet.rows)
        count += nameEncoding(row.xingming) == encoding;
    QCOMPARE(count, expected);
}

void tst_SampleData::nameRepetition()
{
    std::map<std::u16string, int> counts;
    for (const records::SheetRow &row : m_sheet.rows)
        ++counts[row.xingming];
    int most = 0;
    for (const auto &[name, count] : counts) {
        QVERIFY2(count <= kMaxSameName, qPrintable(text(name) + QStringLiteral(" %1").arg(count)));
        most = std::max(most, count);
    }
    // The loop has shown that no name exceeds the limit; this shows that one reaches it.
    QCOMPARE(most, kMaxSameName);
}

void tst_SampleData::scoreForms_data()
{
    QTest::addColumn<ScoreForm>("form");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << ScoreForm::Zero << kZeroScores;
    QTest::newRow("dd.d") << ScoreForm::Decimal << kDecimalScores;
    QTest::newRow("dd") << ScoreForm::Whole << kWholeScores;
    QTest::newRow("anything else") << ScoreForm::Other << 0;
}

void tst_SampleData::scoreForms()
{
    QFETCH(ScoreForm, form);
    QFETCH(int, expected);
    int count = 0;
    for (const records::SheetRow &row : m_sheet.rows)
        count += scoreForm(row.chengji) == form;
    QCOMPARE(count, expected);
}

// The fewest consecutive blocks each running from the highest score down, equal scores in
// ascending ticket order: a new block starts wherever a row does not follow its predecessor.
void tst_SampleData::blocks()
{
    const auto &rows = m_sheet.rows;
    // The list below starts with one block already in it, so an empty sheet would otherwise count
    // as one.
    QVERIFY(!rows.empty());
    std::vector<std::set<int>> groupsOfBlock(1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int score = scoreTenths(rows[r].chengji);
        QVERIFY2(score >= 0, qPrintable(text(rows[r].chengji)));
        QVERIFY2(rows[r].zhunkaozheng.size() == 11, qPrintable(text(rows[r].zhunkaozheng)));
        if (r > 0) {
            const int before = scoreTenths(rows[r - 1].chengji);
            // After 860, a score of 855 continues the block; after 855, another 855 does so only
            // with a higher ticket number, and 860 starts a new block.
            const bool follows =
                score < before || (score == before &&
                                   number(rows[r].zhunkaozheng) > number(rows[r - 1].zhunkaozheng));
            // The new block is opened before the insertion below, so the row that breaks the order
            // is counted in the block it begins.
            if (!follows)
                groupsOfBlock.emplace_back();
        }
        groupsOfBlock.back().insert(
            static_cast<int>(number(std::u16string_view(rows[r].zhunkaozheng).substr(7, 2))));
    }
    const int blocks = static_cast<int>(groupsOfBlock.size());
    // Prints the number found when it is far off; the exact figure is compared next.
    QVERIFY2(blocks >= kMinBlocks && blocks <= kMaxBlocks, qPrintable(QString::number(blocks)));
    QCOMPARE(blocks, kBlocks);
    // A block is a set of candidates from many exam rooms, not a run of tickets.
    for (const std::set<int> &groups : groupsOfBlock)
        QVERIFY(groups.size() > 1);
}

QTEST_GUILESS_MAIN(tst_SampleData)
#include "tst_sampledata.moc"
