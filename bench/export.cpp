// Text, CSV, LAS and GeoJSON exports of reports up to the store's 65,535 records, from the rows
// in table order (LAS: the report, which it orders by depth) to the bytes of the file. Goal:
// under 1 s for 65,535 rows.
//
// Run from a Release build: build/bench/bench_export
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "LargeReport.h"
#include "core/TableColumn.h"
#include "report/ExportText.h"
#include "report/GeoJsonExport.h"
#include "report/LasExport.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"

namespace
{

// Times four exporters over prepared reports and keeps report loading out of the measured loops.
// The text and CSV benchmarks take their input from RowsOf, the LAS and GeoJSON ones from
// SurveyOf. Both builders keep their result per size in a static map, so the first benchmark to
// ask for a size pays for it before its loop starts and later ones share it read-only. Each loop
// then builds the whole output as one string in memory; no file is written.
struct Rows {
    std::vector<CMeasurement> rows;
    std::vector<int64_t> columns;
    TableFormat format;
};

const Rows& RowsOf(int64_t n)
{
    static std::map<int64_t, Rows> made;
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count, so without this lookup the report would be loaded again on each call.
    if (auto it = made.find(n); it != made.end())
        return it->second;
    CCorvaneDoc doc;
    large_report::Load(large_report::ReportBytes(n), n, doc);
    Rows r;
    for (int64_t id : doc.store.Ids())
        r.rows.push_back(*doc.store.Lookup(id));
    r.columns = VisibleColumns(ColSampleId | ColPosition | ColDepth | ColTime | ColDate | ColRawMeas |
                               ColMeas | ColComment);
    r.format = TableFormatOf(doc, -1);
    // The reference returned stays valid when other sizes are added later, because std::map does
    // not move its elements.
    return made[n] = std::move(r);
}

void BM_TextExport(benchmark::State& state)
{
    const Rows& r = RowsOf(state.range(0));
    for (auto _ : state) {
        std::string bytes = Utf16LeBytes(ExportFileText(r.rows, r.columns, r.format, DecimalChoice::Comma));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["rows"] = static_cast<double>(r.rows.size());
}
BENCHMARK(BM_TextExport)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_CsvExport(benchmark::State& state)
{
    const Rows& r = RowsOf(state.range(0));
    for (auto _ : state) {
        std::string bytes =
            DelimitedText(r.rows, r.columns, r.format, DecimalChoice::Dot, DelimitedFormat::Csv);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_CsvExport)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// A core survey with GPS positions: every column visible, every record with a fix.
struct Survey {
    CCorvaneDoc doc;
    std::vector<CMeasurement> rows;
    TableFormat format;
};

const Survey& SurveyOf(int64_t n)
{
    static std::map<int64_t, std::unique_ptr<Survey>> made;
    // On the first call for a size, made[n] inserts an empty pointer, and the reference lets the
    // code below fill that same entry.
    std::unique_ptr<Survey>& s = made[n];
    if (s)
        return *s;
    s = std::make_unique<Survey>();
    large_report::Load(large_report::ReportBytes(n), n, s->doc);
    s->doc.reportFamily = 2;
    s->doc.notationStyle = 1;
    s->doc.notationDigits = 4;
    s->doc.tableColumns = ColSampleId | ColPosition | ColDepth | ColTime | ColDate | ColRawMeas | ColMeas |
                          ColLatitude | ColLongitude | ColComment;
    for (int64_t id : s->doc.store.Ids()) {
        CMeasurement m = *s->doc.store.Lookup(id);
        // Spreads the positions around one point: an x of 200 gives 45 + 200 / 10000 = 45.02
        // degrees.
        m.gpsFix.latitude = 45 + m.x.ToDouble() / 1e4;
        m.gpsFix.longitude = 7 + m.y.ToDouble() / 1e4;
        s->rows.push_back(m);
    }
    // Derived last, once the family, notation and column settings above are in the document it
    // reads.
    s->format = TableFormatOf(s->doc, -1);
    return *s;
}

void BM_LasExport(benchmark::State& state)
{
    const Survey& s = SurveyOf(state.range(0));
    for (auto _ : state) {
        std::string bytes = LasFileText(s.doc, s.format);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Shows the records really loaded, which can differ from the size asked for.
    state.counters["rows"] = static_cast<double>(s.rows.size());
}
BENCHMARK(BM_LasExport)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_GeoJsonExport(benchmark::State& state)
{
    const Survey& s = SurveyOf(state.range(0));
    for (auto _ : state) {
        std::string bytes = GeoJsonText(s.doc, s.rows, s.format);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["rows"] = static_cast<double>(s.rows.size());
}
BENCHMARK(BM_GeoJsonExport)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
