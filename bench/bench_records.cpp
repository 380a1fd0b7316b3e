// The fill of the candidate table and one lookup, with the plainest loop that could do the
// lookup's work over the same cells alongside for scale. With --benchmark_repetitions=N (and
// --benchmark_enable_random_interleaving=true, so that a change in the machine's load falls
// on both alike) it also prints the lookup's time as a ratio of the bare loop's, repetition by
// repetition.

#include "records/candidatetable.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * double(values.size() - 1);
    const auto below = std::size_t(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

// The console's report, with the repetitions' aggregates only, and the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &reports) override
    {
        std::vector<Run> shown;
        for (const Run &run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1)
                shown.push_back(run);
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char *which : {"miss", "hitLastRow"})
            printRatio(std::string("BM_Chazhao/") + which, std::string("BM_BareLoop/") + which);
        std::printf("targets: a miss 5 us at most and 1.5x the bare loop's at most\n");
    }

private:
    void printRatio(const std::string &name, const std::string &baseline)
    {
        const std::vector<double> &a = m_times[name];
        const std::vector<double> &b = m_times[baseline];
        if (a.size() < 2 || a.size() != b.size())
            return;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a.size(); ++i)
            ratios.push_back(a[i] / b[i]);
        std::printf("%s / %s: %.3fx (p25..p75 %.3f..%.3f, min..max %.3f..%.3f) over %zu "
                    "repetitions\n",
                    name.c_str(), baseline.c_str(), quantile(ratios, 0.5), quantile(ratios, 0.25),
                    quantile(ratios, 0.75), quantile(ratios, 0), quantile(ratios, 1), a.size());
    }

    std::map<std::string, std::vector<double>> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
