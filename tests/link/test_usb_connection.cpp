// CUsbConnection and CUsbManager against simulated USB devices.
#include "link/Transaction.h"
#include "link/UsbAccess.h"
#include "link/UsbConnection.h"
#include "link/UsbManager.h"
#include "runtime/MessageThread.h"
#include "sim/SimulatedUsbBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects the messages posted to a thread.
class Inbox {
public:
    // Owns what a message carried, so a test can look at it after the message itself is gone.
    struct Entry {
        uint32_t id;
        int64_t w;
        int64_t l;
        std::unique_ptr<IConnection> connection;
        std::shared_ptr<const Transaction> transaction;
    };

    Inbox()
    {
        // Runs on the inbox's own thread. Take moves the connection out of the message, while
        // Shared keeps a share of the transaction.
        thread_.Start([this](Message& m) {
            Entry e{m.id.value, m.w, m.l, m.payload.Take<IConnection>(), m.payload.Shared<Transaction>()};
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(e));
            changed_.notify_all();
        });
    }
    ThreadId Id() const { return thread_.Id(); }

    // Waits until `count` messages came (or 3 s passed); then hands them over.
    std::vector<Entry> Wait(size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 3s, [&] { return entries_.size() >= count; });
        // Moving the vector out leaves entries_ empty, so the next Wait counts new messages only.
        // After a time-out it hands over whatever came, perhaps nothing, so callers check the
        // size.
        return std::move(entries_);
    }
    size_t Count()
    {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    // Declared last and therefore destroyed first, while the mutex and the list its handler uses
    // still exist.
    MessageThread thread_{"Inbox"};
};

// The frame must fit the transaction's 512-byte command buffer, as the copy does not check its
// length.
std::shared_ptr<Transaction> MakeTransaction(std::vector<uint8_t> frame, size_t dataLength, int deviceDelayMs)
{
    auto t = std::make_shared<Transaction>();
    std::copy(frame.begin(), frame.end(), t->command.begin());
    t->commandLength = frame.size();
    t->dataLength = dataLength;
    t->deviceDelayMs = deviceDelayMs;
    return t;
}

// The worker turns idle just after it signalled the completion; on a loaded machine that can
// take longer than the polls of one WaitIdle(true).
bool BecomesIdle(IConnection& connection)
{
    const auto deadline = Clock::now() + 5s;
    while (connection.WaitIdle(true) != 0)
        if (Clock::now() > deadline)
            return false;
    return true;
}

// Runs one exchange to its end; the time it took.
std::chrono::milliseconds RunToEnd(CUsbConnection& connection, const std::shared_ptr<Transaction>& t)
{
    const auto start = Clock::now();
    EXPECT_EQ(connection.Submit(t), kConnectionOk);
    EXPECT_TRUE(t->completion.Wait(5s));
    EXPECT_TRUE(BecomesIdle(connection));
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The bus is shared by the test and its connections, so a test can unplug or inspect a device
// while a connection is using it.
struct Fixture : ::testing::Test {
    std::shared_ptr<SimulatedUsbBackend> bus = std::make_shared<SimulatedUsbBackend>();

    // A started, open connection to a freshly plugged device.
    std::unique_ptr<CUsbConnection> Connect(PryneDeviceConfig config, UsbDeviceKey* keyOut = nullptr)
    {
        // The config is taken by value, so faults must be set before this call; later changes to
        // the caller's copy do not reach the device.
        const UsbDeviceKey key = bus->Plug(std::move(config));
        if (keyOut)
            *keyOut = key;
        // The device is opened on the bus before the connection starts on its key, and the
        // connection is opened last.
        EXPECT_EQ(bus->Open(key), UsbStatus::Ok);
        auto connection = std::make_unique<CUsbConnection>(bus);
        EXPECT_EQ(connection->Start(key, 1), kConnectionOk);
        EXPECT_EQ(connection->Open(), kConnectionOk);
        return connection;
    }
};

using UsbConnectionTest = Fixture;

TEST(UsbConnection, DataStageTimeout)
{
    // The results fit one and a half times the device delay plus 200 ms, in whole numbers: 600 +
    // 200 = 800 here. A delay of 299 gives 448 + 200 = 648.
    EXPECT_EQ(CUsbConnection::DataStageTimeoutMs(400), 800u);
    EXPECT_EQ(CUsbConnection::DataStageTimeoutMs(299), 648u);
    EXPECT_EQ(CUsbConnection::DataStageTimeoutMs(1000), 1700u);
    // Integer division rounds toward zero, so -1 gives -1 + 200 = 199.
    EXPECT_EQ(CUsbConnection::DataStageTimeoutMs(-1), 199u);
}

TEST_F(UsbConnectionTest, ReadsTheInformationBlocks)
{
    PryneDeviceConfig config;
    config.serialNumber = "0000";
    // A status other than zero is not an error in itself: 0x40 ends in -1 below, while 0x01 in the
    // next test ends in 50.
    config.status = 0x40;
    auto connection = Connect(config);
    auto t = MakeTransaction({0x01, 0, 0}, 240, 400);
    RunToEnd(*connection, t);
    EXPECT_EQ(t->result, -1);
    EXPECT_EQ(t->replyByte, 0);
    EXPECT_EQ(t->statusByte, 0x40);
    EXPECT_EQ(std::string(t->data.begin(), t->data.begin() + 4), "0000");
}

TEST_F(UsbConnectionTest, ResultCodesOfTheExchange)
{
    // One row is a device fault, the command sent to it and the outcome expected. The same fault
    // can end differently by command: "no-data" is fine for 0x06 but gives 17 for 0x01.
    struct Case {
        const char* fault;
        uint8_t command;
        size_t dataLength;
        int result;
        uint8_t status;
    } cases[] = {
        {"status:01", 0x06, 1, 50, 0x01},    // a status error still reads the data
        {"bad-checksum", 0x06, 1, 50, 0x82}, // the host complains and keeps 0x82
        {"garbage", 0x55, 0, 14, 0x00},      // a wrong complement
        {"no-answer", 0x55, 0, 17, 0x00},    // device not responding
        {"no-answer", 0x06, 1, -1, 0x00},    // command 6 may stay unanswered
        {"no-data", 0x06, 1, -1, 0x00},      // ... also in its data stage
        {"no-data", 0x01, 240, 17, 0x00},
    };
    // The device takes the time each command is specified to need.
    auto deviceDelayMs = [](uint8_t command) { return command == 0x06 ? 450 : command == 0x01 ? 400 : 200; };
    // Each row plugs a device of its own and connects to it, so no fault carries over to the next.
    for (const Case& c : cases) {
        PryneDeviceConfig config;
        std::string error;
        // Apply may change the status as well as the faults, so it gets both and has to run before
        // Connect.
        ASSERT_TRUE(config.faults.Apply(c.fault, config.status, error)) << error;
        UsbDeviceKey key = 0;
        auto connection = Connect(config, &key);
        auto t = MakeTransaction({c.command, 0, 0}, c.dataLength, deviceDelayMs(c.command));
        RunToEnd(*connection, t);
        EXPECT_EQ(t->result, c.result) << c.fault << " command " << int(c.command);
        EXPECT_EQ(t->statusByte, c.status) << c.fault;
        if (std::string(c.fault) == "status:01") {
            // The data is there and intact in spite of result 50, so a caller must look at
            // dataIntact, not at the result, to judge the bytes.
            EXPECT_EQ(t->data[0], 'C');
            EXPECT_TRUE(t->dataIntact);
        }
        if (std::string(c.fault) == "bad-checksum") {
            uint64_t complaints = 0;
            // Reads the count from the simulated device itself, which proves that the complaint
            // reached it.
            bus->WithDevice(key, [&](PryneDevice& d) { complaints = d.HostComplaints(); });
            EXPECT_EQ(complaints, 1u);
            EXPECT_FALSE(t->dataIntact) << "its bytes are not the device's";
        }
    }
}

TEST_F(UsbConnectionTest, DataStageWaitsAtMostItsTimeout)
{
    PryneDeviceConfig config;
    config.faults.noData = true;
    auto connection = Connect(config);
    auto t = MakeTransaction({0x01, 0, 0}, 240, 400);
    // A delay of 400 allows 800 ms for the data stage. The lower bound grants 20 ms for timer
    // slack, the upper one leaves room for a busy machine.
    const auto took = RunToEnd(*connection, t);
    EXPECT_EQ(t->result, 17);
    EXPECT_GE(took.count(), 780);  // it waited for the data stage ...
    EXPECT_LT(took.count(), 1500); // ... but not beyond 800 ms of it
}

TEST_F(UsbConnectionTest, CancelEndsTheWaitAtOnce)
{
    PryneDeviceConfig config;
    config.measureMs = 3000;
    auto connection = Connect(config);
    // A delay of 3000 would allow 3000 * 1.5 + 200 = 4700 ms of waiting, so an end within 1500 ms
    // can only come from the cancel.
    auto t = MakeTransaction({0x03, 0, 0}, 28, 3000); // a bad measure frame is rejected: no data
    const auto start = Clock::now();
    ASSERT_EQ(connection->Submit(t), kConnectionOk);
    std::this_thread::sleep_for(100ms);
    t->Cancel();
    EXPECT_TRUE(t->completion.Wait(2s));
    EXPECT_LT(Clock::now() - start, 1500ms);
    // A cancelled exchange reports the same 17 as a device that does not answer. CRs232Connection,
    // by contrast, lets a cancelled exchange run on.
    EXPECT_EQ(t->result, 17);
    EXPECT_TRUE(BecomesIdle(*connection));
}

TEST_F(UsbConnectionTest, BusyConnectionRefusesSubmitAndClose)
{
    PryneDeviceConfig config;
    config.faults.noData = true;
    auto connection = Connect(config);
    // A data stage of 3.2 s: far longer than a busy machine may keep this thread from the
    // checks below; the cancel then ends it.
    auto t = MakeTransaction({0x01, 0, 0}, 240, 2000);
    ASSERT_EQ(connection->Submit(t), kConnectionOk);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(connection->Submit(MakeTransaction({0x55, 0, 0}, 0, 200)), kConnectionFailed);
    EXPECT_EQ(connection->LastErrorCode(), 24);
    // Bit 2 of WaitIdle's answer names the worker, which is the thread held up by the exchange.
    EXPECT_NE(connection->WaitIdle(false) & 2, 0);
    // Close does not end a running exchange here, as it does on a CRs232Connection. It refuses and
    // leaves the connection open, so a caller has to cancel and wait first.
    EXPECT_EQ(connection->Close(), kConnectionFailed);
    EXPECT_TRUE(connection->IsOpen());
    EXPECT_FALSE(t->completion.IsSet());
    t->Cancel();
    EXPECT_TRUE(t->completion.Wait(3s));
    // The completion is set shortly before the worker turns idle, and a Close between the two
    // could still be refused.
    EXPECT_TRUE(BecomesIdle(*connection));
    EXPECT_EQ(connection->Close(), kConnectionOk);
    EXPECT_FALSE(connection->IsOpen());
}

TEST_F(UsbConnectionTest, NotifiesTheSubmittersThread)
{
    // Created before the connection, so the receiving thread outlives the worker that posts to it.
    Inbox inbox;
    auto connection = Connect({});
    auto ok = MakeTransaction({0x55, 0, 0}, 0, 200);
    ok->notifyThread = inbox.Id();
    RunToEnd(*connection, ok);
    auto entries = inbox.Wait(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, static_cast<uint32_t>(MeterMsg::WM_TRANSACTION_DONE));
    EXPECT_EQ(entries[0].w, 1);
    EXPECT_EQ(entries[0].transaction.get(), ok.get());
}

TEST_F(UsbConnectionTest, UnpluggedDeviceIsNoAnswer)
{
    PryneDeviceConfig config;
    // Zero makes the device vanish in its first exchange. Start and Open have passed by then, so
    // the loss is met by the exchange itself.
    config.faults.unplugAfter = 0;
    UsbDeviceKey key = 0;
    auto connection = Connect(config, &key);
    auto t = MakeTransaction({0x01, 0, 0}, 240, 400);
    RunToEnd(*connection, t);
    EXPECT_EQ(t->result, 17);
    EXPECT_TRUE(bus->Plugged().empty());
    auto again = MakeTransaction({0x55, 0, 0}, 0, 200);
    // The connection still takes the transaction; the loss shows up in its result, not as a
    // refused Submit.
    RunToEnd(*connection, again);
    EXPECT_EQ(again->result, 21); // its descriptors are gone with it
}

TEST_F(UsbConnectionTest, EndedThreadsCountAsBusyUntilReset)
{
    // A meter that finds its connection busy resets the threads WaitIdle names: an ended
    // worker or reader that read as idle would never be restarted.
    UsbDeviceKey key = 0;
    auto connection = Connect({}, &key);
    EXPECT_EQ(connection->Stop(), kConnectionOk);
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_FALSE(connection->IsIdle());
    // 3 is both bits, 1 and 2, so both threads are reported as ended.
    EXPECT_EQ(connection->WaitIdle(false), 3);
    EXPECT_EQ(connection->WaitIdle(true), 3);
    EXPECT_EQ(connection->Submit(MakeTransaction({0x55, 0, 0}, 0, 200)), kConnectionFailed);
    // A stopped connection refuses with the same 24 as a busy one, so the code alone does not tell
    // the two apart.
    EXPECT_EQ(connection->LastErrorCode(), 24);

    // Takes the same bits that WaitIdle returned, so its answer can be passed straight on.
    EXPECT_EQ(connection->Reset(3), 1);
    EXPECT_EQ(connection->WaitIdle(false), 0);
    EXPECT_TRUE(connection->IsIdle());

    // Started again on its device, it runs exchanges as before.
    ASSERT_EQ(connection->Start(key, 1), kConnectionOk);
    ASSERT_EQ(connection->Open(), kConnectionOk);
    auto hello = MakeTransaction({0x55, 0, 0}, 0, 200);
    RunToEnd(*connection, hello);
    EXPECT_EQ(hello->result, -1);
}

TEST_F(UsbConnectionTest, StartFailsWithoutDescriptors)
{
    CUsbConnection connection(bus);
    // No device was plugged under this key, so there are no descriptors to read and the error is
    // 21.
    EXPECT_EQ(connection.Start(424242, 1), kConnectionFailed);
    EXPECT_EQ(connection.LastErrorCode(), 21);
    CUsbConnection never(bus);
    // Open without a Start before it is an error of its own, 22.
    EXPECT_EQ(never.Open(), kConnectionFailed);
    EXPECT_EQ(never.LastErrorCode(), 22);
    EXPECT_FALSE(never.IsOpen());
}

using UsbManagerTest = Fixture;

TEST_F(UsbManagerTest, ReportsArrivalsAndRemovals)
{
    Inbox board;
    CUsbManager manager(bus);
    ASSERT_TRUE(manager.Init(board.Id()));
    // Both devices are plugged after Init, so these arrivals are reported live and not found by a
    // first look at the bus.
    const UsbDeviceKey first = bus->Plug({});
    const UsbDeviceKey second = bus->Plug({});
    auto arrivals = board.Wait(2);
    ASSERT_EQ(arrivals.size(), 2u);
    for (const auto& a : arrivals) {
        EXPECT_EQ(a.id, static_cast<uint32_t>(SwitchboardMsg::WM_SB_USB_DEVICE));
        // w tells the kind of event, 1 for an arrival and 2 for a removal, and l carries the
        // device key. An arrival also hands over a connection that the receiver then owns.
        EXPECT_EQ(a.w, 1);
        ASSERT_NE(a.connection, nullptr);
    }
    EXPECT_NE(arrivals[0].connection.get(), arrivals[1].connection.get());
    EXPECT_EQ(static_cast<UsbDeviceKey>(arrivals[0].l), first);
    EXPECT_EQ(static_cast<UsbDeviceKey>(arrivals[1].l), second);
    // The connection has to belong to the device named in the same message, or the receiver would
    // talk to the wrong one.
    EXPECT_EQ(dynamic_cast<CUsbConnection&>(*arrivals[1].connection).DeviceHandle(), second);
    EXPECT_EQ(manager.Devices().size(), 2u);

    ASSERT_TRUE(bus->Unplug(first));
    // The arrivals were taken out by the earlier Wait, so one message is enough here.
    auto removals = board.Wait(1);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].w, 2);
    EXPECT_EQ(static_cast<UsbDeviceKey>(removals[0].l), first);
    EXPECT_EQ(manager.Handles(), std::vector<UsbDeviceKey>{second});
}

TEST_F(UsbManagerTest, DeclinesOtherProductsAndReportsRefusedAccess)
{
    Inbox board;
    CUsbManager manager(bus);
    ASSERT_TRUE(manager.Init(board.Id()));
    UsbDeviceDescription other;
    other.key = 77;
    other.vendorId = 0x5C3E;
    other.productId = 0x0702;
    // Calls the handler directly with a device that is not on the bus, to see its refusal as a
    // return value.
    EXPECT_FALSE(manager.OnDeviceArrived(other));
    bus->Plug({}, {0x5C3E, 0x0702, false});
    // This one has the accepted product id but refuses access; it must be neither announced nor
    // listed.
    bus->Plug({}, {0x5C3E, 0x0701, true});
    // Nothing signals that a message will not come, so the test gives the manager a fixed time in
    // which a wrong one could arrive.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(board.Count(), 0u);
    EXPECT_TRUE(manager.Devices().empty());
    const std::u16string problem = UsbAccessProblemText();
    EXPECT_NE(problem.find(u"usbprep"), std::u16string::npos);
}

TEST_F(UsbManagerTest, ANewManagerSeesPresentDevicesAgain)
{
    Inbox board;
    // Plugged before any manager exists, so Init itself has to find and report it.
    bus->Plug({});
    {
        CUsbManager first(bus);
        ASSERT_TRUE(first.Init(board.Id()));
        EXPECT_EQ(board.Wait(1).size(), 1u);
    }
    // The first manager is gone by now. What it had already announced must not keep the second one
    // from reporting the same device.
    CUsbManager second(bus);
    ASSERT_TRUE(second.Init(board.Id()));
    EXPECT_EQ(board.Wait(1).size(), 1u);
}

} // namespace
