/*
 * Turns the bytes of a zip workbook into rows for a sink. readWorkbook follows the archive's
 * relationships to the workbook part, collects the sheet list, and loads the shared texts and
 * number formats into a Book, which worksheetRows needs before it can turn a cell into text. With
 * several sheets, each is first parsed only to its first row that holds something, so that
 * chooseSheet can pick one; the chosen sheet is then parsed again in full. Formula cells are
 * counted during that last pass and judged after it, so the sink may have received rows before a
 * SheetError is thrown.
 */
#include "records/workbook.h"

#include "records/archive.h"
#include "records/cellrules.h"
#include "records/numberformat.h"
#include "records/sheetreport.h"
#include "records/workbookformats.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace records {

using archive::Archive;
using archive::attribute;
using archive::damaged;
using archive::parseXml;
using archive::XmlHandlers;
using sheetcells::Cell;
using sheetcells::fromUtf8;
using sheetcells::Record;
using sheetcells::RecordSink;
using sheetcells::Shown;

namespace workbookformats {

namespace {

std::string describe(const SheetInfo &sheet)
{
    std::string out = "\"" + sheet.name + "\" (";
    // The hidden state goes first, so a hidden sheet is described by that state alone, even when
    // its first row was read.
    if (!sheet.hidden.empty())
        return out + sheet.hidden + ")";
    if (!sheet.firstRow)
        return out + "empty)";
    out += "first row: ";
    constexpr std::size_t kCellsShown = 6;
    std::size_t shown = 0;
    for (const Cell &cell : sheet.firstRow->fields) {
        if (cell.text.empty())
            continue;
        // The count goes up after the comparison, so the seventh cell with text finds 6 and ends
        // the list: a row of eight titles shows six and then the ellipsis.
        if (shown++ == kCellsShown) {
            out += ", …";
            break;
        }
        // The counter already includes this cell, so the first one shown sees 1 and gets no comma
        // before it.
        out += (shown > 1 ? ", " : "") + sheetreport::quoted(cell.text);
    }
    return out + ")";
}

// The default for except is larger than an index can be, so nothing is left out unless the caller
// names a sheet.
std::string describeAll(const std::vector<SheetInfo> &sheets, std::size_t except = SIZE_MAX)
{
    std::string out;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (i != except)
            out += (out.empty() ? "" : ", ") + describe(sheets[i]);
    return out;
}

} // namespace

// Returns an index into sheets, or throws SheetError. A note is added only when other sheets were
// passed over, and it lists them so that a wrong choice can be noticed.
std::size_t chooseSheet(const std::vector<SheetInfo> &sheets, std::vector<SheetWarning> &notes)
{
    std::vector<std::size_t> visible;
    std::vector<std::size_t> titled; // visible, with the titles in the first row
    // Keeps a lone visible sheet without titles from being read when a hidden sheet has them. That
    // case falls through to the refusal below, which says to show the hidden sheet.
    bool hiddenTitled = false;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const bool titles = sheets[i].firstRow && cellrules::namesAllTitles(*sheets[i].firstRow);
        if (!sheets[i].hidden.empty()) {
            hiddenTitled = hiddenTitled || titles;
            continue;
        }
        visible.push_back(i);
        if (titles)
            titled.push_back(i);
    }
    const std::string all = describeAll(sheets);
    // A lone visible sheet is taken even without the titles, as long as no hidden sheet has them.
    // This is also the way a workbook of one visible sheet passes, whose firstRow readWorkbook
    // leaves unset.
    if (visible.size() == 1 && (titled.size() == 1 || !hiddenTitled)) {
        if (sheets.size() > 1)
            notes.push_back({0, "read the sheet \"" + sheets[visible[0]].name +
                                    "\"; not read: " + describeAll(sheets, visible[0])});
        return visible[0];
    }
    if (titled.size() == 1) {
        notes.push_back({0, "read the sheet \"" + sheets[titled[0]].name +
                                "\", the only visible one whose first row holds the titles " +
                                sheetreport::kExactTitles +
                                "; not read: " + describeAll(sheets, titled[0])});
        return titled[0];
    }
    // Also reached when no sheet is visible at all, since only visible sheets enter titled.
    if (titled.empty())
        throw SheetError(0, 0,
                         "no visible sheet of the workbook holds the titles " +
                             sheetreport::kExactTitles + " in its first row: " + all +
                             ". Put the four titles into the first row of the roster's sheet, "
                             "and show it if it is hidden (取消隐藏)" +
                             sheetreport::kSeeLayout);
    throw SheetError(
        0, 0,
        std::to_string(titled.size()) + " sheets of the workbook hold the titles " +
            sheetreport::kExactTitles +
            " in their first row, and the build cannot tell which is the roster: " + all +
            ". Delete the sheets that are not the roster, or hide them" + sheetreport::kSeeLayout);
}

void Formulas::add(const std::string &where, bool hasValue)
{
    // Both counters are compared before they go up, so each position is stored once, for the first
    // such cell, while the counts go on. With formulas in E2, E3 and E4 and no value in E3, count
    // ends at 3, first is E2 and firstWithoutValue is E3.
    if (count++ == 0)
        first = where;
    if (!hasValue && withoutValue++ == 0)
        firstWithoutValue = where;
}

void refuseUncalculated(const Formulas &formulas, bool recalculatedOnOpening)
{
    const std::string resave =
        ": open it in Excel or LibreOffice and save it again, which calculates them and saves "
        "their values" +
        sheetreport::kSeeShown;
    // Missing values are tested first because they are certain, while the request to recalculate
    // only casts doubt on values that are there.
    if (formulas.withoutValue > 0)
        throw SheetError(0, 0,
                         "the workbook was saved without the values of its formulas (" +
                             std::to_string(formulas.withoutValue) + " cells, the first " +
                             formulas.firstWithoutValue +
                             "), as programs that write workbooks save them" + resave);
    // The request alone is no reason to refuse: without formulas there is no saved result that
    // could be out of date.
    if (recalculatedOnOpening && formulas.count > 0)
        throw SheetError(0, 0,
                         "the workbook asks to be calculated again when it is opened, as "
                         "programs that write workbooks do, so the values saved with its "
                         "formulas (" +
                             std::to_string(formulas.count) + " cells, the first " +
                             formulas.first + ") may never have been calculated" + resave);
}

} // namespace workbookformats

namespace {

using workbookformats::Formulas;
using workbookformats::SheetInfo;

// Excel writes a character XML cannot hold, such as a carriage return, as _x000D_.
std::u16string unescaped(const std::string &utf8)
{
    const std::u16string text = fromUtf8(utf8);
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // An escape takes seven code units, so the length is tested before text[i + 6] is read. At
        // the end of the text, a shorter piece such as _x00 stays as it is.
        bool escape =
            i + 7 <= text.size() && text[i] == u'_' && text[i + 1] == u'x' && text[i + 6] == u'_';
        for (std::size_t k = 2; escape && k < 6; ++k) {
            const char16_t c = text[i + k];
            const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                              : c >= u'A' && c <= u'F' ? c - u'A' + 10
                              : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                       : -1;
            // A character that is no hex digit ends the loop and clears escape, so the value
            // spoiled by the -1 is not used.
            escape = digit >= 0;
            value = value * 16 + unsigned(digit);
        }
        // Half of a surrogate pair is no character by itself, so such an escape stays as the text
        // it was written in.
        if (escape && !(value >= 0xD800 && value <= 0xDFFF)) {
            out += char16_t(value);
            // With the loop's own step this passes the seven units, and the result is not examined
            // again. So _x005F_x000D_ becomes the literal text _x000D_: the first escape gives the
            // underscore, and the rest no longer starts with one.
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The relationships of a part: Id -> target, and type -> target.
struct Relationships
{
    std::map<std::string, std::string> byId;
    std::map<std::string, std::string> byType; // the type's last path segment
};

// A part that is not in the archive gives empty maps, not an error; the callers decide whether a
// missing target matters.
Relationships relationships(Archive &archive, const std::string &part)
{
    Relationships out;
    const std::optional<std::string> xml = archive.part(part);
    if (!xml)
        return out;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **attributes) {
        if (name != "Relationship")
            return;
        const std::string target = attribute(attributes, "Target");
        const std::string type = attribute(attributes, "Type");
        out.byId[attribute(attributes, "Id")] = target;
        // The first relationship of a type is kept, while for a repeated Id above the last one
        // wins. A type ending in /relationships/styles is stored as styles; a type without a slash
        // is stored whole, as npos + 1 is 0.
        out.byType.try_emplace(type.substr(type.rfind('/') + 1), target);
    };
    parseXml(*xml, part, handlers);
    return out;
}

// A relationship's target, relative to the folder of the part that has it.
std::string resolve(const std::string &from, const std::string &target)
{
    // A leading slash counts from the root of the archive, whose part names are looked up without
    // it.
    if (target.starts_with('/'))
        return target.substr(1);
    std::string folder = from.substr(0, from.rfind('/') + 1);
    std::string rest = target;
    while (rest.starts_with("../")) {
        rest.erase(0, 3);
        // Starts the search before the closing slash to find the one of the parent folder. From
        // xl/worksheets/ the search ends at index 2, and erasing from 3 leaves xl/. From xl/
        // nothing is found, npos + 1 is 0, and the folder becomes empty.
        folder.erase(folder.rfind('/', folder.size() - 2) + 1);
    }
    return folder + rest;
}

// The workbook's texts, kept end to end: a part of empty texts costs a few bytes each.
class SharedStrings
{
public:
    void add(std::u16string_view text)
    {
        m_texts += text;
        m_ends.push_back(std::uint32_t(m_texts.size()));
    }
    std::size_t size() const { return m_ends.size(); }
    // The index must be below size(), which is not tested here. The view points into m_texts, so a
    // later add can leave it dangling; worksheetRows reads only after the table is complete.
    std::u16string_view operator[](std::size_t i) const
    {
        // A text starts where the one before it ends. After adding ab, an empty text and c, the
        // ends are 2, 2 and 3, so text 1 starts at 2 with length 0.
        const std::size_t start = i == 0 ? 0 : m_ends[i - 1];
        return std::u16string_view(m_texts).substr(start, m_ends[i] - start);
    }

private:
    std::u16string m_texts;
    std::vector<std::uint32_t> m_ends;
};

// Cells refer to these texts by position, so their order and number must match the part's si
// elements. A workbook without the part gets an empty table.
SharedStrings sharedStrings(Archive &archive, const std::string &part)
{
    SharedStrings strings;
    const std::optional<std::string> xml = archive.part(part);
    if (!xml)
        return strings;
    std::string current;
    bool inText = false;
    // Counted, not just flagged, so that a t element is taken only when every rPh around it has
    // closed.
    int phonetic = 0; // the reading of East Asian text, not part of it
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **) {
        if (name == "si")
            current.clear();
        else if (name == "rPh")
            ++phonetic;
        else if (name == "t")
            inText = phonetic == 0;
    };
    handlers.end = [&](std::string_view name) {
        // An empty text is added too; leaving it out would shift the index of the texts that
        // follow.
        if (name == "si")
            strings.add(current.empty() ? std::u16string() : unescaped(current));
        else if (name == "rPh")
            --phonetic;
        else if (name == "t")
            inText = false;
    };
    handlers.text = [&](std::string_view text) {
        // Appended, because one si can hold several runs, each with its own t, and together they
        // are the text of the cell.
        if (inText)
            current += text;
    };
    parseXml(*xml, part, handlers);
    return strings;
}

// The number format of each cell style, as its format code.
struct Styles
{
    std::vector<int> formatIds; // by style index
    std::map<int, std::u16string> codes;

    // Nothing for a built-in format of another locale.
    std::optional<std::u16string> codeOf(std::size_t style) const
    {
        // A style index beyond the list falls back to format 0, as does a cell when the workbook
        // has no styles part.
        const int id = style < formatIds.size() ? formatIds[style] : 0;
        // The workbook's own codes come first, so a code the file gives for an id replaces the
        // built-in one.
        if (const auto custom = codes.find(id); custom != codes.end())
            return custom->second;
        std::u16string code = numberformat::builtinCode(id);
        return code.empty() ? std::nullopt : std::optional(code);
    }
};

Styles styles(Archive &archive, const std::string &part)
{
    Styles out;
    const std::optional<std::string> xml = archive.part(part);
    if (!xml)
        return out;
    bool inCellFormats = false;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **attributes) {
        const std::string id = attribute(attributes, "numFmtId");
        int number = 0;
        // On a missing or unreadable id from_chars leaves number at 0, so the xf still takes its
        // place in the list and the later style indexes stay right.
        std::from_chars(id.data(), id.data() + id.size(), number);
        if (name == "numFmt")
            out.codes[number] = fromUtf8(attribute(attributes, "formatCode"));
        else if (name == "cellXfs")
            inCellFormats = true;
        else if (name == "xf" && inCellFormats)
            out.formatIds.push_back(number);
    };
    handlers.end = [&](std::string_view name) {
        if (name == "cellXfs")
            inCellFormats = false;
    };
    parseXml(*xml, part, handlers);
    return out;
}

// "C5" -> column 3; 0 when the reference has no letters.
int columnOf(const std::string &reference)
{
    int column = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        // Letters count in base 26 with A as 1 and no zero: AA5 gives 1, then 1 * 26 + 1 = 27, and
        // the digit ends the loop.
        column = column * 26 + (c - 'A' + 1);
        // Tested after each letter, so a long run of letters cannot overflow the int. The caller
        // refuses -1, while 0 means that the cell has to be placed by counting.
        if (column > int(sheetcells::kMaxColumns))
            return -1;
    }
    return column;
}

// What a worksheet needs from the rest of the workbook, filled before the first sheet is parsed.
// The defaults stand when the workbook has no shared texts or styles.
struct Book
{
    SharedStrings strings;
    Styles styles;
    bool date1904 = false;
};

// The rows of a worksheet, each handed to sink at its end.
void worksheetRows(const std::string &xml, const std::string &part, const Book &book,
                   const RecordSink &sink, Formulas &formulas)
{
    // First and last column of each hidden range, both included and counted from 1. The col
    // elements come before the rows in a worksheet, so the list is complete when the first cell
    // ends.
    std::vector<std::pair<int, int>> hiddenColumns;
    Record row;
    bool inRow = false;
    int lastLine = 0;
    std::string type;
    std::size_t style = 0;
    std::string value;
    std::string inlineText;
    int column = 0;
    bool formula = false;
    bool inValue = false;
    bool inInline = false;
    bool inText = false;
    int phonetic = 0;
    XmlHandlers handlers;
    const auto where = [&] {
        return sheetreport::columnLetters(std::size_t(column - 1)) + std::to_string(row.line);
    };
    handlers.start = [&](std::string_view name, const char **attributes) {
        if (name == "col") {
            if (archive::isTrue(attribute(attributes, "hidden"))) {
                const std::string min = attribute(attributes, "min");
                const std::string max = attribute(attributes, "max");
                int first = 0;
                int last = 0;
                std::from_chars(min.data(), min.data() + min.size(), first);
                std::from_chars(max.data(), max.data() + max.size(), last);
                hiddenColumns.emplace_back(first, last);
            }
        } else if (name == "row") {
            const std::string r = attribute(attributes, "r");
            // A row without a number follows the one before it. One whose number cannot be read is
            // set to 0 by hand, since from_chars would leave the counted value in place and hide
            // the damage.
            int number = lastLine + 1;
            if (!r.empty() &&
                std::from_chars(r.data(), r.data() + r.size(), number).ec != std::errc())
                number = 0;
            // Row numbers must rise strictly, so a repeated row is refused as well; gaps are
            // allowed, and row 7 may follow row 3.
            if (number < 1 || number > sheetcells::kMaxSheetRows || number <= lastLine)
                damaged("its worksheet " + part + " has rows out of order");
            // Replaces the whole record, because the previous one was moved to the sink and its
            // state cannot be relied on.
            row = {{}, number, true};
            lastLine = number;
            inRow = true;
            column = 0;
        } else if (name == "c") {
            if (!inRow)
                damaged("its worksheet " + part + " has a cell outside a row");
            const int named = columnOf(attribute(attributes, "r"));
            const int previous = column;
            // A cell without a reference comes right after the previous one: after C5 it is column
            // 4. The test below also catches -1 from columnOf and a column given twice.
            column = named == 0 ? column + 1 : named;
            if (column < 1 || column <= previous || column > int(sheetcells::kMaxColumns))
                damaged("its worksheet " + part + " has cells out of order");
            type = attribute(attributes, "t");
            const std::string s = attribute(attributes, "s");
            style = 0;
            std::from_chars(s.data(), s.data() + s.size(), style);
            // What the last cell gathered is dropped here, so a cell without a value of its own
            // does not take over its neighbour's.
            value.clear();
            inlineText.clear();
            formula = false;
        } else if (name == "f") {
            formula = true;
        } else if (name == "v") {
            inValue = true;
        } else if (name == "is") {
            inInline = true;
        } else if (name == "rPh") {
            ++phonetic;
        } else if (name == "t") {
            // Only a t within an inline string counts, and not one giving a phonetic reading.
            inText = inInline && phonetic == 0;
        }
    };
    handlers.end = [&](std::string_view name) {
        if (name == "v") {
            inValue = false;
        } else if (name == "is") {
            inInline = false;
        } else if (name == "rPh") {
            --phonetic;
        } else if (name == "t") {
            inText = false;
        } else if (name == "c") {
            // The cell is built at its end, because its text depends on the type from the start
            // tag and on the value and formula elements inside it.
            Cell cell;
            cell.index = std::size_t(column - 1);
            cell.line = row.line;
            cell.column = column;
            for (const auto &[first, last] : hiddenColumns)
                cell.hidden = cell.hidden || (column >= first && column <= last);
            // A text result may be empty; a number always has digits.
            if (formula)
                formulas.add(where(), !value.empty() || type == "str" || type == "inlineStr");
            if (type == "s") {
                std::size_t index = 0;
                const auto parsed =
                    std::from_chars(value.data(), value.data() + value.size(), index);
                // A value that is no number or lies past the table is refused here; this is the
                // test that the table's operator[] depends on.
                if (parsed.ec != std::errc() || index >= book.strings.size())
                    damaged("a cell on row " + std::to_string(row.line) +
                            " refers to a shared text that is not there");
                cell.setText(book.strings[index]);
            } else if (type == "inlineStr") {
                cell.setText(unescaped(inlineText));
            } else if (type == "str" || type == "e") {
                cell.setText(unescaped(value));
            } else if (type == "d") {
                cell.setText(unescaped(value));
                // The value is already a date written as text, so it is kept as written, with no
                // number format applied.
                cell.shown = Shown::Date;
            } else if (type == "b") {
                cell.setText(value == "1" ? u"TRUE" : u"FALSE");
            } else if (!value.empty()) {
                double number = 0;
                const auto parsed =
                    std::from_chars(value.data(), value.data() + value.size(), number);
                const std::optional<std::u16string> code = book.styles.codeOf(style);
                // The whole value must be a number: for 12abc the parse stops at the a, so the
                // text is kept as it stands instead of being cut to 12.
                if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size()) {
                    cell.setText(fromUtf8(value));
                    cell.shown = Shown::Number;
                } else if (!code) {
                    // The format is known by its id alone, so the number is written in the general
                    // way and the cell records which format could not be followed.
                    cell.setText(numberformat::generalText(number));
                    cell.shown = Shown::OtherFormat;
                    cell.format =
                        fromUtf8("built-in format " + std::to_string(book.styles.formatIds[style]));
                } else {
                    // The date system matters only for formats that show dates: the same serial
                    // number means a day 1462 days later in the 1904 system than in the 1900 one.
                    numberformat::show(number, *code, book.date1904, cell);
                }
            }
            row.fields.push_back(std::move(cell));
        } else if (name == "row") {
            inRow = false;
            // A sink returning false ends the parsing early. The pass over several sheets uses
            // this to read no further than the first row with content.
            if (!sink(std::move(row)))
                handlers.stop = true;
        }
    };
    handlers.text = [&](std::string_view text) {
        // Appended, so a value that arrives in several pieces is still put together whole.
        if (inValue)
            value += text;
        else if (inText)
            inlineText += text;
    };
    parseXml(xml, part, handlers);
}

// Whether the "EncryptedPackage" stream of a password-protected workbook is in a compound
// file's directory, whose entries of 128 bytes start the UTF-16 name, then its length in bytes.
bool isEncryptedPackage(std::string_view bytes)
{
    static constexpr std::u16string_view kName = u"EncryptedPackage";
    // Starts after the 512-byte header and tries each 128-byte step, without following the file's
    // own tables to the directory. The bound keeps every index into entry within range.
    for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128) {
        const std::string_view entry = bytes.substr(at, 128);
        // The length counts the closing zero character: 16 letters and the zero are 17 units, or
        // 34 bytes, stored low byte first. Testing it first also rules out longer names that only
        // begin the same way.
        if (std::uint8_t(entry[64]) != 2 * (kName.size() + 1) || entry[65] != 0)
            continue;
        bool same = true;
        // Each letter is stored as its ASCII byte followed by a zero byte, as UTF-16 with the low
        // byte first has it.
        for (std::size_t i = 0; same && i < kName.size(); ++i)
            same = entry[2 * i] == char(kName[i]) && entry[2 * i + 1] == 0;
        if (same)
            return true;
    }
    return false;
}

const std::string kOdsType = "application/vnd.oasis.opendocument.spreadsheet";

} // namespace

bool isWorkbook(std::string_view bytes)
{
    // The second signature is that of an archive without entries. Only the first four bytes are
    // tested, so other zip files pass too, and readWorkbook has to refuse those that hold no
    // workbook.
    return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06");
}

bool isCompoundFile(std::string_view bytes)
{
    // The signature has no zero byte, so the literal is compared to its full eight bytes.
    return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

void refuseCompoundFile(std::string_view bytes)
{
    // Both kinds begin with the same signature, so the encrypted one is looked for first;
    // otherwise its owner would be told to save an old format anew instead of removing the
    // password.
    if (isEncryptedPackage(bytes))
        throw SheetError(
            0, 0,
            "the workbook is protected by a password (encrypted), and the build "
            "cannot read it: remove the password: 文件 → 信息 → 保护工作簿 → 用密码进行"
            "加密, delete the password, and save again" +
                sheetreport::kSeeSaving);
    throw SheetError(0, 0,
                     "this is an Excel 97-2003 workbook (.xls) or a WPS .et file, which the "
                     "build does not read: save it as \"Excel 工作簿(*.xlsx)\" or as \"CSV "
                     "UTF-8 (逗号分隔)(*.csv)\"" +
                         sheetreport::kSeeSaving);
}

void readWorkbook(std::string_view bytes, std::vector<SheetWarning> &notes, const RecordSink &sink)
{
    Archive archive(bytes);
    // A missing relationship makes byType insert an empty target, which resolve turns into an
    // empty path, and the usual place xl/workbook.xml is tried instead.
    const std::string document =
        resolve("", relationships(archive, "_rels/.rels").byType["officeDocument"]);
    const std::string workbook = document.empty() ? "xl/workbook.xml" : document;
    const std::optional<std::string> workbookXml = archive.part(workbook);
    if (!workbookXml) {
        // Looked at only when there is no workbook part. The mimetype must match exactly; an
        // archive without one compares as empty and is refused as damaged.
        if (archive.part("mimetype").value_or("") == kOdsType)
            return workbookformats::readOpenDocument(archive, notes, sink);
        damaged("it is a zip archive, but holds no workbook");
    }

    std::vector<SheetInfo> sheets;
    // Runs parallel to sheets: ids[i] is the relationship Id that leads to the part of sheets[i].
    std::vector<std::string> ids;
    bool recalculatedOnOpening = false;
    Book book;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **attributes) {
        if (name == "sheet") {
            const std::string state = attribute(attributes, "state");
            // A state other than the two hidden ones, or none, counts as visible.
            sheets.push_back({attribute(attributes, "name"),
                              state == "hidden"       ? "hidden"
                              : state == "veryHidden" ? "very hidden"
                                                      : "",
                              std::nullopt});
            ids.push_back(attribute(attributes, "id"));
        } else if (name == "calcPr") {
            recalculatedOnOpening = archive::isTrue(attribute(attributes, "fullCalcOnLoad"));
        } else if (name == "workbookPr") {
            book.date1904 = archive::isTrue(attribute(attributes, "date1904"));
        }
    };
    parseXml(*workbookXml, workbook, handlers);
    if (sheets.empty())
        damaged("its workbook has no worksheet");

    // A part's relationships lie in a _rels folder beside it: xl/workbook.xml has them in
    // xl/_rels/workbook.xml.rels.
    const std::string rels =
        resolve(workbook, "_rels/" + workbook.substr(workbook.rfind('/') + 1) + ".rels");
    Relationships links = relationships(archive, rels);
    if (const auto target = links.byType.find("sharedStrings"); target != links.byType.end())
        book.strings = sharedStrings(archive, resolve(workbook, target->second));
    if (const auto target = links.byType.find("styles"); target != links.byType.end())
        book.styles = styles(archive, resolve(workbook, target->second));

    // Gives the sheet's part name with its XML. It reads the archive at each call, so only one
    // sheet's XML is held at a time, and the chosen one is read a second time.
    const auto sheetXml = [&](std::size_t i) {
        const auto target = links.byId.find(ids[i]);
        if (target == links.byId.end())
            damaged("its sheet \"" + sheets[i].name + "\" is not in the archive");
        const std::string part = resolve(workbook, target->second);
        std::optional<std::string> xml = archive.part(part);
        if (!xml)
            damaged("its sheet \"" + sheets[i].name + "\" (" + part + ") is not in the archive");
        return std::pair{part, std::move(*xml)};
    };
    // Formulas met while peeking are counted here and dropped, so a sheet that is not chosen
    // cannot cause a refusal.
    Formulas ignored;
    if (sheets.size() > 1)
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const auto [part, xml] = sheetXml(i);
            worksheetRows(
                xml, part, book,
                [&](Record &&record) {
                    // Returning true goes on past rows without content. The first with content is
                    // moved into the sheet's entry, and false stops the parsing; a blank sheet
                    // leaves firstRow unset.
                    if (cellrules::isEmpty(record))
                        return true;
                    sheets[i].firstRow = std::move(record);
                    return false;
                },
                ignored);
        }
    const std::size_t chosen = workbookformats::chooseSheet(sheets, notes);
    const auto [part, xml] = sheetXml(chosen);
    Formulas formulas;
    try {
        worksheetRows(xml, part, book, sink, formulas);
    } catch (const SheetError &) {
        // An uncalculated formula may be the cause of the failure, for instance through an empty
        // cell, so that refusal replaces the first error when it applies. Only formulas counted
        // before the throw are known; if they give no reason, the error goes on unchanged.
        workbookformats::refuseUncalculated(formulas, recalculatedOnOpening);
        throw;
    }
    // The rows are already with the sink here, so a caller must not use them until this function
    // has returned.
    workbookformats::refuseUncalculated(formulas, recalculatedOnOpening);
}

} // namespace records
