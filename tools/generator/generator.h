#pragma once

#include "records/scoresheet.h"

#include <filesystem>
#include <functional>
#include <string>

namespace generator {

// Exit statuses of the generators: the sheet refused, and the table not made for a reason that
// is not the sheet's, such as a full disk.
inline constexpr int kSheetRefused = 1;
inline constexpr int kNotMade = 3;

// Reads the score sheet at sheetPath and hands it to generate, with the line that records the
// SHA-256 of the bytes read; the table carries that line, so that the build can tell whether the
// sheet on disk is still the one it compiled. Notes, warnings and faults are reported the way
// compilers do (SHEET:LINE[:COLUMN]: error: ...), and on any failure `output` is removed, so
// that no stale table is compiled. Returns the exit status.
int run(const std::string &sheetPath, const std::filesystem::path &output,
        const std::function<void(const records::ScoreSheet &, const std::string &digestLine)>
            &generate);

// Writes through a temporary file, so that a failed run leaves no half-written table. With
// keepIfSame, an unchanged file keeps its time stamp and nothing recompiles. Throws
// std::runtime_error with the system's reason (no space left on the device, permission).
void writeAtomically(const std::filesystem::path &path, const std::string &text,
                     bool keepIfSame = false);

} // namespace generator
