#pragma once
// An event as threads signal each other with: auto-reset (one waiter is released, the event
// clears itself) or manual-reset (stays set until Reset). Waits are bounded and also end when
// the waiting thread is asked to stop.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

class Event {
public:
    enum class Mode { AutoReset, ManualReset };

    explicit Event(Mode mode = Mode::AutoReset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // The state without consuming it.
    bool IsSet() const;

    // True when the event was (or became) set within `timeout`; an auto-reset event is then
    // cleared. False on time-out or when `stop` is requested.
    bool Wait(std::chrono::milliseconds timeout, std::stop_token stop = {});
    // Waits without a time limit; false only when `stop` is requested.
    bool Wait(std::stop_token stop);

private:
    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    bool set_;
};
