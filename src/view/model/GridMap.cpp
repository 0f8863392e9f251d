/*
 * Places measurements as coloured cells on a regular grid and finds the cell under a point.
 * GridAxesOf takes the coordinate ends and spacings from the store's indices, PitchOf scales them
 * to a bitmap, and CellAt places one coordinate pair. BuildGridCells runs this chain for the
 * display list and adds colours; HitTestGrid searches its result. PitchOf and CellAt divide by the
 * spacings, so they need axes marked usable. The colour scale's functions use the same lowest and
 * highest values as the cells.
 */
#include "view/model/GridMap.h"

#include <algorithm>
#include <cmath>

#include "core/MeasurementStore.h"
#include "core/TableColumn.h"

namespace
{

// These numbers select indices in the store and must agree with its numbering: RangeOf and
// ValueRange take the first and last entries of an index as the extremes.
constexpr int kValueIndex = 6;
constexpr int kXIndex = 12;
constexpr int kYIndex = 13;
constexpr int kLongitudeIndex = 14;
constexpr int kLatitudeIndex = 15;

struct IndexRange {
    int distinct = 0; // 0, 1, or 2 for two or more
    CGreat first, last;
};

// The ends of a coordinate index; it is sorted, so its keys differ iff its ends do.
IndexRange RangeOf(const CMeasurementStore& store, int index, bool gps, bool xAxis)
{
    IndexRange r;
    const int64_t size = store.IndexSize(index);
    const CMeasurement* first = size > 0 ? store.Lookup(store.IndexIdAt(index, 0)) : nullptr;
    const CMeasurement* last = size > 0 ? store.Lookup(store.IndexIdAt(index, size - 1)) : nullptr;
    // If either end cannot be read, distinct stays 0, as for an empty index.
    if (!first || !last)
        return r;
    r.first = xAxis ? GridX(*first, gps) : GridY(*first, gps);
    r.last = xAxis ? GridX(*last, gps) : GridY(*last, gps);
    r.distinct = r.first.Less(r.last) || r.last.Less(r.first) ? 2 : 1;
    return r;
}

int Truncate(double d)
{
    // The negated comparison also catches NaN, which becomes the lower limit instead of reaching
    // an undefined cast.
    if (!(d > -1e9))
        return -1000000000;
    if (!(d < 1e9))
        return 1000000000;
    return static_cast<int>(d);
}

} // namespace

CGreat GridX(const CMeasurement& m, bool gps)
{
    return gps ? CGreat(m.gpsFix.longitude) : m.x;
}

CGreat GridY(const CMeasurement& m, bool gps)
{
    return gps ? CGreat(m.gpsFix.latitude) : m.y;
}

GridAxes GridAxesOf(const CMeasurementStore& store, int64_t sortColumn)
{
    GridAxes a;
    a.gps = sortColumn == ColLatitude || sortColumn == ColLongitude;
    const int xIndex = a.gps ? kLongitudeIndex : kXIndex;
    const int yIndex = a.gps ? kLatitudeIndex : kYIndex;
    const IndexRange x = RangeOf(store, xIndex, a.gps, true);
    const IndexRange y = RangeOf(store, yIndex, a.gps, false);
    a.distinctX = x.distinct;
    a.distinctY = y.distinct;
    a.xMin = x.first;
    a.xMax = x.last;
    a.yMin = y.first;
    a.yMax = y.last;
    double sx = 0.0, sy = 0.0;
    const bool haveX = store.MinimumSpacing(xIndex, sx);
    const bool haveY = store.MinimumSpacing(yIndex, sy);
    // A spacing of 0 means that none was found; the steps below rely on this to fill it in.
    a.spacingX = haveX ? sx : 0.0;
    a.spacingY = haveY ? sy : 0.0;
    if (a.gps) {
        // One spacing for both: the finer of the two that exist.
        double both = 0.0;
        // Zero is skipped as missing, so spacings of 0 and 0.5 give 0.5 for both axes, and 0.2 and
        // 0.5 give 0.2.
        for (double s : {a.spacingX, a.spacingY})
            if (s > 0.0 && (both == 0.0 || s < both))
                both = s;
        a.spacingX = a.spacingY = both;
    }
    // One coordinate alone needs a second value somewhere on the grid.
    if (a.distinctX < 2 && a.distinctY < 2)
        return a;
    // A single row has no y spacing and takes half the x spacing: 2 across gives 1 down. If both
    // are missing, both stay 0 and the axes are not usable.
    if (a.spacingY <= 0.0)
        a.spacingY = a.spacingX / 2;
    // A single column has no x spacing either; without this its pitch would divide by zero.
    if (a.spacingX <= 0.0)
        a.spacingX = a.spacingY / 2;
    a.usable = a.spacingX > 0.0 && a.spacingY > 0.0;
    return a;
}

GridPitch PitchOf(const GridAxes& axes, BitmapSize bitmap)
{
    GridPitch p;
    const double xRange = CGreat(axes.xMax).Subtract(axes.xMin).ToDouble();
    const double yRange = CGreat(axes.yMax).Subtract(axes.yMin).ToDouble();
    // The + 1 counts columns rather than gaps. For x from 0 to 10 at spacing 2 there are 6
    // columns, so a bitmap 602 wide gives a pitch of 600 / 6 = 100.
    p.x = (bitmap.w - 2) / (xRange / axes.spacingX + 1);
    p.y = (bitmap.h - 2) / (yRange / axes.spacingY + 1);
    // The extra pixel makes neighbouring cells meet or overlap despite the truncation: a pitch of
    // 100 gives cells 101 wide. Tiny pitches still give 3 pixels, so dense cells overlap more.
    p.cellW = std::max(3, Truncate(p.x) + 1);
    p.cellH = std::max(3, Truncate(p.y) + 1);
    return p;
}

struct3DGraph CellAt(const GridAxes& axes, const GridPitch& pitch, BitmapSize bitmap, CGreat x, CGreat y)
{
    struct3DGraph c;
    const double dx = x.Subtract(axes.xMin).ToDouble();
    const double dy = y.Subtract(axes.yMin).ToDouble();
    c.left = Truncate(dx * pitch.x / axes.spacingX);
    // Rows count down from the top, so larger y gives a smaller top. With height 602, pitch 100
    // and spacing 2, the lowest y has top 602 - 0 - 100 - 2 = 500, and a y 10 higher has top 0.
    c.top = bitmap.h - Truncate(dy * pitch.y / axes.spacingY) - Truncate(pitch.y) - 2;
    c.right = c.left + pitch.cellW;
    c.bottom = c.top + pitch.cellH;
    return c;
}

bool ValueRange(const CMeasurementStore& store, CGreat& lowest, CGreat& highest)
{
    const int64_t size = store.IndexSize(kValueIndex);
    const CMeasurement* low = size > 0 ? store.Lookup(store.IndexIdAt(kValueIndex, 0)) : nullptr;
    const CMeasurement* high = size > 0 ? store.Lookup(store.IndexIdAt(kValueIndex, size - 1)) : nullptr;
    if (!low || !high)
        return false;
    lowest = low->value;
    highest = high->value;
    return true;
}

RepeatMeans RepeatMeansOf(const CMeasurementStore& store)
{
    std::map<int64_t, std::pair<CGreat, int64_t>> sums;
    for (int64_t id : store.Ids()) {
        const CMeasurement* m = store.Lookup(id);
        // A repeatOf of 0 or less means the record belongs to no group.
        if (!m || m->repeatOf <= 0)
            continue;
        // try_emplace starts a group at zero and leaves an existing sum alone. A group exists only
        // once it has a member, so the division below never has a zero count.
        auto it = sums.try_emplace(m->repeatOf, CGreat(0), 0).first;
        it->second.first = it->second.first.Add(m->value);
        ++it->second.second;
    }
    RepeatMeans means;
    for (auto& [group, sum] : sums)
        means[group] = sum.first.Divide(sum.second);
    return means;
}

CGreat CellValue(const RepeatMeans& means, const CMeasurement& m)
{
    if (m.repeatOf <= 0)
        return m.value;
    const auto it = means.find(m.repeatOf);
    // A group without a mean falls back to the record's own value.
    return it == means.end() ? m.value : it->second;
}

int64_t ColourStep(int64_t steps, CGreat lowest, CGreat highest, CGreat value)
{
    CGreat range = highest.Subtract(lowest);
    // Equal ends would make the division below divide by zero.
    if (range.mantissa == 0.0)
        return 0;
    CGreat perUnit = CGreat(steps).Divide(range);
    // With 100 steps from 10 to 60, a value of 35 gives 2 * 25 = 50. The highest value gives 100,
    // the step count itself and not one less.
    return WholePart(perUnit.Multiply(value.Subtract(lowest)));
}

std::vector<struct3DGraph> BuildGridCells(const CMeasurementStore& store,
                                          const std::vector<int64_t>& displayList, const GridAxes& axes,
                                          BitmapSize bitmap, int64_t steps)
{
    std::vector<struct3DGraph> cells;
    CGreat lowest, highest;
    if (store.Count() < 3 || !axes.usable || !ValueRange(store, lowest, highest))
        return cells;
    const GridPitch pitch = PitchOf(axes, bitmap);
    // The means cover the whole store, so group members absent from the display list still count
    // towards a cell's colour.
    const RepeatMeans means = RepeatMeansOf(store);
    cells.reserve(displayList.size());
    for (int64_t id : displayList) {
        const CMeasurement* m = store.Lookup(id);
        // Skipped records leave no gap, so a cell's position can differ from its row in the
        // display list; the store id in index ties it to its record.
        if (!m)
            continue;
        struct3DGraph c = CellAt(axes, pitch, bitmap, GridX(*m, axes.gps), GridY(*m, axes.gps));
        // The result runs from -1 to steps, both included, and the clamp comes before narrowing to
        // 32 bits.
        c.colourStep = static_cast<int32_t>(
            std::clamp<int64_t>(ColourStep(steps, lowest, highest, CellValue(means, *m)), -1, steps));
        c.index = static_cast<int32_t>(id);
        c.pointed = m->pointed ? 1 : 0;
        cells.push_back(c);
    }
    return cells;
}

int64_t HitTestGrid(const std::vector<struct3DGraph>& cells, int bitmapX, int bitmapY)
{
    // Cells can overlap, and the earlier one in the list wins. The answer is a position in cells,
    // not a store id.
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].Contains(bitmapX, bitmapY))
            return static_cast<int64_t>(i);
    return -1;
}

int64_t ScaleRowStep(int64_t steps, int barHeight, int row)
{
    if (barHeight <= 0)
        return 0;
    // With 100 steps on a bar 200 high, row 0 gives 0.5, cut to 0, and row 199 gives exactly 100.
    return WholePart(
        CGreat(steps).Divide(static_cast<int64_t>(barHeight)).Multiply(static_cast<int64_t>(row + 1)));
}

int ScalePointerHeight(CGreat lowest, CGreat highest, CGreat value, int barHeight)
{
    CGreat range = highest.Subtract(lowest);
    if (range.mantissa == 0.0)
        return 0;
    // For a range of 10 to 60 and a bar of 200, a value of 35 gives 25 * 200 / 50 = 100. Values
    // outside the range are not clamped to the bar.
    const CGreat h = value.Subtract(lowest).Multiply(static_cast<int64_t>(barHeight)).Divide(range);
    return WholePixels(h);
}

std::u16string GridIdentifier(const CMeasurement& m)
{
    if (m.repeatOf <= 0)
        return m.sampleId;
    // "S1*2" becomes "S1[~R]". Without a star, find answers npos and substr keeps the whole name.
    return m.sampleId.substr(0, m.sampleId.find(u'*')) + u"[~R]";
}

std::u16string GridXTitle(bool gps)
{
    return gps ? u"Longitude in degrees" : u"X coord. in meters";
}

std::u16string GridYTitle(bool gps)
{
    return gps ? u"Latitude in degrees" : u"Y coord. in meters";
}
