#include "records/candidatetable.h"

#include <algorithm>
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
    if (row < 0 || row >= kCapacity)
        throwOutOfRange(row);
    return columnCells(*this, column)[static_cast<std::size_t>(row)];
}

std::optional<Row> CandidateTable::chazhao(std::u16string_view shenfenzhengText,
                                           std::u16string_view zhunkaozhengText) const
{
    // Every row read is within the capacity, tested once for the whole scan: a row count past
    // it ends the scan there, after the rows before it, as reading that row would.
    const auto last = static_cast<std::size_t>(std::min<Row>(kRowCount, kCapacity - 1));
    for (std::size_t row = 1; row <= last; ++row) {
        // Both comparisons for every row, so a query costs the same whichever number is wrong.
        const bool idMatches = sameText(shenfenzheng[row], shenfenzhengText);
        const bool ticketMatches = sameText(zhunkaozheng[row], zhunkaozhengText);
        if (idMatches && ticketMatches)
            return static_cast<Row>(row);
    }
    if (kRowCount >= kCapacity)
        throwOutOfRange(kCapacity);
    return std::nullopt;
}

} // namespace records
