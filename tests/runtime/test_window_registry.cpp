/*
 * Exercises a registry that ties window handles to message handlers, with a headless loop standing
 * in for the user interface. Post queues a message and returns, and its handler runs once the
 * test's thread turns the loop. Send waits for the handler's answer instead, or reports that it
 * gave up or found no window. Payloads are Counted records, whose shared tally of live instances
 * shows whether an undelivered message released what it carried.
 */
#include "runtime/HeadlessLoop.h"
#include "runtime/MessageThread.h"
#include "runtime/WindowRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Keep instances behind a unique_ptr. The int constructor adds to the tally while the destructor
// subtracts for any instance, so a copy would pull the count too low. The tally is atomic because
// records are also made on posting threads.
struct Counted {
    static inline std::atomic<int> alive{0};
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
};

class WindowRegistryTest : public ::testing::Test {
protected:
    // The tally is static and outlives the fixture, so it restarts here; a record left by one test
    // would otherwise shift the counts of the next.
    void SetUp() override { Counted::alive = 0; }
    HeadlessLoop loop;
    // Must stay below loop: members are built in this order and the registry takes the loop in its
    // constructor. Destruction runs the other way round.
    WindowRegistry windows{loop};
};
} // namespace

TEST_F(WindowRegistryTest, PostDeliversOnTheLoopAndTheHandlerMayTakeThePayload)
{
    std::unique_ptr<Counted> kept;
    std::thread::id handledOn;
    const WindowHandle view = windows.Register([&](Message& m) {
        handledOn = std::this_thread::get_id();
        EXPECT_EQ(m.id.As<ReportViewMsg>(), ReportViewMsg::WM_METER_REPLY);
        kept = m.payload.Take<Counted>();
        return 0;
    });
    std::thread poster([&] {
        EXPECT_TRUE(windows.Post(view, Message(ReportViewMsg::WM_METER_REPLY, 1, 0,
                                               Payload(std::make_unique<Counted>(42)))));
    });
    // The join returns although the loop has not run, so Post cannot be waiting for the handler.
    poster.join();
    EXPECT_EQ(kept, nullptr); // nothing runs before the loop does
    loop.ProcessPending();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->value, 42);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(WindowRegistryTest, UndeliverableMessagesFreeTheirPayload)
{
    const WindowHandle gone = windows.Register([](Message&) { return 0; });
    windows.Unregister(gone);
    EXPECT_FALSE(windows.Post(gone, Message(ReportViewMsg::WM_METER_REPLY, 0, 0, Payload(std::make_unique<Counted>(1)))));
    EXPECT_FALSE(windows.Post(WindowHandle(), Message(ReportViewMsg::WM_METER_REPLY)));

    // Closed while the message was on its way.
    int handled = 0;
    const WindowHandle closing = windows.Register([&](Message&) { return ++handled; });
    ASSERT_TRUE(windows.Post(closing, Message(ReportViewMsg::WM_METER_REPLY, 0, 0, Payload(std::make_unique<Counted>(2)))));
    windows.Unregister(closing);
    loop.ProcessPending();
    EXPECT_EQ(handled, 0);
    // Covers both records: 1 from the refused Post and 2 from the queued message whose window
    // closed. Either one leaking would leave the tally above zero.
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(WindowRegistryTest, WindowMayCloseItselfInsideItsHandler)
{
    // Declared first because the handler captures it by reference, while Register returns the
    // handle afterwards. It is set before the loop runs the first message.
    WindowHandle self;
    int calls = 0;
    self = windows.Register([&](Message&) {
        ++calls;
        windows.Unregister(self);
        return 0;
    });
    windows.Post(self, Message(MeterWindowMsg::WM_CLOSE_METER_WINDOW));
    // Already queued when the first message closes the window, so it has to be dropped and calls
    // stays at 1.
    windows.Post(self, Message(MeterWindowMsg::WM_CLOSE_METER_WINDOW));
    loop.ProcessPending();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(windows.Exists(self));
}

TEST_F(WindowRegistryTest, SendFromAnotherThreadWaitsForTheHandlerAndGetsItsAnswer)
{
    std::atomic<bool> handlerDone{false};
    const WindowHandle frame = windows.Register([&](Message& m) {
        EXPECT_EQ(m.payload.Get<Counted>()->value, 5);
        handlerDone = true;
        return int64_t{77};
    });
    auto sent = std::async(std::launch::async, [&] {
        Message m(MainFrameMsg::WM_SHOW_METER_WINDOW, 3, 0, Payload(std::make_unique<Counted>(5)));
        int64_t answer = 0;
        const SendResult r = windows.Send(frame, m, &answer);
        // The window read the record during the message; the sender still has it.
        EXPECT_TRUE(handlerDone);
        EXPECT_NE(m.payload.Get<Counted>(), nullptr);
        return std::make_pair(r, answer);
    });
    // The handler runs on this thread, so the loop must keep turning while the sender waits;
    // calling sent.get() straight away would block both sides. The zero wait merely polls the
    // future.
    ASSERT_TRUE(loop.RunUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }, 10s));
    const auto [result, answer] = sent.get();
    EXPECT_EQ(result, SendResult::Handled);
    EXPECT_EQ(answer, 77);
}

TEST_F(WindowRegistryTest, SendThatGivesUpTakesItsPayloadBackAndTheWindowNeverSeesIt)
{
    int handled = 0;
    const WindowHandle frame = windows.Register([&](Message&) { return ++handled; });
    Message m(MainFrameMsg::WM_SHOW_METER_WINDOW, 0, 0, Payload(std::make_unique<Counted>(9)));
    // Nobody runs the loop: the bound passes.
    std::thread sender([&] { EXPECT_EQ(windows.Send(frame, m, nullptr, 100ms), SendResult::GaveUp); });
    sender.join();
    ASSERT_NE(m.payload.Get<Counted>(), nullptr);
    EXPECT_EQ(m.payload.Get<Counted>()->value, 9);
    // Had the abandoned message stayed in the queue, it would reach the handler now and raise
    // handled.
    loop.ProcessPending();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(Counted::alive, 1);
}

TEST_F(WindowRegistryTest, SendFromAMessageThreadGivesUpWhenThatThreadIsStopped)
{
    const WindowHandle frame = windows.Register([](Message&) { return 0; });
    std::promise<SendResult> outcome;
    std::atomic<bool> sending{false};
    MessageThread meter;
    ASSERT_TRUE(meter.Start([&](Message&) {
        Message m(MeterWindowMsg::WM_METER_DONE, 1, 0, Payload(std::make_unique<Counted>(1)));
        sending = true;
        // The 60 s bound is far beyond the 5 s granted to Join below, so it has to be the stop
        // request that ends this Send.
        outcome.set_value(windows.Send(frame, m, nullptr, 60s));
        EXPECT_NE(m.payload.Get<Counted>(), nullptr);
    }));
    meter.Post(Message(MeterMsg::WM_METER_MEASURE));
    // Holds the stop request back until the meter thread has taken its message and is about to
    // send; an earlier stop could end the thread before it sends at all.
    while (!sending)
        std::this_thread::sleep_for(1ms);
    // The user-interface thread waits for the meter instead of running its loop.
    meter.RequestStop();
    ASSERT_TRUE(meter.Join(5s));
    EXPECT_EQ(outcome.get_future().get(), SendResult::GaveUp);
}

TEST_F(WindowRegistryTest, SendOnTheLoopThreadCallsTheHandlerAtOnce)
{
    const WindowHandle view = windows.Register([](Message& m) { return m.w * 2; });
    Message m(ReportViewMsg::WM_VIEW_REFRESH, 21);
    int64_t answer = 0;
    // The loop is never turned in this test, so the answer 21 * 2 = 42 can come from a direct call
    // alone.
    EXPECT_EQ(windows.Send(view, m, &answer), SendResult::Handled);
    EXPECT_EQ(answer, 42);
    windows.Unregister(view);
    EXPECT_EQ(windows.Send(view, m, &answer), SendResult::NoWindow);
}

TEST_F(WindowRegistryTest, HandlesTravelAsMessageWords)
{
    const WindowHandle view = windows.Register([](Message&) { return 0; });
    const WindowHandle back = WindowHandle::FromWord(view.Word());
    EXPECT_EQ(back, view);
    EXPECT_TRUE(windows.Exists(back));
    // The zero word matches no window, even while one is registered.
    EXPECT_FALSE(windows.Exists(WindowHandle::FromWord(0)));
}
