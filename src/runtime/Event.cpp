/*
 * Keeps one flag under a mutex: Set raises it and wakes the waiters, and a successful Wait takes
 * it down again in auto-reset mode.
 */
#include "runtime/Event.h"

Event::Event(Mode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // All waiters wake even in auto-reset mode; the first to take the mutex clears the flag and
    // the others go back to sleep.
    cv_.notify_all();
}

void Event::Reset()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::Wait(std::chrono::milliseconds timeout, std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // The flag is looked at last, so a set event still counts when a stop request or the time-out
    // comes too.
    if (!cv_.wait_for(lock, stop, timeout, [this] { return set_; }))
        return false;
    if (mode_ == Mode::AutoReset)
        set_ = false;
    return true;
}

bool Event::Wait(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    if (!cv_.wait(lock, stop, [this] { return set_; }))
        return false;
    if (mode_ == Mode::AutoReset)
        set_ = false;
    return true;
}
