/*
 * Checks how a report's settings and the device kind become the TableFormat used to show values,
 * including the unit looked up for the current physical quantity.
 */
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/TableFormat.h"

#include <gtest/gtest.h>

namespace {

class TableFormatTest : public ::testing::Test {
protected:
    // physicalQuantity is a global that the first test leaves at 2; the second test needs 1 to
    // find its cgs entry.
    void TearDown() override { physicalQuantity = 1; }
};

TEST_F(TableFormatTest, ReportUnitFollowsThePhysicalQuantity)
{
    CCorvaneDoc doc;
    doc.unitTable = {{1, UnitCgs}, {2, UnitMillisecond}};
    physicalQuantity = 1;
    EXPECT_EQ(ReportUnit(doc), UnitCgs);
    physicalQuantity = 2;
    EXPECT_EQ(ReportUnit(doc), UnitMillisecond);
    doc.unitTable = {{1, UnitCgs}};
    EXPECT_EQ(ReportUnit(doc), UnitSI); // the quantity is not listed
}

TEST_F(TableFormatTest, TakesTheReportsNotationAndTheMeterFamily)
{
    CCorvaneDoc doc;
    doc.specificKind = SpecificMass;
    doc.notationStyle = 2;
    doc.notationExponent = -6;
    doc.notationDigits = 3;
    doc.unitTable = {{1, UnitCgs}};
    const TableFormat ozzel = TableFormatOf(doc, DeviceOzzel);
    EXPECT_TRUE(ozzel.ozzelMeter);
    EXPECT_EQ(ozzel.unit, UnitCgs);
    EXPECT_EQ(ozzel.specificKind, SpecificMass);
    // The exponent is fixed at -6, so 0.0000125 is written as 12.5 millionths with three decimals.
    EXPECT_EQ(ozzel.Notation(CGreat(0.0000125)), u"12.500e-6");
    EXPECT_FALSE(TableFormatOf(doc, DevicePryne).ozzelMeter);
    EXPECT_FALSE(TableFormatOf(doc, DeviceNotSet).ozzelMeter);
}

} // namespace
