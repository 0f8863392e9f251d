#include "meters/OzzelReading.h"

namespace ozzel {

namespace {
bool IsReadingChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
} // namespace

std::optional<std::u16string> ReadingText(const char* bytes, size_t count, bool longPeriod)
{
    if (count < kReadingLength)
        return std::nullopt;
    for (size_t i = 0; i + 1 < kReadingLength; ++i)
        if (!IsReadingChar(bytes[i]))
            return std::nullopt;
    std::u16string text;
    for (size_t i = 0; i < kReadingLength; ++i)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
    if (longPeriod)
        text.insert(text.size() - 1, 1, u'.');
    return text;
}

CGreat ReadingValue(const std::u16string& text)
{
    // The fifth character is not checked by the protocol: read the text as far as it is a
    // decimal number, so "1234x" counts as 1234.
    size_t end = 0;
    while (end < text.size() && (text[end] == u'+' || text[end] == u'-' || text[end] == u'.' ||
                                 (text[end] >= u'0' && text[end] <= u'9')))
        ++end;
    CGreat reading{std::u16string_view(text).substr(0, end)};
    CGreat unit;
    unit.mantissa = 1.0;
    unit.exponent = -5;
    unit.Normalise();
    return reading.Multiply(unit);
}

} // namespace ozzel
