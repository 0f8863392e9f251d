/*
 * Pins the texts that ComputeStatistics builds from a list of measurements and a
 * StatisticsSettings, down to the digits and the unit suffix. At places a value a number of
 * seconds after a fixed start, and Scientific3 gives settings that a test may adjust. Since
 * finished text is compared, a change in rounding or notation fails here just as a change in the
 * arithmetic does.
 */
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/Vocabulary.h"
#include "report/Statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The seconds are split by hand into day, hour, minute and second: 183600 gives day 4 + 2 = 6 at
// 03:00:00. Days are not carried into the month, so the offset must be non-negative and stay below
// 28 days to remain a valid date in March.
CMeasurement At(double value, int64_t secondsAfterStart)
{
    CMeasurement m;
    m.value = CGreat(value);
    const int64_t s = secondsAfterStart;
    m.timestamp = SystemTime{2024, 3, 0, static_cast<uint16_t>(4 + s / 86400), 0, 0, 0, 0};
    m.timestamp.hour = static_cast<uint16_t>(s / 3600 % 24);
    m.timestamp.minute = static_cast<uint16_t>(s / 60 % 60);
    m.timestamp.second = static_cast<uint16_t>(s % 60);
    m.timestamp.milliseconds = 999; // ignored
    return m;
}

StatisticsSettings Scientific3(int64_t unit = UnitSI, bool ozzel = false)
{
    StatisticsSettings s;
    s.notationStyle = 1;
    s.notationDigits = 3;
    s.unit = unit;
    s.ozzelMeter = ozzel;
    s.minimumIntervalX = 0.5;
    s.minimumIntervalY = 0.0;
    return s;
}

TEST(Statistics, FourValues)
{
    std::vector<CMeasurement> set{At(1, 0), At(2, 30), At(3, 60), At(4, 90)};
    set[0].z = CGreat(0.5);
    set[2].z = CGreat(2.25);
    set[1].x = CGreat(-1.0);
    set[3].x = CGreat(3.0);
    set[3].y = CGreat(7.0);
    const StatisticsTexts t = ComputeStatistics(set, Scientific3());
    EXPECT_EQ(t.count, u"4");
    EXPECT_EQ(t.period, u"01 m 30 s");
    EXPECT_EQ(t.maximum, u"4.000 SI");
    EXPECT_EQ(t.minimum, u"1.000 SI");
    EXPECT_EQ(t.average, u"2.500 SI");
    // The squared distances from the average 2.5 add up to 5 and are divided by the count 4, not
    // by 3, which would give 1.291.
    EXPECT_EQ(t.deviation, u"1.118 SI"); // sqrt(1.25)
    EXPECT_EQ(t.depthMinimum, u"0");     // integer-built zeros of the other records
    EXPECT_EQ(t.depthMaximum, u"2.250");
    EXPECT_EQ(t.positionMinimumX, u"-1.000");
    EXPECT_EQ(t.positionMaximumX, u"3.000");
    EXPECT_EQ(t.positionMinimumY, u"0");
    EXPECT_EQ(t.positionMaximumY, u"7.000");
    // The intervals are taken from the settings, not worked out from the positions, and keep six
    // decimals despite the three notation digits.
    EXPECT_EQ(t.intervalX, u"0.500000");
    EXPECT_EQ(t.intervalY, u"0.000000");
}

TEST(Statistics, OneMeasurement)
{
    const StatisticsTexts t = ComputeStatistics({At(2.5e-5, 0)}, Scientific3());
    EXPECT_EQ(t.count, u"1");
    EXPECT_EQ(t.period, u"00 m 00 s");
    EXPECT_EQ(t.maximum, u"2.500e-5 SI");
    EXPECT_EQ(t.minimum, t.maximum);
    EXPECT_EQ(t.average, t.maximum);
    // A single value has a deviation of exactly zero rather than an undefined one, and that zero
    // is written without decimals.
    EXPECT_EQ(t.deviation, u"0 SI");
}

TEST(Statistics, EmptySetShowsNotAvailable)
{
    const StatisticsTexts t = ComputeStatistics({}, Scientific3());
    EXPECT_EQ(t.count, u"0");
    // The intervals are in this list too: although the settings hold 0.5 and 0.0, an empty set
    // hides them.
    for (const std::u16string* s : {&t.period, &t.maximum, &t.minimum, &t.average, &t.deviation,
                                    &t.depthMinimum, &t.depthMaximum, &t.positionMinimumX,
                                    &t.positionMinimumY, &t.positionMaximumX, &t.positionMaximumY,
                                    &t.intervalX, &t.intervalY})
        EXPECT_EQ(*s, u"Not Available");
}

// For the maximum, 4 / (4 pi) = 0.3183; the deviation scales by the same factor, 1.118 / (4 pi) =
// 0.08897. With the ozzel flag the numbers stay as they are and only the unit text changes.
TEST(Statistics, CgsDividesByFourPiUnlessOzzel)
{
    const std::vector<CMeasurement> set{At(1, 0), At(2, 1), At(3, 2), At(4, 3)};
    const StatisticsTexts pryne = ComputeStatistics(set, Scientific3(UnitCgs, false));
    EXPECT_EQ(pryne.maximum, u"3.183e-1 cgs");
    EXPECT_EQ(pryne.minimum, u"7.958e-2 cgs");
    EXPECT_EQ(pryne.average, u"1.989e-1 cgs");
    EXPECT_EQ(pryne.deviation, u"8.897e-2 cgs");
    const StatisticsTexts ozzel = ComputeStatistics(set, Scientific3(UnitCgs, true));
    EXPECT_EQ(ozzel.maximum, u"4.000 cgs");
    EXPECT_EQ(ozzel.deviation, u"1.118 cgs");
}

TEST(Statistics, MassSpecificCgsReadsAsTheTable)
{
    StatisticsSettings s = Scientific3(UnitCgs, false);
    s.specificKind = SpecificMass;
    const StatisticsTexts t = ComputeStatistics({At(1e-6, 0), At(3e-6, 1)}, s);
    EXPECT_EQ(t.maximum, u"2.387e-4 cgs"); // 3e-6 / 4 pi * 1000
    EXPECT_EQ(t.minimum, u"7.958e-5 cgs");
}

TEST(Statistics, FirstOfEqualExtremesStays)
{
    // Equal values whose digit budgets differ: the engineering text shows which one was kept.
    CMeasurement a = At(1.2345, 0);
    CMeasurement b = At(1.2345, 5);
    b.value.maxDigits = 3;
    StatisticsSettings s;
    s.notationStyle = 0;
    s.notationDigits = 4;
    EXPECT_EQ(ComputeStatistics({a, b}, s).maximum, u"1.2345 SI");
    EXPECT_EQ(ComputeStatistics({a, b}, s).minimum, u"1.2345 SI");
    // With the order swapped the three-digit value comes first and is kept, so an equal value must
    // not replace the current extreme.
    EXPECT_EQ(ComputeStatistics({b, a}, s).maximum, u"1.2 SI");
}

// Hours appear from 3600 seconds on, and from 86400 on days appear and seconds are dropped: 864061
// is 10 days, 1 minute and 1 second, and the last second is not shown.
TEST(StatisticsPeriod, Forms)
{
    const struct {
        int64_t seconds;
        std::u16string text;
    } cases[] = {
        {0, u"00 m 00 s"},          {90, u"01 m 30 s"},           {3599, u"59 m 59 s"},
        {3600, u"01 h 00 m 00 s"},  {7500, u"02 h 05 m 00 s"},    {86399, u"23 h 59 m 59 s"},
        {86400, u"1 d 00 h 00 m"},  {183600, u"2 d 03 h 00 m"},   {864000 + 61, u"10 d 00 h 01 m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatisticsPeriodText(c.seconds), c.text) << c.seconds;
}

TEST(Statistics, PeriodAcrossDays)
{
    // The later measurement is listed first, so the period must not rely on the records being in
    // time order.
    const StatisticsTexts t = ComputeStatistics({At(1, 183600), At(1, 0)}, Scientific3());
    EXPECT_EQ(t.period, u"2 d 03 h 00 m");
}

} // namespace
