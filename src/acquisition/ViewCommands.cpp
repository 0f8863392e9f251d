/*
 * Carries out the report view's commands on the report and the engine state. A command that asks
 * the user first returns false on refusal and leaves the report as it was; otherwise it changes
 * the data, marks the report modified and requests a repaint. Deleting takes more steps, because
 * ids and rows are also held by the running cycle, the store's indices, the table cursor and the
 * repeat groups. The store is changed first, since cleaning the groups works by looking up which
 * records are left.
 */
#include "acquisition/ViewCommands.h"

#include <algorithm>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineRules.h"
#include "core/MeterInfo.h"
#include "report/CorvaneDoc.h"
#include "runtime/Dialogs.h"

namespace {

constexpr const char16_t* kDeleteSelectedText =
    u"Are you sure you want to delete all selected measurements?";

} // namespace

void ViewCommands::RebuildDisplayList(TableCursor& cursor) const
{
    CMeasurementStore& store = engine_.Doc().store;
    cursor.displayList.clear();
    // An empty store leaves the list empty without being asked for an order.
    if (!store.IsEmpty())
        store.OrderBy(store.SortColumn(), cursor.displayList, false);
}

bool ViewCommands::DeleteSelected(TableCursor& cursor)
{
    if (engine_.UserDialogs().MessageBox(kDeleteSelectedText, u"DELETE SELECTED:", MB_ICONWARNING,
                                         MB_OKCANCEL) != IDOK)
        return false;
    CCorvaneDoc& doc = engine_.Doc();
    // The ids have to be collected before RemoveSelected, because afterwards the store can no
    // longer tell which records were selected, and DropFromCycle needs them.
    std::vector<int64_t> selectedIds;
    for (const int64_t id : doc.store.Ids())
        if (const CMeasurement* record = doc.store.Lookup(id); record && record->selected)
            selectedIds.push_back(id);
    const int64_t removed = doc.store.RemoveSelected();
    engine_.DropFromCycle(selectedIds);
    doc.store.RebuildXYIndices();
    doc.store.RebuildGpsIndices();
    doc.SetModified(true);
    // The table order is rebuilt only if a record really went; otherwise the list still fits the
    // store.
    if (removed > 0)
        RebuildDisplayList(cursor);
    // The highlight is cleared only when it lies on the current or previous end of the selection.
    // This must be tested before selectionEnd is reset below.
    if (cursor.pointedRow != -1 &&
        (cursor.pointedRow == cursor.selectionEnd || cursor.pointedRow == cursor.previousSelectionEnd))
        cursor.pointedRow = -1;
    cursor.selectionEnd = -1;
    // The engine may have no rules object; the groups and last records are then left alone. When
    // there is one, the groups are cleaned before the last records are read again.
    if (EngineRules* rules = engine_.Rules()) {
        rules->CleanGroups();
        rules->RefreshLastRecords();
    }
    engine_.RequestRepaint();
    return true;
}

bool ViewCommands::DeleteAll(TableCursor& cursor)
{
    if (engine_.UserDialogs().MessageBox(u"Are you sure you want to delete ALL measurements?",
                                         u"DELETE ALL:", MB_ICONWARNING, MB_OKCANCEL) != IDOK)
        return false;
    CCorvaneDoc& doc = engine_.Doc();
    EngineState& state = engine_.State();
    doc.store.ClearAll();
    engine_.DropAllSamplesFromCycle();
    doc.store.RebuildIndices();
    doc.store.RebuildXYIndices();
    doc.store.RebuildGpsIndices();
    doc.SetModified(true);
    // With no records left, the cursor is reset directly and no list is rebuilt.
    cursor.displayList.clear();
    cursor.pointedRow = -1;
    cursor.selectionEnd = -1;
    cursor.firstVisibleRow = 0;
    cursor.zoomReset = true;
    if (doc.autoGrid)
        state.gridRestart = 1;
    // Naming must return to normal here: in a repeat mode NameRecord would take the next name from
    // lastRecord, which is emptied below.
    state.namingMode = kNamingNormal;
    // The groups can simply be cleared, as there are no records left whose repeatOf would need
    // correcting.
    state.repeatGroups.clear();
    state.lastRecord = EmptyRecord();
    state.lastSample = EmptyRecord();
    engine_.RequestRepaint();
    return true;
}

bool ViewCommands::DeletePointed(TableCursor& cursor)
{
    // Checked before the question is asked, so that nothing is confirmed without a valid row; -1
    // means no row is pointed at.
    if (cursor.pointedRow < 0 || cursor.pointedRow >= static_cast<int64_t>(cursor.displayList.size()))
        return false;
    if (engine_.UserDialogs().MessageBox(u"Are you sure you want to delete the highlighted measurement?",
                                         u"DELETE SELECTED:", MB_ICONWARNING, MB_OKCANCEL) != IDOK)
        return false;
    CCorvaneDoc& doc = engine_.Doc();
    const int64_t row = cursor.pointedRow;
    // The row has to be turned into an id while the list still contains it.
    const int64_t id = cursor.displayList[static_cast<size_t>(row)];
    doc.store.RemoveRecord(id);
    engine_.DropFromCycle({id});
    doc.SetModified(true);
    // Only this entry is taken out, which keeps the table order: ids 4, 7, 9 with row 1 pointed at
    // become 4, 9.
    cursor.displayList.erase(cursor.displayList.begin() + row);
    doc.store.RebuildIndices();
    doc.store.RebuildXYIndices();
    doc.store.RebuildGpsIndices();
    if (cursor.pointedRow == row)
        cursor.pointedRow = -1;
    if (cursor.selectionEnd == row)
        cursor.selectionEnd = -1;
    if (EngineRules* rules = engine_.Rules()) {
        rules->CleanGroups();
        rules->RefreshLastRecords();
    }
    engine_.RequestRepaint();
    return true;
}

bool ViewCommands::CutSelected(TableCursor& cursor, const std::function<void()>& copySelected)
{
    // Copying must come first, since the deletion takes the records away; the clipboard is
    // therefore filled even if the user then declines. An empty function is skipped because
    // calling one would throw.
    if (copySelected)
        copySelected();
    return DeleteSelected(cursor);
}

bool ViewCommands::DeleteKey(TableCursor& cursor)
{
    // A single selected record does not count as a selection here: the pointed row decides, and
    // without one nothing is deleted.
    if (engine_.Doc().store.CountSelected() > 1)
        return DeleteSelected(cursor);
    if (cursor.pointedRow >= 0)
        return DeletePointed(cursor);
    return false;
}

bool ViewCommands::EditPosition(const TableCursor& cursor)
{
    if (cursor.pointedRow < 0 || cursor.pointedRow >= static_cast<int64_t>(cursor.displayList.size()))
        return false;
    CCorvaneDoc& doc = engine_.Doc();
    const int64_t id = cursor.displayList[static_cast<size_t>(cursor.pointedRow)];
    CMeasurement record;
    // The list may hold an id the store no longer finds; the dialog is then not shown.
    if (!doc.store.Lookup(id, record))
        return false;
    RecordPositionRequest request;
    request.x = record.x.ToDouble();
    request.y = record.y.ToDouble();
    request.depth = record.z.ToDouble();
    if (!engine_.UserDialogs().EditRecordPosition(request))
        return false;
    record.SetXY(CGreat(request.x), CGreat(request.y));
    record.SetDepth(CGreat(request.depth));
    doc.store.ReplaceRecord(2, record, id);
    doc.store.ReplaceRecord(4, record, id);
    doc.SetModified(true);
    // The copies in the running cycle must get the new position too, or writing them back at the
    // end of the cycle would restore the old one. Only sample-like entries with this id are
    // changed.
    for (CMeasurement& pending : engine_.State().pendingList) {
        if (pending.measurementId == id && IsSampleLike(pending.protocolCode)) {
            pending.SetXY(record.x, record.y);
            pending.SetDepth(record.z);
        }
    }
    engine_.RequestRepaint();
    return true;
}

bool ViewCommands::MeterSelection()
{
    CCorvaneDoc& doc = engine_.Doc();
    EngineState& state = engine_.State();
    ButtonModel& buttons = engine_.Buttons();
    // Both buttons are disabled before the dialog opens, so that no measurement is started from
    // them while the meter is being chosen.
    buttons.start.enabled = false;
    buttons.singleCycle.enabled = false;
    structMeterInfo chosen;
    MeterSelectionRequest request;
    request.storedMeter = &doc.storedMeterInfo;
    request.meterIndex = state.meterIndex;
    request.storedMeterIndex = doc.storedMeterIndex;
    request.runActive = state.runActive != 0;
    // The dialog fills a local record, so cancelling leaves the meter in the engine state and in
    // the report unchanged.
    request.chosenMeter = &chosen;
    if (!engine_.UserDialogs().SelectMeter(request)) {
        buttons.start.enabled = true;
        return false;
    }
    // The choice goes to the engine state and to the report, which have to name the same meter.
    state.meterIndex = request.chosenIndex;
    state.meterInfo = chosen;
    doc.storedMeterIndex = request.chosenIndex;
    doc.storedMeterInfo = chosen;
    doc.SetModified(true);
    // A non-zero status turns the start button into a request to select a meter.
    if (state.meterInfo.status != 0) {
        buttons.start.label = kLabelSelectMeter;
        buttons.start.enabled = true;
    }
    engine_.ApplyLabelRule();
    engine_.RequestRepaint();
    return true;
}

bool ViewCommands::NumberFormat()
{
    CCorvaneDoc& doc = engine_.Doc();
    NumberFormatRequest request;
    request.notationExponent = doc.notationExponent;
    // Digit counts of 10 and more are shown to the dialog as 0.
    request.notationDigits = doc.notationDigits < 10 ? doc.notationDigits : 0;
    request.notationStyle = doc.notationStyle;
    // The request has room for two units; if the report's table is shorter, the remaining rows
    // keep the request's defaults.
    for (size_t i = 0; i < 2 && i < doc.unitTable.size(); ++i) {
        request.unitTable[i][0] = doc.unitTable[i].quantity;
        request.unitTable[i][1] = doc.unitTable[i].unit;
    }
    request.physicalQuantity = physicalQuantity;
    request.meterFamily = engine_.State().meterInfo.family;
    for (;;) {
        if (!engine_.UserDialogs().EditNumberFormat(request))
            return false;
        const bool fixedExponent = request.notationStyle == static_cast<int64_t>(NotationStyle::FixedExponent);
        // The range applies only to the fixed-exponent style: 16 is refused there but accepted
        // with another style. Cancelling the reopened dialog still leaves the report unchanged.
        if (!fixedExponent || (request.notationExponent >= -15 && request.notationExponent <= 15))
            break;
        // The dialog opens again with the values entered.
        engine_.UserDialogs().MessageBox(u"The exponent value must be between -15 to +15, inclusive. ",
                                         u"Invalid exponent!", MB_ICONNONE, MB_OK);
    }
    doc.notationExponent = request.notationExponent;
    doc.notationDigits = request.notationDigits;
    doc.notationStyle = request.notationStyle;
    // The table is replaced as a whole and has exactly two entries afterwards, whatever its length
    // was.
    doc.unitTable.assign({structMeasureUnit{request.unitTable[0][0], request.unitTable[0][1]},
                          structMeasureUnit{request.unitTable[1][0], request.unitTable[1][1]}});
    doc.SetModified(true);
    physicalQuantity = request.physicalQuantity;
    engine_.RequestRepaint();
    return true;
}

void ViewCommands::ApplyProtocolSettings(Protocol protocol, int64_t cycles)
{
    CCorvaneDoc& doc = engine_.Doc();
    // Clamping comes first so that the planned count and the stored cycles use the same number.
    cycles = ClampCycles(cycles);
    // Counted before the final blank is appended, so PlannedCount sees the protocol without it.
    doc.plannedCount = PlannedCount(protocol, cycles);
    if (doc.driftCorrection == 1)
        AppendFinalBlank(protocol);
    // The protocol is moved from here, so it must not be read after this line.
    doc.protocol = std::move(protocol);
    doc.cycles = cycles;
    doc.SetModified(true);
    engine_.RequestRepaint();
}

bool ViewCommands::PositionSettings()
{
    CCorvaneDoc& doc = engine_.Doc();
    EngineState& state = engine_.State();
    PositionSettingsRequest request;
    request.autoGrid = doc.autoGrid != 0;
    request.autoDepth = doc.autoDepth != 0;
    request.depthInterruption = doc.depthInterruption != 0;
    request.depthStart = doc.depthStart.ToDouble();
    request.depthIncrement = doc.depthIncrement.ToDouble();
    request.maxDepth = doc.maxDepth.ToDouble();
    request.gridStartX = doc.gridStartX.ToDouble();
    request.gridStartY = doc.gridStartY.ToDouble();
    request.gridIncrementX = doc.gridIncrementX.ToDouble();
    request.gridIncrementY = doc.gridIncrementY.ToDouble();
    request.gridColumns = doc.gridColumns;
    request.gridRows = doc.gridRows;
    // The current grid position comes from the engine state, not from the report, and is written
    // back there below.
    request.currentX = state.lastGridX.ToDouble();
    request.currentY = state.lastGridY.ToDouble();
    request.reportFamily = doc.reportFamily;
    if (!engine_.UserDialogs().EditPositionSettings(request))
        return false;
    doc.autoGrid = request.autoGrid ? 1 : 0;
    doc.autoDepth = request.autoDepth ? 1 : 0;
    doc.depthInterruption = request.depthInterruption ? 1 : 0;
    doc.depthStart = CGreat(request.depthStart);
    doc.depthIncrement = CGreat(request.depthIncrement);
    doc.maxDepth = CGreat(request.maxDepth);
    doc.gridStartX = CGreat(request.gridStartX);
    doc.gridStartY = CGreat(request.gridStartY);
    doc.gridIncrementX = CGreat(request.gridIncrementX);
    doc.gridIncrementY = CGreat(request.gridIncrementY);
    // The grid size is taken over only with the automatic grid on; otherwise the report keeps its
    // former columns and rows, while start and increments are stored in either case.
    if (doc.autoGrid) {
        doc.gridColumns = request.gridColumns;
        doc.gridRows = request.gridRows;
    }
    doc.SetModified(true);
    state.lastGridX = CGreat(request.currentX);
    state.lastGridY = CGreat(request.currentY);
    // A current position equal to the start in both coordinates restarts the grid. Start (0, 5)
    // with current (0, 5) does so, current (1, 5) does not; in that case gridRestart keeps its
    // value.
    if (request.currentX == request.gridStartX && request.currentY == request.gridStartY)
        state.gridRestart = 1;
    engine_.RequestRepaint();
    return true;
}
