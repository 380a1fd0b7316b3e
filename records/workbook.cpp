#include "records/workbook.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace records {

using sheetcells::Cell;
using sheetcells::fromUtf8;
using sheetcells::Record;

namespace {

[[noreturn]] void damaged(const std::string &what)
{
    throw SheetError(0, 0,
                     "the workbook cannot be read: " + what +
                         ". Open it in Excel and save it again as \"Excel 工作簿(*.xlsx)\"");
}

// Far more than any roster; it keeps a damaged or hostile archive from filling the memory.
constexpr zip_uint64_t kMaxPartBytes = 256u << 20;

class Archive
{
public:
    explicit Archive(std::string_view bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source)
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_zip) {
            if (source)
                zip_source_free(source);
            const std::string message = zip_error_strerror(&error);
            zip_error_fini(&error);
            damaged("it is not a whole zip archive (" + message + ")");
        }
        zip_error_fini(&error);
    }
    ~Archive() { zip_discard(m_zip); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    std::optional<std::string> part(const std::string &name)
    {
        zip_stat_t stat;
        if (zip_stat(m_zip, name.c_str(), 0, &stat) != 0)
            return std::nullopt;
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > kMaxPartBytes)
            damaged("its part " + name + " is larger than any worksheet of a roster");
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> file(
            zip_fopen(m_zip, name.c_str(), 0), zip_fclose);
        if (!file)
            damaged("its part " + name + " cannot be opened (" + zip_strerror(m_zip) + ")");
        std::string bytes(stat.size, '\0');
        const zip_int64_t read = zip_fread(file.get(), bytes.data(), stat.size);
        if (read < 0 || zip_uint64_t(read) != stat.size)
            damaged("its part " + name + " is damaged (" + zip_file_strerror(file.get()) + ")");
        return bytes;
    }

private:
    zip_t *m_zip = nullptr;
};

// Names and attributes by their local names: writers differ in the prefixes they choose.
struct XmlHandlers
{
    std::function<void(std::string_view name, const char **attributes)> start = [](auto, auto) {};
    std::function<void(std::string_view name)> end = [](auto) {};
    std::function<void(std::string_view text)> text = [](auto) {};
};

std::string_view localName(const char *name)
{
    const std::string_view s(name);
    const std::size_t bar = s.rfind('|');
    return bar == std::string_view::npos ? s : s.substr(bar + 1);
}

std::string attribute(const char **attributes, std::string_view name)
{
    for (const char **a = attributes; *a; a += 2)
        if (localName(a[0]) == name)
            return a[1];
    return {};
}

// A handler's refusal must not unwind through expat: it is C, and an exception that skips its
// frames leaves memory of the parse unfreed (Debian 12's security update of expat does). The
// handler stops the parser instead, and the refusal is thrown once XML_Parse has returned.
struct XmlParse
{
    XML_Parser parser;
    XmlHandlers &handlers;
    std::exception_ptr refusal;
};

template <typename Call> void callHandler(void *data, const Call &call)
{
    auto *parse = static_cast<XmlParse *>(data);
    if (parse->refusal)
        return;
    try {
        call(parse->handlers);
    } catch (...) {
        parse->refusal = std::current_exception();
        XML_StopParser(parse->parser, XML_FALSE);
    }
}

void parseXml(const std::string &xml, const std::string &part, XmlHandlers &handlers)
{
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
        XML_ParserCreateNS(nullptr, '|'), XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    XmlParse parse{parser.get(), handlers, nullptr};
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(
        parser.get(),
        [](void *p, const XML_Char *name, const XML_Char **attributes) {
            callHandler(p, [&](XmlHandlers &h) { h.start(localName(name), attributes); });
        },
        [](void *p, const XML_Char *name) {
            callHandler(p, [&](XmlHandlers &h) { h.end(localName(name)); });
        });
    XML_SetCharacterDataHandler(parser.get(), [](void *p, const XML_Char *s, int length) {
        callHandler(p, [&](XmlHandlers &h) { h.text(std::string_view(s, std::size_t(length))); });
    });
    const XML_Status status = XML_Parse(parser.get(), xml.data(), int(xml.size()), XML_TRUE);
    if (parse.refusal)
        std::rethrow_exception(parse.refusal);
    if (status != XML_STATUS_OK)
        damaged("its part " + part + " is not well-formed XML (line " +
                std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
}

// Excel writes a character XML cannot hold, such as a carriage return, as _x000D_.
std::u16string unescaped(const std::string &utf8)
{
    const std::u16string text = fromUtf8(utf8);
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        bool escape =
            i + 7 <= text.size() && text[i] == u'_' && text[i + 1] == u'x' && text[i + 6] == u'_';
        for (std::size_t k = 2; escape && k < 6; ++k) {
            const char16_t c = text[i + k];
            const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                              : c >= u'A' && c <= u'F' ? c - u'A' + 10
                              : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                       : -1;
            escape = digit >= 0;
            value = value * 16 + unsigned(digit);
        }
        if (escape && !(value >= 0xD800 && value <= 0xDFFF)) {
            out += char16_t(value);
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
        out.byType.try_emplace(type.substr(type.rfind('/') + 1), target);
    };
    parseXml(*xml, part, handlers);
    return out;
}

// A relationship's target, relative to the folder of the part that has it.
std::string resolve(const std::string &from, const std::string &target)
{
    if (target.starts_with('/'))
        return target.substr(1);
    std::string folder = from.substr(0, from.rfind('/') + 1);
    std::string rest = target;
    while (rest.starts_with("../")) {
        rest.erase(0, 3);
        folder.erase(folder.rfind('/', folder.size() - 2) + 1);
    }
    return folder + rest;
}

std::vector<std::u16string> sharedStrings(Archive &archive, const std::string &part)
{
    std::vector<std::u16string> strings;
    const std::optional<std::string> xml = archive.part(part);
    if (!xml)
        return strings;
    std::string current;
    bool inText = false;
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
        if (name == "si")
            strings.push_back(unescaped(current));
        else if (name == "rPh")
            --phonetic;
        else if (name == "t")
            inText = false;
    };
    handlers.text = [&](std::string_view text) {
        if (inText)
            current += text;
    };
    parseXml(*xml, part, handlers);
    return strings;
}

// "C5" -> column 3; 0 when the reference has no letters.
int columnOf(const std::string &reference)
{
    int column = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
        if (column > 16384)
            return -1;
    }
    return column;
}

// A number as Excel calculates with it: 15 significant digits, so that 87.4 stays 87.4 even
// when a formula made it 87.39999999999999.
std::u16string numberText(const std::string &value)
{
    double number = 0;
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
    if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size())
        return fromUtf8(value);
    char buffer[32];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
    return fromUtf8(std::string_view(buffer, std::size_t(written.ptr - buffer)));
}

std::vector<Record> worksheetRows(const std::string &xml, const std::string &part,
                                  const std::vector<std::u16string> &strings)
{
    std::vector<Record> rows;
    std::string type;
    std::string value;
    std::string inlineText;
    int column = 0;
    bool inValue = false;
    bool inInline = false;
    bool inText = false;
    int phonetic = 0;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **attributes) {
        if (name == "row") {
            const std::string r = attribute(attributes, "r");
            int number = rows.empty() ? 1 : rows.back().line + 1;
            if (!r.empty() &&
                std::from_chars(r.data(), r.data() + r.size(), number).ec != std::errc())
                number = 0;
            if (number < 1 || number > 1048576 || (!rows.empty() && number <= rows.back().line))
                damaged("its worksheet " + part + " has rows out of order");
            rows.push_back({{}, number, true});
            column = 0;
        } else if (name == "c") {
            if (rows.empty())
                damaged("its worksheet " + part + " has a cell outside a row");
            const int named = columnOf(attribute(attributes, "r"));
            const int previous = column;
            column = named == 0 ? column + 1 : named;
            if (column < 1 || column <= previous)
                damaged("its worksheet " + part + " has cells out of order");
            type = attribute(attributes, "t");
            value.clear();
            inlineText.clear();
        } else if (name == "v") {
            inValue = true;
        } else if (name == "is") {
            inInline = true;
        } else if (name == "rPh") {
            ++phonetic;
        } else if (name == "t") {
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
            Record &row = rows.back();
            Cell cell;
            cell.index = std::size_t(column - 1);
            cell.line = row.line;
            cell.column = column;
            if (type == "s") {
                std::size_t index = 0;
                const auto parsed =
                    std::from_chars(value.data(), value.data() + value.size(), index);
                if (parsed.ec != std::errc() || index >= strings.size())
                    damaged("a cell on row " + std::to_string(row.line) +
                            " refers to a shared text that is not there");
                cell.text = strings[index];
            } else if (type == "inlineStr") {
                cell.text = unescaped(inlineText);
            } else if (type == "str" || type == "e" || type == "d") {
                cell.text = unescaped(value);
            } else if (type == "b") {
                cell.text = value == "1" ? u"TRUE" : u"FALSE";
            } else if (!value.empty()) {
                cell.text = numberText(value);
                cell.number = true;
            }
            row.fields.push_back(std::move(cell));
        }
    };
    handlers.text = [&](std::string_view text) {
        if (inValue)
            value += text;
        else if (inText)
            inlineText += text;
    };
    parseXml(xml, part, handlers);
    return rows;
}

// LibreOffice's own format (.ods): its first table, in content.xml.
const std::string kOdsType = "application/vnd.oasis.opendocument.spreadsheet";

int repeatOf(const char **attributes, std::string_view name)
{
    const std::string value = attribute(attributes, name);
    int count = 1;
    if (!value.empty() &&
        (std::from_chars(value.data(), value.data() + value.size(), count).ec != std::errc() ||
         count < 1))
        damaged("its content.xml repeats a row or cell " + value + " times");
    return count;
}

std::vector<Record> openDocumentRows(Archive &archive, std::vector<SheetWarning> &notes)
{
    const std::optional<std::string> xml = archive.part("content.xml");
    if (!xml)
        damaged("it has no content.xml");
    std::vector<Record> rows;
    std::vector<std::string> tables;
    int tableDepth = 0; // within the first table
    int line = 1;
    int rowRepeat = 1;
    Record row;
    std::size_t column = 0;
    int cellRepeat = 1;
    std::string type;
    std::string value;
    std::string text;
    bool inCell = false;
    int paragraphs = 0;
    int inParagraph = 0;
    int annotation = 0;
    // Repeats beyond two are copies of a row or cell already seen: they change no outcome, so
    // a sheet that repeats its empty rows to the millionth keeps nothing of them.
    constexpr int kCopiesKept = 2;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **attributes) {
        if (name == "table") {
            if (tableDepth > 0)
                ++tableDepth;
            else if (tables.empty())
                tableDepth = 1;
            if (tableDepth <= 1)
                tables.push_back(attribute(attributes, "name"));
            return;
        }
        if (tableDepth != 1 && !inCell)
            return;
        if (name == "table-row") {
            rowRepeat = repeatOf(attributes, "number-rows-repeated");
            row = {{}, line, true};
            column = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            cellRepeat = repeatOf(attributes, "number-columns-repeated");
            type = attribute(attributes, "value-type");
            value = attribute(attributes, "value");
            text.clear();
            inCell = true;
            paragraphs = 0;
        } else if (name == "annotation") {
            ++annotation;
        } else if (annotation > 0) {
            return;
        } else if (name == "p") {
            if (paragraphs++ > 0)
                text += '\n';
            ++inParagraph;
        } else if (name == "s") {
            text.append(std::size_t(std::min(repeatOf(attributes, "c"), 1 << 16)), ' ');
        } else if (name == "tab") {
            text += '\t';
        } else if (name == "line-break") {
            text += '\n';
        }
    };
    handlers.end = [&](std::string_view name) {
        if (name == "table" && tableDepth > 0) {
            --tableDepth;
        } else if (tableDepth != 1 && !inCell) {
        } else if (name == "annotation") {
            --annotation;
        } else if (name == "p" && annotation == 0) {
            --inParagraph;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell = false;
            Cell cell;
            cell.line = row.line;
            if (type == "float" || type == "percentage" || type == "currency") {
                cell.text = numberText(value);
                cell.number = true;
            } else {
                cell.text = fromUtf8(text);
            }
            if (!cell.text.empty())
                for (int k = 0; k < std::min(cellRepeat, kCopiesKept); ++k) {
                    cell.index = column + std::size_t(k);
                    cell.column = int(cell.index) + 1;
                    row.fields.push_back(cell);
                }
            column += std::size_t(cellRepeat);
            if (column > 16384)
                damaged("its first table is wider than a sheet can be");
        } else if (name == "table-row") {
            if (!row.fields.empty())
                for (int k = 0; k < std::min(rowRepeat, kCopiesKept); ++k) {
                    rows.push_back(row);
                    rows.back().line = line + k;
                    for (Cell &cell : rows.back().fields)
                        cell.line = line + k;
                }
            line += rowRepeat;
            if (line > 1048577)
                damaged("its first table is longer than a sheet can be");
        }
    };
    handlers.text = [&](std::string_view chars) {
        if (inCell && inParagraph > 0 && annotation == 0)
            text += chars;
    };
    parseXml(*xml, "content.xml", handlers);
    if (tables.empty())
        damaged("it holds no table");
    if (tables.size() > 1)
        notes.push_back({0, "read the first of the spreadsheet's " + std::to_string(tables.size()) +
                                " sheets, \"" + tables.front() + "\""});
    return rows;
}

} // namespace

bool isWorkbook(std::string_view bytes)
{
    return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06");
}

std::vector<Record> readWorkbook(std::string_view bytes, std::vector<SheetWarning> &notes)
{
    Archive archive(bytes);
    const std::string document =
        resolve("", relationships(archive, "_rels/.rels").byType["officeDocument"]);
    const std::string workbook = document.empty() ? "xl/workbook.xml" : document;
    const std::optional<std::string> workbookXml = archive.part(workbook);
    if (!workbookXml) {
        if (archive.part("mimetype").value_or("") == kOdsType)
            return openDocumentRows(archive, notes);
        damaged("it is a zip archive, but holds no workbook");
    }

    std::vector<std::pair<std::string, std::string>> sheets; // name, relationship id
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **attributes) {
        if (name == "sheet")
            sheets.emplace_back(attribute(attributes, "name"), attribute(attributes, "id"));
    };
    parseXml(*workbookXml, workbook, handlers);
    if (sheets.empty())
        damaged("its workbook has no worksheet");

    const std::string rels =
        resolve(workbook, "_rels/" + workbook.substr(workbook.rfind('/') + 1) + ".rels");
    Relationships links = relationships(archive, rels);
    const auto target = links.byId.find(sheets.front().second);
    if (target == links.byId.end())
        damaged("its first worksheet is not in the archive");
    const std::string sheet = resolve(workbook, target->second);
    const std::optional<std::string> sheetXml = archive.part(sheet);
    if (!sheetXml)
        damaged("its first worksheet " + sheet + " is not in the archive");
    const auto stringsTarget = links.byType.find("sharedStrings");
    const std::vector<std::u16string> strings =
        stringsTarget == links.byType.end()
            ? std::vector<std::u16string>{}
            : sharedStrings(archive, resolve(workbook, stringsTarget->second));
    if (sheets.size() > 1)
        notes.push_back({0, "read the first of the workbook's " + std::to_string(sheets.size()) +
                                " worksheets, \"" + sheets.front().first + "\""});
    return worksheetRows(*sheetXml, sheet, strings);
}

} // namespace records
