#pragma once
// TableState: what a report window remembers about its table besides the report itself: the
// display list and cursor (shared with the delete commands), the sort column and its
// three-click cycle, the last ctrl-selected row, the collapse flags and the in-place edit.
// Every operation runs on the window's thread against the report it is given.
//
// The pointed record is held by its id; the cursor's pointedRow is only where that id stands
// in the display list now, found again after every rebuild of the list.
#include <cstdint>
#include <string>

#include "acquisition/ViewCommands.h"

class CCorvaneDoc;
class CMeasurementStore;

// Keys of the table (the in-place editor handles its own).
enum class TableKey { Enter, Escape, PageUp, PageDown, Home, End, Up, Down, Delete };

enum class EditMode { Note = 0, Cell = 1, None = 2 };

struct EditState {
    EditMode mode = EditMode::None;
    int64_t recordId = -1; // the edited record (mode Cell): stays with it while rows move
    int64_t column = 0;    // ColSampleId or ColComment
};

class TableState
{
public:
    TableCursor cursor;
    int64_t sortColumn = 0;
    int64_t lastCtrlSelectedRow = -1;
    bool headerCollapsed = false;
    bool graphCollapsed = false;
    bool tableCollapsed = false;
    EditState edit;

    int64_t RowCount() const { return static_cast<int64_t>(cursor.displayList.size()); }
    // Record id of a display-list row, -1 when out of range.
    int64_t IdAt(int64_t row) const;
    // Display-list row of a record id, -1 when not listed.
    int64_t RowOf(int64_t id) const;

    // Asks the store for its rows ordered by `column` (0: acquisition time); with `toggle`, a
    // repeated request for the store's current column reverses it. An empty store resets the
    // order to the default.
    void RebuildDisplayList(CMeasurementStore& store, int64_t column, bool toggle);
    // Re-reads the rows in the current order (after the store changed).
    void Refresh(CMeasurementStore& store) { RebuildDisplayList(store, sortColumn, false); }
    // A click on a column title: ascending, then descending, then back to acquisition order.
    void HeaderClick(CMeasurementStore& store, int64_t column);
    bool Descending(const CMeasurementStore& store) const;

    // Makes the row's record the pointed one (-1: none).
    void PointRow(CCorvaneDoc& doc, int64_t row);
    // The pointed record's id, -1 when none.
    int64_t PointedId() const { return pointedId_; }
    // After a command that worked on the cursor itself (the deletes): a pointed row it cleared
    // clears the pointed record; otherwise the list is read again and the record found in it.
    void AfterCursorCommand(CCorvaneDoc& doc);
    // A left click on a row with the modifier keys held.
    void Click(CCorvaneDoc& doc, int64_t row, bool shift, bool ctrl);
    // A click outside the table and the graph.
    void ClearPointed(CCorvaneDoc& doc) { PointRow(doc, -1); }
    // The keyboard table, except Delete (answers false for it: the view runs the delete
    // command). `rowsPerPage` is the table's visible row capacity.
    bool Key(CCorvaneDoc& doc, TableKey key, int64_t rowsPerPage);

    // Scrolling of the table rows.
    void ScrollRows(int64_t delta, int64_t rowsPerPage);
    void SetFirstVisibleRow(int64_t row, int64_t rowsPerPage);
    // Keeps firstVisibleRow inside the list: 0 when every row fits, pulled back when the list
    // shrank below it.
    void ClampFirstVisibleRow(int64_t rowsPerPage);
    // Scrolls so that `row` is visible.
    void EnsureVisible(int64_t row, int64_t rowsPerPage);

    // In-place editing of an identifier or comment cell, or of the report note.
    bool BeginEdit(int64_t row, int64_t column);
    void BeginEditNote() { edit = {EditMode::Note, -1, 0}; }
    // Writes the text through the store (or into the note); answers whether the report changed.
    bool CommitEdit(CCorvaneDoc& doc, const std::u16string& text);
    void CancelEdit() { edit = {}; }
    bool Editing() const { return edit.mode != EditMode::None; }
    // The text the editor opens with.
    std::u16string EditText(const CCorvaneDoc& doc) const;

private:
    // The row of the pointed id in the list as it is now; none when the record is gone.
    void FindPointed(const CMeasurementStore& store);

    int64_t pointedId_ = -1;
    int64_t lastHeaderColumn_ = 0;
    int headerClicks_ = 0;
};
