// Short number texts and the user's number format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <locale.h>
#include <string>

#include "core/NumberFormat.h"
#include "core/NumberText.h"

namespace {

// Turns each 16-bit unit into one char so that failures print readably. It suits ASCII texts,
// which is what the expected values hold; other characters would be cut.
std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

// A zero before the separator is dropped (.5), trailing zeros go, and 0.05 as well as -0.05 come
// out as 0 without a sign. The double nearest 2.3 lies slightly below it, so taking eight decimals
// gives 2.29999999.
TEST(NumberText, ShortNumberText)
{
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},   {0.05, "0"},    {0.5, ".5"},    {0.1, ".1"},      {2.5, "2.5"},
        {10.25, "10.25"}, {100.0, "100"}, {100.5, "100.5"}, {3.125, "3.125"},
        {2.3, "2.29999999"}, // digits are taken, not rounded
        {-2.5, "-2.5"}, {-0.05, "0"}, {-100.0, "-100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Narrow(ShortNumberText(c.x, u".")), c.text);
    }
    // The separator may be a single character or a whole string, and is inserted as it is.
    EXPECT_EQ(Narrow(ShortNumberText(2.5, u',')), "2,5");
    EXPECT_EQ(Narrow(ShortNumberText(12.75, u" dec ")), "12 dec 75");
}

// Both texts start from six rounded decimals and then lose trailing zeros; the first keeps one
// zero after the point. 0.0000004 rounds to 0.000000 and so reads 0.0 or 0, while 0.1234567 rounds
// up to 0.123457.
TEST(NumberText, DecimalTexts)
{
    struct Case {
        double x;
        const char* keepPoint;
        const char* trimmed;
    };
    const Case cases[] = {
        {2.5, "2.5", "2.5"},       {2.0, "2.0", "2"},           {0.0, "0.0", "0"},
        {100.0, "100.0", "100"},   {-1.25, "-1.25", "-1.25"},   {0.0000004, "0.0", "0"},
        {0.1234567, "0.123457", "0.123457"}, {1e6, "1000000.0", "1000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Narrow(DecimalTextKeepPoint(c.x)), c.keepPoint);
        EXPECT_EQ(Narrow(DecimalTextTrimmed(c.x)), c.trimmed);
    }
}

// Both notations map to one decimal code whose last digit repeats, with a final 0 meaning no
// further grouping. In the text form a closing ;0 means repeat, so "3;0" is 3 and a bare "3" is
// 30. In the POSIX form the last size repeats by itself and \177 ends the grouping, so "\3" is 3
// and "\3\177" is 30.
TEST(NumberFormat, GroupingCodes)
{
    EXPECT_EQ(CNumberFormat::GroupingFromText(u"3;0"), 3u);
    EXPECT_EQ(CNumberFormat::GroupingFromText(u"3;2;0"), 32u);
    EXPECT_EQ(CNumberFormat::GroupingFromText(u"3"), 30u);
    EXPECT_EQ(CNumberFormat::GroupingFromText(u"0"), 0u);
    EXPECT_EQ(CNumberFormat::GroupingFromText(u""), 0u);

    EXPECT_EQ(CNumberFormat::GroupingFromPosix("\3"), 3u);
    EXPECT_EQ(CNumberFormat::GroupingFromPosix("\3\3"), 3u);
    EXPECT_EQ(CNumberFormat::GroupingFromPosix("\3\2"), 32u);
    EXPECT_EQ(CNumberFormat::GroupingFromPosix("\3\177"), 30u);
    // The explicit length carries the embedded zero byte into the call; a plain literal would end
    // before it.
    EXPECT_EQ(CNumberFormat::GroupingFromPosix(std::string_view("\3\0", 2)), 3u);
    EXPECT_EQ(CNumberFormat::GroupingFromPosix(""), 0u);
    EXPECT_EQ(CNumberFormat::GroupingFromPosix("\177"), 0u);
}

// A base format that the tests vary field by field, so that each expected text depends only on the
// fields a test sets.
CNumberFormat European()
{
    CNumberFormat f;
    // The count of 2 includes the terminating zero, which later reads of the array as a string
    // rely on.
    std::char_traits<char16_t>::copy(f.decimalMark, u",", 2);
    std::char_traits<char16_t>::copy(f.thousandsSeparator, u".", 2);
    f.grouping = 3;
    f.fractionDigits = 2;
    f.leadingZero = 1;
    f.negativeOrder = 1;
    return f;
}

// Rounding works on the decimal digits: 0.995 becomes 1,00, although the nearest double lies below
// 0.995 and would round to 0,99. The carry may add a group (999.999 gives 1.000,00), and a
// negative number that rounds to zero loses its sign. Grouping 32 splits 123456789 into 789, then
// pairs; 30 splits off 789 once and leaves the rest whole.
TEST(NumberFormat, FormatsPlainNumberTexts)
{
    struct Case {
        const char* plain;
        uint32_t grouping, fractionDigits, leadingZero, negativeOrder;
        const char* text;
    };
    const Case cases[] = {
        {"1234567.891", 3, 2, 1, 1, "1.234.567,89"},
        {"-1234.5", 3, 2, 1, 1, "-1.234,50"},
        {"-1234.5", 3, 2, 1, 0, "(1.234,50)"},
        {"-1234.5", 3, 2, 1, 2, "- 1.234,50"},
        {"-1234.5", 3, 2, 1, 3, "1.234,50-"},
        {"-1234.5", 3, 2, 1, 4, "1.234,50 -"},
        {"123456789", 32, 2, 1, 1, "12.34.56.789,00"},
        {"123456789", 30, 2, 1, 1, "123456.789,00"},
        {"123456789", 0, 2, 1, 1, "123456789,00"},
        {"123", 3, 2, 1, 1, "123,00"},
        {"0.995", 3, 2, 1, 1, "1,00"},
        {"999.999", 3, 2, 1, 1, "1.000,00"},
        {"-0.001", 3, 2, 1, 1, "0,00"},
        {"0.5", 3, 2, 0, 1, ",50"},
        {"2.5", 3, 0, 1, 1, "3"},
        {"12.3456789", 3, 6, 1, 1, "12,345679"},
        {"007.5", 3, 1, 1, 1, "7,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        CNumberFormat f = European();
        f.grouping = c.grouping;
        f.fractionDigits = c.fractionDigits;
        f.leadingZero = c.leadingZero;
        f.negativeOrder = c.negativeOrder;
        std::u16string out;
        const std::string plain = c.plain;
        ASSERT_TRUE(f.FormatNumber(std::u16string(plain.begin(), plain.end()), out));
        EXPECT_EQ(Narrow(out), c.text);
    }
}

// On refusal FormatNumber must not touch its output, and FormatOrPlain hands back the input
// unchanged.
TEST(NumberFormat, RefusesOtherTextsAndKeepsThemPlain)
{
    const CNumberFormat f = European();
    for (const std::u16string bad : {u"", u"-", u"1e5", u"nan", u"-inf", u" 1", u"1.2.3", u"+1"}) {
        SCOPED_TRACE(Narrow(bad));
        std::u16string out = u"untouched";
        EXPECT_FALSE(f.FormatNumber(bad, out));
        EXPECT_EQ(out, u"untouched");
        EXPECT_EQ(f.FormatOrPlain(bad), bad);
    }
    // An unknown negative order is refused even for a positive number, where no sign would be
    // placed.
    CNumberFormat wrongOrder = European();
    wrongOrder.negativeOrder = 5;
    EXPECT_EQ(wrongOrder.FormatOrPlain(u"1.5"), u"1.5");
}

// Runs LoadFromLocale with LC_ALL set to `name`, restoring the environment afterwards.
CNumberFormat LoadWith(const char* name, bool& ok)
{
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // the pointer is only tested for null.
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", name, 1);
    CNumberFormat f;
    ok = f.LoadFromLocale();
    // A variable that was not set is removed again, because set-but-empty is a different state
    // from unset.
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    return f;
}

// The C locale has no thousands separator and no grouping. Raising the fraction digits to 6
// afterwards shows that the loaded format pads with zeros: -1234.5 becomes -1234.500000.
TEST(NumberFormat, LoadsTheCLocale)
{
    bool ok = false;
    CNumberFormat f = LoadWith("C.UTF-8", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::u16string(f.decimalMark), u".");
    EXPECT_EQ(std::u16string(f.thousandsSeparator), u"");
    EXPECT_EQ(f.grouping, 0u);
    EXPECT_EQ(f.fractionDigits, 2u);
    EXPECT_EQ(f.leadingZero, 1u);
    EXPECT_EQ(f.negativeOrder, 1u);
    f.fractionDigits = 6;
    EXPECT_EQ(f.FormatOrPlain(u"-1234.5"), u"-1234.500000");
}

// The flag starts as true, so the false must come from the load; the format still has the point as
// its decimal mark.
TEST(NumberFormat, UnknownLocaleFails)
{
    bool ok = true;
    const CNumberFormat f = LoadWith("xx_NOWHERE.UTF-8", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::u16string(f.decimalMark), u".");
}

TEST(NumberFormat, LoadsAGermanLocale)
{
    // newlocale returns null for a locale that is not installed, so the test stops with a clear
    // message rather than with mismatched separators further down.
    const locale_t probe = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    // scripts/deps.sh generates this locale.
    ASSERT_NE(probe, static_cast<locale_t>(nullptr)) << "de_DE.UTF-8 is not installed";
    // The probe only answers whether the locale exists. The load below finds it by name through
    // LC_ALL.
    freelocale(probe);
    bool ok = false;
    CNumberFormat f = LoadWith("de_DE.UTF-8", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::u16string(f.decimalMark), u",");
    EXPECT_EQ(std::u16string(f.thousandsSeparator), u".");
    EXPECT_EQ(f.grouping, 3u);
    f.fractionDigits = 6;
    EXPECT_EQ(f.FormatOrPlain(u"-1234567.5"), u"-1.234.567,500000");
}

} // namespace
