/*
 * Runs posted tasks and timers on whichever thread calls Run, RunUntil, RunFor or ProcessPending.
 * All of these go through RunOne, which takes one piece of work under the mutex and runs it with
 * the mutex free. Post, StartTimer and Quit change the shared state under that mutex and then wake
 * the loop. Starting a loop clears an earlier Quit, while Shutdown is final: later tasks and
 * timers are refused.
 */
#include "runtime/HeadlessLoop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kRecheck{5};

struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds interval;
    bool repeat = false;
    std::shared_ptr<UiLoop::Task> onTick;
};
} // namespace

struct HeadlessLoop::State {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<Task> tasks;
    std::map<TimerId, Timer> timers;
    TimerId nextTimer = 1;
    bool quit = false;
    bool shutDown = false;
    int exitCode = 0;
    std::thread::id loopThread = std::this_thread::get_id();

    // Runs one task or one due timer, waiting at most until `until`. False when nothing ran.
    bool RunOne(Clock::time_point until)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (quit || shutDown)
                return false;
            // Tasks go before timers, so a due timer waits until the queue is empty.
            if (!tasks.empty()) {
                Task task = std::move(tasks.front());
                tasks.pop_front();
                // Unlocked first, because the task may itself call Post or StopTimer, which take
                // the same mutex.
                lock.unlock();
                if (task)
                    task();
                return true;
            }
            auto next = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (next == timers.end() || it->second.due < next->second.due)
                    next = it;
            const Clock::time_point now = Clock::now();
            if (next != timers.end() && next->second.due <= now) {
                // This copy keeps the callback alive if it stops its own timer or the entry is
                // erased below.
                std::shared_ptr<Task> tick = next->second.onTick;
                // Counted from now, not from the old due time, so a late loop does not catch up: a
                // 10 ms timer reached at 35 is next due at 45.
                if (next->second.repeat)
                    next->second.due = now + next->second.interval;
                else
                    timers.erase(next);
                lock.unlock();
                (*tick)();
                return true;
            }
            if (now >= until)
                return false;
            Clock::time_point wake = until;
            if (next != timers.end() && next->second.due < wake)
                wake = next->second.due;
            // May also end early on a notification or for no reason; the loop then looks at
            // everything afresh.
            cv.wait_until(lock, wake);
        }
    }
};

HeadlessLoop::HeadlessLoop() : state_(std::make_unique<State>()) {}

HeadlessLoop::~HeadlessLoop()
{
    Shutdown();
}

bool HeadlessLoop::Post(Task task)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shutDown)
            return false;
        state_->tasks.push_back(std::move(task));
    }
    state_->cv.notify_all();
    return true;
}

bool HeadlessLoop::IsLoopThread() const
{
    std::lock_guard lock(state_->mutex);
    return state_->loopThread == std::this_thread::get_id();
}

UiLoop::TimerId HeadlessLoop::StartTimer(std::chrono::milliseconds interval, bool repeat, Task onTick)
{
    TimerId id;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shutDown)
            return 0;
        // Ids start at 1, so 0 can mean a refused timer.
        id = state_->nextTimer++;
        state_->timers[id] =
            Timer{Clock::now() + interval, interval, repeat, std::make_shared<Task>(std::move(onTick))};
    }
    state_->cv.notify_all();
    return id;
}

// A tick already under way is not waited for, and an unknown id does nothing.
void HeadlessLoop::StopTimer(TimerId timer)
{
    std::lock_guard lock(state_->mutex);
    state_->timers.erase(timer);
}

int HeadlessLoop::Run()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->loopThread = std::this_thread::get_id();
        state_->quit = false;
    }
    for (;;) {
        state_->RunOne(Clock::time_point::max());
        // The flags decide, not RunOne's result: a task that calls Quit still makes it return
        // true.
        std::lock_guard lock(state_->mutex);
        if (state_->quit || state_->shutDown)
            break;
    }
    std::lock_guard lock(state_->mutex);
    return state_->exitCode;
}

bool HeadlessLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // With a 12 ms timeout and nothing else happening, the condition is looked at after about 0,
    // 5, 10 and 12 ms.
    const Clock::time_point until = Clock::now() + timeout;
    {
        std::lock_guard lock(state_->mutex);
        state_->loopThread = std::this_thread::get_id();
        state_->quit = false;
    }
    for (;;) {
        // Called without the lock, so the condition may use the loop itself.
        if (done && done())
            return true;
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(state_->mutex);
            if (now >= until || state_->quit || state_->shutDown)
                break;
        }
        // Other threads may make `done` true without posting anything: look again soon.
        state_->RunOne(std::min(until, now + kRecheck));
    }
    return done && done();
}

void HeadlessLoop::RunFor(std::chrono::milliseconds duration)
{
    RunUntil({}, duration);
}

void HeadlessLoop::ProcessPending()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->loopThread = std::this_thread::get_id();
        state_->quit = false;
    }
    // Only what was queued when we started: tasks that post tasks cannot keep us here.
    size_t queued;
    {
        std::lock_guard lock(state_->mutex);
        // Timers count whether due or not, which only sets an upper bound: 2 tasks and 3 timers
        // allow at most 5 runs, and the loop below ends sooner when nothing is due.
        queued = state_->tasks.size() + state_->timers.size();
    }
    for (size_t i = 0; i < queued; ++i)
        if (!state_->RunOne(Clock::now()))
            break;
}

void HeadlessLoop::Quit(int exitCode)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
        state_->exitCode = exitCode;
    }
    state_->cv.notify_all();
}

void HeadlessLoop::Shutdown()
{
    std::deque<Task> dropped;
    std::map<TimerId, Timer> timers;
    {
        std::lock_guard lock(state_->mutex);
        state_->shutDown = true;
        dropped.swap(state_->tasks);
        timers.swap(state_->timers);
    }
    state_->cv.notify_all();
    // Destroyed outside the lock: a task's captures may post (and be refused) as they go.
}
