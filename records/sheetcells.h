#pragma once

// What the score-sheet reader makes of a file before it looks at any value: records of cells,
// each with its place, from a CSV file or from a workbook's worksheet; and the bounds that keep
// any file, however made, from taking more than a roster's time and memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace records::sheetcells {

// A roster of 1880 rows takes well under a megabyte in any form, pictures aside.
inline constexpr std::size_t kMaxSheetBytes = 16u << 20; // the file, and each part of a workbook
inline constexpr int kMaxXmlDepth = 256;                 // spreadsheets nest some ten deep
inline constexpr std::size_t kMaxColumns = 16384;        // a sheet's width, A to XFD
inline constexpr int kMaxSheetRows = 1048576;
// More than any value the table takes; what is beyond is only counted, for the messages.
inline constexpr std::size_t kCellUnitsKept = 1024;

// How a workbook shows a number cell; every other cell is text.
enum class Shown { Text, Number, Date, Time, Percentage, Currency, OtherFormat };

struct Cell
{
    std::u16string text;    // as the spreadsheet shows it, up to kCellUnitsKept units
    std::size_t length = 0; // of the whole text, in UTF-16 units
    std::size_t index = 0;  // the column in the table, from 0
    int line = 0;           // where the cell starts, for messages
    int column = 0;
    Shown shown = Shown::Text;
    std::u16string format;    // the number format, where shown is OtherFormat
    bool hidden = false;      // in a column the sheet hides
    bool textFormula = false; // a CSV cell written ="…", read as its text

    void setText(std::u16string_view value)
    {
        text = value.substr(0, kCellUnitsKept);
        length = value.size();
    }
    void append(char16_t c)
    {
        if (text.size() < kCellUnitsKept)
            text += c;
        ++length;
    }
};

struct Record
{
    std::vector<Cell> fields; // by index; a CSV record has every index, a worksheet's row only
                              // the cells that are there
    int line = 0;
    bool sparse = false; // from a worksheet: an absent cell is an empty one
};

// Takes the records of the sheet in file order; false once it needs no more.
using RecordSink = std::function<bool(Record &&)>;

// Conversions through iconv; the input must be valid.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace records::sheetcells
