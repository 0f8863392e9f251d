/*
 * Translates page points, double clicks and key codes into the page's actions, using only a
 * finished PageLayout. HitTestPage classifies a point first; its PageHit then feeds
 * DoubleClickRule, and the hit's slot suits SidewaysOffset. The functions keep no state, so a hit
 * must be used with the layout it came from, or its slot may name another column.
 */
#include "view/model/PageInput.h"

#include <algorithm>

#include "core/TableColumn.h"

namespace
{

// Both ends count: a box at x = 10 with right() = 21 accepts x from 8 to 23.
bool Near(const PageRect& box, int x, int y)
{
    // A little slack around the 11-px boxes.
    return x >= box.x - 2 && x <= box.right() + 2 && y >= box.y - 2 && y <= box.bottom() + 2;
}

} // namespace

PageHit HitTestPage(const PageLayout& l, bool graphShown, int64_t firstVisibleRow, int64_t rowCount, int x,
                    int y)
{
    if (Near(l.headerCollapseBox, x, y))
        return {PageHitKind::HeaderBox};
    // Without a graph this box keeps its zero rectangle, and the slack alone would make the page's
    // top left corner a hit.
    if (!l.graphCollapseBox.empty() && Near(l.graphCollapseBox, x, y))
        return {PageHitKind::GraphBox};
    if (Near(l.tableCollapseBox, x, y))
        return {PageHitKind::TableBox};
    // A collapsed table has an empty inner area, so none of the table's hit kinds below can
    // result.
    const bool inTable = !l.innerArea.empty() && l.innerArea.contains(x, y);
    // The title row has to be taken out first, since RowAt answers -1 for it and it would end up
    // as plain Table.
    if (inTable && y < l.innerArea.y + kRowHeight)
        return {PageHitKind::TitleRow, l.SlotAt(x), -1};
    if (inTable) {
        const int64_t row = l.RowAt(y, firstVisibleRow);
        const int slot = l.SlotAt(x);
        // RowAt knows nothing of the list's length, so blank space below the last record is ruled
        // out here.
        if (row >= 0 && row < rowCount && slot >= 0)
            return {PageHitKind::Cell, slot, row};
        return {PageHitKind::Table};
    }
    if (graphShown && l.graphArea.contains(x, y))
        return {PageHitKind::Graph};
    if (!l.headerLeftBox.empty() && l.noteArea.contains(x, y))
        return {PageHitKind::Note};
    return {};
}

DoubleClickAction DoubleClickRule(const PageLayout& l, const PageHit& hit, bool ctrl)
{
    switch (hit.kind) {
    case PageHitKind::Graph:
        return DoubleClickAction::ResetZoom;
    case PageHitKind::Note:
        return DoubleClickAction::EditNote;
    case PageHitKind::Cell: {
        if (ctrl)
            return DoubleClickAction::PointAndSelectAll;
        // The slot is used unchecked; HitTestPage reports Cell only with a slot of 0 or more.
        const int64_t bit = l.columns[static_cast<size_t>(hit.slot)].bit;
        if (bit == ColSampleId || bit == ColComment)
            return DoubleClickAction::EditCell;
        if (bit == ColPosition || bit == ColDepth)
            return DoubleClickAction::EditPosition;
        return DoubleClickAction::None;
    }
    default:
        return DoubleClickAction::None;
    }
}

int SidewaysOffset(const PageLayout& l, int slot, int columnOffset)
{
    if (slot < 0 || slot >= l.columnCount)
        return columnOffset;
    const PageRect& cell = l.columns[static_cast<size_t>(slot)].rect;
    // The left side is tested first, so a cell hidden on both sides moves the offset down. The
    // offset stops at 0: from 10 it goes to 0, not -10.
    if (cell.x < l.cellClipLeft)
        return std::max(0, columnOffset - 20);
    if (cell.right() > l.innerArea.right())
        return columnOffset + 20;
    return columnOffset;
}

std::optional<TableKey> TableKeyOf(PageKey key)
{
    switch (key) {
    case PageKey::Return:
    case PageKey::Enter:
        return TableKey::Enter;
    case PageKey::Escape:
        return TableKey::Escape;
    case PageKey::PageUp:
        return TableKey::PageUp;
    case PageKey::PageDown:
        return TableKey::PageDown;
    case PageKey::Home:
        return TableKey::Home;
    case PageKey::End:
        return TableKey::End;
    case PageKey::Up:
        return TableKey::Up;
    case PageKey::Down:
        return TableKey::Down;
    case PageKey::Delete:
        return TableKey::Delete;
    case PageKey::Other:
        break;
    }
    return std::nullopt;
}
