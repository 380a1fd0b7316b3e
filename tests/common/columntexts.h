#pragma once

#include "records/candidatetable.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A column's texts made at run time, row r's text from rows[r]: what no compiled sheet holds,
// such as a text in row 0 or one pair of numbers in two rows. It must outlive the cells that
// refer to it.
class TestTexts
{
public:
    explicit TestTexts(const std::vector<std::u16string> &rows)
    {
        for (const std::u16string &text : rows)
            m_slotUnits = std::max(m_slotUnits, text.size());
        m_units.resize(rows.size() * m_slotUnits);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::copy(rows[r].begin(), rows[r].end(), m_units.begin() + r * m_slotUnits);
            m_lengths.push_back(static_cast<std::uint16_t>(rows[r].size()));
        }
    }

    records::ColumnTexts texts() const { return {m_units.data(), m_slotUnits, m_lengths.data()}; }

private:
    std::size_t m_slotUnits = 0;
    std::vector<char16_t> m_units;
    std::vector<std::uint16_t> m_lengths;
};
