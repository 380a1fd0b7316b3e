#include "records/candidatetable.h"

#include <stdexcept>
#include <string>

namespace records {

namespace {

const Cells &columnCells(const CandidateTable &table, Column column)
{
    switch (column) {
    case Column::zhunkaozheng:
        return table.zhunkaozheng;
    case Column::xingming:
        return table.xingming;
    case Column::shenfenzheng:
        return table.shenfenzheng;
    case Column::chengji:
        break;
    }
    return table.chengji;
}

[[noreturn]] void throwOutOfRange(Row row)
{
    throw std::out_of_range("candidate table: row " + std::to_string(row) + " is outside 0 to " +
                            std::to_string(kCapacity - 1));
}

// Every read is tested against the capacity; the test is kept small so the scan stays cheap.
inline std::u16string_view checkedCell(const Cells &cells, Row row)
{
    if (row < 0 || row >= kCapacity) [[unlikely]]
        throwOutOfRange(row);
    return cells[static_cast<std::size_t>(row)];
}

} // namespace

void Cells::refer(const ColumnTexts &texts)
{
    if (m_texts.data && m_texts != texts)
        throw std::logic_error("candidate table: a column's cells refer to one set of texts");
    m_texts = texts;
}

void Cells::assign(std::size_t row, const ColumnTexts &texts)
{
    refer(texts);
    m_assigned[row] = true;
}

void Cells::fill(const ColumnTexts &texts)
{
    refer(texts);
    for (std::size_t row = 1; row <= std::size_t(kRowCount); ++row)
        m_assigned[row] = true;
}

std::u16string_view CandidateTable::cell(Column column, Row row) const
{
    return checkedCell(columnCells(*this, column), row);
}

std::optional<Row> CandidateTable::chazhao(std::u16string_view shenfenzhengText,
                                           std::u16string_view zhunkaozhengText) const
{
    for (Row position = 1; position <= kRowCount; ++position) {
        // Both comparisons for every row, so a query costs the same whichever number is wrong.
        const bool idMatches = sameText(checkedCell(shenfenzheng, position), shenfenzhengText);
        const bool ticketMatches = sameText(checkedCell(zhunkaozheng, position), zhunkaozhengText);
        if (idMatches && ticketMatches)
            return position;
    }
    return std::nullopt;
}

} // namespace records
