// Report files at the store's limit: writing and reading a report of up to 65,535 records,
// against copying the same file with cp. Goal: each under 1 s and within 5 times the copy.
//
// Run from a Release build: build/bench/bench_report_file
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Archive.h"
#include "core/MeasurementStore.h"
#include "report/AtomicFile.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "runtime/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

fs::path WorkFolder()
{
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("corvane_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

CMeasurement RandomRecord(std::mt19937_64& rng, int64_t id)
{
    std::uniform_real_distribution<double> value(-1e-3, 1e-2);
    std::uniform_real_distribution<double> metres(0.0, 200.0);
    std::uniform_int_distribution<int> letter('a', 'z');
    CMeasurement m;
    for (int i = 0; i < 10; ++i)
        m.sampleId.push_back(static_cast<char16_t>(letter(rng)));
    m.comment = u"trench " + std::u16string(1, static_cast<char16_t>(letter(rng)));
    m.SetRawValue(CGreat(value(rng)), 1, 0, 0);
    m.SetXY(CGreat(metres(rng)), CGreat(metres(rng)));
    m.SetDepth(CGreat(metres(rng) / 100));
    m.timestamp.milliseconds = static_cast<uint16_t>(id % 1000);
    m.measurementId = id;
    m.repeatOf = -1;
    return m;
}

// The bytes of a version-5 report of n records. The store hands out at most 65,534 ids, so
// the records are laid down straight into the file and the reader (which keys records by id)
// rebuilds the indices; that report is then written properly.
const std::vector<uint8_t>& ReportBytes(int64_t n)
{
    static std::map<int64_t, std::vector<uint8_t>> cache;
    auto found = cache.find(n);
    if (found != cache.end())
        return found->second;

    CCorvaneDoc empty;
    empty.author = u"Benchmark";
    empty.protocol = {{100, 1, 1000.0f, 0}, {200, 9999, 1000.0f, 0}};
    Archive whole = Archive::ForStoring();
    WriteReport(whole, empty);
    Archive emptyStore = Archive::ForStoring();
    empty.store.Serialize(emptyStore, 5, kPlatformPC);
    const std::vector<uint8_t>& all = whole.bytes();
    const size_t settingsSize = all.size() - emptyStore.bytes().size();

    Archive raw = Archive::ForStoring();
    raw.WriteRaw(all.data(), settingsSize);
    raw.WriteInt(0);  // sort column
    raw.WriteByte(0); // ascending
    raw.WriteInt(static_cast<int32_t>(n));
    std::mt19937_64 rng(7);
    for (int64_t id = 1; id <= n; ++id)
        RandomRecord(rng, id).Serialize(raw, 5, kPlatformPC);

    CCorvaneDoc doc;
    Archive in = Archive::ForLoading(raw.TakeBytes());
    ReadReport(in, doc); // no marker: the indices are rebuilt
    Archive out = Archive::ForStoring();
    WriteReport(out, doc);
    return cache.emplace(n, out.TakeBytes()).first->second;
}

std::string ReportFile(int64_t n)
{
    const fs::path path = WorkFolder() / ("report_" + std::to_string(n) + ".rpx");
    if (!fs::exists(path)) {
        const std::vector<uint8_t>& bytes = ReportBytes(n);
        WriteFileAtomically(path.string(), bytes.data(), bytes.size());
    }
    return path.string();
}

void Loaded(CCorvaneDoc& doc, int64_t n, benchmark::State& state)
{
    Archive in = Archive::ForLoading(ReportBytes(n));
    if (!ReadReport(in, doc).ok() || doc.store.Count() != n)
        state.SkipWithError("the benchmark report did not load");
}

void SetCounters(benchmark::State& state, int64_t n)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ReportBytes(n).size()));
    state.counters["file_MB"] = static_cast<double>(ReportBytes(n).size()) / 1e6;
}

// The report's bytes in memory.
void BM_WriteReportToMemory(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CCorvaneDoc doc;
    Loaded(doc, n, state);
    for (auto _ : state) {
        Archive out = Archive::ForStoring();
        WriteReport(out, doc);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    SetCounters(state, n);
}
BENCHMARK(BM_WriteReportToMemory)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// Writing the file as a save does: bytes, temporary file, flush to disk, rename.
void BM_WriteReportFile(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CCorvaneDoc doc;
    Loaded(doc, n, state);
    const std::string path = (WorkFolder() / "written.rpx").string();
    for (auto _ : state) {
        Archive out = Archive::ForStoring();
        WriteReport(out, doc);
        if (!WriteFileAtomically(path, out.bytes().data(), out.bytes().size()).ok())
            state.SkipWithError("write failed");
    }
    SetCounters(state, n);
}
BENCHMARK(BM_WriteReportFile)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// The whole save: the write-and-read-back check and then the atomic write.
void BM_SaveReport(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CCorvaneDoc doc;
    Loaded(doc, n, state);
    ScriptedDialogs dialogs;
    const std::string path = (WorkFolder() / "saved.rpx").string();
    for (auto _ : state) {
        if (!doc.SaveReport(path, dialogs) || doc.fileCheckFailed)
            state.SkipWithError("save failed");
    }
    SetCounters(state, n);
}
BENCHMARK(BM_SaveReport)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// Opening a report file.
void BM_ReadReportFile(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const std::string path = ReportFile(n);
    for (auto _ : state) {
        CCorvaneDoc doc;
        if (!LoadReport(path, doc).ok())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(doc.store.Count());
    }
    SetCounters(state, n);
}
BENCHMARK(BM_ReadReportFile)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// The yardstick: cp of the same file.
void BM_CopyWithCp(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const std::string from = ReportFile(n);
    const std::string to = (WorkFolder() / "copy.rpx").string();
    const std::string command = "cp '" + from + "' '" + to + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    SetCounters(state, n);
}
BENCHMARK(BM_CopyWithCp)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(WorkFolder(), ignored);
    return 0;
}
