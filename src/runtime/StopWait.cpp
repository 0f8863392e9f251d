#include "runtime/StopWait.h"

#include <condition_variable>
#include <mutex>

bool SleepUntilUnlessStopped(std::stop_token stop, std::chrono::steady_clock::time_point deadline)
{
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // Nothing but a stop ever wakes this cv, so the predicate is the stop itself.
    cv.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested() && std::chrono::steady_clock::now() >= deadline;
}

bool SleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds duration)
{
    return SleepUntilUnlessStopped(stop, std::chrono::steady_clock::now() + duration);
}
