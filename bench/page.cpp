// The report window with reports up to the store's 16-bit limit, offscreen: a full repaint of
// the page, a sort by a column from the click to the repainted page, and opening the file to
// the first painted page (with the resident memory the open report adds).
//
// Run from a Release build; the targets are a repaint under 16 ms, a sort under 50 ms, an
// open under 1.5 s and under 250 MB for 65,535 records.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"
#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"
#include "view/ReportWindow.h"

namespace
{

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_page";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

double ResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// A report file of `count` records (the store stops at its limit), written once per size.
QString ReportFile(int64_t count)
{
    static QTemporaryDir dir;
    static std::map<int64_t, QString> files;
    if (auto it = files.find(count); it != files.end())
        return it->second;
    CCorvaneDoc doc;
    doc.reportFamily = 2;
    doc.sensorKind = 3;
    doc.tableColumns = ColSampleId | ColDepth | ColTime | ColDate | ColRawMeas | ColMeas | ColComment;
    for (int64_t i = 1; i <= count; ++i) {
        CMeasurement m;
        m.SetRawValue(CGreat(1.0e-5 * static_cast<double>((i * 7919) % 10007)), 1, 0, 0);
        m.SetDepth(CGreat(0.01 * static_cast<double>((i * 104729) % 65537)));
        m.sampleId = u"S" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        m.comment = u"comment";
        if (doc.store.AddRecord(m) == CMeasurementStore::kNoFreeId)
            break;
    }
    ScriptedDialogs dialogs;
    const QString path = dir.filePath(QStringLiteral("page-%1.rpx").arg(count));
    doc.SaveReport(path.toStdString(), dialogs);
    files[count] = path;
    return path;
}

struct Window {
    std::unique_ptr<MeterHardware> hardware;
    std::unique_ptr<CMainFrame> frame;
    CReportWindow* report = nullptr;

    Window()
    {
        App();
        MeterHardware::Options options;
        options.portDir = QDir::tempPath().toStdString() + "/bench-page-no-ports";
        options.searchUsb = false;
        hardware = std::make_unique<MeterHardware>(options);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1600, 1000);
        frame->show();
        frame->AttachHardware(hardware.get());
    }
    ~Window()
    {
        if (report)
            report->Doc().SetModified(false);
        frame->CloseAllReports();
    }
};

void BM_FullRepaint(benchmark::State& state)
{
    Window w;
    w.report = w.frame->OpenReport(ReportFile(state.range(0)));
    for (auto _ : state)
        w.report->RenderPage();
    state.counters["records"] = static_cast<double>(w.report->Table().RowCount());
}
BENCHMARK(BM_FullRepaint)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_SortClickToRepaint(benchmark::State& state)
{
    Window w;
    w.report = w.frame->OpenReport(ReportFile(state.range(0)));
    const int64_t columns[] = {ColSampleId, ColDepth, ColTime, ColRawMeas, ColMeas, ColComment};
    size_t next = 0;
    for (auto _ : state) {
        w.report->Table().HeaderClick(w.report->Doc().store, columns[next++ % std::size(columns)]);
        w.report->RenderPage();
    }
}
BENCHMARK(BM_SortClickToRepaint)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstPaint(benchmark::State& state)
{
    const QString path = ReportFile(state.range(0));
    Window w;
    double added = 0;
    for (auto _ : state) {
        const double before = ResidentMegabytes();
        CReportWindow* report = w.frame->OpenReport(path);
        benchmark::DoNotOptimize(report);
        added = ResidentMegabytes() - before;
        state.PauseTiming();
        w.frame->CloseAllReports();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added;
}
BENCHMARK(BM_OpenToFirstPaint)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
