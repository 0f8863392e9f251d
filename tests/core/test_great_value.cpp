// CGreat construction, normalisation, arithmetic, ordering and conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/Great.h"

namespace {

// Fills the fields directly and never calls Normalise, so a test can start from mantissa 123 with
// exponent 0, a NaN still marked valid, or an exponent beyond 60. valid is set to true whatever
// the numbers are, so a case that needs an invalid operand must clear it afterwards.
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

// The mantissa may differ by 1e-12 to absorb rounding, but exponent and valid must match exactly.
// The precision fields are not compared. A NaN mantissa would fail EXPECT_NEAR, so the NaN cases
// check valid on their own.
void ExpectValue(const CGreat& g, double mantissa, int64_t exponent, bool valid)
{
    EXPECT_NEAR(g.mantissa, mantissa, 1e-12);
    EXPECT_EQ(g.exponent, exponent);
    EXPECT_EQ(g.valid, valid);
}

TEST(GreatConstruction, DefaultIsInvalidZero)
{
    const CGreat g;
    EXPECT_EQ(g.mantissa, 0.0);
    EXPECT_EQ(g.exponent, 0);
    EXPECT_FALSE(g.valid);
    EXPECT_EQ(g.maxDigits, 8);
    EXPECT_EQ(g.resolutionExponent, -10);
}

struct TextCase {
    std::u16string text;
    double mantissa;
    int64_t exponent;
    bool valid;
};

// Text is scaled to one digit before the point: "-0.0125" becomes -1.25 with exponent -2, and
// "120" becomes 1.2 with exponent 2. "0.000" ends as mantissa 0 with exponent 1, which later keeps
// IsZero from accepting it. A lone minus is a valid zero, while an exponent letter, comma, space
// or misplaced sign gives an invalid zero.
TEST(GreatConstruction, FromText)
{
    const TextCase cases[] = {
        {u"", 0, 0, true},
        {u"007", 7, 0, true},
        {u"-0.0125", -1.25, -2, true},
        {u"0.000", 0, 1, true},
        {u"120", 1.2, 2, true},
        {u"+7", 7, 0, true},
        {u".5", 5, -1, true},
        {u"12.5.3", 1.253, 1, true}, // every point goes, the first one places the exponent
        {u"-", 0, 0, true},
        {u"1e5", 0, 0, false},
        {u"1,5", 0, 0, false},
        {u" 1", 0, 0, false},
        {u"--1", 0, 0, false},
        {u"1-", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const CGreat g(c.text);
        ExpectValue(g, c.mantissa, c.exponent, c.valid);
        EXPECT_EQ(g.maxDigits, 8);
        EXPECT_EQ(g.resolutionExponent, -10);
    }
}

// Integer sources get resolutionExponent 0, while text and doubles get -10. The difference matters
// once values are combined, because Add and Multiply pass the finer resolution on to their left
// operand.
TEST(GreatConstruction, FromIntegersKeepResolutionZero)
{
    ExpectValue(CGreat(0), 0, 0, true);
    ExpectValue(CGreat(7), 7, 0, true);
    ExpectValue(CGreat(-5), -5, 0, true);
    ExpectValue(CGreat(-123), -1.23, 2, true);
    ExpectValue(CGreat(int64_t{12345}), 1.2345, 4, true);
    ExpectValue(CGreat(uint64_t{12345}), 1.2345, 4, true);
    ExpectValue(CGreat(std::numeric_limits<int64_t>::max()), 9.223372036854775807, 18, true);
    EXPECT_EQ(CGreat(42).resolutionExponent, 0);
    EXPECT_EQ(CGreat(uint64_t{42}).resolutionExponent, 0);
    EXPECT_EQ(CGreat(42).maxDigits, 8);
}

TEST(GreatConstruction, FromDoubles)
{
    ExpectValue(CGreat(0.0), 0, 0, true);
    ExpectValue(CGreat(0.5), 5, -1, true);
    ExpectValue(CGreat(-0.02), -2, -2, true);
    ExpectValue(CGreat(123.45), 1.2345, 2, true);
    ExpectValue(CGreat(-7.0), -7, 0, true);
    EXPECT_EQ(CGreat(0.5).resolutionExponent, -10);
    // Out of range: clamped exponent, invalid, mantissa kept.
    const CGreat huge(1e100);
    EXPECT_EQ(huge.exponent, 60);
    EXPECT_FALSE(huge.valid);
    ExpectValue(CGreat(-1e-100), -1, -60, false);
    // NaN keeps exponent 0 while infinity ends at the clamp limit of 60, so valid is the field
    // that marks both as unusable.
    const CGreat nan(std::nan(""));
    EXPECT_FALSE(nan.valid);
    EXPECT_EQ(nan.exponent, 0);
    const CGreat inf(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(inf.valid);
    EXPECT_EQ(inf.exponent, 60);
}

TEST(GreatNormalise, ScalesKeepsZeroExponentAndClamps)
{
    CGreat g = Raw(123.0, 0);
    g.Normalise();
    ExpectValue(g, 1.23, 2, true);

    // 0.05 needs two steps of ten to reach 5, so the exponent drops from 3 to 1.
    g = Raw(0.05, 3);
    g.Normalise();
    ExpectValue(g, 5, 1, true);

    // A zero mantissa cannot be scaled, so its exponent 5 stays. valid starts as false here to
    // show that Normalise recomputes it and does not merely clear it.
    g = Raw(0.0, 5);
    g.valid = false;
    g.Normalise();
    ExpectValue(g, 0, 5, true);

    // Clamping 61 to 60 changes the value by a factor of ten, and valid turning false is what
    // reports it.
    g = Raw(5.0, 61);
    g.Normalise();
    ExpectValue(g, 5, 60, false);

    g = Raw(std::nan(""), 2);
    g.Normalise();
    EXPECT_FALSE(g.valid);
}

// The source is flagged invalid although 2.5e3 is in range. The target must come out valid, so the
// flag is worked out again from the numbers and not copied.
TEST(GreatAssign, CopiesFieldsAndRecomputesValidity)
{
    CGreat source = Raw(2.5, 3, 12, -3);
    source.valid = false;
    CGreat g(1.0);
    g.Assign(source);
    ExpectValue(g, 2.5, 3, true);
    EXPECT_EQ(g.maxDigits, 12);
    EXPECT_EQ(g.resolutionExponent, -3);

    g.Assign(int64_t{250});
    ExpectValue(g, 2.5, 2, true);
    EXPECT_EQ(g.resolutionExponent, 0);
    g.Assign(0.25);
    ExpectValue(g, 2.5, -1, true);
    EXPECT_EQ(g.resolutionExponent, -10);
}

TEST(GreatAdd, ExactZeroKeepsLargerExponent)
{
    CGreat a(5000);
    const CGreat sum = a.Add(CGreat(-5000));
    ExpectValue(sum, 0, 3, true);
    EXPECT_EQ(sum.ToDouble(), 0.0);
    EXPECT_FALSE(sum.IsZero());
    EXPECT_EQ(sum.FormatScientific(3), u"0");
}

TEST(GreatAdd, SumsAndAlignsExponents)
{
    CGreat a(1.5);
    ExpectValue(a.Add(CGreat(2.25)), 3.75, 0, true);
    CGreat b(999);
    ExpectValue(b.Add(CGreat(1)), 1, 3, true);
    CGreat c(0.001);
    ExpectValue(c.Add(CGreat(2000)), 2.000001, 3, true);
    CGreat d(2.5);
    ExpectValue(d.Add(5), 7.5, 0, true);
    CGreat e(10);
    ExpectValue(e.Subtract(CGreat(2.5)), 7.5, 0, true);
    CGreat f(2.5);
    ExpectValue(f.Subtract(CGreat(10)), -7.5, 0, true);
}

// Add writes to its left operand: maxDigits rises to the larger value, 5 to 12, and
// resolutionExponent falls to the smaller, -3 to -7. The result takes neither and has the defaults
// 8 and -10. An operand that is already wider keeps its own settings.
TEST(GreatAdd, WidensLeftOperandOnly)
{
    CGreat a = Raw(1, 0, 5, -3);
    const CGreat b = Raw(2, 0, 12, -7);
    const CGreat r = a.Add(b);
    EXPECT_EQ(a.maxDigits, 12);
    EXPECT_EQ(a.resolutionExponent, -7);
    EXPECT_EQ(r.maxDigits, 8);
    EXPECT_EQ(r.resolutionExponent, -10);

    CGreat fine = Raw(1, 0, 20, -12);
    fine.Add(Raw(2, 0, 3, -3));
    EXPECT_EQ(fine.maxDigits, 20);
    EXPECT_EQ(fine.resolutionExponent, -12);
}

// The largest accepted gap between exponents is 60. From -30 to 31 is 61, so the result is an
// invalid zero and the left operand loses its valid flag too; from -30 to 30 both stay valid.
TEST(GreatAdd, ExponentsTooFarApartInvalidateBoth)
{
    CGreat a = Raw(1, -30);
    const CGreat r = a.Add(Raw(1, 31));
    ExpectValue(r, 0, 0, false);
    EXPECT_FALSE(a.valid);

    CGreat near = Raw(1, -30);
    EXPECT_TRUE(near.Add(Raw(1, 30)).valid);
    EXPECT_TRUE(near.valid);
}

TEST(GreatMultiply, ProductsAndInvalidRightOperand)
{
    CGreat a = Raw(2, 3);
    ExpectValue(a.Multiply(Raw(3, -2)), 6, 1, true);
    CGreat big = Raw(5, 30);
    ExpectValue(big.Multiply(Raw(4, 31)), 2, 60, false); // 2e62 clamps
    CGreat left = Raw(2, 0);
    left.valid = false; // the left operand's validity is not examined
    ExpectValue(left.Multiply(Raw(3, 0)), 6, 0, true);

    CGreat x = Raw(2, 0, 5, -3);
    CGreat bad = Raw(3, 0, 12, -7);
    bad.valid = false;
    // An invalid right operand ends the call early with an invalid zero, before the left operand's
    // precision is touched.
    ExpectValue(x.Multiply(bad), 0, 0, false);
    EXPECT_EQ(x.maxDigits, 5); // not widened when the right operand is invalid

    CGreat w = Raw(2, 0, 5, -3);
    const CGreat r = w.Multiply(Raw(3, 0, 12, -7));
    EXPECT_EQ(w.maxDigits, 12);
    EXPECT_EQ(w.resolutionExponent, -7);
    EXPECT_EQ(r.maxDigits, 8);
    EXPECT_EQ(r.resolutionExponent, -10);

    // The same y serves three products, so multiplying must leave its value at 250: times 3 is
    // 750, times 4 is 1000, times -0.5 is -125.
    CGreat y = Raw(2.5, 2);
    ExpectValue(y.Multiply(int64_t{3}), 7.5, 2, true);
    ExpectValue(y.Multiply(4), 1, 3, true);
    ExpectValue(y.Multiply(-0.5), -1.25, 2, true);
}

TEST(GreatDivide, QuotientsAndZeroDivisors)
{
    CGreat a = Raw(6, 2);
    ExpectValue(a.Divide(Raw(3, -1)), 2, 3, true);
    // A zero CGreat divisor gives a valid zero, whatever its exponent.
    CGreat b = Raw(6, 2, 5, -3);
    ExpectValue(b.Divide(CGreat(0)), 0, 0, true);
    // CGreat(0) has maxDigits 8, yet b stays at 5, so a zero divisor returns before any widening.
    EXPECT_EQ(b.maxDigits, 5);
    ExpectValue(b.Divide(Raw(0, 3)), 0, 0, true);
    // Not-a-number is not zero: divided, and invalid.
    EXPECT_FALSE(b.Divide(Raw(std::nan(""), 0)).valid);
    // Integer and double zero divisors end in an invalid value.
    EXPECT_FALSE(b.Divide(int64_t{0}).valid);
    EXPECT_FALSE(b.Divide(0.0).valid);
    EXPECT_FALSE(Raw(0, 0).Divide(0.0).valid);

    CGreat c = Raw(7.5, 2);
    ExpectValue(c.Divide(int64_t{3}), 2.5, 2, true);
    ExpectValue(c.Divide(0.5), 1.5, 3, true);
    ExpectValue(c.Divide(-3), -2.5, 2, true);
}

// Negate bounds the precision fields of its result: maxDigits above 8, or equal to 0, becomes 8,
// and a resolutionExponent below -10 becomes -10. Values inside those bounds pass through, so 5
// with -15 gives 5 with -10.
TEST(GreatNegate, PrecisionFieldsAreBounded)
{
    struct Case {
        int64_t maxDigits, resolution, wantMaxDigits, wantResolution;
    };
    const Case cases[] = {
        {12, -3, 8, -3}, {5, -15, 5, -10}, {0, -9, 8, -9}, {7, -10, 7, -10}, {1, 4, 1, 4},
    };
    for (const auto& c : cases) {
        const CGreat n = Raw(2.5, 3, c.maxDigits, c.resolution).Negate();
        ExpectValue(n, -2.5, 3, true);
        EXPECT_EQ(n.maxDigits, c.wantMaxDigits);
        EXPECT_EQ(n.resolutionExponent, c.wantResolution);
    }
}

TEST(GreatPowers, SquareAndSquareRoot)
{
    ExpectValue(Raw(3, 2, 12, -3).Square(), 9, 4, true);
    EXPECT_EQ(Raw(3, 2, 12, -3).Square().maxDigits, 8);
    ExpectValue(Raw(-4, 0).Square(), 1.6, 1, true);
    // 5e31 squared is 2.5e63, so the exponent is clamped to 60 and the result is invalid.
    ExpectValue(Raw(5, 31).Square(), 2.5, 60, false);
    ExpectValue(Raw(1.6, 1).SquareRoot(), 4, 0, true);
    ExpectValue(Raw(9, -4).SquareRoot(), 3, -2, true);
    // An odd exponent cannot simply be halved: 2.5e3 is 2500, whose root 50 is stored as 5 with
    // exponent 1.
    ExpectValue(Raw(2.5, 3).SquareRoot(), 5, 1, true);
    EXPECT_FALSE(Raw(-4, 0).SquareRoot().valid);
}

// The exponent decides before the mantissa, and the sign reverses its effect: 1e3 is above 9e2,
// but -1e3 is below -9e2. Zeros need care because they may carry an exponent: 0e3 and 0e0 must be
// neither less nor greater than each other.
TEST(GreatOrder, LessAndGreater)
{
    struct Case {
        CGreat a, b;
        bool less, greater;
    };
    const Case cases[] = {
        {Raw(1, 0), Raw(2, 0), true, false},
        {Raw(2, 0), Raw(1, 0), false, true},
        {Raw(1, 3), Raw(9, 2), false, true},
        {Raw(-1, 0), Raw(-2, 0), false, true},
        {Raw(-1, 3), Raw(-9, 2), true, false},
        {Raw(-1, 0), Raw(1, 0), true, false},
        {Raw(1, -5), Raw(-1, 5), false, true},
        {Raw(0, 0), Raw(1, 0), true, false},
        {Raw(0, 0), Raw(-1, 0), false, true},
        {Raw(1, 0), Raw(0, 0), false, true},
        {Raw(-1, 0), Raw(0, 0), true, false},
        {Raw(5, 2), Raw(5, 2), false, false},
        {Raw(0, 3), Raw(0, 0), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.mantissa << "e" << c.a.exponent << " vs "
                                        << c.b.mantissa << "e" << c.b.exponent);
        EXPECT_EQ(c.a.Less(c.b), c.less);
        EXPECT_EQ(c.a.Greater(c.b), c.greater);
    }
    // Ordering ignores valid, so callers that must not rank invalid values have to test the flag
    // themselves.
    CGreat invalid = Raw(2, 0);
    invalid.valid = false;
    EXPECT_TRUE(invalid.Greater(Raw(1, 0)));
    EXPECT_TRUE(Raw(1, 0).Less(invalid));
}

TEST(GreatTests, ZeroAndSign)
{
    EXPECT_TRUE(CGreat(0).IsZero());
    EXPECT_TRUE(CGreat(0.0).IsZero());
    EXPECT_FALSE(CGreat(u"0.000").IsZero());
    EXPECT_TRUE(CGreat(u"0.000").IsNonZero());
    EXPECT_FALSE(CGreat(1).IsZero());
    EXPECT_TRUE(CGreat(-0.5).IsNegative());
    EXPECT_FALSE(CGreat(0).IsNegative());
    EXPECT_FALSE(CGreat(0.5).IsNegative());
}

TEST(GreatConversion, ToDoubleAndToInteger)
{
    EXPECT_EQ(Raw(1.5, -3).ToDouble(), 0.0015);
    EXPECT_EQ(Raw(-2.5, 2).ToDouble(), -250.0);
    EXPECT_EQ(Raw(1, 20).ToDouble(), 1e20);
    EXPECT_EQ(Raw(0, 3).ToDouble(), 0.0);
    EXPECT_EQ(Raw(-2.7, 0).ToInteger(), -2);
    EXPECT_EQ(Raw(9.99, 1).ToInteger(), 99);
    EXPECT_EQ(Raw(1.5, -3).ToInteger(), 0);
    EXPECT_EQ(Raw(9, 17).ToInteger(), 900000000000000000);
    // Beyond the 64-bit range: the processor's "integer indefinite" value.
    EXPECT_EQ(Raw(1, 60).ToInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Raw(std::nan(""), 0).ToInteger(), std::numeric_limits<int64_t>::min());
}

// A loop that stepped once per power of ten would run about two billion times on these exponents.
// The expected results are infinity on overflow and zero on underflow.
TEST(GreatConversion, WildExponentsFromFilesStayCheap)
{
    // Values are read without normalisation, so any 32-bit exponent can arrive.
    EXPECT_EQ(Raw(2, INT32_MAX).ToDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Raw(-2, INT32_MIN).ToDouble(), 0.0);
    EXPECT_EQ(Raw(4, INT32_MIN).SquareRoot().mantissa, 0.0);
    EXPECT_EQ(Raw(2, INT32_MAX).FormatPlain(), u"inf");
}

} // namespace
