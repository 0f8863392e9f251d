// Graph model: colour ramp and steps, the 2D point list and its scaling, hit testing, zoom and
// pan arithmetic with the pixel cap, grid spacings and cells, and the scene's texts.
#include <gtest/gtest.h>

#include "FixedMetrics.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "view/model/Graph2D.h"
#include "view/model/GraphColours.h"
#include "view/model/GraphModel.h"
#include "view/model/GraphMouse.h"
#include "view/model/GridMap.h"

namespace
{

// Red sits in the lowest byte and blue in the third, so 0x0000FF is red, and 0x00336699 splits
// into red 0x99, green 0x66 and blue 0x33.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// In the line graph cases an x, y or depth left at 0 counts as not given. Readings that share a
// repeatOf value form one repeat group; -1 puts a reading in none.
struct Reading {
    double value;
    double x = 0, y = 0, depth = 0;
    int64_t repeatOf = -1;
    std::u16string id = u"S";
};

void Add(CCorvaneDoc& doc, const std::vector<Reading>& readings)
{
    // Seconds go on from the number of records already stored, so a second Add to the same
    // document gives later, distinct times: after two records the next one gets second 3.
    auto second = static_cast<uint16_t>(doc.store.Count());
    for (const Reading& r : readings) {
        CMeasurement m;
        m.sampleId = r.id;
        m.rawValue = CGreat(r.value);
        m.value = CGreat(r.value);
        m.timestamp.year = 2026;
        m.timestamp.month = 1;
        m.timestamp.day = 2;
        m.timestamp.second = ++second;
        m.SetXY(CGreat(r.x), CGreat(r.y));
        m.SetDepth(CGreat(r.depth));
        m.repeatOf = r.repeatOf;
        doc.store.AddRecord(m);
    }
    doc.store.UpdateExtremes();
}

// The list holds record numbers counted from 1, as Lookup takes them. Depth comes out ascending
// and position descending by X; a case that needs the other direction reverses the list itself.
std::vector<int64_t> Order(CCorvaneDoc& doc, int64_t column)
{
    std::vector<int64_t> list;
    doc.store.OrderBy(column, list, false);
    return list;
}

std::vector<double> Xs(const GraphPointList& list)
{
    std::vector<double> xs;
    for (const structGraphPoint& p : list.points)
        xs.push_back(p.x.ToDouble());
    return xs;
}

// The length of a ramp is the sum of the channel differences, so blue to red is 255 + 255 = 510
// steps. Within the rising or the falling part, blue moves first, then red, then green: black to
// white at step 600 has spent 255 on blue and 255 on red, leaving 90 for green. Blue to red at 300
// has red full and blue down by 45, to 210. A step of -1 gives white.
TEST(GraphColours, RampSpendsRisingChannelsFirstThenFalling)
{
    EXPECT_EQ(RgbOf(kRed), (Rgb{255, 0, 0}));
    EXPECT_EQ(RgbOf(kBlue), (Rgb{0, 0, 255}));
    EXPECT_EQ(RgbOf(0x00336699), (Rgb{0x99, 0x66, 0x33}));
    EXPECT_EQ(ColourSteps(kBlue, kRed), 510);
    EXPECT_EQ(ColourSteps(kBlack, kWhite), 765);
    struct Case {
        uint32_t low, high;
        int64_t step;
        Rgb expected;
    };
    const Case cases[] = {
        {kBlue, kRed, 0, {0, 0, 255}},        {kBlue, kRed, 255, {255, 0, 255}},
        {kBlue, kRed, 510, {255, 0, 0}},      {kBlue, kRed, 300, {255, 0, 210}},
        {kBlack, kWhite, 300, {45, 0, 255}},  {kBlack, kWhite, 600, {255, 90, 255}},
        {kWhite, kBlack, 300, {210, 255, 0}}, {kGreen, kRed, 255, {255, 255, 0}},
        {kBlue, kRed, -1, {255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RampColour(c.low, c.high, c.step), c.expected) << c.step;
}

TEST(GraphColours, StepOfAValueInDecimalArithmetic)
{
    // The step is the value's share of the range: 510 * (2 - 1) / (3 - 1) = 255. When lowest and
    // highest are equal there is no range to divide by, and the step is 0.
    EXPECT_EQ(ColourStep(510, CGreat(1), CGreat(3), CGreat(2)), 255);
    EXPECT_EQ(ColourStep(510, CGreat(1), CGreat(3), CGreat(3)), 510);
    EXPECT_EQ(ColourStep(510, CGreat(1), CGreat(3), CGreat(1)), 0);
    EXPECT_EQ(ColourStep(765, CGreat(2e-5), CGreat(2e-5), CGreat(2e-5)), 0);
    // The colour scale: 510 steps over a 100-px bar.
    EXPECT_EQ(ScaleRowStep(510, 100, 0), 5);
    // Row r stands for 510 * (r + 1) / 100 as a whole number: row 0 gets 5 rather than 0, and row
    // 99 reaches the full 510, so the highest colour is always on the bar.
    EXPECT_EQ(ScaleRowStep(510, 100, 99), 510);
    // A value halfway through the range points halfway up the 101-px bar, at 50. Equal extremes
    // give height 0, as with the colour step.
    EXPECT_EQ(ScalePointerHeight(CGreat(1), CGreat(3), CGreat(2), 101), 50);
    EXPECT_EQ(ScalePointerHeight(CGreat(1), CGreat(1), CGreat(1), 101), 0);
}

// The sort column picks what x means, but only if the first listed reading has that quantity;
// otherwise x is the row number. Later readings without it do not matter and are plotted at 0, as
// the last x of the position case shows.
TEST(GraphPoints, FollowTheTableOrderWithFallbacks)
{
    CCorvaneDoc doc;
    // The second reading has no depth; the first has no X.
    Add(doc, {{1, 0, 5, 2.5}, {2, 3, 6, 0}, {3, 4, 7, 1.5}});
    struct Case {
        int64_t column;
        GraphOrder order;
        std::vector<double> xs;
    };
    const Case cases[] = {
        {0, GraphOrder::Index, {1, 2, 3}},
        {ColMeas, GraphOrder::Index, {1, 2, 3}},
        {ColDepth, GraphOrder::Depth, {}},              // checked below
        {ColPosition, GraphOrder::Position, {4, 3, 0}}, // positions list by descending X
    };
    for (const Case& c : cases) {
        const std::vector<int64_t> list = Order(doc, c.column);
        const GraphPointList points = BuildGraphPoints(doc.store, list, c.column, 1);
        if (c.column == ColDepth) {
            // Depth order lists the reading without a depth first: back to acquisition order.
            EXPECT_EQ(points.order, GraphOrder::Index);
            // Ascending depth lists records 2, 3, 1, and record 2 has no depth. The points then
            // follow the record numbers, not the list that was passed in, so the first point is
            // record 1.
            EXPECT_EQ(Xs(points), (std::vector<double>{1, 2, 3}));
            EXPECT_EQ(points.points.front().index, 1);
            continue;
        }
        EXPECT_EQ(points.order, c.order) << c.column;
        EXPECT_EQ(Xs(points), c.xs) << c.column;
    }
    // Descending depth lists a reading with a depth first: the graph stays against depth.
    std::vector<int64_t> list = Order(doc, ColDepth);
    // Reversed, the list is 1, 3, 2 with depths 2.5, 1.5 and 0: the reading without a depth now
    // comes last and no longer forces the fallback.
    std::reverse(list.begin(), list.end());
    const GraphPointList byDepth = BuildGraphPoints(doc.store, list, ColDepth, 1);
    EXPECT_EQ(byDepth.order, GraphOrder::Depth);
    EXPECT_EQ(Xs(byDepth), (std::vector<double>{2.5, 1.5, 0}));

    // With 2 instead of 1 as the last argument there are no points, though the list still holds
    // three readings.
    EXPECT_TRUE(BuildGraphPoints(doc.store, list, 0, 2).points.empty());

    // No X anywhere: the first listed has a Y, so Y is used; neither: back to acquisition order.
    CCorvaneDoc line;
    Add(line, {{1, 0, 5}, {2, 0, 7}, {3, 0, 6}});
    const GraphPointList byY = BuildGraphPoints(line.store, Order(line, ColPosition), ColPosition, 1);
    EXPECT_EQ(byY.order, GraphOrder::Position);
    EXPECT_EQ(Xs(byY), (std::vector<double>{7, 6, 5}));
    CCorvaneDoc none;
    Add(none, {{1}, {2}, {3}});
    const GraphPointList fallback = BuildGraphPoints(none.store, Order(none, ColPosition), ColPosition, 1);
    EXPECT_EQ(fallback.order, GraphOrder::Index);
    EXPECT_EQ(Xs(fallback), (std::vector<double>{1, 2, 3}));
    CCorvaneDoc two;
    // Two readings are too few for a line; three, as in the cases above, are enough.
    Add(two, {{1}, {2}});
    EXPECT_TRUE(BuildGraphPoints(two.store, Order(two, 0), 0, 1).points.empty());
}

TEST(GraphPoints, ScaleIntoTheBitmapLessTenPixels)
{
    std::vector<structGraphPoint> points{
        {CGreat(1), CGreat(0.0), 1}, {CGreat(2), CGreat(5.0), 2}, {CGreat(3), CGreat(10.0), 3}};
    // Ten pixels are taken off each side, leaving 100 x 50. The x range 1 to 3 gives 100 / 2 = 50
    // px per unit and the y range 0 to 10 gives 50 / 10 = 5, so the middle point lands at (2 - 1)
    // * 50 = 50 and 5 * 5 = 25.
    GraphScale s = ScaleOf(points, {110, 60});
    EXPECT_DOUBLE_EQ(s.scaleX.ToDouble(), 50.0);
    EXPECT_DOUBLE_EQ(s.scaleY.ToDouble(), 5.0);
    EXPECT_EQ(ScreenPointsOf(points, s),
              (std::vector<ScreenPoint>{{0, 0, false}, {50, 25, false}, {100, 50, false}}));
    // All values equal: a y scale of 0 puts every point on the bottom line.
    for (structGraphPoint& p : points)
        p.y = CGreat(2e-5);
    s = ScaleOf(points, {110, 60});
    EXPECT_TRUE(s.scaleY.IsZero());
    for (const ScreenPoint& p : ScreenPointsOf(points, s))
        EXPECT_EQ(p.py, 0);
}

TEST(GraphHitTest, MidpointRuleOnBitmapX)
{
    // The midpoints are 5 and 20, and a tie goes to the left point: 5 gives 0, 6 gives 1, 20 gives
    // 1, 21 gives 2. Left of the first point still hits it, but one pixel past the last gives -1.
    // The results are positions in this vector from 0, not record numbers.
    const std::vector<ScreenPoint> points{{0, 0, false}, {10, 0, false}, {30, 0, false}};
    const std::pair<int, int64_t> cases[] = {{-3, 0}, {0, 0},  {4, 0},  {5, 0},  {6, 1},
                                             {10, 1}, {20, 1}, {21, 2}, {30, 2}, {31, -1}};
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(HitTest2D(points, x), expected) << x;
}

TEST(GraphZoom, RubberBandMultipliesFactorsAndMovesThePan)
{
    GraphZoom z;
    // Window 500 x 200 at (100, 50); a 10-px drag is a click.
    EXPECT_FALSE(z.ZoomToRect(150, 70, 160, 170, 100, 50, 500, 200));
    EXPECT_DOUBLE_EQ(z.zoomX.ToDouble(), 1.0);
    // The band is dragged from its lower right corner, so the corners must be put in order first.
    // It is 100 x 100: the factors are 500 / 100 = 5 and 200 / 100 = 2, and the pan is its upper
    // left corner within the window times the factor, (150 - 100) * 5 = 250 and (70 - 50) * 2 =
    // 40.
    ASSERT_TRUE(z.ZoomToRect(250, 170, 150, 70, 100, 50, 500, 200));
    EXPECT_DOUBLE_EQ(z.zoomX.ToDouble(), 5.0);
    EXPECT_DOUBLE_EQ(z.zoomY.ToDouble(), 2.0);
    EXPECT_EQ(z.panX, 250);
    EXPECT_EQ(z.panY, 40);
    EXPECT_EQ(z.Bitmap(500, 200), (BitmapSize{2500, 400}));
    // A second band multiplies again and keeps the first as the previous factors.
    ASSERT_TRUE(z.ZoomToRect(100, 50, 350, 150, 100, 50, 500, 200));
    // This band is 250 x 100, so both factors double, to 10 and 4. It starts at the window's
    // corner, so the old pan is simply scaled: 250 * 2 = 500 and 40 * 2 = 80.
    EXPECT_DOUBLE_EQ(z.zoomX.ToDouble(), 10.0);
    EXPECT_DOUBLE_EQ(z.previousX.ToDouble(), 5.0);
    EXPECT_EQ(z.panX, 500);
    EXPECT_EQ(z.panY, 80);
    // Panning stays inside the bitmap.
    z.PanBy(-10000, 10000, 500, 200);
    EXPECT_EQ(z.panX, 0);
    // The bitmap is now 200 * 4 = 800 high, and the pan stops where the window's lower edge meets
    // the bitmap's.
    EXPECT_EQ(z.panY, 800 - 200);
    z.Reset();
    EXPECT_DOUBLE_EQ(z.zoomY.ToDouble(), 1.0);
    EXPECT_EQ(z.panY, 0);
}

TEST(GraphMouse, RightDragZoomsOnlyPastTenPixelsBothWays)
{
    const PageRect window{100, 50, 500, 200};
    const PageRect box{0, 20, 700, 260};
    struct Case {
        int dx, dy;
        GraphMouseResult result;
    };
    // Both sides of the band must exceed 10 px, in either direction. A drag of exactly 10 on one
    // side still counts as a click and opens the popup, however long the other side is.
    const Case cases[] = {{5, 5, GraphMouseResult::Popup},
                          {10, 50, GraphMouseResult::Popup},
                          {50, 10, GraphMouseResult::Popup},
                          {50, 50, GraphMouseResult::Zoomed},
                          {-50, -50, GraphMouseResult::Zoomed}};
    for (const Case& c : cases) {
        GraphZoom zoom;
        GraphMouse mouse;
        mouse.RightPress(300, 150, 3);
        mouse.Move(300 + c.dx, 150 + c.dy, zoom, window, box);
        EXPECT_EQ(mouse.RightRelease(300 + c.dx, 150 + c.dy, zoom, window, box), c.result)
            << c.dx << "," << c.dy;
        EXPECT_EQ(zoom.zoomX.ToDouble() > 1.0, c.result == GraphMouseResult::Zoomed);
    }
    // The band's corner stays inside the graph box; two rows or fewer start no band.
    GraphZoom zoom;
    GraphMouse mouse;
    mouse.RightPress(300, 150, 3);
    mouse.Move(5000, -40, zoom, window, box);
    PageRect band;
    ASSERT_TRUE(mouse.Band(band));
    // The box spans x 0 to 700 and starts at y 20, so a pointer at (5000, -40) is pulled back to x
    // 699, the last pixel inside, and y 20.
    EXPECT_EQ(band.right(), box.right() - 1);
    EXPECT_EQ(band.y, box.y);
    // The third argument is the row count. With 2 the press starts no band and drops the earlier
    // one, so even a 100 x 100 drag ends in the popup.
    mouse.RightPress(300, 150, 2);
    mouse.Move(400, 250, zoom, window, box);
    EXPECT_FALSE(mouse.Band(band));
    EXPECT_EQ(mouse.RightRelease(400, 250, zoom, window, box), GraphMouseResult::Popup);
}

TEST(GridMap, SpacingsPitchAndCells)
{
    CCorvaneDoc doc;
    doc.graphKind = 2;
    Add(doc, {{1, 0, 0}, {2, 1, 0}, {3, 2, 0}, {1, 0, 1}, {2, 1, 1}, {3, 2, 1}});
    const GridAxes axes = GridAxesOf(doc.store, 0);
    ASSERT_TRUE(axes.usable);
    EXPECT_EQ(axes.distinctX, 2); // two or more
    EXPECT_EQ(axes.distinctY, 2);
    EXPECT_DOUBLE_EQ(axes.spacingX, 1.0);
    EXPECT_DOUBLE_EQ(axes.spacingY, 1.0);
    const BitmapSize bitmap{302, 202};
    // Three columns share 302 px and two rows share 202, which gives a pitch of 100 both ways.
    // Cells are 101 wide, one more than the pitch, so neighbours overlap by a pixel and leave no
    // gap.
    const GridPitch pitch = PitchOf(axes, bitmap);
    EXPECT_DOUBLE_EQ(pitch.x, 100.0);
    EXPECT_DOUBLE_EQ(pitch.y, 100.0);
    EXPECT_EQ(pitch.cellW, 101);
    const std::vector<struct3DGraph> cells = BuildGridCells(doc.store, Order(doc, 0), axes, bitmap, 510);
    ASSERT_EQ(cells.size(), 6u);
    struct Expected {
        int left, top, step;
    };
    // Y grows upwards while bitmap rows grow downwards, so the readings at y 0 have top 100 and
    // those at y 1 have top 0. The values 1, 2, 3 over 510 steps give 0, 255 and 510.
    const Expected expected[] = {{0, 100, 0}, {100, 100, 255}, {200, 100, 510},
                                 {0, 0, 0},   {100, 0, 255},   {200, 0, 510}};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].left, expected[i].left) << i;
        EXPECT_EQ(cells[i].top, expected[i].top) << i;
        EXPECT_EQ(cells[i].right - cells[i].left, 101);
        EXPECT_EQ(cells[i].colourStep, expected[i].step) << i;
    }
    EXPECT_EQ(HitTestGrid(cells, 150, 150), 1);
    EXPECT_EQ(HitTestGrid(cells, 250, 50), 5);
    // The right edge is outside the cell: the last column spans 200 to 301, so x 301 hits nothing.
    EXPECT_EQ(HitTestGrid(cells, 301, 201), -1);
}

TEST(GridMap, DegenerateRowsAndColumns)
{
    // With one row or one column there is no distance to measure on that axis, so its spacing is
    // taken from the other one; it must not be 0, since the cells are placed by it. When both axes
    // are missing, the grid is unusable and no cells are asked for.
    struct Case {
        std::vector<Reading> readings;
        bool usable;
        double spacingX, spacingY;
    };
    const Case cases[] = {
        // One row: the y spacing is half the x spacing.
        {{{1, 0, 3}, {2, 2, 3}, {3, 4, 3}}, true, 2.0, 1.0},
        // One column: the x spacing is half the y spacing (no division by zero).
        {{{1, 7, 0}, {2, 7, 4}, {3, 7, 8}}, true, 2.0, 4.0},
        // One point three times: no grid.
        {{{1, 7, 1}, {2, 7, 1}, {3, 7, 1}}, false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        CCorvaneDoc doc;
        Add(doc, c.readings);
        const GridAxes axes = GridAxesOf(doc.store, 0);
        EXPECT_EQ(axes.usable, c.usable);
        if (!c.usable)
            continue;
        EXPECT_DOUBLE_EQ(axes.spacingX, c.spacingX);
        EXPECT_DOUBLE_EQ(axes.spacingY, c.spacingY);
        // The made-up spacing must still keep each cell within the bitmap.
        for (const struct3DGraph& cell : BuildGridCells(doc.store, Order(doc, 0), axes, {200, 100}, 510)) {
            EXPECT_GE(cell.left, 0);
            EXPECT_LE(cell.right, 200);
            EXPECT_GE(cell.top, 0);
            EXPECT_LE(cell.bottom, 100);
        }
    }
}

TEST(GridMap, RepeatGroupsShowTheirMean)
{
    CCorvaneDoc doc;
    Add(doc, {{1, 0, 0, 0, -1, u"A"}, {2, 1, 0, 0, 4, u"B*1"}, {4, 1, 0, 0, 4, u"B*2"}, {5, 2, 0}});
    const RepeatMeans means = RepeatMeansOf(doc.store);
    // Records 2 and 3 share repeatOf 4, so each shows (2 + 4) / 2 = 3; record 1 is in no group and
    // shows its own value. In the identifier the group mark replaces the part from the asterisk
    // on, so B*2 becomes B[~R].
    EXPECT_DOUBLE_EQ(CellValue(means, *doc.store.Lookup(2)).ToDouble(), 3.0);
    EXPECT_DOUBLE_EQ(CellValue(means, *doc.store.Lookup(1)).ToDouble(), 1.0);
    EXPECT_EQ(GridIdentifier(*doc.store.Lookup(3)), u"B[~R]");
    EXPECT_EQ(GridIdentifier(*doc.store.Lookup(1)), u"A");
    // Lowest 1, highest 5, 4 steps (Black -> Blue is 255: use 4 for round numbers): mean 3 -> 2.
    const GridAxes axes = GridAxesOf(doc.store, 0);
    const auto cells = BuildGridCells(doc.store, Order(doc, 0), axes, {100, 100}, 4);
    ASSERT_EQ(cells.size(), 4u);
    // Both members lie at the same place and get the same step, 4 * (3 - 1) / (5 - 1) = 2, so it
    // does not matter which is drawn last.
    EXPECT_EQ(cells[1].colourStep, 2);
    EXPECT_EQ(cells[2].colourStep, 2);
}

std::vector<std::u16string> Texts(const GraphScene& scene)
{
    std::vector<std::u16string> texts;
    for (const GraphLabel& l : scene.texts)
        texts.push_back(l.text);
    return texts;
}

// Compares whole labels, so looking for "3" is not satisfied by a longer text that contains a 3.
bool Has(const GraphScene& scene, const std::u16string& text)
{
    const auto texts = Texts(scene);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Keeps one document and one model across several builds, so a test can change the data or the
// zoom in between and see what the model carries over. The list is a member because the input
// takes its address; each Build refills it from the store.
struct Scene {
    CCorvaneDoc doc;
    std::vector<int64_t> list;
    FixedMetrics metrics;
    GraphModel model;

    GraphScene Build(int64_t column = 0)
    {
        list = Order(doc, column);
        GraphInput in;
        in.doc = &doc;
        in.displayList = &list;
        in.sortColumn = column;
        in.box = {100, 200, 700, 260};
        return model.Build(in, metrics);
    }
};

TEST(GraphScene, ItemCountTitlesAndPointedLabels)
{
    Scene s;
    s.doc.graphKind = 1;
    EXPECT_TRUE(s.Build().texts.size() == 2); // titles only: an empty report has no count
    // Two readings are below the three a line needs, so the scene shows the count and the axis
    // titles instead of a line. The third reading added below swaps the count for the line.
    Add(s.doc, {{1e-5}, {3e-5}});
    GraphScene scene = s.Build();
    EXPECT_TRUE(Has(scene, u"Number of items: 2"));
    EXPECT_TRUE(Has(scene, u"Table Index"));
    EXPECT_TRUE(Has(scene, u"Meas. in SI"));
    EXPECT_TRUE(scene.line.empty());

    Add(s.doc, {{2e-5, 0, 0, 4.0, -1, u"Core7"}});
    scene = s.Build();
    EXPECT_FALSE(Has(scene, u"Number of items: 2"));
    ASSERT_EQ(scene.line.size(), 3u);
    EXPECT_TRUE(Has(scene, u"1")); // x range label at the left end
    s.doc.PointRecord(3);
    scene = s.Build();
    ASSERT_TRUE(scene.crossHair);
    EXPECT_TRUE(Has(scene, u"Core7"));
    EXPECT_TRUE(Has(scene, u"3")); // its x, the row number
    // Its cross-hair passes through its plotted pixel.
    EXPECT_EQ(scene.crossX, scene.window.x + scene.line[2].px);
    // The line is in window pixels, so the window's origin is added. Index 2 fits record 3 because
    // sorting by column 0 keeps the record order.
    EXPECT_EQ(scene.crossY, scene.window.y + scene.line[2].py);
    // A click on that pixel finds it.
    EXPECT_EQ(s.model.HitTest(scene.crossX, scene.crossY), 3);
    // HitTest on the model answers with a record number, unlike HitTest2D, and with -1 outside the
    // window.
    EXPECT_EQ(s.model.HitTest(scene.window.right() + 5, scene.crossY), -1);

    const GraphScene byDepth = s.Build(ColDepth); // the first listed has no depth
    EXPECT_TRUE(Has(byDepth, u"Table Index"));
}

TEST(GraphScene, ScaledPointsAreKeptWhileNothingChanges)
{
    Scene s;
    s.doc.graphKind = 1;
    Add(s.doc, {{1}, {2}, {3}, {4}});
    s.Build();
    s.Build();
    EXPECT_EQ(s.model.ScalingCount(), 1);
    // Just the change of factors matters here, 400 / 100 = 4 and 200 / 100 = 2; the window size
    // passed need not be the scene's own.
    s.model.zoom.ZoomToRect(0, 0, 100, 100, 0, 0, 400, 200);
    s.Build();
    EXPECT_EQ(s.model.ScalingCount(), 2);
    // This is a copy, so the store sees the new value at UpdateRecord and not before; the next
    // Build must then scale again.
    CMeasurement m = *s.doc.store.Lookup(2);
    m.value = CGreat(9.0);
    s.doc.store.UpdateRecord(m);
    s.Build();
    EXPECT_EQ(s.model.ScalingCount(), 3);
}

TEST(GraphScene, PixelCapRestoresThePreviousZoom)
{
    Scene s;
    s.doc.graphKind = 1;
    Add(s.doc, {{1}, {2}, {3}});
    const GraphScene first = s.Build();
    const int64_t window = static_cast<int64_t>(first.window.w) * first.window.h;
    // The cap lies between the two zooms: the first needs about 4 * 4 = 16 window areas, the
    // second about 256.
    s.model.zoom.pixelCap = window * 30;
    const int x0 = first.window.x, y0 = first.window.y;
    // 4 x 4 fits; a further 4 x 4 (x 256 in all) does not.
    ASSERT_TRUE(s.model.zoom.ZoomToRect(x0, y0, x0 + first.window.w / 4, y0 + first.window.h / 4, x0, y0,
                                        first.window.w, first.window.h));
    s.Build();
    EXPECT_FALSE(s.model.VideoMemoryFailed());
    const double fitted = s.model.zoom.zoomX.ToDouble();
    ASSERT_TRUE(s.model.zoom.ZoomToRect(x0 + 20, y0 + 20, x0 + 20 + first.window.w / 4,
                                        y0 + 20 + first.window.h / 4, x0, y0, first.window.w,
                                        first.window.h));
    // The cap is checked in Build, not in ZoomToRect, which accepted the band. Build puts back the
    // previous factors and draws with those, so the scene is still usable. The band began 20 px
    // in, which would have meant a pan of about 20 * 4 = 80; the pan is 0 again.
    const GraphScene failed = s.Build();
    EXPECT_TRUE(s.model.VideoMemoryFailed());
    EXPECT_DOUBLE_EQ(s.model.zoom.zoomX.ToDouble(), fitted);
    EXPECT_EQ(s.model.zoom.panX, 0);
    EXPECT_EQ(failed.panX, 0);
    EXPECT_LE(static_cast<int64_t>(failed.bitmap.w) * failed.bitmap.h, s.model.zoom.pixelCap);
    s.Build();
    // The flag tells of the latest build only: the restored zoom fits, so one more Build clears
    // it.
    EXPECT_FALSE(s.model.VideoMemoryFailed());
}

TEST(GraphScene, GridMapScaleAndPointedCell)
{
    Scene s;
    s.doc.graphKind = 2;
    s.doc.gridLowestColour = kBlue;
    s.doc.gridHighestColour = kRed;
    Add(s.doc,
        {{1, 0, 0, 0, -1, u"P1"}, {2, 1, 0}, {3, 2, 0}, {1, 0, 1}, {2, 1, 1, 0, 9, u"R*2"}, {3, 2, 1}});
    s.doc.PointRecord(5);
    const GraphScene scene = s.Build();
    ASSERT_EQ(scene.cells.size(), 6u);
    // Value 2 is halfway between 1 and 3, step 255 of 510: red has fully risen and blue has not
    // begun to fall, hence both at 255.
    EXPECT_EQ(scene.cellColours[1], (Rgb{255, 0, 255}));
    EXPECT_EQ(scene.cellColours[0], (Rgb{0, 0, 255}));
    EXPECT_EQ(scene.cellColours[2], (Rgb{255, 0, 0}));
    ASSERT_FALSE(scene.scaleBar.empty());
    EXPECT_EQ(scene.scaleRows.front().colour,
              RampColour(kBlue, kRed, ScaleRowStep(510, scene.scaleBar.h, 0)));
    // The rows run from the lowest colour to the highest, and the last one reaches the end of the
    // ramp exactly.
    EXPECT_EQ(scene.scaleRows.back().colour, (Rgb{255, 0, 0}));
    EXPECT_TRUE(scene.scalePointer);
    EXPECT_TRUE(scene.crossHair);
    EXPECT_TRUE(Has(scene, u"R[~R]"));
    EXPECT_TRUE(Has(scene, u"X coord. in meters"));
    EXPECT_TRUE(Has(scene, u"Y coord. in meters"));
    EXPECT_EQ(s.model.HitTest(scene.crossX, scene.crossY), 5);
}

} // namespace
