/*
 * Checks the texts made from periods, durations, dates and times character for character, and the
 * conversion of a UTC time to local calendar time. Most tests build their input with one helper or
 * a table of rows and compare UTF-16 results. The locale and time zone tests change state of the
 * whole process, LC_TIME and TZ, through guard objects that restore it when they go out of scope.
 * Such a guard has to be a named local that outlives the calls it is meant to affect.
 */
#include "core/DateTimeText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/SystemTime.h"

namespace {

// Leaves the weekday at its default, so a test that cares about it sets it afterwards.
SystemTime At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0,
              uint16_t minute = 0, uint16_t second = 0, uint16_t ms = 0)
{
    SystemTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.milliseconds = ms;
    return t;
}

// The unit changes at exactly 60000 and 3600000 ms: 59999 is still given in seconds, 60000 is one
// minute. Each text starts with a space.
TEST(DateTimeText, PeriodText)
{
    const struct {
        float ms;
        std::u16string text;
    } rows[] = {
        {1500, u" 1.5 sec"},
        {2000, u" 2. sec"}, // the point stays
        {90000, u" 1.5 min"},
        {100, u" 0.1 sec"},
        {10000, u" 10. sec"},
        {0, u" 0. sec"},
        {59999, u" 59.999001 sec"}, // worked out in single precision
        {60000, u" 1. min"},
        {300000, u" 5. min"},
        {3600000, u" 1. hour"},
        {5400000, u" 1.5 hour"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PeriodText(row.ms), row.text) << row.ms;
}

// Below one second, negative values included, the text is plain milliseconds. Above that, hours
// and minutes appear only when needed: 3723250 ms is 1 h, 2 min, 3 s and 250 ms. Hours don't roll
// over into days, so 90061001 ms starts with 25. With no whole second left over, the milliseconds
// go too, as in 3600500.
TEST(DateTimeText, DurationText)
{
    const struct {
        int64_t ms;
        std::u16string text;
    } rows[] = {
        {0, u"0ms"},
        {250, u"250ms"},
        {999, u"999ms"},
        {1000, u"1"},
        {7000, u"7"},
        {65000, u"1:5"},
        {61005, u"1:1.5"}, // milliseconds are not padded
        {3723250, u"1:2:3.250"},
        {3600000, u"1:"},   // nothing follows when no whole second remains
        {3600500, u"1:"},
        {3660000, u"1:1:"},
        {60000, u"1:"},
        {90061001, u"25:1:1.1"},
        {-250, u"-250ms"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DurationText(row.ms), row.text) << row.ms;
}

TEST(DateTimeText, DateText)
{
    EXPECT_EQ(DateText(At(2024, 3, 5, 13, 5, 7, 5)), u"05/03/2024");
    EXPECT_EQ(DateText(At(1900, 1, 1)), u"01/01/1900");
    EXPECT_EQ(DateText(At(2024, 2, 29)), u"29/02/2024");
    EXPECT_EQ(DateText(At(2024, 12, 31)), u"31/12/2024");
}

// Invalid input gives an empty text, not an error. The check knows the calendar: 31 April fails,
// and so does 29 February in 2023, which isn't a leap year.
TEST(DateTimeText, NoTextWithoutAValidDate)
{
    const SystemTime invalid[] = {
        SystemTime{},          // never set
        At(1899, 12, 31),      // before 1900
        At(2024, 0, 5),        At(2024, 13, 5), At(2024, 4, 31), At(2023, 2, 29),
        At(2024, 3, 0),
        At(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), // an unset picker's -1 fields
    };
    for (const SystemTime& t : invalid) {
        EXPECT_EQ(DateText(t), u"") << t.year << "-" << t.month << "-" << t.day;
        EXPECT_EQ(LongDateText(t), u"") << t.year << "-" << t.month << "-" << t.day;
    }
    // The date is valid in these three, so the empty text comes from the time fields alone; hour
    // 24 and second 60 are both refused.
    EXPECT_EQ(TimeText(At(2024, 3, 5, 24, 0, 0)), u"");
    EXPECT_EQ(TimeText(At(2024, 3, 5, 12, 60, 0)), u"");
    EXPECT_EQ(TimeText(At(2024, 3, 5, 12, 0, 60)), u"");
}

TEST(DateTimeText, TimeTextInTheCLocale)
{
    // The digits after the point are a plain count of milliseconds, not a decimal fraction: 5 ms
    // gives .5, and 250 ms gives .250.
    EXPECT_EQ(TimeText(At(2024, 3, 5, 13, 5, 7, 5)), u"13:05:07.5");
    EXPECT_EQ(TimeText(At(2024, 3, 5, 13, 5, 7, 250)), u"13:05:07.250");
    EXPECT_EQ(TimeText(At(2024, 3, 5, 0, 0, 0, 0)), u"00:00:00.0");
    EXPECT_EQ(TimeText(At(2024, 3, 5, 23, 59, 59, 999)), u"23:59:59.999");
}

TEST(DateTimeText, LongDateTextNamesTheDayFromTheDate)
{
    SystemTime t = At(2024, 3, 5, 13, 5, 7);
    t.dayOfWeek = 6; // stale: 5 March 2024 is a Tuesday
    EXPECT_EQ(LongDateText(t), u"Tuesday, 5 March 2024");
    EXPECT_EQ(LongDateText(At(2000, 12, 25)), u"Monday, 25 December 2000");
    EXPECT_EQ(LongDateText(At(1900, 1, 1)), u"Monday, 1 January 1900");
    EXPECT_EQ(LongDateText(At(2024, 2, 29)), u"Thursday, 29 February 2024");
}

// Switches LC_TIME for one test and puts the previous one back.
class TimeLocale {
public:
    explicit TimeLocale(const char* name)
    {
        // With a null name setlocale only reports the current setting. The string is copied at
        // once because the next call may overwrite it.
        if (const char* current = std::setlocale(LC_TIME, nullptr))
            previous_ = current;
        // If the locale isn't installed, setlocale returns null and changes nothing, so a test
        // must check Active before it compares texts.
        active_ = std::setlocale(LC_TIME, name) != nullptr;
    }
    ~TimeLocale() { std::setlocale(LC_TIME, previous_.c_str()); }
    bool Active() const { return active_; }

private:
    std::string previous_ = "C";
    bool active_ = false;
};

TEST(DateTimeText, GermanLocaleNames)
{
    TimeLocale locale("de_DE.UTF-8");
    // scripts/deps.sh generates this locale.
    ASSERT_TRUE(locale.Active()) << "locale de_DE.UTF-8 is not installed";
    EXPECT_EQ(TimeText(At(2024, 3, 5, 13, 5, 7, 5)), u"13:05:07.5");
    EXPECT_EQ(LongDateText(At(2024, 3, 5)), u"Dienstag, 5 M\u00e4rz 2024");
    EXPECT_EQ(DateText(At(2024, 3, 5)), u"05/03/2024"); // fixed pattern in every locale
}

TEST(DateTimeText, UsEnglishLocaleTime)
{
    TimeLocale locale("en_US.UTF-8");
    // scripts/deps.sh generates this locale.
    ASSERT_TRUE(locale.Active()) << "locale en_US.UTF-8 is not installed";
    // The locale's own time text comes first and the milliseconds are added at its very end, here
    // after PM.
    EXPECT_EQ(TimeText(At(2024, 3, 5, 13, 5, 7, 5)), u"01:05:07 PM.5");
    EXPECT_EQ(LongDateText(At(2024, 3, 5)), u"Tuesday, 5 March 2024");
}

// Switches the process time zone for one test (TZ=UTC is the tests' default).
class TimeZone {
public:
    explicit TimeZone(const char* tz)
    {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* current = std::getenv("TZ"))
            previous_ = current;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ value; the destructor needs it for the same
        // reason.
        tzset();
    }
    ~TimeZone()
    {
        setenv("TZ", previous_.c_str(), 1);
        tzset();
    }

private:
    std::string previous_ = "UTC";
};

TEST(DateTimeText, LocalCalendarTime)
{
    // A POSIX rule that needs no zone database: one hour ahead of UTC, two from the last Sunday in
    // March to the last Sunday in October.
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    SystemTime summer = LocalCalendarTime(At(2024, 7, 1, 12, 0, 0, 250));
    EXPECT_EQ(summer, ([] {
                  SystemTime t = At(2024, 7, 1, 14, 0, 0, 250);
                  t.dayOfWeek = 1;
                  return t;
              }()));
    // One hour ahead carries 23:30 over into the next day, month and year, and the weekday is
    // worked out anew: 3 is Wednesday.
    SystemTime newYear = LocalCalendarTime(At(2024, 12, 31, 23, 30, 5, 1));
    EXPECT_EQ(newYear, ([] {
                  SystemTime t = At(2025, 1, 1, 0, 30, 5, 1);
                  t.dayOfWeek = 3;
                  return t;
              }()));
    // A time that was never set comes back unchanged instead of being shifted into some real date.
    EXPECT_EQ(LocalCalendarTime(SystemTime{}), SystemTime{});
}

} // namespace
