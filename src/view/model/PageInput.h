#pragma once
// The report page's input rules without widgets: what a page point hits (a section's collapse
// box, a column title, a table cell, the graph, the note), what a double click there does, how
// far a partly hidden cell moves sideways, and which table key a key code is.
#include <cstdint>
#include <optional>

#include "view/model/PageLayout.h"
#include "view/model/TableState.h"

// Table: inside the table's rows but on no row or column; TitleRow may have no column (-1).
enum class PageHitKind { None, HeaderBox, GraphBox, TableBox, TitleRow, Cell, Table, Graph, Note };

struct PageHit {
    PageHitKind kind = PageHitKind::None;
    int slot = -1;    // the column slot (TitleRow, Cell)
    int64_t row = -1; // the display-list row (Cell)
};

// What lies under page point (x, y). `graphShown`: a graph is drawn in the graph area;
// `rowCount`: the display list's length.
PageHit HitTestPage(const PageLayout& l, bool graphShown, int64_t firstVisibleRow, int64_t rowCount, int x,
                    int y);

enum class DoubleClickAction { None, ResetZoom, EditNote, EditCell, EditPosition, PointAndSelectAll };

// A left double click: in the graph the zoom is reset, on the note its editing starts, on a
// cell with Ctrl the row is pointed and everything selected, on an identifier or comment cell
// in-place editing starts, on a position or depth cell Edit Position opens.
DoubleClickAction DoubleClickRule(const PageLayout& l, const PageHit& hit, bool ctrl);

// The column offset after a double click on a cell partly hidden on the left or right: 20 px
// towards it; unchanged when the cell is whole.
int SidewaysOffset(const PageLayout& l, int slot, int columnOffset);

// Key codes of the table's keys (the platform's codes are mapped by the widget).
enum class PageKey { Return, Enter, Escape, PageUp, PageDown, Home, End, Up, Down, Delete, Other };
std::optional<TableKey> TableKeyOf(PageKey key);
