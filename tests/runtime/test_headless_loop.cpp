/*
 * Drives a HeadlessLoop on the test's own thread and checks its timers, tasks posted from another
 * thread, and the ways it ends. The waits use RunUntil with a generous limit, so they finish as
 * soon as the condition holds.
 */
#include "runtime/HeadlessLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(HeadlessLoop, RepeatingAndOneShotTimersTickUntilStopped)
{
    HeadlessLoop loop;
    int repeats = 0;
    int once = 0;
    // Declared before the timer starts because the callback captures it by reference and needs the
    // id to stop its own timer.
    UiLoop::TimerId repeating = 0;
    repeating = loop.StartTimer(10ms, true, [&] {
        if (++repeats == 3)
            loop.StopTimer(repeating);
    });
    loop.StartTimer(5ms, false, [&] { ++once; });
    // Waits for the ticks rather than a fixed time, which a busy machine may not give.
    EXPECT_TRUE(loop.RunUntil([&] { return repeats == 3 && once == 1; }, 5s));
    loop.RunFor(100ms); // neither timer ticks again
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(once, 1);
}

TEST(HeadlessLoop, TasksPostedFromOtherThreadsRunOnTheLoopThread)
{
    HeadlessLoop loop;
    std::atomic<int> ran{0};
    std::thread::id ranOn;
    std::thread other([&] {
        EXPECT_FALSE(loop.IsLoopThread());
        loop.Post([&] {
            ranOn = std::this_thread::get_id();
            ++ran;
        });
    });
    // The other thread has already ended when the loop starts to run, so the task must wait in the
    // queue until then.
    other.join();
    EXPECT_TRUE(loop.RunUntil([&] { return ran == 1; }, 5s));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(HeadlessLoop, QuitEndsRunWithItsCodeAndShutdownRefusesLaterPosts)
{
    HeadlessLoop loop;
    loop.StartTimer(5ms, false, [&] { loop.Quit(3); });
    EXPECT_EQ(loop.Run(), 3);
    loop.Shutdown();
    EXPECT_FALSE(loop.Post([] {}));
    // After Shutdown a refused timer is reported as id 0.
    EXPECT_EQ(loop.StartTimer(1ms, false, [] {}), 0u);
}

TEST(HeadlessLoop, RunUntilAnswersFalseWhenTheTimeRunsOut)
{
    HeadlessLoop loop;
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 30ms));
}
