// The fill of the candidate table and one lookup, with the plainest loop that could do the
// lookup's work over the same cells alongside for scale. With --benchmark_repetitions=N it also
// prints the lookup's time as a ratio of the bare loop's.

#include "common/ratioreporter.h"
#include "records/candidatetable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

using records::CandidateTable;
using records::Column;
using records::kRowCount;
using records::Row;

namespace {

void fill(CandidateTable &table)
{
    records::chushi(table);
    records::chushi1(table);
    records::fillShenfenzheng(table);
}

const CandidateTable &filledTable()
{
    static const std::unique_ptr<CandidateTable> table = [] {
        auto t = std::make_unique<CandidateTable>();
        fill(*t);
        return t;
    }();
    return *table;
}

struct Query
{
    std::u16string id;
    std::u16string ticket;
    std::optional<Row> expected;
};

// A miss made of real numbers from different rows, so no row can be ruled out by length.
Query query(bool hit)
{
    const CandidateTable &t = filledTable();
    const std::u16string lastId(t.cell(Column::shenfenzheng, kRowCount));
    if (hit)
        return {lastId, std::u16string(t.cell(Column::zhunkaozheng, kRowCount)), kRowCount};
    return {lastId, std::u16string(t.cell(Column::zhunkaozheng, 1)),
            kRowCount == 1 ? std::optional<Row>(1) : std::nullopt};
}

// The same two comparisons per row as the lookup, without its row checks and 16-bit position.
[[gnu::noinline]] std::optional<Row> bareLookup(const CandidateTable &table, std::u16string_view id,
                                                std::u16string_view ticket)
{
    for (std::size_t row = 1; row <= std::size_t(kRowCount); ++row) {
        const bool idMatches = records::sameText(table.shenfenzheng[row], id);
        const bool ticketMatches = records::sameText(table.zhunkaozheng[row], ticket);
        if (idMatches && ticketMatches)
            return Row(row);
    }
    return std::nullopt;
}

void BM_Fill(benchmark::State &state)
{
    std::unique_ptr<CandidateTable> table;
    for (auto _ : state) {
        state.PauseTiming();
        table.reset();
        table = std::make_unique<CandidateTable>();
        state.ResumeTiming();
        fill(*table);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRowCount * 4);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMicrosecond);

void BM_Chazhao(benchmark::State &state, bool hit)
{
    const CandidateTable &table = filledTable();
    const Query q = query(hit);
    if (table.chazhao(q.id, q.ticket) != q.expected) {
        state.SkipWithError("the query does not give the row it is meant to");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(table.chazhao(q.id, q.ticket));
    }
    state.SetItemsProcessed(state.iterations() * kRowCount);
}
BENCHMARK_CAPTURE(BM_Chazhao, miss, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Chazhao, hitLastRow, true)->Unit(benchmark::kMicrosecond);

void BM_BareLoop(benchmark::State &state, bool hit)
{
    const CandidateTable &table = filledTable();
    const Query q = query(hit);
    if (bareLookup(table, q.id, q.ticket) != q.expected) {
        state.SkipWithError("the query does not give the row it is meant to");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(bareLookup(table, q.id, q.ticket));
    }
    state.SetItemsProcessed(state.iterations() * kRowCount);
}
BENCHMARK_CAPTURE(BM_BareLoop, miss, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareLoop, hitLastRow, true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter({{"BM_Chazhao/miss", "BM_BareLoop/miss"},
                            {"BM_Chazhao/hitLastRow", "BM_BareLoop/hitLastRow"}},
                           "a miss 5 us at most and 1.5x the bare loop's at most");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
