// The multi-frequency meter's frames and the decoding of its answers.
#include "link/Transaction.h"
#include "meters/MeasureRequest.h"
#include "meters/PryneCommands.h"
#include "meters/PryneRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Packs each word most significant byte first, so 7 becomes 00 00 00 07. The decoding test below
// builds its measure answers with it: seven words make the 28 data bytes that a measure
// transaction expects. The numbers in the request frame run the other way, least significant byte
// first.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(w >> shift));
    return bytes;
}

TEST(PryneCommands, MeasureFrameIsByteExact)
{
    MeasureRequest request;
    request.command = 1;
    request.durationMs = 1000;
    request.repeatCount = 1;
    request.auxA = 0;
    request.auxB = 26;
    // Three header bytes, where 0x15 = 21 counts what follows, then five 32-bit numbers with the
    // low byte first (1000 is E8 03 00 00), then a checksum over those 20 bytes: 1 + 0xE8 + 3 + 1
    // + 0x1A = 0x107, cut to 0x07.
    const std::vector<uint8_t> expected = {0x03, 0x00, 0x15, 0x01, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00,
                                           0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A,
                                           0x00, 0x00, 0x00, 0x07};
    EXPECT_EQ(PryneMeasureFrame(request), expected);

    Transaction t;
    ASSERT_TRUE(BuildPryneTransaction(t, PryneCode::kMeasure, &request, nullptr, u'0'));
    EXPECT_EQ(t.commandLength, 24u);
    EXPECT_EQ(t.dataLength, 28u);
    // The device delay equals the requested duration, unlike the fixed delays in the table of the
    // other commands.
    EXPECT_EQ(t.deviceDelayMs, 1000);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), t.command.begin()));
}

TEST(PryneCommands, TableOfTheOtherCommands)
{
    // One expected transaction: length is the whole frame with its three header bytes, delay is in
    // milliseconds, and data is the number of answer bytes to read.
    struct Case {
        uint8_t code;
        size_t length;
        int delay;
        size_t data;
    } cases[] = {{0x55, 3, 200, 0}, {0x01, 3, 400, 240}, {0x02, 3, 200, 0},
                 {0x05, 164, 250, 0}, {0x06, 3, 450, 1}, {0x07, 5, 450, 0}};
    PryneConfiguration configuration;
    for (const Case& c : cases) {
        Transaction t;
        ASSERT_TRUE(BuildPryneTransaction(t, c.code, nullptr, &configuration, u'B')) << int(c.code);
        EXPECT_EQ(t.command[0], c.code);
        EXPECT_EQ(t.command[1], 0);
        // The third header byte counts only what follows the header: 161 for the configuration
        // (160 text bytes and the checksum), 2 for the RS232 setting, 0 for a bare command.
        EXPECT_EQ(t.command[2], c.length - 3);
        EXPECT_EQ(t.commandLength, c.length) << int(c.code);
        EXPECT_EQ(t.deviceDelayMs, c.delay) << int(c.code);
        EXPECT_EQ(t.dataLength, c.data) << int(c.code);
    }
    Transaction t;
    EXPECT_FALSE(BuildPryneTransaction(t, 0x04, nullptr, nullptr, u'0'));
    // A measure takes its numbers from the request record, so the builder returns false without
    // one.
    EXPECT_FALSE(BuildPryneTransaction(t, PryneCode::kMeasure, nullptr, nullptr, u'0'));
    EXPECT_EQ(PryneUartFrame(u'B'), (std::vector<uint8_t>{0x07, 0x00, 0x02, 'B', 'B'}));
}

TEST(PryneCommands, ConfigurationFrameCutsLongTexts)
{
    PryneConfiguration configuration;
    configuration.serialNumber = u"1207";
    configuration.hardwareVersion = u"2.0";
    configuration.loaderVersion = u"1.1";
    configuration.technician = std::u16string(45, u'T');
    configuration.model = u"ignored";
    // Four text fields of 40 bytes start at offsets 3, 43, 83 and 123, and the checksum follows at
    // 163. The model has no field among them.
    const std::vector<uint8_t> frame = PryneConfigurationFrame(configuration);
    ASSERT_EQ(frame.size(), 164u);
    EXPECT_EQ(std::string(frame.begin() + 3, frame.begin() + 7), "1207");
    EXPECT_EQ(frame[7], 0);
    EXPECT_EQ(std::string(frame.begin() + 43, frame.begin() + 46), "2.0");
    EXPECT_EQ(std::string(frame.begin() + 83, frame.begin() + 86), "1.1");
    // The technician field: 39 characters and the terminating zero.
    EXPECT_EQ(std::string(frame.begin() + 123, frame.begin() + 162), std::string(39, 'T'));
    EXPECT_EQ(frame[162], 0);
    uint8_t sum = 0;
    // The checksum covers the 160 text bytes but not the header, and wraps at 256.
    for (size_t i = 3; i < 163; ++i)
        sum = static_cast<uint8_t>(sum + frame[i]);
    EXPECT_EQ(frame[163], sum);
}

TEST(PryneCommands, DecodesTheMeasureWords)
{
    // The fourth word is a power of ten, the fifth the whole part, and the sixth the fraction in
    // steps of 1e-7: 12.34 times 1e-5, normalised to 1.234e-4. The three leading sevens must not
    // influence the value.
    const auto data = Words({7, 7, 7, static_cast<uint32_t>(-5), 12, 3400000, 0});
    const CGreat value = DecodePryneMeasure(data.data(), data.size());
    EXPECT_TRUE(value.valid);
    EXPECT_EQ(value.exponent, -4);
    EXPECT_NEAR(value.mantissa, 1.234, 1e-12);
    EXPECT_NEAR(value.ToDouble(), 0.0001234, 1e-16);

    // The fractions are added to the signed whole part, also below zero: -13 + 0.66 = -12.34. The
    // last word counts in steps of 1e-14 and adds 5e-8; times 100 this gives -1233.999995.
    const auto negative = Words({0, 0, 0, 2, static_cast<uint32_t>(-13), 6600000, 5000000});
    EXPECT_NEAR(DecodePryneMeasure(negative.data(), negative.size()).ToDouble(), -1233.999995, 1e-7);

    const auto zero = Words({1, 2, 3, 0, 0, 0, 0});
    EXPECT_TRUE(DecodePryneMeasure(zero.data(), zero.size()).IsZero());
    // One byte short of seven words makes the value invalid, not zero.
    EXPECT_FALSE(DecodePryneMeasure(zero.data(), 27).valid);
}

TEST(PryneCommands, DecodesTheInformationBlocks)
{
    std::vector<uint8_t> data(240, 0);
    // Copies a text to the start of its 40-byte block without a terminator; the zeros already in
    // data end any shorter text.
    auto put = [&](size_t block, const std::string& text) {
        std::copy(text.begin(), text.end(), data.begin() + 40 * block);
    };
    put(0, "0000");
    // The literal is split because b, a and d are hex digits and would otherwise extend the
    // escape.
    put(1, "\x80" "bad");          // a first byte of 0x80 or more: no text
    put(2, std::string(40, 'L'));  // a full block without terminator
    put(4, "MF-2");
    // block 3 starts with a zero byte: no text
    data[3 * 40 + 1] = 'x';
    put(5, "3.1");
    const PryneDeviceTexts texts = DecodePryneInformation(data.data(), data.size());
    EXPECT_EQ(texts.serialNumber, u"0000");
    EXPECT_EQ(texts.hardwareVersion, u"");
    EXPECT_EQ(texts.loaderVersion, std::u16string(40, u'L'));
    EXPECT_EQ(texts.technician, u"");
    EXPECT_EQ(texts.model, u"MF-2");
    EXPECT_EQ(texts.softwareVersion, u"3.1");
}

TEST(PryneCommands, UartSettingCharacters)
{
    EXPECT_EQ(DecodePryneUartSetting('A'), u'A');
    EXPECT_EQ(DecodePryneUartSetting('C'), u'C');
    // Characters outside the known settings, and a zero byte, become the character '0', not the
    // number zero.
    EXPECT_EQ(DecodePryneUartSetting('D'), u'0');
    EXPECT_EQ(DecodePryneUartSetting(0), u'0');
    EXPECT_EQ(UartSettingText(u'A'), u"A (1200, 7, 2)");
    EXPECT_EQ(UartSettingText(u'B'), u"B (1200, 8, 2)");
    EXPECT_EQ(UartSettingText(u'C'), u"C (9600, 8, 2)");
}

} // namespace
