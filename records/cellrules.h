#pragma once

// What the score-sheet reader asks of the titles and of each cell: the rules that make a row
// one a candidate can find, and those that tell an odd value from a wrong one.

#include "records/scoresheet.h"
#include "records/sheetcells.h"

#include <array>
#include <string_view>
#include <vector>

namespace records::cellrules {

inline constexpr std::size_t kColumnCount = 4;

// Order of the fields in SheetRow; the header may name them in any order.
inline constexpr std::array<std::u16string_view, kColumnCount> kTitles = {u"身份证号", u"准考证号",
                                                                          u"姓名", u"成绩"};
inline constexpr std::size_t kId = 0;
inline constexpr std::size_t kTicket = 1;
inline constexpr std::size_t kName = 2;
inline constexpr std::size_t kScore = 3;

bool isControl(char16_t c);
bool isSpace(char16_t c);
std::u16string_view trimmed(std::u16string_view s);
bool isEmpty(const sheetcells::Record &record);
bool namesAllTitles(const sheetcells::Record &record);
// A header row with a banner above it is still easy to tell, so look a few rows down.
inline constexpr int kRowsSearchedForHeader = 10;

struct Checked
{
    std::vector<SheetFault> faults;
    std::vector<SheetWarning> warnings;
};

// The cell of column k (kId...kScore); each cell gets at most one message.
void checkCell(std::size_t k, const sheetcells::Cell &cell, Checked &out);

// Faults that only the whole column shows.
void refuseZeroedIds(const std::vector<SheetRow> &rows, std::vector<SheetFault> &faults);
void refuseDuplicates(const std::vector<SheetRow> &rows, std::vector<SheetFault> &faults);

} // namespace records::cellrules
