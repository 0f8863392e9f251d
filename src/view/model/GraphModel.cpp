/*
 * Turns a report into a GraphScene of placed labels, lines, cells and colours, and later resolves
 * clicks on it. Build clears the old hit test state, settles the frame, zoom and pan, then hands
 * over to Build2D or BuildGrid by graphKind. It leaves the window, the pan and the points or cells
 * in the model, and HitTest reads these, so a click refers to the last scene built. The 2D path
 * also keeps its scaled points from one build to the next and scales again only when the points or
 * the bitmap size differ.
 */
#include "view/model/GraphModel.h"

#include <algorithm>
#include <string>

#include "core/MeasurementStore.h"
#include "core/NumberText.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/DisplayUnits.h"
#include "view/model/GridMap.h"

namespace
{

// Room inside the graph box: y labels on the left, x labels and title below, the y title and
// arrowhead above, the x arrowhead (and the grid map's colour scale) on the right.
constexpr int kLabelColumn = 118;
constexpr int kWindowLeft = 128;
constexpr int kWindowTop = 30;
constexpr int kWindowBottom = 44;
constexpr int kWindowRight2D = 36;
constexpr int kScaleBoxWidth = 160;
constexpr int kScaleLabelColumn = 90;
// The scale box ends 10 pixels before the right edge of the graph box, so these 30 extra pixels
// leave a gap of 20 between the window and the scale.
constexpr int kWindowRightGrid = kScaleBoxWidth + 30;

// Compares the stored parts exactly, with no tolerance, so even the smallest change of a value
// leads to a new scaling.
bool SameValue(const CGreat& a, const CGreat& b)
{
    return a.mantissa == b.mantissa && a.exponent == b.exponent;
}

// The pointed flag is deliberately not compared: pointing at another measurement moves no pixel
// and needs no scaling. Build2D therefore has to read that flag from points_, which is replaced on
// every build, and not from screen_, which may be older.
bool SamePoints(const std::vector<structGraphPoint>& a, const std::vector<structGraphPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].index != b[i].index || !SameValue(a[i].x, b[i].x) || !SameValue(a[i].y, b[i].y))
            return false;
    return true;
}

std::u16string CountText(int64_t count)
{
    const std::string text = "Number of items: " + std::to_string(count);
    return std::u16string(text.begin(), text.end());
}

// Takes y before x, unlike PageRect; swapped arguments would still compile.
PageRect CentredOn(int y, int x, int w)
{
    return PageRect{x, y - kGraphLabelHeight / 2, w, kGraphLabelHeight};
}

// Places labels around the window for both kinds of graph. It holds references, so the frame and
// the metrics must outlive it; the build methods use it only as a local.
struct Frame {
    const GraphFrame& f;
    const TextMetrics& metrics;
    int Width(const std::u16string& text) const { return metrics.Width(PageFont::Value, text) + 4; }

    // A y label right-aligned in the label column at page y.
    GraphLabel YLabel(const std::u16string& text, int y, bool opaque) const
    {
        // An opaque label is only as wide as its text, so it covers no more of the range labels
        // than it must. The others span the column from 2 pixels inside the box.
        const int w = opaque ? Width(text) : f.labelColumnRight - f.box.x - 2;
        return {text, CentredOn(y, f.labelColumnRight - w, w), LabelAlign::Right, opaque};
    }
    GraphLabel XLeft(const std::u16string& text) const
    {
        return {text,
                {f.window.x - 1, f.window.bottom() + 3, Width(text), kGraphLabelHeight},
                LabelAlign::Left,
                false};
    }
    GraphLabel XRight(const std::u16string& text) const
    {
        const int w = Width(text);
        return {text,
                {f.window.right() - w, f.window.bottom() + 3, w, kGraphLabelHeight},
                LabelAlign::Right,
                false};
    }
    GraphLabel XPointed(const std::u16string& text, int x) const
    {
        const int w = Width(text);
        return {text, {x - w / 2, f.window.bottom() + 3, w, kGraphLabelHeight}, LabelAlign::Centre, true};
    }
    // The pointed measurement's identifier, just right of the y axis above its line.
    GraphLabel Identifier(const std::u16string& text, int y) const
    {
        return {text,
                {f.window.x + 3, y - kGraphLabelHeight - 1, Width(text), kGraphLabelHeight},
                LabelAlign::Left,
                true};
    }
    void Titles(GraphScene& scene, const std::u16string& x, const std::u16string& y) const
    {
        scene.texts.push_back(
            {x,
             {f.window.x - 1, f.window.bottom() + 22, std::max(1, f.window.w), kGraphLabelHeight},
             LabelAlign::Left,
             false});
        // Half of the 220 pixels lies left of the y axis line, so the centred title stands right
        // above the axis.
        scene.texts.push_back(
            {y, {f.window.x - 1 - 110, f.box.y + 2, 220, kGraphLabelHeight}, LabelAlign::Centre, false});
    }
    // The range labels of the x axis, each left out where it would overlap the pointed label;
    // the right one's place is then blanked.
    void XRange(GraphScene& scene, const std::u16string& left, const std::u16string& right,
                const GraphLabel* pointed) const
    {
        const GraphLabel l = XLeft(left);
        const GraphLabel r = XRight(right);
        auto overlaps = [pointed](const PageRect& a) {
            if (!pointed)
                return false;
            const PageRect& b = pointed->rect;
            // The comparisons are strict, so labels that merely touch do not count as overlapping
            // and both are kept.
            return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
        };
        if (!overlaps(l.rect))
            scene.texts.push_back(l);
        if (!overlaps(r.rect))
            scene.texts.push_back(r);
        else
            scene.texts.push_back({u"", r.rect, LabelAlign::Right, true});
    }
};

bool Inside(const PageRect& r, int x, int y)
{
    return r.contains(x, y);
}

} // namespace

// A box of 600 x 400 at the origin gives a 2D window of 436 x 326 at (128, 30); the grid map's
// window is 282 wide because of the colour scale. A box smaller than its margins still gets a
// window of at least 1 x 1.
GraphFrame FrameOf(const PageRect& box, bool grid)
{
    GraphFrame f;
    f.box = box;
    const int right = grid ? kWindowRightGrid : kWindowRight2D;
    f.window = {box.x + kWindowLeft, box.y + kWindowTop, std::max(1, box.w - kWindowLeft - right),
                std::max(1, box.h - kWindowTop - kWindowBottom)};
    f.labelColumnRight = box.x + kLabelColumn;
    if (grid)
        f.scaleBox = {box.right() - kScaleBoxWidth - 10, f.window.y + 12, kScaleBoxWidth,
                      std::max(1, f.window.h - 24)};
    return f;
}

GraphScene GraphModel::Build(const GraphInput& input, const TextMetrics& metrics)
{
    GraphScene scene;
    videoMemoryFailed_ = false;
    // Kind 0 makes HitTest answer -1, so a report without a graph leaves nothing to click.
    kind_ = 0;
    window_ = {};
    cells_.clear();
    const CCorvaneDoc& doc = *input.doc;
    if (doc.graphKind != 1 && doc.graphKind != 2)
        return scene;
    // The grid map drops the 2D points. For a 2D graph they must survive until Build2D has
    // compared them with the new list.
    if (doc.graphKind != 1) {
        points_.clear();
        screen_.clear();
    }
    const GraphFrame frame = FrameOf(input.box, doc.graphKind == 2);
    BitmapSize bitmap = zoom.Bitmap(frame.window.w, frame.window.h);
    // If the bitmap does not fit, the zoom is first restored and, if that is still too large,
    // reset. The size is computed again after each step because it depends on the zoom. The
    // failure flag stays set even when a fallback fits, so the caller can tell that the requested
    // zoom was refused.
    if (!zoom.Fits(bitmap)) {
        videoMemoryFailed_ = true;
        zoom.Restore();
        bitmap = zoom.Bitmap(frame.window.w, frame.window.h);
        if (!zoom.Fits(bitmap)) {
            zoom.Reset();
            bitmap = zoom.Bitmap(frame.window.w, frame.window.h);
        }
    }
    // The pan can be limited only once the zoom is final, and must be limited before it is copied
    // into the model and the scene.
    zoom.ClampPan(frame.window.w, frame.window.h);

    kind_ = doc.graphKind;
    window_ = frame.window;
    bitmap_ = bitmap;
    panX_ = zoom.panX;
    panY_ = zoom.panY;
    scene.kind = doc.graphKind;
    scene.box = frame.box;
    scene.window = frame.window;
    scene.bitmap = bitmap;
    scene.panX = zoom.panX;
    scene.panY = zoom.panY;
    scene.background = RgbOf(doc.graphBackgroundColour);
    scene.axis = RgbOf(doc.graphAxisColour);
    scene.plot = RgbOf(doc.graphPlotColour);
    if (doc.graphKind == 1)
        Build2D(input, metrics, scene);
    else
        BuildGrid(input, metrics, scene);
    return scene;
}

void GraphModel::Build2D(const GraphInput& input, const TextMetrics& metrics, GraphScene& scene)
{
    const CCorvaneDoc& doc = *input.doc;
    const CMeasurementStore& store = doc.store;
    const GraphFrame frame = FrameOf(input.box, false);
    const Frame place{frame, metrics};
    const TableFormat& format = input.format;
    GraphPointList list = BuildGraphPoints(store, *input.displayList, input.sortColumn, doc.graphKind);
    // Axes and titles are set before the test for points, so an empty graph still shows them, with
    // the number of items in place of the line.
    scene.axes = true;
    place.Titles(scene, XAxisTitle(list.order), YAxisTitle(list.order, format.unit));
    if (list.points.empty()) {
        // Old points would otherwise still answer clicks in a window that shows none.
        points_.clear();
        screen_.clear();
        if (!store.IsEmpty())
            scene.texts.push_back({CountText(store.Count()), frame.window, LabelAlign::Centre, false});
        return;
    }

    // Scaling is the costly part: the points keep their pixels while nothing changed.
    if (!(scaledFor_ == bitmap_) || !SamePoints(list.points, points_) ||
        screen_.size() != list.points.size()) {
        scale_ = ScaleOf(list.points, bitmap_);
        screen_ = ScreenPointsOf(list.points, scale_);
        scaledFor_ = bitmap_;
        ++scalings_;
    }
    // The new list is taken over even when the scaling was kept, since its pointed flags may have
    // changed.
    points_ = std::move(list.points);
    scene.line.reserve(screen_.size());
    // Screen points count upwards from the smallest value while bitmap rows count downwards. In a
    // bitmap 100 high, py 0 is drawn in row 99 and py 90 in row 9.
    for (const ScreenPoint& p : screen_)
        scene.line.push_back({p.px, bitmap_.h - p.py - 1, false});

    // Range labels at the visible window's edges.
    const GraphScale& s = scale_;
    // Turns a pixel distance back into a value. With x min 5, 20 pixels per unit and a pan of 40,
    // the left edge reads 5 + 40 / 20 = 7. A scale of 0 means all values are equal; the base is
    // returned and nothing is divided by zero.
    auto along = [](CGreat base, int pixels, const CGreat& scale, bool minus) {
        if (scale.mantissa == 0.0)
            return base;
        CGreat offset = CGreat(static_cast<int64_t>(pixels)).Divide(scale);
        return minus ? base.Subtract(offset) : base.Add(offset);
    };
    const CGreat xLeft = along(s.xMin, panX_, s.scaleX, false);
    const CGreat xRight = along(s.xMin, panX_ + frame.window.w, s.scaleX, false);
    const CGreat yTop = along(s.yMax, panY_, s.scaleY, true);
    const CGreat yBottom = along(s.yMax, panY_ + frame.window.h, s.scaleY, true);
    // The range labels belong to no single measurement, so the first point's unit serves as the
    // recorded unit for both.
    const CMeasurement* first = store.Lookup(points_.front().index);
    const int64_t recorded = first ? first->unit : 0;
    auto shown = [&](const CGreat& v) {
        return format.Notation(
            ToDisplayUnit(v, recorded, format.unit, format.specificKind, format.ozzelMeter));
    };
    scene.texts.push_back(place.YLabel(shown(yTop), frame.window.y, false));
    scene.texts.push_back(place.YLabel(shown(yBottom), frame.window.bottom(), false));

    // The pointed measurement, when it lies inside the visible window.
    GraphLabel pointedX;
    bool pointedShown = false;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!points_[i].pointed)
            continue;
        // screen_ and points_ run in parallel, so one index serves both. Bitmap pixels become page
        // pixels by adding the window's origin and taking off the pan.
        const int x = frame.window.x + screen_[i].px - panX_;
        const int y = frame.window.y + (bitmap_.h - screen_[i].py - 1) - panY_;
        // Only the first pointed entry is considered; when it is panned out of view, neither cross
        // hair nor labels are added.
        if (!Inside(frame.window, x, y))
            break;
        const CMeasurement* m = store.Lookup(points_[i].index);
        scene.crossHair = true;
        scene.crossX = x;
        scene.crossY = y;
        const int64_t unit = m ? m->unit : recorded;
        scene.texts.push_back(
            place.YLabel(format.Notation(ToDisplayUnit(points_[i].y, unit, format.unit, format.specificKind,
                                                       format.ozzelMeter)),
                         y, true));
        if (m)
            scene.texts.push_back(place.Identifier(m->sampleId, y));
        // Held back until XRange has tested the range labels against it, then added after them.
        pointedX = place.XPointed(WholeNumberText(points_[i].x), x);
        pointedShown = true;
        break;
    }
    place.XRange(scene, WholeNumberText(xLeft), WholeNumberText(xRight), pointedShown ? &pointedX : nullptr);
    if (pointedShown)
        scene.texts.push_back(pointedX);
}

void GraphModel::BuildGrid(const GraphInput& input, const TextMetrics& metrics, GraphScene& scene)
{
    const CCorvaneDoc& doc = *input.doc;
    const CMeasurementStore& store = doc.store;
    const GraphFrame frame = FrameOf(input.box, true);
    const Frame place{frame, metrics};
    const TableFormat& format = input.format;
    // With fewer than 3 measurements the scene stays without axes and titles; with unusable axes,
    // below, it keeps both but gets no cells.
    if (store.Count() < 3)
        return;
    const GridAxes axes = GridAxesOf(store, input.sortColumn);
    scene.axes = true;
    place.Titles(scene, GridXTitle(axes.gps), GridYTitle(axes.gps));
    if (!axes.usable)
        return;
    // Cells and colour scale share this step count, so a colour means the same value in both.
    const int64_t steps = ColourSteps(doc.gridLowestColour, doc.gridHighestColour);
    cells_ = BuildGridCells(store, *input.displayList, axes, bitmap_, steps);
    scene.cells = cells_;
    scene.cellColours.reserve(cells_.size());
    for (const struct3DGraph& c : cells_)
        scene.cellColours.push_back(RampColour(doc.gridLowestColour, doc.gridHighestColour, c.colourStep));

    auto coordinate = [](const CGreat& v) { return DecimalTextTrimmed(v.ToDouble()); };
    scene.texts.push_back(place.YLabel(coordinate(axes.yMax), frame.window.y, false));
    scene.texts.push_back(place.YLabel(coordinate(axes.yMin), frame.window.bottom(), false));

    // The colour scale.
    CGreat lowest, highest;
    const bool haveRange = ValueRange(store, lowest, highest);
    const PageRect& sb = frame.scaleBox;
    const int w = sb.w - kScaleLabelColumn;
    // This measurement lends its unit to both ends of the scale; if it is not found, unit 0 is
    // used.
    const CMeasurement* sample = haveRange ? store.Lookup(store.IndexIdAt(6, 0)) : nullptr;
    auto shown = [&](const CGreat& v, int64_t unit) {
        return format.Notation(ToDisplayUnit(v, unit, format.unit, format.specificKind, format.ozzelMeter));
    };
    if (haveRange) {
        scene.scaleBar = {sb.x, sb.y, w / 2, sb.h};
        // Row 0 is the bottom row of the bar, so the walk from the lowest colour runs upwards.
        for (int i = 0; i < sb.h; ++i)
            scene.scaleRows.push_back(
                {sb.bottom() - 1 - i,
                 RampColour(doc.gridLowestColour, doc.gridHighestColour, ScaleRowStep(steps, sb.h, i))});
        // The width left beside the labels is 160 - 90 = 70: the bar takes 35, the leaders run
        // from 43 to 60, and the labels start at 62, all counted from the left edge of the scale
        // box.
        const int x0 = sb.x + w / 2 + w / 8;
        const int x1 = x0 + w / 4;
        scene.leaders = {{x0, sb.bottom() - 1}, {x1, sb.bottom() + 9}, {x0, sb.y}, {x1, sb.y - 10}};
        const int64_t unit = sample ? sample->unit : 0;
        const std::u16string low = shown(lowest, unit);
        const std::u16string high = shown(highest, unit);
        scene.texts.push_back(
            {low, CentredOn(sb.bottom() + 9, x1 + 2, place.Width(low)), LabelAlign::Left, true});
        scene.texts.push_back(
            {high, CentredOn(sb.y - 10, x1 + 2, place.Width(high)), LabelAlign::Left, true});
    }

    // The pointed cell.
    GraphLabel pointedX;
    bool pointedShown = false;
    for (const struct3DGraph& c : cells_) {
        if (!c.pointed)
            continue;
        const CMeasurement* m = store.Lookup(c.index);
        if (!m)
            break;
        // This comes before the window test, so a pointed cell panned out of view still shows its
        // value on the scale and lacks only the cross hair.
        if (haveRange) {
            const CGreat value = CellValue(RepeatMeansOf(store), *m);
            // The clamp keeps the pointer at the bar for values outside the range: the tip lies
            // between the bottom row and one pixel above the top.
            const int height = std::clamp(ScalePointerHeight(lowest, highest, value, sb.h), 0, sb.h);
            scene.scalePointer = true;
            scene.pointerSize = w / 4;
            scene.pointerTipX = scene.scaleBar.right();
            scene.pointerTipY = sb.bottom() - 1 - height;
            const std::u16string text = shown(value, m->unit) + u" " + UnitShortName(format.unit);
            scene.texts.push_back(
                {text,
                 CentredOn(scene.pointerTipY, scene.pointerTipX + scene.pointerSize + 3, place.Width(text)),
                 LabelAlign::Left, false});
        }
        // The middle of the cell stands for its position; the pan is taken off as for the 2D
        // points.
        const int x = frame.window.x + (c.left + c.right) / 2 - panX_;
        const int y = frame.window.y + (c.top + c.bottom) / 2 - panY_;
        if (!Inside(frame.window, x, y))
            break;
        scene.crossHair = true;
        scene.crossX = x;
        scene.crossY = y;
        scene.texts.push_back(place.YLabel(coordinate(GridY(*m, axes.gps)), y, true));
        scene.texts.push_back(place.Identifier(GridIdentifier(*m), y));
        pointedX = place.XPointed(coordinate(GridX(*m, axes.gps)), x);
        pointedShown = true;
        break;
    }
    place.XRange(scene, coordinate(axes.xMin), coordinate(axes.xMax), pointedShown ? &pointedX : nullptr);
    if (pointedShown)
        scene.texts.push_back(pointedX);
}

int64_t GraphModel::HitTest(int pageX, int pageY) const
{
    if (kind_ == 0 || !window_.contains(pageX, pageY))
        return -1;
    // Reverses the page conversion used when drawing. The pan saved by Build is used, not the one
    // in zoom, which may have changed since the scene was made.
    const int bx = pageX - window_.x + panX_;
    const int by = pageY - window_.y + panY_;
    if (kind_ == 1) {
        const int64_t i = HitTest2D(screen_, bx);
        // The hit gives a place in the list; the caller gets the measurement's id stored there, or
        // -1 when no point was hit.
        return i >= 0 && static_cast<size_t>(i) < points_.size() ? points_[static_cast<size_t>(i)].index : -1;
    }
    const int64_t i = HitTestGrid(cells_, bx, by);
    return i >= 0 ? cells_[static_cast<size_t>(i)].index : -1;
}
