// Identification of an Ozzel meter, and what the switchboard does with it outside a search:
// the connection test and new serial settings for a port.
#include "MeterTestRig.h"
#include "meters/OzzelMeter.h"
#include "runtime/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Plays the switchboard's thread: records what meters post to it.
struct FakeBoard {
    FakeBoard()
    {
        // The handler runs on the board's thread while the test reads from its own, so both sides
        // take the mutex. Starting the thread in the constructor body means that the mutex and the
        // vector already exist when the first message arrives.
        thread.Start([this](Message& m) {
            std::lock_guard guard(mutex);
            received.emplace_back(m.id.value, m.w, m.l);
        });
    }
    size_t Count()
    {
        std::lock_guard guard(mutex);
        return received.size();
    }
    MessageThread thread{"FakeBoard"};
    std::mutex mutex;
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> received;
};

} // namespace

TEST(OzzelStart, IdentifiesOnAPortAndIgnoresPortsAbove15)
{
    MeterTestRig rig(1);
    FakeBoard board;
    COzzelMeter meter(rig.windows);
    meter.SetMeterId(4);
    ASSERT_TRUE(meter.StartThread());
    // Port 16 goes first, so an answer to it would have to show up beside the one for port 1.
    meter.Post(Message(MeterMsg::WM_METER_START, board.thread.Id(), 16));
    meter.Post(Message(MeterMsg::WM_METER_START, board.thread.Id(), 1));
    ASSERT_TRUE(rig.RunUntil([&] { return board.Count() >= 1; }));
    // The condition is never true, so this waits out the full 100 ms and gives a late second
    // answer time to arrive before the count is checked.
    rig.RunUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(board.Count(), 1u); // port 16 got no answer
    const auto [id, w, l] = board.received[0];
    EXPECT_EQ(id, 0x8042u);
    // The high word carries the meter id and the low word 0xFFFF: for id 4 that is 0x4FFFF.
    EXPECT_EQ(w, (int64_t{4} << 16) | 0xFFFF);
    EXPECT_EQ(l, 1);
    const structMeterInfo info = meter.GetInfo();
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.port, 1);
    EXPECT_EQ(info.serialNumber, u"2001.1.1");
    EXPECT_EQ(info.hardwareVersion, u"1.0.0.0");
    EXPECT_EQ(info.softwareVersion, u"1.0.0.0");
    EXPECT_TRUE(meter.Ready());
    EXPECT_TRUE(meter.IsConnected());
    meter.Shutdown();
    EXPECT_FALSE(meter.IsConnected());
}

TEST(OzzelStart, SilentPortIsNotIdentifiedAndClosed)
{
    OzzelDeviceConfig silent = MeterTestRig::FastDevice(1);
    silent.faults.garbage = true;
    MeterTestRig rig(1, silent, MeterTestRig::RigOptions());
    COzzelMeter meter(rig.windows);
    // Identify is called directly, without StartThread, so its result is there on return and no
    // board is needed. The failure leaves the port number in the info, but no model.
    EXPECT_FALSE(meter.Identify(1));
    const structMeterInfo info = meter.GetInfo();
    EXPECT_EQ(info.status, 254);
    EXPECT_EQ(info.port, 1);
    EXPECT_TRUE(info.model.empty());
    EXPECT_FALSE(meter.Ready());
    EXPECT_FALSE(meter.IsConnected());
}

TEST(OzzelStart, ConnectionTestAnswersTheWindowInTheRecord)
{
    MeterTestRig rig(1);
    ASSERT_TRUE(rig.Search());
    std::vector<ReceivedMessage> inbox;
    const WindowHandle dialog = rig.AddView(&inbox);
    // Both requests are posted before any answer is awaited, and the checks below rely on the
    // answers coming in the same order: COM1 first, then COM7.
    for (const int64_t port : {int64_t{1}, int64_t{7}}) {
        auto settings = std::make_unique<structMeterInfo>();
        settings->family = 1;
        settings->link = 0;
        settings->port = port;
        // The owner field holds the id of the window that gets the answer.
        settings->owner = dialog.Id();
        rig.Post(SwitchboardMsg::WM_SB_TEST_CONNECTION, 0, 0, Payload(std::move(settings)));
    }
    ASSERT_TRUE(rig.RunUntil([&] { return inbox.size() == 2; }));
    EXPECT_EQ(inbox[0].id, 0x802Cu);
    EXPECT_EQ(inbox[0].w, 1); // the meter on COM1 answered
    EXPECT_EQ(inbox[1].w, 0); // nothing on COM7
    EXPECT_TRUE(rig.board.Snapshot().meters.empty()); // the test cleared the meters
}

TEST(OzzelStart, NewPortSettingsAreStoredAndAppliedToTheMeter)
{
    MeterTestRig rig(1);
    ASSERT_TRUE(rig.Search());
    // The snapshot is a temporary, so the meter is copied out of it; a reference to the element
    // would dangle after this statement.
    const structMeterInfo meter = rig.board.Snapshot().meters[0];
    auto settings = std::make_unique<structMeterInfo>();
    settings->port = 1;
    settings->baudMask = 0x800; // 9600
    settings->dataBitsMask = 8;
    // The count is taken before the post, so that states left by the search are not mistaken for
    // the two that the new settings cause: 2 when seeking begins, 1 when it ends.
    const size_t states = rig.scanStates.size();
    rig.Post(SwitchboardMsg::WM_SB_SET_PORT_SETTINGS, meter.meterId, 0, Payload(std::move(settings)));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.scanStates.size() >= states + 2; }));
    EXPECT_EQ(rig.scanStates[states].w, 2);
    EXPECT_EQ(rig.scanStates[states + 1].w, 1);
    // The request names the meter by its id, but the settings are looked up by port.
    const auto saved = rig.board.FindSavedPortSettings(1);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->baudMask, 0x800u);
    EXPECT_EQ(saved->dataBitsMask, 8u);
    const structMeterInfo after = rig.board.Snapshot().meters.at(0);
    EXPECT_EQ(after.meterId, meter.meterId); // the same meter, identified again
    EXPECT_EQ(after.baudMask, 0x800u);
}
