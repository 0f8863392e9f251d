// The meter list a user picks a report's meter from: line texts, the seeking state, the
// selection kept across lists, and the refusals with their fallback.
#include "meters/MeterList.h"

#include <gtest/gtest.h>

namespace
{

structMeterInfo Meter(int64_t family, int64_t link, int64_t port, int64_t id, int64_t status = 0,
                      uint64_t owner = 0)
{
    structMeterInfo meter;
    meter.family = family;
    meter.link = link;
    meter.port = port;
    meter.meterId = id;
    meter.status = status;
    meter.owner = owner;
    return meter;
}

// Two Ozzel meters on COM3 and COM4, a Pryne meter on USB.
MeterInfoList ThreeMeters()
{
    return {Meter(1, 0, 3, 1), Meter(1, 0, 4, 2), Meter(2, 1, -1, 1207)};
}

std::vector<std::u16string> Texts(const MeterList& list)
{
    std::vector<std::u16string> texts;
    for (const auto& line : list.Lines())
        texts.push_back(line.text);
    return texts;
}

TEST(MeterList, LineTextsCarryStatusAndOwner)
{
    struct Case {
        int64_t status;
        uint64_t owner;
        std::u16string suffix;
    };
    const Case cases[] = {
        {0, 0, u""},
        {0, 77, u" (In use)"},
        {0x04, 0, u" (hardware warning)"},
        {0x28, 77, u" (hardware warning)"}, // a warning wins over the owner
        {0x21, 0, u" (hardware error )"},
        {0x11, 0, u" (hardware error )"},
        {0x02, 77, u" (hardware error )"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeterLineText(Meter(1, 0, 3, 1, c.status, c.owner)),
                  u"Ozzel Meter Via RS232 - COM:3" + c.suffix)
            << c.status << " " << c.owner;
    }
}

TEST(MeterList, ListStartsWithManualEntryAndSelectsTheChosenIndex)
{
    MeterList list(Meter(1, 0, 4, 2), 1);
    list.OnMeterList(ThreeMeters());
    ASSERT_EQ(list.Lines().size(), 4u);
    EXPECT_EQ(list.Lines()[0].text, u"Manual Entry");
    EXPECT_EQ(list.Lines()[0].value, -2);
    EXPECT_EQ(list.Lines()[3].value, 2);
    EXPECT_EQ(list.SelectedLine(), 2);
    EXPECT_EQ(list.ChosenIndex(), 1);
    EXPECT_EQ(list.Current().port, 4);
}

TEST(MeterList, SeekingShowsOnlyTheWaitLineUntilTheNextList)
{
    MeterList list(structMeterInfo{}, -1);
    list.OnMeterList(ThreeMeters());
    list.OnScanState(2);
    EXPECT_TRUE(list.Seeking());
    EXPECT_FALSE(list.Enabled());
    EXPECT_EQ(Texts(list), std::vector<std::u16string>{u"Seeking Devices, Please Wait..."});
    EXPECT_FALSE(list.Select(0).has_value());
    EXPECT_EQ(list.ChosenIndex(), -1);
    list.OnScanState(1);
    EXPECT_TRUE(list.Enabled());
    list.OnMeterList(ThreeMeters());
    EXPECT_EQ(list.Lines().size(), 4u);
}

TEST(MeterList, ASelectionSurvivesTheNextList)
{
    MeterList list(structMeterInfo{}, -1);
    list.OnMeterList(ThreeMeters());
    EXPECT_EQ(list.SelectedLine(), -1);
    EXPECT_FALSE(list.Select(2).has_value());
    list.OnMeterList(ThreeMeters());
    EXPECT_EQ(list.SelectedLine(), 2);
    EXPECT_EQ(list.Current().meterId, 2);
}

TEST(MeterList, AnotherFamilyIsRefusedWithTheLinkNames)
{
    MeterList list(Meter(1, 0, 3, 1), 0);
    list.OnMeterList(ThreeMeters());
    const auto refusal = list.Select(3);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->caption, u"INCOMPATIBLE HARDWARE!");
    EXPECT_EQ(
        refusal->text,
        u"The current hardware is 'RS232' type. The 'USB' device type can not be selected at this stage.");
    // Back to the first free meter on the current link.
    EXPECT_EQ(list.SelectedLine(), 1);
    EXPECT_EQ(list.ChosenIndex(), 0);
}

TEST(MeterList, AMeterInUseOrFaultyIsRefusedAndFallsBack)
{
    for (const auto& [status, owner] : {std::pair<int64_t, uint64_t>{0, 5}, {0x04, 0}, {0x21, 0}}) {
        MeterInfoList meters = ThreeMeters();
        meters[0].status = status;
        meters[0].owner = owner;
        MeterList list(Meter(1, 0, 4, 2), -1);
        list.OnMeterList(meters);
        const auto refusal = list.Select(1);
        ASSERT_TRUE(refusal.has_value()) << status;
        EXPECT_EQ(refusal->text, u"The selected device seems to have a hardware problem. Please choose a "
                                 u"different device.");
        EXPECT_EQ(list.SelectedLine(), 2) << "the free COM4 meter";
        EXPECT_EQ(list.Current().port, 4);
    }
}

TEST(MeterList, NoFallbackLeavesNothingSelected)
{
    MeterInfoList meters = {Meter(1, 0, 3, 1, 0, 9)};
    MeterList list(structMeterInfo{}, -1);
    list.OnMeterList(meters);
    ASSERT_TRUE(list.Select(1).has_value());
    EXPECT_EQ(list.SelectedLine(), -1);
    EXPECT_EQ(list.ChosenIndex(), -1);
}

TEST(MeterList, ManualEntryAndAReportWithoutMeterChooseFreely)
{
    MeterList list(structMeterInfo{}, -1);
    list.OnMeterList(ThreeMeters());
    EXPECT_FALSE(list.Select(0).has_value());
    EXPECT_EQ(list.ChosenIndex(), -2);
    // Manual entry binds no family: any free meter may follow.
    EXPECT_FALSE(list.Select(3).has_value());
    EXPECT_EQ(list.ChosenIndex(), 2);
    EXPECT_EQ(list.Current().family, 2);
}

// "Manual Entry" binds no meter, so it cannot lift the family check of a report that has one:
// every later choice is checked against the report's family and link.
TEST(MeterList, ManualEntryKeepsTheFamilyCheckOfTheReport)
{
    struct Case {
        structMeterInfo report;
        int usbLine;        // the other family's line
        int fallbackLine;   // the first free meter on the report's link
    };
    const Case cases[] = {
        {Meter(1, 0, 3, 1), 3, 1}, // an RS232 report: the USB meter is refused
        {Meter(2, 1, -1, 1207), 1, 3}, // a USB report: the RS232 meter is refused
    };
    for (const Case& c : cases) {
        MeterList list(c.report, kNoMeterValue);
        list.OnMeterList(ThreeMeters());
        EXPECT_FALSE(list.Select(0).has_value());
        EXPECT_EQ(list.ChosenIndex(), kManualEntryValue);
        const auto refusal = list.Select(c.usbLine);
        ASSERT_TRUE(refusal.has_value()) << "line " << c.usbLine;
        EXPECT_EQ(refusal->caption, u"INCOMPATIBLE HARDWARE!");
        EXPECT_EQ(list.SelectedLine(), c.fallbackLine);
        EXPECT_EQ(list.Current().family, c.report.family);
    }
}

// Nothing is picked until the user selects a line; a list that comes back keeps the pick.
TEST(MeterList, NothingIsPickedUntilTheUserSelects)
{
    MeterList unbound(structMeterInfo{}, kNoMeterValue);
    unbound.OnMeterList(ThreeMeters());
    EXPECT_FALSE(unbound.Picked());
    EXPECT_EQ(unbound.SelectedLine(), -1);

    // A report's own meter is shown selected, but not picked.
    MeterList bound(Meter(1, 0, 4, 2), 1);
    bound.OnMeterList(ThreeMeters());
    EXPECT_EQ(bound.SelectedLine(), 2);
    EXPECT_FALSE(bound.Picked());
    EXPECT_FALSE(bound.Select(1).has_value());
    EXPECT_TRUE(bound.Picked());
    bound.OnMeterList(ThreeMeters());
    EXPECT_TRUE(bound.Picked());
    // A refusal with nowhere to fall back leaves nothing picked.
    MeterList lone(Meter(1, 0, 3, 1), kNoMeterValue);
    lone.OnMeterList({Meter(1, 0, 3, 1, 0, 9), Meter(2, 1, -1, 5)});
    ASSERT_TRUE(lone.Select(2).has_value());
    EXPECT_FALSE(lone.Picked());
}

TEST(MeterList, WizardRulesFirstFreeLineAndChoosableLines)
{
    MeterInfoList meters = ThreeMeters();
    meters[0].owner = 3;
    MeterList list(structMeterInfo{}, -1);
    list.OnMeterList(meters);
    EXPECT_EQ(list.FirstFreeLine(), 2);
    EXPECT_TRUE(list.LineIsChoosable(0));
    EXPECT_FALSE(list.LineIsChoosable(1));
    EXPECT_TRUE(list.LineIsChoosable(3));
    EXPECT_FALSE(list.LineIsChoosable(4));
    list.Clear();
    EXPECT_EQ(list.FirstFreeLine(), -1);
    EXPECT_TRUE(list.Lines().empty());
}

} // namespace
