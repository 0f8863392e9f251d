#pragma once
// The Ozzel meter's reading text: exactly five characters, the first four each a digit, "+",
// "-" or "."; the display unit is 1E-5 SI. At the long measuring period the meter gives one
// more digit, so the last character becomes a decimal.
#include "core/Great.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ozzel {

inline constexpr size_t kReadingLength = 5;
// Read time-outs above this mean the long (10 s) period, whose readings carry the extra digit.
inline constexpr unsigned kLongPeriodTimeoutMs = 6499;

// The reading text of five received bytes, or nothing when one of the first four characters
// is not a digit, "+", "-" or "." (the fifth is not checked). With `longPeriod` a "." is
// inserted before the last character ("+0123" becomes "+012.3").
std::optional<std::u16string> ReadingText(const char* bytes, size_t count, bool longPeriod);

// The susceptibility in SI of a reading text: the text as a decimal number (as far as it
// reads as one: sign, digits and points) times 1E-5. May be invalid (e.g. "+..1x").
CGreat ReadingValue(const std::u16string& text);

} // namespace ozzel
