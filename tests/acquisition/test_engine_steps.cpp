// The engine's steps with the real rules: new cycles, the inserted first blank, what "Repeat"
// takes again, refused pairings and a full store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSwitchboard.h"
#include "acquisition/EngineStandardRules.h"

namespace
{

// Each test loads a protocol with Use, queues the operator's answers, calls StartMeasurement and
// then feeds raw readings one by one through board.Reply. The answers must be queued before the
// start, because prompts come up while the start and the replies are handled. In these protocols
// code 100 is a blank and 200 a sample, while 201 and 202 are the LF and HF readings of a pair.
// The checks then read the stored records, the sequencer state and the dialogs that were shown.
struct StepFixture : StandardRulesFixture {
    void DepthWalk(double start, double increment, double max)
    {
        // Successive samples lie one increment apart from the start: 1.0 and 0.1 give 1.0, then
        // 1.1.
        doc.autoDepth = 1;
        doc.depthInterruption = 1;
        doc.depthStart = CGreat(start);
        doc.depthIncrement = CGreat(increment);
        doc.maxDepth = CGreat(max);
    }
};

// StepFixture stays free of the gtest base, so a test can also build one as a plain local for each
// table row.
struct StepRun : StepFixture, ::testing::Test {
};

TEST_F(StepRun, RepeatAtTheFirstPromptOfANewCycleRepeatsTheFinalRecord)
{
    // One cycle is a blank and two samples with no closing blank, so the third reply ends cycle 1
    // and the fourth prompt already belongs to cycle 2.
    Use({ProtocolStep(100), ProtocolStep(200, 2)}, 2);
    DepthWalk(1.0, 0.1, 100.0);
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}});
    dialogs.QueuePrompt(kPromptNext);   // first sample
    dialogs.QueuePrompt(kPromptNext);   // second sample
    dialogs.QueuePrompt(kPromptRepeat); // cycle 2's blank: repeat the last sample
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4);
    board.Reply(engine, 2e-4); // cycle 1 ends and is corrected, then cycle 2's blank prompt
    board.Reply(engine, 3e-4); // the repeat

    const std::vector<CMeasurement> stored = Stored();
    // Blanks are not among these records: they are the two samples at 1.0 and 1.1, then the
    // repeat.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].sampleId, u"Core_0001*01") << "named from the stored, final record";
    EXPECT_EQ(stored[2].sampleId, u"Core_0001*02");
    EXPECT_EQ(stored[2].repeatOf, stored[1].measurementId);
    EXPECT_NEAR(stored[1].z.ToDouble(), 1.1, 1e-12);
    EXPECT_NEAR(stored[2].z.ToDouble(), 1.1, 1e-12) << "a repeat has the depth of what it repeats";
}

TEST_F(StepRun, TheInsertedFirstBlankBeginsNoCycle)
{
    Use({ProtocolStep(200), ProtocolStep(100)});
    DepthWalk(0.0, 0.1, 100.0);
    // A sample of an earlier run at 0.5: the walk goes on from there.
    CMeasurement earlier;
    earlier.protocolCode = 1;
    earlier.SetRawValue(CGreat(1e-4), 1, 0, 0);
    earlier.SetDepth(CGreat(0.5));
    // The returned id is written back before the copies below, so that the engine's last sample
    // and last record name the stored one.
    earlier.measurementId = doc.store.AddRecord(earlier);
    engine.State().lastSample = earlier;
    engine.State().lastRecord = earlier;

    engine.StartMeasurement();
    board.Reply(engine, 0.0);  // the inserted blank
    board.Reply(engine, 2e-4); // the sample
    const std::vector<CMeasurement> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    // 0.5 + 0.1 = 0.6; a walk restarted at depthStart would give 0.0.
    EXPECT_NEAR(stored[1].z.ToDouble(), 0.6, 1e-12);
}

TEST_F(StepRun, ADeclinedFirstPromptLeavesNoInsertedBlankForTheNextRun)
{
    Use({ProtocolStep(200), ProtocolStep(100)});
    dialogs.QueuePrompt(kPromptCancel);
    engine.StartMeasurement();
    ASSERT_EQ(Seq().engineState, kEngineIdle);

    // This protocol opens with its own blank, so nothing needs inserting and one reply moves the
    // index to 1.
    doc.protocol = {ProtocolStep(100), ProtocolStep(200), ProtocolStep(100)};
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    EXPECT_EQ(Seq().commandIndex, 1) << "the first blank counts as the protocol's own";
    EXPECT_EQ(engine.Buttons().start.label, u"Measuring...");
}

TEST_F(StepRun, RepeatIsOfferedOnlyForTheStepThatMadeTheLastRecord)
{
    struct Case {
        const char* name;
        Protocol protocol;
        int promptsBefore;  // answered "Next" after the first blank's
        int repliesBefore;  // before the prompt answered with "Repeat"
        bool atBlankPrompt; // that prompt is a blank's (else a sample's)
    };
    // The replies cover the steps ahead of the refused "Repeat": blank, sample and delay in the
    // first row, only the inserted blank in the second.
    const std::vector<Case> cases = {
        {"after a delay", {ProtocolStep(100), ProtocolStep(200), ProtocolStep(99), ProtocolStep(100)}, 1, 3, true},
        {"at the first sample of a sample-first protocol", {ProtocolStep(200), ProtocolStep(100)}, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepFixture run;
        run.Use(c.protocol);
        run.dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}});
        for (int i = 0; i < c.promptsBefore; ++i)
            run.dialogs.QueuePrompt(kPromptNext);
        run.dialogs.QueuePrompt(kPromptRepeat); // answered although it is not offered
        run.engine.StartMeasurement();
        for (int i = 0; i < c.repliesBefore; ++i)
            run.board.Reply(run.engine, i == 1 ? 2e-4 : 0.0);
        // Taken before the rest of the run is drained, so it shows the effect of the "Repeat"
        // answer alone.
        const Sequencer after = run.Seq();
        // Blank prompts and sample prompts are recorded in separate lists; the last entry is the
        // one answered with "Repeat".
        const bool offered = c.atBlankPrompt ? run.dialogs.nextMeasShown().back().repeatEnabled
                                             : run.dialogs.repeatShown().back().repeatEnabled;
        EXPECT_FALSE(offered);
        EXPECT_NE(run.engine.Buttons().start.label, u"Delay...") << "the delay is not run again";
        EXPECT_LE(after.cyclesLeft, 1) << "no cycle added";
        EXPECT_EQ(run.engine.State().namingMode, kNamingNormal);
        // Plays out the remaining steps, so a repeat group or name created late would show as
        // well.
        while (run.board.HasOutstandingRequest() && run.Seq().engineState == kEngineMeasuring)
            run.board.Reply(run.engine, 3e-4);
        EXPECT_TRUE(run.engine.State().repeatGroups.empty());
        for (const CMeasurement& m : run.Stored())
            EXPECT_EQ(m.sampleId.find(u'*'), std::u16string::npos) << "no repeat name";
        ASSERT_FALSE(run.Stored().empty());
        EXPECT_EQ(run.Stored().front().sampleId, u"Core");
    }
}

TEST_F(StepRun, ARefusedPairingTakesNoStepOfTheDepthWalk)
{
    doc.fdCalculation = 1;
    // Seven steps match the seven readings below: an LF reading, then two HF readings to pair with
    // it, with blanks between.
    Use({ProtocolStep(100), ProtocolStep(201), ProtocolStep(100), ProtocolStep(202), ProtocolStep(100), ProtocolStep(202), ProtocolStep(100)});
    doc.autoDepth = 1;
    doc.depthStart = CGreat(0.0);
    doc.depthIncrement = CGreat(0.1);
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Soil", {}});
    dialogs.QueueSelection(-1); // the first HF reading is refused
    engine.StartMeasurement();
    for (const double raw : {0.0, 4e-4, 0.0, 3e-4, 0.0, 3e-4, 0.0})
        board.Reply(engine, raw);
    std::vector<double> depths;
    // The FD % record is skipped, since only measured readings count here.
    for (const CMeasurement& m : Stored())
        if (m.sampleId != u"Soil FD %")
            depths.push_back(m.z.ToDouble());
    // Three readings were taken, but the refused one is not stored.
    ASSERT_EQ(depths.size(), 2u);
    // The sum holds in either storage order; had the refused reading used up a depth, the second
    // HF would lie at 0.2 and the sum would be 0.2.
    EXPECT_NEAR(depths[0] + depths[1], 0.1, 1e-12) << "LF at 0, its HF at 0.1";
}

TEST_F(StepRun, AFullStoreStopsTheRunWithAMessage)
{
    Use({ProtocolStep(100), ProtocolStep(200, 2), ProtocolStep(100)});
    CMeasurement filler;
    filler.protocolCode = 1;
    filler.SetRawValue(CGreat(1e-5), 1, 0, 0);
    // NextFreeId gives 0 once no id is left, which ends the filling.
    while (doc.store.NextFreeId() != 0)
        doc.store.AddRecord(filler);
    const int64_t count = doc.store.Count();
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    // The first sample is the first reading that needs a record, so the run ends here although the
    // step asks for two.
    board.Reply(engine, 2e-4);
    EXPECT_EQ(doc.store.Count(), count);
    EXPECT_EQ(Seq().engineState, kEngineIdle) << "the run stopped";
    EXPECT_FALSE(board.HasOutstandingRequest());
    ASSERT_GE(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, kStoreFullCaption);
    EXPECT_EQ(dialogs.shown()[0].text, kStoreFullText);
}

} // namespace
