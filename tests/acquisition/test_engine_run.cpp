// The engine's flow against a fake switchboard: starting, issuing, replies, advancing,
// stopping, time-outs and the texts the user is shown on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeSwitchboard.h"
#include "core/ConnectionErrors.h"
#include "core/MeterTexts.h"

#include <cmath>
#include <limits>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The tests drive the engine one step at a time: Prepare sets the protocol, a start posts the
// first request to the fake board, and board.Reply hands the outstanding request back with a
// reading. Within that call the engine records, moves on, prompts and issues the next request, so
// prompts and answers must be queued before the call that needs them. The rules object counts the
// cycles and keeps the lists it was given to process. Tables of cases that need a run build a
// fresh fixture per case, so that dialogs, store and sequencer start empty.
constexpr uint32_t kMeasure = 0x8021;
constexpr uint32_t kDelay = 0x8039;
constexpr uint32_t kReserve = 0x8062;
constexpr uint32_t kRelease = 0x8063;

structCommand Entry(int64_t code, int64_t iterations, float period = 1000.0f)
{
    structCommand c;
    c.code = code;
    c.iterations = iterations;
    c.period = period;
    return c;
}

class EngineRun : public ::testing::Test, public EngineFixtureBase {
protected:
    // Returns a reference, so a check after a reply sees the sequencer as it stands then.
    const Sequencer& Seq() { return engine.State().sequencer; }
};

} // namespace

// The time-outs fit one and a half periods cut to whole milliseconds, plus 1000, then doubled: 499
// gives 748, then 1748, then 3496. The tick changes from 25 to 50 at a period of 500, and 499.9 is
// not rounded up to it.
TEST(EngineTimers, ReplyTimeoutAndTick)
{
    struct Case {
        double period;
        int64_t timeout;
        int64_t tick;
    };
    for (const Case& c : {Case{1000, 5000, 50}, Case{499, 3496, 25}, Case{500, 3500, 50},
                          Case{499.9, 3498, 25}}) {
        EXPECT_EQ(AcquisitionEngine::ReplyTimeoutMs(c.period), c.timeout) << c.period;
        EXPECT_EQ(AcquisitionEngine::ProgressTickMs(c.period), c.tick) << c.period;
    }
}

TEST(EngineTimers, PeriodsOfAnySizeGiveDefinedTimesIn64Bits)
{
    struct Case {
        double period;
        int64_t periodMs;
        int64_t timeout;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Too long a period is held at 2147483647 and its time-out no longer fits 32 bits; a negative
    // or undefined period counts as 0 and leaves the fixed 2000. For 1000.7 the period is cut to
    // 1000, but the time-out works from the fraction: 1501.05 becomes 1501, which gives 5002.
    for (const Case& c : {Case{2147483647.0, 2147483647, 6442452940}, Case{1e12, 2147483647, 6442452940},
                          Case{inf, 2147483647, 6442452940}, Case{std::nan(""), 0, 2000}, Case{-5.0, 0, 2000},
                          Case{1000.7, 1000, 5002}}) {
        EXPECT_EQ(AcquisitionEngine::PeriodMs(c.period), c.periodMs) << c.period;
        EXPECT_EQ(AcquisitionEngine::ReplyTimeoutMs(c.period), c.timeout) << c.period;
    }
    EXPECT_EQ(AcquisitionEngine::ProgressTickMs(1e12), 50);
}

// The two commands have different periods, so the values after the first reply prove that both
// timers were set anew for the second command.
TEST_F(EngineRun, IssuedCommandStartsBothTimersFromItsPeriod)
{
    Prepare({Entry(100, 1, 499.0f), Entry(200, 1, 1000.0f)});
    engine.StartMeasurement();
    // The presence of the timer is checked first, because reading it with the index operator would
    // create an entry.
    ASSERT_EQ(board.timers.count(1), 1u);
    EXPECT_EQ(board.timers[1], 3496);
    EXPECT_EQ(board.timers[4], 25);
    board.Reply(engine, 0.0);
    EXPECT_EQ(board.timers[1], 5000);
    EXPECT_EQ(board.timers[4], 50);
    // Taking the request out of the board gives the test ownership, so its fields can be checked
    // without replying to it.
    auto request = board.TakeRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->durationMs, 1000);
    EXPECT_EQ(request->repeatCount, 1);
    EXPECT_EQ(request->auxA, 0);
    EXPECT_EQ(request->auxB, 26);
    EXPECT_EQ(request->result, -1);
    EXPECT_EQ(request->requester, board.ViewWindow());
}

// The inserted blank is counted on top of the program: two iterations become three and one cycle
// becomes two. Its reply brings both counts back and leaves the command index at 0, so the samples
// still get their full number.
TEST_F(EngineRun, SampleFirstProtocolInsertsABlankThatConsumesNothing)
{
    Prepare({Entry(200, 2), Entry(100, 1)}, 1);
    // The name is asked for during the start, so the answer has to be queued before it.
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Core", {}});
    engine.StartMeasurement();
    EXPECT_EQ(engine.Buttons().start.label, u"Zeroing...");
    EXPECT_EQ(Seq().iterationsLeft, 3);
    EXPECT_EQ(Seq().cyclesLeft, 2);
    // The meter is released before it is reserved, and the measurement is posted last.
    EXPECT_THAT(board.PostedIds(), ElementsAre(kRelease, kReserve, kMeasure));
    ASSERT_EQ(dialogs.nextMeasShown().size(), 1u);
    EXPECT_EQ(dialogs.nextMeasShown()[0].caption, u"BLANK MEASUREMENT:");

    board.Reply(engine, 0.0);
    EXPECT_EQ(board.lastCommand, 100);
    EXPECT_EQ(Seq().commandIndex, 0);
    EXPECT_EQ(Seq().iterationsLeft, 2);
    EXPECT_EQ(Seq().cyclesLeft, 1);
    EXPECT_EQ(engine.Buttons().start.label, u"Measuring...");
    ASSERT_EQ(dialogs.repeatShown().size(), 1u);
    const std::u16string text = dialogs.repeatShown()[0].message;
    // The comparison stops before the line about the previous reading, whose end is checked
    // separately below.
    EXPECT_EQ(text.substr(0, text.find(u" \r\nPrevious")),
              u"Please place the sample 'Core' within measurement range of the sensor.\n"
              u"Iteration 1 of Task 0 in Cycle 1");
    EXPECT_EQ(text.substr(text.size() - 7), u"(blank)");

    board.Reply(engine, 1e-4);
    board.Reply(engine, 2e-4);
    board.Reply(engine, 0.0);
    EXPECT_EQ(engine.State().sequencer.engineState, kEngineIdle);
    EXPECT_EQ(rules.cycles, 1);
    // Blanks do not go into the store, but the list handed to the rules holds them along with the
    // samples.
    EXPECT_EQ(doc.store.Count(), 2);
    ASSERT_EQ(rules.processed.size(), 1u);
    EXPECT_EQ(rules.processed[0].size(), 4u); // blank, two samples, closing blank
}

// In family 2 the first blank is sent as 100 plus the quantity, so quantity 2 gives 102. In family
// 1 it stays 100, and so does the closing blank in both families.
TEST_F(EngineRun, FirstBlankTellsAMultiFrequencyMeterTheQuantity)
{
    struct Case {
        int64_t family;
        int64_t quantity;
        int64_t first;
    };
    for (const Case& c : {Case{2, 1, 101}, Case{2, 2, 102}, Case{1, 1, 100}, Case{1, 2, 100}}) {
        EngineFixtureBase f;
        f.Prepare({Entry(100, 1), Entry(200, 1), Entry(100, 1)}, 1, c.family);
        // The quantity is set before the start, because the first blank's command is formed there.
        physicalQuantity = c.quantity;
        f.engine.StartMeasurement();
        f.board.Reply(f.engine, 0.0);
        EXPECT_EQ(f.board.lastCommand, c.first) << c.family << "/" << c.quantity;
        f.board.Reply(f.engine, 1e-4);
        EXPECT_EQ(f.board.lastCommand, c.quantity) << "sample carries the quantity";
        f.board.Reply(f.engine, 0.0);
        EXPECT_EQ(f.board.lastCommand, 100) << "later blanks";
        // This variable is shared beyond the fixture, so it is put back for the next case and the
        // tests that follow.
        physicalQuantity = 1;
    }
}

// A delay takes its turn in the program like a measurement and is answered by a reply, but under
// another message id. The reply moves the index on to the sample and adds nothing to the pending
// list.
TEST_F(EngineRun, DelayGoesAsDelayAndRecordsNothing)
{
    Prepare({Entry(100, 1), Entry(99, 1, 2000.0f), Entry(200, 1), Entry(100, 1)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    EXPECT_EQ(board.posted.back().id.value, kDelay);
    EXPECT_EQ(engine.Buttons().start.label, u"Delay...");
    // The size is taken while the delay is outstanding, so it already includes the first blank.
    const size_t pending = engine.State().pendingList.size();
    board.Reply(engine, 0.0);
    EXPECT_EQ(board.lastCommand, 99);
    EXPECT_EQ(engine.State().pendingList.size(), pending);
    EXPECT_EQ(Seq().commandIndex, 2);
    EXPECT_EQ(board.posted.back().id.value, kMeasure);
}

// A request is still out when Stop is pressed, so the engine waits in the stopping state. The
// cycle is processed once the reply has been recorded, and the two remaining iterations are not
// asked for.
TEST_F(EngineRun, StopWhileMeasuringWaitsForTheReplyAndProcessesTheCycle)
{
    Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    engine.StopMeasurement();
    EXPECT_EQ(engine.Buttons().start.label, u"Stopping...");
    EXPECT_FALSE(engine.Buttons().stop.enabled);
    EXPECT_EQ(Seq().engineState, kEngineStopping);
    EXPECT_EQ(rules.cycles, 0);
    // The count is taken before the reply, to show that the release is a new message and not the
    // one from the start.
    const size_t postedBefore = board.posted.size();
    board.Reply(engine, 3e-4);
    EXPECT_EQ(doc.store.Count(), 1) << "the outstanding reading is still recorded";
    EXPECT_EQ(rules.cycles, 1);
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_EQ(engine.Buttons().start.label, u"Start Measurement");
    EXPECT_FALSE(engine.Buttons().stop.visible);
    ASSERT_GT(board.posted.size(), postedBefore);
    EXPECT_EQ(board.posted.back().id.value, kRelease);
    EXPECT_FALSE(board.HasOutstandingRequest());
}

TEST_F(EngineRun, StopWhilePromptingAbortsAtOnce)
{
    Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4);
    // As if Stop was pressed while a prompt was open.
    engine.State().sequencer.engineState = kEnginePrompting;
    // No reply follows here: in the prompting state the stop itself processes the cycle and goes
    // idle.
    engine.StopMeasurement();
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_EQ(rules.cycles, 1);
    EXPECT_EQ(rules.processed[0].back().entryState, -1) << "the last reading is discarded";
}

// The scan takes the meter away in the middle of a run. The run ends at once, and the reply to the
// request still out must neither be stored nor process the cycle again.
TEST_F(EngineRun, ScanStateDuringARunProcessesTheCycleAndTheNextReplyResetsTheEngine)
{
    Prepare({Entry(100, 1), Entry(200, 2), Entry(100, 1)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    const size_t pending = engine.State().pendingList.size();
    // The scan comes while the sample request is outstanding, so the pending list holds just the
    // first blank. That blank is therefore the entry found with state -1 below.
    engine.OnScanState(2, nullptr);
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_EQ(engine.State().meterIndex, kNoMeter);
    EXPECT_EQ(engine.Buttons().start.label, u"Select Meter");
    board.Reply(engine, 5e-4);
    EXPECT_EQ(doc.store.Count(), 0) << "the late reply is ignored";
    EXPECT_EQ(engine.State().pendingList.size() <= pending, true);
    EXPECT_EQ(engine.State().runActive, 0);
    // Counted after the late reply, so a second processing caused by that reply would show here.
    ASSERT_EQ(rules.cycles, 1) << "the rescan ended the run: its cycle is processed once";
    EXPECT_EQ(rules.processed[0].back().entryState, -1) << "as the abort path does";
}

// Statuses 2, 3 and 5 have texts of their own, 7 takes the general connection text, and a number
// without a text falls back to the unknown error.
TEST_F(EngineRun, ReplyStatusEndsTheRunWithItsText)
{
    struct Case {
        int64_t status;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {2, u"The connected devices are being scanned. Please try again when the scan is complete."},
        {3, u"Connection to the meter has been lost. Please check all connections, and repeat scan (F5)"},
        {5, u"The acquisition device is busy. Please take only one measurement at a time."},
        {7, ConnectionErrorText(7)},
        {999, u"Connection Error: Unknown Error"},
    };
    for (const Case& c : cases) {
        EngineFixtureBase f;
        f.Prepare({Entry(100, 1), Entry(200, 1), Entry(100, 1)});
        f.engine.StartMeasurement();
        f.board.Reply(f.engine, 0.0);
        f.board.Reply(f.engine, 1e-4);
        f.board.Reply(f.engine, 0.0, c.status); // the closing blank fails
        ASSERT_EQ(f.dialogs.Count(), 1u) << c.status;
        EXPECT_EQ(f.dialogs.Last().text, c.text);
        EXPECT_EQ(f.dialogs.Last().caption, u"HARDWARE ERROR");
        EXPECT_EQ(f.dialogs.Last().icon, MB_ICONINFORMATION);
        EXPECT_EQ(f.engine.State().sequencer.engineState, kEngineIdle);
        ASSERT_EQ(f.rules.cycles, 1) << "the failed run's cycle is processed";
        // The two entries are the opening blank and the sample; the failed closing blank added
        // none.
        ASSERT_EQ(f.rules.processed[0].size(), 2u);
        // The failed reply brought no reading; the last one recorded came back whole and is
        // corrected with the others, not left out as after a time-out.
        EXPECT_EQ(f.rules.processed[0].back().entryState, 0);
        EXPECT_EQ(f.doc.store.Count(), 1);
    }
}

// Here the status is good and the request itself carries the result 9. The reading is therefore
// kept first and the run ends afterwards, although a second iteration was still to come.
TEST_F(EngineRun, ResultInAGoodReplyRecordsThenStops)
{
    Prepare({Entry(100, 1), Entry(200, 2), Entry(100, 1)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4, 0, 9);
    EXPECT_EQ(doc.store.Count(), 1);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text, u"Connection Error: Unknown Error");
    EXPECT_EQ(dialogs.Last().caption, u"HARDWARE ERROR");
    EXPECT_EQ(rules.cycles, 1);
    EXPECT_EQ(Seq().engineState, kEngineIdle);
}

// The time-out is fired by hand, with the request for the second sample still out. The reading
// before it is marked -1 and so left out of the correction, while the blank keeps its 0.
TEST_F(EngineRun, ReplyTimeoutAbortsExcludesTheLastReadingAndTellsTheStatus)
{
    Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4);
    // The text is looked up under the status plus 50, here 33 + 50 = 83, while the number in
    // brackets is the plain status in hexadecimal.
    engine.State().meterInfo.status = 0x21;
    engine.OnTimer(kReplyTimer);
    // Both timers are stopped, so the time-out cannot fire again for a run that has ended.
    EXPECT_EQ(board.timers.count(kReplyTimer), 0u);
    EXPECT_EQ(board.timers.count(kProgressTimer), 0u);
    ASSERT_EQ(rules.processed.size(), 1u);
    ASSERT_EQ(rules.processed[0].size(), 2u);
    EXPECT_EQ(rules.processed[0][0].entryState, 0);
    EXPECT_EQ(rules.processed[0][1].entryState, -1);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text,
              u"The meter has failed to respond to the last measurement request.\nMake sure that "
              u"the sensor is still connected to the PC. Last reported status: " +
                  MeterStatusText(0x21 + 50) + u" (21)");
    EXPECT_EQ(dialogs.Last().caption, u"ACQUISITION ERROR!");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONERROR);
    EXPECT_EQ(Seq().engineState, kEngineIdle);
}

// Both refusals come before anything is posted, so the meter is not reserved for a run that does
// not start. The start button stays enabled for another try.
TEST_F(EngineRun, RefusesAMeterInUseAndAnEmptyProtocol)
{
    Prepare({Entry(100, 1)});
    board.usable = false;
    engine.StartMeasurement();
    EXPECT_EQ(dialogs.Last().text, u"The selected acquisition device seems to be in use!");
    EXPECT_EQ(dialogs.Last().caption, u"HARDWARE ERROR");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONINFORMATION);
    EXPECT_EQ(engine.State().stopRequested, 1);
    EXPECT_TRUE(board.posted.empty());
    EXPECT_TRUE(engine.Buttons().start.enabled);

    // The meter is made usable again so that the second start gets as far as the protocol check.
    board.usable = true;
    doc.protocol.clear();
    engine.StartMeasurement();
    EXPECT_EQ(dialogs.Last().text,
              u"No valid measurement protocol has been defined. Before continuing, please select "
              u"'Meas. Protocol...' in the 'Settings' menu in order to create a valid protocol.");
    EXPECT_EQ(dialogs.Last().caption, u"MEASUREMENT PROTOCOL ERROR:");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONERROR);
    EXPECT_TRUE(engine.Buttons().start.enabled);
    EXPECT_TRUE(board.posted.empty());
}

// With drift correction on, a cycle without a closing blank could not be corrected, so cancelling
// leads to that blank instead of ending the run. The index jumps from the sample step to 2, past
// the two iterations still open.
TEST_F(EngineRun, CancelledPromptOffersTheFinalBlank)
{
    Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
    doc.driftCorrection = 1;
    CMeasurement old;
    old.SetRawValue(CGreat(1e-5), 1, 0, 0);
    doc.store.AddRecord(old);
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    // The prompt for the next sample opens inside the reply below, so the cancel has to be waiting
    // by then.
    dialogs.QueuePrompt(kPromptCancel); // the next sample prompt
    board.Reply(engine, 1e-4);
    ASSERT_GE(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text,
              u"To enable drift correction, a blank measurement will be added at the end of the "
              u"cycle \r\n Please remove any sample from the sensing range before clicking 'OK'");
    EXPECT_EQ(dialogs.Last().caption, u"WARNING: NO FINAL BLANK MEASUREMENT");
    EXPECT_EQ(dialogs.Last().buttons, MB_OKCANCEL);
    EXPECT_EQ(Seq().commandIndex, 2);
    // With no cycles left, the reply to the added blank ends the program instead of starting
    // another round.
    EXPECT_EQ(Seq().cyclesLeft, 0);
    EXPECT_EQ(Seq().engineState, kEngineMeasuring);
    board.Reply(engine, 0.0);
    EXPECT_EQ(board.lastCommand, 100);
    EXPECT_EQ(Seq().engineState, kEngineIdle) << "the blank ends the program";
    EXPECT_EQ(rules.cycles, 1);
}

// The protocol asks for three cycles, but the count is set to 1 at the start. Two replies, blank
// and sample, are then enough to reach idle.
TEST_F(EngineRun, SingleCycleRunsOneCycleOfMany)
{
    Prepare({Entry(100, 1), Entry(200, 1)}, 3);
    engine.StartSingleCycle();
    EXPECT_EQ(Seq().cyclesLeft, 1);
    board.Reply(engine, 0.0);
    board.Reply(engine, 1e-4);
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_FALSE(board.HasOutstandingRequest());
    EXPECT_EQ(rules.cycles, 1);
}

TEST_F(EngineRun, CyclesRunInTurnAndEachIsProcessed)
{
    Prepare({Entry(100, 1), Entry(200, 1), Entry(100, 1)}, 2);
    engine.StartMeasurement();
    std::vector<int64_t> commands;
    // The loop condition stops early when no request is out, so a run that ends too soon fails the
    // comparison below instead of replying to nothing.
    for (int i = 0; i < 6 && board.HasOutstandingRequest(); ++i) {
        // Positions 1 and 4 of the six replies are the samples, and the others are blanks.
        board.Reply(engine, i % 3 == 1 ? 1e-4 : 0.0);
        commands.push_back(board.lastCommand);
    }
    // The first cycle's closing blank does not serve as the opening blank of the second: two
    // blanks are measured in a row.
    EXPECT_THAT(commands, ElementsAre(100, 1, 100, 100, 1, 100));
    EXPECT_EQ(rules.cycles, 2);
    EXPECT_FALSE(board.HasOutstandingRequest());
    EXPECT_EQ(Seq().engineState, kEngineIdle);
}

// The sample has a single iteration, so the prompt after it belongs to the closing blank. Repeat
// answers that prompt by staying at index 1, and the next reading joins the group begun there.
TEST_F(EngineRun, RepeatAtThePromptTakesTheSameStepAgainAndStartsAGroup)
{
    Prepare({Entry(100, 1), Entry(200, 1), Entry(100, 1)});
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    dialogs.QueuePrompt(kPromptRepeat); // the closing blank's prompt
    board.Reply(engine, 1e-4);
    EXPECT_EQ(Seq().commandIndex, 1);
    EXPECT_EQ(engine.State().namingMode, kNamingRepeatFirst);
    EXPECT_EQ(rules.groupsStarted, 1);
    board.Reply(engine, 1.1e-4);
    EXPECT_EQ(board.lastCommand, 1);
    EXPECT_EQ(rules.joins, 1);
    // The repeat is stored beside the first reading and does not replace it.
    EXPECT_EQ(doc.store.Count(), 2);
}

// A reading that belongs to a group with members comes in while more samples are due. The run
// pauses for the repeats to be resolved, keeps its place at index 1 and leaves the cycle
// unprocessed.
TEST_F(EngineRun, UnresolvedRepeatsPauseTheRunWithoutRewinding)
{
    Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
    doc.driftCorrection = 1;
    engine.StartMeasurement();
    board.Reply(engine, 0.0);
    rules.groupsHaveMembers = true;
    engine.State().lastRecord.repeatOf = 5;
    // The reading's record becomes lastRecord; keep it in a group.
    board.TakeRequest();
    auto request = std::make_unique<MeasureRequest>();
    request->command = 1;
    CMeasurement reading;
    reading.SetRawValue(CGreat(1e-4), 1, 0, 0);
    reading.protocolCode = 1;
    reading.repeatOf = 5;
    request->measurements.push_back(reading);
    engine.State().namingMode = kNamingRepeatMore;
    // The engine takes over the request, so the test must not use it after this call.
    engine.OnMeterReply(0, std::move(request));
    ASSERT_EQ(rules.resolveCalls.size(), 1u);
    EXPECT_FALSE(rules.resolveCalls[0]) << "the mid-run form";
    EXPECT_EQ(engine.State().freshStart, 0);
    EXPECT_EQ(engine.State().namingMode, kNamingNormal);
    EXPECT_EQ(rules.cycles, 0);
    // The blank and the sample stay in the list, so that a later start can finish the same cycle.
    EXPECT_EQ(engine.State().pendingList.size(), 2u) << "the cycle stays pending";
    EXPECT_EQ(Seq().engineState, kEngineIdle);
    EXPECT_EQ(Seq().commandIndex, 1) << "a later start resumes here";
    // Drift correction is on, yet the question about a final blank must not come up: the cycle is
    // paused, not ended.
    for (const auto& shown : dialogs.shown())
        EXPECT_NE(shown.caption, u"WARNING: NO FINAL BLANK MEASUREMENT");
}

// The meter's name alone turns the start button into manual entry. The protocol from Prepare is
// not run and the board gets no message.
TEST_F(EngineRun, ManualEntryOpensTheEntryDialogOnly)
{
    Prepare({Entry(100, 1)});
    doc.meterName = u"Manual Entry";
    engine.OnScanState(1, nullptr);
    EXPECT_EQ(engine.Buttons().start.label, u"Enter Measurement");
    EXPECT_FALSE(engine.Buttons().singleCycle.visible);
    engine.StartMeasurement();
    EXPECT_EQ(dialogs.manualEntryCalls, 1);
    EXPECT_TRUE(board.posted.empty());
    EXPECT_TRUE(engine.Buttons().start.enabled);
}

// The list has one meter, so the stored index 0 is the single valid one. It must also have a
// usable status: 4 leads back to choosing a meter. The manual entry name comes before the index,
// which is why -2 does no harm there.
TEST_F(EngineRun, LabelRule)
{
    struct Case {
        std::u16string meterName;
        int64_t stored;
        int64_t status;
        std::u16string label;
        bool singleCycle;
    };
    const std::vector<Case> cases = {
        {u"Manual Entry", -2, 0, u"Enter Measurement", false},
        {u"Ozzel", -1, 0, u"Select Meter", false},
        {u"Ozzel", 3, 0, u"Select Meter", false}, // outside the list
        {u"Ozzel", 0, 4, u"Select Meter", false},
        {u"Ozzel", 0, 0, u"Start Measurement", true},
    };
    for (const Case& c : cases) {
        EngineFixtureBase f;
        f.doc.meterName = c.meterName;
        f.doc.storedMeterIndex = c.stored;
        MeterInfoList list(1);
        list[0].family = 1;
        list[0].status = c.status;
        f.engine.OnScanState(1, &list);
        EXPECT_EQ(f.engine.Buttons().start.label, c.label);
        EXPECT_TRUE(f.engine.Buttons().start.enabled);
        EXPECT_EQ(f.engine.Buttons().singleCycle.visible, c.singleCycle) << c.stored;
    }
}

// The recorded value is the reading less the last blank, in the meter's unit: 0.5 +
// 1.5121357037e-4 less 0.5 is exactly one unit for family 2, stored as 1.0. The blank itself is
// kept as it arrived, 0.5, because the next readings are taken relative to it.
TEST_F(EngineRun, RecordingIsRelativeToTheLastBlankInTheMetersUnit)
{
    Prepare({Entry(100, 1), Entry(200, 2), Entry(100, 1)}, 1, 2);
    engine.StartMeasurement();
    board.Reply(engine, 0.5);
    board.Reply(engine, 0.5 + 1.5121357037e-4);
    const CMeasurement& sample = engine.State().lastSample;
    EXPECT_NEAR(sample.rawValue.ToDouble(), 1.0, 1e-9);
    EXPECT_EQ(sample.unit, 0);
    EXPECT_EQ(sample.rawValue.resolutionExponent, -4) << "sensor Ozzel-1";
    EXPECT_EQ(engine.State().sequencer.lastBlankReading.ToDouble(), 0.5);
}

// Sensors 1 to 9 have an exponent of their own. The numbers on either side, 0 and 10, show that an
// unknown sensor gets 0.
TEST(EngineRecording, ResolutionExponentBySensor)
{
    const std::vector<std::pair<int64_t, int>> cases = {
        {0, 0}, {1, -4}, {2, -8}, {3, -5}, {4, -5}, {5, -6}, {6, -5}, {7, -8}, {8, -5}, {9, -5}, {10, 0}};
    for (const auto& [sensor, exponent] : cases)
        EXPECT_EQ(AcquisitionEngine::ResolutionExponentFor(sensor), exponent) << sensor;
}

// The first showing sends one message to the board, carrying the view's window so that the board
// can answer it, and one to the view itself. Without a board the user is told and nothing is
// posted.
TEST_F(EngineRun, FirstShowingRegistersWithTheSwitchboardOrSaysThereIsNone)
{
    doc.fileCheckFailed = true;
    engine.OnFirstShow();
    ASSERT_EQ(board.posted.size(), 1u);
    EXPECT_EQ(board.posted[0].id.value, 0x8061u);
    EXPECT_EQ(board.posted[0].l, board.ViewWindow().Word());
    ASSERT_EQ(board.toView.size(), 1u);
    EXPECT_EQ(board.toView[0].id.value, 0x8071u);
    EXPECT_FALSE(engine.Buttons().deleteAll.enabled);

    // A separate fixture is needed because the first engine has already been shown with a board.
    EngineFixtureBase none;
    none.board.hasBoard = false;
    none.engine.OnFirstShow();
    EXPECT_EQ(none.dialogs.Last().text,
              u"Switch Board not Found. Please Contact the software support team immediatly.");
    EXPECT_EQ(none.dialogs.Last().caption, u"THREAD MANAGEMENT ERROR:");
    EXPECT_TRUE(none.board.posted.empty());
}

TEST_F(EngineRun, MaxDepthQuestionAtStart)
{
    Prepare({Entry(100, 1), Entry(200, 2)});
    doc.depthInterruption = 1;
    doc.depthStart = CGreat(0.5);
    // The limit stays reached for the whole test, so the question comes up at each of the three
    // starts.
    rules.depthLimit = true;

    dialogs.QueueAnswer(IDCANCEL);
    engine.StartMeasurement();
    EXPECT_EQ(dialogs.Last().text,
              u"The program has reached its pre-set maximum depth limit. \r\nClick 'Yes' to reset "
              u"the depth and start a new program (e.g. when a different sample is to be used) "
              u"\r\n Or \r\nClick 'No' to increase the current depth limit, before you "
              u"continue.\r\n");
    EXPECT_EQ(dialogs.Last().caption, u"MAX DEPTH REACHED");
    EXPECT_EQ(dialogs.Last().buttons, MB_YESNOCANCEL);
    EXPECT_TRUE(board.posted.empty()) << "Cancel starts nothing";
    EXPECT_TRUE(engine.Buttons().start.enabled);

    dialogs.QueueAnswer(IDNO);
    // After No the settings open and the start goes on to a prompt; cancelling it ends this
    // attempt before the third one.
    dialogs.QueuePrompt(kPromptCancel);
    engine.StartMeasurement();
    EXPECT_EQ(dialogs.positionSettingsCalls, 1);
    EXPECT_EQ(Seq().depthReset, 0);

    // Yes puts the depth back to the configured start, so the last sample's z becomes 0.5 before
    // the run begins.
    dialogs.QueueAnswer(IDYES);
    engine.StartMeasurement();
    EXPECT_DOUBLE_EQ(engine.State().lastSample.z.ToDouble(), 0.5);
    EXPECT_EQ(Seq().depthReset, 1);
    EXPECT_EQ(Seq().engineState, kEngineMeasuring);
}

TEST_F(EngineRun, WindowMessagesReachTheEngine)
{
    Prepare({Entry(100, 1), Entry(200, 1)});
    auto list = std::make_shared<MeterInfoList>(1);
    (*list)[0].family = 1;
    (*list)[0].status = 0;
    // The list travels as a shared pointer to constant data, so the receiver can read it but not
    // change it.
    Message scan(ReportViewMsg::WM_SCAN_STATE, 1, 0, Payload(std::shared_ptr<const MeterInfoList>(list)));
    EXPECT_EQ(engine.HandleMessage(scan), 1);
    EXPECT_EQ(engine.State().meterIndex, 0);

    auto info = std::make_unique<structMeterInfo>();
    info->status = 0x24;
    Message meterInfo(ReportViewMsg::WM_METER_INFO, 0, 0, Payload(std::move(info)));
    engine.HandleMessage(meterInfo);
    EXPECT_EQ(engine.State().meterInfo.status, 0x24);

    engine.State().meterInfo.status = 0;
    engine.StartMeasurement();
    // The request is taken out and filled by hand, so that the reply can go through HandleMessage
    // as a payload instead of through the board's own Reply.
    auto request = board.TakeRequest();
    ASSERT_TRUE(request);
    CMeasurement reading;
    reading.SetRawValue(CGreat(0), 1, 0, 0);
    reading.protocolCode = request->command;
    request->measurements.push_back(reading);
    // The code 0 in the packed word is the good status. The reading is recorded and the next
    // command goes out, as after a direct reply.
    Message reply(ReportViewMsg::WM_METER_REPLY, MakeIdCodeWord(7, 0), 0, Payload(std::move(request)));
    engine.HandleMessage(reply);
    EXPECT_EQ(engine.State().pendingList.size(), 1u);
    EXPECT_EQ(board.timers.count(kReplyTimer), 1u) << "the next command's time-out runs";

    struct Case {
        ReportViewMsg id;
        std::u16string text;
        std::u16string caption;
    };
    // These messages carry no payload; their id alone picks the text and the caption.
    for (const Case& c : {Case{ReportViewMsg::WM_VIEW_LOAD_ERROR,
                               u"There was an error, while reading the file. The current data and/or "
                               u"settings may not be accurate!",
                               u"ARCHIVE LOAD ERROR!"},
                          Case{ReportViewMsg::WM_VIEW_SAVE_ERROR,
                               u"There was an error, while trying to save the file!", u"File error!"},
                          Case{ReportViewMsg::WM_VIEW_VIDEO_MEMORY,
                               u"The system's video memory limit has been reached! If you are "
                               u"currently using the zoom function, please select a smaller zoom "
                               u"area and try again.",
                               u"Video memory failure!"}}) {
        Message m(c.id);
        engine.HandleMessage(m);
        EXPECT_EQ(dialogs.Last().text, c.text);
        EXPECT_EQ(dialogs.Last().caption, c.caption);
    }
}
