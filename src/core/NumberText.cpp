// Small number-to-text helpers.
#include "core/NumberText.h"

#include <cmath>
#include <cstdio>

namespace {

std::u16string Ascii(const char* s)
{
    std::u16string out;
    // The step through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would
    // widen to 0xFFE9.
    for (; *s != '\0'; ++s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    return out;
}

std::u16string TrimmedFixed(double x)
{
    char buffer[400]; // "%f" of the largest double is 316 characters
    std::snprintf(buffer, sizeof buffer, "%f", x);
    std::u16string t = Ascii(buffer);
    // Zeros are cut only when there is a point, so "inf" and "nan" pass unchanged. 2.0 goes from
    // "2.000000" to "2.", and the two callers settle what becomes of the bare point.
    if (t.find(u'.') != std::u16string::npos) {
        const size_t last = t.find_last_not_of(u'0');
        t.erase(last + 1);
    }
    return t;
}

} // namespace

std::u16string ShortNumberText(double x, std::u16string_view separator)
{
    // Tested before the sign, so -0.05 gives "0" and not "-0".
    if (std::trunc(10.0 * x) == 0.0)
        return u"0";
    if (x < 0.0) {
        // Only magnitudes have a defined form; a sign in front keeps negative positions readable.
        return u"-" + ShortNumberText(-x, separator);
    }
    const double whole = std::trunc(x);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    std::u16string t = Ascii(buffer);
    double f = x - whole;
    // For an infinity, x - whole is NaN, which f == 0.0 does not catch; the isfinite test returns
    // "inf" or "nan" before digits are taken from it.
    if (!std::isfinite(x) || f == 0.0)
        return t;
    t.append(separator);
    for (int i = 0; i < 8; ++i) {
        const double digit = std::trunc(10.0 * f);
        t.push_back(static_cast<char16_t>(u'0' + static_cast<int>(digit)));
        // With f = 0.25, digit 2 leaves 0.5, digit 5 leaves 0, and the other six turns add zeros
        // that are trimmed below.
        f = 10.0 * f - digit;
    }
    const size_t last = t.find_last_not_of(u'0');
    t.erase(last == std::u16string::npos ? 0 : last + 1);
    const size_t first = t.find_first_not_of(u'0');
    t.erase(0, first == std::u16string::npos ? t.size() : first);
    return t;
}

std::u16string ShortNumberText(double x, char16_t separator)
{
    return ShortNumberText(x, std::u16string_view(&separator, 1));
}

std::u16string DecimalTextKeepPoint(double x)
{
    std::u16string t = TrimmedFixed(x);
    if (!t.empty() && t.back() == u'.')
        t.push_back(u'0');
    return t;
}

std::u16string DecimalTextTrimmed(double x)
{
    std::u16string t = TrimmedFixed(x);
    if (!t.empty() && t.back() == u'.')
        t.pop_back();
    return t;
}
