#pragma once

// What the score-sheet reader makes of a file before it looks at any value: records of cells,
// each with its place, from a CSV file or from a workbook's worksheet.

#include <string>
#include <string_view>
#include <vector>

namespace records::sheetcells {

struct Cell
{
    std::u16string text;
    std::size_t index = 0; // the column in the table, from 0
    int line = 0;          // where the cell starts, for messages
    int column = 0;
    bool number = false; // a workbook's number cell, already turned into text
};

struct Record
{
    std::vector<Cell> fields; // by index; a CSV record has every index, a worksheet's row only
                              // the cells that are there
    int line = 0;
    bool sparse = false; // from a worksheet: an absent cell is an empty one
};

// Conversions through iconv; the input must be valid.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace records::sheetcells
