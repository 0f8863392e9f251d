#pragma once
// A small single-threaded user-interface loop with timers, for tests and the command-line
// tool. The thread that constructs it (or last ran it) is the loop's thread.
#include "runtime/UiLoop.h"

#include <chrono>
#include <functional>
#include <memory>

class HeadlessLoop final : public UiLoop {
public:
    HeadlessLoop();
    ~HeadlessLoop() override;
    HeadlessLoop(const HeadlessLoop&) = delete;
    HeadlessLoop& operator=(const HeadlessLoop&) = delete;

    bool Post(Task task) override;
    bool IsLoopThread() const override;
    TimerId StartTimer(std::chrono::milliseconds interval, bool repeat, Task onTick) override;
    void StopTimer(TimerId timer) override;

    // Runs tasks and timers until Quit; answers the exit code.
    int Run();
    // Runs until `done` answers true (checked after every task and tick) or `timeout` passes or
    // Quit is called; answers the last value of `done`.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs for `duration` (or until Quit).
    void RunFor(std::chrono::milliseconds duration);
    // Runs the tasks already queued and the timers already due, without waiting.
    void ProcessPending();
    // Ends Run/RunUntil/RunFor; a later run starts afresh.
    void Quit(int exitCode = 0);
    // Ends the loop for good: later posts answer false, queued tasks are destroyed.
    void Shutdown();

private:
    struct State;
    std::unique_ptr<State> state_;
};
