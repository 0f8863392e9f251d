/*
 * Turns presses, moves and releases on the graph into pans, zooms, clicks and menu requests. A
 * press stores its position as both start and last point, Move advances the last point, and the
 * release decides the result from what was stored. A press of one button drops a drag of the
 * other, so left_ and right_ do not both hold. PointFromGraph uses none of this state and applies
 * a click on a row to the table and the report.
 */
#include "view/model/GraphMouse.h"

#include <algorithm>
#include <cstdlib>

#include "report/CorvaneDoc.h"
#include "view/model/TableState.h"

namespace
{

// A left press that moves this little is still a click.
constexpr int kClickSlack = 2;

} // namespace

void GraphMouse::LeftPress(int x, int y)
{
    left_ = true;
    right_ = false;
    moved_ = false;
    startX_ = lastX_ = x;
    startY_ = lastY_ = y;
}

void GraphMouse::RightPress(int x, int y, int64_t rowCount)
{
    left_ = false;
    // With two rows or fewer no drag starts, so RightRelease goes straight to Popup without trying
    // a zoom.
    right_ = rowCount > 2;
    moved_ = false;
    startX_ = lastX_ = x;
    startY_ = lastY_ = y;
}

bool GraphMouse::Move(int x, int y, GraphZoom& zoom, const PageRect& window, const PageRect& box)
{
    if (right_) {
        lastX_ = std::clamp(x, box.x, box.right() - 1);
        lastY_ = std::clamp(y, box.y, box.bottom() - 1);
        return false;
    }
    if (!left_)
        return false;
    // Once set, moved_ lasts until the next press, so dragging back to the start is still a pan.
    // The last point stays at the press until then, so no movement is lost: a press at 100
    // followed by moves to 102 and 104 pans by 4.
    if (std::abs(x - startX_) > kClickSlack || std::abs(y - startY_) > kClickSlack)
        moved_ = true;
    if (!moved_)
        return false;
    const int panX = zoom.panX;
    const int panY = zoom.panY;
    zoom.PanBy(x - lastX_, y - lastY_, window.w, window.h);
    lastX_ = x;
    lastY_ = y;
    // PanBy clamps, so a drag against the bitmap's edge changes nothing and answers false.
    return zoom.panX != panX || zoom.panY != panY;
}

GraphMouseResult GraphMouse::LeftRelease(int, int)
{
    if (!left_)
        return GraphMouseResult::None;
    left_ = false;
    return moved_ ? GraphMouseResult::Panned : GraphMouseResult::Point;
}

GraphMouseResult GraphMouse::RightRelease(int x, int y, GraphZoom& zoom, const PageRect& window,
                                          const PageRect& box)
{
    const bool dragging = right_;
    right_ = false;
    if (!dragging)
        return GraphMouseResult::Popup;
    x = std::clamp(x, box.x, box.right() - 1);
    y = std::clamp(y, box.y, box.bottom() - 1);
    if (zoom.ZoomToRect(startX_, startY_, x, y, window.x, window.y, window.w, window.h))
        return GraphMouseResult::Zoomed;
    return GraphMouseResult::Popup;
}

bool GraphMouse::Band(PageRect& band) const
{
    if (!right_ || lastX_ == startX_ || lastY_ == startY_)
        return false;
    band = {std::min(startX_, lastX_), std::min(startY_, lastY_), std::abs(lastX_ - startX_),
            std::abs(lastY_ - startY_)};
    return true;
}

void PointFromGraph(TableState& table, CCorvaneDoc& doc, int64_t row, bool ctrlOnly, bool shiftOnly,
                    int64_t rowsPerPage)
{
    const int64_t id = table.IdAt(row);
    if (id < 0)
        return;
    table.PointRow(doc, row);
    if (ctrlOnly) {
        const CMeasurement* record = doc.store.Lookup(id);
        // A record that cannot be looked up counts as not to be selected.
        const bool on = record && !record->selected;
        doc.SetSelected(id, on);
        if (on)
            table.lastCtrlSelectedRow = row;
    } else if (shiftOnly) {
        doc.SetSelected(id, true);
    }
    // With 30 visible rows, row 50 makes row 40 the first one.
    table.SetFirstVisibleRow(row - rowsPerPage / 3, rowsPerPage);
}
