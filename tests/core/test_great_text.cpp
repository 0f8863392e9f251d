// CGreat text forms, compared character for character.
#include <gtest/gtest.h>

#include <string>

#include "core/Great.h"

namespace {

// Sets the fields directly, so a test can hold forms the converting constructor might not produce.
// The value is mantissa times ten to the exponent: Raw(1.25, 2) is 125. The default digits and
// resolution are those a CGreat built from a double has.
CGreat Raw(double mantissa, int64_t exponent, int64_t maxDigits = 8, int64_t resolution = -10)
{
    CGreat g;
    g.mantissa = mantissa;
    g.exponent = exponent;
    g.maxDigits = maxDigits;
    g.resolutionExponent = resolution;
    g.valid = true;
    return g;
}

// Keeps one char per UTF-16 unit, which is enough for the ASCII texts compared here and makes
// failures readable.
std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

TEST(GreatText, Plain)
{
    // Digits past the limit are cut, not rounded: 0.00123456789 at eight decimals ends in 456,
    // where rounding would give 457.
    EXPECT_EQ(Narrow(Raw(1.23456789012, -3).FormatPlain()), "0.00123456");
    EXPECT_EQ(Narrow(CGreat(12345.678).FormatPlain()), "12345.67800000");
    EXPECT_EQ(Narrow(CGreat(-0.5).FormatPlain()), "-0.50000000");
    EXPECT_EQ(Narrow(Raw(2.5, 0, 3).FormatPlain()), "2.500");
    // With no decimals allowed the point stays.
    EXPECT_EQ(Narrow(Raw(2.5, 0, 0).FormatPlain()), "2.");
    EXPECT_EQ(Narrow(CGreat(7).FormatPlain()), "7.00000000");
    EXPECT_EQ(Narrow(Raw(0, 3).FormatPlain()), "0.00000000");
}

TEST(GreatText, Full)
{
    EXPECT_EQ(Narrow(Raw(2.5, 0, 3).FormatFull()), "2.500");
    EXPECT_EQ(Narrow(CGreat(0.5).FormatFull()), "0.50000000");
    EXPECT_EQ(Narrow(Raw(1.25, 2, 1).FormatFull()), "125.0");
}

// Unlike the plain form, this one rounds, so 9.9996 becomes 10.000. An exponent of zero is left
// out. The precision is checked before the value, so even a zero with 40 digits is refused; 32 is
// the largest accepted.
TEST(GreatText, Scientific)
{
    struct Case {
        CGreat value;
        unsigned digits;
        const char* text;
    };
    CGreat belowResolution(0.5);
    // The value 0.5 has exponent -1, which lies below a resolution exponent of 0, so it is shown
    // as zero.
    belowResolution.resolutionExponent = 0;
    const Case cases[] = {
        {Raw(9.9996, -5), 3, "10.000e-5"}, // no renormalisation after rounding
        {Raw(2.5, -5), 2, "2.50e-5"},
        {Raw(2.5, 0), 2, "2.50"},
        {CGreat(0.5), 2, "5.00e-1"},
        {CGreat(-0.0125), 3, "-1.250e-2"},
        {CGreat(12345), 1, "1.2e4"},
        {belowResolution, 2, "0"},
        {Raw(2.5, 0, 0), 2, "0"},
        {Raw(0, 0), 2, "0"},
        {Raw(2.5, 0), 32, "2.50000000000000000000000000000000"},
        {Raw(2.5, 0), 33, "Invalid precision"},
        {Raw(0, 0), 40, "Invalid precision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Narrow(c.value.FormatScientific(c.digits)), c.text);
    }
}

// Shifts the point to the requested exponent and then cuts: 1234.5 at exponent 3 is 1.2345, shown
// as 1.23. At exponent 4, 12.5 is 0.00125 and loses its last two digits. A target of 0 gets no
// suffix.
TEST(GreatText, FixedExponent)
{
    struct Case {
        CGreat value;
        int64_t target;
        unsigned digits;
        const char* text;
    };
    const Case cases[] = {
        {CGreat(1234.5), 3, 2, "1.23e3"},
        {CGreat(0.0123), 0, 3, "0.012"},
        {CGreat(0.0123), -3, 1, "12.3e-3"},
        {CGreat(-1234.5), 3, 2, "-1.23e3"},
        {CGreat(12.5), 4, 3, "0.001e4"},   // zeros put in front of a short integer part
        {Raw(1.2345, 3, 2), 0, 5, "1234.50"}, // maxDigits is the smaller limit
        {CGreat(1.5), -8, 3, "150000000.0e-8"}, // one decimal left: not cut
        {CGreat(0.0), 2, 3, "0"},
        {CGreat(1234.5), 3, 33, "Invalid precision"},
        {CGreat(1234.5), 2000000000, 3, "0.000e2000000000"},
        {CGreat(1.5), -3, 2, "1500.00e-3"},
        {CGreat(1.5), -5000, 2, "Invalid precision"}, // would be a 5000-digit text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Narrow(c.value.FormatFixedExponent(c.target, c.digits)), c.text);
    }
}

// The exponent is a multiple of three, which leaves one to three digits before the point:
// 12345.678 is 12.345678e3 and is cut to 12.34. The character limit counts the point as well, so
// 123.456789 stops after eight characters at 123.4567.
TEST(GreatText, Engineering)
{
    struct Case {
        CGreat value;
        unsigned digits;
        const char* text;
    };
    const Case cases[] = {
        {CGreat(0.5), 3, "500.000e-3"},
        {CGreat(0.000123), 2, "123.00e-6"},
        {CGreat(123.45), 3, "123.450"},
        {CGreat(12345.678), 2, "12.34e3"},
        {CGreat(-0.02), 1, "-20.0e-3"},
        {CGreat(0.0), 3, "0.000"},
        {CGreat(0.0), 9, "0.000000"},
        {CGreat(0.0), 0, "0."},
        {CGreat(1e-12), 3, "0.000"},         // rounds away at the resolution
        {CGreat(123456.789), 3, "123.456e3"},
        {CGreat(123456.789), 6, "123.4567e3"}, // cut to maxDigits characters
        {CGreat(1234), 2, "1.23e3"},
        {CGreat(7), 2, "7.00"},               // integer resolution: one digit, then padding
        {Raw(1.23456789012, 0, 8, -3), 5, "1.23500"}, // digits beyond the resolution are gone
        {CGreat(2e-10), 3, "200.000e-12"},
        {Raw(1.23456, -10, 20, -12), 10, "123.2000000000e-12"}, // padding taken from X
        {CGreat(1.0), 33, "Invalid precision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Narrow(c.value.FormatEngineering(c.digits)), c.text);
    }
}

// Style 0 is engineering, 1 the rounded integer, 2 the fixed exponent and 3 the truncated integer,
// so -2.7 gives -3 under style 1 but -2 under style 3. Numbers outside these, such as 4 and -1,
// fall back to the plain form.
TEST(GreatText, NotationDispatch)
{
    const CGreat v(-2.7);
    // The exponent argument -4 has no effect here; the engineering form picks its own.
    EXPECT_EQ(FormatNotation(v, 0, -4, 4), v.FormatEngineering(4));
    EXPECT_EQ(Narrow(FormatNotation(v, 0, -4, 4)), "-2.7000");
    EXPECT_EQ(Narrow(FormatNotation(v, 1, 0, 0)), "-3");
    EXPECT_EQ(Narrow(FormatNotation(CGreat(1234.5), 2, 3, 2)), "1.23e3");
    EXPECT_EQ(Narrow(FormatNotation(v, 3, 0, 0)), "-2");
    EXPECT_EQ(Narrow(FormatNotation(Raw(9, 17), 3, 0, 0)),
              "900000000000000000");
    EXPECT_EQ(FormatNotation(v, 4, 0, 0), v.FormatPlain());
    EXPECT_EQ(FormatNotation(v, -1, 0, 0), v.FormatPlain());
    EXPECT_EQ(FormatNotation(v, NotationStyle::Scientific, 0, 2), v.FormatScientific(2));
}

} // namespace
