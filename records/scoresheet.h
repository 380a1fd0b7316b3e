#pragma once

#include "records/limits.h"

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
    int line = 0; // where the row starts in the file, counting from 1
};

struct SheetWarning
{
    int line = 0;
    std::string message;
};

struct ScoreSheet
{
    std::vector<SheetRow> rows; // in table order: rows[0] becomes row 1
    std::vector<SheetWarning> warnings;
};

// A fault that stops the build: no table is made from the file.
class SheetError : public std::runtime_error
{
public:
    SheetError(int line, int column, const std::string &message);
    int line() const { return m_line; }
    int column() const { return m_column; } // 0 where no single column is at fault

private:
    int m_line;
    int m_column;
};

// Reads a score sheet saved as "CSV UTF-8": RFC 4180 quoting, an optional byte-order mark,
// CRLF or LF line ends, and a header row naming the columns 身份证号, 准考证号, 姓名 and 成绩
// in any order. Throws SheetError for a file that cannot become a table; values that break a
// column's usual form are kept and reported as warnings.
ScoreSheet readScoreSheet(std::string_view bytes, std::size_t maxRows = kMaxRows);

// ISO 7064 MOD 11-2 check character of the first 17 digits of an 18-character ID-card number.
char idCheckCharacter(std::u16string_view first17Digits);

} // namespace records
