#pragma once
// GraphMouse: the mouse on a report window's graph. A left-drag pans, a left click points at a
// measurement, a right-drag of more than 10 px both ways zooms to the dragged rectangle and a
// shorter one opens the graph's menu. Coordinates are page pixels.
#include <cstdint>

#include "view/model/GraphZoom.h"
#include "view/model/PageLayout.h"

class CCorvaneDoc;
class TableState;

enum class GraphMouseResult { None, Point, Panned, Zoomed, Popup };

class GraphMouse
{
public:
    // A press inside the graph box starts a drag; a right press only when the table has more
    // than two rows (a release without a drag still opens the menu).
    void LeftPress(int x, int y);
    void RightPress(int x, int y, int64_t rowCount);
    // The pointer moved with a button held: a left-drag pans by the movement (true when the
    // pan changed); a right-drag moves the band's corner, kept inside `box`.
    bool Move(int x, int y, GraphZoom& zoom, const PageRect& window, const PageRect& box);
    // A left release that did not drag is a click on the graph (Point).
    GraphMouseResult LeftRelease(int x, int y);
    // A right release: Zoomed after a long enough band, else Popup.
    GraphMouseResult RightRelease(int x, int y, GraphZoom& zoom, const PageRect& window, const PageRect& box);

    bool Panning() const { return left_; }
    // The rubber band between the press and the current corner (only while it is dragged and
    // differs from the press in both directions).
    bool Band(PageRect& band) const;
    void Cancel() { left_ = right_ = moved_ = false; }

private:
    bool left_ = false;
    bool right_ = false;
    bool moved_ = false;
    int startX_ = 0, startY_ = 0;
    int lastX_ = 0, lastY_ = 0;
};

// A click on a graph point released with Ctrl alone toggles its row's selection (turning it on
// makes it the last ctrl-selected row); with Shift alone it sets it. The row becomes the
// pointed row and the table scrolls it to a third of its visible rows below the top.
void PointFromGraph(TableState& table, CCorvaneDoc& doc, int64_t row, bool ctrlOnly, bool shiftOnly,
                    int64_t rowsPerPage);
