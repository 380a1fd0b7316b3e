#pragma once

#include "records/limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace records {

enum class Column { zhunkaozheng, xingming, shenfenzheng, chengji };

// One column's texts in read-only storage, as tablegen compiles them: slots of slotUnits units
// end to end, the text of row r at the start of slot r and lengths[r] units long. The scan
// finds a row's text by arithmetic, not through a pointer per cell.
struct ColumnTexts
{
    const char16_t *data = nullptr;
    std::size_t slotUnits = 0;
    const std::uint16_t *lengths = nullptr;

    bool operator==(const ColumnTexts &) const = default;
};

// A column of the table. Each cell refers to its row's slot in one ColumnTexts, which must
// outlive it; a cell never assigned reads as the empty text. Text and length stay in the
// read-only storage: filling the column reads none of it.
class Cells
{
public:
    static constexpr std::size_t size() { return kCapacity; }

    // Unchecked, like std::array; const, so that assigning to a cell through it does not
    // compile.
    const std::u16string_view operator[](std::size_t row) const
    {
        if (!m_assigned[row])
            return {};
        return {m_texts.data + row * m_texts.slotUnits, m_texts.lengths[row]};
    }

    // Cell `row` takes the text of slot `row`. Every cell of a column refers to the same
    // texts; assigning from others throws std::logic_error.
    void assign(std::size_t row, const ColumnTexts &texts);

    // Assigns cells 1 to kRowCount, in ascending order, their texts.
    void fill(const ColumnTexts &texts);

    bool operator==(const Cells &) const = default;

private:
    void refer(const ColumnTexts &texts);

    ColumnTexts m_texts;
    std::array<bool, kCapacity> m_assigned{};
};

// Four parallel columns; row r of the table is cell r of each. Row 0 and the rows after
// kRowCount stay empty for the whole run.
struct CandidateTable
{
    Cells zhunkaozheng;
    Cells xingming;
    Cells shenfenzheng;
    Cells chengji;

    // Throws std::out_of_range for a row outside 0 to kCapacity - 1.
    std::u16string_view cell(Column column, Row row) const;

    // The first row whose ID-card number and ticket number both equal the texts exactly.
    std::optional<Row> chazhao(std::u16string_view shenfenzhengText,
                               std::u16string_view zhunkaozhengText) const;
};

// Exact equality of two texts, as the lookup compares them. ID-card and ticket numbers share
// long prefixes and differ most in their last digits, so those are compared first, as one
// word: nearly every row of a scan is ruled out there, without the branch mispredicted on
// each row that a compare from the front costs.
inline bool sameText(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() >= 4) {
        std::uint64_t lastOfA, lastOfB;
        std::memcpy(&lastOfA, a.data() + a.size() - 4, sizeof lastOfA);
        std::memcpy(&lastOfB, b.data() + b.size() - 4, sizeof lastOfB);
        if (lastOfA != lastOfB)
            return false;
    }
    return a == b;
}

// The fill, generated from the score sheet. The query window calls them in this order while
// it loads.
void chushi(CandidateTable &table);  // xingming, then chengji
void chushi1(CandidateTable &table); // zhunkaozheng
void fillShenfenzheng(CandidateTable &table);

} // namespace records
