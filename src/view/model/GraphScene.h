#pragma once
// GraphScene: everything the graph painter draws, worked out without a screen. The model
// builds it from the report, the table's display list and the window's zoom; the painter only
// turns it into lines, rectangles and texts, for the page on the screen and on paper alike.
#include <cstdint>
#include <string>
#include <vector>

#include "view/model/GraphColours.h"
#include "view/model/GraphZoom.h"
#include "view/model/PageLayout.h"

// One 2D-graph point in data units, in display-list order.
struct structGraphPoint {
    CGreat x;
    CGreat y;
    int64_t index = -1; // the measurement's store id
    bool pointed = false;
};

// One 2D-graph point in bitmap pixels (y grows upwards: it is drawn at height - py - 1).
struct ScreenPoint {
    int px = 0;
    int py = 0;
    bool pointed = false;
    bool operator==(const ScreenPoint&) const = default;
};

// One grid-map cell: colour step (-1: no colour, white), store id, rectangle in bitmap pixels
// (right and bottom exclusive) and pointed flag.
struct struct3DGraph {
    int32_t colourStep = -1;
    int32_t index = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t pointed = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

enum class LabelAlign { Left, Centre, Right };

// A text in page pixels, vertically centred in its rectangle; `opaque` blanks the rectangle
// white first.
struct GraphLabel {
    std::u16string text;
    PageRect rect;
    LabelAlign align = LabelAlign::Left;
    bool opaque = false;
};

// A horizontal line of the colour scale, bottom row first.
struct ScaleRow {
    int y = 0;
    Rgb colour;
};

struct GraphScene {
    int64_t kind = 0; // 0 nothing drawn, 1 2D graph, 2 grid map
    PageRect box;     // the graph box on the page
    PageRect window;  // the visible window of the drawing bitmap, on the page
    BitmapSize bitmap;
    int panX = 0;
    int panY = 0;
    Rgb background{255, 255, 255};
    Rgb axis;
    Rgb plot;
    bool axes = false;             // the two axes with their arrowheads
    std::vector<GraphLabel> texts; // titles, range labels, pointed labels, "Number of items"

    // 2D graph: the polyline in bitmap pixels, y already turned downwards.
    std::vector<ScreenPoint> line;
    // Grid map: the cells with their colours resolved.
    std::vector<struct3DGraph> cells;
    std::vector<Rgb> cellColours;

    // The pointed measurement's dotted cross-hair, in page pixels (only when it is visible).
    bool crossHair = false;
    int crossX = 0;
    int crossY = 0;

    // The grid map's colour scale.
    PageRect scaleBar; // empty: no scale
    std::vector<ScaleRow> scaleRows;
    std::vector<std::pair<int, int>> leaders; // polyline points of both leaders, in pairs
    bool scalePointer = false;
    int pointerTipX = 0;
    int pointerTipY = 0;
    int pointerSize = 0;
};

// Where the parts of a graph lie inside its box.
struct GraphFrame {
    PageRect box;
    PageRect window;          // the visible drawing window
    PageRect scaleBox;        // grid map only
    int labelColumnRight = 0; // y labels end here (right-aligned)
};

// The frame of a graph box; `grid` leaves room for the colour scale on the right.
GraphFrame FrameOf(const PageRect& box, bool grid);

// The height of a label line in the graphs' 16-px font.
inline constexpr int kGraphLabelHeight = 18;
