/*
 * Converts between calendar records and 64-bit tick counts by way of a day number. Both directions
 * split the value into whole days since the first supported date and the time within the day; a
 * pair of inverse functions maps dates to day numbers relative to 1970, and a constant offset
 * moves these to the 1601 start.
 */
#include "core/FileTime.h"

#include "core/SystemTime.h"

namespace {

constexpr uint64_t kTicksPerMillisecond = 10000;
constexpr uint64_t kTicksPerDay = 86400000ull * kTicksPerMillisecond;
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, which puts the leap day last. For 1601-01-01, y becomes 1600,
    // era 4, yoe 0 and doy 306, so the result is 584388 + 306 - 719468 = -134774.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days counted so far in the 400-year era, so that dividing by 365 gives
    // the year even on the last day of a leap year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

const int64_t kEpochDays = DaysFromCivil(kFirstYear, 1, 1);

} // namespace

bool SystemTimeToFileTime(const SystemTime& t, uint64_t& fileTime)
{
    // Month comes before DaysInMonth, which indexes by it. The lower year limit keeps the day
    // difference below from going negative before its unsigned cast.
    if (t.year < kFirstYear || t.year > kLastYear || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour >= 24 || t.minute >= 60 ||
        t.second >= 60 || t.milliseconds >= 1000)
        return false;
    const auto days = static_cast<uint64_t>(DaysFromCivil(t.year, t.month, t.day) - kEpochDays);
    const uint64_t ms = ((uint64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
    fileTime = days * kTicksPerDay + ms * kTicksPerMillisecond;
    return true;
}

uint64_t FileTimeOrZero(const SystemTime& t)
{
    // Zero is also the true value of 1601-01-01 00:00, so callers cannot tell that moment from a
    // failure.
    uint64_t fileTime = 0;
    return SystemTimeToFileTime(t, fileTime) ? fileTime : 0;
}

bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& t)
{
    const uint64_t days = fileTime / kTicksPerDay;
    // Ticks below a millisecond are dropped, so a round trip can come back up to 9999 ticks lower.
    const uint64_t ms = (fileTime % kTicksPerDay) / kTicksPerMillisecond;
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(static_cast<int64_t>(days) + kEpochDays, y, m, d);
    // Tested before the first write, so t is unchanged on failure and the year fits its 16-bit
    // field.
    if (y > kLastYear)
        return false;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(m);
    t.day = static_cast<uint16_t>(d);
    // 1601-01-01 was a Monday.
    t.dayOfWeek = static_cast<uint16_t>((days + 1) % 7);
    t.hour = static_cast<uint16_t>(ms / 3600000);
    t.minute = static_cast<uint16_t>(ms / 60000 % 60);
    t.second = static_cast<uint16_t>(ms / 1000 % 60);
    t.milliseconds = static_cast<uint16_t>(ms % 1000);
    return true;
}
