// The command gate: one answer per command id from one state, whichever door asks.
#include <gtest/gtest.h>

#include "view/model/CommandEnabling.h"

namespace
{

// A report of five records, two selected, the second row pointed, a meter, idle.
TableCommandInput Idle()
{
    TableCommandInput in;
    in.recordCount = 5;
    in.selectedCount = 2;
    in.hasPointed = true;
    in.meterBound = true;
    in.start = {true, true};
    in.singleCycle = {true, true};
    return in;
}

// As the engine shows a run: start says "Measuring...", disabled; stop shown; single cycle hidden.
TableCommandInput Running()
{
    TableCommandInput in = Idle();
    in.runActive = true;
    in.start = {true, false};
    in.stop = {true, true};
    in.singleCycle = {false, false};
    return in;
}

TEST(CommandGate, RunKeysFollowTheirButtons)
{
    const TableCommandInput running = Running();
    EXPECT_FALSE(GateOf(cmd::kSingleCycle, running).enabled) << "Ctrl+F9 during a run";
    EXPECT_FALSE(GateOf(cmd::kSingleCycle, running).visible);
    EXPECT_FALSE(GateOf(cmd::kStart, running).enabled) << "F9 during a run";
    EXPECT_TRUE(GateOf(cmd::kStop, running).enabled);

    // No meter: the start button says "Select Meter"; single cycle is not offered.
    TableCommandInput noMeter = Idle();
    noMeter.meterBound = false;
    noMeter.singleCycle = {false, false};
    EXPECT_FALSE(GateOf(cmd::kSingleCycle, noMeter).enabled);
    EXPECT_TRUE(GateOf(cmd::kStart, noMeter).enabled);
    EXPECT_FALSE(GateOf(cmd::kStop, noMeter).enabled);
    EXPECT_FALSE(GateOf(cmd::kMeterWindow, noMeter).enabled);
    EXPECT_TRUE(GateOf(cmd::kMeterWindow, Idle()).enabled);
}

TEST(CommandGate, NothingThatChangesRecordsOrTheRunDuringARun)
{
    const int closedDuringRun[] = {cmd::kDeleteSelected,     cmd::kDeleteAll,
                                   cmd::kDeleteKey,          cmd::kCutSelected,
                                   cmd::kEditPosition,       cmd::kMeterSelection,
                                   cmd::kProtocol,           cmd::kPositionSettings,
                                   cmd::kMergeSelectedMenu,  cmd::kSmallestSelectedMenu,
                                   cmd::kLargestSelectedMenu};
    TableCommandInput idle = Idle();
    idle.repeatGroupCount = 2;
    idle.selectedGroups = 1;
    TableCommandInput running = Running();
    running.repeatGroupCount = 2;
    running.selectedGroups = 1;
    for (int id : closedDuringRun) {
        EXPECT_TRUE(GateOf(id, idle).enabled) << id;
        EXPECT_FALSE(GateOf(id, running).enabled) << id;
    }
    // What only shows or reads stays open.
    for (int id : {cmd::kMoreInfo, cmd::kMoreInfoGraph, cmd::kFullStatistics, cmd::kCopySelected, cmd::kCopy,
                   cmd::kSelectionStatistics, cmd::kTableSettings, cmd::kTableSettingsPopup,
                   cmd::kGraphSettings, cmd::kNumberFormat, cmd::kCopyGraph})
        EXPECT_TRUE(GateOf(id, running).enabled) << id;
}

TEST(CommandGate, DeletesAndCutNeedSomethingToActOn)
{
    struct Case {
        int64_t records, selected;
        bool pointed;
        bool deleteSelected, deleteAll, deleteKey, cut;
    };
    const Case cases[] = {
        {0, 0, false, false, false, false, false}, // empty report
        {5, 0, false, false, true, false, false},  // nothing selected, nothing pointed
        {5, 0, true, false, true, true, false},    // a pointed row: the Delete key deletes it
        {5, 1, false, true, true, false, true},    // one selected, none pointed: the key waits
        {5, 2, false, true, true, true, true},     // several selected: the key deletes them
    };
    for (const Case& c : cases) {
        TableCommandInput in;
        in.recordCount = c.records;
        in.selectedCount = c.selected;
        in.hasPointed = c.pointed;
        SCOPED_TRACE(testing::Message() << c.records << " records, " << c.selected << " selected");
        EXPECT_EQ(Enabled(cmd::kDeleteSelected, in), c.deleteSelected);
        EXPECT_EQ(Enabled(cmd::kDeleteAll, in), c.deleteAll);
        EXPECT_EQ(Enabled(cmd::kDeleteKey, in), c.deleteKey);
        EXPECT_EQ(Enabled(cmd::kCutSelected, in), c.cut);
        EXPECT_EQ(Enabled(cmd::kCut, in), c.cut);
    }
    // The editor's own clipboard works whatever the table holds.
    TableCommandInput editing;
    editing.editorVisible = true;
    EXPECT_TRUE(Enabled(cmd::kCut, editing));
    EXPECT_TRUE(Enabled(cmd::kCopy, editing));
    EXPECT_TRUE(Enabled(cmd::kPaste, editing));
    EXPECT_FALSE(Enabled(cmd::kPaste, Idle()));
    EXPECT_FALSE(Enabled(cmd::kCutSelected, editing));
}

TEST(CommandGate, PopupAndMenuAgreeWithTheGate)
{
    // The popup's and the buttons' states are the gate's, for every combination of the state.
    for (int bits = 0; bits < 64; ++bits) {
        TableCommandInput in;
        in.recordCount = bits & 1 ? 4 : 0;
        in.selectedCount = in.recordCount ? (bits & 2 ? 2 : 0) : 0;
        in.hasPointed = in.recordCount && (bits & 4);
        in.pointedInGroup = in.hasPointed && (bits & 8);
        in.repeatGroupCount = bits & 16 ? 2 : 0;
        in.selectedGroups = in.selectedCount && in.repeatGroupCount ? 2 : 0;
        in.runActive = bits & 32;
        const TableCommands c = EnabledTableCommands(in);
        EXPECT_EQ(c.deleteSelected, Enabled(cmd::kDeleteSelected, in));
        EXPECT_EQ(c.managePointedGroup, Enabled(cmd::kSmallestPointed, in));
        EXPECT_EQ(c.manageSelectedGroups, Enabled(cmd::kLargestSelected, in));
        EXPECT_EQ(MenuRepeatCommandsEnabled(in), Enabled(cmd::kMergeSelectedMenu, in));
        if (in.runActive) {
            EXPECT_FALSE(MenuRepeatCommandsEnabled(in)) << "Manage Repeated Measures during a run";
        }
    }
    EXPECT_FALSE(GateOf(12345, Idle()).enabled) << "an unknown id is closed";
}

} // namespace
