#pragma once
// ViewCommands: the report view's commands that change data: the two delete buttons, deleting
// the pointed record, editing a record's position, choosing the meter, the number format, the
// protocol and the position settings. The view keeps its table cursor in a TableCursor and
// renders what these leave behind.
#include <cstdint>
#include <functional>
#include <vector>

#include "report/Protocol.h"

class AcquisitionEngine;

// The table state these commands read and reset (the page owns the rest).
struct TableCursor {
    std::vector<int64_t> displayList; // record ids in table order
    int64_t pointedRow = -1;          // index in displayList
    int64_t selectionAnchor = -1;
    int64_t selectionEnd = -1;
    int64_t previousSelectionEnd = -1;
    int64_t firstVisibleRow = 0;
    bool zoomReset = false; // set when the graph zoom went back to factors 1
};

class ViewCommands {
public:
    explicit ViewCommands(AcquisitionEngine& engine) : engine_(engine) {}

    // Button 1076 and the Delete key with several records selected; false when not confirmed.
    bool DeleteSelected(TableCursor& cursor);
    // Cut (57635, 32813): `copySelected` puts the selected records on the clipboard, then they
    // are deleted as DeleteSelected does, after its question.
    bool CutSelected(TableCursor& cursor, const std::function<void()>& copySelected);
    // Button 1077.
    bool DeleteAll(TableCursor& cursor);
    // The Delete key on the pointed row.
    bool DeletePointed(TableCursor& cursor);
    // The Delete key: the selection when more than one record is selected, else the pointed
    // row.
    bool DeleteKey(TableCursor& cursor);
    // 32812: the pointed record's position dialog and its write-back.
    bool EditPosition(const TableCursor& cursor);
    // 32793: the hardware settings dialog and its result.
    bool MeterSelection();
    // 32827: the number notation dialog, reopened while its exponent is out of range.
    bool NumberFormat();
    // 32822: the protocol dialog's result (the dialog itself belongs to the GUI).
    void ApplyProtocolSettings(Protocol protocol, int64_t cycles);
    // 32829: the position settings dialog and its result.
    bool PositionSettings();

    // Re-reads the display list in the store's current order.
    void RebuildDisplayList(TableCursor& cursor) const;

private:
    AcquisitionEngine& engine_;
};
