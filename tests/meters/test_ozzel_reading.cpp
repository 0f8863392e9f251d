/*
 * Checks the two steps from an Ozzel answer to a number: ReadingText accepts or refuses the raw
 * bytes and places the decimal point, then ReadingValue scales the text to SI. Each step gets its
 * own table, so neither test depends on the other's result.
 */
#include "meters/OzzelReading.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(OzzelReading, FirstFourCharactersMustBeDigitsSignsOrPoints)
{
    struct Case {
        const char* bytes;
        bool longPeriod;
        const char16_t* text; // null: no reading
    };
    // The fifth byte is free: 1234x passes, 12a45 does not.
    const Case cases[] = {
        {"+0123", false, u"+0123"}, {"+0123", true, u"+012.3"}, {"-.123", false, u"-.123"},
        {"1234x", false, u"1234x"}, {"12a45", false, nullptr},  {"a1234", false, nullptr},
        {"123 4", false, nullptr},  {"?~#*!", false, nullptr},
    };
    for (const Case& c : cases) {
        const auto text = ozzel::ReadingText(c.bytes, std::strlen(c.bytes), c.longPeriod);
        if (c.text == nullptr) {
            EXPECT_FALSE(text) << c.bytes;
        } else {
            ASSERT_TRUE(text) << c.bytes;
            EXPECT_EQ(*text, c.text) << c.bytes;
        }
    }
    EXPECT_FALSE(ozzel::ReadingText("+012", 4, false)); // fewer than five bytes
}

TEST(OzzelReading, ValueIsTheTextTimesOneE5)
{
    struct Case {
        const char16_t* text;
        double si;
    };
    // The trailing x adds nothing: 1234 times 1e-5 is 0.01234.
    const Case cases[] = {
        {u"+0123", 0.00123}, {u"+012.3", 0.000123}, {u"-0045", -0.00045},
        {u"1234x", 0.01234}, {u"+0000", 0.0},
    };
    for (const Case& c : cases) {
        const CGreat value = ozzel::ReadingValue(c.text);
        EXPECT_TRUE(value.valid);
        EXPECT_NEAR(value.ToDouble(), c.si, 1e-12);
    }
}
