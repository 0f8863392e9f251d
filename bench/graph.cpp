// The graphs of a report page offscreen: a 2D graph of up to 65,535 points and a grid map of
// up to 256 x 256 cells, from the report to the painted graph box. "Draw" builds a fresh scene
// (every point scaled); "Redraw" repaints with the scaled points kept, as a pan or a table
// click does.
//
// Run from a Release build; the target is a draw under 50 ms for both.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "report/CorvaneDoc.h"
#include "view/GraphPainter.h"
#include "view/PageFonts.h"
#include "view/model/GraphModel.h"

namespace
{

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_graph";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// The graph box of a 1280 x 1024 page.
constexpr PageRect kBox{264, 322, 752, 256};

// `count` readings (at most the store's 65,534); a grid report places them row by row on a
// square grid of 1-m steps.
std::unique_ptr<CCorvaneDoc> Report(int64_t kind, int64_t count)
{
    auto doc = std::make_unique<CCorvaneDoc>();
    doc->graphKind = kind;
    doc->graphBackgroundColour = 0xFFFFFF;
    doc->graphPlotColour = 0x0000FF;
    doc->gridLowestColour = 0xFF0000;
    doc->gridHighestColour = 0x0000FF;
    int64_t side = 1;
    while (side * side < count)
        ++side;
    for (int64_t i = 0; i < count; ++i) {
        CMeasurement m;
        m.SetRawValue(CGreat(1e-3 + 1e-6 * static_cast<double>((i * 7919) % 1000)), 1, 0, 0);
        m.timestamp = SystemTime{2026, 5, 0, 4, static_cast<uint16_t>(i / 3600), static_cast<uint16_t>(i / 60 % 60),
                                 static_cast<uint16_t>(i % 60), 0};
        m.SetXY(CGreat(static_cast<double>(i % side)), CGreat(static_cast<double>(i / side)));
        doc->store.AddRecord(m);
    }
    return doc;
}

void Draw(benchmark::State& state, int64_t kind, bool keepScaled)
{
    App();
    auto doc = Report(kind, state.range(0));
    std::vector<int64_t> list;
    doc->store.OrderBy(0, list, false);
    QtTextMetrics metrics;
    QImage image(kBox.right() + 10, kBox.bottom() + 10, QImage::Format_RGB32);
    GraphInput input;
    input.doc = doc.get();
    input.displayList = &list;
    input.box = kBox;
    auto model = std::make_unique<GraphModel>();
    model->Build(input, metrics);
    for (auto _ : state) {
        if (!keepScaled)
            model = std::make_unique<GraphModel>();
        const GraphScene scene = model->Build(input, metrics);
        QPainter painter(&image);
        drawGraph(painter, scene, QRect(kBox.x, kBox.y, kBox.w, kBox.h));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Graph2DDraw(benchmark::State& state)
{
    Draw(state, 1, false);
}

void BM_Graph2DRedraw(benchmark::State& state)
{
    Draw(state, 1, true);
}

void BM_GridMapDraw(benchmark::State& state)
{
    Draw(state, 2, false);
}

BENCHMARK(BM_Graph2DDraw)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Graph2DRedraw)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);
// 65,534 readings: the store's limit, a 256 x 256 grid less its last two cells.
BENCHMARK(BM_GridMapDraw)->Arg(1000)->Arg(65534)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
