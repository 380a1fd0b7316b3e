#pragma once

#include "records/limits.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace records {

enum class Column { zhunkaozheng, xingming, shenfenzheng, chengji };

// Four parallel columns; row r of the table is cell r of each. Row 0 and the rows after
// kRowCount stay empty for the whole run.
struct CandidateTable
{
    using Cells = std::array<std::u16string, kCapacity>;

    Cells zhunkaozheng;
    Cells xingming;
    Cells shenfenzheng;
    Cells chengji;

    // Throws std::out_of_range for a row outside 0 to kCapacity - 1.
    const std::u16string &cell(Column column, Row row) const;

    // The first row whose ID-card number and ticket number both equal the texts exactly.
    std::optional<Row> chazhao(std::u16string_view shenfenzhengText,
                               std::u16string_view zhunkaozhengText) const;
};

// The fill, generated from the score sheet as straight-line assignments. The query window
// calls them in this order while it loads.
void chushi(CandidateTable &table);  // xingming, then chengji
void chushi1(CandidateTable &table); // zhunkaozheng
void fillShenfenzheng(CandidateTable &table);

} // namespace records
