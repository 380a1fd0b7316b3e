#include "records/scoresheet.h"

#include "records/cellrules.h"
#include "records/csvrecords.h"
#include "records/sheetcells.h"
#include "records/sheetreport.h"
#include "records/workbook.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace records {

SheetError::SheetError(int line, int column, const std::string &message)
    : SheetError(std::vector<SheetFault>{{line, column, message}})
{}

SheetError::SheetError(std::vector<SheetFault> faults)
    : std::runtime_error(faults.at(0).message), m_faults(std::move(faults))
{}

namespace {

using namespace cellrules;
using namespace sheetreport;
using sheetcells::Cell;
using sheetcells::Record;
using sheetcells::toUtf8;

struct Header
{
    std::map<std::size_t, std::size_t> fieldFor; // a titled column's index: its SheetRow field
    std::size_t width = 0;                       // the header's fields, titled or not
    std::size_t titledWidth = 0;                 // up to the last titled column
};

Header readHeader(const Record &header, std::vector<SheetWarning> &warnings)
{
    Header out;
    out.width = header.fields.empty() ? 0 : header.fields.back().index + 1;
    std::array<bool, kColumnCount> seen{};
    for (const Cell &f : header.fields) {
        const std::u16string_view title = trimmed(f.text);
        if (title.empty())
            continue;
        std::size_t k = 0;
        while (k < kColumnCount && kTitles[k] != title)
            ++k;
        if (k == kColumnCount) {
            if (std::all_of(kTitles.begin(), kTitles.end(), [&](std::u16string_view t) {
                    return title.find(t) != std::u16string_view::npos;
                }))
                throw SheetError(f.line, f.column,
                                 "the header holds the four titles, but not separated by commas, "
                                 "tabs or semicolons: " +
                                     kResave + kSeeSaving);
            throw SheetError(f.line, f.column,
                             "unknown column title " + quoted(f.text) +
                                 "; the header names exactly " + kExactTitles + kSeeLayout);
        }
        if (seen[k])
            throw SheetError(f.line, f.column,
                             "the column title " + quoted(title) + " appears twice" + kSeeLayout);
        if (title.size() != f.text.size())
            warnings.push_back({f.line, "the column title " + quoted(f.text) +
                                            " has spaces around it; read as " + toUtf8(title)});
        if (f.hidden)
            warnings.push_back({f.line, "the " + toUtf8(title) + " column, " + columnName(f.index) +
                                            ", is hidden in the sheet, and read all the same: "
                                            "show it and check its values"});
        seen[k] = true;
        out.fieldFor[f.index] = k;
        out.titledWidth = f.index + 1;
    }
    for (std::size_t k = 0; k < kColumnCount; ++k)
        if (!seen[k])
            throw SheetError(header.line, 0,
                             "the header has no column titled " + toUtf8(kTitles[k]) + kSeeLayout);
    return out;
}

// One record's row, or its faults. Untitled columns it has a cell in go to untitled.
std::optional<SheetRow> readRow(Record &record, const Header &header,
                                std::set<std::size_t> &untitled, Checked &checked)
{
    const std::string fieldCount = "the row has " + std::to_string(record.fields.size()) +
                                   " fields, the header has " + std::to_string(header.width) +
                                   kSeeLayout;
    if (!record.sparse && record.fields.size() < header.titledWidth) {
        checked.faults.push_back({record.line, 0, fieldCount});
        return std::nullopt;
    }
    std::array<Cell *, kColumnCount> cells{};
    for (Cell &f : record.fields) {
        if (const auto titled = header.fieldFor.find(f.index); titled != header.fieldFor.end()) {
            cells[titled->second] = &f;
            continue;
        }
        untitled.insert(f.index);
        if (f.text.empty())
            continue;
        if (!record.sparse && f.index >= header.width)
            checked.faults.push_back({record.line, 0, fieldCount});
        else
            checked.faults.push_back(
                {f.line, f.column,
                 columnName(f.index) + (f.hidden ? ", which the sheet hides," : "") +
                     " has no title, but holds " + quoted(f.text) + " here: " +
                     (f.hidden ? "show the column (取消隐藏) and delete it, or give it no values"
                               : "give it no values, or delete the column") +
                     kSeeLayout});
        return std::nullopt;
    }

    SheetRow row;
    row.line = record.line;
    const std::array<std::u16string *, kColumnCount> fields = {&row.shenfenzheng, &row.zhunkaozheng,
                                                               &row.xingming, &row.chengji};
    bool complete = true;
    for (const auto &[index, k] : header.fieldFor) {
        Cell *f = cells[k];
        if (!f || f->text.empty()) {
            checked.faults.push_back({f ? f->line : record.line, f ? f->column : int(index + 1),
                                      "the " + toUtf8(kTitles[k]) + " cell is empty" + kSeeLayout});
            complete = false;
            continue;
        }
        checkCell(k, *f, checked);
        *fields[k] = std::move(f->text);
    }
    if (!complete)
        return std::nullopt;
    return row;
}

// Takes the records in file order and keeps only the rows: a file holds no more than a
// roster's worth of anything after it is read.
class SheetAssembler
{
public:
    explicit SheetAssembler(std::size_t maxRows) : m_maxRows(maxRows) {}

    bool add(Record &&record)
    {
        if (!m_header) {
            findHeader(std::move(record));
            return true;
        }
        if (isEmpty(record)) {
            addToRanges(m_empty, record.line);
            return true;
        }
        if (std::optional<SheetRow> row = readRow(record, *m_header, m_untitled, m_checked))
            m_rows.push_back(std::move(*row));
        // Past the table's rows the sheet is refused anyway, and reading on would only pile up
        // more of the same.
        if (++m_dataRecords > m_maxRows) {
            m_cutAt = record.line;
            return false;
        }
        return true;
    }

    ScoreSheet finish(std::vector<SheetWarning> notes)
    {
        if (!m_header) {
            if (m_pending)
                readHeader(*m_pending, m_headerWarnings);
            throw SheetError(
                1, 0, "the file is empty: it needs a header row 身份证号,准考证号,姓名,成绩");
        }
        std::vector<SheetFault> &faults = m_checked.faults;
        refuseDuplicates(m_rows, faults);
        // Whether a column went through number cells is a judgement on the whole column.
        if (m_cutAt == 0)
            refuseZeroedIds(m_rows, faults);
        else
            faults.push_back({m_cutAt, 0,
                              "more than " + std::to_string(m_maxRows) +
                                  " candidates: the table holds no more rows"});
        if (!faults.empty()) {
            std::stable_sort(
                faults.begin(), faults.end(),
                [](const SheetFault &a, const SheetFault &b) { return a.line < b.line; });
            throw SheetError(std::move(faults));
        }
        if (m_rows.empty())
            throw SheetError(m_headerLine, 0, "the file has a header but no candidate rows");

        ScoreSheet sheet;
        sheet.notes = std::move(notes);
        const int lastLine = m_rows.back().line;
        Ranges between;
        Ranges after;
        for (const auto &[first, last] : m_empty) {
            if (first < lastLine)
                between.emplace_back(first, std::min(last, lastLine - 1));
            if (last > lastLine)
                after.emplace_back(std::max(first, lastLine + 1), last);
        }
        const auto lines = [](const Ranges &list) {
            return (rangeCount(list) == 1 ? "line " : "lines ") + lineList(list);
        };
        if (!between.empty())
            sheet.notes.push_back(
                {between.front().first, "skipped the empty rows on " + lines(between)});
        if (!after.empty())
            sheet.notes.push_back({after.front().first,
                                   "skipped the empty lines after the last row: " + lines(after)});
        if (!m_untitled.empty()) {
            Ranges columns;
            for (const std::size_t index : m_untitled)
                addToRanges(columns, int(index));
            sheet.notes.push_back(
                {m_headerLine, "skipped the columns without a title, empty in every row: column" +
                                   std::string(m_untitled.size() == 1 ? " " : "s ") +
                                   columnList(columns)});
        }
        sheet.rows = std::move(m_rows);
        sheet.warnings = std::move(m_headerWarnings);
        sheet.warnings.insert(sheet.warnings.end(), m_checked.warnings.begin(),
                              m_checked.warnings.end());
        return sheet;
    }

private:
    void findHeader(Record &&record)
    {
        if (m_pending) {
            if (namesAllTitles(record))
                throw SheetError(m_pending->line, 0,
                                 "the header row " + kExactTitles + " is on line " +
                                     std::to_string(record.line) +
                                     ", but it must be the first row: delete the rows above it" +
                                     kSeeLayout);
            // A first row without the four titles is always refused here.
            if (++m_lookedAhead == kRowsSearchedForHeader - 1)
                readHeader(*m_pending, m_headerWarnings);
            return;
        }
        if (isEmpty(record)) {
            addToRanges(m_empty, record.line);
            return;
        }
        if (!namesAllTitles(record)) {
            m_pending = std::move(record);
            return;
        }
        m_header = readHeader(record, m_headerWarnings);
        m_headerLine = record.line;
        for (const Cell &f : record.fields)
            if (!m_header->fieldFor.contains(f.index))
                m_untitled.insert(f.index);
    }

    std::size_t m_maxRows;
    std::optional<Header> m_header;
    int m_headerLine = 0;
    std::optional<Record> m_pending; // a first row without the titles, while rows below it
    int m_lookedAhead = 0;           // are searched for them
    std::vector<SheetWarning> m_headerWarnings;
    Ranges m_empty;
    std::set<std::size_t> m_untitled;
    Checked m_checked;
    std::vector<SheetRow> m_rows;
    std::size_t m_dataRecords = 0;
    int m_cutAt = 0; // the first row past the table's rows, where reading stopped
};

} // namespace

void refuseLargerThanASheet(std::uintmax_t size)
{
    if (size > sheetcells::kMaxSheetBytes)
        throw SheetError(0, 0,
                         "the file is " + mebibytes(std::size_t(size)) +
                             ", and the build reads no more than " +
                             mebibytes(sheetcells::kMaxSheetBytes) +
                             ", far more than a score sheet of " + std::to_string(kMaxRows) +
                             " candidates takes: check that this is the score sheet, and delete "
                             "what is not the roster, such as pictures, other sheets, and rows or "
                             "columns once used" +
                             kSeeSaving);
}

ScoreSheet readScoreSheet(std::string_view bytes, std::size_t maxRows)
{
    refuseLargerThanASheet(bytes.size());
    if (isCompoundFile(bytes))
        refuseCompoundFile(bytes);
    SheetAssembler assembler(maxRows);
    std::vector<SheetWarning> notes;
    const sheetcells::RecordSink sink = [&](Record &&record) {
        return assembler.add(std::move(record));
    };
    if (isWorkbook(bytes))
        readWorkbook(bytes, notes, sink);
    else
        csvrecords::readCsv(bytes, notes, sink);
    return assembler.finish(std::move(notes));
}

} // namespace records
