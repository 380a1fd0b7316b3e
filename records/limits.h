#pragma once

#include <cstddef>
#include <cstdint>

namespace records {

// A row number, as the table and the lookup count them.
using Row = std::int16_t;

// Cells 0 to 1880 in every column; data rows start at 1, so at most 1880 candidates fit.
inline constexpr Row kCapacity = 1881;
inline constexpr Row kMaxRows = kCapacity - 1;

// The longest 姓名 and 成绩 the score sheet accepts, in UTF-16 units.
inline constexpr std::size_t kMaxXingmingUnits = 64;
inline constexpr std::size_t kMaxChengjiUnits = 16;

// 1 to kMaxRows. Defined by the table's generated part, so the table's code is compiled once,
// whatever sheet it is linked with.
extern const Row kRowCount;

} // namespace records
