#pragma once

#include "checks.h"
#include "records/scoresheet.h"

#include <iconv.h>

#include <algorithm>
#include <optional>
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
    bool cut = false; // the reading stopped at the first row past the limit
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
        outcome.cut = std::ranges::any_of(e.faults(), [](const records::SheetFault &f) {
            return f.message.starts_with("more than ") &&
                   f.message.ends_with(" candidates: the table holds no more rows");
        });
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
                      sameWarning) &&
           std::equal(s.notes.begin(), s.notes.end(), t.notes.begin(), t.notes.end(), sameWarning);
}

inline std::string describe(const SheetOutcome &o)
{
    if (o.read)
        return std::to_string(o.sheet.rows.size()) + " rows, " +
               std::to_string(o.sheet.warnings.size()) + " warnings";
    return "error at " + std::to_string(o.line) + ":" + std::to_string(o.column) + " (" +
           o.message + ")";
}

// The records of a CSV file, found without the reader: where each starts and whether it holds
// anything. Right only for a file it accepted, in UTF-8 or GB18030 (whose multi-byte forms hold
// no quote, separator or line-end byte), with well-formed quoting.
struct SheetLayout
{
    std::vector<int> recordLines;
    std::vector<int> filledLines; // records with a field that is not empty
    int lineCount = 1;
};

inline SheetLayout layoutOf(std::string_view bytes, char separator)
{
    SheetLayout layout;
    bool quoted = false;
    bool recordStarts = true;
    bool filled = false;
    bool fieldStarts = true;
    std::string field; // its text, quotes undone; ="" is Excel's way of writing nothing
    auto endField = [&] {
        filled = filled || (!field.empty() && field != "=\"\"");
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        if (filled)
            layout.filledLines.push_back(layout.recordLines.back());
        filled = false;
        recordStarts = true;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (recordStarts) {
            layout.recordLines.push_back(layout.lineCount);
            recordStarts = false;
            fieldStarts = true;
        }
        const char c = bytes[i];
        const bool lineEnd = c == '\r' || c == '\n';
        if (lineEnd) {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            ++layout.lineCount;
        }
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (lineEnd) {
            endRecord();
        } else if (c == separator) {
            endField();
            fieldStarts = true;
        } else if (c == '"' && fieldStarts) {
            quoted = true;
            fieldStarts = false;
        } else {
            field += c;
            fieldStarts = false;
        }
    }
    if (!recordStarts)
        endRecord();
    return layout;
}

// Conversions with iconv, or nothing for a text it cannot convert.
inline std::optional<std::string> converted(std::string_view text, const char *from, const char *to)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        violated(std::string("iconv cannot convert from ") + from + " to " + to);
    std::string out(text.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(text.data());
    std::size_t inLeft = text.size();
    char *o = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != std::size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

inline bool isWorkbookInput(std::string_view bytes)
{
    return bytes.starts_with("PK");
}

// The file as UTF-8 or GB18030, in which the layout can be found byte by byte; nothing for a
// workbook or a file that is not valid UTF-16.
inline std::optional<std::string> byteView(std::string_view bytes)
{
    if (isWorkbookInput(bytes))
        return std::nullopt;
    if (bytes.starts_with("\xFF\xFE"))
        return converted(bytes.substr(2), "UTF-16LE", "UTF-8");
    if (bytes.starts_with("\xFE\xFF"))
        return converted(bytes.substr(2), "UTF-16BE", "UTF-8");
    return std::string(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
}

inline void checkOutcome(const SheetOutcome &o, std::size_t maxRows,
                         const std::optional<std::string> &view)
{
    const std::string limit = " (limit " + std::to_string(maxRows) + " rows)";
    if (!o.read) {
        const int lines = view ? layoutOf(*view, ',').lineCount : 1 << 20; // a workbook's rows
        if (o.line < 0 || o.line > lines || o.column < 0 || (view && o.line == 0 && o.column > 0))
            violated("error position " + std::to_string(o.line) + ":" + std::to_string(o.column) +
                     " is outside the file's " + std::to_string(lines) + " lines" + limit);
        if (o.message.empty())
            violated("an error without a message" + limit);
        return;
    }

    const std::vector<records::SheetRow> &rows = o.sheet.rows;
    if (rows.empty() || rows.size() > maxRows)
        violated("a sheet of " + std::to_string(rows.size()) + " rows" + limit);
    std::vector<int> rowLines;
    for (const records::SheetRow &row : rows)
        rowLines.push_back(row.line);
    if (!std::ranges::is_sorted(rowLines) || std::ranges::adjacent_find(rowLines) != rowLines.end())
        violated("row lines do not increase" + limit);
    int headerLine = 0;
    if (view) {
        // The first record that holds anything is the header, every later one a row: a sheet
        // that lost a row, or kept an empty one, shows here.
        bool matched = false;
        for (const char separator : {',', '\t', ';'}) {
            const std::vector<int> filled = layoutOf(*view, separator).filledLines;
            if (!filled.empty() &&
                std::equal(filled.begin() + 1, filled.end(), rowLines.begin(), rowLines.end())) {
                matched = true;
                headerLine = filled.front();
            }
        }
        if (!matched)
            violated("the file's filled records after the first are not the sheet's " +
                     std::to_string(rows.size()) + " rows" + limit);
    }
    std::unordered_set<std::u16string> ids;
    std::unordered_set<std::u16string> tickets;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const records::SheetRow &row = rows[i];
        const std::string where = "row " + std::to_string(i + 1) + limit;
        if (row.shenfenzheng.empty() || row.zhunkaozheng.empty() || row.xingming.empty() ||
            row.chengji.empty())
            violated(where + " has an empty cell");
        if (!ids.insert(row.shenfenzheng).second)
            violated(where + " repeats an earlier ID-card number");
        if (!tickets.insert(row.zhunkaozheng).second)
            violated(where + " repeats an earlier ticket number");
    }
    for (const records::SheetWarning &w : o.sheet.warnings) {
        const bool onARow = std::ranges::binary_search(rowLines, w.line);
        if (!(onARow || (view && w.line == headerLine) || !view) || w.message.empty())
            violated("a warning for line " + std::to_string(w.line) +
                     ", which starts no row, or without a message");
    }
    for (const records::SheetWarning &n : o.sheet.notes)
        if (n.line < 0 || n.message.empty())
            violated("a note for line " + std::to_string(n.line) + ", or without a message");
}

inline void expectSame(const SheetOutcome &a, const SheetOutcome &b, const std::string &what)
{
    if (!sameOutcome(a, b))
        violated(what + " changes the outcome: " + describe(a) + ", then " + describe(b));
}

// Arbitrary bytes as a score sheet: a whole sheet or a SheetError, nothing in between; the same
// under a small row limit as long as the sheet fits it; the same with every line end made LF,
// saved in another encoding, or separated by tabs instead of commas.
inline void checkScoreSheet(std::string_view bytes, SheetReader read = records::readScoreSheet)
{
    const std::optional<std::string> view = byteView(bytes);
    const SheetOutcome full = readOutcome(read, bytes, records::kMaxRows);
    checkOutcome(full, records::kMaxRows, view);

    // The length varies with every insertion and deletion; a first byte is mostly a BOM.
    const std::size_t smallLimit = bytes.size() % 8;
    const SheetOutcome limited = readOutcome(read, bytes, smallLimit);
    checkOutcome(limited, smallLimit, view);
    const std::string both = ": " + describe(full) + ", under a limit of " +
                             std::to_string(smallLimit) + " rows " + describe(limited);
    if (full.read && full.sheet.rows.size() <= smallLimit) {
        if (!sameOutcome(full, limited))
            violated("a sheet within the limit read differently" + both);
    } else if (full.read) {
        if (limited.read || limited.line != full.sheet.rows[smallLimit].line)
            violated("no error at the first row past the limit" + both);
    } else if (limited.read || (limited.line > full.line && !limited.cut)) {
        // Every fault of the rows read is reported; the limit adds one and ends the reading,
        // which leaves out only what is found after it.
        violated("the limit moved the error later" + both);
    }
    if (isWorkbookInput(bytes))
        return;

    // Without quotes no line end is inside a cell, so CR LF, LF and a lone CR must act alike.
    const bool quotes = bytes.find('"') != std::string_view::npos;
    if (!quotes && bytes.find('\r') != std::string_view::npos && !bytes.starts_with("\xFF\xFE") &&
        !bytes.starts_with("\xFE\xFF")) {
        std::string lf;
        lf.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\r')
                lf += bytes[i];
            else if (i + 1 >= bytes.size() || bytes[i + 1] != '\n')
                lf += '\n';
        }
        expectSame(full, readOutcome(read, lf, records::kMaxRows), "making line ends LF");
    }

    // A UTF-8 file saved again as UTF-16 is the same sheet; as GB18030 too, once it is read.
    const bool utf8Bom = bytes.starts_with("\xEF\xBB\xBF");
    const std::string_view text = utf8Bom ? bytes.substr(3) : bytes;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
        !converted(text, "UTF-8", "UTF-16LE"))
        return;
    if (const std::optional<std::string> utf16 = converted(text, "UTF-8", "UTF-16LE"))
        expectSame(full, readOutcome(read, "\xFF\xFE" + *utf16, records::kMaxRows),
                   "saving as UTF-16LE");
    if (!full.read)
        return;
    if (const std::optional<std::string> gb = converted(text, "UTF-8", "GB18030")) {
        SheetOutcome expected = full;
        expected.sheet.notes.insert(expected.sheet.notes.begin(),
                                    {0, "read as GB18030 (GBK), the encoding of Excel's plain "
                                        "\"CSV\" on Chinese Windows"});
        expectSame(expected, readOutcome(read, *gb, records::kMaxRows), "saving as GB18030");
    }
    // Separated by commas for certain when no other separator occurs at all.
    if (!quotes && text.find_first_of("\t;") == std::string_view::npos) {
        std::string tabs(text);
        std::ranges::replace(tabs, ',', '\t');
        expectSame(full, readOutcome(read, tabs, records::kMaxRows), "separating by tabs");
    }
}

} // namespace fuzzchecks
