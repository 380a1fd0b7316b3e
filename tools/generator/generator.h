#pragma once

#include "records/scoresheet.h"

#include <filesystem>
#include <functional>
#include <string>

namespace generator {

// Reads the score sheet at sheetPath and hands it to generate. Notes, warnings and faults are
// reported the way compilers do (SHEET:LINE[:COLUMN]: error: ...), and on a fault `output` is
// removed, so that no stale table is compiled. Returns the exit status.
int run(const std::string &sheetPath, const std::filesystem::path &output,
        const std::function<void(const records::ScoreSheet &)> &generate);

// Writes through a temporary file, so that a failed run leaves no half-written table. With
// keepIfSame, an unchanged file keeps its time stamp and nothing recompiles.
void writeAtomically(const std::filesystem::path &path, const std::string &text,
                     bool keepIfSame = false);

} // namespace generator
