#pragma once

#include "records/scoresheet.h"
#include "records/sheetcells.h"

#include <string_view>
#include <vector>

namespace records {

// A zip archive, as an Excel workbook (.xlsx) is.
bool isWorkbook(std::string_view bytes);

// The rows of the workbook's first worksheet, each with its row number as its line and with
// the cells that hold something. Throws SheetError for a file that is no readable workbook.
std::vector<sheetcells::Record> readWorkbook(std::string_view bytes,
                                             std::vector<SheetWarning> &notes);

} // namespace records
