#pragma once
// The report window's command gate: for each command id whether it is enabled, checked and
// visible, from one state of the window. Every door to a command (page button, main menu,
// accelerator, table popup, graph popup, key, double click) asks the same gate; a closed gate
// does nothing and shows nothing.
#include <cstdint>

// Command ids of the report window (its buttons, menus and popups).
namespace cmd
{
inline constexpr int kDeleteSelected = 1076;
inline constexpr int kDeleteAll = 1077;
inline constexpr int kStart = 1078;
inline constexpr int kStop = 1079;
inline constexpr int kSingleCycle = 1179;
inline constexpr int kMeterSelection = 32793;
inline constexpr int kTableSettings = 32796;
inline constexpr int kTableSettingsPopup = 32803;
inline constexpr int kGraphSettings = 32821;
inline constexpr int kGraphSettingsPopup = 32817;
inline constexpr int kProtocol = 32822;
inline constexpr int kPositionSettings = 32829;
inline constexpr int kNumberFormat = 32827;
inline constexpr int kMeterWindow = 32826;
inline constexpr int kCopy = 57634;
inline constexpr int kCopySelected = 32802;
inline constexpr int kCut = 57635;
inline constexpr int kCutSelected = 32813;
inline constexpr int kPaste = 57637;
inline constexpr int kFullStatistics = 32800;
inline constexpr int kFullStatisticsGraph = 32818;
inline constexpr int kSelectionStatistics = 32804;
inline constexpr int kMoreInfo = 32801;
inline constexpr int kMoreInfoGraph = 32816;
inline constexpr int kEditPosition = 32812;
inline constexpr int kCopyGraph = 32819;
// Repeat groups: the pointed record's group (popup), every selected group (popup, main menu).
inline constexpr int kMergePointed = 32843;
inline constexpr int kSmallestPointed = 32839;
inline constexpr int kLargestPointed = 32840;
inline constexpr int kMergeSelected = 32844;
inline constexpr int kSmallestSelected = 32852;
inline constexpr int kLargestSelected = 32851;
inline constexpr int kMergeSelectedMenu = 32857;
inline constexpr int kSmallestSelectedMenu = 32858;
inline constexpr int kLargestSelectedMenu = 32859;
// The Delete key of the table (its virtual-key code; it has no menu id).
inline constexpr int kDeleteKey = 0x2E;
} // namespace cmd

// Whether a run button can be pressed: shown and enabled in the engine's button model.
struct RunButtonGate {
    bool visible = false;
    bool enabled = false;
};

struct TableCommandInput {
    int64_t recordCount = 0;
    int64_t selectedCount = 0;
    bool hasPointed = false;
    bool pointedInGroup = false;
    int64_t repeatGroupCount = 0;
    int64_t selectedGroups = 0; // groups with a selected member
    bool runActive = false;
    bool meterBound = false;       // the report has a meter (meterIndex >= 0)
    bool editorVisible = false;    // the in-place edit box is shown
    bool lastCtrlSelected = false; // a row was last selected by Ctrl+click
    RunButtonGate start{}, stop{}, singleCycle{};
};

struct CommandGate {
    bool enabled = false;
    bool checked = false;
    bool visible = true;
    bool operator==(const CommandGate&) const = default;
};

// The gate of one command id; an unknown id is closed.
CommandGate GateOf(int id, const TableCommandInput& in);
inline bool Enabled(int id, const TableCommandInput& in)
{
    return GateOf(id, in).enabled;
}

// The table popup's items and the delete buttons, as read from the gate.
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
// selected member (a looser rule than the popup's item for all selected groups), not during a run.
bool MenuRepeatCommandsEnabled(const TableCommandInput& in);
