/*
 * Checks the text form of test signals and the numbers they produce. `SignalSpec::Parse` turns a
 * text such as "ramp:1:0.5" into a spec or an error, a `Signal` built from that spec yields one
 * reading per `Next` call, and `ToString` leads back to the text. `Next` takes a time, which the
 * drift check needs and the ramp and list checks leave at 0.
 */
#include "sim/Signal.h"

#include <gtest/gtest.h>

TEST(Signal, ParsesEveryKindAndRefusesMalformedTexts)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // The refused texts cover a missing field, a word in place of a number, a negative spread, an
    // empty list or list item, an unknown kind, a surplus field and "nan".
    const Case cases[] = {
        {"constant:0.00123", true}, {"ramp:0:1e-5", true},   {"noise:0.001:1e-5", true},
        {"noise:0.001:1e-5:7", true}, {"drift:0:1e-6", true}, {"list:1,2,3", true},
        {"constant", false},        {"constant:x", false},   {"ramp:1", false},
        {"noise:1:-1", false},      {"list:", false},        {"list:1,,2", false},
        {"square:1", false},        {"constant:1:2", false}, {"drift:nan:1", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto spec = SignalSpec::Parse(c.text, error);
        EXPECT_EQ(spec.has_value(), c.ok) << c.text;
        // An error text must come with each refusal and stay away from each success.
        EXPECT_EQ(error.empty(), c.ok) << c.text << ": " << error;
    }
}

TEST(Signal, SequencesFollowTheirKind)
{
    std::string error;
    Signal ramp(*SignalSpec::Parse("ramp:1:0.5", error));
    EXPECT_DOUBLE_EQ(ramp.Next(0), 1.0);
    EXPECT_DOUBLE_EQ(ramp.Next(0), 1.5);
    EXPECT_DOUBLE_EQ(ramp.Next(0), 2.0);

    Signal list(*SignalSpec::Parse("list:1,2", error));
    EXPECT_DOUBLE_EQ(list.Next(0), 1.0);
    EXPECT_DOUBLE_EQ(list.Next(0), 2.0);
    EXPECT_DOUBLE_EQ(list.Next(0), 1.0); // starts again after the last

    Signal drift(*SignalSpec::Parse("drift:1:0.25", error));
    // 1 + 0.25 * 4.0 = 2.0. Asking again for the same time gives the same value, unlike the ramp,
    // which moves on with each call.
    EXPECT_DOUBLE_EQ(drift.Next(4.0), 2.0); // by time, not by reading
    EXPECT_DOUBLE_EQ(drift.Next(4.0), 2.0);
}

TEST(Signal, NoiseIsReproducibleBySeedAndSpreadsAroundItsMean)
{
    std::string error;
    Signal a(*SignalSpec::Parse("noise:10:1:42", error));
    Signal b(*SignalSpec::Parse("noise:10:1:42", error));
    double sum = 0;
    bool varies = false;
    double first = a.Next(0);
    EXPECT_DOUBLE_EQ(first, b.Next(0));
    for (int i = 0; i < 1000; ++i) {
        const double x = a.Next(0);
        EXPECT_DOUBLE_EQ(x, b.Next(0));
        // Two generators stuck on one value would also agree with each other, so at least one
        // reading has to differ from the first.
        varies = varies || x != first;
        sum += x;
    }
    EXPECT_TRUE(varies);
    // With a spread of 1, the mean of 1000 readings strays by roughly 1 / sqrt(1000), about 0.03,
    // so 0.2 leaves ample room. The fixed seed keeps the outcome the same between runs.
    EXPECT_NEAR(sum / 1000, 10.0, 0.2);
}

TEST(Signal, TextFormRoundTrips)
{
    std::string error;
    for (const char* text : {"constant:0.5", "ramp:1:2", "noise:1:0.5:3", "drift:0:1", "list:1,2.5"}) {
        const auto spec = SignalSpec::Parse(text, error);
        ASSERT_TRUE(spec) << text;
        EXPECT_EQ(spec->ToString(), text);
    }
}
