/*
 * Gathers the table rows that fit on a page, with their cell texts and state flags, and supplies
 * the columns the layout needs. ReportColumns has to come first: its result goes into LayoutPage,
 * whose slots and row capacity VisibleRows then reads. Rows come from the table's display list and
 * are looked up in the document's store by id. Cells share their index with the layout's slots, so
 * rows and layout must belong together.
 */
#include "view/model/PageRows.h"

#include <algorithm>

#include "core/TableColumn.h"
#include "report/CellText.h"
#include "report/CorvaneDoc.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"
#include "view/model/TableState.h"

RowColour RowFill(bool selected, bool inRepeatGroup)
{
    if (selected)
        return inRepeatGroup ? RowColour{159, 182, 205} : RowColour{200, 200, 200};
    return inRepeatGroup ? RowColour{198, 226, 255} : RowColour{255, 255, 255};
}

std::vector<VisibleRow> VisibleRows(const CCorvaneDoc& doc, const TableState& table, const PageLayout& layout,
                                    const TableFormat& format, const CNumberFormat& locale,
                                    const TextMetrics& metrics, bool printer)
{
    std::vector<VisibleRow> rows;
    const int64_t count = table.RowCount();
    const int64_t capacity = layout.VisibleRowCapacity();
    const int64_t first = table.cursor.firstVisibleRow;
    // With 100 rows, first 95 and capacity 10, this is min(99, 104) = 99, so five rows follow. An
    // empty list or a capacity of 0 puts last before first, and the loop does not run.
    const int64_t last = std::min(count - 1, first + capacity - 1);
    for (int64_t row = first; row <= last; ++row) {
        VisibleRow v;
        v.row = row;
        v.id = table.IdAt(row);
        // A skipped entry leaves a gap, so a row's place on the page follows from its `row`, not
        // from its index in the result.
        if (v.id == -1)
            continue;
        const CMeasurement* record = doc.store.Lookup(v.id);
        v.readable = record != nullptr;
        // An unreadable record keeps its row, with the marker in slot 0 whichever column that is.
        if (!record) {
            v.cells[0] = kUnreadableRowId;
            rows.push_back(std::move(v));
            continue;
        }
        v.selected = record->selected;
        v.pointed = record->pointed;
        v.inRepeatGroup = record->repeatOf != -1;
        for (int s = 0; s < layout.columnCount; ++s) {
            const ColumnSlot& slot = layout.columns[static_cast<size_t>(s)];
            std::u16string text = TableCellText(*record, slot.bit, format, locale);
            // Only the identifier is shortened here; the texts of other columns may be wider than
            // their slot.
            if (slot.bit == ColSampleId)
                text = printer ? PrintedIdText(text)
                               : CutTextToWidth(text, slot.rect.w, metrics.Width(PageFont::Cell, text));
            v.cells[static_cast<size_t>(s)] = std::move(text);
        }
        rows.push_back(std::move(v));
    }
    return rows;
}

std::vector<ColumnInput> ReportColumns(const CCorvaneDoc& doc, const TableFormat& format)
{
    std::vector<ColumnInput> columns;
    for (int64_t bit : VisibleColumns(doc.tableColumns))
        columns.push_back({bit, TableColumnTitle(bit, format)});
    return columns;
}
