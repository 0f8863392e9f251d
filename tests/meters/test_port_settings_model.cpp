// The port settings dialog's rules: choice tables, preset recognition, Discard and the test's
// progress bar.
#include "meters/PortSettingsModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Indices = PortSettingsModel::Indices;

// Builds the record a dialog opens on. The arguments are masks, not indices into the choice
// tables: parity 0x100 is None, 0x200 Odd and 0x400 Even, while stop bits 1 means one and 4 means
// two.
structMeterInfo Ozzel(uint32_t baud, uint16_t data, uint16_t parity, uint16_t stop)
{
    structMeterInfo info;
    info.family = 1;
    info.link = 0;
    info.port = 3;
    info.baudMask = baud;
    info.dataBitsMask = data;
    info.parityMask = parity;
    info.stopBitsMask = stop;
    return info;
}

TEST(PortSettingsModel, ChoiceTablesGiveTheMasksTheSerialPortApplies)
{
    struct Row {
        PortSettingsModel::Field field;
        std::u16string text;
        uint32_t mask;
    };
    const std::vector<Row> rows = {
        {PortSettingsModel::Baud, u"1200", 0x40},    {PortSettingsModel::Baud, u"2400", 0x100},
        {PortSettingsModel::Baud, u"4800", 0x200},   {PortSettingsModel::Baud, u"9600", 0x800},
        {PortSettingsModel::Baud, u"19200", 0x2000}, {PortSettingsModel::Baud, u"38400", 0x4000},
        {PortSettingsModel::Baud, u"57600", 0x8000}, {PortSettingsModel::Baud, u"115200", 0x20000},
        {PortSettingsModel::DataBits, u"7", 0x4},    {PortSettingsModel::DataBits, u"8", 0x8},
        {PortSettingsModel::Parity, u"Even", 0x400}, {PortSettingsModel::Parity, u"Odd", 0x200},
        {PortSettingsModel::Parity, u"None", 0x100}, {PortSettingsModel::StopBits, u"1", 0x1},
        {PortSettingsModel::StopBits, u"2", 0x4},
    };
    for (const Row& row : rows) {
        // A fresh model for each row keeps an earlier choice from affecting the next. It opens on
        // 1200, 7, None, 2, so the rows for those four values select what is already set.
        PortSettingsModel model;
        model.Open(Ozzel(0x40, 4, 0x100, 4));
        const auto choices = PortSettingsModel::Choices(row.field);
        int index = -1;
        // The index is found by text, so this test does not depend on the order of the table. A
        // missing text leaves -1, which stops the test before Select gets a bad index.
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i].text == row.text)
                index = static_cast<int>(i);
        ASSERT_GE(index, 0) << std::string(row.text.begin(), row.text.end());
        model.Select(row.field, index);
        const structMeterInfo out = model.WithCurrentMasks();
        // The field's enum value indexes this array, so the order here must follow the enum: baud,
        // data bits, parity, stop bits. The same mask can mean different things in two fields: 0x4
        // is 7 data bits but also 2 stop bits.
        const uint32_t masks[] = {out.baudMask, out.dataBitsMask, out.parityMask, out.stopBitsMask};
        EXPECT_EQ(masks[row.field], row.mask) << std::string(row.text.begin(), row.text.end());
    }
    EXPECT_EQ(PortSettingsModel::Choices(PortSettingsModel::Baud).size(), 8u);
    const auto presets = PortSettingsModel::PresetTexts();
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(std::u16string(presets[0]), u"Ozzel - Custom");
    EXPECT_EQ(std::u16string(presets[3]), u"Ozzel/Pryne - C");
}

TEST(PortSettingsModel, PresetsSetTheirValuesAndAreRecognised)
{
    struct Row {
        int preset;
        Indices expected;
        uint32_t baudMask;
        uint16_t dataBitsMask;
    };
    // The expected indices run baud, data bits, parity, stop bits, then preset. For PresetC, {3,
    // 1, 2, 1} reads as 9600, 8, None, 2.
    const Row rows[] = {
        {PortSettingsModel::PresetA, {0, 0, 2, 1, PortSettingsModel::PresetA}, 0x40, 0x4},
        {PortSettingsModel::PresetB, {0, 1, 2, 1, PortSettingsModel::PresetB}, 0x40, 0x8},
        {PortSettingsModel::PresetC, {3, 1, 2, 1, PortSettingsModel::PresetC}, 0x800, 0x8},
    };
    for (const Row& row : rows) {
        // From an odd starting point (19200, 7, Odd, 1), so every field has to move.
        PortSettingsModel model;
        model.Open(Ozzel(0x2000, 4, 0x200, 1));
        ASSERT_EQ(model.Current().preset, PortSettingsModel::Custom);
        model.ChoosePreset(row.preset);
        EXPECT_EQ(model.Current(), row.expected) << row.preset;
        const structMeterInfo out = model.WithCurrentMasks();
        EXPECT_EQ(out.baudMask, row.baudMask);
        EXPECT_EQ(out.dataBitsMask, row.dataBitsMask);
        EXPECT_EQ(out.parityMask, 0x100);
        EXPECT_EQ(out.stopBitsMask, 4);

        // The same values reached through the combos are recognised as the preset.
        PortSettingsModel typed;
        // This model never calls ChoosePreset, so a preset it reports can only come from comparing
        // the four values. All four must match: with three of them right it is still Custom.
        typed.Open(Ozzel(0x2000, 4, 0x200, 1));
        typed.Select(PortSettingsModel::Baud, row.expected.baud);
        typed.Select(PortSettingsModel::DataBits, row.expected.dataBits);
        typed.Select(PortSettingsModel::Parity, 2);
        EXPECT_EQ(typed.Current().preset, PortSettingsModel::Custom) << "stop bits still 1";
        typed.Select(PortSettingsModel::StopBits, 1);
        EXPECT_EQ(typed.Current().preset, row.preset);
    }
}

TEST(PortSettingsModel, PresetCFromEvenParitySetsNoneAndTwoStopBits)
{
    PortSettingsModel model;
    model.Open(Ozzel(0x40, 8, 0x400, 1)); // 1200, 8, Even, 1
    // Parity and stop bits both start off the preset's values, so a preset that set only baud and
    // data bits would fail here.
    model.ChoosePreset(PortSettingsModel::PresetC);
    const structMeterInfo out = model.WithCurrentMasks();
    EXPECT_EQ(out.baudMask, 0x800u); // 9600
    EXPECT_EQ(out.dataBitsMask, 0x8);
    EXPECT_EQ(out.parityMask, 0x100); // "None"
    EXPECT_EQ(out.stopBitsMask, 0x4); // "2"
    EXPECT_EQ(model.Current().preset, PortSettingsModel::PresetC);
}

TEST(PortSettingsModel, RecognitionFollowsEveryChange)
{
    PortSettingsModel model;
    model.Open(Ozzel(0x40, 4, 0x100, 4));
    EXPECT_EQ(model.Current().preset, PortSettingsModel::PresetA);
    // The baud rate now fits PresetC, but 7 data bits do not, so neither preset matches until the
    // data bits change below.
    model.Select(PortSettingsModel::Baud, 3); // 9600, 7, None, 2
    EXPECT_EQ(model.Current().preset, PortSettingsModel::Custom);
    model.ChoosePreset(PortSettingsModel::Custom); // changes nothing
    EXPECT_EQ(model.WithCurrentMasks().baudMask, 0x800u);
    EXPECT_EQ(model.WithCurrentMasks().dataBitsMask, 0x4);
    model.Select(PortSettingsModel::DataBits, 1);
    EXPECT_EQ(model.Current().preset, PortSettingsModel::PresetC);
    model.Select(PortSettingsModel::Parity, 0);
    EXPECT_EQ(model.Current().preset, PortSettingsModel::Custom);
    // An ignored index keeps the previous choice and does not fall back to a default: baud stays
    // at index 3.
    model.Select(PortSettingsModel::Baud, 99); // out of the table: ignored
    EXPECT_EQ(model.Current().baud, 3);
}

TEST(PortSettingsModel, DiscardShowsWhileALineSettingDiffersAndRestoresTheInitialSet)
{
    PortSettingsModel model;
    model.Open(Ozzel(0x800, 8, 0x100, 4));
    EXPECT_EQ(model.Initial().preset, PortSettingsModel::PresetC);
    EXPECT_FALSE(model.DiscardVisible());
    // Index 0 is Even; the record opened with None, index 2. Discard depends on the difference
    // from the initial set, not on whether something was touched, so choosing None again hides it.
    model.Select(PortSettingsModel::Parity, 0);
    EXPECT_TRUE(model.DiscardVisible());
    model.Select(PortSettingsModel::Parity, 2); // back where it was
    EXPECT_FALSE(model.DiscardVisible());
    model.ChoosePreset(PortSettingsModel::PresetA);
    EXPECT_TRUE(model.DiscardVisible());
    // PresetA had changed baud and data bits together; one Discard brings back the whole set,
    // including the recognised preset.
    model.Discard();
    EXPECT_FALSE(model.DiscardVisible());
    EXPECT_EQ(model.Current(), model.Initial());
    EXPECT_EQ(model.WithCurrentMasks().baudMask, 0x800u);
}

TEST(PortSettingsModel, UnlistedMasksOpenOnTheDefaults)
{
    PortSettingsModel model;
    // Matching goes by mask, not by rate: the table does list 57600, but under 0x8000, so 0x40000
    // finds no entry.
    model.Open(Ozzel(0x40000, 0x10, 0x800, 0x2)); // 57600, 16 bits, mark, 1.5: none listed
    EXPECT_EQ(model.Current(), Indices{});
    EXPECT_EQ(model.Current().preset, PortSettingsModel::PresetA);
}

TEST(PortSettingsModel, PryneWithSevenDataBitsIsFlagged)
{
    // Only the family differs from an Ozzel record. The flag needs both family 2 and 7 data bits,
    // and reopening on an Ozzel record with 7 bits clears it.
    structMeterInfo pryne = Ozzel(0x800, 8, 0x100, 4);
    pryne.family = 2;
    PortSettingsModel model;
    model.Open(pryne);
    EXPECT_FALSE(model.PryneWithSevenBits());
    model.Select(PortSettingsModel::DataBits, 0);
    EXPECT_TRUE(model.PryneWithSevenBits());
    model.Open(Ozzel(0x40, 4, 0x100, 4));
    EXPECT_FALSE(model.PryneWithSevenBits()) << "an Ozzel port may use 7 bits";
}

TEST(PortTestProgress, StepsByTwoToTenThenByOneAndWrapsAfterTwenty)
{
    PortTestProgress progress;
    progress.Start();
    std::vector<int> positions;
    for (int i = 0; i < 18; ++i) {
        progress.Tick();
        positions.push_back(progress.Position());
    }
    // The step is chosen from the position before the tick, so 10 still moves by two, to 12, and
    // single steps start from there. After 20 comes 0, shown for one tick, then steps of two
    // again. A full round takes 15 ticks, and the 18 here run three into the next.
    const std::vector<int> expected = {2, 4, 6, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0, 2, 4, 6};
    EXPECT_EQ(positions, expected);
}

TEST(PortTestMessages, TextsByCode)
{
    EXPECT_EQ(PortTestMessageText(PortTestMessage::Connecting), u"Trying to connect to the device...");
    EXPECT_EQ(PortTestMessageText(PortTestMessage::Succeeded), u"Connection to the device was successful.");
    EXPECT_EQ(
        PortTestMessageText(PortTestMessage::Failed),
        u"Connection to the device failed! \r\nPlease check the hardware and its settings before trying "
        u"again.");
    EXPECT_EQ(PortTestMessageText(PortTestMessage::InternalError),
              u"There was an internal error, while trying to communicate with the device.");
    // Only the first 34 characters are compared, ending inside a word, so a change in the rest of
    // this text would not be noticed here. The other four texts are compared in full, line break
    // included.
    EXPECT_EQ(PortTestMessageText(PortTestMessage::Prepare).substr(0, 34),
              u"Before attampting to test the conn");
}

} // namespace
