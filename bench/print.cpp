// Printing a report of up to 65,535 records to an A4 PDF through the page painter and the
// pagination, as corvane --print-pdf does, with the resident memory at the end of the job.
// Goals for 65,535 rows: under 10 s and under 300 MB.
//
// Run from a Release build: QT_QPA_PLATFORM=offscreen build/bench/bench_print
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <vector>

#include "LargeReport.h"
#include "core/TableColumn.h"
#include "view/ReportPrint.h"
#include "view/model/TableState.h"

namespace
{

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_print";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

double PeakResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void BM_PrintToPdf(benchmark::State& state)
{
    App();
    const int64_t n = state.range(0);
    CCorvaneDoc doc;
    large_report::Load(large_report::ReportBytes(n), n, doc);
    doc.tableColumns = ColSampleId | ColPosition | ColDepth | ColTime | ColDate | ColMeas | ColComment;
    TableState table;
    table.Refresh(doc.store);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.pdf"));
    for (auto _ : state) {
        const QString error = PrintReportToPdf(doc, table.cursor.displayList, -1, path);
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
    state.counters["pdf_MB"] = static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_PrintToPdf)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
