// Times one fill of the candidate table in a process that has not run the fill before, as at
// the program's start: the fill's code and string data are not yet paged in or cached.
// Prints microseconds; run it repeatedly for a spread.

#include "records/candidatetable.h"

#include <chrono>
#include <cstdio>
#include <memory>

int main()
{
    const auto table = std::make_unique<records::CandidateTable>();

    const auto start = std::chrono::steady_clock::now();
    records::chushi(*table);
    records::chushi1(*table);
    records::fillShenfenzheng(*table);
    const auto end = std::chrono::steady_clock::now();

    std::printf("%.1f\n", std::chrono::duration<double, std::micro>(end - start).count());
    return table->cell(records::Column::shenfenzheng, records::kRowCount).empty() ? 1 : 0;
}
