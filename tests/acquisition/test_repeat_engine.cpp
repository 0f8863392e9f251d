// A repeat series run through the engine with the real rules: the names it leaves, the pause
// for resolving, and the corrected names at the end of the cycle.
#include <gtest/gtest.h>

#include <vector>

#include "FakeSwitchboard.h"
#include "acquisition/EngineStandardRules.h"
#include "acquisition/RepeatGroups.h"

namespace
{

struct RepeatRun : EngineFixtureBase, ::testing::Test {
    RepeatRun()
    {
        doc.containerSusceptibility = CGreat(0);
        Prepare({{100, 1, 1000.0f, 0}, {200, 1, 1000.0f, 0}, {100, 1, 1000.0f, 0}});
        engine.SetRules(&standard);
    }

    // Blank, sample, then "Repeat" twice at the closing blank's prompt and "Next" once.
    void MeasureCoreThreeTimes()
    {
        dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}});
        dialogs.QueuePrompt(kPromptNext);   // sample
        dialogs.QueuePrompt(kPromptRepeat); // closing blank: repeat the sample
        dialogs.QueuePrompt(kPromptRepeat);
        dialogs.QueuePrompt(kPromptNext);
        engine.StartMeasurement();
        board.Reply(engine, 0.0); // blank
        board.Reply(engine, 2.0); // Core
        board.Reply(engine, 4.0); // repeat
        board.Reply(engine, 3.0); // repeat
    }

    std::vector<std::u16string> StoredNames() const
    {
        std::vector<std::u16string> names;
        for (const int64_t id : doc.store.Ids())
            names.push_back(doc.store.Lookup(id)->sampleId);
        return names;
    }

    EngineStandardRules standard{doc, engine.State(), dialogs};
};

TEST_F(RepeatRun, SeriesPausesForResolving)
{
    doc.driftCorrection = 1;
    MeasureCoreThreeTimes();
    for (const auto& shown : dialogs.shown())
        EXPECT_EQ(shown.caption, u"") << std::string(shown.caption.begin(), shown.caption.end());
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"Temp~0001~Core*01", u"Temp~0001~Core*02",
                                                          u"Temp~0001~Core*03"}));
    const EngineState& state = engine.State();
    ASSERT_EQ(state.repeatGroups.size(), 1u);
    EXPECT_EQ(state.repeatGroups.begin()->second.size(), 3u);
    ASSERT_EQ(dialogs.resolveShown().size(), 1u);
    EXPECT_TRUE(dialogs.resolveShown()[0].laterEnabled);
    // Paused: nothing outstanding, the cycle's readings kept for the resumed run.
    EXPECT_FALSE(board.HasOutstandingRequest());
    EXPECT_EQ(state.freshStart, 0);
    EXPECT_EQ(state.pendingList.size(), 4u);
}

TEST_F(RepeatRun, ResolvingLaterLetsTheRunFinishWithFinalNames)
{
    dialogs.QueueResolveLater(true);
    MeasureCoreThreeTimes();
    ASSERT_TRUE(board.HasOutstandingRequest()); // the closing blank
    board.Reply(engine, 0.0);
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"Core*01", u"Core*02", u"Core*03"}));

    MergeGroups(doc, engine.State(), -1);
    ASSERT_EQ(doc.store.Count(), 1);
    EXPECT_NEAR(doc.store.Lookup(doc.store.Ids()[0])->rawValue.ToDouble(), 3.0, 1e-12);
}

} // namespace
