#pragma once
// A calendar date and time in the eight 16-bit fields that records and reports keep
// (the same order as the Windows SYSTEMTIME record, which report files were designed around).
#include <cstdint>

struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0; // 0 = Sunday
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    bool operator==(const SystemTime&) const = default;

    // The current time in UTC, with milliseconds.
    static SystemTime NowUtc();
};
