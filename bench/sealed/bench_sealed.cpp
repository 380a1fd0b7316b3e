// What the sealed table's cost buys: one query as a candidate makes it, at the cost the table
// was sealed with and at every SEAL_COST level, and what someone who knows a candidate's ID-card
// number spends to find the ticket number by trying them all on this machine's cores.

#include "records/scoresheet.h"
#include "records/sealedtable.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

// libsodium maps each derivation's memory afresh and unmaps it after, so every guess pays the
// page faults of a fresh mapping. Someone guessing keeps one buffer a thread instead. These
// stand in for the C library's mmap and munmap, which libsodium calls, and keep the buffer of
// each thread that asks for it; every other mapping passes through.
namespace {
thread_local bool keepBuffer = false;
thread_local void *keptBuffer = nullptr;
thread_local std::size_t keptBytes = 0;
thread_local bool keptInUse = false;
std::atomic<std::size_t> reusedBuffers = 0;

void *systemMmap(void *address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return reinterpret_cast<void *>(
        syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}
} // namespace

extern "C" void *mmap(void *address, std::size_t length, int protection, int flags, int fd,
                      off_t offset)
{
    if (!keepBuffer || address || !(flags & MAP_ANONYMOUS))
        return systemMmap(address, length, protection, flags, fd, offset);
    if (keptBuffer && keptBytes == length && !keptInUse) {
        keptInUse = true;
        ++reusedBuffers;
        return keptBuffer;
    }
    void *mapped = systemMmap(address, length, protection, flags, fd, offset);
    if (!keptBuffer && mapped != MAP_FAILED) {
        keptBuffer = mapped;
        keptBytes = length;
        keptInUse = true;
    }
    return mapped;
}

extern "C" int munmap(void *address, std::size_t length)
{
    if (address && address == keptBuffer && length == keptBytes) {
        if (keepBuffer) {
            keptInUse = false;
            return 0;
        }
        keptBuffer = nullptr;
    }
    return int(syscall(SYS_munmap, address, length));
}

namespace {
// Keeps the calling thread's buffer from here to the end of the scope.
struct KeptBuffer
{
    KeptBuffer() { keepBuffer = true; }
    ~KeptBuffer()
    {
        keepBuffer = false;
        if (keptBuffer)
            munmap(keptBuffer, keptBytes);
    }
};
} // namespace

using records::kRowCount;
using records::SealedTable;
namespace sealing = records::sealing;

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

bool sheetIsTheSealedOne()
{
    return sheet().rows.size() == std::size_t(kRowCount);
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
    bool found = false;
};

// A miss made of real numbers from different rows, as in the plain table's benchmark.
Query query(bool hit)
{
    const auto &rows = sheet().rows;
    if (hit)
        return {rows.back().shenfenzheng, rows.back().zhunkaozheng, true};
    return {rows.back().shenfenzheng, rows.front().zhunkaozheng, kRowCount == 1};
}

std::span<const unsigned char, sealing::kSaltBytes> salt()
{
    return records::kSealedData.salt.first<sealing::kSaltBytes>();
}

void BM_Chazhao(benchmark::State &state, bool hit)
{
    SealedTable &table = filledTable();
    const Query q = query(hit);
    if (!sheetIsTheSealedOne() || table.chazhao(q.id, q.ticket).has_value() != q.found) {
        state.SkipWithError("the query does not give the row it is meant to");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(table.chazhao(q.id, q.ticket));
    }
    state.counters["MiB"] = double(records::kSealedData.cost.memLimitBytes >> 20);
}
BENCHMARK_CAPTURE(BM_Chazhao, miss, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Chazhao, hit, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The compiled table with its last row replaced by the sheet's last row sealed at another level,
// and that level recorded.
struct TableAtLevel
{
    std::vector<unsigned char> records{records::kSealedData.records.begin(),
                                       records::kSealedData.records.end()};
    std::vector<unsigned char> tags{records::kSealedData.tags.begin(),
                                    records::kSealedData.tags.end()};
    SealedTable table;

    explicit TableAtLevel(const sealing::Cost &cost)
    {
        const records::SheetRow &last = sheet().rows.back();
        const std::size_t size = sealing::kRecordBytes;
        sealing::Secrets secrets;
        sealing::derive(last.shenfenzheng, last.zhunkaozheng, salt(), cost, secrets);
        std::copy(secrets.tag.begin(), secrets.tag.end(), tags.end() - sealing::kTagBytes);
        sealing::seal(last.xingming, last.chengji, secrets, std::span(records).last(size));
        table.loadRecords(records, size);
        table.loadSalt(records::kSealedData.salt, cost);
        table.loadTags(tags);
    }
};

// A query that finds a row in a table sealed at the level; every tag is compared, wherever the
// row stands.
void BM_QueryAtLevel(benchmark::State &state)
{
    const sealing::Cost cost = sealing::costOfLevel(int(state.range(0)));
    if (!sheetIsTheSealedOne()) {
        state.SkipWithError("the sheet is not the one this build sealed");
        return;
    }
    TableAtLevel sealed(cost);
    const Query q = query(true);
    if (!sealed.table.chazhao(q.id, q.ticket)) {
        state.SkipWithError("the re-sealed row is not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sealed.table.chazhao(q.id, q.ticket));
    state.counters["MiB"] = double(cost.memLimitBytes >> 20);
}
BENCHMARK(BM_QueryAtLevel)
    ->DenseRange(sealing::kLowestCostLevel, sealing::kHighestCostLevel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The ticket numbers of the written test: the sheet's 7-digit prefix, room 01 to 58, seat 01
// to 30.
std::vector<std::u16string> allTickets(const std::u16string &prefix)
{
    std::vector<std::u16string> tickets;
    const auto two = [](int n) {
        return std::u16string{char16_t(u'0' + n / 10), char16_t(u'0' + n % 10)};
    };
    for (int room = 1; room <= 58; ++room)
        for (int seat = 1; seat <= 30; ++seat)
            tickets.push_back(prefix + two(room) + two(seat));
    return tickets;
}

// Every ticket tried with the last row's ID, with up to the given number of derivations at
// once (fewer where the cores or the memory do not allow them), each thread keeping its one
// buffer; the one that gives the row's tag is the row's own ticket. The time is that of the whole
// space; finding a given ticket takes half of it on average. Argon2id is bound by memory bandwidth,
// so all cores at once may be slower than a few: both are measured, and an attacker takes the
// faster.
void BM_EnumerateKnownId(benchmark::State &state)
{
    const sealing::Cost cost = sealing::costOfLevel(int(state.range(0)));
    const records::SheetRow &known = sheet().rows.back();
    const std::vector<std::u16string> tickets = allTickets(known.zhunkaozheng.substr(0, 7));
    const auto own = std::find(tickets.begin(), tickets.end(), known.zhunkaozheng);
    if (known.zhunkaozheng.size() != 11 || own == tickets.end()) {
        state.SkipWithError("the last row's ticket is not one of the numbers tried");
        return;
    }
    sealing::Secrets target;
    sealing::derive(known.shenfenzheng, known.zhunkaozheng, salt(), cost, target);

    const unsigned threads =
        std::min(unsigned(state.range(1)), sealing::parallelDerivations(cost, tickets.size()));
    std::vector<std::size_t> found;
    reusedBuffers = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> next = 0;
        std::vector<std::vector<std::size_t>> matches(threads);
        const auto work = [&](unsigned t) {
            const KeptBuffer kept;
            sealing::Secrets guess;
            for (std::size_t i = next++; i < tickets.size(); i = next++) {
                sealing::derive(known.shenfenzheng, tickets[i], salt(), cost, guess);
                if (guess.tag == target.tag)
                    matches[t].push_back(i);
            }
        };
        std::vector<std::thread> workers;
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(work, t);
        work(0);
        for (std::thread &w : workers)
            w.join();
        found.clear();
        for (const auto &m : matches)
            found.insert(found.end(), m.begin(), m.end());
    }
    if (found != std::vector<std::size_t>{std::size_t(own - tickets.begin())}) {
        state.SkipWithError("the enumeration did not find exactly the row's own ticket");
        return;
    }
    // Each thread maps its buffer once; the other guesses reuse it.
    if (reusedBuffers + threads * state.iterations() < tickets.size() * state.iterations()) {
        state.SkipWithError("the derivations did not reuse their thread's buffer");
        return;
    }
    state.counters["threads"] = threads;
    state.counters["guesses/s"] = benchmark::Counter(double(tickets.size()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
    state.counters["MiB"] = double(cost.memLimitBytes >> 20);
}
// Each level with 4 derivations at once and with one for every core.
void levelsAndThreads(benchmark::internal::Benchmark *b)
{
    const int cores = int(std::max(std::thread::hardware_concurrency(), 1u));
    for (int level = sealing::kLowestCostLevel; level <= sealing::kHighestCostLevel; ++level)
        for (int threads : std::set<int>{std::min(4, cores), cores})
            b->Args({level, threads});
}
BENCHMARK(BM_EnumerateKnownId)
    ->Apply(levelsAndThreads)
    ->ArgNames({"level", "threads"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
