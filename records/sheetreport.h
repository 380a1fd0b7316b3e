#pragma once

// How the score-sheet reader's messages show what they are about: cells, lists of lines and
// columns, and the README sections that explain each refusal.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace records::sheetreport {

inline const std::string kSeeNumbers =
    "; see \"IDs and tickets that Excel turned into numbers\" in the README";
inline const std::string kSeeTyping = "; see \"Values a candidate cannot type\" in the README";
inline const std::string kSeeErrors = "; see \"Excel error values\" in the README";
inline const std::string kSeeLength = "; see \"Cells that are too long\" in the README";
inline const std::string kSeeLayout = "; see \"The layout of the sheet\" in the README";
inline const std::string kSeeSaving = "; see \"Saving the sheet\" in the README";
inline const std::string kSeeShown = "; see \"Numbers as the workbook shows them\" in the README";

inline const std::string kResave =
    "save the sheet again as \"CSV UTF-8 (逗号分隔)(*.csv)\", or build from "
    "the workbook (.xlsx) itself";
inline const std::string kExactTitles = "身份证号, 准考证号, 姓名 and 成绩";

std::string hex(unsigned value, int digits);

// A cell's text for a message: control characters spelt out, and a long text cut short.
std::string quoted(std::u16string_view text);

// Runs of consecutive numbers, first and last.
using Ranges = std::vector<std::pair<int, int>>;
void addToRanges(Ranges &ranges, int number); // numbers in increasing order
std::size_t rangeCount(const Ranges &ranges); // the numbers in them

// "5, 9, 12 to 14": lines of one kind, in one note.
std::string lineList(const Ranges &lines);

// "E", and "column E (5)", for the column of index 4.
std::string columnLetters(std::size_t index);
std::string columnName(std::size_t index);
// "columns E to G (5 to 7)", of indexes.
std::string columnList(const Ranges &indexes);

// "16.0 MiB"
std::string mebibytes(std::size_t bytes);

} // namespace records::sheetreport
