/*
 * Copies what the command gate needs out of the report, table, engine and buttons into one plain
 * value, which does not follow later changes and has to be taken again.
 */
#include "view/model/CommandState.h"

#include "acquisition/ButtonModel.h"
#include "acquisition/EngineState.h"
#include "acquisition/RepeatGroups.h"
#include "report/CorvaneDoc.h"
#include "view/model/TableState.h"

TableCommandInput CommandStateOf(const CCorvaneDoc& doc, const TableState& table, const EngineState& state,
                                 const ButtonModel& buttons, bool editorVisible)
{
    TableCommandInput in;
    in.recordCount = doc.store.Count();
    in.selectedCount = doc.store.CountSelected();
    // The pointed record by its id: the one the next delete or More Info acts on.
    const CMeasurement* pointed = doc.store.Lookup(table.PointedId());
    in.hasPointed = pointed != nullptr;
    // The null test comes first because there may be no pointed record; a repeatOf of 0 or less
    // means it is in no group.
    in.pointedInGroup = pointed && pointed->repeatOf > 0;
    in.repeatGroupCount = static_cast<int64_t>(state.repeatGroups.size());
    // Without groups the count is 0 by definition, so the selection is not searched.
    in.selectedGroups = in.repeatGroupCount > 0 ? CountSelectedGroups(doc, state) : 0;
    in.runActive = state.runActive != 0;
    // Index 0 is a bound meter; only a negative index means none.
    in.meterBound = state.meterIndex >= 0;
    in.editorVisible = editorVisible;
    in.lastCtrlSelected = table.lastCtrlSelectedRow >= 0;
    in.start = {buttons.start.visible, buttons.start.enabled};
    in.stop = {buttons.stop.visible, buttons.stop.enabled};
    in.singleCycle = {buttons.singleCycle.visible, buttons.singleCycle.enabled};
    return in;
}
