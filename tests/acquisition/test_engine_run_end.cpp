// How runs end inside the engine: a depth or grid limit, Stop during the stabilising delay, the
// pause for repeated measurements and its resumption, and a pause that is never resumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeSwitchboard.h"
#include "acquisition/EngineStandardRules.h"

namespace
{

struct EndFixture : StandardRulesFixture {
    std::vector<std::u16string> Names() const
    {
        std::vector<std::u16string> names;
        for (const CMeasurement& m : Stored())
            names.push_back(m.sampleId);
        return names;
    }
};

struct RunEnd : EndFixture, ::testing::Test {
};

TEST_F(RunEnd, ADepthLimitWithDriftCorrectionClosesWithTheFinalBlank)
{
    doc.driftCorrection = 1;
    doc.autoDepth = 1;
    doc.depthInterruption = 1;
    doc.depthStart = CGreat(0.0);
    doc.depthIncrement = CGreat(0.1);
    doc.maxDepth = CGreat(0.1);
    Use({ProtocolStep(100), ProtocolStep(200, 5), ProtocolStep(100)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4); // depth 0
    board.Reply(engine, 2e-4); // depth 0.1: 0.2 is beyond the limit
    EXPECT_EQ(engine.Buttons().start.label, u"Zeroing...") << "the closing blank comes next";
    EXPECT_EQ(Seq().commandIndex, 2);
    board.Reply(engine, 0.0);
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_FALSE(board.HasOutstandingRequest());
    for (const CMeasurement& m : Stored())
        EXPECT_EQ(m.sampleId.find(u"Temp"), std::u16string::npos);

    // The depth is carried into the next run, which asks before it starts again at the top.
    dialogs.QueueAnswer(IDYES);
    engine.StartMeasurement();
    ASSERT_GE(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().caption, u"MAX DEPTH REACHED");
    board.Reply(engine, 0.0);
    board.Reply(engine, 3e-4);
    EXPECT_EQ(Stored().back().z.ToDouble(), 0.0);
}

TEST_F(RunEnd, ADepthLimitWithCyclesLeftStartsTheNextCycleAtTheTop)
{
    doc.autoDepth = 1;
    doc.depthInterruption = 1;
    doc.depthStart = CGreat(0.0);
    doc.depthIncrement = CGreat(0.1);
    doc.maxDepth = CGreat(0.1);
    Use({ProtocolStep(100), ProtocolStep(200, 5), ProtocolStep(100)}, 2);
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4);
    board.Reply(engine, 2e-4); // the limit: the next cycle begins
    EXPECT_EQ(Seq().engineState, kEngineMeasuring);
    EXPECT_EQ(Seq().cyclesLeft, 1);
    board.Reply(engine, 3e-4);
    EXPECT_EQ(Stored().back().z.ToDouble(), 0.0) << "the walk starts again at the top";
}

TEST_F(RunEnd, ACompletedGridEndsTheRunAndTheNextRunStartsAtTheGridStart)
{
    doc.autoGrid = 1;
    doc.gridStartX = CGreat(1.0);
    doc.gridStartY = CGreat(2.0);
    doc.gridIncrementX = CGreat(1.0);
    doc.gridIncrementY = CGreat(1.0);
    doc.gridColumns = 2;
    doc.gridRows = 1;
    Use({ProtocolStep(100), ProtocolStep(200, 5), ProtocolStep(100)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4); // (1, 2)
    board.Reply(engine, 2e-4); // (2, 2) completes the grid
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_EQ(engine.State().gridRestart, 1);
    EXPECT_TRUE(engine.State().pendingList.empty());
    for (const CMeasurement& m : Stored())
        EXPECT_EQ(m.sampleId.find(u"Temp"), std::u16string::npos) << "the cycle was corrected";

    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 3e-4);
    EXPECT_EQ(Stored().back().x.ToDouble(), 1.0);
    EXPECT_EQ(Stored().back().y.ToDouble(), 2.0);
}

TEST(RunEndStop, StopDuringTheStabilisingDelayPostsNothing)
{
    struct Case {
        const char* name;
        int replies; // before the prompt whose delay is stopped
    };
    // The first blank's prompt switches to LF; the blank after the LF reading switches to HF.
    for (const Case& c : {Case{"first prompt", 0}, Case{"mid-run", 2}}) {
        SCOPED_TRACE(c.name);
        EndFixture run;
        run.doc.fdCalculation = 1;
        run.Use({ProtocolStep(100), ProtocolStep(201), ProtocolStep(100), ProtocolStep(202), ProtocolStep(100)});
        run.dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Soil", {}});
        int replied = 0;
        bool stopped = false;
        run.dialogs.SetPumpHandler([&] {
            if (!stopped && replied == c.replies) {
                stopped = true;
                run.engine.StopMeasurement(); // pressed while the delay runs
            }
        });
        run.engine.StartMeasurement();
        for (const double raw : {0.0, 4e-4}) {
            if (replied == c.replies)
                break;
            ++replied;
            run.board.Reply(run.engine, raw);
        }
        ASSERT_TRUE(stopped);
        EXPECT_FALSE(run.board.HasOutstandingRequest()) << "no command after Stop";
        EXPECT_EQ(run.Seq().engineState, kEngineIdle);
        EXPECT_EQ(run.engine.State().runActive, 0);
        EXPECT_FALSE(run.engine.Buttons().stop.visible);
    }
}

// Blank, Core, then "Repeat" at the closing blank's prompt and "Next" the second time: the run
// pauses for resolving with the cycle kept.
void MeasureCoreTwiceAndPause(EndFixture& f)
{
    f.dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}});
    f.dialogs.QueuePrompt(kPromptNext);
    f.dialogs.QueuePrompt(kPromptRepeat);
    f.dialogs.QueuePrompt(kPromptNext);
    f.engine.StartMeasurement();
    f.board.Reply(f.engine, 0.0);
    f.board.Reply(f.engine, 2.0);
    f.board.Reply(f.engine, 4.0);
}

TEST_F(RunEnd, APauseThatIsNeverResumedIsCorrectedWhenTheViewCloses)
{
    Use({ProtocolStep(100), ProtocolStep(200), ProtocolStep(100)});
    MeasureCoreTwiceAndPause(*this);
    ASSERT_EQ(engine.State().freshStart, 0);
    ASSERT_TRUE(engine.HasKeptCycle());
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Temp~0001~Core*01", u"Temp~0001~Core*02"}));
    engine.OnDestroy();
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Core*01", u"Core*02"}));
    EXPECT_FALSE(engine.HasKeptCycle());
    EXPECT_EQ(engine.State().freshStart, 1);
}

TEST_F(RunEnd, ResumingAfterThePauseGoesOnAtTheSameStepAndCorrectsTheCycleOnce)
{
    // A sample-first protocol: the resumed run must not insert another first blank.
    doc.specificKind = 2;
    doc.specificReference = CGreat(10.0);
    dialogs.SetNumberHandler([](const NumberQuestion&) { return 5.0; });
    Use({ProtocolStep(200), ProtocolStep(100)});
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}});
    dialogs.QueuePrompt(kPromptNext);   // the sample
    dialogs.QueuePrompt(kPromptRepeat); // the closing blank: repeat the sample
    dialogs.QueuePrompt(kPromptNext);   // then go on: the run pauses
    engine.StartMeasurement();
    board.Reply(engine, 1.0); // the inserted blank is the base
    board.Reply(engine, 3.0);
    board.Reply(engine, 4.0);
    ASSERT_EQ(engine.State().freshStart, 0);
    ASSERT_FALSE(board.HasOutstandingRequest());
    const Sequencer paused = Seq();
    ASSERT_EQ(dialogs.numbersAsked().size(), 0u);

    dialogs.QueueResolveLater(true);
    engine.StartMeasurement();
    EXPECT_EQ(Seq().commandIndex, paused.commandIndex) << "the same step";
    EXPECT_EQ(Seq().cyclesLeft, paused.cyclesLeft);
    EXPECT_EQ(Seq().lastBlankReading.ToDouble(), 1.0) << "the same blank base";
    EXPECT_EQ(engine.Buttons().start.label, u"Zeroing...");
    board.Reply(engine, 1.0); // the closing blank ends the program
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_FALSE(board.HasOutstandingRequest());
    EXPECT_EQ(dialogs.numbersAsked().size(), 2u) << "each sample corrected once";
    const std::vector<CMeasurement> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Core*01", u"Core*02"}));
    EXPECT_NEAR(stored[0].value.ToDouble(), (3.0 - 1.0) * 2.0, 1e-12);
    EXPECT_NEAR(stored[1].value.ToDouble(), (4.0 - 1.0) * 2.0, 1e-12);
}

} // namespace
