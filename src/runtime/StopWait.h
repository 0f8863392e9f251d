#pragma once
// Waits that end as soon as their thread is asked to stop: no thread of this program sleeps
// through a quit.
#include <chrono>
#include <stop_token>

// Sleeps for `duration` unless `stop` is requested first; answers true when it slept in full.
bool SleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds duration);

// Sleeps until `deadline` unless `stop` is requested first; answers true when it was reached.
bool SleepUntilUnlessStopped(std::stop_token stop, std::chrono::steady_clock::time_point deadline);
