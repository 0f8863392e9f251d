#pragma once
// The 2D graph: its point list in the table's order, the scaling of the points into the
// drawing bitmap in decimal values, the axis titles and the hit test of a click.
#include <cstdint>
#include <string>
#include <vector>

#include "view/model/GraphScene.h"

class CMeasurementStore;

// What the x axis shows.
enum class GraphOrder { Index, Position, Depth };

struct GraphPointList {
    std::vector<structGraphPoint> points; // empty: nothing to plot
    GraphOrder order = GraphOrder::Index;
};

// The points of a 2D graph (graphKind 1) for the table's display list: x by the table's order
// (a position coordinate, the depth, or the row number 1, 2, 3, ...), y the corrected value.
// When the first listed measurement has no position or depth for the ordered column, the points
// are taken in acquisition order against their row number instead. Nothing is built for fewer
// than 3 measurements.
GraphPointList BuildGraphPoints(const CMeasurementStore& store, const std::vector<int64_t>& displayList,
                                int64_t sortColumn, int64_t graphKind);

// Minimum, maximum and pixels per unit of both axes, for one bitmap size.
struct GraphScale {
    CGreat xMin, xMax, yMin, yMax;
    CGreat scaleX{0};
    CGreat scaleY{0};
};
GraphScale ScaleOf(const std::vector<structGraphPoint>& points, BitmapSize bitmap);

// px = (x - x min) x scale x, py = (y - y min) x scale y, both truncated (y upwards).
std::vector<ScreenPoint> ScreenPointsOf(const std::vector<structGraphPoint>& points, const GraphScale& scale);

// The point list index a click at bitmap x takes: the first point at or right of it, or the
// previous one when the click is at or left of their midpoint; -1 right of the last point.
int64_t HitTest2D(const std::vector<ScreenPoint>& points, int bitmapX);

// "Pos. in meters", "Depth in meters", "Table Index".
std::u16string XAxisTitle(GraphOrder order);
// "Meas. in " + the unit's short name; in table order the unit's full title.
std::u16string YAxisTitle(GraphOrder order, int64_t unit);

// A decimal value truncated to a whole number, as "%d".
std::u16string WholeNumberText(CGreat value);
