// Report files at the store's limit: writing and reading a report of up to 65,535 records,
// against copying the same file with cp. Goals: each under 1 s; a whole save (SaveReport: one
// serialisation streamed into the temporary file, the check of those bytes, the flushes and the
// rename) within 3 times cp (compare with cp and sync: the save flushes its file, plain cp does
// not). The serialisation and the check have benchmarks of their own.
//
// Run from a Release build: build/bench/bench_report_file
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "LargeReport.h"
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

// The bytes of a version-5 report of n records, made once per n.
const std::vector<uint8_t>& ReportBytes(int64_t n)
{
    static std::map<int64_t, std::vector<uint8_t>> cache;
    auto found = cache.find(n);
    if (found == cache.end())
        found = cache.emplace(n, large_report::ReportBytes(n)).first;
    return found->second;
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
    if (!large_report::Load(ReportBytes(n), n, doc))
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

// Opening a report held in memory: every record and index built.
void BM_ReadReportFromMemory(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const std::vector<uint8_t>& bytes = ReportBytes(n);
    for (auto _ : state) {
        CCorvaneDoc scratch;
        Archive in = Archive::ForLoading(bytes);
        if (!ReadReport(in, scratch).clean())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(scratch.store.Count());
    }
    SetCounters(state, n);
}
BENCHMARK(BM_ReadReportFromMemory)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// The save's serialisation alone: streamed in chunks to a sink that keeps nothing.
void BM_StreamReport(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CCorvaneDoc doc;
    Loaded(doc, n, state);
    for (auto _ : state) {
        size_t total = 0;
        Archive out = Archive::ForStreaming([&total](const uint8_t*, size_t size) {
            total += size;
            return true;
        });
        WriteReport(out, doc);
        out.Flush();
        benchmark::DoNotOptimize(total);
    }
    SetCounters(state, n);
}
BENCHMARK(BM_StreamReport)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// The save's check: the bytes read back and written again, compared as they go.
void BM_CheckWrittenBytes(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const std::vector<uint8_t>& bytes = ReportBytes(n);
    for (auto _ : state) {
        if (CCorvaneDoc::WriteCheck(bytes) != 0)
            state.SkipWithError("the check failed");
    }
    SetCounters(state, n);
}
BENCHMARK(BM_CheckWrittenBytes)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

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

// The whole save: the streamed write, the read-back check, the flush and the rename.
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

// The yardsticks: cp of the same file, and cp followed by a flush of the copy to disk (sync
// FILE), which is the fair one for a save that flushes its file.
void CopyWith(benchmark::State& state, const char* after)
{
    const int64_t n = state.range(0);
    const std::string from = ReportFile(n);
    const std::string to = (WorkFolder() / "copy.rpx").string();
    const std::string command = "cp '" + from + "' '" + to + "'" + after;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    SetCounters(state, n);
}
void BM_CopyWithCp(benchmark::State& state)
{
    CopyWith(state, "");
}
BENCHMARK(BM_CopyWithCp)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);
void BM_CopyWithCpAndSync(benchmark::State& state)
{
    const std::string to = (WorkFolder() / "copy.rpx").string();
    CopyWith(state, (" && sync '" + to + "'").c_str());
}
BENCHMARK(BM_CopyWithCpAndSync)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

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
