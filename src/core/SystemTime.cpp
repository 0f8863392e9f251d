/*
 * Reads the system clock once and splits its milliseconds since the epoch into whole seconds,
 * which gmtime_r turns into UTC calendar fields, and a remainder, so both parts belong to the same
 * instant.
 */
#include "core/SystemTime.h"

#include <chrono>
#include <ctime>

SystemTime SystemTime::NowUtc()
{
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    SystemTime t;
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    t.year = static_cast<uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    t.day = static_cast<uint16_t>(tm.tm_mday);
    t.hour = static_cast<uint16_t>(tm.tm_hour);
    t.minute = static_cast<uint16_t>(tm.tm_min);
    t.second = static_cast<uint16_t>(tm.tm_sec);
    t.milliseconds = static_cast<uint16_t>(ms % 1000);
    return t;
}
