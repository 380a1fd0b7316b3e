#pragma once

#include "checks.h"
#include "records/scoresheet.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fuzzchecks {

using SheetReader = records::ScoreSheet (*)(std::string_view bytes, std::size_t maxRows);

struct SheetOutcome
{
    bool read = false;
    records::ScoreSheet sheet;
    int line = 0; // of the error, when not read
    int column = 0;
    std::string message;
};

inline SheetOutcome readOutcome(SheetReader read, std::string_view bytes, std::size_t maxRows)
{
    SheetOutcome outcome;
    try {
        outcome.sheet = read(bytes, maxRows);
        outcome.read = true;
    } catch (const records::SheetError &e) {
        outcome.line = e.line();
        outcome.column = e.column();
        outcome.message = e.what();
    } catch (const std::exception &e) {
        violated(std::string("the reader threw something other than SheetError: ") + e.what());
    } catch (...) {
        violated("the reader threw something other than an exception");
    }
    return outcome;
}

inline bool sameOutcome(const SheetOutcome &a, const SheetOutcome &b)
{
    if (a.read != b.read)
        return false;
    if (!a.read)
        return a.line == b.line && a.column == b.column && a.message == b.message;
    auto sameRow = [](const records::SheetRow &x, const records::SheetRow &y) {
        return x.shenfenzheng == y.shenfenzheng && x.zhunkaozheng == y.zhunkaozheng &&
               x.xingming == y.xingming && x.chengji == y.chengji && x.line == y.line;
    };
    auto sameWarning = [](const records::SheetWarning &x, const records::SheetWarning &y) {
        return x.line == y.line && x.message == y.message;
    };
    const records::ScoreSheet &s = a.sheet;
    const records::ScoreSheet &t = b.sheet;
    return std::equal(s.rows.begin(), s.rows.end(), t.rows.begin(), t.rows.end(), sameRow) &&
           std::equal(s.warnings.begin(), s.warnings.end(), t.warnings.begin(), t.warnings.end(),
                      sameWarning);
}

inline std::string describe(const SheetOutcome &o)
{
    if (o.read)
        return std::to_string(o.sheet.rows.size()) + " rows, " +
               std::to_string(o.sheet.warnings.size()) + " warnings";
    return "error at " + std::to_string(o.line) + ":" + std::to_string(o.column) + " (" +
           o.message + ")";
}

// Where the file's records start, found without the reader. Right only for a file it accepted:
// valid UTF-8, whose multi-byte forms hold no quote or line-end byte, and well-formed quoting,
// so every quote toggles and a line end outside quotes ends a record.
struct SheetLayout
{
    std::vector<int> recordLines;
    int lineCount = 1;
};

inline SheetLayout layoutOf(std::string_view bytes)
{
    SheetLayout layout;
    bool quoted = false;
    bool recordStarts = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (recordStarts) {
            layout.recordLines.push_back(layout.lineCount);
            recordStarts = false;
        }
        const char c = bytes[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            ++layout.lineCount;
            recordStarts = !quoted;
        }
    }
    return layout;
}

inline void checkOutcome(const SheetOutcome &o, std::size_t maxRows, const SheetLayout &layout)
{
    const std::string limit = " (limit " + std::to_string(maxRows) + " rows)";
    if (!o.read) {
        if (o.line < 1 || o.line > layout.lineCount || o.column < 0)
            violated("error position " + std::to_string(o.line) + ":" + std::to_string(o.column) +
                     " is outside the file's " + std::to_string(layout.lineCount) + " lines" +
                     limit);
        if (o.message.empty())
            violated("an error without a message" + limit);
        return;
    }

    const std::vector<records::SheetRow> &rows = o.sheet.rows;
    if (rows.empty() || rows.size() > maxRows)
        violated("a sheet of " + std::to_string(rows.size()) + " rows" + limit);
    // Every record after the header is a row, so a sheet that lost rows shows here.
    if (layout.recordLines.size() != rows.size() + 1)
        violated("the file has " + std::to_string(layout.recordLines.size()) +
                 " records but the sheet a header and " + std::to_string(rows.size()) + " rows" +
                 limit);
    std::unordered_set<std::u16string> ids;
    std::unordered_set<std::u16string> tickets;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const records::SheetRow &row = rows[i];
        const std::string where = "row " + std::to_string(i + 1) + limit;
        if (row.line != layout.recordLines[i + 1])
            violated(where + " says line " + std::to_string(row.line) + ", it starts on " +
                     std::to_string(layout.recordLines[i + 1]));
        if (row.shenfenzheng.empty() || row.zhunkaozheng.empty() || row.xingming.empty() ||
            row.chengji.empty())
            violated(where + " has an empty cell");
        if (!ids.insert(row.shenfenzheng).second)
            violated(where + " repeats an earlier ID-card number");
        if (!tickets.insert(row.zhunkaozheng).second)
            violated(where + " repeats an earlier ticket number");
    }
    for (const records::SheetWarning &w : o.sheet.warnings) {
        // Row lines increase, as their match with the layout showed.
        const bool onARow = std::ranges::binary_search(rows, w.line, {}, &records::SheetRow::line);
        if (!onARow || w.message.empty())
            violated("a warning for line " + std::to_string(w.line) +
                     ", which starts no row, or without a message");
    }
}

// Arbitrary bytes as a score sheet: a whole sheet or a SheetError, nothing in between; the same
// under a small row limit as long as the sheet fits it; the same with every line end made LF.
inline void checkScoreSheet(std::string_view bytes, SheetReader read = records::readScoreSheet)
{
    const SheetLayout layout = layoutOf(bytes);
    const SheetOutcome full = readOutcome(read, bytes, records::kMaxRows);
    checkOutcome(full, records::kMaxRows, layout);

    // The length varies with every insertion and deletion; a first byte is mostly a BOM.
    const std::size_t smallLimit = bytes.size() % 8;
    const SheetOutcome limited = readOutcome(read, bytes, smallLimit);
    checkOutcome(limited, smallLimit, layout);
    const std::string both = ": " + describe(full) + ", under a limit of " +
                             std::to_string(smallLimit) + " rows " + describe(limited);
    if (full.read && full.sheet.rows.size() <= smallLimit) {
        if (!sameOutcome(full, limited))
            violated("a sheet within the limit read differently" + both);
    } else if (full.read) {
        if (limited.read || limited.line != full.sheet.rows[smallLimit].line)
            violated("no error at the first row past the limit" + both);
    } else if (limited.read || limited.line > full.line) {
        // The first fault in file order stops the reading; the limit only adds one.
        violated("the limit moved the error later" + both);
    }

    // Without quotes no line end is inside a cell, so CR LF, LF and a lone CR must act alike.
    if (bytes.find('"') == std::string_view::npos && bytes.find('\r') != std::string_view::npos) {
        std::string lf;
        lf.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\r')
                lf += bytes[i];
            else if (i + 1 >= bytes.size() || bytes[i + 1] != '\n')
                lf += '\n';
        }
        const SheetOutcome unified = readOutcome(read, lf, records::kMaxRows);
        if (!sameOutcome(full, unified))
            violated("line ends made LF change the outcome: " + describe(full) + ", with LF " +
                     describe(unified));
    }
}

} // namespace fuzzchecks
