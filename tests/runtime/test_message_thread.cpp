/*
 * Checks the life of a MessageThread: messages are handled in posting order, quitting takes its
 * turn in the queue, and a stop request interrupts a wait inside a handler. Counted payloads show
 * that a message which is refused or never handled still frees what it owns.
 */
#include "runtime/MessageThread.h"
#include "runtime/StopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {
struct Counted {
    // Atomic because payloads can be created on the test thread and destroyed on the message
    // thread. It is shared by the tests, so those that use it reset it first.
    static inline std::atomic<int> alive{0};
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
} // namespace

TEST(MessageThread, HandlesMessagesInOrderAndEndsOnQuit)
{
    std::mutex mutex;
    std::vector<int64_t> seen;
    std::atomic<bool> exited{false};
    MessageThread thread("test");
    ASSERT_TRUE(thread.Start(
        [&](Message& m) {
            std::lock_guard lock(mutex);
            seen.push_back(m.w);
        },
        [&] { exited = true; }));
    // A second Start is refused while the thread runs, and the first handler stays in place, as
    // the recorded values show.
    EXPECT_FALSE(thread.Start([](Message&) {}));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(thread.Post(Message(MeterMsg::WM_METER_POLL, i)));
    // Quit is queued behind the five messages, so all of them are handled before the thread ends.
    ASSERT_TRUE(thread.PostQuit());
    ASSERT_TRUE(thread.Join(5000ms));
    EXPECT_TRUE(exited);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST(MessageThread, PostAfterTheEndFailsAndFreesThePayload)
{
    Counted::alive = 0;
    MessageThread thread;
    ThreadId id = thread.Id();
    ASSERT_TRUE(thread.Start([](Message&) {}));
    ASSERT_TRUE(ThreadExists(id));
    thread.PostQuit();
    ASSERT_TRUE(thread.Join(5000ms));
    EXPECT_FALSE(ThreadExists(id));
    EXPECT_FALSE(thread.Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(std::make_unique<Counted>()))));
    EXPECT_FALSE(PostThreadMessage(id, Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(std::make_unique<Counted>()))));
    EXPECT_EQ(Counted::alive, 0);
}

TEST(MessageThread, MessagesLeftInTheQueueAtTheEndAreFreed)
{
    Counted::alive = 0;
    std::atomic<bool> release{false};
    {
        MessageThread thread;
        // The handler blocks on the first message until release is set, which keeps the quit and
        // the payload behind it in the queue while the count is checked. The flag is declared
        // outside the block so that it outlives the thread.
        ASSERT_TRUE(thread.Start([&](Message&) {
            while (!release)
                std::this_thread::sleep_for(1ms);
        }));
        thread.Post(Message(MeterMsg::WM_METER_POLL));
        thread.PostQuit();
        thread.Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(std::make_unique<Counted>())));
        EXPECT_EQ(Counted::alive, 1);
        release = true;
        thread.Join();
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(MessageThread, PostsByIdReachTheThreadAndItsStopEndsItsWaits)
{
    std::atomic<bool> waitEndedEarly{false};
    std::atomic<bool> started{false};
    MessageThread thread;
    ASSERT_TRUE(thread.Start([&](Message& m) {
        EXPECT_EQ(MessageThread::CurrentId(), thread.Id());
        if (m.id == MeterMsg::WM_METER_DELAY) {
            started = true;
            // SleepUnlessStopped returns false when a stop cuts the wait short. If the stop
            // arrives between setting started and this call, the token already carries it, so the
            // wait still ends early.
            waitEndedEarly = !SleepUnlessStopped(MessageThread::CurrentStopToken(), 60s);
        }
    }));
    ASSERT_TRUE(PostThreadMessage(thread.Id(), Message(MeterMsg::WM_METER_DELAY)));
    while (!started)
        std::this_thread::sleep_for(1ms);
    const auto before = std::chrono::steady_clock::now();
    thread.RequestStop();
    ASSERT_TRUE(thread.Join(5000ms));
    // The bound is far below the 60 second wait, so only an interrupted wait can meet it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_TRUE(waitEndedEarly);
    EXPECT_EQ(MessageThread::CurrentId(), 0u);
}
