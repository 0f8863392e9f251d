/*
 * Formats periods, durations and calendar records as UTF-16 text, and converts a stored UTC record
 * to local time. Numbers are printed as ASCII and widened; dates and times are range-checked,
 * copied into a C tm and formatted by the C library in wide characters. The checks have to come
 * first, since the helpers behind them index tables by month. Results depend on the process's
 * locale and time zone, but no state is kept here.
 */
#include "core/DateTimeText.h"

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <string_view>

#include "core/SystemTime.h"

namespace {

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string Number(uint64_t value)
{
    // The largest 64-bit value has 20 digits, so it fits with its terminator and the returned
    // length is the whole text.
    char buffer[24];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    return Widen(std::string_view(buffer, static_cast<std::size_t>(length)));
}

// wchar_t holds UTF-32 here; stored texts are UTF-16.
std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        // Code points above 0xFFFF need two UTF-16 units. For 0x1F600 the rest is 0xF600: its
        // upper bits 0x3D give 0xD83D, its lower ten bits 0x200 give 0xDE00.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The calendar conversions have no text for years before 1900 (a never-set record of zeros)
// nor for fields out of range.
bool HasValidDate(const SystemTime& t)
{
    // The month is tested before DaysInMonth is called, which would read outside its table for
    // month 0 or 13.
    return t.year >= 1900 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month);
}

bool HasValidTimeOfDay(const SystemTime& t)
{
    return t.hour < 24 && t.minute < 60 && t.second < 60;
}

// Day of the week (0 = Sunday) and of the year from the date itself: a stored dayOfWeek may be
// stale, and the long date must name the right day.
std::tm ToTm(const SystemTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = 0;
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day affects only the dates after
    // it. For 5 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 5 = 2522, and 2522 % 7 = 2, a
    // Tuesday.
    const int y = t.month < 3 ? t.year - 1 : t.year;
    tm.tm_wday = (y + y / 4 - y / 100 + y / 400 + kOffsets[t.month - 1] + t.day) % 7;
    tm.tm_yday = t.day - 1;
    for (int m = 1; m < t.month; ++m)
        tm.tm_yday += DaysInMonth(t.year, m);
    return tm;
}

// strftime in wide characters, so that the locale's month and day names arrive whatever its
// character set; follows the process's LC_TIME.
std::u16string Format(const wchar_t* pattern, const std::tm& tm)
{
    wchar_t buffer[256];
    // wcsftime answers 0 when the text does not fit, and the buffer's content is then unspecified;
    // using the returned length makes that an empty text.
    const std::size_t length = std::wcsftime(buffer, std::size(buffer), pattern, &tm);
    return ToUtf16(std::wstring_view(buffer, length));
}

// Counts of hours, minutes and seconds, then the milliseconds left, as in "1:2:3.250".
std::u16string ClockText(uint64_t rest)
{
    // From here on at least one whole second is left, so one of the parts below is written and the
    // text cannot stay empty. 3723250 gives 1 hour, leaving 123250; 2 minutes, leaving 3250; then
    // 3 seconds and 250 ms.
    if (rest < 1000)
        return Number(rest) + u"ms";

    std::u16string text;
    if (const uint64_t hours = rest / 3600000; hours > 0) {
        text += Number(hours) + u":";
        rest -= hours * 3600000;
    }
    if (const uint64_t minutes = rest / 60000; minutes > 0) {
        text += Number(minutes) + u":";
        rest -= minutes * 60000;
    }
    const uint64_t seconds = rest / 1000;
    if (seconds == 0)
        return text;
    text += Number(seconds);
    if (const uint64_t millis = rest % 1000; millis > 0)
        text += u"." + Number(millis);
    return text;
}

} // namespace

std::u16string PeriodText(float ms)
{
    float value;
    const char16_t* unit;
    // The limits are exclusive: exactly 60000 is already " 1. min". Any negative period is given
    // in seconds.
    if (ms < 60000.0f) {
        value = ms / 1000.0f;
        unit = u"sec";
    } else if (ms < 3600000.0f) {
        value = ms / 60000.0f;
        unit = u"min";
    } else {
        value = ms / 3600000.0f;
        unit = u"hour";
    }
    char buffer[64];
    const int printed = std::snprintf(buffer, sizeof buffer, " %f", static_cast<double>(value));
    std::string_view number(buffer, static_cast<std::size_t>(printed));
    // "%f" prints six decimals, so the trimming stops at the decimal point at the latest and
    // cannot eat zeros of the whole part: " 20.000000" becomes " 20.".
    while (!number.empty() && number.back() == '0')
        number.remove_suffix(1);
    return Widen(number) + u" " + unit;
}

// The sign is removed in unsigned arithmetic, because negating the smallest int64_t as a signed
// number would overflow.
std::u16string DurationText(int64_t ms)
{
    // Only a time of day from an unset picker comes here negative.
    if (ms < 0)
        return u"-" + ClockText(0 - static_cast<uint64_t>(ms));
    return ClockText(static_cast<uint64_t>(ms));
}

std::u16string DateText(const SystemTime& time)
{
    if (!HasValidDate(time))
        return {};
    return Format(L"%d/%m/%Y", ToTm(time));
}

std::u16string TimeText(const SystemTime& time)
{
    if (!HasValidTimeOfDay(time))
        return {};
    // The date fields stay zero, so a record with a valid time but no valid date still gets its
    // text.
    std::tm tm{};
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    return Format(L"%X", tm) + u"." + Number(time.milliseconds);
}

std::u16string LongDateText(const SystemTime& time)
{
    if (!HasValidDate(time))
        return {};
    return Format(L"%A, %-d %B %Y", ToTm(time));
}

SystemTime LocalCalendarTime(const SystemTime& utc)
{
    if (!HasValidDate(utc) || !HasValidTimeOfDay(utc))
        return utc;
    std::tm tm = ToTm(utc);
    // timegm reads the fields as UTC; mktime would take them as local time and the zone offset
    // would be lost.
    const std::time_t seconds = timegm(&tm);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return utc;
    SystemTime out;
    out.year = static_cast<uint16_t>(local.tm_year + 1900);
    out.month = static_cast<uint16_t>(local.tm_mon + 1);
    out.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.day = static_cast<uint16_t>(local.tm_mday);
    out.hour = static_cast<uint16_t>(local.tm_hour);
    out.minute = static_cast<uint16_t>(local.tm_min);
    out.second = static_cast<uint16_t>(local.tm_sec);
    // time_t counts whole seconds, so the milliseconds are carried over from the input.
    out.milliseconds = utc.milliseconds;
    return out;
}
