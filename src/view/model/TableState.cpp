/*
 * Turns clicks, keys and store changes into a list of record ids, a cursor over it and changes to
 * the document. The store supplies the order; each rebuild refills the list and then looks up the
 * pointed id to find its new row. Row indices hold only until the next rebuild, which is why the
 * pointed record and the cell edit go by id. Scrolling passes through one clamp, and pointing by
 * click or key passes through PointRow, which keeps the document, the id and the row in step.
 */
#include "view/model/TableState.h"

#include <algorithm>

#include "core/MeasurementStore.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"

int64_t TableState::IdAt(int64_t row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return cursor.displayList[static_cast<size_t>(row)];
}

int64_t TableState::RowOf(int64_t id) const
{
    if (id < 0)
        return -1;
    const auto& list = cursor.displayList;
    const auto it = std::find(list.begin(), list.end(), id);
    return it == list.end() ? -1 : static_cast<int64_t>(it - list.begin());
}

void TableState::RebuildDisplayList(CMeasurementStore& store, int64_t column, bool toggle)
{
    // The list is emptied first, so an empty store leaves no rows behind and FindPointed then
    // clears the pointed row.
    cursor.displayList.clear();
    if (store.IsEmpty())
        sortColumn = 0;
    else
        store.OrderBy(column, cursor.displayList, toggle);
    FindPointed(store);
}

void TableState::FindPointed(const CMeasurementStore& store)
{
    // A freed id can be given to a new record, which does not carry the pointed flag.
    const CMeasurement* record = store.Lookup(pointedId_);
    if (!record || !record->pointed)
        pointedId_ = -1;
    cursor.pointedRow = RowOf(pointedId_);
    if (cursor.pointedRow < 0)
        pointedId_ = -1;
}

void TableState::AfterCursorCommand(CCorvaneDoc& doc)
{
    // Must run before Refresh: the id may still be in the store, and FindPointed would point it
    // again although the command cleared the row.
    if (cursor.pointedRow < 0 && pointedId_ >= 0) {
        pointedId_ = -1;
        doc.PointRecord(-1);
    }
    Refresh(doc.store);
}

void TableState::HeaderClick(CMeasurementStore& store, int64_t column)
{
    // Three clicks on column 3 count 1, 2, then 3, which turns into column 0 with the count back
    // at 0. That also stores 0 as the last column, so a fourth click starts again at 1. Column 0
    // itself has no cycle.
    if (column == lastHeaderColumn_ && column != 0) {
        ++headerClicks_;
        if (headerClicks_ >= 3) {
            column = 0;
            headerClicks_ = 0;
        }
    } else {
        headerClicks_ = 1;
    }
    lastHeaderColumn_ = column;
    sortColumn = column;
    RebuildDisplayList(store, column, true);
}

bool TableState::Descending(const CMeasurementStore& store) const
{
    // The store's direction counts only when the store is sorted by this table's column;
    // acquisition order never reports descending.
    return sortColumn != 0 && store.SortColumn() == sortColumn && store.Descending();
}

void TableState::PointRow(CCorvaneDoc& doc, int64_t row)
{
    // A row outside the list gives id -1, which clears the pointed record in the document and here
    // alike.
    const int64_t id = IdAt(row);
    doc.PointRecord(id);
    pointedId_ = id;
    cursor.pointedRow = id < 0 ? -1 : row;
}

void TableState::Click(CCorvaneDoc& doc, int64_t row, bool shift, bool ctrl)
{
    const int64_t id = IdAt(row);
    if (id < 0)
        return;
    // Every click on a valid row points it, whatever the modifiers; with both keys held nothing
    // else happens.
    PointRow(doc, row);
    if (ctrl && shift)
        return;
    if (ctrl) {
        const CMeasurement* record = doc.store.Lookup(id);
        const bool nowSelected = record && !record->selected;
        doc.SetSelected(id, nowSelected);
        if (nowSelected)
            lastCtrlSelectedRow = row;
        return;
    }
    // Works in both directions: anchor 5 and row 2 select rows 2 to 5. The range is added to the
    // selection and the anchor stays, so a further shift-click extends from the same row. Without
    // an anchor the click sets one, like a plain click.
    if (shift && cursor.selectionAnchor >= 0) {
        const int64_t from = std::min(cursor.selectionAnchor, row);
        const int64_t to = std::max(cursor.selectionAnchor, row);
        for (int64_t r = from; r <= to; ++r)
            doc.SetSelected(IdAt(r), true);
        cursor.previousSelectionEnd = cursor.selectionEnd;
        cursor.selectionEnd = row;
        return;
    }
    cursor.selectionAnchor = row;
}

bool TableState::Key(CCorvaneDoc& doc, TableKey key, int64_t rowsPerPage)
{
    const int64_t count = RowCount();
    switch (key) {
    case TableKey::Enter:
        if (const int64_t id = IdAt(cursor.pointedRow); id >= 0) {
            const CMeasurement* record = doc.store.Lookup(id);
            doc.SetSelected(id, record && !record->selected);
        }
        break;
    case TableKey::Escape:
        if (cursor.pointedRow >= 0)
            doc.SetAllSelected(false);
        break;
    case TableKey::PageUp:
        SetFirstVisibleRow(0, rowsPerPage);
        if (cursor.pointedRow >= 0)
            PointRow(doc, 0);
        break;
    case TableKey::PageDown:
        // A list shorter than the page makes this negative; SetFirstVisibleRow raises it to 0.
        SetFirstVisibleRow(count - rowsPerPage, rowsPerPage);
        if (cursor.pointedRow >= 0)
            PointRow(doc, count - 1);
        break;
    case TableKey::Home:
        doc.SetAllSelected(true);
        break;
    case TableKey::End:
        doc.SetAllSelected(false);
        break;
    case TableKey::Up:
        if (cursor.pointedRow > 0) {
            PointRow(doc, cursor.pointedRow - 1);
            EnsureVisible(cursor.pointedRow, rowsPerPage);
        }
        break;
    case TableKey::Down:
        if (cursor.pointedRow >= 0 && cursor.pointedRow + 1 < count) {
            PointRow(doc, cursor.pointedRow + 1);
            EnsureVisible(cursor.pointedRow, rowsPerPage);
        }
        break;
    case TableKey::Delete:
        return false;
    }
    // The pointed row stays inside the list.
    if (cursor.pointedRow >= count)
        PointRow(doc, count - 1);
    return true;
}

void TableState::ScrollRows(int64_t delta, int64_t rowsPerPage)
{
    SetFirstVisibleRow(cursor.firstVisibleRow + delta, rowsPerPage);
}

void TableState::SetFirstVisibleRow(int64_t row, int64_t rowsPerPage)
{
    cursor.firstVisibleRow = std::max<int64_t>(0, row);
    ClampFirstVisibleRow(rowsPerPage);
}

void TableState::ClampFirstVisibleRow(int64_t rowsPerPage)
{
    const int64_t count = RowCount();
    // Besides showing short lists from the top, this keeps the upper bound of the clamp below from
    // going under 0, which std::clamp does not allow.
    if (rowsPerPage >= count)
        cursor.firstVisibleRow = 0;
    else
        cursor.firstVisibleRow = std::clamp<int64_t>(cursor.firstVisibleRow, 0, count - rowsPerPage);
}

void TableState::EnsureVisible(int64_t row, int64_t rowsPerPage)
{
    // Scrolls by the least amount needed. With 10 rows per page starting at 0, row 25 moves the
    // first row to 16, so 25 becomes the last one shown.
    if (row < cursor.firstVisibleRow)
        SetFirstVisibleRow(row, rowsPerPage);
    else if (rowsPerPage > 0 && row >= cursor.firstVisibleRow + rowsPerPage)
        SetFirstVisibleRow(row - rowsPerPage + 1, rowsPerPage);
}

bool TableState::BeginEdit(int64_t row, int64_t column)
{
    const int64_t id = IdAt(row);
    if (id < 0 || (column != ColSampleId && column != ColComment))
        return false;
    edit = {EditMode::Cell, id, column};
    return true;
}

std::u16string TableState::EditText(const CCorvaneDoc& doc) const
{
    if (edit.mode == EditMode::Note)
        return doc.note;
    if (edit.mode != EditMode::Cell)
        return {};
    const CMeasurement* record = doc.store.Lookup(edit.recordId);
    if (!record)
        return {};
    return edit.column == ColSampleId ? record->sampleId : record->comment;
}

bool TableState::CommitEdit(CCorvaneDoc& doc, const std::u16string& text)
{
    // The edit is copied and closed first, so the editor ends even when the record has gone or the
    // store refuses the update.
    const EditState was = edit;
    edit = {};
    if (was.mode == EditMode::Note) {
        doc.note = text;
        doc.SetModified(true);
        return true;
    }
    if (was.mode != EditMode::Cell)
        return false;
    // Works on a full copy, so the update changes one text and carries the other fields over as
    // they were.
    CMeasurement record;
    if (!doc.store.Lookup(was.recordId, record))
        return false;
    if (was.column == ColSampleId)
        record.sampleId = text;
    else
        record.comment = text;
    if (doc.store.UpdateRecord(record, was.recordId) != CMeasurementStore::kOk)
        return false;
    doc.SetModified(true);
    // The new text can change the order when its column is the sorted one, so the rows are read
    // again.
    Refresh(doc.store);
    return true;
}
