// The main frame's side of the port settings dialog and the meter windows, headless: the
// connection test against simulated meters on paced lines, its refusals and time-out, what
// closing the dialog stores and starts, the relays, and showing a meter's window.
#include "MeterTestRig.h"

#include "meters/PortSettingsModel.h"
#include "runtime/ScriptedDialogs.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedUsbBackend.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

// Keeps one byte per UTF-16 unit, which is correct only for ASCII text such as the port titles
// compared here.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// One Ozzel meter on a paced line (bytes at the port's rate, answers after a real period).
class HostFlows : public ::testing::Test
{
protected:
    // Replaces the rig's empty simulation with one slow meter and starts the host, but no search.
    // Tests that need a meter list call Search themselves.
    void SetUp() override
    {
        SimulatedMetersConfig config;
        config.ozzelCount = 1;
        config.pacedLines = true;
        config.ozzel.periodSeconds = 1;
        config.ozzel.measureMs = 1000;
        // The fault is read here, after construction, so a derived fixture can choose it in its
        // constructor.
        config.ozzel.faults.Apply(fault, why);
        std::string error;
        // The old simulation is destroyed before the new one starts, so the two never exist side
        // by side.
        rig.sims.reset();
        rig.sims = SimulatedMeters::Start(config, &error);
        ASSERT_NE(rig.sims, nullptr) << error;
        rig.host.SetDialogs(&dialogs);
        ASSERT_TRUE(rig.host.Start());
        port = rig.sims->ComNumbers().at(0);
    }

    // Looks through every event recorded so far, so an event from before the call satisfies it at
    // once.
    bool WaitEvent(PortTestEvent event, std::chrono::milliseconds bound = 15s)
    {
        return rig.RunUntil(
            [&] {
                for (const auto& [seen, title] : rig.portTests)
                    if (seen == event)
                        return true;
                return false;
            },
            bound);
    }

    // Returns the title of the first matching event, or null if there is none. The pointer goes
    // into portTests and is valid only until another event is recorded.
    const std::u16string* TitleOf(PortTestEvent event) const
    {
        for (const auto& [seen, title] : rig.portTests)
            if (seen == event)
                return &title;
        return nullptr;
    }

    std::string fault = "none";
    std::string why;
    // Starts with no meters, because SetUp brings in its own simulation.
    MeterTestRig rig{0};
    ScriptedDialogs dialogs;
    int64_t port = 0;
};

TEST_F(HostFlows, ConnectionTestSucceedsAndClosingTheDialogSearchesAgain)
{
    ASSERT_TRUE(rig.Search());
    ASSERT_EQ(rig.host.MeterList()->size(), 1u);

    PortSettingsModel model;
    model.Open(rig.host.PortDescription(port, 0));
    EXPECT_EQ(model.Current().preset, PortSettingsModel::PresetA) << "the meter found there: 1200, 7, N, 2";
    ASSERT_TRUE(rig.host.TestConnection(model.WithCurrentMasks()));
    EXPECT_TRUE(rig.host.PortTestRunning());
    // Started is recorded during TestConnection itself: the loop has not run since the call.
    ASSERT_FALSE(rig.portTests.empty());
    EXPECT_EQ(rig.portTests.front().first, PortTestEvent::Started);
    ASSERT_TRUE(WaitEvent(PortTestEvent::Succeeded));
    EXPECT_EQ(Narrow(*TitleOf(PortTestEvent::Succeeded)),
              "Ozzel Meter Via RS232 - COM:" + std::to_string(port));
    EXPECT_FALSE(rig.host.PortTestRunning());
    // No TimedOut event is recorded, so the success came within the test's time limit.
    EXPECT_EQ(TitleOf(PortTestEvent::TimedOut), nullptr);
    EXPECT_TRUE(rig.board.Snapshot().meters.empty()) << "the test cleared the meters";

    // OK without changes after a test: a new search finds the meter again.
    rig.host.ClosePortSettings(true, model);
    // The search must be seen to start first. Otherwise SearchFinished could still be true from
    // the search at the top of the test.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.host.Searching(); }, 5s));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.host.SearchFinished(); }, 20s));
    ASSERT_TRUE(rig.host.MeterList());
    EXPECT_EQ(rig.host.MeterList()->size(), 1u);
    // The whole sequence, including the repeated search, shows the user no dialog.
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(HostFlows, ChangedSettingsAfterASuccessfulTestAreSavedAndApplied)
{
    // No search has run here, so the description does not depend on a meter having been found on
    // the port.
    PortSettingsModel model;
    model.Open(rig.host.PortDescription(port, 0));
    ASSERT_TRUE(rig.host.TestConnection(model.WithCurrentMasks()));
    ASSERT_TRUE(WaitEvent(PortTestEvent::Succeeded));
    EXPECT_TRUE(rig.host.LastPortTestSucceeded());
    // The change comes after the successful test, so the settings being closed differ from the
    // ones the meter answered to.
    model.Select(PortSettingsModel::Baud, 1); // 2400
    // Makes sure that the entry found below was written by closing the dialog.
    ASSERT_FALSE(rig.board.FindSavedPortSettings(port).has_value());
    rig.host.ClosePortSettings(true, model);
    // Stored by the main frame itself, as tested (status 0), before the switchboard applies it.
    const auto saved = rig.board.FindSavedPortSettings(port);
    ASSERT_TRUE(saved.has_value());
    // Only the baud rate changed: 0x100 is the mask for 2400, while 0x4 still stands for 7 data
    // bits, as tested.
    EXPECT_EQ(saved->baudMask, 0x100u);
    EXPECT_EQ(saved->dataBitsMask, 0x4);
    EXPECT_EQ(saved->link, 0);
    // Closing the dialog uses up the test result, so a later close does not act on it again.
    EXPECT_FALSE(rig.host.PortTestDone());
    // The switchboard searches with the new settings, which the device at 1200 baud ignores.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.board.SearchRunning(); }, 5s));
    // Waits for the board to be idle as well as for the search to end, so the empty list below is
    // the final outcome.
    ASSERT_TRUE(rig.RunUntil(
        [&] { return !rig.board.SearchRunning() && rig.board.BoardState() == CSwitchBoard::kIdle; }, 20s));
    EXPECT_TRUE(rig.board.Snapshot().meters.empty());
}

TEST_F(HostFlows, PryneWithSevenDataBitsIsRefusedBeforeAnythingIsCleared)
{
    ASSERT_TRUE(rig.Search());
    // The second argument selects the family to describe: 1 gives a family 2 description, where
    // the other tests pass 0 for the Ozzel meter.
    structMeterInfo pryne = rig.host.PortDescription(port, 1);
    EXPECT_EQ(pryne.family, 2);
    EXPECT_EQ(pryne.baudMask, 0x800u);
    // Sets 7 data bits, the one change that makes this description unacceptable.
    pryne.dataBitsMask = 0x4;
    EXPECT_FALSE(rig.host.TestConnection(pryne));
    // The dialog appears through the loop, not inside TestConnection, so the loop has to run
    // before the check.
    rig.RunUntil([&] { return !dialogs.shown().empty(); }, 2s);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, u"RS232 data size for Pryne device can not be 7 bits!");
    EXPECT_EQ(dialogs.shown()[0].caption, u"ERROR");
    // Not even a Started event was recorded, so the refusal came before the test began.
    EXPECT_TRUE(rig.portTests.empty());
    EXPECT_FALSE(rig.host.PortTestDone());
    EXPECT_EQ(rig.board.Snapshot().meters.size(), 1u) << "nothing was sent";
}

TEST_F(HostFlows, ConnectionTestAndConfigurationWriteAreRefusedWhileAReportMeasures)
{
    ASSERT_TRUE(rig.Search());
    // Pretends that a report is measuring. The host asks this callback before it touches the
    // hardware.
    rig.host.SetRunActive([] { return true; });
    EXPECT_FALSE(rig.host.TestConnection(rig.host.PortDescription(port, 0)));
    EXPECT_FALSE(rig.host.WriteConfiguration(rig.host.MeterList()->at(0).meterId, PryneConfiguration{}));
    // Each refused call brings its own dialog, so two are expected.
    rig.RunUntil([&] { return dialogs.shown().size() >= 2; }, 2s);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].caption, u"HARDWARE IN USE!");
    EXPECT_EQ(rig.board.Snapshot().meters.size(), 1u) << "the meters stay";
}

// The Ozzel meter beside a multi-frequency meter on the simulated USB bus, which reports it as
// slowly as a loaded machine does: later than the Ozzel meter's answer.
class WithUsbMeter : public HostFlows
{
protected:
    void SetUp() override
    {
        // The base runs first because the USB simulation is added to the rig.sims it creates.
        HostFlows::SetUp();
        PryneSimulationConfig usb;
        usb.usbCount = 1;
        usb.device.serialNumber = "1234";
        std::string error;
        ASSERT_TRUE(StartPryneSimulation(*rig.sims, usb, &error)) << error;
        // 1500 ms is later than the Ozzel meter's 1000 ms measurement, so a search that stopped at
        // the first meter found would miss this one.
        rig.sims->pryne->usb->SetArrivalDelay(1500ms);
        rig.board.SetUsbBackend(rig.sims->usbBackend);
        // The rig's own options switch the USB search off. Default options put it back, now with
        // the simulated backend set just before, and both are in place before any search runs.
        rig.board.SetSearchOptions(SearchOptions{});
    }

    // Family and link of each listed meter, e.g. "1/0 2/1".
    std::string Listed() const
    {
        std::string text;
        // The host can have no list yet, in which case the text stays empty.
        if (const MeterInfoSnapshot list = rig.host.MeterList())
            for (const structMeterInfo& info : *list)
                text +=
                    (text.empty() ? "" : " ") + std::to_string(info.family) + "/" + std::to_string(info.link);
        return text;
    }
};

TEST_F(WithUsbMeter, TheSearchAfterAConnectionTestFindsTheUsbMeterAgain)
{
    ASSERT_TRUE(rig.Search());
    // Confirms that both meters were there before the test, so that finding them again means
    // something.
    ASSERT_EQ(Listed(), "1/0 2/1");

    PortSettingsModel model;
    model.Open(rig.host.PortDescription(port, 0));
    ASSERT_TRUE(rig.host.TestConnection(model.WithCurrentMasks()));
    ASSERT_TRUE(WaitEvent(PortTestEvent::Succeeded));
    EXPECT_TRUE(rig.board.Snapshot().meters.empty()) << "the test cleared the USB meter too";

    rig.host.ClosePortSettings(false, model); // Cancel after a test searches again
    // As above, the new search has to be seen starting before its end can be trusted.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.host.Searching(); }, 5s));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.host.SearchFinished(); }, 20s));
    EXPECT_EQ(Listed(), "1/0 2/1");
    ASSERT_TRUE(rig.host.MeterList());
    // The USB meter is last in the list, matching the order that Listed checked.
    EXPECT_EQ(rig.host.MeterList()->back().serialNumber, u"1234");
    // The window is looked up by the number 1234, the same digits as the simulated serial number.
    EXPECT_TRUE(rig.host.MeterWindowOf(1234)) << "the USB meter has its window again";
}

class SilentPort : public HostFlows
{
protected:
    // Set in the constructor because the inherited SetUp reads it when it starts the simulation.
    SilentPort() { fault = "no-answer"; }
};

TEST_F(SilentPort, ConnectionTestTimesOutThenReportsTheFailure)
{
    // The real limit is 8 s; the identification of a silent port takes longer than this one.
    rig.host.SetPortTestTimeout(300ms);
    ASSERT_TRUE(rig.host.TestConnection(rig.host.PortDescription(port, 0)));
    ASSERT_TRUE(WaitEvent(PortTestEvent::TimedOut, 5s));
    EXPECT_FALSE(rig.host.PortTestRunning()) << "the progress timer stopped with the time-out";
    // The time-out is announced while the identification is still running, so the failure has not
    // been reported yet.
    EXPECT_EQ(TitleOf(PortTestEvent::Failed), nullptr);
    // Marks where the time-out left the event list, so that only later events are checked below.
    const size_t afterTimeout = rig.portTests.size();
    // The identification goes on after the time-out and still reports its own end.
    ASSERT_TRUE(WaitEvent(PortTestEvent::Failed));
    for (size_t i = afterTimeout; i < rig.portTests.size(); ++i)
        EXPECT_NE(rig.portTests[i].first, PortTestEvent::Progress) << "no progress after the time-out";
    // The shortened limit applies to this host alone, so the built-in constants are checked
    // separately.
    EXPECT_EQ(MeterHost::kPortTestTimeout, 8000ms);
    EXPECT_EQ(MeterHost::kPortTestStep, 400ms);
}

TEST_F(HostFlows, RelaysPassMeterListRequestsOnlyForExistingWindows)
{
    ASSERT_TRUE(rig.Search());
    std::vector<ReceivedMessage> inbox;
    const WindowHandle listener = rig.AddView(&inbox);
    const WindowHandle gone = rig.AddView(&inbox);
    rig.CloseView(gone);
    // The request for the closed window goes first, so the host has met it by the time the second
    // one is answered. It must be dropped without disturbing the next.
    rig.windows.Post(rig.host.MainWindow(), Message(MainFrameMsg::WM_SB_GET_METER_LIST, 7, gone.Word()));
    rig.windows.Post(rig.host.MainWindow(), Message(MainFrameMsg::WM_SB_GET_METER_LIST, 7, listener.Word()));
    const ReceivedMessage* list = rig.WaitFor(inbox, static_cast<uint32_t>(ReportViewMsg::WM_METER_LIST), 5s);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->list);
    EXPECT_EQ(list->list->size(), 1u);
}

TEST_F(HostFlows, ShowingAMeterWindowGivesItTheDescription)
{
    ASSERT_TRUE(rig.Search());
    // The meters are still owned by their windows right after a search. The request below needs a
    // free one.
    ASSERT_TRUE(rig.WaitReleased());
    const int64_t id = rig.host.MeterList()->at(0).meterId;
    // Clears what the search sent to the meter windows, so that WaitFor cannot match an old
    // description.
    rig.meterWindowInbox.clear();
    // The menu position 0 selects the first listed meter, whose id was read above.
    rig.board.Post(Message(SwitchboardMsg::WM_SB_METER_MENU, 0, 0));
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.shownWindows.empty(); }, 5s));
    EXPECT_EQ(rig.shownWindows.front(), id);
    // The description travels as a message of its own, so it is waited for separately from the
    // request to show the window.
    const ReceivedMessage* info =
        rig.WaitFor(rig.meterWindowInbox, static_cast<uint32_t>(MeterWindowMsg::WM_SHOW_METER_INFO), 1s);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->info);
    EXPECT_EQ(info->info->meterId, id);
    EXPECT_EQ(info->info->port, port);
}

} // namespace
