// The engine against a simulated Ozzel meter through the real switchboard and meter code: a
// whole run, with the corrections, names and reservation as the application has them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineLoopHost.h"
#include "acquisition/EngineStandardRules.h"
#include "meters/MeterHost.h"
#include "meters/MeterList.h"
#include "meters/SwitchBoard.h"
#include "report/CorvaneDoc.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/Messages.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/WindowRegistry.h"
#include "sim/SimulatedMeters.h"

namespace
{

using namespace std::chrono_literals;

// Fixture that joins the real switchboard, meter host and engine to one simulated meter, all
// driven by a single message loop. Nothing advances unless a test runs that loop, so tests wait
// with RunUntil and a time limit instead of reading a state once. SetUp ends only when the engine
// has matched the report's meter to index 0, so each test starts from a ready engine.
class EngineOnSimulator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimulatedMetersConfig config;
        config.ozzelCount = 1;
        config.ozzel.periodSeconds = 1;
        config.ozzel.measureMs = 50;
        config.ozzel.signal = *SignalSpec::Parse("list:0.0001,0.0002,0.0003,0.0004,0.0005", error);
        // The simulator has to be up before the search below, because the search is what puts its
        // meter on the board. The error string is printed if starting fails.
        sims = SimulatedMeters::Start(config, &error);
        ASSERT_TRUE(sims) << error;
        SearchOptions search;
        search.searchUsb = false;
        board.SetSearchOptions(search);
        ASSERT_TRUE(host.Start());
        ASSERT_TRUE(host.FindMeters());
        ASSERT_TRUE(loop.RunUntil([&] { return host.SearchFinished(); }, 30s));
        // A finished search is not enough: the tests need exactly one meter with owner 0, meaning
        // free. The size is checked first so that meters[0] is read only when it exists.
        ASSERT_TRUE(loop.RunUntil(
            [&] {
                const BoardSnapshot s = board.Snapshot();
                return s.meters.size() == 1 && s.meters[0].owner == 0;
            },
            5s));

        // Together with the sensor kind below, this comes back in the results: the whole-run test
        // expects quantity 1 and sensor 2 on each stored record.
        physicalQuantity = 1;
        doc.reportFamily = 1;
        doc.sensorKind = 2;
        doc.meterName = u"Ozzel Meter";
        doc.storedMeterIndex = 0;
        doc.driftCorrection = 1;
        doc.cycles = 1;
        structCommand blank{100, 1, 1000.0f, 0};
        // The second field makes this step yield two samples, which the whole-run test sees as
        // Core and Core_0001. The pause test replaces it with 3.
        structCommand sample{200, 2, 1000.0f, 0};
        doc.protocol = {blank, sample, blank};
        engine.SetRules(&rules);
        viewHost.Attach(engine);
        engine.OnFirstShow();
        // The list of meters reaches the engine through the loop, so the index is waited for.
        // Starting a run earlier would find no meter matched to the report.
        ASSERT_TRUE(loop.RunUntil([&] { return engine.State().meterIndex == 0; }, 5s));
    }
    // Undoes SetUp from the view down to the board. GoogleTest also calls this when an ASSERT in
    // SetUp has failed, so it can run after a setup that stopped halfway.
    void TearDown() override
    {
        viewHost.Detach();
        host.Stop();
        board.ExitInstance();
    }
    // Runs the loop until the run is inactive and the sequencer idle, both at once, and gives
    // false after 20 seconds. A paused run also satisfies this, so a true result does not mean
    // that the protocol was completed.
    bool RunEnded()
    {
        return loop.RunUntil(
            [&] { return !engine.State().runActive && engine.State().sequencer.engineState == kEngineIdle; },
            20s);
    }

    std::string error;
    // Members are destroyed in reverse order, so the simulator, declared before the loop, board
    // and hosts, outlives them. The same order lets the engine take the document, view host and
    // dialogs, and the rules take the engine's state, after each has been constructed.
    std::unique_ptr<SimulatedMeters> sims;
    HeadlessLoop loop;
    WindowRegistry windows{loop};
    CSwitchBoard board{windows};
    MeterHost host{loop, windows, board};
    CCorvaneDoc doc;
    ScriptedDialogs dialogs;
    EngineLoopHost viewHost{loop, windows, board};
    AcquisitionEngine engine{doc, viewHost, dialogs};
    EngineStandardRules rules{doc, engine.State(), dialogs};
};

} // namespace

TEST_F(EngineOnSimulator, RunsAProtocolAndStoresCorrectedNamedSamples)
{
    EXPECT_EQ(engine.Buttons().start.label, u"Start Measurement");
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}});
    engine.StartMeasurement();
    ASSERT_EQ(engine.State().runActive, 1);
    // The meter is reserved for the view while the run lasts.
    EXPECT_TRUE(loop.RunUntil(
        [&] {
            // The board identifies an owner by the word of its window handle; 0 stands for no
            // owner.
            return board.Snapshot().meters[0].owner == static_cast<uint64_t>(viewHost.ViewWindow().Word());
        },
        5s));
    ASSERT_TRUE(RunEnded());
    EXPECT_EQ(dialogs.Count(), 0u) << (dialogs.Count() ? std::string(dialogs.Last().text.begin(),
                                                                     dialogs.Last().text.end())
                                                       : "");
    // Only the two samples remain: the blanks measured around them are no longer in the store once
    // the cycle is corrected.
    ASSERT_EQ(doc.store.Count(), 2);
    std::vector<std::u16string> names;
    for (int64_t id : doc.store.Ids()) {
        CMeasurement m;
        ASSERT_TRUE(doc.store.Lookup(id, m));
        names.push_back(m.sampleId);
        EXPECT_EQ(m.unit, 0);
        EXPECT_EQ(m.quantity, 1);
        EXPECT_GT(m.value.ToDouble(), 0.0);
        EXPECT_EQ(m.sensor, 2) << "records carry the report's sensor kind";
        EXPECT_TRUE(m.isValid);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Core", u"Core_0001"}));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(loop.RunUntil([&] { return board.Snapshot().meters[0].owner == 0; }, 5s))
        << "released at the end of the run";
}

TEST_F(EngineOnSimulator, StopWhileMeasuringStillRecordsTheReading)
{
    engine.StartMeasurement();
    // Stop must arrive while a reading is under way, so the test waits for this label first. The
    // run then ends only after that reading, the opening blank, has come in and been stored.
    ASSERT_TRUE(loop.RunUntil([&] { return engine.Buttons().start.label == u"Measuring..."; }, 10s));
    engine.StopMeasurement();
    EXPECT_EQ(engine.Buttons().start.label, u"Stopping...");
    ASSERT_TRUE(RunEnded());
    EXPECT_EQ(doc.store.Count(), 1);
    EXPECT_TRUE(engine.State().pendingList.empty() ||
                IsBlankLike(engine.State().pendingList.front().protocolCode))
        << "the cycle was processed";
}

TEST_F(EngineOnSimulator, AScanStateDuringAPromptIgnoresTheNextReplyAndResets)
{
    int64_t stateInsidePrompt = -1;
    int64_t recordsAtScan = -1;
    dialogs.SetPromptHandler([&](NextMeasPrompt& prompt) {
        prompt.idText = u"Core";
        prompt.result = kPromptNext;
        // Lets the scan start just once, at the sample's prompt. At the blank's prompt the store
        // is empty, so the handler returns; at the sample's prompt the count is 1 and
        // recordsAtScan still -1, so it goes on; any later prompt finds recordsAtScan at 1 and
        // returns.
        if (doc.store.Count() == 0 || recordsAtScan >= 0)
            return;
        // A search starts while the prompt before the sample is open; the prompt's nested loop
        // runs until the view has been told.
        recordsAtScan = doc.store.Count();
        ASSERT_TRUE(host.FindMeters());
        loop.RunUntil([&] { return viewHost.HeldMessages() > 0; }, 5s);
        // Only recorded here and checked after the run, since the state has to be read while the
        // prompt is still open.
        stateInsidePrompt = engine.State().sequencer.engineState;
    });
    viewHost.Call([&] { engine.StartMeasurement(); });
    ASSERT_TRUE(RunEnded());
    ASSERT_EQ(recordsAtScan, 1) << "the blank was recorded before the prompt";
    EXPECT_EQ(stateInsidePrompt, kEnginePrompting) << "the engine saw nothing while its prompt was open";
    EXPECT_EQ(dialogs.Count(), 0u) << "no hardware error: "
                                   << (dialogs.Count() ? std::string(dialogs.Last().caption.begin(),
                                                                     dialogs.Last().caption.end())
                                                       : "");
    EXPECT_EQ(doc.store.Count(), 1) << "the reply after the rescan was ignored";
    // The search ends with the meter listed again, free, and the report's meter found in it.
    EXPECT_TRUE(loop.RunUntil([&] { return host.SearchFinished() && engine.State().meterIndex == 0; }, 30s));
    EXPECT_EQ(engine.Buttons().start.label, u"Start Measurement");
}

TEST_F(EngineOnSimulator, AMeterListDuringTheStabilisingDelayShowsTheRunningMeterInUse)
{
    // Frequency prompts: the first blank asks for LF and then waits for the sensor to settle.
    doc.fdCalculation = 1;
    engine.SetStabilisingStepMs(1);
    // Another report's Meter Selection asks for the meter list while this run waits.
    MeterList otherReport(structMeterInfo{}, kNoMeterValue);
    bool listed = false;
    const WindowHandle other = windows.Register([&](Message& message) {
        if (message.id != Msg(ReportViewMsg::WM_METER_LIST))
            return int64_t{0};
        // The list counts as received only if the payload really holds one; otherwise listed stays
        // false and the waiting code goes on.
        if (const MeterInfoSnapshot list = message.payload.Shared<MeterInfoList>()) {
            otherReport.OnScanState(message.w);
            otherReport.OnMeterList(*list);
            listed = true;
        }
        return int64_t{1};
    });
    const uint64_t view = static_cast<uint64_t>(viewHost.ViewWindow().Word());
    bool ownedDuringDelay = false;
    std::optional<MeterRefusal> refusal;
    dialogs.SetPumpHandler([&] {
        if (listed)
            return;
        // Ownership is awaited before the list is requested. Asked for too early, the list could
        // still show the meter as free and the test would prove nothing.
        ownedDuringDelay = loop.RunUntil([&] { return board.Snapshot().meters[0].owner == view; }, 5s);
        board.Post(Message(SwitchboardMsg::WM_SB_GET_METER_LIST, 0, other.Word()));
        loop.RunUntil([&] { return listed; }, 5s);
        // Entry 1 is the meter; the list has two lines, and the one checked for the in-use mark
        // below is also at index 1.
        refusal = otherReport.Select(1);
    });
    // OK to the LF blank, Cancel at the next prompt: the run ends after the first readings.
    int boxes = 0;
    // The counter is raised before the comparison, so the first box gets OK and each later one
    // Cancel.
    dialogs.SetMessageHandler([&](const ScriptedDialogs::Shown&) { return ++boxes == 1 ? IDOK : IDCANCEL; });
    viewHost.Call([&] { engine.StartMeasurement(); });
    ASSERT_TRUE(RunEnded());
    // The window's handler refers to local variables of this test, so it has to be removed before
    // they go out of scope.
    windows.Unregister(other);

    ASSERT_EQ(dialogs.progressShown().size(), 1u);
    EXPECT_EQ(dialogs.progressShown()[0].title, u"STABILISING DELAY");
    ASSERT_TRUE(listed) << "the other window got its list while this run waited";
    EXPECT_TRUE(ownedDuringDelay) << "the run holds its meter while it waits";
    ASSERT_EQ(otherReport.Lines().size(), 2u);
    const std::u16string& line = otherReport.Lines()[1].text;
    EXPECT_TRUE(line.ends_with(u" (In use)")) << std::string(line.begin(), line.end());
    EXPECT_TRUE(refusal.has_value()) << "a meter in use cannot be chosen";
    EXPECT_GE(doc.store.Count(), 1) << "the blank after the delay was measured";
    EXPECT_TRUE(loop.RunUntil([&] { return board.Snapshot().meters[0].owner == 0; }, 5s));
}

TEST_F(EngineOnSimulator, ARepeatedSamplePausesTheRunWithItsTemporaryNamesAndNoMessage)
{
    doc.protocol = {structCommand{100, 1, 1000.0f, 0}, structCommand{200, 3, 1000.0f, 0},
                    structCommand{100, 1, 1000.0f, 0}};
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}}); // blank
    dialogs.QueuePrompt(kPromptNext);   // first sample
    dialogs.QueuePrompt(kPromptRepeat); // second sample's prompt: the first again
    dialogs.QueuePrompt(kPromptNext);   // then on: the group must be resolved first
    dialogs.QueueResolveLater(false);
    viewHost.Call([&] { engine.StartMeasurement(); });
    // The pause leaves the engine idle with no active run, so this returns although the protocol's
    // third sample was never taken.
    ASSERT_TRUE(RunEnded());
    ASSERT_EQ(dialogs.resolveShown().size(), 1u);
    for (const auto& shown : dialogs.shown())
        ADD_FAILURE() << "unexpected message: " << std::string(shown.caption.begin(), shown.caption.end());
    std::vector<std::u16string> names;
    for (int64_t id : doc.store.Ids())
        names.push_back(doc.store.Lookup(id)->sampleId);
    // Both readings share the group number 0001 and differ only in the repeat suffix: Next gave
    // *01 and Repeat gave *02. The Temp prefix shows that the cycle has not been corrected yet.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Temp~0001~Core*01", u"Temp~0001~Core*02"}));
    EXPECT_TRUE(engine.HasKeptCycle()) << "Start Measurement resumes the paused cycle";
}
