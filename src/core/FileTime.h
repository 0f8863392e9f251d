#pragma once
// 64-bit file times: 100-nanosecond intervals since 1 January 1601 (UTC), the scale on which
// record timestamps are compared.
#include <cstdint>

struct SystemTime;

// Converts t (its day of the week is ignored) and answers true, or answers false when a field
// is out of range: year outside 1601..30827, month outside 1..12, a day the month does not have,
// hour >= 24, minute or second >= 60, milliseconds >= 1000.
bool SystemTimeToFileTime(const SystemTime& t, uint64_t& fileTime);

// The file time of t, or 0 when t cannot be converted.
uint64_t FileTimeOrZero(const SystemTime& t);

// The reverse, with the day of the week filled in; false beyond 30827-12-31 23:59:59.999.
bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& t);
