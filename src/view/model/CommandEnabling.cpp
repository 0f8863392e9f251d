#include "view/model/CommandEnabling.h"

TableCommands EnabledTableCommands(const TableCommandInput& in)
{
    TableCommands c;
    const bool anySelected = in.selectedCount > 0;
    // Commands that change records are off while a run records into the report.
    c.deleteSelected = anySelected && !in.runActive;
    c.deleteAll = in.recordCount > 0 && !in.runActive;
    c.selectionStatistics = anySelected;
    c.copySelected = anySelected;
    c.cutSelected = anySelected && !in.runActive;
    const bool groups = in.repeatGroupCount > 0 && !in.runActive;
    c.manageSelectedGroups = groups && in.selectedGroups >= 2;
    c.managePointedGroup = groups && in.hasPointed && (in.selectedGroups > 0 || in.pointedInGroup);
    c.moreInfo = in.hasPointed;
    c.editPosition = in.hasPointed && !in.runActive;
    return c;
}

bool MenuRepeatCommandsEnabled(const TableCommandInput& in)
{
    return in.repeatGroupCount > 0 && in.selectedGroups >= 1;
}
