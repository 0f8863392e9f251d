#pragma once
// Which of the table's commands are on: the delete buttons and the table's popup menu.
#include <cstdint>

struct TableCommandInput {
    int64_t recordCount = 0;
    int64_t selectedCount = 0;
    bool hasPointed = false;
    bool pointedInGroup = false;
    int64_t repeatGroupCount = 0;
    int64_t selectedGroups = 0; // groups with a selected member
    bool runActive = false;
};

struct TableCommands {
    bool deleteSelected = false;
    bool deleteAll = false;
    bool selectionStatistics = false;
    bool copySelected = false;
    bool cutSelected = false;
    bool manageSelectedGroups = false;
    bool managePointedGroup = false;
    bool moreInfo = false;
    bool editPosition = false;
    bool operator==(const TableCommands&) const = default;
};

TableCommands EnabledTableCommands(const TableCommandInput& in);
// The main menu's "Manage Repeated Measures (Selected Groups)": some group exists and one has a
// selected member (a looser rule than the popup's item for all selected groups).
bool MenuRepeatCommandsEnabled(const TableCommandInput& in);
