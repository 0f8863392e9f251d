/*
 * Runs jobs on a real worker thread and checks its life cycle: start, accept one job at a time,
 * signal completion, restart and destroy. A test sets a job, posts it with an argument, and waits
 * on the done event before it reads what the job wrote. Results cross threads through atomics, and
 * the waits have time limits, so a hung worker fails the test. Jobs that block do so on the
 * thread's stop token, which is how a restart can end them.
 */
#include "link/WorkerThread.h"
#include "runtime/StopWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WorkerThread, StartsOnceRunsJobsWhileIdleAndSignalsDone)
{
    WorkerThread worker("WorkerThread");
    EXPECT_TRUE(worker.noLoop());
    ASSERT_EQ(worker.StartThread(), 1);
    // A second start is refused with 0 and leaves the running thread alone.
    EXPECT_EQ(worker.StartThread(), 0);
    EXPECT_FALSE(worker.noLoop());
    EXPECT_TRUE(worker.queueReady());
    EXPECT_EQ(worker.state(), WorkerThread::kIdle);
    EXPECT_NE(worker.threadId(), 0u);

    std::atomic<int64_t> argument{0};
    std::atomic<int64_t> hookArgument{0};
    worker.SetJob([&](int64_t a) { argument = a; });
    // The hook gets the 9 registered with it, not the 41 posted to the job.
    worker.SetCompletionHook([&](int64_t a) { hookArgument = a; }, 9);
    ASSERT_EQ(worker.PostJob(41), 1);
    ASSERT_TRUE(worker.doneEvent().Wait(5s));
    EXPECT_EQ(argument, 41);
    EXPECT_EQ(hookArgument, 9);
    EXPECT_EQ(worker.state(), WorkerThread::kIdle);

    // Job and hook are cleared after every job.
    argument = 0;
    // The thread accepts a post with no job set and still signals done. Had the first lambda been
    // kept, argument would now be 5.
    ASSERT_EQ(worker.PostJob(5), 1);
    ASSERT_TRUE(worker.doneEvent().Wait(5s));
    EXPECT_EQ(argument, 0);
}

TEST(WorkerThread, RefusesJobsWhileBusyAndBeforeStart)
{
    WorkerThread worker("WorkerThread");
    worker.SetJob([](int64_t) {});
    EXPECT_EQ(worker.PostJob(0), 0);

    ASSERT_EQ(worker.StartThread(), 1);
    Event release;
    // The job blocks until release is set, and takes the stop token so that a stop request can end
    // the wait too.
    worker.SetJob([&](int64_t) { release.Wait(MessageThread::CurrentStopToken()); });
    ASSERT_EQ(worker.PostJob(0), 1);
    const auto deadline = Clock::now() + 5s;
    // PostJob only queues the job, so kRunning appears once the worker picks it up.
    while (worker.state() != WorkerThread::kRunning && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(worker.state(), WorkerThread::kRunning);
    EXPECT_EQ(worker.PostJob(0), 0);
    release.Set();
    ASSERT_TRUE(worker.doneEvent().Wait(5s));
    EXPECT_EQ(worker.state(), WorkerThread::kIdle);
}

TEST(WorkerThread, RestartEndsAJobThatWaitsAndComesBackReady)
{
    WorkerThread worker("WorkerThread");
    ASSERT_EQ(worker.StartThread(), 1);
    const ThreadId first = worker.threadId();
    std::atomic<bool> jobStarted{false};
    std::atomic<bool> jobSawStop{false};
    worker.SetJob([&](int64_t) {
        jobStarted = true;
        // SleepUnlessStopped returns false when the stop cut it short, so the negation records
        // that the job noticed the stop.
        jobSawStop = !SleepUnlessStopped(MessageThread::CurrentStopToken(), 60s);
    });
    ASSERT_EQ(worker.PostJob(0), 1);
    // The restart must meet the job waiting, not a job message still in the queue.
    const auto deadline = Clock::now() + 5s;
    while (!jobStarted && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(jobStarted);

    const auto start = Clock::now();
    ASSERT_EQ(worker.RestartThread(), 1);
    // The job would sleep 60 s by itself, so finishing within 2 s shows that the restart
    // interrupted it.
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(jobSawStop);
    EXPECT_EQ(worker.state(), WorkerThread::kIdle);
    EXPECT_NE(worker.threadId(), first);

    worker.DestroyThread();
    EXPECT_EQ(worker.state(), WorkerThread::kEnded);
    EXPECT_FALSE(worker.HasThread());
    EXPECT_EQ(worker.threadId(), 0u);
}
