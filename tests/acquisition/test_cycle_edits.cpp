// Users edit and delete rows while a cycle runs: the end of the cycle corrects what the store
// holds then, and nothing the user did is undone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeSwitchboard.h"
#include "acquisition/ViewCommands.h"

namespace
{

// A report with a volume correction whose sample value is asked for every sample, so that
// each correction shows up as one question.
struct EditRun : StandardRulesFixture {
    explicit EditRun(bool fd = false)
    {
        doc.specificKind = 2;
        doc.specificReference = CGreat(10.0);
        doc.sameSampleValue = 0;
        if (fd) {
            doc.fdCalculation = 1;
            Use({ProtocolStep(100), ProtocolStep(201), ProtocolStep(100), ProtocolStep(202), ProtocolStep(100)});
        } else {
            Use({ProtocolStep(100), ProtocolStep(200, 2), ProtocolStep(100)});
        }
        dialogs.SetNumberHandler([](const NumberQuestion&) { return 5.0; }); // factor 10 / 5
    }

    // The GUI's way of deleting one row: point it, press Delete, confirm.
    void DeleteRecord(int64_t id)
    {
        TableCursor cursor;
        ViewCommands(engine).RebuildDisplayList(cursor);
        for (size_t row = 0; row < cursor.displayList.size(); ++row)
            if (cursor.displayList[row] == id)
                cursor.pointedRow = static_cast<int64_t>(row);
        ASSERT_GE(cursor.pointedRow, 0);
        ASSERT_TRUE(ViewCommands(engine).DeleteKey(cursor));
    }
};

TEST(CycleEdits, TheStoreIsTheTruthAtTheEndOfACycle)
{
    struct Case {
        const char* name;
        bool fd;
        std::vector<double> readings;               // after the first blank, in order
        size_t editAfter;                           // readings replied before the edit
        std::function<void(EditRun&)> edit;         // what the user does meanwhile
        std::function<void(const EditRun&)> expect; // after the closing blank
    };
    const std::vector<Case> cases = {
        {"an edit survives",
         false,
         {2e-4, 3e-4, 0.0},
         1,
         [](EditRun& r) {
             CMeasurement first = *r.doc.store.Lookup(1);
             first.sampleId = u"Mine";
             first.comment = u"cracked";
             first.selected = true;
             first.SetXY(CGreat(4.0), CGreat(5.0));
             r.doc.store.UpdateRecord(first, 1);
         },
         [](const EditRun& r) {
             const std::vector<CMeasurement> stored = r.Stored();
             ASSERT_EQ(stored.size(), 2u);
             EXPECT_EQ(stored[0].sampleId, u"Mine");
             EXPECT_EQ(stored[0].comment, u"cracked");
             EXPECT_TRUE(stored[0].selected);
             EXPECT_EQ(stored[0].x.ToDouble(), 4.0);
             EXPECT_NEAR(stored[0].value.ToDouble(), 4e-4, 1e-12) << "still corrected";
             EXPECT_EQ(stored[1].sampleId, u"Core_0001") << "a temporary name becomes final";
             EXPECT_EQ(r.dialogs.numbersAsked().size(), 2u);
         }},
        {"a plain deletion stays deleted and asks nothing",
         false,
         {2e-4, 3e-4, 0.0},
         1,
         [](EditRun& r) { r.DeleteRecord(1); },
         [](const EditRun& r) {
             const std::vector<CMeasurement> stored = r.Stored();
             ASSERT_EQ(stored.size(), 1u);
             EXPECT_NEAR(stored[0].rawValue.ToDouble(), 3e-4, 1e-12);
             ASSERT_EQ(r.dialogs.numbersAsked().size(), 1u);
             EXPECT_NE(r.dialogs.numbersAsked()[0].question.find(u"Sample name: Core"), std::u16string::npos);
         }},
        {"an FD deletion stays deleted",
         true,
         {4e-4, 0.0, 3e-4, 0.0},
         3,
         [](EditRun& r) { r.DeleteRecord(1); }, // the LF reading, already paired
         [](const EditRun& r) {
             const std::vector<CMeasurement> stored = r.Stored();
             ASSERT_EQ(stored.size(), 2u);
             EXPECT_EQ(stored[0].sampleId, u"Soil(HF)");
             EXPECT_NEAR(stored[0].value.ToDouble(), 6e-4, 1e-12);
             EXPECT_EQ(stored[1].sampleId, u"No matching LF measurement!");
             for (const CMeasurement& m : stored)
                 EXPECT_NE(m.sampleId, u"Soil(LF)") << "the deleted reading does not come back";
             EXPECT_EQ(r.dialogs.numbersAsked().size(), 1u);
         }},
        {"a reused id is corrected once",
         false,
         {2e-4, 3e-4, 0.0},
         1,
         [](EditRun& r) { r.DeleteRecord(1); }, // the next reading gets id 1 again
         [](const EditRun& r) {
             const std::vector<CMeasurement> stored = r.Stored();
             ASSERT_EQ(stored.size(), 1u);
             EXPECT_EQ(stored[0].measurementId, 1);
             EXPECT_NEAR(stored[0].rawValue.ToDouble(), 3e-4, 1e-12);
             EXPECT_NEAR(stored[0].value.ToDouble(), 6e-4, 1e-12);
             EXPECT_EQ(r.dialogs.numbersAsked().size(), 1u) << "one question for one record";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRun run(c.fd);
        // The first blank's name, or the LF reading's name in a frequency-dependent report.
        run.dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, c.fd ? u"Soil" : u"Core", {}});
        run.engine.StartMeasurement();
        run.board.Reply(run.engine, 0.0); // first blank
        for (size_t i = 0; i < c.readings.size(); ++i) {
            if (i == c.editAfter)
                c.edit(run);
            run.board.Reply(run.engine, c.readings[i]);
        }
        ASSERT_EQ(run.engine.State().sequencer.engineState, kEngineIdle);
        c.expect(run);
    }
}

} // namespace
