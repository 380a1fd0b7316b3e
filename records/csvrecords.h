#pragma once

// A CSV file as records: RFC 4180 quoting, CRLF, LF or lone CR line ends, and the separator
// (comma, tab or semicolon) with which its header names the four titles.

#include "records/scoresheet.h"
#include "records/sheetcells.h"

#include <string_view>
#include <vector>

namespace records::csvrecords {

// Hands each record to sink until it wants no more. Throws SheetError for a file that is not
// text in an encoding it was saved in, or not CSV.
void readCsv(std::string_view bytes, std::vector<SheetWarning> &notes,
             const sheetcells::RecordSink &sink);

} // namespace records::csvrecords
