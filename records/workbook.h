#pragma once

#include "records/scoresheet.h"
#include "records/sheetcells.h"

#include <string_view>
#include <vector>

namespace records {

// A zip archive, as an Excel workbook (.xlsx) and a LibreOffice spreadsheet (.ods) are.
bool isWorkbook(std::string_view bytes);

// An OLE compound file: an Excel 97-2003 workbook, a WPS .et file, or a workbook encrypted with
// a password; refused as the one it is.
bool isCompoundFile(std::string_view bytes);
[[noreturn]] void refuseCompoundFile(std::string_view bytes);

// Hands the rows of the workbook's roster sheet to sink, each with its row number as its line
// and with the cells that hold something, as the spreadsheet shows them. Throws SheetError for
// a file that is no readable workbook, or whose values cannot be known as shown.
void readWorkbook(std::string_view bytes, std::vector<SheetWarning> &notes,
                  const sheetcells::RecordSink &sink);

} // namespace records
