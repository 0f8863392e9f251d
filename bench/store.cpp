// The measurement store at report sizes up to its 16-bit limit: filling, row orders, edits,
// removals and the round trip through a report file's bytes.
//
// Run from a Release build; counters show the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Archive.h"
#include "core/MeasurementStore.h"
#include "core/TableColumn.h"

namespace {

// Times CMeasurementStore on its own, without a report document. RandomRecords makes reproducible
// input and Fill puts it into a store; where an operation uses up its store, StoredBytes and Load
// restore the same content for each iteration while the clock is paused. Benchmarks run in the
// order they are registered, which matters for memory: the peak counter covers the whole process,
// so a later figure includes what earlier benchmarks reached. The row order benchmarks therefore
// come last, since their shared stores are not freed between runs.
constexpr int64_t kSizes[] = {1000, 10000, 65535};

// Linux gives ru_maxrss in kilobytes, so 204800 becomes 200 MB. It is a high-water mark and does
// not fall when memory is freed.
double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ReportMemory(benchmark::State& state)
{
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

// Counts heap space in use at the moment of the call, from glibc's allocator. Unlike the peak, it
// falls again after a free, so the difference of two calls can size a single store.
double HeapMegabytes()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Records with random names, comments, times, values and positions.
std::vector<CMeasurement> RandomRecords(int64_t n, uint64_t seed = 42)
{
    // All fields draw from this one generator, so adding, removing or moving a draw changes the
    // values of everything drawn after it.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> value(-1e-3, 1e-2);
    std::uniform_real_distribution<double> metres(0.0, 200.0);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(4, 24);
    std::uniform_int_distribution<uint32_t> number(0, 999999);
    std::vector<CMeasurement> records(static_cast<size_t>(n));
    for (CMeasurement& m : records) {
        // Gives names such as Sk4711: an S, a random letter and a number without leading zeros, so
        // 3 to 8 characters.
        m.sampleId = u"S" + std::u16string(1, static_cast<char16_t>(letter(rng))) +
                     [&] {
                         std::string digits = std::to_string(number(rng));
                         return std::u16string(digits.begin(), digits.end());
                     }();
        m.comment.clear();
        // The length is drawn once, when the loop starts, and gives 4 to 24 letters.
        for (int i = length(rng); i > 0; --i)
            m.comment.push_back(static_cast<char16_t>(letter(rng)));
        m.timestamp.year = 2026;
        m.timestamp.month = static_cast<uint16_t>(1 + rng() % 12);
        // Days stop at 28 so that the date exists in every month, February included.
        m.timestamp.day = static_cast<uint16_t>(1 + rng() % 28);
        m.timestamp.hour = static_cast<uint16_t>(rng() % 24);
        m.timestamp.minute = static_cast<uint16_t>(rng() % 60);
        m.timestamp.second = static_cast<uint16_t>(rng() % 60);
        m.timestamp.milliseconds = static_cast<uint16_t>(rng() % 1000);
        m.sensor = 3;
        m.SetCorrectionOffset(CGreat(value(rng) / 10));
        m.rawValue = CGreat(value(rng));
        // Must follow the offset and the raw value set above; called earlier, it would work
        // without them.
        m.RecomputeValue();
        m.quantity = 1;
        m.unit = 0;
        m.entryState = 0;
        m.SetXY(CGreat(metres(rng)), CGreat(metres(rng)));
        m.SetDepth(CGreat(metres(rng) / 100));
        m.SetSampleInfo(CGreat(10), CGreat(metres(rng)), 1);
        // Dividing by 4 and by 2 keeps latitude below 50 and longitude below 100, inside the valid
        // ranges of 90 and 180 degrees.
        m.gpsFix.latitude = metres(rng) / 4;
        m.gpsFix.longitude = metres(rng) / 2;
    }
    return records;
}

void Fill(CMeasurementStore& store, const std::vector<CMeasurement>& records)
{
    for (const CMeasurement& m : records)
        store.AddRecord(m);
}

// Serialize works in both directions, and the archive decides which. Load has to pass the same
// version and platform as here, or it would read the bytes by another layout.
std::vector<uint8_t> StoredBytes(CMeasurementStore& store)
{
    Archive out = Archive::ForStoring();
    store.Serialize(out, 5, kPlatformPC);
    return out.TakeBytes();
}

void Load(CMeasurementStore& store, const std::vector<uint8_t>& bytes)
{
    Archive in = Archive::ForLoading(bytes);
    store.Serialize(in, 5, kPlatformPC);
}

void BM_FillByAddRecord(benchmark::State& state)
{
    const auto records = RandomRecords(state.range(0));
    double storeMegabytes = 0;
    for (auto _ : state) {
        const double before = HeapMegabytes();
        CMeasurementStore store;
        Fill(store, records);
        benchmark::DoNotOptimize(store.Count());
        state.PauseTiming();
        // Taken while the store is still full, with the clock stopped. The ClearAll that follows
        // frees the records untimed, so the destructor, which runs after timing resumes, finds an
        // emptied store.
        storeMegabytes = HeapMegabytes() - before;
        store.ClearAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["store_MB"] = storeMegabytes;
    ReportMemory(state);
}
BENCHMARK(BM_FillByAddRecord)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_UpdateRecord(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CMeasurementStore store;
    Fill(store, RandomRecords(n));
    // Another seed than the stored records have, so an update brings in different values. The 1024
    // changes are used in turn and start again from the first.
    const auto changes = RandomRecords(1024, 7);
    std::mt19937_64 rng(3);
    size_t next = 0;
    for (auto _ : state) {
        // Relies on a freshly filled store numbering its records from 1 without gaps. With 1000
        // records, a draw of 2500 gives 1 + 500 = 501.
        const int64_t id = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(store.Count()));
        // Works on a copy, so the store learns of the new values through UpdateRecord and the
        // fields not assigned here keep their content.
        CMeasurement m = *store.Lookup(id);
        const CMeasurement& change = changes[next++ % changes.size()];
        m.sampleId = change.sampleId;
        m.value = change.value;
        m.sampleValue = change.sampleValue;
        m.correctionOffset = change.correctionOffset;
        store.UpdateRecord(m);
    }
    ReportMemory(state);
}
BENCHMARK(BM_UpdateRecord)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);

void BM_RemoveRecord(benchmark::State& state)
{
    const int64_t n = state.range(0);
    CMeasurementStore store;
    const auto records = RandomRecords(n);
    Fill(store, records);
    std::mt19937_64 rng(5);
    std::vector<int64_t> ids = store.Ids();
    for (auto _ : state) {
        const size_t pick = rng() % ids.size();
        store.RemoveRecord(ids[pick]);
        state.PauseTiming();
        // The record may come back under another id, so its slot takes the new one; otherwise a
        // later pick could name a record that is gone.
        ids[pick] = store.AddRecord(records[pick]); // back to n records
        state.ResumeTiming();
    }
    ReportMemory(state);
}
BENCHMARK(BM_RemoveRecord)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);

void BM_RemoveSelectedHalf(benchmark::State& state)
{
    CMeasurementStore source;
    Fill(source, RandomRecords(state.range(0)));
    const std::vector<uint8_t> bytes = StoredBytes(source);
    // Only the bytes are needed from here on, so the source's records are released before the
    // loop.
    source.ClearAll();
    std::mt19937_64 rng(11);
    for (auto _ : state) {
        state.PauseTiming();
        CMeasurementStore store;
        Load(store, bytes);
        for (int64_t id : store.Ids())
            if (rng() % 2) {
                // Each record has an even chance of being selected. The generator lives outside
                // the loop, so every iteration removes a different half.
                CMeasurement m = *store.Lookup(id);
                m.selected = true;
                store.UpdateRecord(m);
            }
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.RemoveSelected());
        state.PauseTiming();
        store.ClearAll();
        state.ResumeTiming();
    }
    ReportMemory(state);
}
BENCHMARK(BM_RemoveSelectedHalf)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_ClearAll(benchmark::State& state)
{
    CMeasurementStore source;
    Fill(source, RandomRecords(state.range(0)));
    const std::vector<uint8_t> bytes = StoredBytes(source);
    source.ClearAll();
    for (auto _ : state) {
        state.PauseTiming();
        CMeasurementStore store;
        Load(store, bytes);
        state.ResumeTiming();
        // The only store call inside the timed span; loading the records again happens while the
        // clock is paused.
        store.ClearAll();
    }
    ReportMemory(state);
}
BENCHMARK(BM_ClearAll)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

// Saving and reopening: the store written to memory, then read back into the same store.
void BM_WriteAndRead(benchmark::State& state)
{
    CMeasurementStore store;
    Fill(store, RandomRecords(state.range(0)));
    size_t size = 0;
    for (auto _ : state) {
        Archive out = Archive::ForStoring();
        store.Serialize(out, 5, kPlatformPC);
        std::vector<uint8_t> bytes = out.TakeBytes();
        // Read before the move below, after which the vector's size can no longer be relied on.
        size = bytes.size();
        Archive in = Archive::ForLoading(std::move(bytes));
        if (store.Serialize(in, 5, kPlatformPC) != 0 || store.NeedsRebuild())
            state.SkipWithError("the store did not read back");
    }
    state.counters["file_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
    ReportMemory(state);
}
BENCHMARK(BM_WriteAndRead)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

// One filled store per size, shared by the row order benchmarks (registered last: these
// stores stay until the program ends).
CMeasurementStore& FilledStore(int64_t n)
{
    static std::map<int64_t, std::unique_ptr<CMeasurementStore>> stores;
    // A size asked for the first time yields an empty pointer here, which the check below fills.
    // Later calls skip the filling.
    auto& store = stores[n];
    if (!store) {
        store = std::make_unique<CMeasurementStore>();
        Fill(*store, RandomRecords(n));
    }
    return *store;
}

void BM_OrderBy(benchmark::State& state)
{
    const int64_t column = state.range(0);
    CMeasurementStore& store = FilledStore(state.range(1));
    // Kept across iterations so that its buffer can be reused instead of growing from nothing each
    // time.
    std::vector<int64_t> list;
    for (auto _ : state) {
        store.OrderBy(column, list, true);
        benchmark::DoNotOptimize(list.data());
    }
    ReportMemory(state);
}
// Pairs each of the 14 column values with each of the 3 sizes, 42 runs in all. The order of the
// two lists must match BM_OrderBy, which reads the column from range(0) and the size from
// range(1).
BENCHMARK(BM_OrderBy)
    ->ArgsProduct({{0, ColSampleId, ColPosition, ColDepth, ColTime, ColDate, ColRawMeas, ColMeas,
                    ColSampleVariable, ColCorrFactor, ColCorrOffset, ColLatitude, ColLongitude,
                    ColComment},
                   {kSizes[0], kSizes[1], kSizes[2]}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
