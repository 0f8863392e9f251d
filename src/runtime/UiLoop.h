#pragma once
// The user-interface loop that windows live on. The Qt application binds it to its event
// queue; tests and the command-line tool use HeadlessLoop.
#include <chrono>
#include <cstdint>
#include <functional>

class UiLoop {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t; // 0 = none

    virtual ~UiLoop() = default;

    // Runs `task` on the loop's thread later (from any thread); false once the loop has ended.
    virtual bool Post(Task task) = 0;
    // True on the loop's thread.
    virtual bool IsLoopThread() const = 0;
    // A timer whose ticks run on the loop's thread, every `interval` or once. Any thread may
    // start and stop timers; a stopped timer never ticks again.
    virtual TimerId StartTimer(std::chrono::milliseconds interval, bool repeat, Task onTick) = 0;
    virtual void StopTimer(TimerId timer) = 0;
};
