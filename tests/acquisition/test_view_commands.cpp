// The report view's data-changing commands: deleting, editing a position, choosing the meter,
// the number format and the protocol settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FakeSwitchboard.h"
#include "acquisition/ViewCommands.h"

namespace {

// A protocol line for the tests. In the tests here code 100 stands for a blank and 200 for a
// sample.
structCommand Entry(int64_t code, int64_t iterations, float period = 1000.0f)
{
    structCommand c;
    c.code = code;
    c.iterations = iterations;
    c.period = period;
    return c;
}

// Runs the view's commands against the engine fixture's document, with scripted dialogs giving the
// user's answers. The commands take the table's state from the cursor: a row number means
// something only through its displayList, which holds record ids. The engine is part of a base
// class and so exists before the commands member that is bound to it.
class Commands : public ::testing::Test, public EngineFixtureBase {
public: // the table of delete paths reaches the fixture through a reference
    void SetUp() override
    {
        Prepare({Entry(100, 1), Entry(200, 2)});
        // Four records named R1 to R4, with raw values from 1e-5 to 4e-5. The ids are appended, so
        // a test that calls SetUp again has to clear the list first.
        for (int i = 1; i <= 4; ++i) {
            CMeasurement m;
            m.SetRawValue(CGreat(i * 1e-5), 1, 0, 0);
            m.protocolCode = 1;
            m.sampleId = u"R" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            ids.push_back(doc.store.AddRecord(m));
        }
        // Without this the display list would not show the new records, and the tests could not
        // turn a row into an id.
        commands.RebuildDisplayList(cursor);
    }
    // The flag is set on a copy and written back under the same id. The display list is not
    // rebuilt, since selecting changes no rows.
    void Select(int64_t id)
    {
        CMeasurement m;
        doc.store.Lookup(id, m);
        m.selected = true;
        doc.store.UpdateRecord(m, id);
    }

    ViewCommands commands{engine};
    TableCursor cursor;
    std::vector<int64_t> ids;
};

} // namespace

TEST_F(Commands, DeleteSelectedAsksFirstAndKeepsTheRest)
{
    Select(ids[1]);
    Select(ids[2]);
    cursor.pointedRow = 2;
    cursor.selectionEnd = 2;
    // Only the first question is answered with Cancel. The second call below gets the scripted
    // default, which confirms.
    dialogs.QueueAnswer(IDCANCEL);
    EXPECT_FALSE(commands.DeleteSelected(cursor));
    EXPECT_EQ(doc.store.Count(), 4);
    EXPECT_EQ(dialogs.Last().text, u"Are you sure you want to delete all selected measurements?");
    EXPECT_EQ(dialogs.Last().caption, u"DELETE SELECTED:");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
    EXPECT_EQ(dialogs.Last().buttons, MB_OKCANCEL);

    // Cleared so that the flag checked below can come only from the deletion.
    doc.SetModified(false);
    EXPECT_TRUE(commands.DeleteSelected(cursor));
    EXPECT_EQ(doc.store.Count(), 2);
    EXPECT_TRUE(doc.IsModified());
    // Sorted before comparing, because the table's order follows the record times, which may tie.
    std::vector<int64_t> left = cursor.displayList;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int64_t>{ids[0], ids[3]}));
    EXPECT_EQ(cursor.pointedRow, -1);
    EXPECT_EQ(cursor.selectionEnd, -1);
    // Both counters cover the two calls together, so the cancelled one must have reached neither
    // the group cleaning nor the refresh of the last records.
    EXPECT_EQ(rules.cleans, 1);
    EXPECT_EQ(rules.refreshes, 1);
}

TEST_F(Commands, DeleteAllForgetsGroupsLastRecordsAndRestartsTheGrid)
{
    doc.autoGrid = 1;
    // Leftovers of a running series are planted here: a group, a repeat naming mode and a last
    // sample. After everything is deleted they would refer to records that no longer exist.
    engine.State().repeatGroups[1] = {1, 2};
    engine.State().namingMode = kNamingRepeatMore;
    engine.State().lastRecord = CMeasurement();
    engine.State().lastRecord.protocolCode = 1;
    cursor.pointedRow = 1;
    cursor.firstVisibleRow = 2;
    EXPECT_TRUE(commands.DeleteAll(cursor));
    EXPECT_EQ(dialogs.Last().text, u"Are you sure you want to delete ALL measurements?");
    EXPECT_EQ(dialogs.Last().caption, u"DELETE ALL:");
    EXPECT_TRUE(doc.store.IsEmpty());
    EXPECT_TRUE(cursor.displayList.empty());
    EXPECT_EQ(cursor.pointedRow, -1);
    EXPECT_EQ(cursor.firstVisibleRow, 0);
    EXPECT_TRUE(cursor.zoomReset);
    // The grid restart is requested here with the automatic grid switched on above.
    EXPECT_EQ(engine.State().gridRestart, 1);
    EXPECT_EQ(engine.State().namingMode, kNamingNormal);
    EXPECT_TRUE(engine.State().repeatGroups.empty());
    EXPECT_EQ(engine.State().lastRecord.protocolCode, -1);
}

TEST_F(Commands, DeleteKeyWithOneSelectedRecordDeletesThePointedRow)
{
    Select(ids[0]);
    // The pointed row is deliberately not the selected record. One selected record alone does not
    // make the key act on the selection; two do, as the last part shows.
    cursor.pointedRow = 2;
    const int64_t pointed = cursor.displayList[2];
    ASSERT_NE(pointed, ids[0]);
    EXPECT_TRUE(commands.DeleteKey(cursor));
    EXPECT_EQ(dialogs.Last().text, u"Are you sure you want to delete the highlighted measurement?");
    EXPECT_EQ(dialogs.Last().caption, u"DELETE SELECTED:");
    EXPECT_EQ(doc.store.Count(), 3);
    EXPECT_EQ(doc.store.Lookup(pointed), nullptr);
    EXPECT_NE(doc.store.Lookup(ids[0]), nullptr) << "the selected record stays";
    EXPECT_EQ(cursor.displayList.size(), 3u);
    EXPECT_EQ(cursor.pointedRow, -1);

    cursor.pointedRow = -1;
    EXPECT_FALSE(commands.DeleteKey(cursor)) << "nothing pointed, nothing asked";

    // A second record left besides the first: the table's order follows the records' times,
    // which tie or not depending on how fast they were made, so the deleted one may be ids[1].
    Select(*std::find_if(ids.begin() + 1, ids.end(), [&](int64_t id) { return id != pointed; }));
    // Cancel keeps the records, as this last call is only about which question is asked.
    dialogs.QueueAnswer(IDCANCEL);
    commands.DeleteKey(cursor);
    EXPECT_EQ(dialogs.Last().text, u"Are you sure you want to delete all selected measurements?")
        << "two selected: the selection";
}

TEST_F(Commands, EditPositionWritesBackToTheStoreAndThePendingCopy)
{
    const int64_t id = cursor.displayList[1];
    CMeasurement pending;
    doc.store.Lookup(id, pending);
    // The pending list holds its own copy of the record. An edit made to the store alone would
    // leave the running cycle with the old position.
    engine.State().pendingList.push_back(pending);
    cursor.pointedRow = 1;
    // Returning true stands for OK. The dialog's depth ends up in the record's z.
    dialogs.recordPosition = [](RecordPositionRequest& r) {
        r.x = 1.5;
        r.y = 2.5;
        r.depth = 0.25;
        return true;
    };
    EXPECT_TRUE(commands.EditPosition(cursor));
    CMeasurement stored;
    ASSERT_TRUE(doc.store.Lookup(id, stored));
    EXPECT_EQ(stored.x.ToDouble(), 1.5);
    EXPECT_EQ(stored.y.ToDouble(), 2.5);
    EXPECT_EQ(stored.z.ToDouble(), 0.25);
    EXPECT_EQ(engine.State().pendingList[0].z.ToDouble(), 0.25);
    EXPECT_TRUE(doc.IsModified());

    // The request is changed before Cancel is returned, so the test fails if the values are taken
    // over without looking at the result.
    dialogs.recordPosition = [](RecordPositionRequest& r) {
        r.x = 9;
        return false;
    };
    EXPECT_FALSE(commands.EditPosition(cursor));
    doc.store.Lookup(id, stored);
    EXPECT_EQ(stored.x.ToDouble(), 1.5) << "Cancel changes nothing";
}

TEST_F(Commands, MeterSelectionTakesTheChoiceOrRestoresTheButton)
{
    // No dialog handler is set yet, which counts as a cancelled choice. The start button must be
    // usable again afterwards.
    EXPECT_FALSE(commands.MeterSelection());
    EXPECT_TRUE(engine.Buttons().start.enabled);

    dialogs.selectMeter = [](MeterSelectionRequest& r) {
        r.chosenIndex = 2;
        r.chosenMeter->family = 2;
        r.chosenMeter->status = 0x08;
        return true;
    };
    EXPECT_TRUE(commands.MeterSelection());
    // The choice is kept twice, in the engine's state for the current run and in the document, and
    // the two must agree.
    EXPECT_EQ(engine.State().meterIndex, 2);
    EXPECT_EQ(engine.State().meterInfo.family, 2);
    EXPECT_EQ(doc.storedMeterIndex, 2);
    EXPECT_EQ(doc.storedMeterInfo.family, 2);
    EXPECT_EQ(engine.Buttons().start.label, u"Select Meter");
    EXPECT_TRUE(engine.Buttons().start.enabled);
}

TEST_F(Commands, NumberFormatReopensWhileTheFixedExponentIsOutOfRange)
{
    int calls = 0;
    dialogs.numberFormat = [&](NumberFormatRequest& r) {
        ++calls;
        // 16 is just outside the range of -15 to 15, so the message appears and the dialog opens
        // again. -6 is accepted, hence two calls but a single message.
        if (calls == 1) {
            r.notationStyle = 2;
            r.notationExponent = 16;
        } else {
            EXPECT_EQ(r.notationExponent, 16) << "reopened with the values entered";
            r.notationExponent = -6;
            // The dialog's table is indexed by row and column, and column 1 of a row arrives in
            // the document as that row's unit.
            r.unitTable[0][1] = 1;
        }
        return true;
    };
    EXPECT_TRUE(commands.NumberFormat());
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text, u"The exponent value must be between -15 to +15, inclusive. ");
    EXPECT_EQ(dialogs.Last().caption, u"Invalid exponent!");
    EXPECT_EQ(doc.notationStyle, 2);
    EXPECT_EQ(doc.notationExponent, -6);
    EXPECT_EQ(doc.unitTable[0].unit, 1);
}

TEST_F(Commands, ProtocolSettingsGetTheFinalBlankWithDriftCorrection)
{
    doc.driftCorrection = 1;
    // The protocol ends in a sample, so drift correction adds a closing blank that copies the
    // first one, including its period of 2000. The planned count is 1 + 3 = 4, and the negative
    // cycle number is raised to 1.
    commands.ApplyProtocolSettings({Entry(100, 1, 2000.0f), Entry(200, 3)}, -4);
    ASSERT_EQ(doc.protocol.size(), 3u);
    EXPECT_EQ(doc.protocol[2], Entry(100, 1, 2000.0f));
    EXPECT_EQ(doc.cycles, 1);
    EXPECT_EQ(doc.plannedCount, 4) << "counted before the final blank";
    EXPECT_TRUE(doc.IsModified());

    doc.driftCorrection = 0;
    // Without drift correction nothing is appended, and a positive cycle number is taken as it is.
    commands.ApplyProtocolSettings({Entry(200, 2)}, 3);
    EXPECT_EQ(doc.protocol.size(), 1u);
    EXPECT_EQ(doc.cycles, 3);
}

TEST_F(Commands, PositionSettingsRestartTheGridAtItsStart)
{
    doc.gridStartX = CGreat(1.0);
    doc.gridStartY = CGreat(2.0);
    // The handler sets the current position to the grid's start, as a user starting the grid over
    // would. The engine's last grid position must follow it.
    dialogs.positionSettings = [](PositionSettingsRequest& r) {
        r.autoGrid = true;
        r.gridColumns = 3;
        r.gridRows = 4;
        r.currentX = r.gridStartX;
        r.currentY = r.gridStartY;
        return true;
    };
    EXPECT_TRUE(commands.PositionSettings());
    EXPECT_EQ(doc.autoGrid, 1);
    EXPECT_EQ(doc.gridColumns, 3);
    EXPECT_EQ(doc.gridRows, 4);
    EXPECT_EQ(engine.State().lastGridX.ToDouble(), 1.0);
    EXPECT_EQ(engine.State().gridRestart, 1);
}

TEST_F(Commands, EveryDeletePathDropsItsRecordsFromTheCycle)
{
    // Each case performs one deletion and lists which of the four records it should remove. The
    // same check on the pending list then serves them all.
    struct Case {
        const char* name;
        std::function<bool(Commands&)> remove;
        std::vector<size_t> gone; // indices into ids
    };
    const std::vector<Case> cases = {
        {"Delete Selected", [](Commands& t) { return t.commands.DeleteSelected(t.cursor); }, {1, 2}},
        {"the Delete key", [](Commands& t) { return t.commands.DeleteKey(t.cursor); }, {1, 2}},
        {"Cut",
         [](Commands& t) {
             bool copied = false;
             const bool done = t.commands.CutSelected(t.cursor, [&] { copied = true; });
             EXPECT_TRUE(copied) << "copied before the deletion";
             return done;
         },
         {1, 2}},
        {"the Delete key on the pointed row",
         [](Commands& t) {
             // SetUp's caller has selected two records, and with two selected the key would delete
             // those. Clearing the selection makes it act on the pointed row.
             t.doc.SetAllSelected(false);
             // The table's order follows the records' times, which may tie: point at the row
             // that shows ids[0], wherever it is.
             const auto& rows = t.cursor.displayList;
             t.cursor.pointedRow = std::find(rows.begin(), rows.end(), t.ids[0]) - rows.begin();
             return t.commands.DeleteKey(t.cursor);
         },
         {0}},
        {"Delete All", [](Commands& t) { return t.commands.DeleteAll(t.cursor); }, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so records, ids and cursor are reset by hand before SetUp
        // fills them again.
        doc.store.ClearAll();
        ids.clear();
        cursor = TableCursor{};
        SetUp();
        EngineState& state = engine.State();
        state.pendingList.clear();
        // The blank is put only into the pending list and never stored. Dropping each entry that
        // has no stored record would therefore lose it.
        CMeasurement blank;
        blank.protocolCode = 100;
        state.pendingList.push_back(blank);
        for (const int64_t id : ids)
            state.pendingList.push_back(*doc.store.Lookup(id));
        Select(ids[1]);
        Select(ids[2]);
        ASSERT_TRUE(c.remove(*this));
        // Blanks are filtered out here, and both lists follow the order of measuring. The
        // comparison thus also shows that the remaining samples keep their order.
        std::vector<int64_t> kept;
        for (const CMeasurement& m : state.pendingList)
            if (IsSampleLike(m.protocolCode))
                kept.push_back(m.measurementId);
        std::vector<int64_t> expected;
        for (size_t i = 0; i < ids.size(); ++i)
            if (std::find(c.gone.begin(), c.gone.end(), i) == c.gone.end())
                expected.push_back(ids[i]);
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(state.pendingList.front().protocolCode, 100) << "blanks stay for the drift";
    }
}
