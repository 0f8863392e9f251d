#pragma once
// Small number-to-text helpers used for positions, durations, counters and settings texts.
#include <string>
#include <string_view>

// Integer part, then (when there is a fraction) the separator and up to eight fraction digits
// taken one by one without rounding; leading and trailing zeros are dropped (0.5 gives ".5",
// 10.25 gives "10.25", 100 gives "100"). Values below 0.1 give "0". A negative value gives the
// text of its magnitude with a leading "-".
std::u16string ShortNumberText(double x, std::u16string_view separator);
std::u16string ShortNumberText(double x, char16_t separator);

// "%f" without trailing zeros, keeping one "0" after a bare point: 2.5 gives "2.5", 2 gives "2.0".
std::u16string DecimalTextKeepPoint(double x);
// "%f" without trailing zeros and without a bare point: 2 gives "2".
std::u16string DecimalTextTrimmed(double x);
