#pragma once

// What the two workbook formats share beyond their archive: the choice of the sheet to read,
// and the refusal of formulas whose values were never saved.

#include "records/archive.h"
#include "records/scoresheet.h"
#include "records/sheetcells.h"

#include <optional>
#include <string>
#include <vector>

namespace records::workbookformats {

struct SheetInfo
{
    std::string name;
    std::string hidden; // "hidden", "very hidden", or empty for a visible sheet
    std::optional<sheetcells::Record> firstRow; // the first that holds anything
};

// The roster: the only visible sheet, or the only visible one whose first row holds the four
// titles. Notes what it chose among several; refuses when it cannot tell.
std::size_t chooseSheet(const std::vector<SheetInfo> &sheets, std::vector<SheetWarning> &notes);

// The formula cells of the sheet read, for a refusal of the whole workbook.
struct Formulas
{
    std::size_t count = 0;
    std::size_t withoutValue = 0;
    std::string first;             // where the first formula is, such as E2
    std::string firstWithoutValue; // and the first without a value
    void add(const std::string &where, bool hasValue);
};
void refuseUncalculated(const Formulas &formulas, bool recalculatedOnOpening);

void readOpenDocument(archive::Archive &archive, std::vector<SheetWarning> &notes,
                      const sheetcells::RecordSink &sink);

} // namespace records::workbookformats
