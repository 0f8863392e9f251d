// The multi-frequency meter against the simulated device, through the real USB connection.
#include "MeterTestRig.h"

#include "link/PortMap.h"
#include "link/Rs232Connection.h"
#include "link/UsbConnection.h"
#include "meters/PryneCommands.h"
#include "meters/PryneMeter.h"
#include "meters/PryneRecords.h"
#include "sim/PtyTransport.h"
#include "sim/ScriptedPeer.h"
#include "sim/SimulatedUsbBackend.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>

namespace {

using namespace std::chrono_literals;

// A thread that stands in for the switchboard and keeps what it is told.
class BoardInbox {
public:
    // What the tests need of one message. The entry owns the description taken from the payload,
    // so it outlives the message.
    struct Entry {
        uint32_t id;
        int64_t w;
        int64_t l;
        std::unique_ptr<structMeterInfo> info;
    };
    BoardInbox()
    {
        // The handler runs on the inbox's own thread while the test thread searches the same list,
        // hence the lock around each append.
        thread_.Start([this](Message& m) {
            std::lock_guard lock(mutex_);
            entries_.push_back({m.id.value, m.w, m.l, m.payload.Take<structMeterInfo>()});
            changed_.notify_all();
        });
    }
    // Tests pass this id in the w parameter of a message to the meter, which sends its answer
    // there.
    ThreadId Id() const { return thread_.Id(); }
    // The first message with that id (waits up to 10 s); null when none came.
    Entry* WaitFor(SwitchboardMsg id)
    {
        std::unique_lock lock(mutex_);
        Entry* found = nullptr;
        // The predicate is tested before the first wait and entries are never removed, so a
        // message that came before the call is found too.
        changed_.wait_for(lock, 10s, [&] {
            for (auto& e : entries_)
                if (e.id == static_cast<uint32_t>(id))
                    found = &e;
            return found != nullptr;
        });
        // The pointer leads into entries_ and holds only until a later message makes the vector
        // grow; read it before posting anything that is answered here.
        return found;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    // Declared last, so it is built after and destroyed before the mutex, the condition variable
    // and the list that its handler uses.
    MessageThread thread_{"BoardInbox"};
};

// A device with short measuring and processing times, which keeps the tests quick. Tests that need
// a slow or faulty device change single fields of the result.
PryneDeviceConfig FastDevice()
{
    PryneDeviceConfig config;
    config.measureMs = 30;
    config.processingMs = 5;
    return config;
}

// The rig, the bus and the inbox belong to the fixture, so they outlive the meter that each test
// holds as a local variable.
struct PryneMeterTest : ::testing::Test {
    MeterTestRig rig{0};
    std::shared_ptr<SimulatedUsbBackend> bus = std::make_shared<SimulatedUsbBackend>();
    BoardInbox board;
    // Set by StartMeter; the tests use it afterwards to reach the simulated device on the bus.
    UsbDeviceKey key = 0;

    // A started meter on a freshly plugged device, after WM_METER_START.
    std::unique_ptr<CPryneMeter> StartMeter(PryneDeviceConfig config, bool* identified = nullptr)
    {
        // Plugging yields the key, which is needed to open the device and then to start the
        // connection on it.
        key = bus->Plug(std::move(config));
        EXPECT_EQ(bus->Open(key), UsbStatus::Ok);
        auto connection = std::make_unique<CUsbConnection>(bus);
        EXPECT_EQ(connection->Start(key, 1), kConnectionOk);
        auto meter = std::make_unique<CPryneMeter>(rig.windows, std::move(connection));
        // This id comes back in the high word of the meter's replies, which is why the tests
        // expect MakeIdCodeWord(4, ...).
        meter->SetMeterId(4);
        EXPECT_TRUE(meter->StartThread());
        // The start runs on the meter's thread, so the result is known only once the answer has
        // reached the inbox.
        meter->Post(Message(MeterMsg::WM_METER_START, board.Id(), static_cast<int64_t>(key)));
        BoardInbox::Entry* started = board.WaitFor(SwitchboardMsg::WM_SB_METER_STARTED);
        EXPECT_NE(started, nullptr);
        // The l parameter is nonzero when the device was identified. Without a start message the
        // caller's flag keeps its value, so tests preset it to the opposite of what they expect.
        if (started && identified)
            *identified = started->l != 0;
        return meter;
    }

    // Posts a measure and waits for its reply.
    const ReceivedMessage* Measure(CPryneMeter& meter, std::vector<ReceivedMessage>& inbox, int64_t command)
    {
        // The view writes into the caller's inbox, so the inbox must live as long as messages can
        // arrive, and the returned reply is to be read while it exists.
        const WindowHandle view = rig.AddView(&inbox);
        meter.Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(rig.NewRequest(view, command, 100))));
        return rig.WaitFor(inbox, static_cast<uint32_t>(ReportViewMsg::WM_METER_REPLY));
    }
};

TEST_F(PryneMeterTest, ConnectReadsTheDescription)
{
    PryneDeviceConfig config = FastDevice();
    config.status = 0x08; // a software warning: the meter is still usable
    config.rs232Setting = 'B';
    bool identified = false;
    auto meter = StartMeter(config, &identified);
    EXPECT_TRUE(identified);
    EXPECT_TRUE(meter->Ready());
    EXPECT_TRUE(meter->IsConnected());
    const structMeterInfo info = meter->GetInfo();
    EXPECT_EQ(info.family, 2);
    // Link 1 is USB; the RS232 test below uses 0.
    EXPECT_EQ(info.link, 1);
    EXPECT_EQ(info.status, 0x08);
    EXPECT_EQ(info.deviceKey, key);
    EXPECT_EQ(info.serialNumber, u"1207");
    EXPECT_EQ(info.model, u"MF-2 simulated");
    EXPECT_EQ(info.softwareVersion, u"3.1.0");
    EXPECT_EQ(info.technician, u"Simulator");
    // Connecting also reads the RS232 setting, so the 'B' configured in the device is known
    // without a separate request.
    EXPECT_EQ(meter->UartSetting().setting, u'B');
    // -1 means that no error is recorded; the harmless status 0x08 does not count as one.
    EXPECT_EQ(meter->LastError(), -1);
}

TEST_F(PryneMeterTest, SilentDeviceIsNotIdentified)
{
    PryneDeviceConfig config = FastDevice();
    config.faults.noAnswer = true;
    // Preset to true, so the false checked below can only come from the start message.
    bool identified = true;
    auto meter = StartMeter(config, &identified);
    EXPECT_FALSE(identified);
    EXPECT_FALSE(meter->Ready());
    // 17 is the code for a device that does not answer; a measure without data ends with the same
    // code.
    EXPECT_EQ(meter->LastError(), 17);
}

TEST_F(PryneMeterTest, MeasureRepliesWithTheReading)
{
    PryneDeviceConfig config = FastDevice();
    // The device scales its signal by kCountPerSi, so dividing first makes the reported reading
    // exactly the 0.0001234 checked below.
    config.signal.a = 0.0001234 / PryneDevice::kCountPerSi;
    auto meter = StartMeter(config);
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = Measure(*meter, inbox, 1);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->w, MakeIdCodeWord(4, 0));
    ASSERT_NE(reply->request, nullptr);
    // Success looks different in the two places: the reply word carries code 0, while the
    // request's result stays at -1.
    EXPECT_EQ(reply->request->result, -1);
    ASSERT_EQ(reply->request->measurements.size(), 1u);
    const CMeasurement& m = reply->request->measurements[0];
    EXPECT_NEAR(m.GetRawValue().ToDouble(), 0.0001234, 1e-15);
    EXPECT_EQ(m.protocolCode, 1);
    std::array<int32_t, 5> sent{};
    bus->WithDevice(key, [&](PryneDevice& d) { sent = d.LastMeasureRequest(); });
    // Command, duration in ms, repeat count and the two auxiliary numbers, in the order of the
    // measure frame; 100 is the duration given by Measure.
    EXPECT_EQ(sent, (std::array<int32_t, 5>{1, 100, 1, 0, 26}));
}

TEST_F(PryneMeterTest, ZeroValueAppendsNothingAndReports50)
{
    PryneDeviceConfig config = FastDevice();
    config.signal.a = 0.0;
    auto meter = StartMeter(config);
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = Measure(*meter, inbox, 1);
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(reply->request, nullptr);
    EXPECT_TRUE(reply->request->measurements.empty());
    // A reading of exactly zero is not stored as a measurement; the request comes back empty with
    // result 50 instead.
    EXPECT_EQ(reply->request->result, 50);
}

TEST_F(PryneMeterTest, DeviceWithoutDataRepliesNotResponding)
{
    auto meter = StartMeter(FastDevice());
    // The fault is set only after the start, so the meter is identified normally and just the
    // measure lacks its data.
    bus->WithDevice(key, [](PryneDevice& d) {
        PryneFaults faults;
        faults.noData = true;
        d.SetFaults(faults);
    });
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = Measure(*meter, inbox, 1);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->w, MakeIdCodeWord(4, 17));
    ASSERT_NE(reply->request, nullptr);
    EXPECT_EQ(reply->request->result, 17);
}

TEST_F(PryneMeterTest, MeasureOnAClosedConnectionAnswers3)
{
    auto meter = StartMeter(FastDevice());
    meter->Post(Message(MeterMsg::WM_METER_DISCONNECT));
    // The disconnect is only posted, so the test waits until the meter's thread has carried it out
    // before it measures.
    ASSERT_TRUE(rig.RunUntil([&] { return !meter->IsConnected(); }, 3s));
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = Measure(*meter, inbox, 1);
    ASSERT_NE(reply, nullptr);
    // Code 3 stands for a closed connection. The requester still gets its request back, without
    // measurements.
    EXPECT_EQ(LowWord(reply->w), 3);
    ASSERT_NE(reply->request, nullptr);
    EXPECT_TRUE(reply->request->measurements.empty());
}

TEST_F(PryneMeterTest, PollReportsTheStatusToTheSwitchboard)
{
    auto meter = StartMeter(FastDevice());
    // Set after the start, so the new status can reach the meter only through the poll.
    bus->WithDevice(key, [](PryneDevice& d) { d.SetStatus(0x21); });
    meter->Post(Message(MeterMsg::WM_METER_POLL, board.Id(), 0));
    BoardInbox::Entry* status = board.WaitFor(SwitchboardMsg::WM_SB_METER_STATUS);
    ASSERT_NE(status, nullptr);
    // Here w is the bare result code without the meter id, unlike the replies to a measure.
    EXPECT_EQ(status->w, 50); // the status error bits make the exchange's result 50
    ASSERT_NE(status->info, nullptr);
    EXPECT_EQ(status->info->status, 0x21);
    EXPECT_EQ(meter->Status(), 0x21);
}

TEST_F(PryneMeterTest, WritesTheConfiguration)
{
    auto meter = StartMeter(FastDevice());
    auto record = std::make_unique<PryneConfiguration>();
    record->serialNumber = u"4711";
    // Longer than its field: 39 characters and the terminating zero fit, so the device must end up
    // with 39.
    record->technician = std::u16string(45, u'T');
    meter->Post(Message(MeterMsg::WM_METER_WRITE_CONFIG, board.Id(), 0, Payload(std::move(record))));
    BoardInbox::Entry* result = board.WaitFor(SwitchboardMsg::WM_SB_CONFIG_RESULT);
    ASSERT_NE(result, nullptr);
    // A completed write reports 20 in l, and the high word of w names the meter.
    EXPECT_EQ(result->l, 20);
    EXPECT_EQ(HighWord(result->w), 4);
    std::string serial, technician;
    // The texts are copied out inside the callback, so the checks below need no further access to
    // the device.
    bus->WithDevice(key, [&](PryneDevice& d) {
        serial = d.Config().serialNumber;
        technician = d.Config().technician;
    });
    EXPECT_EQ(serial, "4711");
    EXPECT_EQ(technician, std::string(39, 'T'));
}

TEST_F(PryneMeterTest, ReadsAndWritesTheRs232Setting)
{
    auto meter = StartMeter(FastDevice());
    std::vector<std::pair<uint32_t, char16_t>> seen;
    // The answers to RS232-setting requests go to a window, not to the inbox; l carries the
    // window's address in both requests.
    const WindowHandle frame = rig.windows.Register([&](Message& m) {
        if (const auto* record = m.payload.Get<PryneUartSetting>())
            seen.emplace_back(m.id.value, record->setting);
        return int64_t{0};
    });
    meter->Post(Message(MeterMsg::WM_METER_WRITE_UART, 'A', frame.Word()));
    meter->Post(Message(MeterMsg::WM_METER_READ_UART, 0, frame.Word()));
    ASSERT_TRUE(rig.RunUntil([&] { return seen.size() == 2; }, 5s));
    // The write is answered with 0x8055 and the read with 0x8054, in the order posted. The read
    // returns the 'A' just written.
    EXPECT_EQ(seen[0], std::make_pair(0x8055u, u'A'));
    EXPECT_EQ(seen[1], std::make_pair(0x8054u, u'A'));
}

TEST_F(PryneMeterTest, ShutdownDuringAMeasureEndsPromptly)
{
    PryneDeviceConfig config = FastDevice();
    config.measureMs = 5000;
    auto meter = StartMeter(config);
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    meter->Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(rig.NewRequest(view, 1, 5000))));
    // Gives the meter's thread time to begin the measure, so that the shutdown meets it in the
    // middle.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(meter->Shutdown(), 1);
    // The reading alone would take 5 s, so ending within 2 s shows that the shutdown does not wait
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(meter->IsConnected());
}

TEST_F(PryneMeterTest, ASecondMeasureWhileOneRunsIsRefusedAndTheFirstStillAnswered)
{
    PryneDeviceConfig config = FastDevice();
    // Long enough for the first measure to be still running when the second request arrives.
    config.measureMs = 800;
    auto meter = StartMeter(config);
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    meter->Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(rig.NewRequest(view, 1, 800))));
    // The duration 801 differs from 800 only so that the two replies can be told apart.
    meter->Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(rig.NewRequest(view, 1, 801))));
    ASSERT_TRUE(rig.RunUntil([&] { return inbox.size() == 2; }, 10s));
    // The second is refused at once with its own request; the first comes back with its reading.
    ASSERT_NE(inbox[0].request, nullptr);
    EXPECT_EQ(inbox[0].request->durationMs, 801);
    // 24 is the busy code. It stands both in the reply word and in the refused request's result.
    EXPECT_EQ(inbox[0].w, MakeIdCodeWord(4, 24));
    EXPECT_EQ(inbox[0].request->result, 24);
    ASSERT_NE(inbox[1].request, nullptr);
    EXPECT_EQ(inbox[1].request->durationMs, 800);
    EXPECT_EQ(inbox[1].w, MakeIdCodeWord(4, 0));
    EXPECT_EQ(inbox[1].request->measurements.size(), 1u);
}

TEST_F(PryneMeterTest, DisconnectFromAnotherThreadEndsTheMeterThreadFirst)
{
    PryneDeviceConfig config = FastDevice();
    config.processingMs = 600; // the configuration write keeps the meter's thread in an exchange
    auto meter = StartMeter(config);
    auto record = std::make_unique<PryneConfiguration>();
    record->serialNumber = u"4711";
    meter->Post(Message(MeterMsg::WM_METER_WRITE_CONFIG, board.Id(), 0, Payload(std::move(record))));
    // Waits until the device has received the configuration frame; its 600 ms of processing then
    // leave the meter's thread in the exchange when Disconnect is called.
    ASSERT_TRUE(rig.RunUntil(
        [&] {
            uint64_t frames = 0;
            bus->WithDevice(key, [&](PryneDevice& d) { frames = d.FramesReceived(); });
            return frames >= 4; // hello, information, RS232 setting, configuration
        },
        5s));
    meter->Disconnect(); // as the switchboard does when it clears its meters
    // No thread of the meter uses the connection any more once it is closed.
    EXPECT_TRUE(meter->ThreadEnded());
    EXPECT_FALSE(meter->IsConnected());
}

// A multi-frequency meter on a pty that answers hello and the device information but not the
// optional RS232-setting read.
TEST(PryneMeterRs232, AnUnansweredRs232SettingReadStillIdentifiesTheMeter)
{
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/corvane-ports-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The port map is shared by the whole process, so the directory set here is reset at the end
    // of the test.
    PortMap::Process().SetPortDirectory(dir);
    PortMap::Process().SetEnumerateDevices(false);
    std::string error;
    auto pty = PtyTransport::Create(&error);
    ASSERT_NE(pty, nullptr) << error;
    // The pty appears as port 2, the number that the connection is configured with below.
    ASSERT_TRUE(pty->LinkAs(dir, 2, &error)) << error;

    using Bytes = ScriptedPeer::Bytes;
    // The same six blocks of 40 bytes as in the decoding test: the serial number is block 0, and
    // the model is block 4 at offset 160. The rest stays zero and reads as empty text.
    Bytes info(240, 0);
    const std::string serial = "0815", model = "MF-2 scripted";
    std::copy(serial.begin(), serial.end(), info.begin());
    std::copy(model.begin(), model.end(), info.begin() + 160);
    // In this answer the length 240 is in the second byte, low byte first, while request frames
    // carry theirs in the third. The byte sum of the 240 data bytes, cut to 8 bits, is appended as
    // the checksum.
    Bytes block = {0x5A, 240, 0};
    block.insert(block.end(), info.begin(), info.end());
    block.push_back(static_cast<uint8_t>(std::accumulate(info.begin(), info.end(), 0u)));
    ScriptedPeer peer(*pty);
    // The script follows the order of the meter's start: hello 0x55, information 0x01, RS232
    // setting 0x06. The information request gets a short answer and then the block, while the last
    // request meets only silence.
    peer.Expect({0x55, 0, 0})
        .Answer({0xAB, 0, 0x08}) // hello; a software warning in the status
        .Expect({0x01, 0, 0})
        .Answer({0xFF, 0, 0x08})
        .Answer(block)
        .ExpectCount(3)
        .Expect({0x06, 0, 0})
        .Silence(2s);
    peer.Start();

    HeadlessLoop loop;
    WindowRegistry windows(loop);
    BoardInbox board;
    auto connection = std::make_unique<CRs232Connection>();
    // Port 2, then the masks for baud rate, parity, data bits and stop bits.
    connection->Configure(2, 0x800, 0x100, 8, 4);
    ASSERT_EQ(connection->Start(), kConnectionOk);
    auto meter = std::make_unique<CPryneMeter>(windows, std::move(connection));
    // An RS232 meter has no USB key to name it, so its family, link and port are set before the
    // thread starts, and the start message carries 0 in l.
    structMeterInfo description;
    description.family = 2;
    description.link = 0;
    description.port = 2;
    meter->SetInfo(description);
    meter->SetMeterId(2);
    ASSERT_TRUE(meter->StartThread());
    meter->Post(Message(MeterMsg::WM_METER_START, board.Id(), 0));
    BoardInbox::Entry* started = board.WaitFor(SwitchboardMsg::WM_SB_METER_STARTED);
    ASSERT_NE(started, nullptr);
    // The unanswered setting read does not count against identification; hello and the information
    // block are enough.
    EXPECT_EQ(started->l, 1);
    EXPECT_EQ(started->w, MakeIdCodeWord(2, -1)); // no error code left behind
    EXPECT_EQ(meter->LastError(), -1);
    EXPECT_EQ(meter->Status(), 0x08);
    EXPECT_EQ(meter->GetInfo().model, u"MF-2 scripted");
    // With no answer to the read, the setting is the '0' that also stands for an unknown
    // character.
    EXPECT_EQ(meter->UartSetting().setting, u'0');
    // Waits for the script to end before asking for its verdict; the text of Failure explains a
    // mismatch.
    EXPECT_TRUE(peer.WaitDone(5s));
    EXPECT_TRUE(peer.Ok()) << peer.Failure();

    // The meter ends and gives up its connection before the port directory is reset and deleted.
    meter->Shutdown();
    meter.reset();
    PortMap::Process().SetPortDirectory("");
    std::filesystem::remove_all(dir);
}

} // namespace
