#pragma once
// GraphModel: a report window's graph. It keeps the zoom and pan, builds the scene the painter
// draws from the report and the table's display list, remembers what it drew for the hit test
// of a click, and keeps the scaled points while neither the points nor the bitmap change.
#include <cstdint>
#include <vector>

#include "report/TableFormat.h"
#include "view/model/Graph2D.h"
#include "view/model/GraphScene.h"
#include "view/model/GraphZoom.h"

class CCorvaneDoc;

struct GraphInput {
    const CCorvaneDoc* doc = nullptr;
    const std::vector<int64_t>* displayList = nullptr;
    int64_t sortColumn = 0;
    TableFormat format;
    PageRect box; // the expanded graph section's box
};

class GraphModel
{
public:
    GraphZoom zoom;

    // The scene of one draw. When the zoomed bitmap passes the pixel cap, the previous zoom
    // comes back, the pan resets and `VideoMemoryFailed()` answers true until the next Build.
    GraphScene Build(const GraphInput& input, const TextMetrics& metrics);
    bool VideoMemoryFailed() const { return videoMemoryFailed_; }

    // The store id a left click at page (x, y) points at, -1 for none (as last built).
    int64_t HitTest(int pageX, int pageY) const;
    // The visible window of the last scene (empty when nothing is drawn).
    const PageRect& Window() const { return window_; }
    int64_t Kind() const { return kind_; }

    // For tests and benchmarks: how often the points were scaled.
    int64_t ScalingCount() const { return scalings_; }

private:
    void Build2D(const GraphInput& input, const TextMetrics& metrics, GraphScene& scene);
    void BuildGrid(const GraphInput& input, const TextMetrics& metrics, GraphScene& scene);

    bool videoMemoryFailed_ = false;
    int64_t kind_ = 0;
    PageRect window_;
    int panX_ = 0;
    int panY_ = 0;
    BitmapSize bitmap_;
    // The scaled points and the points and bitmap they were scaled for.
    std::vector<structGraphPoint> points_;
    std::vector<ScreenPoint> screen_;
    GraphScale scale_;
    BitmapSize scaledFor_{0, 0};
    int64_t scalings_ = 0;
    std::vector<struct3DGraph> cells_;
};
