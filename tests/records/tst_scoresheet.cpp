// The score-sheet reader on the forms an office saves its sheet in, each made here from the
// sample sheet and read back to the same table; and on the rows it must refuse because no
// candidate could ever find them.

#include "records/numberformat.h"
#include "records/scoresheet.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <iconv.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives an empty array and no error. The tests that take fixtures
// check for empty bytes before they read them, so a missing file is reported as such and not as a
// fault of the reader.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample sheet as text: no byte-order mark, CRLF line ends.
QString sampleText()
{
    // mid(3) drops the three bytes of the UTF-8 byte-order mark. The text is static, so the file
    // is read once for the whole run.
    static const QString text = QString::fromUtf8(readAll(QStringLiteral(SAMPLE_SHEET)).mid(3));
    return text;
}

// The last line ends in CRLF too, which would leave an empty piece after it; skipping empty parts
// removes that. Index 0 is then the header, and index n is candidate n, who stands on line n + 1
// of the file.
QStringList sampleLines()
{
    return sampleText().split(u"\r\n"_s, Qt::SkipEmptyParts);
}

// The header and the first few sample rows, LF line ends.
QString smallSheet(int rows = 4)
{
    return sampleLines().mid(0, rows + 1).join(u'\n') + u'\n';
}

// Converts with iconv and returns an empty array when the encoding is unknown or a character has
// no place in it. The names with a fixed byte order, such as UTF-16LE, write no byte-order mark,
// so callers put U+FEFF into the text when they want one.
QByteArray encoded(const QString &text, const char *encoding)
{
    const QByteArray utf8 = text.toUtf8();
    const iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four bytes for each byte of UTF-8 are more than the encodings used here need: ASCII grows to
    // two bytes in UTF-16, and GB18030 takes at most four for a character. The 16 extra bytes keep
    // the buffer from being empty for an empty text.
    QByteArray out(utf8.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(utf8.constData());
    std::size_t inLeft = std::size_t(utf8.size());
    char *o = out.data();
    std::size_t outLeft = std::size_t(out.size());
    // iconv moves both pointers on and lowers both counts, so afterwards outLeft is the unused
    // part of the buffer, which the return cuts off.
    const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != std::size_t(-1);
    iconv_close(cd);
    return ok ? out.left(out.size() - qsizetype(outLeft)) : QByteArray();
}

struct Outcome
{
    // Holds either a sheet or the faults of a refusal. Tests check sheet before they dereference
    // it, and print the faults if it is not there.
    std::optional<records::ScoreSheet> sheet;
    std::vector<records::SheetFault> faults;
};

// Turns a SheetError into data, so that a test can compare the faults like other values. Other
// exceptions are not caught and fail the test that met them. maxRows is there for the one test
// that needs a limit small enough to exceed.
Outcome read(const QByteArray &bytes, std::size_t maxRows = records::kMaxRows)
{
    Outcome outcome;
    try {
        outcome.sheet = records::readScoreSheet(
            std::string_view(bytes.constData(), std::size_t(bytes.size())), maxRows);
    } catch (const records::SheetError &e) {
        outcome.faults = e.faults();
    }
    return outcome;
}

// One fault to a line, as LINE:COLUMN: MESSAGE. A fault of the whole file has 0:0.
// refusesFixtureExactly splits the result at the line feeds again, so it relies on messages that
// hold none themselves.
QString describe(const std::vector<records::SheetFault> &faults)
{
    QStringList lines;
    for (const records::SheetFault &f : faults)
        lines << QStringLiteral("%1:%2: %3")
                     .arg(f.line)
                     .arg(f.column)
                     .arg(QString::fromStdString(f.message));
    return lines.join(u'\n');
}

QStringList messages(const std::vector<records::SheetWarning> &list)
{
    QStringList out;
    for (const records::SheetWarning &w : list)
        out << QString::number(w.line) + u": "_s + QString::fromStdString(w.message);
    return out;
}

// Joins the fields as ID, ticket, name and score, whatever order the columns had in the sheet.
// cellsOf takes its reference lines as they are, so a reference must be written in this order too.
QStringList cells(const records::ScoreSheet &sheet)
{
    QStringList out;
    for (const records::SheetRow &row : sheet.rows)
        out << QStringList{QString::fromStdU16String(row.shenfenzheng),
                           QString::fromStdU16String(row.zhunkaozheng),
                           QString::fromStdU16String(row.xingming),
                           QString::fromStdU16String(row.chengji)}
                   .join(u',');
    return out;
}

// Accepts the CRLF of the sample and the LF of the texts written here. The first line is dropped
// as the header without a look at it, so a reference needs one.
QStringList cellsOf(const QString &csvWithoutQuotes)
{
    QStringList rows = csvWithoutQuotes.split(QRegularExpression(u"\r?\n"_s), Qt::SkipEmptyParts);
    rows.removeFirst();
    return rows;
}

QByteArray bom()
{
    return QByteArray("\xEF\xBB\xBF");
}

// Sample-like rows that differ only in the given ID, for the rules that look at one cell.
QString withId(const QString &sheet, int row, const QString &id)
{
    // Row 0 is the header, so row counts candidates from 1 and the changed ID appears on line row
    // + 1. The plain split needs LF line ends and no quoted commas, which smallSheet provides.
    QStringList lines = sheet.split(u'\n');
    QStringList fields = lines[row].split(u',');
    fields[0] = id;
    lines[row] = fields.join(u',');
    return lines.join(u'\n');
}

QString withField(const QString &sheet, int row, int field, const QString &value)
{
    // Fields count from 0: ID, ticket, name, score. The value goes in as it is, so one that holds
    // a comma or a line break has to bring its own quotes, and a row changed that way cannot be
    // split again here.
    QStringList lines = sheet.split(u'\n');
    QStringList fields = lines[row].split(u',');
    fields[field] = value;
    lines[row] = fields.join(u',');
    return lines.join(u'\n');
}

// 17 digits and a check character that end in 000, either with the right check character or,
// as a number cell leaves them, mostly with a wrong one.
QStringList idsEndingIn000(int count, bool rightCheck)
{
    // The first 17 digits are ten fixed ones, n padded to five, and two zeros; for n = 7 that is
    // 33052119960000700. Each candidate gets a final 0, and only those are kept for which 0 is the
    // right check character, or is not, as asked. Because n differs, the IDs do too, and none is
    // refused as a duplicate.
    QStringList ids;
    for (int n = 0; ids.size() < count; ++n) {
        const QString first17 = QStringLiteral("3305211996%1").arg(n, 5, 10, QChar(u'0')) + u"00"_s;
        if ((records::idCheckCharacter(first17.toStdU16String()) == '0') == rightCheck)
            ids << first17 + u'0';
    }
    return ids;
}

// Where a field of a row of the sheet starts: its column, counting from 1.
int fieldColumn(const QString &sheet, int row, int field)
{
    // Adds up the fields before the wanted one, with one more for each separator. After an ID of
    // 18 characters and a ticket of 11, the ticket starts at column 20 and the name at 32. Lengths
    // count UTF-16 units.
    const QStringList fields = sheet.split(u'\n')[row].split(u',');
    int column = 1;
    for (int f = 0; f < field; ++f)
        column += int(fields[f].size()) + 1;
    return column;
}

// A workbook by another writer than the reader's own library.
QByteArray writtenByXlsxWriter(const std::function<void(lxw_worksheet *)> &fill,
                               bool secondSheet = false)
{
    // The directory and the file in it are removed when the function returns, so the result is
    // read into memory before that.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(u"roster.xlsx"_s).toLocal8Bit();
    lxw_workbook *workbook = workbook_new(path.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "成绩");
    fill(sheet);
    if (secondSheet)
        worksheet_write_string(workbook_add_worksheet(workbook, "说明"), 0, 0, "备注", nullptr);
    // The library writes the file only in workbook_close, so the cells must be filled before it
    // and the file read after it. On an error the empty result is left for the test to report.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return {};
    return readAll(dir.filePath(u"roster.xlsx"_s));
}

// The sample's rows as an office types them: the numbers as text, the scores as numbers.
QByteArray sampleWorkbook(const QString &sheetText = smallSheet(20), bool secondSheet = false)
{
    const QStringList lines = sheetText.split(u'\n', Qt::SkipEmptyParts);
    return writtenByXlsxWriter(
        [&](lxw_worksheet *sheet) {
            for (int r = 0; r < lines.size(); ++r) {
                const QStringList fields = lines[r].split(u',');
                for (int c = 0; c < fields.size(); ++c) {
                    bool number = false;
                    const double value = fields[c].toDouble(&number);
                    // Only a score that parses as a number becomes a number cell; the title row,
                    // and a score such as 缺考, stay text. IDs and tickets must be text, because a
                    // number cell keeps 15 digits and an ID has more.
                    if (r > 0 && c == 3 && number)
                        worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value, nullptr);
                    else
                        worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                               fields[c].toUtf8().constData(), nullptr);
                }
            }
        },
        secondSheet);
}

QByteArray zipped(const QList<std::pair<QByteArray, QByteArray>> &parts)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(u"hand.zip"_s).toLocal8Bit();
    int error = 0;
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const auto &[name, data] : parts) {
        // With 0 as the last argument the library neither copies the data nor frees it, and it
        // reads the data only in zip_close. The arrays in parts therefore have to stay alive and
        // unchanged until then.
        zip_source_t *source =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        // A successful zip_file_add takes over the source; after a failure it still belongs to
        // this function and is freed here. zip_discard then drops the archive without writing it.
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return {};
        }
    }
    if (zip_close(archive) != 0)
        return {};
    return readAll(dir.filePath(u"hand.zip"_s));
}

// A workbook made part by part with the zip library the reader uses, in forms other writers
// take: prefixed names, inline and rich shared texts, cells without references.
QByteArray handMadeWorkbook(const QByteArray &sheetData, const QByteArray &sharedStrings = {})
{
    // The parts lead to one another through relationships: the root names book/main.xml, whose
    // sheet has the id s1, and its own relationships turn s1 into the sheet part. One target there
    // is absolute, /book/sheets/one.xml, and the other relative, texts.xml, which resolves to
    // book/texts.xml, so a reader has to handle both.
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    QList<std::pair<QByteArray, QByteArray>> parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"r1\" Type=\"" +
                            rel + "/officeDocument\" Target=\"book/main.xml\"/></Relationships>"},
        {"book/main.xml", "<x:workbook xmlns:x=\"" + main + "\" xmlns:r=\"" + rel +
                              "\"><x:sheets><x:sheet name=\"名单\" sheetId=\"1\" "
                              "r:id=\"s1\"/></x:sheets></x:workbook>"},
        {"book/_rels/main.xml.rels",
         "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"s1\" Type=\"" + rel +
             "/worksheet\" Target=\"/book/sheets/one.xml\"/><Relationship Id=\"t\" Type=\"" + rel +
             "/sharedStrings\" Target=\"texts.xml\"/></Relationships>"},
        {"book/sheets/one.xml", "<x:worksheet xmlns:x=\"" + main + "\"><x:sheetData>" + sheetData +
                                    "</x:sheetData></x:worksheet>"},
    };
    // Null and empty differ here. Without the argument the array is null and the part is left out,
    // although the relationship still names it; an empty array that is not null would give a part
    // with no texts.
    if (!sharedStrings.isNull())
        parts.append({"book/texts.xml", "<sst xmlns=\"" + main + "\">" + sharedStrings + "</sst>"});

    return zipped(parts);
}

// LibreOffice's own form, with what its writer does that others do not: repeated rows and
// cells, runs of spaces, comments and merged cells.
QByteArray handMadeSpreadsheet(const QByteArray &rows)
{
    // The second table, 说明, is in each spreadsheet made here and has no rows. The reader thus has
    // to choose between two sheets, which is why a successful read carries a note about the one it
    // did not read.
    const QByteArray content =
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"名单\">" +
        rows +
        "</table:table><table:table table:name=\"说明\"/></office:spreadsheet></office:body>"
        "</office:document-content>";
    return zipped(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// The cells carry no reference, so a reader has to take their columns from their order. Values are
// escaped for XML, and the row number is written as given, which allows gaps between rows.
QByteArray inlineRow(int row, const QStringList &values)
{
    QByteArray out = "<x:row r=\"" + QByteArray::number(row) + "\">";
    for (const QString &v : values)
        out +=
            "<x:c t=\"inlineStr\"><x:is><x:t>" + v.toHtmlEscaped().toUtf8() + "</x:t></x:is></x:c>";
    return out + "</x:row>";
}

QString readmeText()
{
    return QString::fromUtf8(readAll(QStringLiteral(README_PATH)));
}

QByteArray fixture(const char *name)
{
    return readAll(QStringLiteral(FIXTURE_DIR "/") + QLatin1StringView(name));
}

// The candidates of the workbooks that fixtures/make_workbooks.py makes, with these scores.
QString fixtureRoster(const QStringList &scores)
{
    static const QStringList names = {u"林晓"_s,   u"周明远"_s, u"陈一帆"_s,
                                      u"吴思齐"_s, u"郑可欣"_s, u"王子墨"_s};
    QString out = u"身份证号,准考证号,姓名,成绩\n"_s;
    // The fixed 14 digits and a number from 100 make 17, and the check character is calculated, so
    // the reader has no cause to warn about it. The ticket is 2026 and seven digits, 20260000001
    // for the first candidate. The scores decide how many rows there are, and the names repeat
    // after the last.
    for (qsizetype n = 0; n < scores.size(); ++n) {
        const QString first17 = u"33010219950601"_s + QString::number(100 + n);
        out += first17 + QLatin1Char(records::idCheckCharacter(first17.toStdU16String())) +
               u",2026"_s + QStringLiteral("%1").arg(n + 1, 7, 10, QChar(u'0')) + u',' +
               names[n % names.size()] + u',' + scores[n] + u'\n';
    }
    return out;
}

// The title must fill the whole heading line, at any level. The multiline option makes ^ and $
// match at each line, and the escape keeps characters of the title from acting as a pattern.
bool readmeHasSection(const QString &section)
{
    const QRegularExpression heading(u"^#+ "_s + QRegularExpression::escape(section) + u"$"_s,
                                     QRegularExpression::MultilineOption);
    return readmeText().contains(heading);
}

// The README section that a message ends by naming, if it names one that is there.
bool namesReadmeSection(const QString &message)
{
    // The pattern is anchored at the end, so a section named in the middle of a message does not
    // count. A name that fits the pattern still fails if the README has no such heading.
    static const QRegularExpression see(u"; see \"([^\"]+)\" in the README$"_s);
    const QRegularExpressionMatch m = see.match(message);
    return m.hasMatch() && readmeHasSection(m.captured(1));
}

QByteArray titleRow()
{
    return inlineRow(1, {u"身份证号"_s, u"准考证号"_s, u"姓名"_s, u"成绩"_s});
}

// Files far past what a roster takes, each made so that a reader that follows it expands it
// by orders of magnitude; and what the refusal must name.
struct Hostile
{
    const char *name;
    // A plain function pointer, which a lambda without captures converts to. The input is built
    // when its test calls make, so the list itself costs no memory for the large ones.
    QByteArray (*make)();
    const char16_t *says;
};

const Hostile kHostile[] = {
    {"one 1 MiB shared text in 2,000 cells",
     [] {
         // Rows 2 to 2001 hold four cells each, all of them pointing at shared text 0. That is
         // 8,000 references to one text of 1,048,576 characters, close to 8 GiB if each cell took
         // its own copy, from a part of little more than 1 MiB.
         QByteArray rows = titleRow();
         for (int r = 2; r <= 2001; ++r)
             rows += "<x:row r=\"" + QByteArray::number(r) + "\">" +
                     QByteArray("<x:c t=\"s\"><x:v>0</x:v></x:c>").repeated(4) + "</x:row>";
         return handMadeWorkbook(rows, "<si><t>" + QByteArray(1 << 20, '8') + "</t></si>");
     },
     u"the 姓名 cell is 1048576 characters long"},
    {"a name of 40,000 runs of 65,536 spaces",
     [] {
         // 40,000 elements of 65,536 spaces make 2,621,440,000 characters, the number the message
         // must name. It is above 2,147,483,647, so the length has to be counted in more than a
         // signed 32-bit integer, and counted without building the text.
         return handMadeSpreadsheet(
             "<table:table-row><table:table-cell><text:p>身份证号</text:p></table:table-cell>"
             "<table:table-cell><text:p>准考证号</text:p></table:table-cell><table:table-cell>"
             "<text:p>姓名</text:p></table:table-cell><table:table-cell><text:p>成绩</text:p>"
             "</table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>"
             "110101199001010015</text:p></table:table-cell><table:table-cell><text:p>"
             "20240000001</text:p></table:table-cell><table:table-cell><text:p>" +
             QByteArray("<text:s text:c=\"65536\"/>").repeated(40000) +
             "</text:p></table:table-cell><table:table-cell><text:p>60</text:p>"
             "</table:table-cell></table:table-row>");
     },
     u"the 姓名 cell is 2621440000 characters long"},
    {"elements nested a million deep",
     [] { return handMadeWorkbook(titleRow() + QByteArray("<x:a>").repeated(1 << 20)); },
     u"nests elements more than 256 deep"},
    {"a part of 17 MiB of empty shared texts",
     [] { return handMadeWorkbook(titleRow(), QByteArray("<si/>").repeated((17 << 20) / 5)); },
     u"the workbook's part book/texts.xml would expand to 17.0 MiB, and the build reads no "
     "more than 16.0 MiB of any part"},
    {"entities that expand a billionfold",
     [] {
         // Entity a has 8 characters and each of b to j repeats the one before it ten times. Nine
         // steps make 8 billion characters out of the single &j; in the body.
         QByteArray entities = "<!ENTITY a \"12345678\">";
         for (char c = 'b'; c <= 'j'; ++c)
             entities += "<!ENTITY " + QByteArray(1, c) + " \"" +
                         ("&" + QByteArray(1, char(c - 1)) + ";").repeated(10) + "\">";
         return zipped({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                        {"content.xml", "<!DOCTYPE d [" + entities + "]><d>&j;</d>"}});
     },
     u"declares entities of its own"},
    {"rows repeated 2,147,483,647 times",
     [] {
         // 2,147,483,647 is the largest signed 32-bit integer, so adding the repeat count to the
         // row already read would overflow an int. The refusal has to come from the count, before
         // the rows are made.
         return handMadeSpreadsheet(
             "<table:table-row><table:table-cell><text:p>身份证号</text:p></table:table-cell>"
             "</table:table-row><table:table-row table:number-rows-repeated=\"2147483647\">"
             "<table:table-cell><text:p>1</text:p></table:table-cell></table:table-row>");
     },
     u"its table \"名单\" is longer than a sheet can be"},
    {"cells repeated 2,147,483,647 times",
     [] {
         // The same count for columns, in the first row: the table must be refused for its width
         // before the reader looks for titles.
         return handMadeSpreadsheet("<table:table-row><table:table-cell "
                                    "table:number-columns-repeated=\"2147483647\"><text:p>1"
                                    "</text:p></table:table-cell></table:table-row>");
     },
     u"its table \"名单\" is wider than a sheet can be"},
    {"a CSV of 17 MiB",
     [] { return QByteArray("身份证号,准考证号,姓名,成绩\n") + QByteArray(17 << 20, '\n'); },
     u"the file is 17.0 MiB, and the build reads no more than 16.0 MiB"},
    {"a line of 16 million commas",
     [] { return QByteArray("身份证号,准考证号,姓名,成绩\n") + QByteArray(16'000'000, ','); },
     u"the line has more than 16384 fields"},
};

} // namespace

// Qt Test runs each function once for every row that its _data function adds. The class has no
// members, so each case makes its own bytes and none depends on an earlier one.
class tst_ScoreSheet : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryRoute_data();
    void readsEveryRoute();
    void refusesSheet_data();
    void refusesSheet();
    void reportsEveryFaultInFileOrder();
    void refusesIdColumnThatWentThroughNumberCells_data();
    void refusesIdColumnThatWentThroughNumberCells();
    void limitsCellLength_data();
    void limitsCellLength();
    void warnsOnlyAboutOddValues_data();
    void warnsOnlyAboutOddValues();
    void showsNumbersAsFormatted_data();
    void showsNumbersAsFormatted();
    void refusesFixtureExactly_data();
    void refusesFixtureExactly();
    void refusesHostileInputEarly_data();
    void refusesHostileInputEarly();
};

void tst_ScoreSheet::readsEveryRoute_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reference"); // the sheet as CSV UTF-8, without quotes
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("warnings");

    const QString sample = sampleText();
    // The variants below are made from this text or from sample and must all read back to the same
    // cells; only the notes and warnings differ with the form.
    const QString lf = QString(sample).replace(u"\r\n"_s, u"\n"_s);
    const QStringList none;
    QTest::newRow("CSV UTF-8 (Excel)")
        << readAll(QStringLiteral(SAMPLE_SHEET)) << sample << none << none;
    QTest::newRow("UTF-8 without BOM, LF") << lf.toUtf8() << sample << none << none;
    const QStringList gbNote{
        u"0: read as GB18030 (GBK), the encoding of Excel's plain \"CSV\" on Chinese Windows"_s};
    // The bytes are GBK, but the note speaks of GB18030: that encoding contains GBK, and the
    // reader decodes both as one.
    QTest::newRow("CSV (逗号分隔): GBK") << encoded(sample, "GBK") << sample << gbNote << none;
    // A rare surname outside GBK takes four bytes in GB18030.
    const QString rare = withField(lf, 3, 2, u"\U00020000丹"_s);
    QTest::newRow("GB18030, four-byte character")
        << encoded(rare, "GB18030") << rare << gbNote << none;
    const QString tabs = QString(sample).replace(u',', u'\t');
    // The byte-order mark is part of the text here, because the conversion to UTF-16LE adds none.
    // The reference is still the comma version, as cellsOf compares lines with commas.
    QTest::newRow("Unicode text: UTF-16LE, BOM, tabs")
        << encoded(u"\uFEFF"_s + tabs, "UTF-16LE") << sample << none << none;
    QTest::newRow("UTF-16BE, BOM")
        << encoded(u"\uFEFF"_s + sample, "UTF-16BE") << sample << none << none;
    QTest::newRow("tab-separated UTF-8") << tabs.toUtf8() << sample << none << none;
    QTest::newRow("semicolons") << (bom() + QString(sample).replace(u',', u';').toUtf8()) << sample
                                << none << none;
    // sampleLines has no empty lines, so its size is the number of the last row. One more CRLF
    // after the one that ends that row makes an empty line with the next number.
    const int lastLine = int(sampleLines().size());
    QTest::newRow("one Enter too many")
        << (bom() + sample.toUtf8() + "\r\n") << sample
        << QStringList{QString::number(lastLine + 1) +
                       u": skipped the empty lines after the last row: line "_s +
                       QString::number(lastLine + 1)}
        << none;
    // Three commas at each line end add three empty fields to the four real ones, so the note
    // names columns 5 to 7.
    QTest::newRow("columns once used")
        << (bom() + QString(sample).replace(u"\r\n"_s, u",,,\r\n"_s).toUtf8()) << sample
        << QStringList{u"1: skipped the columns without a title, empty in every row: columns E to G (5 to 7)"_s}
        << none;
    QStringList lines = sampleLines();
    lines.insert(5, u",,,"_s);
    lines.insert(9, QString());
    lines.prepend(QString());
    QTest::newRow("empty rows") << lines.join(u"\r\n"_s).toUtf8() << sample
                                << QStringList{u"1: skipped the empty rows on lines 1, 7, 11"_s}
                                << none;
    // The title is accepted with a space before it and an ideographic space after it, but as a
    // warning and not a note.
    QTest::newRow("titles with spaces")
        << QString(sample).replace(u"姓名"_s, u" 姓名\u3000"_s).toUtf8() << sample << none
        << QStringList{u"1: the column title \" 姓名\u3000\" has spaces around it; read as 姓名"_s};

    const QString twenty = smallSheet(20);
    QTest::newRow("workbook by another writer") << sampleWorkbook(twenty) << twenty << none << none;
    QTest::newRow("workbook with two sheets")
        << sampleWorkbook(twenty, true) << twenty
        << QStringList{u"0: read the sheet \"成绩\", the only visible one whose first row holds "
                       u"the titles "
                       "身份证号, 准考证号, 姓名 and 成绩; not read: \"说明\" (first row: \"备注\")"_s}
        << none;

    // Text 1 is split into two runs that have to be joined to 准考证号. Text 2 has a phonetic run
    // beside its text, and that must be left out, or the title would read 姓名xingming and not be
    // recognised.
    const QByteArray shared =
        "<si><t>身份证号</t></si><si><r><t>准考</t></r><r><t>证号</t></r></si>"
        "<si><t>姓名</t><rPh><t>xingming</t></rPh></si><si><t>成绩</t></si>";
    const QString hand = u"身份证号,准考证号,姓名,成绩\n"
                         "110101199001010015,20240000001,张三,87.4\n"
                         "110101199001010023,20240000002,李四五,0\n"_s;
    // Cells without a reference follow the one before them, also after C1, which has one. Row 3 is
    // absent and row 4 mixes a formula's saved text, a plain inline text and one in two runs. E4
    // shows an empty text and F4 has only a style, so both columns count as empty. The score
    // 87.399999999999991 must come out as 87.4.
    QTest::newRow("hand-made workbook")
        << handMadeWorkbook(
               "<x:row r=\"1\"><x:c t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1</x:v></x:c>"
               "<x:c r=\"C1\" t=\"s\"><x:v>2</x:v></x:c><x:c t=\"s\"><x:v>3</x:v></x:c></x:row>" +
                   inlineRow(2, {u"110101199001010015"_s, u"20240000001"_s, u"张三"_s})
                       .replace("</x:row>", "<x:c><x:v>87.399999999999991</x:v></x:c></x:row>") +
                   "<x:row r=\"4\"><x:c r=\"A4\" t=\"str\"><x:f>A9</x:f>"
                   "<x:v>110101199001010023</x:v></x:c><x:c r=\"B4\" t=\"inlineStr\"><x:is>"
                   "<x:t>20240000002</x:t></x:is></x:c><x:c r=\"C4\" t=\"inlineStr\"><x:is>"
                   "<x:r><x:t>李</x:t></x:r><x:r><x:t>四五</x:t></x:r></x:is></x:c><x:c r=\"D4\">"
                   "<x:v>0</x:v></x:c><x:c r=\"E4\" t=\"str\"><x:f>IF(D4&gt;0,\"\",\"\")</x:f>"
                   "<x:v></x:v></x:c><x:c r=\"F4\" s=\"3\"/></x:row>",
               shared)
        << hand
        << QStringList{
               u"1: skipped the columns without a title, empty in every row: columns E, F (5, 6)"_s}
        << none;

    const QByteArray odsText = "<table:table-cell office:value-type=\"string\"><text:p>";
    // The repeats reach exactly the edge of a sheet: 4 + 16,380 columns are 16,384, and the 6 rows
    // before the last repeat and its 1,048,570 make 1,048,576. Such a sheet must be read, unlike
    // the longer ones in kHostile. The comment inside the name is left out, and the score is the
    // shown 87.40, not the stored value, which brings the warning.
    QTest::newRow("LibreOffice spreadsheet")
        << handMadeSpreadsheet(
               "<table:table-row>" + odsText + "身份证号</text:p></table:table-cell>" + odsText +
               "准考证号</text:p></table:table-cell>" + odsText +
               "姓名</text:p></table:table-cell>" + odsText +
               "成绩</text:p></table:table-cell><table:table-cell "
               "table:number-columns-repeated=\"16380\"/></table:table-row>"
               "<table:table-row>" +
               odsText + "110101199001010015</text:p></table:table-cell>" + odsText +
               "20240000001</text:p></table:table-cell>" + odsText +
               "张<text:span>三</text:span><office:annotation><text:p>备注</text:p>"
               "</office:annotation></text:p></table:table-cell><table:table-cell "
               "office:value-type=\"float\" office:value=\"87.399999999999991\"><text:p>87.40"
               "</text:p></table:table-cell><table:covered-table-cell/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
               "table:number-columns-repeated=\"4\"/></table:table-row><table:table-row>" +
               odsText + "110101199001010023</text:p></table:table-cell>" + odsText +
               "20240000002</text:p></table:table-cell>" + odsText +
               "李四五</text:p>"
               "</table:table-cell><table:table-cell office:value-type=\"float\" "
               "office:value=\"0\"><text:p>0</text:p></table:table-cell></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
               "table:number-columns-repeated=\"16384\"/></table:table-row>")
        << u"身份证号,准考证号,姓名,成绩\n110101199001010015,20240000001,张三,87.40\n"
           "110101199001010023,20240000002,李四五,0\n"_s
        << QStringList{u"0: read the sheet \"名单\", the only visible one whose first row holds "
                       u"the titles "
                       "身份证号, 准考证号, 姓名 and 成绩; not read: \"说明\" (empty)"_s}
        << QStringList{
               u"2: 成绩 \"87.40\" is not 缺考 or a score from 0 to 100 with at most one decimal place"_s};

    // Saved by LibreOffice Calc from libreoffice.csv (身份证号 and 准考证号 imported as text):
    // its own zip and XML, 成绩 as number cells, and the leading space of a 姓名 kept as
    // <text:s/> in the spreadsheet and under xml:space="preserve" in the workbook.
    const QString saved =
        QString::fromUtf8(readAll(QStringLiteral(FIXTURE_DIR "/libreoffice.csv")).mid(3));
    const QStringList space{
        u"3: 姓名 \" 甲乙丙\" has leading or trailing spaces, which the window shows as they are"_s};
    QTest::newRow("workbook saved by LibreOffice")
        << readAll(QStringLiteral(FIXTURE_DIR "/libreoffice.xlsx")) << saved << none << space;
    QTest::newRow("spreadsheet saved by LibreOffice")
        << readAll(QStringLiteral(FIXTURE_DIR "/libreoffice.ods")) << saved << none << space;

    // Formulas and numbers as each writer shows them: to the format's decimals, trailing zeros
    // kept, half away from zero on the decimal value (60.15 is 60.1499... in binary), and the
    // General format with 15 significant digits.
    const QString shown = fixtureRoster(
        {u"53.3"_s, u"85.50"_s, u"33.3333333333333"_s, u"60.2"_s, u"84.3"_s, u"72.5"_s});
    const QString odd = u" is not 缺考 or a score from 0 to 100 with at most one decimal place"_s;
    const QStringList shownWarnings{u"3: 成绩 \"85.50\""_s + odd,
                                    u"4: 成绩 \"33.3333333333333\""_s + odd};
    // The same reference and warnings hold for all three files, so a difference between the
    // readers of the two formats shows up here.
    for (const char *name :
         {"shown_numbers.xlsx", "shown_numbers.ods", "shown_numbers_gnumeric.xlsx"})
        QTest::newRow(name) << fixture(name) << shown << none << shownWarnings;
    const QString reviewed = fixtureRoster({u"53.5"_s, u"61"_s, u"72.5"_s});
    const QStringList hiddenNote{u"0: read the sheet \"成绩\"; not read: \"复核前\" (hidden)"_s};
    QTest::newRow("hidden_sheet.xlsx")
        << fixture("hidden_sheet.xlsx") << reviewed << hiddenNote << none;
    QTest::newRow("hidden_sheet.ods")
        << fixture("hidden_sheet.ods") << reviewed << hiddenNote << none;
    QTest::newRow("cover_sheet.xlsx")
        << fixture("cover_sheet.xlsx") << fixtureRoster({u"53.5"_s, u"61"_s})
        << QStringList{u"0: read the sheet \"成绩\", the only visible one whose first row holds "
                       "the titles 身份证号, 准考证号, 姓名 and 成绩; not read: \"说明\" (first "
                       "row: "
                       "\"2026年教师招聘笔试成绩\")"_s}
        << none;
    QTest::newRow("text_formula.csv")
        << fixture("text_formula.csv") << reviewed
        << QStringList{u"2: read the cells written =\"…\", the form that makes Excel show a "
                       "number as text, as the text between the quotes, as Excel shows it: "
                       "lines 2, 3"_s}
        << none;
    // Three million empty shared texts, within the bound, cost the reader a few bytes each.
    QByteArray titlesShared;
    // The titles point at texts 3,000,000 to 3,000,003, the four after the empty ones, so the
    // reader has to count every empty text to find them. At five bytes each the empty ones take
    // 15,000,000 bytes, below the bound of 16 MiB that kHostile goes past with 17 MiB of them.
    for (int k = 0; k < 4; ++k)
        titlesShared += "<x:c t=\"s\"><x:v>" + QByteArray::number(3'000'000 + k) + "</x:v></x:c>";
    QTest::newRow("three million empty shared texts")
        << handMadeWorkbook(
               "<x:row r=\"1\">" + titlesShared + "</x:row>" +
                   inlineRow(2, {u"110101199001010015"_s, u"20240000001"_s, u"张三"_s, u"87.4"_s}),
               QByteArray("<si/>").repeated(3'000'000) +
                   "<si><t>身份证号</t></si><si><t>准考证号</t></si>"
                   "<si><t>姓名</t></si><si><t>成绩</t></si>")
        << u"身份证号,准考证号,姓名,成绩\n110101199001010015,20240000001,张三,87.4\n"_s << none
        << none;
}

// The notes and warnings are compared as complete lists, so a message too many fails as much as a
// missing one. The empty check comes first because the helpers above return an empty array when
// they could not make their file.
void tst_ScoreSheet::readsEveryRoute()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reference);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, warnings);
    QVERIFY2(!bytes.isEmpty(), "the fixture was not made");

    const Outcome outcome = read(bytes);
    QVERIFY2(outcome.sheet, qPrintable(describe(outcome.faults)));
    QCOMPARE(cells(*outcome.sheet), cellsOf(reference));
    QCOMPARE(messages(outcome.sheet->notes), notes);
    QCOMPARE(messages(outcome.sheet->warnings), warnings);
}

void tst_ScoreSheet::refusesSheet_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("section"); // of the README, that explains the fix; or none

    const QString sheet = smallSheet();
    const QString numbers = u"IDs and tickets that Excel turned into numbers"_s;
    const QString typing = u"Values a candidate cannot type"_s;
    const QString errors = u"Excel error values"_s;
    const QString layout = u"The layout of the sheet"_s;
    auto id = [&](const QString &value) { return withId(sheet, 2, value).toUtf8(); };
    auto field = [&](int f, const QString &value) {
        return withField(sheet, 2, f, value).toUtf8();
    };

    QTest::newRow("ID in scientific notation")
        << id(u"3.30421E+17"_s) << 3 << 1 << u"scientific notation"_s << numbers;
    QTest::newRow("ID of 15 digits")
        << id(u"330421940617806"_s) << 3 << 1 << u"not 17 digits and a check character"_s << typing;
    QTest::newRow("ID with a space inside")
        << id(u"330421 199406178062"_s) << 3 << 1 << u"holds a space"_s << typing;
    // Takes the ID that the row already has and adds one space, so that nothing else about it can
    // be the cause of the refusal.
    QTest::newRow("ID with a trailing space")
        << id(sheet.section(u'\n', 2, 2).section(u',', 0, 0) + u' ') << 3 << 1 << u"holds a space"_s
        << typing;
    QTest::newRow("ID in full-width digits")
        << id(u"３３０４２１１９９４０６１７８０６２"_s) << 3 << 1
        << u"not 17 digits and a check character"_s << typing;
    QTest::newRow("ID with a lowercase x")
        << id(u"33052119960724914x"_s) << 3 << 1 << u"lowercase x"_s << typing;
    // Taken from the unchanged sheet. This holds for the changed one too, since a new value in a
    // field does not move the place where that field starts.
    const int ticketAt = fieldColumn(sheet, 2, 1);
    const int nameAt = fieldColumn(sheet, 2, 2);
    const int scoreAt = fieldColumn(sheet, 2, 3);
    QTest::newRow("ticket of 10 digits")
        << field(1, u"2022117333"_s) << 3 << ticketAt << u"not 11 digits"_s << typing;
    QTest::newRow("ticket in scientific notation")
        << field(1, u"2.02212E+10"_s) << 3 << ticketAt << u"scientific notation"_s << numbers;
    QTest::newRow("ticket with a space")
        << field(1, u"2022117 3330"_s) << 3 << ticketAt << u"(it holds a space)"_s << typing;
    // The list includes Err:502, which is how LibreOffice writes an error, beside the values that
    // begin with #.
    for (const QString &value : {u"#N/A"_s, u"#VALUE!"_s, u"#REF!"_s, u"#DIV/0!"_s, u"#NUM!"_s,
                                 u"#NAME?"_s, u"#NULL!"_s, u"Err:502"_s})
        QTest::newRow(qPrintable(u"score "_s + value))
            << field(3, value) << 3 << scoreAt << u"error value "_s + value << errors;
    QTest::newRow("error value as the name")
        << field(2, u"#N/A"_s) << 3 << nameAt << u"error value #N/A"_s << errors;
    QTest::newRow("line break in a name")
        << field(2, u"\"杨逸\n静\""_s) << 3 << nameAt
        << u"\"杨逸\\u000A静\" holds the control character U+000A (a line break"_s << typing;
    // The literal suffix passes the length along, so the text goes on past the NUL and the reader
    // gets all of it.
    QTest::newRow("NUL in a name")
        << field(2, u"杨逸\0静"_s) << 3 << nameAt << u"U+0000"_s << typing;
    QTest::newRow("tab in a name")
        << field(2, u"杨逸\t静"_s) << 3 << nameAt << u"U+0009"_s << typing;
    QTest::newRow("line separator in a name")
        << field(2, u"杨逸\u2028静"_s) << 3 << nameAt << u"U+2028"_s << typing;
    QTest::newRow("C1 control in a score")
        << field(3, u"8\u00854"_s) << 3 << scoreAt << u"U+0085"_s << typing;

    // The commas after the title give the first line as many fields as the header. Column 0 marks
    // a fault of the line as a whole.
    QTest::newRow("title row above the header")
        << (u"2022年下半年教师招聘笔试成绩,,,\n"_s + sheet).toUtf8() << 1 << 0
        << u"is on line 2, but it must be the first row"_s << layout;
    QTest::newRow("untitled column with a value")
        << QString(sheet)
               .replace(u"\n"_s, u",\n"_s)
               .replace(u"87.4,\n"_s, u"87.4,备注\n"_s)
               .toUtf8()
        << 2 << fieldColumn(sheet, 1, 3) + 5 << u"column E (5) has no title, but holds \"备注\""_s
        << layout;
    QTest::newRow("titles separated by |")
        << QString(sheet).replace(u',', u'|').toUtf8() << 1 << 1
        << u"not separated by commas, tabs or semicolons"_s << u"Saving the sheet"_s;

    // Files that are no sheet in a form the reader knows.
    QByteArray gb = encoded(sheet, "GB18030");
    gb.insert(gb.indexOf('\n') + 1 + 31, "\xFF");
    QTest::newRow("GB18030 with a stray byte")
        << gb << 2 << 32 << u"the file is in GB18030 (GBK), the encoding of Excel's plain \"CSV\""_s
        << u"Saving the sheet"_s;
    QByteArray utf16 = encoded(u"\uFEFF"_s + sheet, "UTF-16LE");
    // The same place as above, at two bytes for each character. The inserted pair is U+DC00 in
    // little-endian order, the second half of a surrogate pair without the first. The lengths are
    // given because both literals hold a zero byte, at which a plain C string would end.
    utf16.insert(utf16.indexOf(QByteArray("\n\0", 2)) + 2 + 2 * 31, QByteArray("\x00\xDC", 2));
    QTest::newRow("UTF-16 with a lone surrogate")
        << utf16 << 2 << 32 << u"starts as UTF-16LE (Unicode text) but is not valid UTF-16LE here"_s
        << u"Saving the sheet"_s;
    QTest::newRow("UTF-16 without a byte-order mark")
        << encoded(sheet, "UTF-16LE") << 1 << 1 << u"not valid UTF-8"_s << u"Saving the sheet"_s;
    QTest::newRow("Excel 97-2003")
        << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10) << 0 << 0
        << u"Excel 97-2003 workbook (.xls)"_s << u"Saving the sheet"_s;

    const QByteArray header = inlineRow(1, {u"身份证号"_s, u"准考证号"_s, u"姓名"_s, u"成绩"_s});
    // The message shows the number with 15 significant digits, so the 05 that ends the stored
    // digits does not appear. The cell is refused because the lost digits cannot be brought back
    // from it.
    QTest::newRow("workbook: ID as a number")
        << handMadeWorkbook(header +
                            "<x:row r=\"2\"><x:c><x:v>3.3042119940617805E+17</x:v></x:c>"
                            "<x:c t=\"inlineStr\"><x:is><x:t>20240000002</x:t></x:is></x:c>"
                            "<x:c t=\"inlineStr\"><x:is><x:t>李四五</x:t></x:is></x:c>"
                            "<x:c><x:v>84.2</x:v></x:c></x:row>")
        << 2 << 1
        << u"the 身份证号 cell holds the number 3.30421199406178e+17, and a number cell keeps only 15 digits"_s
        << numbers;
    QTest::newRow("workbook: ticket as a number") << writtenByXlsxWriter([](lxw_worksheet *s) {
        worksheet_write_string(s, 0, 0, "准考证号", nullptr);
        worksheet_write_string(s, 0, 1, "身份证号", nullptr);
        worksheet_write_string(s, 0, 2, "姓名", nullptr);
        worksheet_write_string(s, 0, 3, "成绩", nullptr);
        worksheet_write_number(s, 4, 0, 20240000002, nullptr);
        worksheet_write_string(s, 4, 1, "110101199001010023", nullptr);
        worksheet_write_string(s, 4, 2, "李四五", nullptr);
        worksheet_write_number(s, 4, 3, 84.2, nullptr);
    }) << 5 << 1 << u"the 准考证号 cell holds the number 20240000002"_s
                                                  << numbers;
    QTest::newRow("workbook: error cell")
        << handMadeWorkbook(header +
                            inlineRow(2, {u"110101199001010023"_s, u"20240000002"_s, u"李四五"_s})
                                .replace("</x:row>", "<x:c r=\"D2\" t=\"e\"><x:f>1/0</x:f>"
                                                     "<x:v>#DIV/0!</x:v></x:c></x:row>"))
        << 2 << 4 << u"the 成绩 cell holds the error value #DIV/0!"_s << errors;
    // _x000D_ is how a workbook writes a carriage return that XML would not keep, so the reader
    // has to decode it before it checks for control characters.
    QTest::newRow("workbook: carriage return escaped")
        << handMadeWorkbook(header + inlineRow(2, {u"110101199001010023"_s, u"20240000002"_s,
                                                   u"杨逸_x000D_静"_s, u"84.2"_s}))
        << 2 << 3 << u"U+000D"_s << typing;
    const QByteArray odsCell = "<table:table-cell><text:p>";
    QTest::newRow("spreadsheet: ID as a number, below repeated rows")
        << handMadeSpreadsheet("<table:table-row>" + odsCell +
                               "身份证号</text:p></table:table-cell>" + odsCell +
                               "准考证号</text:p></table:table-cell>" + odsCell +
                               "姓名</text:p></table:table-cell>" + odsCell +
                               "成绩</text:p></table:table-cell></table:table-row>"
                               "<table:table-row table:number-rows-repeated=\"4\">"
                               "<table:table-cell/></table:table-row><table:table-row>"
                               "<table:table-cell office:value-type=\"float\" "
                               "office:value=\"110101199001010015\"/>" +
                               odsCell + "20240000001</text:p></table:table-cell>" + odsCell +
                               "张三</text:p></table:table-cell>" + odsCell +
                               "60</text:p></table:table-cell></table:table-row>")
        << 6 << 1 << u"the 身份证号 cell holds the number 1.1010119900101e+17"_s << numbers;
    // A zip archive keeps its directory at the end, so half the file has none and cannot be
    // opened. No README section is expected for this one.
    QByteArray cut = sampleWorkbook();
    cut.truncate(cut.size() / 2);
    QTest::newRow("workbook cut short")
        << cut << 0 << 0 << u"the workbook cannot be read"_s << QString();
}

// Exactly one fault is expected, so one bad cell must not bring follow-up faults with it. Where a
// section is given, the message has to end by naming it, and the README has to have that heading,
// so that renaming a section there fails here.
void tst_ScoreSheet::refusesSheet()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, says);
    QFETCH(QString, section);

    const Outcome outcome = read(bytes);
    QVERIFY2(!outcome.sheet, "the sheet was read");
    QCOMPARE(outcome.faults.size(), std::size_t(1));
    const records::SheetFault &fault = outcome.faults.front();
    const QString message = QString::fromStdString(fault.message);
    QVERIFY2(message.contains(says), qPrintable(message));
    QCOMPARE(fault.line, line);
    QCOMPARE(fault.column, column);
    if (section.isEmpty())
        return;
    QVERIFY2(message.endsWith(u"; see \""_s + section + u"\" in the README"_s),
             qPrintable(message));
    QVERIFY2(readmeHasSection(section), qPrintable(u"no README section "_s + section));
}

void tst_ScoreSheet::reportsEveryFaultInFileOrder()
{
    // The changes are made out of row order, 5, 6, 2, 4, so the order of the faults comes from the
    // reader and not from the edits. Row 6 takes the ID of row 1, saved before any change.
    QString sheet = smallSheet(6);
    const QString firstId = sheet.split(u'\n')[1].section(u',', 0, 0);
    sheet = withField(sheet, 5, 3, u"#N/A"_s);
    sheet = withId(sheet, 6, firstId);
    sheet = withId(sheet, 2, u"3.30421E+17"_s);
    sheet = withField(sheet, 4, 1, u"2022117"_s);
    const Outcome outcome = read(sheet.toUtf8(), 5);
    QStringList faults;
    for (const records::SheetFault &f : outcome.faults)
        faults << QStringLiteral("%1: %2").arg(f.line).arg(QString::fromStdString(f.message));
    const QStringList starts = {u"3: 身份证号 \"3.30421E+17\" is a number in scientific"_s,
                                u"5: 准考证号 \"2022117\" is not 11 digits"_s,
                                u"6: the 成绩 cell holds the error value #N/A"_s,
                                u"7: duplicate 身份证号"_s, u"7: more than 5 candidates"_s};
    // The number of faults is compared first, which keeps faults[i] inside the list.
    QCOMPARE(faults.size(), starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i)
        QVERIFY2(faults[i].startsWith(starts[i]), qPrintable(faults[i]));
}

void tst_ScoreSheet::refusesIdColumnThatWentThroughNumberCells_data()
{
    QTest::addColumn<int>("rightCheck"); // IDs that end in 000 with the right check character
    QTest::addColumn<int>("wrongCheck"); // and with a wrong one
    QTest::addColumn<bool>("refused");

    QTest::newRow("one real ID ending in 000") << 1 << 0 << false;
    QTest::newRow("three, by chance") << 3 << 0 << false;
    // A single ID that ends in 000 with a wrong check character is enough for a refusal, while
    // three with the right one are accepted.
    QTest::newRow("one number cell") << 0 << 1 << true;
    // Two of six shortened IDs pass the check by chance; they are refused with the rest.
    QTest::newRow("six number cells") << 2 << 4 << true;
    QTest::newRow("more than chance allows") << 12 << 0 << true;
}

void tst_ScoreSheet::refusesIdColumnThatWentThroughNumberCells()
{
    QFETCH(int, rightCheck);
    QFETCH(int, wrongCheck);
    QFETCH(bool, refused);

    // The IDs with the right check character come first, then the wrong ones. They replace rows 3,
    // 7, 11 and so on; twelve of them reach row 47, inside the 60 rows of the sheet, with ordinary
    // IDs between them.
    const QStringList zeroed = idsEndingIn000(rightCheck, true) + idsEndingIn000(wrongCheck, false);
    QString sheet = smallSheet(60);
    QList<int> lines;
    for (int i = 0; i < zeroed.size(); ++i) {
        const int row = 3 + 4 * i;
        sheet = withId(sheet, row, zeroed[i]);
        lines << row + 1;
    }
    const Outcome outcome = read(sheet.toUtf8());
    if (!refused) {
        QVERIFY2(outcome.sheet, qPrintable(describe(outcome.faults)));
        // An accepted sheet must not be warned about either, as the check characters of these IDs
        // are right.
        QCOMPARE(outcome.sheet->warnings.size(), std::size_t(0));
        return;
    }
    QVERIFY(!outcome.sheet);
    QList<int> faultLines;
    for (const records::SheetFault &f : outcome.faults) {
        faultLines << f.line;
        QVERIFY2(QString::fromStdString(f.message).contains(u"ends in 000"_s), f.message.c_str());
    }
    // Every replaced ID is reported, those that pass the check included, and no ordinary one, in
    // the order of the lines.
    QCOMPARE(faultLines, lines);
}

void tst_ScoreSheet::limitsCellLength_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");

    // The limit counts UTF-16 units and not characters: 32 of these fill the 64 units a name may
    // have, and 33 make 66 and are refused.
    const QString rare = u"\U00020000"_s; // two UTF-16 units
    QTest::newRow("name of 64") << 2 << QString(64, u'丹') << false;
    QTest::newRow("name of 65") << 2 << QString(65, u'丹') << true;
    QTest::newRow("name of 32 outside the BMP") << 2 << rare.repeated(32) << false;
    QTest::newRow("name of 33 outside the BMP") << 2 << rare.repeated(33) << true;
    QTest::newRow("name of 32,767") << 2 << QString(32767, u'丹') << true;
    QTest::newRow("score of 16") << 3 << u"87.4000000000000"_s << false;
    QTest::newRow("score of 17") << 3 << QString(17, u'9') << true;
    QTest::newRow("ID of 32,767") << 0 << QString(32767, u'3') << true;
}

void tst_ScoreSheet::limitsCellLength()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(bool, refused);

    const Outcome outcome = read(withField(smallSheet(), 3, field, value).toUtf8());
    QCOMPARE(!outcome.sheet, refused);
    if (!refused)
        return;
    // A cell that is too long gives this one fault, so an ID of that length is not reported a
    // second time for its form.
    QCOMPARE(outcome.faults.size(), std::size_t(1));
    QCOMPARE(outcome.faults.front().line, 4);
    // The message names the cell without repeating all of it.
    QVERIFY2(outcome.faults.front().message.size() < 400, outcome.faults.front().message.c_str());
}

void tst_ScoreSheet::warnsOnlyAboutOddValues_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("warning"); // how it starts, or empty for none
    for (const QString &good :
         {u"100"_s, u"7"_s, u"9.5"_s, u"缺考"_s, u"0"_s, u"0.5"_s, u"87.4"_s, u"100.0"_s, u"60"_s})
        QTest::newRow(qPrintable(u"score "_s + good)) << 3 << good << QString();
    for (const QString &odd : {u"100.5"_s, u"101"_s, u"07"_s, u"87.40"_s, u"-1"_s, u".5"_s,
                               u"87."_s, u"缺 考"_s, u"八十"_s, u"87,4"_s, u" 87.4"_s})
        QTest::newRow(qPrintable(u"score "_s + odd)) << 3 << odd << u"3: 成绩 \""_s + odd + u'"';
    QTest::newRow("name ending in an ideographic space")
        << 2 << u"甲乙\u3000"_s << u"3: 姓名 \"甲乙\u3000\" has leading or trailing spaces"_s;
    QTest::newRow("name starting with an ideographic space")
        << 2 << u"\u3000甲乙"_s << u"3: 姓名 \"\u3000甲乙\" has leading or trailing spaces"_s;
    QTest::newRow("name with a space inside") << 2 << u"甲 乙"_s << QString();
    // What LibreOffice's GB-2312 and a decoder that gave up leave of a character.
    for (const QString &lost : {u"甲乙?"_s, u"甲？乙"_s, u"\uFFFD乙"_s})
        QTest::newRow(qPrintable(u"name "_s + lost))
            << 2 << lost << u"3: 姓名 \""_s + lost + u"\" holds a ?"_s;
    // A wrong check character in an ID of the right form is a warning and not a refusal.
    QTest::newRow("ID with a wrong check character")
        << 0 << u"110101199001010016"_s
        << u"3: 身份证号 \"110101199001010016\" has the check character 6, expected 5"_s;
}

void tst_ScoreSheet::warnsOnlyAboutOddValues()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, warning);
    // The value is put in quotes so that 87,4 stays one field. Row 2 of the sheet is rows[1] of
    // the result, which has no header.
    const Outcome outcome = read(withField(smallSheet(), 2, field, u'"' + value + u'"').toUtf8());
    QVERIFY2(outcome.sheet, qPrintable(describe(outcome.faults)));
    const records::SheetRow &row = outcome.sheet->rows[1];
    // In the order of the sheet's fields, so that field selects the same cell that withField
    // changed. The stored text must equal the value exactly, as a warning does not alter it.
    const std::u16string *cell[] = {&row.shenfenzheng, &row.zhunkaozheng, &row.xingming,
                                    &row.chengji};
    QCOMPARE(QString::fromStdU16String(*cell[field]), value);
    const QStringList warnings = messages(outcome.sheet->warnings);
    QCOMPARE(warnings.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QVERIFY2(warnings.front().startsWith(warning), qPrintable(warnings.front()));
}

void tst_ScoreSheet::showsNumbersAsFormatted_data()
{
    using records::sheetcells::Shown;
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("kind");

    // The kind travels as an int, so the test table does not need the enumeration as a type of its
    // own.
    const int number = int(Shown::Number);
    QTest::newRow("one decimal") << 160.0 / 3 << u"0.0"_s << false << u"53.3"_s << number;
    QTest::newRow("trailing zero kept") << 85.5 << u"0.00"_s << false << u"85.50"_s << number;
    // In binary 60.15 is 60.1499..., 2.675 is 2.6749...; the spreadsheet rounds the decimal.
    QTest::newRow("decimal value, not binary") << 60.15 << u"0.0"_s << false << u"60.2"_s << number;
    QTest::newRow("2.675") << 2.675 << u"0.00"_s << false << u"2.68"_s << number;
    // Rounding 99.95 to one decimal carries through every digit, so the whole part grows from two
    // digits to three.
    QTest::newRow("carried into the units") << 99.95 << u"0.0"_s << false << u"100.0"_s << number;
    // At 15 significant digits 87.39999999999999 rounds to 87.4000000000000, and General drops the
    // zeros.
    QTest::newRow("General") << 87.39999999999999 << u"General"_s << false << u"87.4"_s << number;
    QTest::newRow("optional places") << 87.5 << u"0.##"_s << false << u"87.5"_s << number;
    // An underscore in a format leaves room as wide as the character after it. That is spacing and
    // not text, so none of it is in the result.
    QTest::newRow("padding") << 72.45 << u"0.0_ "_s << false << u"72.5"_s << number;
    QTest::newRow("grouping") << 1234.5 << u"#,##0.0"_s << false << u"1,234.5"_s << number;
    // The second section is for negative numbers and shows them without a sign, as its parentheses
    // stand in for it. The colour adds nothing to the text.
    QTest::newRow("negative section")
        << -5.0 << u"0.0;[Red](0.0)"_s << false << u"(5.0)"_s << number;
    QTest::newRow("zero section") << 0.0 << u"0.0;-0.0;\"缺考\""_s << false << u"缺考"_s << number;
    QTest::newRow("text after the digits")
        << 87.5 << u"0.0\"分\""_s << false << u"87.5分"_s << number;
    QTest::newRow("date") << 46096.0 << u"yyyy/m/d"_s << false << u"2026/3/15"_s
                          << int(Shown::Date);
    // Counting from 1904 moves the same day number on by 1,462 days, from 2026/3/15 to 2030/3/16.
    QTest::newRow("date counted from 1904")
        << 46096.0 << u"yyyy\"年\"m\"月\"d\"日\""_s << true << u"2030/3/16"_s << int(Shown::Date);
    QTest::newRow("the 29 February of 1900 that never was")
        << 60.0 << u"yyyy/m/d"_s << false << u"1900/2/29"_s << int(Shown::Date);
    // 0.4 of a day is 9.6 hours, or 9:36. The letter m means the month after yyyy and the minutes
    // after h, so its meaning depends on its neighbours.
    QTest::newRow("date and time")
        << 46096.4 << u"yyyy/m/d h:mm"_s << false << u"2026/3/15 9:36"_s << int(Shown::Date);
    QTest::newRow("time") << 0.4 << u"h:mm"_s << false << u"9:36"_s << int(Shown::Time);
    // The expected text has the hours although the format names only minutes and seconds.
    QTest::newRow("minutes and seconds")
        << 0.4 << u"mm:ss"_s << false << u"9:36:00"_s << int(Shown::Time);
    // 1.5 days are 36 hours; the brackets keep the hours from starting again at 24.
    QTest::newRow("elapsed hours")
        << 1.5 << u"[h]:mm:ss"_s << false << u"36:00:00"_s << int(Shown::Time);
    QTest::newRow("percentage") << 0.874 << u"0.0%"_s << false << u"87.4%"_s
                                << int(Shown::Percentage);
    QTest::newRow("currency of a locale")
        << 87.5 << u"[$¥-804]#,##0.00"_s << false << u"¥87.50"_s << int(Shown::Currency);
    QTest::newRow("escaped currency sign")
        << 87.5 << u"\\¥#,##0.00"_s << false << u"¥87.50"_s << int(Shown::Currency);
    // For scientific and fraction formats the text is the plain value, and the kind tells the
    // caller that it is not what the spreadsheet shows.
    QTest::newRow("scientific") << 87.4 << u"0.00E+00"_s << false << u"87.4"_s
                                << int(Shown::OtherFormat);
    QTest::newRow("fraction") << 87.5 << u"# ?/?"_s << false << u"87.5"_s
                              << int(Shown::OtherFormat);
    QTest::newRow("last day shown") << 2958465.0 << u"yyyy/m/d"_s << false << u"9999/12/31"_s
                                    << int(Shown::Date);
    // What a spreadsheet shows as ####, or never writes: the value as it is, for a refusal.
    QTest::newRow("date past 9999") << 3e6 << u"yyyy/m/d"_s << false << u"3000000"_s
                                    << int(Shown::OtherFormat);
    // A value this large does not fit any integer type, so its range has to be checked before it
    // is turned into a number of days.
    QTest::newRow("date past any day")
        << 1e300 << u"yyyy/m/d"_s << false << u"1e+300"_s << int(Shown::OtherFormat);
    QTest::newRow("negative time")
        << -0.4 << u"h:mm"_s << false << u"-0.4"_s << int(Shown::OtherFormat);
    // Counted from 1904, day 2,957,004 is day 2,958,466 of the usual count, one past the last day
    // shown above, so the limit has to be applied after the 1,462 days are added.
    QTest::newRow("date past 9999 counted from 1904")
        << 2957004.0 << u"yyyy/m/d"_s << true << u"2957004"_s << int(Shown::OtherFormat);
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"0.0"_s << false
                              << u"inf"_s << int(Shown::OtherFormat);
}

void tst_ScoreSheet::showsNumbersAsFormatted()
{
    QFETCH(double, value);
    QFETCH(QString, code);
    QFETCH(bool, date1904);
    QFETCH(QString, shown);
    QFETCH(int, kind);
    records::sheetcells::Cell cell;
    // show writes its result into the cell, both the text and the kind, and the two are checked
    // separately.
    records::numberformat::show(value, code.toStdU16String(), date1904, cell);
    QCOMPARE(QString::fromStdU16String(cell.text), shown);
    QCOMPARE(int(cell.shown), kind);
}

void tst_ScoreSheet::refusesFixtureExactly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("faults"); // LINE:COLUMN: MESSAGE

    const QString resave = u": open it in Excel or LibreOffice and save it again, which calculates "
                           "them and saves their values; see \"Numbers as the workbook shows "
                           "them\" in the README"_s;
    // This workbook has formulas without saved values, and the next has values that may not have
    // been calculated. Both are refused as a whole, hence 0:0, with the same advice.
    QTest::newRow("openpyxl_formulas.xlsx")
        << fixture("openpyxl_formulas.xlsx")
        << QStringList{u"0:0: the workbook was saved without the values of its formulas (2 "
                       "cells, the first D2), as programs that write workbooks save them"_s +
                       resave};
    QTest::newRow("xlsxwriter_formulas.xlsx")
        << fixture("xlsxwriter_formulas.xlsx")
        << QStringList{u"0:0: the workbook asks to be calculated again when it is opened, as "
                       "programs that write workbooks do, so the values saved with its formulas "
                       "(2 cells, the first D2) may never have been calculated"_s +
                       resave};

    const QString formatted = u", a number in %1 format: format the 成绩 column as 常规 (General) "
                              "or 数值 (Number) and enter the values again; see \"Numbers as the "
                              "workbook shows them\" in the README"_s;
    const QStringList formattedFaults{
        u"2:4: the 成绩 cell shows the date \"2026/3/15\""_s + formatted.arg(u"a date"_s),
        u"3:4: the 成绩 cell shows the time \"9:36\""_s + formatted.arg(u"a time"_s),
        u"4:4: the 成绩 cell shows the percentage \"87.4%\""_s + formatted.arg(u"a percentage"_s),
        u"5:4: the 成绩 cell shows the amount \"¥87.50\""_s + formatted.arg(u"a currency"_s)};
    QTest::newRow("formatted_scores.xlsx") << fixture("formatted_scores.xlsx") << formattedFaults;
    QTest::newRow("formatted_scores.ods") << fixture("formatted_scores.ods") << formattedFaults;

    const QString titles = u"身份证号, 准考证号, 姓名 and 成绩"_s;
    const QString cover = u"\"说明\" (first row: \"2026年教师招聘笔试成绩\")"_s;
    const QString layout = u"; see \"The layout of the sheet\" in the README"_s;
    QTest::newRow("no_roster.xlsx")
        << fixture("no_roster.xlsx")
        << QStringList{u"0:0: no visible sheet of the workbook holds the titles "_s + titles +
                       u" in its first row: "_s + cover +
                       u", \"成绩\" (first row: \"2026年教师招聘笔试成绩\"). Put the four titles "
                       "into the first row of the roster's sheet, and show it if it is hidden "
                       "(取消隐藏)"_s +
                       layout};
    const QString roster = u" (first row: \"身份证号\", \"准考证号\", \"姓名\", \"成绩\")"_s;
    // The message lists every sheet with its first row, the cover sheet included, although only
    // two of them hold the titles.
    QTest::newRow("two_rosters.xlsx")
        << fixture("two_rosters.xlsx")
        << QStringList{u"0:0: 2 sheets of the workbook hold the titles "_s + titles +
                       u" in their first row, and the build cannot tell which is the roster: "_s +
                       cover + u", \"成绩\""_s + roster + u", \"成绩 (2)\""_s + roster +
                       u". Delete the sheets that are not the roster, or hide them"_s + layout};

    const QStringList hiddenColumn{
        u"3:5: column E (5), which the sheet hides, has no title, but holds \"补考\" here: show "
        "the column (取消隐藏) and delete it, or give it no values"_s +
        layout};
    QTest::newRow("hidden_column.xlsx") << fixture("hidden_column.xlsx") << hiddenColumn;
    QTest::newRow("hidden_column.ods") << fixture("hidden_column.ods") << hiddenColumn;

    const QString saving = u"; see \"Saving the sheet\" in the README"_s;
    QTest::newRow("password.xlsx")
        << fixture("password.xlsx")
        << QStringList{u"0:0: the workbook is protected by a password (encrypted), and the build "
                       "cannot read it: remove the password: 文件 → 信息 → 保护工作簿 → "
                       "用密码进行加密, delete the password, and save again"_s +
                       saving};
    QTest::newRow("password.ods")
        << fixture("password.ods")
        << QStringList{u"0:0: the spreadsheet is protected by a password (encrypted), and the "
                       "build cannot read it: in LibreOffice, 文件 → 另存为, untick 使用密码保存 "
                       "(Save with password), and save again"_s +
                       saving};
}

void tst_ScoreSheet::refusesFixtureExactly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, faults);
    QVERIFY2(!bytes.isEmpty(), "no such fixture");

    const Outcome outcome = read(bytes);
    QVERIFY2(!outcome.sheet, "the sheet was read");
    // The whole messages are compared, with their places and their number, so a change of wording
    // in the reader has to be made here too.
    QCOMPARE(describe(outcome.faults).split(u'\n'), faults);
    for (const records::SheetFault &f : outcome.faults)
        QVERIFY2(namesReadmeSection(QString::fromStdString(f.message)), f.message.c_str());
}

void tst_ScoreSheet::refusesHostileInputEarly_data()
{
    QTest::addColumn<int>("input");
    // The row carries only an index into kHostile, so that the large inputs are not all held in
    // the test table at once.
    for (int i = 0; i < int(std::size(kHostile)); ++i)
        QTest::newRow(kHostile[i].name) << i;
}

// Only that they are refused for what they are: their time and memory are measured by the
// benchmark of the README, not asserted here.
void tst_ScoreSheet::refusesHostileInputEarly()
{
    QFETCH(int, input);
    const Outcome outcome = read(kHostile[input].make());
    QVERIFY2(!outcome.sheet, "the input was read");
    const QString faults = describe(outcome.faults);
    // The expected words may be in any of the faults, as such an input can have several. The
    // output of a failure is cut to 2,000 characters because the list of faults can be long.
    QVERIFY2(faults.contains(QStringView(kHostile[input].says)), qPrintable(faults.left(2000)));
}

// Runs the tests without a graphical session, which the reader does not need. The .moc file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_ScoreSheet)
#include "tst_scoresheet.moc"
