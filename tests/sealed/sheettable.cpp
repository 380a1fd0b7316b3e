// The plain table's fill for the tests of a sealed build, read from the score sheet when the
// test runs: the tests that type candidates' numbers still find them, and no plain copy of
// the sheet is compiled into the build tree.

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

void fill(CandidateTable::Cells &cells, std::u16string SheetRow::*field)
{
    const std::vector<SheetRow> &rows = sheet().rows;
    for (std::size_t r = 0; r < rows.size(); ++r)
        cells[r + 1] = rows[r].*field;
}

} // namespace

void chushi(CandidateTable &table)
{
    fill(table.xingming, &SheetRow::xingming);
    fill(table.chengji, &SheetRow::chengji);
}

void chushi1(CandidateTable &table)
{
    fill(table.zhunkaozheng, &SheetRow::zhunkaozheng);
}
void fillShenfenzheng(CandidateTable &table)
{
    fill(table.shenfenzheng, &SheetRow::shenfenzheng);
}

} // namespace records
