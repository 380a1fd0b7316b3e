// LibreOffice's own format (.ods): its tables, in content.xml.

#include "records/cellrules.h"
#include "records/numberformat.h"
#include "records/sheetreport.h"
#include "records/workbookformats.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>

namespace records::workbookformats {

namespace {

using archive::attribute;
using archive::damaged;
using sheetcells::Cell;
using sheetcells::Record;
using sheetcells::Shown;

// A cell's text as it is parsed; what is beyond kCellUnitsKept is only counted, so that a few
// bytes that repeat a space a billion times stay a few bytes.
class CellText
{
public:
    void clear()
    {
        m_kept.clear();
        m_more = 0;
        m_full = false;
    }
    void append(std::string_view utf8)
    {
        if (!m_full && m_kept.size() + utf8.size() <= sheetcells::kCellUnitsKept) {
            m_kept += utf8;
            return;
        }
        std::size_t cut = m_full ? 0 : sheetcells::kCellUnitsKept - m_kept.size();
        while (cut > 0 && (std::uint8_t(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        m_kept += utf8.substr(0, cut);
        m_full = true;
        for (const char c : utf8.substr(cut))
            m_more += ((std::uint8_t(c) & 0xC0) != 0x80) + (std::uint8_t(c) >= 0xF0);
    }
    void appendSpaces(std::uint64_t count)
    {
        for (; count > 0 && !m_full && m_kept.size() < sheetcells::kCellUnitsKept; --count)
            m_kept += ' ';
        m_full = m_full || count > 0;
        m_more += count;
    }
    bool empty() const { return m_kept.empty() && m_more == 0; }
    void setIn(Cell &cell, bool trim) const
    {
        std::u16string text = sheetcells::fromUtf8(m_kept);
        if (trim && m_more == 0)
            text = std::u16string(cellrules::trimmed(text));
        cell.setText(text);
        cell.length = std::size_t(text.size() + m_more);
    }

private:
    std::string m_kept;
    std::uint64_t m_more = 0;
    bool m_full = false;
};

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

// Every row of every table, to sink(table, record) until it returns false; each table's name
// and visibility into tables, and the formulas of one of them into formulas.
void contentRows(const std::string &xml, std::vector<SheetInfo> &tables, std::size_t formulasOf,
                 Formulas &formulas, const std::function<bool(std::size_t table, Record &&)> &sink)
{
    std::set<std::string> hiddenStyles;
    std::string style; // the table style being read
    int tableDepth = 0;
    std::vector<std::pair<std::size_t, std::size_t>> hiddenColumns;
    std::size_t columnCursor = 0;
    int line = 1;
    int rowRepeat = 1;
    Record row;
    std::size_t column = 0;
    int cellRepeat = 1;
    std::string type;
    std::string value;
    CellText text;
    bool inCell = false;
    int paragraphs = 0;
    int inParagraph = 0;
    int annotation = 0;
    // Repeats beyond two are copies of a row or cell already seen: they change no outcome, so
    // a sheet that repeats its empty rows to the millionth keeps nothing of them.
    constexpr int kCopiesKept = 2;
    archive::XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char **attributes) {
        if (tableDepth == 0 && name == "style" && attribute(attributes, "family") == "table") {
            style = attribute(attributes, "name");
        } else if (tableDepth == 0 && name == "table-properties" &&
                   attribute(attributes, "display") == "false") {
            hiddenStyles.insert(style);
        }
        if (name == "table") {
            if (tableDepth++ > 0)
                return;
            tables.push_back(
                {attribute(attributes, "name"),
                 hiddenStyles.contains(attribute(attributes, "style-name")) ? "hidden" : "",
                 std::nullopt});
            hiddenColumns.clear();
            columnCursor = 0;
            line = 1;
            return;
        }
        if (tableDepth != 1 && !inCell)
            return;
        if (name == "table-column") {
            const std::size_t repeat = std::size_t(repeatOf(attributes, "number-columns-repeated"));
            if (attribute(attributes, "visibility") == "collapse")
                hiddenColumns.emplace_back(columnCursor, columnCursor + repeat - 1);
            columnCursor = std::min(columnCursor + repeat, sheetcells::kMaxColumns);
        } else if (name == "table-row") {
            rowRepeat = repeatOf(attributes, "number-rows-repeated");
            row = {{}, line, true};
            column = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            cellRepeat = repeatOf(attributes, "number-columns-repeated");
            type = attribute(attributes, "value-type");
            value = attribute(attributes, "value");
            if (tables.size() - 1 == formulasOf && !attribute(attributes, "formula").empty())
                formulas.add(sheetreport::columnLetters(column) + std::to_string(line),
                             !type.empty());
            text.clear();
            inCell = true;
            paragraphs = 0;
        } else if (name == "annotation") {
            ++annotation;
        } else if (annotation > 0) {
            return;
        } else if (name == "p") {
            if (paragraphs++ > 0)
                text.append("\n");
            ++inParagraph;
        } else if (name == "s") {
            text.appendSpaces(std::uint64_t(repeatOf(attributes, "c")));
        } else if (name == "tab") {
            text.append("\t");
        } else if (name == "line-break") {
            text.append("\n");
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
            const bool number = type == "float";
            if (number && text.empty()) {
                double v = 0;
                std::from_chars(value.data(), value.data() + value.size(), v);
                cell.setText(numberformat::generalText(v));
            } else {
                text.setIn(cell, !type.empty() && type != "string");
            }
            cell.shown = type == "currency" || (number && numberformat::hasCurrencySign(cell.text))
                             ? Shown::Currency
                         : number               ? Shown::Number
                         : type == "percentage" ? Shown::Percentage
                         : type == "date"       ? Shown::Date
                         : type == "time"       ? Shown::Time
                                                : Shown::Text;
            if (column + std::size_t(cellRepeat) > sheetcells::kMaxColumns)
                damaged("its table \"" + tables.back().name + "\" is wider than a sheet can be");
            if (cell.length > 0)
                for (int k = 0; k < std::min(cellRepeat, kCopiesKept); ++k) {
                    cell.index = column + std::size_t(k);
                    cell.column = int(cell.index) + 1;
                    cell.hidden =
                        std::any_of(hiddenColumns.begin(), hiddenColumns.end(), [&](const auto &r) {
                            return cell.index >= r.first && cell.index <= r.second;
                        });
                    row.fields.push_back(cell);
                }
            column += std::size_t(cellRepeat);
        } else if (name == "table-row") {
            if (rowRepeat > sheetcells::kMaxSheetRows + 1 - line)
                damaged("its table \"" + tables.back().name + "\" is longer than a sheet can be");
            if (!row.fields.empty())
                for (int k = 0; k < std::min(rowRepeat, kCopiesKept); ++k) {
                    Record copy = row;
                    copy.line = line + k;
                    for (Cell &cell : copy.fields)
                        cell.line = line + k;
                    if (!sink(tables.size() - 1, std::move(copy))) {
                        handlers.stop = true;
                        return;
                    }
                }
            line += rowRepeat;
        }
    };
    handlers.text = [&](std::string_view chars) {
        if (inCell && inParagraph > 0 && annotation == 0)
            text.append(chars);
    };
    archive::parseXml(xml, "content.xml", handlers);
}

} // namespace

void readOpenDocument(archive::Archive &archive, std::vector<SheetWarning> &notes,
                      const sheetcells::RecordSink &sink)
{
    if (archive.part("META-INF/manifest.xml").value_or("").find("encryption-data") !=
        std::string::npos)
        throw SheetError(0, 0,
                         "the spreadsheet is protected by a password (encrypted), and the build "
                         "cannot read it: in LibreOffice, 文件 → 另存为, untick 使用密码保存 (Save "
                         "with password), and save again" +
                             sheetreport::kSeeSaving);
    const std::optional<std::string> xml = archive.part("content.xml");
    if (!xml)
        damaged("it has no content.xml");

    std::vector<SheetInfo> tables;
    Formulas formulas;
    contentRows(*xml, tables, SIZE_MAX, formulas, [&](std::size_t table, Record &&record) {
        if (!tables[table].firstRow && !cellrules::isEmpty(record))
            tables[table].firstRow = std::move(record);
        return true;
    });
    if (tables.empty())
        damaged("it holds no table");
    const std::size_t chosen = chooseSheet(tables, notes);

    tables.clear();
    try {
        contentRows(*xml, tables, chosen, formulas, [&](std::size_t table, Record &&record) {
            if (table == chosen)
                return sink(std::move(record));
            return table < chosen;
        });
    } catch (const SheetError &) {
        refuseUncalculated(formulas, false);
        throw;
    }
    refuseUncalculated(formulas, false);
}

} // namespace records::workbookformats
