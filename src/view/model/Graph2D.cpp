/*
 * Turns measurements into plotted points and a click back into a point. BuildGraphPoints picks the
 * x values, ScaleOf measures their range against the bitmap, and ScreenPointsOf applies that
 * scale, which must come from the same points. The screen points keep the order and count of the
 * point list, so the index found by HitTest2D is valid in both.
 */
#include "view/model/Graph2D.h"

#include "core/MeasurementStore.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"

namespace
{

constexpr int kTimeIndex = 3; // the store's acquisition order

// Row numbers as x, in the order given.
void AddInRowOrder(const CMeasurementStore& store, const std::vector<int64_t>& ids,
                   std::vector<structGraphPoint>& points)
{
    int64_t row = 0;
    for (int64_t id : ids) {
        const CMeasurement* m = store.Lookup(id);
        // The row is counted before the record is checked, so an id without a record leaves a gap
        // instead of shifting the rest: if the second of three ids is missing, the points get x 1
        // and 3.
        ++row;
        if (!m)
            continue;
        points.push_back({CGreat(row), m->value, id, m->pointed});
    }
}

} // namespace

GraphPointList BuildGraphPoints(const CMeasurementStore& store, const std::vector<int64_t>& displayList,
                                int64_t sortColumn, int64_t graphKind)
{
    GraphPointList list;
    if (store.Count() < 3 || graphKind != 1 || displayList.empty())
        return list;
    list.points.reserve(displayList.size());
    const CMeasurement* first = store.Lookup(displayList.front());
    bool built = false;
    if (sortColumn == ColPosition && first && (first->x.IsNonZero() || first->y.IsNonZero())) {
        // The first listed measurement picks the coordinate for the whole graph. If it has x 0 and
        // y 5, every point is plotted by its y, even one whose own x is not zero.
        const bool useX = first->x.IsNonZero();
        for (int64_t id : displayList)
            if (const CMeasurement* m = store.Lookup(id))
                list.points.push_back({useX ? m->x : m->y, m->value, id, m->pointed});
        list.order = GraphOrder::Position;
        built = true;
    } else if (sortColumn == ColDepth && first && first->z.IsNonZero()) {
        for (int64_t id : displayList)
            if (const CMeasurement* m = store.Lookup(id))
                list.points.push_back({m->z, m->value, id, m->pointed});
        list.order = GraphOrder::Depth;
        built = true;
    } else if (sortColumn != ColPosition && sortColumn != ColDepth) {
        // The order keeps its default, Index, so the titles speak of table rows.
        AddInRowOrder(store, displayList, list.points);
        built = true;
    }
    if (!built) {
        // The ordered column has nothing to plot against: acquisition order and row numbers.
        std::vector<int64_t> ids;
        // The ids come from the store's own index here, not from displayList, so the order of the
        // table has no influence on the points.
        const int64_t size = store.IndexSize(kTimeIndex);
        ids.reserve(static_cast<size_t>(size));
        for (int64_t i = 0; i < size; ++i)
            ids.push_back(store.IndexIdAt(kTimeIndex, i));
        AddInRowOrder(store, ids, list.points);
        list.order = GraphOrder::Index;
    }
    return list;
}

GraphScale ScaleOf(const std::vector<structGraphPoint>& points, BitmapSize bitmap)
{
    GraphScale s;
    if (points.empty())
        return s;
    s.xMin = s.xMax = points.front().x;
    s.yMin = s.yMax = points.front().y;
    for (const structGraphPoint& p : points) {
        if (p.x.Less(s.xMin))
            s.xMin = p.x;
        if (p.x.Greater(s.xMax))
            s.xMax = p.x;
        if (p.y.Less(s.yMin))
            s.yMin = p.y;
        if (p.y.Greater(s.yMax))
            s.yMax = p.y;
    }
    CGreat xRange = CGreat(s.xMax).Subtract(s.xMin);
    CGreat yRange = CGreat(s.yMax).Subtract(s.yMin);
    // When all points share one x the range is zero; the division is skipped, the scale stays 0
    // and every point lands on pixel 0. The y axis works the same way.
    if (xRange.mantissa != 0.0)
        s.scaleX = CGreat(static_cast<int64_t>(bitmap.w - 10)).Divide(xRange);
    if (yRange.mantissa != 0.0)
        s.scaleY = CGreat(static_cast<int64_t>(bitmap.h - 10)).Divide(yRange);
    return s;
}

std::vector<ScreenPoint> ScreenPointsOf(const std::vector<structGraphPoint>& points, const GraphScale& scale)
{
    std::vector<ScreenPoint> out;
    out.reserve(points.size());
    for (const structGraphPoint& p : points) {
        CGreat dx = CGreat(p.x).Subtract(scale.xMin);
        CGreat dy = CGreat(p.y).Subtract(scale.yMin);
        out.push_back(
            {WholePixels(dx.Multiply(scale.scaleX)), WholePixels(dy.Multiply(scale.scaleY)), p.pointed});
    }
    return out;
}

int64_t HitTest2D(const std::vector<ScreenPoint>& points, int bitmapX)
{
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point not left of the click ends the search, which relies on pixels rising
        // along the list. With points at 10 and 20, a click at 15 gives 30 <= 30 and takes the
        // first, a click at 16 gives 32 and takes the second. A click left of all points takes
        // index 0.
        if (points[i].px < bitmapX)
            continue;
        // At or left of the midpoint to the previous point: the previous one.
        if (i > 0 && 2LL * bitmapX <= static_cast<int64_t>(points[i - 1].px) + points[i].px)
            return static_cast<int64_t>(i - 1);
        return static_cast<int64_t>(i);
    }
    return -1;
}

std::u16string XAxisTitle(GraphOrder order)
{
    switch (order) {
    case GraphOrder::Position:
        return u"Pos. in " + UnitLongName(UnitMeter);
    case GraphOrder::Depth:
        return u"Depth in " + UnitLongName(UnitMeter);
    case GraphOrder::Index:
        break;
    }
    return u"Table " + UnitLongName(UnitIndex);
}

std::u16string YAxisTitle(GraphOrder order, int64_t unit)
{
    if (order == GraphOrder::Index)
        return UnitLongName(unit);
    return u"Meas. in " + UnitShortName(unit);
}

std::u16string WholeNumberText(CGreat value)
{
    const std::string text = std::to_string(WholePixels(value));
    // Widening char by char is enough because the text holds only digits and perhaps a minus sign.
    return std::u16string(text.begin(), text.end());
}
