#pragma once
// Texts of periods, durations and stored dates and times. The calendar forms follow the
// process's LC_TIME (set it at start-up with setlocale(LC_TIME, "")); this file is the one
// place where the program's date and time patterns meet the C library.
#include <cstdint>
#include <string>

struct SystemTime;

// A protocol period as " %f" of seconds, minutes or hours with the trailing zeros removed,
// a space and the unit: 1500 gives " 1.5 sec", 2000 gives " 2. sec", 90000 gives " 1.5 min".
std::u16string PeriodText(float ms);

// Milliseconds as a clock-like text: 250 gives "250ms", 3723250 gives "1:2:3.250",
// 65000 gives "1:5", 3600000 gives "1:". A negative duration gets a leading '-'.
std::u16string DurationText(int64_t ms);

// "%d/%m/%Y" of the stored date: "05/03/2024".
std::u16string DateText(const SystemTime& time);
// The locale's time ("%X") and "." with the milliseconds, not padded: "13:05:07.5". Only the
// time-of-day fields are read.
std::u16string TimeText(const SystemTime& time);
// The long date, "%A, %d %B %Y" in the locale's names, day without a leading zero:
// "Tuesday, 5 March 2024". The stored dayOfWeek is not read: the day follows from the date.
// Date texts are empty for a record that holds no valid date (a year before 1900, such as a
// never-set record of zeros, or a month or day out of range); the time text is empty for an
// hour, minute or second out of range.
std::u16string LongDateText(const SystemTime& time);

// A stored UTC time turned into the system time zone's calendar time (milliseconds kept).
// A record without a valid date comes back unchanged.
SystemTime LocalCalendarTime(const SystemTime& utc);
