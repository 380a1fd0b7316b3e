#pragma once

#include "records/limits.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// One candidate as the score sheet gives it, every text in UTF-16 and exactly as supplied.
struct SheetRow
{
    std::u16string shenfenzheng;
    std::u16string zhunkaozheng;
    std::u16string xingming;
    std::u16string chengji;
    int line = 0; // where the row starts in the file (a workbook's row number), counting from 1
};

// A warning or a note about one line; line 0 is about the whole file.
struct SheetWarning
{
    int line = 0;
    std::string message;
};

struct ScoreSheet
{
    std::vector<SheetRow> rows;         // in table order: rows[0] becomes row 1
    std::vector<SheetWarning> warnings; // values that may keep a candidate from being found
    std::vector<SheetWarning> notes;    // what was read how, and what was skipped as empty
};

struct SheetFault
{
    int line = 0;
    int column = 0; // 0 where no single column is at fault
    std::string message;
};

// The faults that stop the build, in file order: no table is made from the file. The first
// is also what line(), column() and what() give.
class SheetError : public std::runtime_error
{
public:
    SheetError(int line, int column, const std::string &message);
    explicit SheetError(std::vector<SheetFault> faults); // not empty
    int line() const { return m_faults.front().line; }
    int column() const { return m_faults.front().column; }
    const std::vector<SheetFault> &faults() const { return m_faults; }

private:
    std::vector<SheetFault> m_faults;
};

// Reads a score sheet: a workbook (Excel's .xlsx or LibreOffice's .ods: the roster's sheet, each
// value as the spreadsheet shows it), or a CSV file in UTF-8 (with or without a byte-order
// mark), UTF-16 with a byte-order mark, or GB18030, separated by commas, tabs or semicolons, with
// RFC 4180 quoting and CRLF, LF or CR line ends. The first row that is not empty names the
// columns 身份证号, 准考证号, 姓名 and 成绩 in any order; it decides the encoding and the
// separator. Empty rows and untitled empty columns are skipped.
// Throws SheetError for a file that cannot become a table, or with a row that no candidate
// could find; values that are merely odd are kept and reported as warnings. Past maxRows
// candidates the file is read no further.
ScoreSheet readScoreSheet(std::string_view bytes, std::size_t maxRows = kMaxRows);

// Throws SheetError for a file of this many bytes when no score sheet is that large, so that a
// caller can refuse it before reading it.
void refuseLargerThanASheet(std::uintmax_t size);

// ISO 7064 MOD 11-2 check character of the first 17 digits of an 18-character ID-card number.
char idCheckCharacter(std::u16string_view first17Digits);

} // namespace records
