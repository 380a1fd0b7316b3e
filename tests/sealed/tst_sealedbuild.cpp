// What the sealed build leaves behind: neither the program nor anything in the build tree holds
// a candidate's ID-card number, ticket number or name, in UTF-8 or in UTF-16LE.

#include "records/scoresheet.h"
#include "records/sealedtable.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <bitset>
#include <cstring>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

namespace {

struct Pattern
{
    QByteArray bytes;
    QString label;
};

QByteArray utf16le(std::u16string_view text)
{
    QByteArray out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// Every value as it could be stored: UTF-8 or UTF-16LE.
std::vector<Pattern> patterns(const records::ScoreSheet &sheet, bool wide)
{
    std::vector<Pattern> out;
    for (const records::SheetRow &row : sheet.rows) {
        const std::pair<const char *, const std::u16string *> fields[] = {
            {"ID-card number", &row.shenfenzheng},
            {"ticket number", &row.zhunkaozheng},
            {"name", &row.xingming}};
        for (const auto &[what, value] : fields) {
            const QString text = QString::fromStdU16String(*value);
            out.push_back({wide ? utf16le(*value) : text.toUtf8(),
                           QStringLiteral("%1 of line %2 (%3)")
                               .arg(QLatin1String(what))
                               .arg(row.line)
                               .arg(QLatin1String(wide ? "UTF-16LE" : "UTF-8"))});
        }
    }
    return out;
}

// Many patterns in one pass: a two-byte filter, then the patterns that share the first four.
class Scanner
{
public:
    explicit Scanner(const std::vector<Pattern> &patterns) : m_patterns(patterns)
    {
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const QByteArray &p = patterns[i].bytes;
            Q_ASSERT(p.size() >= 4);
            m_firstTwo.set(key2(p.constData()));
            m_byFirstFour[key4(p.constData())].push_back(i);
        }
    }

    // The indices of the patterns found, with where each was first found.
    std::map<std::size_t, qsizetype> find(const QByteArray &data) const
    {
        std::map<std::size_t, qsizetype> found;
        const char *bytes = data.constData();
        for (qsizetype at = 0; at + 4 <= data.size(); ++at) {
            if (!m_firstTwo.test(key2(bytes + at)))
                continue;
            const auto candidates = m_byFirstFour.find(key4(bytes + at));
            if (candidates == m_byFirstFour.end())
                continue;
            for (std::size_t i : candidates->second) {
                const QByteArray &p = m_patterns[i].bytes;
                if (at + p.size() <= data.size() &&
                    std::memcmp(bytes + at, p.constData(), p.size()) == 0)
                    found.emplace(i, at);
            }
        }
        return found;
    }

private:
    static std::size_t key2(const char *p) { return std::size_t(quint8(p[0]) | quint8(p[1]) << 8); }
    static quint32 key4(const char *p)
    {
        return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
               quint32(quint8(p[3])) << 24;
    }

    const std::vector<Pattern> &m_patterns;
    std::bitset<65536> m_firstTwo;
    std::unordered_map<quint32, std::vector<std::size_t>> m_byFirstFour;
};

// The sealed arrays are random bytes, where a two-character name's four UTF-16LE bytes turn up
// by chance in a few builds out of a hundred; they are what the seal is, so blank them first.
void blankSealedArrays(QByteArray &data)
{
    for (const std::span<const unsigned char> array :
         {records::kSealedData.records, records::kSealedData.tags}) {
        const QByteArray needle = QByteArray::fromRawData(
            reinterpret_cast<const char *>(array.data()), qsizetype(array.size()));
        for (qsizetype at = data.indexOf(needle); at >= 0; at = data.indexOf(needle, at + 1))
            std::fill_n(data.begin() + at, needle.size(), '\0');
    }
}

} // namespace

class tst_SealedBuild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scannerFindsEveryValueInThePlainSheet_data();
    void scannerFindsEveryValueInThePlainSheet();
    void noValueInTheBuild_data();
    void noValueInTheBuild();

private:
    void addEncodings();
    QByteArray m_sheetBytes;
    records::ScoreSheet m_sheet;
};

void tst_SealedBuild::initTestCase()
{
    QFile file(QStringLiteral(CANDIDATE_SHEET));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    m_sheetBytes = file.readAll();
    m_sheet = records::readScoreSheet(
        std::string_view(m_sheetBytes.constData(), std::size_t(m_sheetBytes.size())));
    QVERIFY(!m_sheet.rows.empty());
}

void tst_SealedBuild::addEncodings()
{
    QTest::addColumn<bool>("wide");
    QTest::newRow("UTF-8") << false;
    QTest::newRow("UTF-16LE") << true;
}

void tst_SealedBuild::scannerFindsEveryValueInThePlainSheet_data()
{
    addEncodings();
}

// Without this a scanner that never matched would pass the test below.
void tst_SealedBuild::scannerFindsEveryValueInThePlainSheet()
{
    QFETCH(bool, wide);
    const std::vector<Pattern> all = patterns(m_sheet, wide);
    const QByteArray sheet =
        wide ? utf16le(QString::fromUtf8(m_sheetBytes).toStdU16String()) : m_sheetBytes;
    QCOMPARE(Scanner(all).find(sheet).size(), all.size());
}

void tst_SealedBuild::noValueInTheBuild_data()
{
    addEncodings();
}

void tst_SealedBuild::noValueInTheBuild()
{
    QFETCH(bool, wide);
    const std::vector<Pattern> all = patterns(m_sheet, wide);
    const Scanner scanner(all);

    QStringList files{QStringLiteral(SCORE_QUERY_PROGRAM)};
    QDirIterator it(QStringLiteral(BUILD_TREE), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // ctest's logs hold what failing tests printed, not what the build made.
        if (!path.contains(QLatin1String("/Testing/")))
            files << path;
    }

    QStringList leaks;
    int scanned = 0;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // removed by a test running alongside
        QByteArray data = file.readAll();
        ++scanned;
        blankSealedArrays(data);
        for (const auto &[index, at] : scanner.find(data))
            leaks << QStringLiteral("%1 at byte %2 of %3").arg(all[index].label).arg(at).arg(path);
    }
    QVERIFY(scanned > 1);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.mid(0, 20).join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_SealedBuild)
#include "tst_sealedbuild.moc"
