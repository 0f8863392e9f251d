// The switchboard's multi-frequency branch: USB arrival and removal, identification by serial
// number, the Pryne port scan and its connection test, over simulated meters.
#include "MeterTestRig.h"

#include "meters/PryneInfoLines.h"
#include "meters/PryneRecords.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedUsbBackend.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

PryneSimulationConfig Simulation(int rs232, int usb, std::string serial = "1207")
{
    PryneSimulationConfig config;
    config.rs232Count = rs232;
    config.usbCount = usb;
    config.device.serialNumber = std::move(serial);
    config.device.measureMs = 30;
    config.device.processingMs = 5;
    return config;
}

SearchOptions UsbOnly()
{
    SearchOptions options;
    options.searchRs232 = false;
    options.searchUsb = true;
    return options;
}

struct PryneSwitchboardTest : ::testing::Test {
    MeterTestRig rig{0};

    void StartSimulation(const PryneSimulationConfig& config, const SearchOptions& options)
    {
        std::string error;
        ASSERT_TRUE(StartPryneSimulation(*rig.sims, config, &error)) << error;
        rig.board.SetUsbBackend(rig.sims->usbBackend);
        rig.board.SetSearchOptions(options);
    }
};

TEST_F(PryneSwitchboardTest, FindsAUsbMeterByItsSerialNumber)
{
    StartSimulation(Simulation(0, 1), UsbOnly());
    ASSERT_TRUE(rig.Search());
    const BoardSnapshot snapshot = rig.board.Snapshot();
    ASSERT_EQ(snapshot.meters.size(), 1u);
    const structMeterInfo& meter = snapshot.meters[0];
    EXPECT_EQ(meter.family, 2);
    EXPECT_EQ(meter.link, 1);
    EXPECT_EQ(meter.meterId, 1207);
    EXPECT_EQ(meter.serialNumber, u"1207");
    EXPECT_TRUE(rig.host.MeterWindowOf(1207)); // WM_METER_IDENTIFIED gave it a window

    const auto lines = PryneInfoLines(meter);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].label, u"Device Serial Number: ");
    EXPECT_EQ(lines[1].text, u"1207");
    EXPECT_EQ(lines[6].text, u" Standby");

    // A measuring job through the switchboard.
    ASSERT_TRUE(rig.WaitReleased());
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(view, 1, 100)));
    const ReceivedMessage* reply = rig.WaitFor(inbox, static_cast<uint32_t>(ReportViewMsg::WM_METER_REPLY));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->w, MakeIdCodeWord(1207, 0));
    ASSERT_NE(reply->request, nullptr);
    EXPECT_EQ(reply->request->measurements.size(), 1u);
}

TEST_F(PryneSwitchboardTest, FactoryFreshSerialGivesId9999)
{
    StartSimulation(Simulation(0, 1, "0000"), UsbOnly());
    ASSERT_TRUE(rig.Search());
    const BoardSnapshot snapshot = rig.board.Snapshot();
    ASSERT_EQ(snapshot.meters.size(), 1u);
    EXPECT_EQ(snapshot.meters[0].meterId, 9999);
    EXPECT_TRUE(rig.host.MeterWindowOf(9999));
}

// A USB meter that the bus reports only after the first ticks (a loaded machine, a slow hub):
// the search waits for it rather than ending as soon as everything counted so far answered.
struct SlowUsbCase {
    const char* name;
    int ozzelMeters;
    std::chrono::milliseconds arrivalDelay;
};

void PrintTo(const SlowUsbCase& c, std::ostream* os)
{
    *os << c.name;
}

class SlowUsbArrival : public ::testing::TestWithParam<SlowUsbCase>
{
};

TEST_P(SlowUsbArrival, TheSearchWaitsForAMeterPresentAtItsStart)
{
    const SlowUsbCase& c = GetParam();
    MeterTestRig rig{c.ozzelMeters};
    std::string error;
    ASSERT_TRUE(StartPryneSimulation(*rig.sims, Simulation(0, 1), &error)) << error;
    rig.sims->pryne->usb->SetArrivalDelay(c.arrivalDelay);
    rig.board.SetUsbBackend(rig.sims->usbBackend);
    SearchOptions options;
    options.searchRs232 = c.ozzelMeters > 0;
    rig.board.SetSearchOptions(options);

    ASSERT_TRUE(rig.Search());
    const BoardSnapshot snapshot = rig.board.Snapshot();
    ASSERT_EQ(snapshot.meters.size(), static_cast<size_t>(c.ozzelMeters + 1));
    EXPECT_EQ(snapshot.meters.back().meterId, 1207);
    // No idle state was announced before the meter came: every list the search ended with has it.
    for (const ReceivedMessage& state : rig.scanStates)
        if (state.w == CSwitchBoard::kIdle) {
            ASSERT_NE(state.list, nullptr);
            EXPECT_EQ(state.list->size(), snapshot.meters.size());
        }
}

// Later than the first tick; later than the Ozzel meter's answer.
INSTANTIATE_TEST_SUITE_P(Cases, SlowUsbArrival,
                         ::testing::Values(SlowUsbCase{"UsbOnly", 0, 800ms},
                                           SlowUsbCase{"AfterTheOzzelAnswers", 1, 1500ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PryneSwitchboardTest, UnpluggingOneOfTwoRemovesItFromTheList)
{
    StartSimulation(Simulation(0, 2), UsbOnly());
    ASSERT_TRUE(rig.Search());
    ASSERT_EQ(rig.board.Snapshot().meters.size(), 2u);
    const UsbDeviceKey first = rig.sims->pryne->usbKeys[0];
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_REGISTER_VIEW, 0, view.Word());
    ASSERT_TRUE(rig.sims->pryne->usb->Unplug(first));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.board.Snapshot().meters.size() == 1; }));
    EXPECT_NE(rig.board.Snapshot().meters[0].deviceKey, first);
    const ReceivedMessage* list = rig.WaitFor(inbox, static_cast<uint32_t>(ReportViewMsg::WM_METER_LIST));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->list, nullptr);
    EXPECT_EQ(list->list->size(), 1u);
}

TEST_F(PryneSwitchboardTest, ConfigurationAndRs232SettingThroughTheSwitchboard)
{
    StartSimulation(Simulation(0, 1), UsbOnly());
    ASSERT_TRUE(rig.Search());
    ASSERT_TRUE(rig.WaitReleased());
    std::vector<ReceivedMessage> inbox;
    const WindowHandle window = rig.AddView(&inbox);

    auto unknown = std::make_unique<PryneConfiguration>();
    unknown->window = window;
    rig.Post(SwitchboardMsg::WM_SB_WRITE_CONFIG, 9, 0, Payload(std::move(unknown)));
    const ReceivedMessage* refused = rig.WaitFor(inbox, static_cast<uint32_t>(MeterWindowMsg::WM_CONFIG_WRITTEN));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->w, MakeIdCodeWord(9, 3));

    auto record = std::make_unique<PryneConfiguration>();
    record->window = window;
    record->serialNumber = u"5555";
    rig.Post(SwitchboardMsg::WM_SB_WRITE_CONFIG, 1207, 0, Payload(std::move(record)));
    const ReceivedMessage* result =
        rig.WaitFor(rig.mainInbox, static_cast<uint32_t>(MainFrameMsg::WM_CONFIG_RESULT));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->w, 1207);
    EXPECT_EQ(result->l, 20);
    std::string serial;
    rig.sims->pryne->usb->WithDevice(rig.sims->pryne->usbKeys[0],
                                     [&](PryneDevice& d) { serial = d.Config().serialNumber; });
    EXPECT_EQ(serial, "5555");

    rig.Post(SwitchboardMsg::WM_SB_READ_UART, 1207, rig.host.MainWindow().Word());
    const ReceivedMessage* uart =
        rig.WaitFor(rig.mainInbox, static_cast<uint32_t>(MainFrameMsg::WM_UART_SETTING_READ));
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(uart->w, 1207);
}

TEST_F(PryneSwitchboardTest, PrynePortScanFindsTheRs232Meter)
{
    SearchOptions options;
    options.rs232Kind = 1;
    options.searchUsb = false;
    StartSimulation(Simulation(1, 0, "0815"), options);
    ASSERT_TRUE(rig.Search(30s));
    const BoardSnapshot snapshot = rig.board.Snapshot();
    ASSERT_EQ(snapshot.meters.size(), 1u);
    const structMeterInfo& meter = snapshot.meters[0];
    EXPECT_EQ(meter.family, 2);
    EXPECT_EQ(meter.link, 0);
    EXPECT_EQ(meter.port, 1);
    EXPECT_EQ(meter.meterId, 815);
    EXPECT_EQ(meter.baudMask, 0x800u);
    EXPECT_EQ(meter.model, u"MF-2 simulated");
    EXPECT_TRUE(rig.host.MeterWindowOf(815));
}

TEST_F(PryneSwitchboardTest, ConnectionTestOfAPrynePort)
{
    SearchOptions options;
    options.rs232Kind = 1;
    options.searchUsb = false;
    StartSimulation(Simulation(1, 0), options);
    ASSERT_TRUE(rig.host.Start());
    auto settings = std::make_unique<structMeterInfo>();
    settings->family = 2;
    settings->link = 0;
    settings->port = 1;
    settings->baudMask = 0x800;
    settings->dataBitsMask = 8;
    settings->parityMask = 0x100;
    settings->stopBitsMask = 4;
    settings->owner = static_cast<uint64_t>(rig.host.MainWindow().Word());
    rig.Post(SwitchboardMsg::WM_SB_TEST_CONNECTION, 0, 0, Payload(std::move(settings)));
    const ReceivedMessage* result =
        rig.WaitFor(rig.mainInbox, static_cast<uint32_t>(MainFrameMsg::WM_TEST_CONNECTION_RESULT));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->w, 1);
}

TEST_F(PryneSwitchboardTest, AReservedMeterServesOnlyItsHolder)
{
    StartSimulation(Simulation(0, 1), UsbOnly());
    ASSERT_TRUE(rig.Search());
    ASSERT_TRUE(rig.WaitReleased());
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_RESERVE_METER, 0, view.Word());
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.board.Snapshot().meters[0].owner == static_cast<uint64_t>(view.Word()); }));

    // A job from the meter's own window is refused as busy, the request freed.
    ASSERT_TRUE(rig.host.MeasureFromMeterWindow(1207, 1, false));
    const ReceivedMessage* done =
        rig.WaitFor(rig.meterWindowInbox, static_cast<uint32_t>(MeterWindowMsg::WM_METER_DONE));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->w, 24);
    EXPECT_EQ(done->l, 0);

    // An RS232-setting request of another window is refused as for a meter that is not ready,
    // and the meter stays with its holder.
    std::vector<ReceivedMessage> other;
    const WindowHandle window = rig.AddView(&other);
    rig.Post(SwitchboardMsg::WM_SB_READ_UART, 1207, window.Word());
    const ReceivedMessage* busy = rig.WaitFor(other, static_cast<uint32_t>(MeterWindowMsg::WM_METER_BUSY));
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->w, MakeIdCodeWord(1207, 1));
    EXPECT_EQ(rig.board.Snapshot().meters[0].owner, static_cast<uint64_t>(view.Word()));

    // The holder's own jobs still run.
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(view, 1, 100)));
    const ReceivedMessage* reply = rig.WaitFor(inbox, static_cast<uint32_t>(ReportViewMsg::WM_METER_REPLY));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->w, MakeIdCodeWord(1207, 0));
}

TEST_F(PryneSwitchboardTest, Rs232SettingRequestsEndWithTheMeterReleasedAndShown)
{
    StartSimulation(Simulation(0, 1), UsbOnly());
    ASSERT_TRUE(rig.Search());
    ASSERT_TRUE(rig.WaitReleased());
    const UsbDeviceKey key = rig.sims->pryne->usbKeys[0];
    auto shown = [&] {
        std::u16string settings;
        for (const auto& m : rig.meterWindowInbox)
            if (m.id == static_cast<uint32_t>(MeterWindowMsg::WM_SHOW_UART_SETTING) && m.meterId == 1207)
                settings += m.uartSetting;
        return settings;
    };
    auto free = [&] { return rig.board.Snapshot().meters[0].owner == 0; };

    // As the main frame relays a meter window's request: the frame holds the meter meanwhile.
    rig.Post(SwitchboardMsg::WM_SB_WRITE_UART, MakeIdCodeWord(1207, 'A'), rig.host.MainWindow().Word());
    // Written, shown, then read back and shown again; released after each.
    ASSERT_TRUE(rig.RunUntil([&] { return shown() == u"AA" && free(); }, 10s))
        << shown().size() << " settings shown";
    char setting = 0;
    rig.sims->pryne->usb->WithDevice(key, [&](PryneDevice& d) { setting = d.Config().rs232Setting; });
    EXPECT_EQ(setting, 'A');

    // The host's own relay does the same for a read.
    ASSERT_TRUE(rig.host.ReadUartSetting(1207));
    ASSERT_TRUE(rig.RunUntil([&] { return shown() == u"AAA" && free(); }, 10s));
    // Free again: a report view can reserve it.
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_RESERVE_METER, 0, view.Word());
    EXPECT_TRUE(rig.RunUntil(
        [&] { return rig.board.Snapshot().meters[0].owner == static_cast<uint64_t>(view.Word()); }));

    // Showing the meter's window passes its setting through the main frame too; that must not
    // take the meter from the report view that holds it.
    rig.Post(SwitchboardMsg::WM_SB_SHOW_METER_WINDOW, 0, 0);
    ASSERT_TRUE(rig.RunUntil([&] { return shown() == u"AAAA"; }, 10s));
    rig.Post(SwitchboardMsg::WM_SB_GET_METER_LIST, 0, view.Word()); // the release was handled before this
    ASSERT_TRUE(rig.WaitFor(inbox, static_cast<uint32_t>(ReportViewMsg::WM_METER_LIST)));
    EXPECT_EQ(rig.board.Snapshot().meters[0].owner, static_cast<uint64_t>(view.Word()));
}

TEST_F(PryneSwitchboardTest, ASilentMeterHasOneStatusPollAtATime)
{
    StartSimulation(Simulation(0, 1), UsbOnly());
    ASSERT_TRUE(rig.Search());
    ASSERT_TRUE(rig.WaitReleased());
    rig.host.Stop(); // the test ticks for itself
    const UsbDeviceKey key = rig.sims->pryne->usbKeys[0];
    auto frames = [&] {
        uint64_t n = 0;
        rig.sims->pryne->usb->WithDevice(key, [&](PryneDevice& d) { n = d.FramesReceived(); });
        return n;
    };
    PryneFaults silent;
    silent.noAnswer = true;
    rig.sims->pryne->usb->WithDevice(key, [&](PryneDevice& d) { d.SetFaults(silent); });
    // Ten ticks while the meter waits for its silent device: one poll is queued, not ten.
    const uint64_t before = frames();
    for (int i = 0; i < 10; ++i)
        rig.Post(SwitchboardMsg::WM_SB_TICK, 0, 0);
    ASSERT_TRUE(rig.RunUntil([&] { return frames() > before; }, 10s));
    // The device answers again: only polls still queued reach it now.
    rig.sims->pryne->usb->WithDevice(key, [&](PryneDevice& d) { d.SetFaults(PryneFaults{}); });
    const uint64_t resumed = frames();
    uint64_t last = resumed;
    auto lastChange = std::chrono::steady_clock::now();
    rig.RunUntil(
        [&] {
            const uint64_t now = frames();
            if (now != last) {
                last = now;
                lastChange = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - lastChange > 2s;
        },
        30s);
    EXPECT_LE(last - resumed, 1u);
    // Once that poll has ended, the next tick polls again.
    rig.Post(SwitchboardMsg::WM_SB_TICK, 0, 0);
    EXPECT_TRUE(rig.RunUntil([&] { return frames() > last; }, 10s));
}

} // namespace

// A report window closed while its USB meter reads: its run is released, not cancelled at the
// meter, and another report takes the meter at once. The reading nobody waits for any more gives
// way; one whose requester is still open keeps the meter, and the newcomer is told it is busy.
struct HandOverCase {
    const char* name;
    bool firstWindowClosed;
    int64_t code; // low word of the second requester's reply
    size_t readings;
};

void PrintTo(const HandOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class MeterHandOver : public ::testing::TestWithParam<HandOverCase>
{
};

TEST_P(MeterHandOver, TheSecondRequesterIsAnswered)
{
    const HandOverCase& c = GetParam();
    MeterTestRig rig{0};
    PryneSimulationConfig config = Simulation(0, 1);
    config.device.measureMs = 1500; // a long reading, as a 10 s blank
    std::string error;
    ASSERT_TRUE(StartPryneSimulation(*rig.sims, config, &error)) << error;
    rig.board.SetUsbBackend(rig.sims->usbBackend);
    rig.board.SetSearchOptions(UsbOnly());
    ASSERT_TRUE(rig.Search());
    ASSERT_TRUE(rig.WaitReleased());

    std::vector<ReceivedMessage> inboxA;
    const WindowHandle a = rig.AddView(&inboxA);
    rig.Post(SwitchboardMsg::WM_SB_RESERVE_METER, 0, a.Word());
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(a, 100, 1500)));
    // Mid-reading: the device has the command.
    ASSERT_TRUE(rig.RunUntil([&] {
        uint64_t measured = 0;
        rig.sims->pryne->usb->WithDevice(rig.sims->pryne->usbKeys[0],
                                         [&](PryneDevice& d) { measured = d.MeasurementsTaken(); });
        return measured == 1u;
    }));
    // Closing: the run is aborted (the meter released), then the window goes.
    rig.Post(SwitchboardMsg::WM_SB_RELEASE_METER, 0, a.Word());
    if (c.firstWindowClosed)
        rig.CloseView(a);

    std::vector<ReceivedMessage> inboxB;
    const WindowHandle b = rig.AddView(&inboxB);
    rig.Post(SwitchboardMsg::WM_SB_RESERVE_METER, 0, b.Word());
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(b, 100, 1500)));
    const ReceivedMessage* reply =
        rig.WaitFor(inboxB, static_cast<uint32_t>(ReportViewMsg::WM_METER_REPLY), 10s);
    ASSERT_NE(reply, nullptr) << "the second requester was never answered";
    EXPECT_EQ(LowWord(reply->w), c.code);
    ASSERT_NE(reply->request, nullptr);
    EXPECT_EQ(reply->request->measurements.size(), c.readings);
    if (c.firstWindowClosed) {
        // Its own reading, not the closed window's: the device was asked a second time.
        uint64_t measured = 0;
        rig.sims->pryne->usb->WithDevice(rig.sims->pryne->usbKeys[0],
                                         [&](PryneDevice& d) { measured = d.MeasurementsTaken(); });
        EXPECT_EQ(measured, 2u);
    } else {
        // The open window still gets its reading.
        const ReceivedMessage* first =
            rig.WaitFor(inboxA, static_cast<uint32_t>(ReportViewMsg::WM_METER_REPLY), 10s);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(LowWord(first->w), 0);
        ASSERT_NE(first->request, nullptr);
        EXPECT_EQ(first->request->measurements.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MeterHandOver,
                         ::testing::Values(HandOverCase{"RequesterClosed", true, 0, 1},
                                           HandOverCase{"RequesterStillOpen", false, 24, 0}),
                         [](const auto& info) { return std::string(info.param.name); });
