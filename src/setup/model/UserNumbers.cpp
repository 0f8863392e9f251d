/*
 * Converts between the text of a box and a double under the user's decimal mark. Reading trims the
 * blanks, turns the mark into a point, lets through only the characters of a number and hands them
 * to std::from_chars, which ignores the locale. Writing formats with std::to_chars and then puts
 * the mark back in.
 */
#include "setup/model/UserNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/NumberFormat.h"

namespace
{

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\u00a0';
}

std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::u16string UserDecimalMark()
{
    CNumberFormat format;
    format.LoadFromLocale();
    // A locale without a mark falls back to the point.
    return format.decimalMark[0] ? std::u16string(format.decimalMark) : std::u16string(u".");
}

std::u16string WithDecimalPoint(std::u16string_view text, std::u16string_view decimalMark)
{
    std::u16string out(text);
    if (decimalMark.empty() || decimalMark == u".")
        return out;
    // The search resumes just past the point put in. With a "," mark "1,2,3" becomes "1.2.3",
    // which the parser then refuses.
    for (size_t at = out.find(decimalMark); at != std::u16string::npos; at = out.find(decimalMark, at + 1))
        out.replace(at, decimalMark.size(), u".");
    return out;
}

bool ParseUserNumber(std::u16string_view text, std::u16string_view decimalMark, double& value)
{
    const std::u16string plain = WithDecimalPoint(Trimmed(text), decimalMark);
    // Only the characters of a plain number reach the converter; it reads no grouping.
    std::string narrow;
    narrow.reserve(plain.size());
    for (char16_t c : plain) {
        // This also keeps out "inf" and "nan", which std::from_chars would accept, and makes the
        // cast to char lossless.
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // std::from_chars takes a leading minus but no plus.
    if (first != last && *first == '+')
        ++first;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // Text left over counts as a failure: "1.2.3" stops at the second point. The output is written
    // only after this test, so a failed parse leaves the caller's number alone.
    if (error != std::errc() || end != last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

double UserNumberOrZero(std::u16string_view text, std::u16string_view decimalMark)
{
    double value = 0.0;
    return ParseUserNumber(text, decimalMark, value) ? value : 0.0;
}

// A value counts as single precision if a round trip through float gives it back. The range is
// tested first, because casting a double beyond float's range is undefined.
std::u16string UserNumberText(double value, std::u16string_view decimalMark)
{
    if (value == 0.0)
        return u"0";
    char buffer[40];
    // A single-precision constant (such as a sensor's container default) shows as it was
    // written, without the digits its widening to double added; anything else with twelve.
    const bool isSingle = std::fabs(value) <= std::numeric_limits<float>::max() &&
                          static_cast<double>(static_cast<float>(value)) == value;
    const auto [end, error] =
        isSingle ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                                 std::chars_format::general)
                 : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    std::u16string out;
    if (error != std::errc())
        return out;
    for (const char* p = buffer; p != end; ++p) {
        if (*p == '.')
            out += decimalMark.empty() ? std::u16string_view(u".") : decimalMark;
        else
            out.push_back(static_cast<char16_t>(*p));
    }
    return out;
}

bool EndsWithDecimalMark(std::u16string_view text, std::u16string_view decimalMark)
{
    text = Trimmed(text);
    return text.ends_with(u".") || (!decimalMark.empty() && text.ends_with(decimalMark));
}
