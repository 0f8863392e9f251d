/*
 * Decides, for one command id, whether it is enabled and visible, working only from the window
 * state handed in. GateOf holds the rules in one switch; the popup flags and the main menu check
 * ask it through Enabled, so a rule changed in the switch reaches them too. Nothing is remembered
 * between calls, so a caller needs a freshly filled input after each change of state.
 */
#include "view/model/CommandEnabling.h"

namespace
{

// A command gated this way stays visible while disabled; only the run buttons can become
// invisible.
CommandGate On(bool enabled)
{
    return CommandGate{enabled, false, true};
}

CommandGate RunButton(const RunButtonGate& button)
{
    // A hidden or disabled button's accelerator does nothing: it is the same command.
    return CommandGate{button.visible && button.enabled, false, button.visible};
}

} // namespace

CommandGate GateOf(int id, const TableCommandInput& in)
{
    const bool anySelected = in.selectedCount > 0;
    // Commands that change records, the meter or the protocol wait while a run records into
    // the report: their dialogs would open under the engine's next prompt.
    const bool idle = !in.runActive;
    // The run is already folded in here, so the nine repeat group cases below need no idle test of
    // their own.
    const bool groups = in.repeatGroupCount > 0 && idle;
    switch (id) {
    case cmd::kDeleteSelected:
    case cmd::kCutSelected:
        return On(anySelected && idle);
    case cmd::kDeleteAll:
        return On(in.recordCount > 0 && idle);
    case cmd::kDeleteKey:
        // One selected record is not enough for the key: with selectedCount 1 and nothing pointed
        // it stays closed, while kDeleteSelected is open.
        return On(idle && (in.selectedCount > 1 || in.hasPointed));
    case cmd::kStart:
        return RunButton(in.start);
    case cmd::kStop:
        return RunButton(in.stop);
    case cmd::kSingleCycle:
        return RunButton(in.singleCycle);
    case cmd::kMeterSelection:
    case cmd::kProtocol:
    case cmd::kPositionSettings:
        return On(idle);
    case cmd::kTableSettings:
    case cmd::kTableSettingsPopup:
    case cmd::kGraphSettings:
    case cmd::kGraphSettingsPopup:
    case cmd::kNumberFormat:
    case cmd::kFullStatistics:
    case cmd::kFullStatisticsGraph:
    case cmd::kCopyGraph:
        return On(true);
    case cmd::kMeterWindow:
        return On(in.meterBound);
    case cmd::kCopy:
        return On(in.editorVisible || anySelected || in.lastCtrlSelected);
    case cmd::kCopySelected:
    case cmd::kSelectionStatistics:
        return On(anySelected);
    case cmd::kCut:
        // Cutting text in the open editor is allowed during a run; only cutting records waits for
        // idle.
        return On(in.editorVisible || (anySelected && idle));
    case cmd::kPaste:
        return On(in.editorVisible);
    case cmd::kMoreInfo:
    case cmd::kMoreInfoGraph:
        return On(in.hasPointed);
    case cmd::kEditPosition:
        return On(in.hasPointed && idle);
    case cmd::kMergePointed:
    case cmd::kSmallestPointed:
    case cmd::kLargestPointed:
        return On(groups && in.hasPointed && (in.selectedGroups > 0 || in.pointedInGroup));
    case cmd::kMergeSelected:
    case cmd::kSmallestSelected:
    case cmd::kLargestSelected:
        return On(groups && in.selectedGroups >= 2);
    case cmd::kMergeSelectedMenu:
    case cmd::kSmallestSelectedMenu:
    case cmd::kLargestSelectedMenu:
        return On(groups && in.selectedGroups >= 1);
    default:
        return CommandGate{false, false, true};
    }
}

TableCommands EnabledTableCommands(const TableCommandInput& in)
{
    TableCommands c;
    c.deleteSelected = Enabled(cmd::kDeleteSelected, in);
    c.deleteAll = Enabled(cmd::kDeleteAll, in);
    c.selectionStatistics = Enabled(cmd::kSelectionStatistics, in);
    c.copySelected = Enabled(cmd::kCopySelected, in);
    c.cutSelected = Enabled(cmd::kCutSelected, in);
    // One id answers for merge, smallest and largest because they share a case in GateOf. If those
    // cases are split, this flag no longer covers all three.
    c.manageSelectedGroups = Enabled(cmd::kMergeSelected, in);
    c.managePointedGroup = Enabled(cmd::kMergePointed, in);
    c.moreInfo = Enabled(cmd::kMoreInfo, in);
    c.editPosition = Enabled(cmd::kEditPosition, in);
    return c;
}

bool MenuRepeatCommandsEnabled(const TableCommandInput& in)
{
    return Enabled(cmd::kMergeSelectedMenu, in);
}
