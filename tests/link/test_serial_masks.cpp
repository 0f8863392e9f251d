/*
 * Checks the translation between one-bit setting masks and serial line settings. Baud rates are
 * tried in both directions, parity, data bits and stop bits from the mask alone. A mask that names
 * no setting must give an empty result.
 */
#include "link/SerialMasks.h"

#include <gtest/gtest.h>

TEST(SerialMasks, BaudMasksFollowTheCapabilityRecordNotTheOrderOfRates)
{
    const std::pair<uint32_t, uint32_t> table[] = {
        {0x40, 1200},    {0x80, 1800},     {0x100, 2400},    {0x200, 4800},   {0x400, 7200},
        {0x800, 9600},   {0x1000, 14400},  {0x2000, 19200},  {0x4000, 38400}, {0x8000, 56000},
        {0x10000, 128000}, {0x20000, 115200}, {0x40000, 57600},
    };
    // Rates do not rise with their masks at the top: 0x10000 is 128000 but 0x40000 is 57600.
    for (const auto& [mask, rate] : table) {
        EXPECT_EQ(BaudRateFromMask(mask), rate) << std::hex << mask;
        EXPECT_EQ(BaudMaskFromRate(rate), mask) << rate;
    }
    // 0x840 joins 0x800 and 0x40: two valid bits together are no rate.
    for (uint32_t invalid : {0x0u, 0x1u, 0x2u, 0x10u, 0x20u, 0x80000u, 0x840u})
        EXPECT_FALSE(BaudRateFromMask(invalid)) << std::hex << invalid;
}

TEST(SerialMasks, ParityDataAndStopMasks)
{
    EXPECT_EQ(ParityFromMask(0x100), SerialParity::None);
    EXPECT_EQ(ParityFromMask(0x200), SerialParity::Odd);
    EXPECT_EQ(ParityFromMask(0x400), SerialParity::Even);
    EXPECT_EQ(ParityFromMask(0x800), SerialParity::Mark);
    EXPECT_EQ(ParityFromMask(0x1000), SerialParity::Space);
    EXPECT_FALSE(ParityFromMask(0x300));
    EXPECT_FALSE(ParityFromMask(0));

    // Two masks share the count 16, so a count does not lead back to one mask.
    const std::pair<uint32_t, int> bits[] = {{0x1, 5}, {0x2, 6}, {0x4, 7}, {0x8, 8}, {0x10, 16}, {0x20, 16}};
    for (const auto& [mask, count] : bits)
        EXPECT_EQ(DataBitsFromMask(mask), count) << mask;
    EXPECT_FALSE(DataBitsFromMask(0x40));
    EXPECT_FALSE(DataBitsFromMask(0xC));

    EXPECT_EQ(StopBitsFromMask(0x1), SerialStopBits::One);
    EXPECT_EQ(StopBitsFromMask(0x2), SerialStopBits::OneAndAHalf);
    EXPECT_EQ(StopBitsFromMask(0x4), SerialStopBits::Two);
    EXPECT_FALSE(StopBitsFromMask(0x3));
    EXPECT_FALSE(StopBitsFromMask(0x8));
}
