// CGreat text forms: plain, full, scientific, fixed exponent, engineering and the dispatcher.
//
// These texts end up in tables, exports and files, so each rule is followed to the letter,
// including the odd ones (cutting without rounding, no renormalisation after rounding).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/Great.h"

namespace {

constexpr unsigned kMaxPrecision = 33;
constexpr int64_t kMostNegativeTarget = 4096;
// Decimals beyond this add nothing to a double (the longest exact expansion is about 1075
// digits) and would only make giant texts; printf treats a negative precision as omitted.
constexpr int64_t kMaxDecimals = 1100;

std::u16string InvalidPrecision()
{
    return u"Invalid precision";
}

std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// "%.*f" of x.
std::string Fixed(double x, int64_t decimals)
{
    const int precision = static_cast<int>(std::clamp<int64_t>(decimals, -1, kMaxDecimals));
    char small[128];
    const int n = std::snprintf(small, sizeof small, "%.*f", precision, x);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", precision, x);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string ExponentSuffix(int64_t e)
{
    return "e" + std::to_string(e);
}

// The first `count` characters of s, as a left cut that treats a negative count as zero.
void CutTo(std::string& s, int64_t count)
{
    if (count < 0)
        count = 0;
    if (static_cast<uint64_t>(count) < s.size())
        s.resize(static_cast<size_t>(count));
}

// Digits of |x| rounded to `places` decimals (negative: to the left of the point), in the
// fixed-point digit convention of the C library's fcvt: no sign, no point, no leading zeros;
// value = 0.D * 10^decimalPoint. A value that rounds to zero gives an empty string.
std::string FixedPointDigits(double x, int64_t places, int64_t& decimalPoint)
{
    x = std::fabs(x);
    std::string text;
    int64_t shift = 0;
    if (places >= 0) {
        text = Fixed(x, places);
    } else {
        shift = std::min<int64_t>(-places, 400);
        double p = 1.0;
        for (int64_t i = 0; i < shift; ++i)
            p *= 10.0;
        text = Fixed(x / p, 0);
    }
    const size_t point = text.find('.');
    const int64_t integerDigits =
        static_cast<int64_t>(point == std::string::npos ? text.size() : point);
    if (point != std::string::npos)
        text.erase(point, 1);
    const size_t first = text.find_first_not_of('0');
    if (first == std::string::npos) {
        decimalPoint = -places;
        return {};
    }
    decimalPoint = integerDigits - static_cast<int64_t>(first) + shift;
    return text.substr(first);
}

// The zero rule shared by the scientific and fixed-exponent forms.
bool ShowsAsZero(const CGreat& g)
{
    const double scaled = static_cast<double>(g.maxDigits) * g.mantissa;
    return std::trunc(scaled) == 0.0 || g.maxDigits <= 0 || g.exponent < g.resolutionExponent;
}

int64_t PlainDecimals(int64_t exponent)
{
    return exponent >= 0 ? 8 : 8 - exponent;
}

} // namespace

std::u16string CGreat::FormatPlain() const
{
    std::string t = Fixed(ToDouble(), PlainDecimals(exponent));
    const size_t point = t.find('.');
    if (point != std::string::npos && static_cast<int64_t>(t.size() - point - 1) > maxDigits)
        CutTo(t, static_cast<int64_t>(point) + 1 + maxDigits);
    return Widen(t);
}

std::u16string CGreat::FormatFull() const
{
    return Widen(Fixed(ToDouble(), maxDigits));
}

std::u16string CGreat::FormatScientific(unsigned digits) const
{
    if (digits >= kMaxPrecision)
        return InvalidPrecision();
    if (ShowsAsZero(*this))
        return u"0";
    // No renormalisation after rounding: 9.9996 with three digits stays 10.000.
    std::string t = Fixed(mantissa, digits);
    if (exponent != 0)
        t += ExponentSuffix(exponent);
    return Widen(t);
}

std::u16string CGreat::FormatFixedExponent(int64_t target, unsigned digits) const
{
    if (digits >= kMaxPrecision)
        return InvalidPrecision();
    if (ShowsAsZero(*this))
        return u"0";
    // A large negative target makes a text of about -target digits; a target read from a
    // damaged file could ask for gigabytes.
    if (target < -kMostNegativeTarget)
        return InvalidPrecision();

    std::string t = Fixed(ToDouble(), PlainDecimals(exponent));
    const bool negative = !t.empty() && t.front() == '-';
    if (negative)
        t.erase(0, 1);
    size_t k = t.find('.');
    if (k == std::string::npos) // not a number: no point to move
        k = t.size();
    t.erase(std::remove(t.begin(), t.end(), '.'), t.end());

    const int64_t kk = static_cast<int64_t>(k);
    int64_t q = 0;
    if (target > 0) {
        // At most 32 decimals survive the cut below, so padding beyond 64 zeros changes
        // nothing in the text but its cost.
        if (kk < target)
            t.insert(0, static_cast<size_t>(std::min<int64_t>(target - kk, 64)), '0');
        else
            q = kk - target;
    } else {
        q = kk - target;
        if (q >= static_cast<int64_t>(t.size()))
            t.append(static_cast<size_t>(q + 1) - t.size(), '0');
    }
    t.insert(static_cast<size_t>(q), 1, '.');

    const size_t nonZero = t.find_first_not_of('0');
    t.erase(0, nonZero == std::string::npos ? t.size() : nonZero);
    if (!t.empty() && t.front() == '.')
        t.insert(0, 1, '0');

    const int64_t keep = std::min<int64_t>(maxDigits, digits);
    const size_t h = t.find('.');
    if (h != std::string::npos) {
        const int64_t length = static_cast<int64_t>(t.size());
        const int64_t hh = static_cast<int64_t>(h);
        if (length - hh > keep && hh < length - 2)
            CutTo(t, hh + keep + 1);
    }

    if (negative)
        t.insert(0, 1, '-');
    if (target != 0)
        t += ExponentSuffix(target);
    return Widen(t);
}

std::u16string CGreat::FormatEngineering(unsigned digits) const
{
    if (digits >= kMaxPrecision)
        return InvalidPrecision();
    const int64_t places = static_cast<int64_t>(digits);
    const double x = ToDouble();
    std::string d = "0.";
    if (!std::isfinite(x)) {
        d = Fixed(x, 0); // "nan", "inf" and their signed forms
    } else if (x != 0.0) {
        int64_t e = 0;
        std::string digitString = FixedPointDigits(x, -resolutionExponent, e);
        if (!digitString.empty()) {
            d = std::move(digitString);
            int64_t b = 0;
            int64_t c = 0;
            std::string extra; // digits beyond the resolution, for a short D
            if (e == 0) {
                b = 3;
                c = -3;
            } else if (e > 0) {
                c = 3 * (e / 3);
                b = e - c;
                if (b == 0) {
                    b = 3;
                    c -= 3;
                }
            } else {
                c = 3 * (e / 3); // division truncates toward zero
                b = e - c;
                if (b == 0) {
                    int64_t ignored = 0;
                    extra = FixedPointDigits(x, places + 3, ignored);
                    if (extra.size() > 3)
                        extra.erase(0, extra.size() - 3);
                }
                b += 3;
                c -= 3;
            }

            const auto length = static_cast<int64_t>(d.size());
            if (b < length) {
                if (b + places > length)
                    d.append(static_cast<size_t>(b + places - length), '0');
                else
                    d.resize(static_cast<size_t>(b + places));
                if (places > 0)
                    d.insert(static_cast<size_t>(b), 1, '.');
            } else {
                const int64_t need = b - length + 1;
                if (static_cast<int64_t>(extra.size()) > need)
                    d += extra.substr(0, static_cast<size_t>(need));
                else
                    d.append(static_cast<size_t>(need), '0');
                d.insert(static_cast<size_t>(b), 1, '.');
            }

            const size_t point = d.find('.');
            if (point != std::string::npos) {
                const size_t after = d.size() - point - 1;
                if (after < digits)
                    d.append(digits - after, '0');
            }
            if (static_cast<int64_t>(d.size()) > maxDigits)
                CutTo(d, maxDigits);
            if (!d.empty() && d.front() == '.')
                d.insert(0, 1, '0');
            if (x < 0)
                d.insert(0, 1, '-');
            if (c != 0)
                d += ExponentSuffix(c);
        }
    }
    if (d == "0.") {
        d.append(digits, '0');
        if (static_cast<int64_t>(d.size()) > maxDigits)
            CutTo(d, maxDigits);
    }
    return Widen(d);
}

std::u16string FormatNotation(const CGreat& value, int style, int64_t targetExponent,
                              unsigned digits)
{
    switch (style) {
    case static_cast<int>(NotationStyle::Engineering):
        return value.FormatEngineering(digits);
    case static_cast<int>(NotationStyle::Scientific):
        return value.FormatScientific(digits);
    case static_cast<int>(NotationStyle::FixedExponent):
        return value.FormatFixedExponent(targetExponent, digits);
    case static_cast<int>(NotationStyle::Integer):
        return Widen(std::to_string(value.ToInteger()));
    default:
        return value.FormatPlain();
    }
}
