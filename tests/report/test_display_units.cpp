/*
 * Checks how a susceptibility value is converted for display, once for table cells and once for
 * statistics. ToDisplayUnit works from a pair of recorded and report units, and a table of cases
 * covers pairs with and without a rule. ToStatisticsUnit is given only the report unit, and the
 * last test ties the two together by requiring the same cgs mass result from both.
 */
#include "core/Great.h"
#include "core/Vocabulary.h"
#include "report/DisplayUnits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct UnitCase {
    int64_t recorded;
    int64_t report;
    int64_t specificKind;
    bool ozzel;
    double expected; // shown value of a recorded 2.0
};

class DisplayUnitTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(DisplayUnitTest, ConvertsTheRecordedValue)
{
    const UnitCase c = GetParam();
    const CGreat shown = ToDisplayUnit(CGreat(2.0), c.recorded, c.report, c.specificKind, c.ozzel);
    EXPECT_TRUE(shown.valid);
    // The tolerance is relative because the expected values run from about 3e-4 to 1.3e4.
    EXPECT_NEAR(shown.ToDouble(), c.expected, std::fabs(c.expected) * 1e-12);
}

constexpr double k = 12.566370616;
constexpr double c = 1.5121357037e-4;

// The factor 1000 enters only between SI and cgs for SpecificMass: 2.0 SI gives 0.159 cgs, or 159
// for mass. Pairs with UnitMillisecond go through c and omit it, even for mass. SpecificVolume
// converts like SpecificNone.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DisplayUnitTest,
    ::testing::Values(
        UnitCase{UnitSI, UnitCgs, SpecificNone, false, 2.0 / k},
        UnitCase{UnitSI, UnitCgs, SpecificVolume, false, 2.0 / k},
        UnitCase{UnitSI, UnitCgs, SpecificMass, false, 2.0 / k * 1000},
        UnitCase{UnitMillisecond, UnitCgs, SpecificMass, false, 2.0 / c / k},
        UnitCase{UnitCgs, UnitSI, SpecificNone, false, 2.0 * k},
        UnitCase{UnitCgs, UnitSI, SpecificMass, false, 2.0 * k / 1000},
        UnitCase{UnitMillisecond, UnitSI, SpecificMass, false, 2.0 / c},
        UnitCase{UnitCgs, UnitMillisecond, SpecificNone, false, 2.0 * k * c},
        UnitCase{UnitSI, UnitMillisecond, SpecificMass, false, 2.0 * c},
        // Pairs without a rule, and any pair of an Ozzel meter, show the value as recorded.
        UnitCase{UnitSI, UnitSI, SpecificMass, false, 2.0},
        UnitCase{UnitSecond, UnitCgs, SpecificNone, false, 2.0},
        UnitCase{UnitCgs, UnitSecond, SpecificNone, false, 2.0},
        UnitCase{-1, UnitCgs, SpecificNone, false, 2.0},
        UnitCase{UnitSI, UnitCgs, SpecificMass, true, 2.0},
        UnitCase{UnitMillisecond, UnitSI, SpecificNone, true, 2.0}));

TEST(DisplayUnits, ScientificTextOfAConvertedValue)
{
    // 2.5e-5 SI in a cgs report: divided by 4 pi, and by a further 1000 the other way for mass.
    EXPECT_EQ(ToDisplayUnit(CGreat(2.5e-5), UnitSI, UnitCgs, SpecificNone, false).FormatScientific(3),
              u"1.989e-6");
    EXPECT_EQ(ToDisplayUnit(CGreat(2.5e-5), UnitSI, UnitCgs, SpecificMass, false).FormatScientific(3),
              u"1.989e-3");
}

// A cgs report turns 4.0 into 4.0 / k, about 0.318. An Ozzel meter or another report unit leaves
// 4.0 as it is, so those checks need no wider tolerance than EXPECT_DOUBLE_EQ.
TEST(DisplayUnits, StatisticsDivideOnlyCgsOfOtherMeters)
{
    EXPECT_NEAR(ToStatisticsUnit(CGreat(4.0), UnitCgs, SpecificNone, false).ToDouble(), 4.0 / k,
                1e-12);
    EXPECT_NEAR(ToStatisticsUnit(CGreat(4.0), UnitCgs, SpecificVolume, false).ToDouble(), 4.0 / k,
                1e-12);
    EXPECT_DOUBLE_EQ(ToStatisticsUnit(CGreat(4.0), UnitCgs, SpecificNone, true).ToDouble(), 4.0);
    EXPECT_DOUBLE_EQ(ToStatisticsUnit(CGreat(4.0), UnitSI, SpecificMass, false).ToDouble(), 4.0);
    EXPECT_DOUBLE_EQ(ToStatisticsUnit(CGreat(4.0), UnitMillisecond, SpecificNone, false).ToDouble(),
                     4.0);
}

TEST(DisplayUnits, StatisticsOfMassValuesMatchTheTable)
{
    // The same value reads the same in the table and in the statistics of a cgs report.
    const CGreat v(2.5e-5);
    // UnitSI is passed as the recorded unit because the statistics conversion takes its input as
    // SI. Both results are near 1.989e-3, where 1e-18 is only a couple of double steps, so the two
    // must agree almost exactly.
    EXPECT_NEAR(ToStatisticsUnit(v, UnitCgs, SpecificMass, false).ToDouble(),
                ToDisplayUnit(v, UnitSI, UnitCgs, SpecificMass, false).ToDouble(), 1e-18);
    EXPECT_NEAR(ToStatisticsUnit(v, UnitCgs, SpecificMass, false).ToDouble(), 2.5e-5 / k * 1000,
                1e-15);
}

} // namespace
