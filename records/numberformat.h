#pragma once

// A workbook's number cell as the spreadsheet shows it, from its value and the code of its
// number format ("General", "0.0", "yyyy/m/d", ...).

#include "records/sheetcells.h"

#include <string>
#include <string_view>

namespace records::numberformat {

// The code of a built-in format, as a Chinese Excel shows it; empty for an id it does not know.
std::u16string builtinCode(int id);

// The value with Excel's 15 significant digits: 87.4, not 87.39999999999999.
std::u16string generalText(double value);

// Whether a number's text shows it as an amount of money.
bool hasCurrencySign(std::u16string_view text);

// Sets the cell's text and shown kind; the serial numbers of dates count from 1900, or from
// 1904 in a workbook that says so.
void show(double value, std::u16string_view code, bool date1904, sheetcells::Cell &cell);

} // namespace records::numberformat
