// A frequency-dependent cycle run through the engine with the real rules: the pairing's names
// and the corrected pair followed by its FD record.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FakeSwitchboard.h"
#include "acquisition/EngineStandardRules.h"

namespace
{

struct FdRun : EngineFixtureBase, ::testing::Test {
    FdRun()
    {
        doc.containerSusceptibility = CGreat(0);
        doc.fdCalculation = 1;
        doc.driftCorrection = 1;
        Prepare({{100, 1, 1000.0f, 0},
                 {201, 1, 1000.0f, 0},
                 {100, 1, 1000.0f, 0},
                 {202, 1, 1000.0f, 0},
                 {100, 1, 1000.0f, 0}});
        engine.SetRules(&standard);
        engine.SetStabilisingStepMs(0);
    }

    EngineStandardRules standard{doc, engine.State(), dialogs};
};

TEST_F(FdRun, PairIsCorrectedAndGetsItsFrequencyDependence)
{
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Soil", {}}); // LF name
    engine.StartMeasurement();
    board.Reply(engine, 0.0);  // blank
    board.Reply(engine, 4e-4); // LF
    board.Reply(engine, 0.0);  // blank
    board.Reply(engine, 3e-4); // HF, paired with the LF reading by the selection
    board.Reply(engine, 0.0);  // closing blank ends the program

    std::vector<CMeasurement> stored;
    for (const int64_t id : doc.store.Ids())
        stored.push_back(*doc.store.Lookup(id));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].sampleId, u"Soil(HF)");
    EXPECT_EQ(stored[1].sampleId, u"Soil(LF)");
    EXPECT_EQ(stored[2].sampleId, u"Soil FD %");
    EXPECT_NEAR(stored[2].rawValue.ToDouble(), 25.0, 1e-9);
    EXPECT_EQ(stored[1].partnerId, stored[0].measurementId);
    ASSERT_EQ(dialogs.selectionsShown().size(), 1u);
    const std::vector<std::u16string> captions = dialogs.Captions();
    EXPECT_EQ(std::count(captions.begin(), captions.end(), u"DRIFT CORRECTION ERROR!"), 0);
}

} // namespace
