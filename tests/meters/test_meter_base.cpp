// The messages every meter handles alike, on a meter whose family part is a test double.
#include "meters/MeasureRequest.h"
#include "meters/Meter.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/WindowRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// A meter whose job always throws, which lets the tests reach the base class's error path while
// attach, detach and delay run the base class's own code.
class ThrowingMeter : public CMeter {
public:
    explicit ThrowingMeter(WindowRegistry& windows) : CMeter(windows, "TestMeter") {}
    // The thread calls the overrides below, so it has to stop while this part of the object still
    // exists. Leaving it to the base destructor would be too late.
    ~ThrowingMeter() override { StopThread(); }
    // Gives the tests access to StopThread for an orderly end.
    void End() { StopThread(); }

protected:
    void OnStart(const Message&) override {}
    void RunJob(std::unique_ptr<MeasureRequest>) override { throw std::runtime_error("device model bug"); }
};

struct Inbox {
    std::vector<std::pair<uint32_t, int64_t>> messages; // id, wParam
    std::unique_ptr<MeasureRequest> request;
};

// Registers a window that logs each message and keeps the last request it was handed. The handler
// refers to the inbox, so the inbox must outlive the use of the window.
WindowHandle Register(WindowRegistry& windows, Inbox& inbox)
{
    return windows.Register([&inbox](Message& m) {
        inbox.messages.emplace_back(m.id.value, m.w);
        // Take moves the request out of the message, so a non-null request tells a waiting test
        // that the reply has come.
        if (auto r = m.payload.Take<MeasureRequest>())
            inbox.request = std::move(r);
        return int64_t{0};
    });
}

} // namespace

TEST(MeterBase, AnEscapingExceptionEndsTheThreadWithCode56)
{
    HeadlessLoop loop;
    WindowRegistry windows(loop);
    ThrowingMeter meter(windows);
    EXPECT_TRUE(meter.ThreadEnded()); // before the thread starts
    ASSERT_TRUE(meter.StartThread());
    EXPECT_FALSE(meter.ThreadEnded());
    meter.Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(std::make_unique<MeasureRequest>())));
    // The failure happens on the meter's thread, so the test waits for the error code to change
    // from its initial -1.
    loop.RunUntil([&] { return meter.LastError() == CMeter::kThreadFailed; }, std::chrono::seconds(5));
    EXPECT_EQ(meter.LastError(), 56);
    // A thread that died from an exception does not count as ended. ThreadEnded is true before the
    // start and after an orderly stop, as the next test shows.
    EXPECT_FALSE(meter.ThreadEnded());
    // After the failure the meter takes no more messages, and Post reports that with false.
    EXPECT_FALSE(meter.Post(Message(MeterMsg::WM_METER_DETACH)));
}

TEST(MeterBase, NormalEndMarksTheThreadEnded)
{
    HeadlessLoop loop;
    WindowRegistry windows(loop);
    ThrowingMeter meter(windows);
    ASSERT_TRUE(meter.StartThread());
    meter.End();
    EXPECT_TRUE(meter.ThreadEnded());
    // -1 means that no error was recorded: an orderly stop leaves the initial value.
    EXPECT_EQ(meter.LastError(), -1);
}

TEST(MeterBase, AttachAndDetachSetTheOwnerAndTellTheMeterWindow)
{
    HeadlessLoop loop;
    WindowRegistry windows(loop);
    Inbox window;
    ThrowingMeter meter(windows);
    meter.SetMeterWindow(Register(windows, window));
    EXPECT_EQ(meter.Owner(), 1); // a new meter is not free
    ASSERT_TRUE(meter.StartThread());
    // A new meter has owner 1, so the detach comes first to free it. The attach then reserves it
    // for the owner passed in l, 4242.
    meter.Post(Message(MeterMsg::WM_METER_DETACH));
    meter.Post(Message(MeterMsg::WM_METER_ATTACH, 0, 4242));
    // Waits for both notices, which also guarantees that the attach was handled before Owner is
    // read below.
    loop.RunUntil([&] { return window.messages.size() == 2; }, std::chrono::seconds(5));
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0], std::make_pair(0x8057u, int64_t{1})); // free
    EXPECT_EQ(window.messages[1], std::make_pair(0x8057u, int64_t{0})); // reserved
    EXPECT_EQ(meter.Owner(), 4242);
}

TEST(MeterBase, DelayWithoutAMeterWindowAnswersAtOnceWithLastError)
{
    HeadlessLoop loop;
    WindowRegistry windows(loop);
    Inbox view;
    ThrowingMeter meter(windows);
    meter.SetMeterId(7);
    ASSERT_TRUE(meter.StartThread());
    auto request = std::make_unique<MeasureRequest>();
    request->requester = Register(windows, view);
    request->command = MeasureRequest::kDelay;
    // The loop below gives up after 5 s, so a reply to this 60 s delay can only arrive in time if
    // the delay was skipped.
    request->durationMs = 60000;
    meter.Post(Message(MeterMsg::WM_METER_DELAY, 0, 0, Payload(std::move(request))));
    loop.RunUntil([&] { return view.request != nullptr; }, std::chrono::seconds(5));
    ASSERT_EQ(view.messages.size(), 1u);
    // The reply's w holds the meter id above bit 16 and the low word of the result below it: 7 and
    // -1 give 0x7FFFF.
    EXPECT_EQ(view.messages[0].first, 0x8043u);
    // lastError is still -1, whose low word is what the reply carries.
    EXPECT_EQ(view.messages[0].second, (int64_t{7} << 16) | 0xFFFF);
    EXPECT_EQ(view.request->result, -1);
}

TEST(MeterBase, DelayWithAMeterWindowEndsWhenTheWindowSaysSo)
{
    HeadlessLoop loop;
    WindowRegistry windows(loop);
    Inbox view;
    ThreadId meterThread = 0;
    int64_t delayMs = 0;
    ThrowingMeter meter(windows);
    meter.SetMeterId(3);
    meter.SetMeterWindow(windows.Register([&](Message& m) {
        if (m.id == Msg(MeterWindowMsg::WM_METER_DELAY_START)) {
            // The window receives the id of the meter's thread in w and the length in l. It needs
            // the id to address the end message to that thread.
            meterThread = static_cast<ThreadId>(m.w);
            delayMs = m.l;
        }
        return int64_t{0};
    }));
    ASSERT_TRUE(meter.StartThread());
    auto request = std::make_unique<MeasureRequest>();
    request->requester = Register(windows, view);
    request->command = MeasureRequest::kDelay;
    request->durationMs = 2500;
    meter.Post(Message(MeterMsg::WM_METER_DELAY, 0, 0, Payload(std::move(request))));
    loop.RunUntil([&] { return meterThread != 0; }, std::chrono::seconds(5));
    EXPECT_EQ(meterThread, meter.Thread());
    EXPECT_EQ(delayMs, 2500);
    // The 100 ms give a premature reply time to show up.
    loop.RunFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(view.messages.empty()); // nothing until the delay ends
    // The test plays the window's timer here. It ends the delay long before the 2500 ms are over,
    // which shows that the meter relies on the message and not on a clock of its own.
    PostThreadMessage(meterThread, Message(MeterMsg::WM_METER_DELAY_END));
    loop.RunUntil([&] { return view.request != nullptr; }, std::chrono::seconds(5));
    ASSERT_EQ(view.messages.size(), 1u);
    // Id 3 with result 0 in the low word gives 0x30000. Unlike the delay without a window, this
    // one reports success.
    EXPECT_EQ(view.messages[0].second, int64_t{3} << 16);
}
