// The graphs in a report window offscreen: pixels the model predicts, pointing at a reading,
// the rubber band and the double click, Copy Graph once and twice, and the pixel cap's message.
#include <gtest/gtest.h>

#include "ReportFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"
#include "view/ReportWindow.h"
#include "view/model/GridMap.h"

namespace
{

// Writes reports to files, opens them through the main frame, then draws the window into an image
// or feeds it mouse events. Positions are page points throughout: Mouse turns them into viewport
// positions and At into image pixels, so expectations can be computed from the GraphScene that the
// window holds. Events are delivered synchronously, so a test can read zoom, pan, pointed row and
// selection as soon as a helper returns. Answers to menus and message boxes are set up before the
// event that brings them up.
constexpr uint32_t kBlue = 0xFF0000, kRed = 0x0000FF, kGreen = 0x00FF00, kYellow = 0x00FFFF;

// The position matters to the grid; a core reading can be written as {1e-3} and lies at (0, 0).
struct Reading {
    double value;
    double x = 0, y = 0;
};

// A core survey (graph kind 1) or a surface survey (kind 2) of these readings.
QString MakeReport(const QString& path, int64_t kind, const std::vector<Reading>& readings)
{
    CCorvaneDoc doc;
    doc.reportFamily = kind == 1 ? 2 : 3;
    doc.sensorKind = kind == 1 ? 3 : 4;
    doc.graphKind = kind;
    doc.graphBackgroundColour = kYellow;
    // Colours are stored with red in the lowest byte: 0xFF0000 is drawn as QColor(0, 0, 255).
    doc.graphAxisColour = kBlue;
    doc.graphPlotColour = kRed;
    doc.gridLowestColour = kBlue;
    doc.gridHighestColour = kRed;
    uint16_t second = 0;
    for (const Reading& r : readings) {
        CMeasurement m;
        // Ids run RA, RB and so on; the 60th reading gets 'A' + 59, which is still a single
        // printable character.
        m.sampleId = u"R" + std::u16string(1, static_cast<char16_t>(u'A' + second));
        m.SetRawValue(CGreat(r.value), 1, 0, 0);
        ++second;
        // The counter has already been raised, so the first reading is at second 1. Fifty readings
        // share a minute, which keeps the seconds field valid and the times rising: reading 49 is
        // 10:00:49, reading 50 is 10:01:00, reading 60 is 10:01:10.
        m.timestamp = SystemTime{
            2026, 5, 0, 4, 10, static_cast<uint16_t>(second / 50), static_cast<uint16_t>(second % 50), 0};
        m.SetXY(CGreat(r.x), CGreat(r.y));
        doc.store.AddRecord(m);
    }
    ScriptedDialogs dialogs;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failed save the path is still returned, so callers check that the window
    // opened.
    EXPECT_TRUE(doc.SaveReport(path.toStdString(), dialogs));
    return path;
}

using GraphWindow = report_fixture::WindowFixture;

// A mouse event at a page point.
void Mouse(CReportWindow* w, QEvent::Type type, QPoint page, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint local = w->viewport()->mapFromGlobal(w->PageToGlobal(page.x(), page.y()));
    // Qt's convention: the button that goes up is no longer among the held ones, and a move names
    // no button of its own but reports the held one. A drag is recognisable by that held button
    // alone.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, w->viewport()->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(w->viewport(), &event);
}

// Press and release fall on the same point with no move between them, so the pair counts as a
// click and not as a drag.
void Click(CReportWindow* w, QPoint page, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseButtonPress, page, button, modifiers);
    Mouse(w, QEvent::MouseButtonRelease, page, button, modifiers);
}

QImage Render(CReportWindow* w, qreal ratio)
{
    const PageLayout& l = w->Layout();
    // The image has ratio times the page's size in pixels. Setting the same ratio on it before the
    // painter starts lets DrawPage keep working in page units, so at ratio 2 one page unit covers
    // 2 x 2 pixels.
    QImage image((QSizeF(l.width, l.height) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    w->DrawPage(painter, PageTarget::Screen);
    return image;
}

QColor At(const QImage& image, int x, int y)
{
    // Reads the top left pixel of the page unit: at ratio 2, page point (10, 5) is image pixel
    // (20, 10).
    const qreal r = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * r), static_cast<int>(y * r));
}

QPoint Plotted(const GraphScene& g, size_t i)
{
    // Line points are relative to the bitmap, which is larger than the window when zoomed. The pan
    // is the bitmap position shown at the window's top left corner, hence it is subtracted.
    return QPoint(g.window.x + g.line[i].px - g.panX, g.window.y + g.line[i].py - g.panY);
}

// Runs `act` on the next popup menu once it is shown.
void OnNextPopup(std::function<bool(QWidget*)> act)
{
    QTimer::singleShot(10, [act] {
        QWidget* shown = QApplication::activePopupWidget();
        if (!shown || !act(shown))
            OnNextPopup(act);
    });
}

TEST_F(GraphWindow, PlottedPixelsAreWhereTheModelPutsThem)
{
    CReportWindow* w =
        frame->OpenReport(MakeReport(dir.filePath("core.rpx"), 1, {{1e-3}, {3e-3}, {2e-3}, {5e-3}, {4e-3}}));
    ASSERT_NE(w, nullptr);
    const GraphScene& g = w->Content().graph;
    ASSERT_EQ(g.kind, 1);
    ASSERT_EQ(g.line.size(), 5u);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = Render(w, ratio);
        // Each point's own pixel has the plot colour, sharp at both ratios.
        for (size_t i = 0; i < g.line.size(); ++i) {
            const QPoint p = Plotted(g, i);
            EXPECT_EQ(At(image, p.x(), p.y()), QColor(255, 0, 0)) << i << " at ratio " << ratio;
        }
        // The lowest reading lies on the bitmap's bottom line, the highest 10 px below the top.
        EXPECT_EQ(Plotted(g, 0).y(), g.window.bottom() - 1);
        // bottom() is one past the last line, and row 9 counted from 0 is the tenth line of the
        // window.
        EXPECT_EQ(Plotted(g, 3).y(), g.window.y + 9);
        // Background inside the window, away from the line; the axis just left of it.
        EXPECT_EQ(At(image, g.window.x + 2, g.window.y + 2), QColor(255, 255, 0));
        EXPECT_EQ(At(image, g.window.x - 1, g.window.y + g.window.h / 2), QColor(0, 0, 255));
    }
    // Two readings: no line, the count instead.
    CReportWindow* two = frame->OpenReport(MakeReport(dir.filePath("two.rpx"), 1, {{1e-3}, {2e-3}}));
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->Content().graph.line.empty());
    bool counted = false;
    for (const GraphLabel& label : two->Content().graph.texts)
        counted |= label.text == u"Number of items: 2";
    EXPECT_TRUE(counted);
}

TEST_F(GraphWindow, GridCellOfTheMiddleValueIsMagenta)
{
    // 3 x 2 cells, Blue -> Red; 2E-3 is halfway between the lowest and the highest.
    CReportWindow* w = frame->OpenReport(
        MakeReport(dir.filePath("grid.rpx"), 2,
                   {{2e-3, 0, 0}, {3e-3, 1, 0}, {1.5e-3, 2, 0}, {2.5e-3, 2, 1}, {3e-3, 1, 1}, {1e-3, 0, 1}}));
    ASSERT_NE(w, nullptr);
    const GraphScene& g = w->Content().graph;
    ASSERT_EQ(g.cells.size(), 6u);
    const QImage image = Render(w, 1.0);
    // Cell edges are relative to the graph window. No pan is subtracted, since this graph has not
    // been zoomed or moved.
    auto centre = [&](size_t i) {
        const struct3DGraph& c = g.cells[i];
        return At(image, g.window.x + (c.left + c.right) / 2, g.window.y + (c.top + c.bottom) / 2);
    };
    // (2E-3 - 1E-3) / (3E-3 - 1E-3) = 0.5, the middle of the ramp. Red is already full there while
    // blue has not yet begun to fall; a straight blend of the two ends would give about (127, 0,
    // 127).
    EXPECT_EQ(centre(0), QColor(255, 0, 255));
    EXPECT_EQ(centre(1), QColor(255, 0, 0));
    EXPECT_EQ(centre(5), QColor(0, 0, 255));
    // Inside its frame, the scale's rows climb the same ramp from the bottom up.
    const PageRect& bar = g.scaleBar;
    // Rows count from the bottom of the bar. The first and last rows belong to the frame, so the
    // samples start at 1 and end at h - 2.
    for (int row : {1, bar.h / 2, bar.h - 2}) {
        const Rgb rgb = RampColour(kBlue, kRed, ScaleRowStep(510, bar.h, row));
        EXPECT_EQ(At(image, bar.x + bar.w / 2, bar.bottom() - 1 - row), QColor(rgb.r, rgb.g, rgb.b)) << row;
    }
    EXPECT_EQ(ScaleRowStep(510, bar.h, bar.h - 1), 510);

    // A click in a cell points at its reading.
    const struct3DGraph& cell = g.cells[3];
    // Cells keep the order of the records, so cell 3 must give row 3. The click lands 5 px inside
    // the cell's corner, clear of its edges.
    Click(w, QPoint(g.window.x + cell.left + 5, g.window.y + cell.top + 5), Qt::LeftButton);
    EXPECT_EQ(w->Table().cursor.pointedRow, 3);
    EXPECT_TRUE(w->Content().graph.crossHair);
}

TEST_F(GraphWindow, ClickPointsCtrlSelectsAndTheTableFollows)
{
    std::vector<Reading> readings;
    for (int i = 0; i < 60; ++i)
        readings.push_back({1e-3 * (1 + i % 7)});
    CReportWindow* w = frame->OpenReport(MakeReport(dir.filePath("many.rpx"), 1, readings));
    ASSERT_NE(w, nullptr);
    // A copy, so that later clicks aim at the positions from before the first click, whatever a
    // click changes in the window's content.
    GraphScene g = w->Content().graph;
    ASSERT_EQ(g.line.size(), 60u);
    Click(w, Plotted(g, 40), Qt::LeftButton);
    EXPECT_EQ(w->Table().cursor.pointedRow, 40);
    // Looks the record up afresh at each call, so the flags read are those after the latest click.
    auto record = [w](int64_t row) { return w->Doc().store.Lookup(w->Table().IdAt(row)); };
    EXPECT_TRUE(record(40)->pointed);
    const int64_t capacity = w->Layout().VisibleRowCapacity();
    // The pointed row goes a third of the way down the table unless that would scroll past the
    // end. With room for 18 rows the first is min(40 - 6, 60 - 18) = 34; with room for 45 it is
    // min(40 - 15, 60 - 45) = 15.
    EXPECT_EQ(w->Table().cursor.firstVisibleRow, std::min<int64_t>(40 - capacity / 3, 60 - capacity));
    EXPECT_TRUE(w->Content().graph.crossHair);

    // Ctrl alone toggles the reading's selection; Shift alone sets it.
    Click(w, Plotted(g, 10), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(record(10)->selected);
    EXPECT_EQ(w->Table().lastCtrlSelectedRow, 10);
    Click(w, Plotted(g, 10), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(record(10)->selected);
    Click(w, Plotted(g, 12), Qt::LeftButton, Qt::ShiftModifier);
    Click(w, Plotted(g, 14), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(record(12)->selected);
    EXPECT_TRUE(record(14)->selected);
    // Two Shift clicks select two readings and not the range between them.
    EXPECT_FALSE(record(13)->selected);
}

TEST_F(GraphWindow, RubberBandZoomsDoubleClickResetsLeftDragPans)
{
    CReportWindow* w =
        frame->OpenReport(MakeReport(dir.filePath("zoom.rpx"), 1, {{1e-3}, {3e-3}, {2e-3}, {5e-3}, {4e-3}}));
    ASSERT_NE(w, nullptr);
    const PageRect win = w->Content().graph.window;
    const QPoint from(win.x + 20, win.y + 10);
    const QPoint to(from.x() + win.w / 4, from.y() + win.h / 2);
    Mouse(w, QEvent::MouseButtonPress, from, Qt::RightButton);
    Mouse(w, QEvent::MouseMove, to, Qt::RightButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::RightButton);
    // A reference to the window's live zoom, so the checks after later events see the new values.
    GraphZoom& zoom = w->Graph().zoom;
    EXPECT_NEAR(zoom.zoomX.ToDouble(), static_cast<double>(win.w) / (win.w / 4), 1e-9);
    EXPECT_NEAR(zoom.zoomY.ToDouble(), static_cast<double>(win.h) / (win.h / 2), 1e-9);
    // The band's left edge, 20 px into the window, is scaled by the zoom. The integer division is
    // kept on purpose of the expected value: a 403 px window gives a 100 px band, a zoom of 4.03
    // and a pan of 80.
    EXPECT_EQ(zoom.panX, 20 * win.w / (win.w / 4));
    EXPECT_EQ(w->Content().graph.bitmap.w, zoom.Bitmap(win.w, win.h).w);

    // A left-drag moves the pan by the pointer's movement.
    const int panX = zoom.panX;
    Mouse(w, QEvent::MouseButtonPress, QPoint(win.x + 100, win.y + 50), Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, QPoint(win.x + 130, win.y + 50), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(win.x + 130, win.y + 50), Qt::LeftButton);
    EXPECT_EQ(zoom.panX, panX + 30);
    EXPECT_EQ(w->Content().graph.panX, panX + 30);
    EXPECT_EQ(w->Table().cursor.pointedRow, -1); // a drag is no click

    Mouse(w, QEvent::MouseButtonDblClick, QPoint(win.x + 50, win.y + 50), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(zoom.zoomX.ToDouble(), 1.0);
    EXPECT_DOUBLE_EQ(zoom.zoomY.ToDouble(), 1.0);
    EXPECT_EQ(zoom.panX, 0);
    EXPECT_EQ(w->Content().graph.bitmap.w, win.w);
}

TEST_F(GraphWindow, ShortRightDragOpensTheMenuAndCopyGraphWorksOnce)
{
    CReportWindow* w =
        frame->OpenReport(MakeReport(dir.filePath("copy.rpx"), 1, {{1e-3}, {3e-3}, {2e-3}, {5e-3}, {4e-3}}));
    ASSERT_NE(w, nullptr);
    const PageRect box = w->Content().graph.box;
    const PageRect win = w->Content().graph.window;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();

    // The handler is armed before the button goes up, because the menu is shown and answered while
    // the release is being handled. By the time the release returns, `items` is filled.
    auto copyFromMenu = [&] {
        QStringList items;
        OnNextPopup([&items](QWidget* shown) {
            auto* menu = qobject_cast<QMenu*>(shown);
            if (!menu || menu->objectName() != "menu159")
                return false;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    items << a->text() + (a->isEnabled() ? "" : " (off)");
            menu->findChild<QAction*>("cmd32819")->trigger();
            menu->close();
            return true;
        });
        const QPoint at(win.x + 50, win.y + 40);
        Mouse(w, QEvent::MouseButtonPress, at, Qt::RightButton);
        Mouse(w, QEvent::MouseMove, at + QPoint(5, 5), Qt::RightButton);
        Mouse(w, QEvent::MouseButtonRelease, at + QPoint(5, 5), Qt::RightButton);
        return items;
    };
    // Nothing pointed: no details. The graph settings are there (the main window installs them).
    EXPECT_EQ(copyFromMenu(), (QStringList{"&More Info... (off)", "&Graph Settings...",
                                           "&Full Statistics...", "&Copy Graph"}));
    EXPECT_DOUBLE_EQ(w->Graph().zoom.zoomX.ToDouble(), 1.0); // 5 px is a click, not a zoom
    const QImage copied = clipboard->image();
    ASSERT_FALSE(copied.isNull());
    // The copy holds the graph's whole box, axes included, in device pixels. Window positions are
    // therefore shifted by the box's origin below.
    EXPECT_EQ(copied.size(), QSize(box.w, box.h) * w->devicePixelRatio());
    EXPECT_EQ(copied.pixelColor(win.x - box.x + 2, win.y - box.y + 2), QColor(255, 255, 0));

    // The clipboard owns that copy: a second Copy Graph without a new drawing does nothing.
    clipboard->clear();
    copyFromMenu();
    EXPECT_TRUE(clipboard->image().isNull());
    // After a drawing there is a copy again.
    w->RenderPage();
    w->CopyGraph();
    EXPECT_FALSE(clipboard->image().isNull());
}

TEST_F(GraphWindow, ZoomPastThePixelCapIsTakenBackWithTheMessage)
{
    CReportWindow* w =
        frame->OpenReport(MakeReport(dir.filePath("cap.rpx"), 1, {{1e-3}, {3e-3}, {2e-3}, {5e-3}, {4e-3}}));
    ASSERT_NE(w, nullptr);
    const PageRect win = w->Content().graph.window;
    GraphZoom& zoom = w->Graph().zoom;
    // The cap counts bitmap pixels. A quarter-by-quarter band zooms about 4 x 4 = 16 times the
    // window's area, below 20; the same band again would make it 256.
    zoom.pixelCap = static_cast<int64_t>(win.w) * win.h * 20;
    auto band = [&] {
        const QPoint from(win.x + 30, win.y + 20);
        const QPoint to(from.x() + win.w / 4, from.y() + win.h / 4);
        Mouse(w, QEvent::MouseButtonPress, from, Qt::RightButton);
        Mouse(w, QEvent::MouseButtonRelease, to, Qt::RightButton);
    };
    band(); // 16 times the window: fits
    ASSERT_GT(zoom.zoomX.ToDouble(), 3.9);
    const double fitted = zoom.zoomX.ToDouble();

    QString caption, text;
    report_fixture::AnswerBox("OK", &caption, &text);
    band(); // 256 times: refused
    // The box may come up after the release has returned, so events are pumped until it has been
    // answered. The round limit makes a missing box fail the test instead of hanging it.
    for (int i = 0; i < 200 && caption.isEmpty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(caption, QStringLiteral("Video memory failure!"));
    EXPECT_EQ(text, QStringLiteral(
                        "The system's video memory limit has been reached! If you are currently using the "
                        "zoom function, please select a smaller zoom area and try again."));
    EXPECT_DOUBLE_EQ(zoom.zoomX.ToDouble(), fitted);
    // The zoom falls back to the earlier one, but the pan does not: it goes to 0 and not to the
    // roughly 120 (30 px times 4) that the first band gives.
    EXPECT_EQ(zoom.panX, 0);
}

} // namespace
