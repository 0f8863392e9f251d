// Fuzzes the RS232 meter's reading parser: the five bytes the meter answers to "TMR", at the
// short and the long measuring period, and the reading text's decimal value.
//
// No bytes may crash it. A text comes only from five bytes whose first four are digits, signs
// or points; at the long period a point stands before the last character. A value, when valid,
// is normalised and finite, and a plain decimal number reads as itself times 1E-5.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "meters/OzzelReading.h"

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool ReadingChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// An optional sign, digits with at most one point, and at least one digit; at most 12 digits,
// so a double holds it exactly enough.
bool PlainNumber(const std::string& text)
{
    size_t i = 0, digits = 0, points = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    for (; i < text.size(); ++i) {
        if (text[i] == '.')
            ++points;
        else if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else
            return false;
    }
    return digits > 0 && digits <= 12 && points <= 1;
}

void CheckValue(const std::u16string& text)
{
    const CGreat value = ozzel::ReadingValue(text);
    if (value.valid) {
        Check(std::isfinite(value.mantissa));
        Check(value.mantissa == 0.0 || (std::fabs(value.mantissa) >= 1.0 && std::fabs(value.mantissa) < 10.0));
        Check(!value.FormatFull().empty());
    }
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F)
            return;
        narrow.push_back(static_cast<char>(c));
    }
    if (!PlainNumber(narrow))
        return;
    Check(value.valid);
    const double expected = std::strtod(narrow.c_str(), nullptr) * 1e-5;
    Check(std::fabs(value.ToDouble() - expected) <= 1e-9 * std::fabs(expected) + 1e-300);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    for (bool longPeriod : {false, true}) {
        const auto text = ozzel::ReadingText(bytes, size, longPeriod);
        bool readable = size >= ozzel::kReadingLength;
        for (size_t i = 0; readable && i + 1 < ozzel::kReadingLength; ++i)
            readable = ReadingChar(bytes[i]);
        Check(text.has_value() == readable);
        if (!text)
            continue;
        Check(text->size() == ozzel::kReadingLength + (longPeriod ? 1 : 0));
        if (longPeriod)
            Check((*text)[ozzel::kReadingLength - 1] == u'.');
        CheckValue(*text);
    }
    // Any text, as far as it reads as a number.
    std::u16string whole;
    for (size_t i = 0; i < size && i < 64; ++i)
        whole.push_back(static_cast<char16_t>(data[i]));
    CheckValue(whole);
    return 0;
}
