/*
 * Pins the default values of a meter record, its value semantics when copied or assigned, and the
 * one status that makes it count as not identified.
 */
#include <gtest/gtest.h>

#include "core/MeterInfo.h"

namespace {

// Status 0 counts as identified, so a fresh record passes IsIdentified() even though its family,
// link, port and id are all still -1.
TEST(MeterInfo, FreshRecordHasTheOzzelSerialDefaults)
{
    const structMeterInfo info;
    EXPECT_EQ(info.family, -1);
    EXPECT_EQ(info.link, -1);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.port, -1);
    EXPECT_EQ(info.meterId, -1);
    EXPECT_EQ(info.owner, 0u);
    EXPECT_EQ(info.deviceKey, 0u);
    for (const std::u16string* text : {&info.model, &info.serialNumber, &info.hardwareVersion,
                                       &info.softwareVersion, &info.loaderVersion,
                                       &info.technician})
        EXPECT_TRUE(text->empty());
    EXPECT_EQ(info.baudMask, 0x40u);
    EXPECT_EQ(info.dataBitsMask, 4u);
    EXPECT_EQ(info.parityMask, 0x100u);
    EXPECT_EQ(info.stopBitsMask, 4u);
    EXPECT_TRUE(info.IsIdentified());
}

// Changing the copy's strings must leave the original's alone, both for texts that are replaced
// and for texts that are cleared.
TEST(MeterInfo, CopiesAreIndependent)
{
    structMeterInfo original;
    original.family = 2;
    original.model = u"MFK";
    original.technician = u"Ada";
    original.baudMask = 0x400;
    structMeterInfo copy = original;
    EXPECT_EQ(copy, original);
    copy.model = u"other";
    copy.technician.clear();
    EXPECT_EQ(original.model, u"MFK");
    EXPECT_EQ(original.technician, u"Ada");
    structMeterInfo assigned;
    assigned = original;
    EXPECT_EQ(assigned.baudMask, 0x400u);
    EXPECT_EQ(assigned.family, 2);
}

// Only the status is changed here, so the answer cannot depend on the family or link, which stay
// at -1.
TEST(MeterInfo, StatusTwoFiftyFourIsNotIdentified)
{
    structMeterInfo info;
    info.status = structMeterInfo::kStatusNotIdentified;
    EXPECT_EQ(info.status, 254);
    EXPECT_FALSE(info.IsIdentified());
}

} // namespace
