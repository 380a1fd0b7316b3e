// The cost of one query of the sealed table, which is also an attacker's cost per guess.

#include "records/scoresheet.h"
#include "records/sealedtable.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>

using records::kRowCount;
using records::Row;
using records::SealedTable;

namespace {

const records::ScoreSheet &sheet()
{
    static const records::ScoreSheet read = [] {
        std::ifstream in(CANDIDATE_SHEET, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return records::readScoreSheet(bytes.str());
    }();
    return read;
}

SealedTable &filledTable()
{
    static SealedTable table = [] {
        SealedTable t;
        records::chushi(t);
        records::chushi1(t);
        records::fillShenfenzheng(t);
        return t;
    }();
    return table;
}

struct Query
{
    std::u16string id;
    std::u16string ticket;
    std::optional<Row> expected;
};

// A miss made of real numbers from different rows, as in the plain table's benchmark.
Query query(bool hit)
{
    const auto &rows = sheet().rows;
    if (hit)
        return {rows.back().shenfenzheng, rows.back().zhunkaozheng, kRowCount};
    return {rows.back().shenfenzheng, rows.front().zhunkaozheng,
            kRowCount == 1 ? std::optional<Row>(1) : std::nullopt};
}

void BM_Chazhao(benchmark::State &state, bool hit)
{
    SealedTable &table = filledTable();
    const Query q = query(hit);
    if (sheet().rows.size() != std::size_t(kRowCount) ||
        table.chazhao(q.id, q.ticket) != q.expected) {
        state.SkipWithError("the query does not give the row it is meant to");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(table.chazhao(q.id, q.ticket));
    }
}
BENCHMARK_CAPTURE(BM_Chazhao, miss, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Chazhao, hitLastRow, true)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Derive(benchmark::State &state)
{
    const Query q = query(true);
    records::sealing::Secrets secrets;
    const auto salt = records::kSealedData.salt.first<records::sealing::kSaltBytes>();
    for (auto _ : state) {
        records::sealing::derive(q.id, q.ticket, salt, secrets);
        benchmark::DoNotOptimize(secrets.tag);
    }
}
BENCHMARK(BM_Derive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
