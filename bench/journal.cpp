// What the run journal costs a reading: the record's entry appended and flushed to disk
// (fdatasync) before the window shows it, against the same reading without a journal. A reading
// takes a second or more on the meter, so the goal is a few milliseconds at most.
//
// The journal is written in the folder of CORVANE_BENCH_DIR (default: the current folder), so
// the figure is that of a real disk and not of a memory file system such as /tmp often is.
// Run from a Release build: cd build/release && bench/bench_journal
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "LargeReport.h"
#include "report/CorvaneDoc.h"
#include "report/RunJournal.h"
#include "runtime/ScriptedDialogs.h"

namespace
{

std::string BenchFolder()
{
    const char* dir = std::getenv("CORVANE_BENCH_DIR");
    const std::filesystem::path base = dir != nullptr ? dir : ".";
    const auto folder = base / ("journal-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder.string();
}

// A saved report with a journal, or none.
std::unique_ptr<CCorvaneDoc> SavedReport(const std::string& folder, bool journal)
{
    auto doc = std::make_unique<CCorvaneDoc>();
    doc->author = u"bench";
    doc->protocol = {{100, 1, 1000.0f, 0}, {1, 3, 1000.0f, 0}};
    ScriptedDialogs dialogs;
    doc->SaveReport(folder + "/bench.rpx", dialogs);
    if (journal)
        doc->EnableJournal();
    return doc;
}

void AddReadings(benchmark::State& state, bool journal)
{
    const std::string folder = BenchFolder();
    auto doc = SavedReport(folder, journal);
    std::mt19937_64 rng(5);
    for (auto _ : state) {
        if (doc->store.Count() >= 60000) {
            state.PauseTiming();
            doc->EndJournal();
            doc = SavedReport(folder, journal);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(doc->store.AddRecord(large_report::RandomRecord(rng, 0)));
        doc->SetModified(true);
    }
    doc->EndJournal();
    doc.reset();
    std::filesystem::remove_all(folder);
}

// One reading recorded: AddRecord and the modified flag, as the engine does.
void BM_ReadingWithJournal(benchmark::State& state)
{
    AddReadings(state, true);
}
BENCHMARK(BM_ReadingWithJournal)->Unit(benchmark::kMicrosecond);

void BM_ReadingWithoutJournal(benchmark::State& state)
{
    AddReadings(state, false);
}
BENCHMARK(BM_ReadingWithoutJournal)->Unit(benchmark::kMicrosecond);

// A cycle's end: its three samples rewritten by the corrections, one entry each.
void BM_CycleCorrectionsWithJournal(benchmark::State& state)
{
    const std::string folder = BenchFolder();
    auto doc = SavedReport(folder, true);
    std::mt19937_64 rng(6);
    int64_t ids[3];
    for (int64_t& id : ids)
        id = doc->store.AddRecord(large_report::RandomRecord(rng, 0));
    double value = 1e-5;
    for (auto _ : state) {
        for (int64_t id : ids) {
            CMeasurement m;
            doc->store.Lookup(id, m);
            m.value = CGreat(value += 1e-7);
            doc->store.UpdateRecord(m, id);
        }
        doc->SetModified(true);
    }
    doc->EndJournal();
    doc.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CycleCorrectionsWithJournal)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
