// The plain table's fill for the tests of a sealed build, read from the score sheet when the
// test runs: the tests that type candidates' numbers still find them, and no plain copy of
// the sheet is compiled into the build tree.

#include "common/columntexts.h"
#include "records/candidatetable.h"
#include "records/scoresheet.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace records {

namespace {

const ScoreSheet &sheet()
{
    static const ScoreSheet read = [] {
        std::ifstream in(CANDIDATE_SHEET, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " CANDIDATE_SHEET);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        ScoreSheet s = readScoreSheet(bytes.str());
        if (s.rows.size() != std::size_t(kRowCount))
            throw std::runtime_error(CANDIDATE_SHEET " is not the sheet this build sealed");
        return s;
    }();
    return read;
}

TestTexts column(std::u16string SheetRow::*field)
{
    std::vector<std::u16string> rows{std::u16string()};
    for (const SheetRow &row : sheet().rows)
        rows.push_back(row.*field);
    return TestTexts(rows);
}

} // namespace

void chushi(CandidateTable &table)
{
    static const TestTexts xingming = column(&SheetRow::xingming);
    static const TestTexts chengji = column(&SheetRow::chengji);
    table.xingming.fill(xingming.texts());
    table.chengji.fill(chengji.texts());
}

void chushi1(CandidateTable &table)
{
    static const TestTexts zhunkaozheng = column(&SheetRow::zhunkaozheng);
    table.zhunkaozheng.fill(zhunkaozheng.texts());
}
void fillShenfenzheng(CandidateTable &table)
{
    static const TestTexts shenfenzheng = column(&SheetRow::shenfenzheng);
    table.shenfenzheng.fill(shenfenzheng.texts());
}

} // namespace records
