// Rules of single pages and settings dialogs: positions, periods, notation, table, graph,
// corrections and the type page.
#include <gtest/gtest.h>

#include "core/NumberFormat.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/WizardResult.h"
#include "runtime/ScriptedDialogs.h"
#include "setup/model/CorrectionPage.h"
#include "setup/model/GraphPage.h"
#include "setup/model/NotationPage.h"
#include "setup/model/PositionPage.h"
#include "setup/model/ProtocolPage.h"
#include "setup/model/ReportTypes.h"
#include "setup/model/TablePage.h"
#include "setup/model/UserNumbers.h"

#include <cmath>

TEST(PositionRules, GridNumbersMustLieBetweenOneAndFiveHundred)
{
    struct Case {
        int32_t columns, rows;
        bool accepted;
    };
    // Both limits are inclusive and each number is checked by itself: 501x1 fails on the columns,
    // 5x0 on the rows.
    const Case cases[] = {{0, 5, false}, {501, 1, false}, {500, 500, true}, {1, 1, true}, {5, 0, false}};
    for (const Case& c : cases) {
        PositionValues v;
        v.autoGrid = true;
        // Usable increments keep the interval check quiet, so a refused case shows exactly one
        // message, the one about the size.
        v.gridIncrementX = v.gridIncrementY = 0.5;
        v.gridColumns = c.columns;
        v.gridRows = c.rows;
        ScriptedDialogs dialogs;
        EXPECT_EQ(CheckPositions(dialogs, v, true), c.accepted) << c.columns << "x" << c.rows;
        if (!c.accepted) {
            ASSERT_EQ(dialogs.Count(), 1u);
            EXPECT_EQ(dialogs.Last().caption, u"Invalid grid size!");
            EXPECT_EQ(dialogs.Last().text, u"The grid size must be between Min. 1x1 and Max. 500x500 ");
        }
    }
}

TEST(PositionRules, EveryFailingCheckIsShownAndTheSettingsDialogSkipsTheStart)
{
    PositionValues v;
    v.autoGrid = v.autoDepth = v.depthInterruption = true;
    v.gridStartX = -1;
    v.gridColumns = v.gridRows = 3;
    v.depthStart = 5;
    v.maxDepth = 4;
    ScriptedDialogs wizard;
    // The checks do not stop at the first failure: one call yields four messages, in this order.
    EXPECT_FALSE(CheckPositions(wizard, v, true));
    EXPECT_EQ(wizard.Captions(),
              (std::vector<std::u16string>{u"Invalid grid intervals!", u"Invalid grid size!",
                                           u"Invalid depth value! ", u"Invalid depth values! "}));
    // The same values with the flag off give three messages, because the grid start of -1 is no
    // longer looked at.
    ScriptedDialogs settings;
    EXPECT_FALSE(CheckPositions(settings, v, false));
    EXPECT_EQ(settings.Count(), 3u);
    // The start of -1 is left in place on purpose and still passes without the flag. The depth now
    // runs from 5 to 6 in steps of 1.
    v.gridIncrementX = v.gridIncrementY = v.depthIncrement = 1;
    v.maxDepth = 6;
    ScriptedDialogs passing;
    EXPECT_TRUE(CheckPositions(passing, v, false));
    EXPECT_EQ(passing.Count(), 0u);
}

TEST(PositionRules, LinkedGridValues)
{
    PositionValues v;
    v.gridIncrementX = 0.5;
    v.gridIncrementY = 0.5;
    v.gridColumns = 4;
    v.gridRows = 3;
    // A size spans the intervals between grid points, one fewer than the points: 0.5 * (4 - 1) =
    // 1.5 across and 0.5 * (3 - 1) = 1.0 down.
    LinkSizes(v);
    EXPECT_DOUBLE_EQ(v.gridSizeX, 1.5);
    EXPECT_DOUBLE_EQ(v.gridSizeY, 1.0);

    PositionValues tenth;
    tenth.gridIncrementX = tenth.gridIncrementY = 0.1;
    tenth.gridColumns = tenth.gridRows = 10;
    LinkSizes(tenth);
    EXPECT_NEAR(tenth.gridSizeX, 0.9, 1e-12);
    // The way back adds the point again: 0.9 / 0.1 is 9 intervals, hence 10 points. Neither value
    // is exact in binary, so the conversion must not lose a point to rounding.
    tenth.gridSizeX = tenth.gridSizeY = 0.9;
    LinkNumbers(tenth);
    EXPECT_EQ(tenth.gridColumns, 10);
    EXPECT_EQ(tenth.gridRows, 10);

    // A number of zero leaves the sizes alone; a size of zero the numbers.
    PositionValues unset;
    unset.gridIncrementX = 1;
    unset.gridColumns = 3;
    // X by itself would give 1 * (3 - 1) = 2, but the Y side is still unset and that holds back
    // both axes.
    LinkSizes(unset);
    EXPECT_EQ(unset.gridSizeX, 0);
    unset.gridSizeX = 4;
    // A width of 4 at increment 1 would make 5 columns; with no height given, the 3 stays.
    LinkNumbers(unset);
    EXPECT_EQ(unset.gridColumns, 3);
}

TEST(PositionRules, WholeNumbersOnly)
{
    // Starts at -1 so that the 0 stored for an empty text is seen to be written and not left over.
    int32_t n = -1;
    // An empty box reads as zero and counts as a success. Refusing zero columns or rows is the job
    // of CheckPositions.
    EXPECT_TRUE(ParseWholeNumber(u"", n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(ParseWholeNumber(u"500", n));
    EXPECT_EQ(n, 500);
    // Refused for a fraction, a sign, a trailing letter and a value beyond 32 bits; the last must
    // fail rather than wrap round.
    for (const char16_t* text : {u"1.5", u"-3", u"12a", u"99999999999"})
        EXPECT_FALSE(ParseWholeNumber(text, n)) << std::string(text, text + 3).c_str();
}

TEST(PositionRules, PositionLineInTheUsersNumberFormat)
{
    CNumberFormat german;
    german.decimalMark[0] = u',';
    german.thousandsSeparator[0] = u'.';
    // Groups of three digits are what turn 2000 into 2.000, with the point as separator and the
    // comma as decimal mark.
    german.grouping = 3;
    EXPECT_EQ(PositionPausedLine(german, 1.5, 2000), u" Position is paused on: X:1,5  Y:2.000 ");
    // The spacing belongs to the expected text: this line has a blank after "X:", the paused line
    // has none.
    EXPECT_EQ(PositionResetLine(CNumberFormat(), 0, 0.25), u" Position is reset to: X: 0  Y: 0.25 ");
}

TEST(ProtocolRules, ManualPeriods)
{
    struct Case {
        const char16_t* answer;
        const char16_t* mark;
        float ms;
    };
    // The number is scaled by its unit: 2.5 m is 2.5 * 60000 = 150000 ms and 0,5 h is 0.5 *
    // 3600000 = 1800000 ms. Case does not matter, and "sec" works like "s". A number without a
    // unit, such as 10, gives 0, as does an empty answer. The last case shows that a point is
    // still read when the user's mark is a comma.
    const Case cases[] = {
        {u"2.5 m", u".", 150000.0f}, {u"90 s", u".", 90000.0f},    {u"10", u".", 0.0f},
        {u"1 H", u".", 3600000.0f},  {u" 3 sec", u".", 3000.0f},   {u"", u".", 0.0f},
        {u"2,5 m", u",", 150000.0f}, {u"0,5 h", u",", 1800000.0f}, {u"2.5 m", u",", 150000.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ManualPeriodMs(c.answer, c.mark), c.ms)
            << testing::PrintToString(std::u16string(c.answer));
}

TEST(UserNumbers, ReadWithTheUsersDecimalMarkOrAPoint)
{
    struct Case {
        const char16_t* text;
        const char16_t* mark;
        bool read;
        double value;
    };
    // A point is read as a decimal mark whatever the user's mark is, so 1.250 under a comma locale
    // is 1.25 and not 1250. A comma counts only when it is the user's mark. Thousands separators
    // are not understood, hence 1.234,5 is refused, and so are infinity, the overflowing 1e999 and
    // trailing text such as a unit.
    const Case cases[] = {
        {u"12.5", u".", true, 12.5}, {u"12,5", u",", true, 12.5},  {u" -0,25 ", u",", true, -0.25},
        {u"12.5", u",", true, 12.5}, {u"1.250", u",", true, 1.25}, {u"1,5e-5", u",", true, 1.5e-5},
        {u"+3", u".", true, 3.0},    {u"12,5", u".", false, 0.0},  {u"1.234,5", u",", false, 0.0},
        {u"", u",", false, 0.0},     {u"abc", u".", false, 0.0},   {u"1.2.3", u".", false, 0.0},
        {u"inf", u".", false, 0.0},  {u"1e999", u".", false, 0.0}, {u"5 m", u".", false, 0.0},
    };
    for (const Case& c : cases) {
        // No case has this value, so a parser that writes to its output before refusing is caught.
        double value = -99.0;
        const bool read = ParseUserNumber(c.text, c.mark, value);
        const std::string name = testing::PrintToString(std::u16string(c.text));
        EXPECT_EQ(read, c.read) << name;
        if (c.read)
            EXPECT_DOUBLE_EQ(value, c.value) << name;
        else
            EXPECT_EQ(value, -99.0) << name << ": a refused text leaves the value alone";
        // Refused cases list 0.0, which is the fallback of this variant, so one column of the
        // table serves both functions.
        EXPECT_DOUBLE_EQ(UserNumberOrZero(c.text, c.mark), c.value) << name;
    }
}

TEST(UserNumbers, WrittenWithTheUsersMarkAndReadBack)
{
    EXPECT_EQ(UserNumberText(0.5, u","), u"0,5");
    EXPECT_EQ(UserNumberText(12.5, u"."), u"12.5");
    EXPECT_EQ(UserNumberText(0.0, u","), u"0");
    EXPECT_EQ(UserNumberText(150000, u","), u"150000");
    // Widened to double, 0.691f is 0.6909999847412109, and twelve digits of that would read
    // 0,690999984741. The text has to be the short number the float stands for.
    EXPECT_EQ(UserNumberText(static_cast<double>(0.691f), u","), u"0,691");
    EXPECT_EQ(UserNumberText(1.0 / 3.0, u"."), u"0.333333333333");
    EXPECT_EQ(UserNumberText(1e300, u"."), u"1e+300");
    for (double v : {0.1, 1.0 / 3.0, -2.75, 1.5e-7, 123456.789}) {
        double back = 0.0;
        ASSERT_TRUE(ParseUserNumber(UserNumberText(v, u","), u",", back)) << v;
        // The text carries twelve significant digits, as 1/3 shows above, so reading it back is
        // off by up to about 5e-12 of the value. The tolerance is relative and just above that.
        EXPECT_NEAR(back, v, std::abs(v) * 1e-11) << v;
    }
    // Same rule as for reading: the point counts beside the user's own mark, while a comma counts
    // only when it is that mark.
    EXPECT_TRUE(EndsWithDecimalMark(u"1,", u","));
    EXPECT_TRUE(EndsWithDecimalMark(u"1.", u","));
    EXPECT_FALSE(EndsWithDecimalMark(u"1,", u"."));
    EXPECT_FALSE(EndsWithDecimalMark(u"1,5", u","));
}

TEST(ProtocolRules, PeriodListsFollowTheMeter)
{
    // Without a meter the list still has an entry, a hint in place of a period.
    EXPECT_EQ(PeriodChoices(false, -1, CmdSample).front().text, u"No Meter Selected!");
    const auto ozzel = PeriodChoices(true, DeviceOzzel, CmdBlank);
    ASSERT_EQ(ozzel.size(), 2u);
    EXPECT_EQ(ozzel[1].text, u"10  sec");
    EXPECT_EQ(ozzel[1].ms, 10000.0f);
    const auto delay = PeriodChoices(true, DeviceOzzel, CmdDelay);
    // The last entry stands for a period typed by the user; callers must test its manual flag
    // before they use its time.
    ASSERT_EQ(delay.size(), 11u);
    EXPECT_TRUE(delay.back().manual);
    EXPECT_EQ(PeriodChoices(true, DevicePryne, CmdSample).size(), 11u);
}

TEST(ProtocolRules, CommandsAndListLines)
{
    // Reduces a list to its codes, so that one comparison checks both the members and their order.
    auto codes = [](const std::vector<CommandChoice>& list) {
        std::vector<int64_t> out;
        for (const auto& c : list)
            out.push_back(c.code);
        return out;
    };
    EXPECT_EQ(codes(WizardCommands(true)),
              (std::vector<int64_t>{CmdSampleLF, CmdSampleHF, CmdBlank, CmdDelay}));
    // The same four commands as in the wizard but in another order, so a list index from one
    // cannot be used with the other. With the flag off, the LF and HF entries give way to a single
    // CmdSample.
    EXPECT_EQ(codes(SettingsCommands(true)),
              (std::vector<int64_t>{CmdBlank, CmdSampleHF, CmdSampleLF, CmdDelay}));
    EXPECT_EQ(codes(SettingsCommands(false)), (std::vector<int64_t>{CmdBlank, CmdSample, CmdDelay}));
    EXPECT_EQ(ProtocolLine({CmdSample, 3, 1500.0f}), u"3 x Sample measurement   1.5 sec");
    // 120000 ms is shown as minutes, and the whole number keeps its point: "2." and not "2".
    EXPECT_EQ(ProtocolLine({CmdDelay, 1, 120000.0f}), u"1 x Delay   2. min");
    EXPECT_EQ(ClampIterations(-4), 1);
    // The argument is one more than a 32-bit integer holds. Narrowed before clamping, it would
    // turn negative and end up as 1 instead of 9999.
    EXPECT_EQ(ClampIterations(2147483648LL), 9999);
}

TEST(NotationRules, ExponentRange)
{
    struct Case {
        int64_t style, exponent;
        bool accepted;
    };
    // Style 2 takes exponents from -15 to 15, both included. Style 0 does not look at the
    // exponent, so even 40 passes.
    const Case cases[] = {{2, 16, false}, {2, -16, false}, {2, 15, true}, {2, -15, true}, {0, 40, true}};
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        EXPECT_EQ(CheckExponent(dialogs, c.style, c.exponent), c.accepted) << c.exponent;
        EXPECT_EQ(dialogs.Count(), c.accepted ? 0u : 1u);
    }
    // A style that does not use the exponent drops the 7 and falls back to -4; style 2 keeps it.
    EXPECT_EQ(ExponentKept(0, 7), -4);
    EXPECT_EQ(ExponentKept(2, 7), 7);
}

TEST(NotationRules, UnitsAndTheOzzelSwitchWarning)
{
    EXPECT_EQ(QuantitiesOffered(DeviceOzzel), (std::vector<int64_t>{1}));
    EXPECT_EQ(QuantitiesOffered(DevicePryne), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(UnitLine(1, UnitCgs), u" Selected unit for:  'Magnetic Susc.'  is:  'CGS'");
    EXPECT_EQ(UnitLine(2, UnitMillisecond), u" Time in milliseconds");
    ScriptedDialogs dialogs;
    UnitWarning(dialogs, DevicePryne, UnitCgs);
    EXPECT_EQ(dialogs.Count(), 0u);
    UnitWarning(dialogs, DeviceOzzel, UnitCgs);
    EXPECT_EQ(dialogs.Last().caption, u"UNIT SETTING WARNING:");
    EXPECT_EQ(dialogs.Last().text,
              u"Please make sure that the switch\non the right of the meter is set to cgs");
    std::vector<structMeasureUnit> table = DefaultUnitTable();
    SetUnit(table, 1, UnitCgs);
    EXPECT_EQ(UnitOf(table, 1), UnitCgs);
    // Setting the unit of quantity 1 must leave the entry of quantity 2 as it was.
    EXPECT_EQ(UnitOf(table, 2), UnitMillisecond);
}

TEST(TableRules, GpsBoxOfTheSettingsDialog)
{
    EXPECT_TRUE(GpsTicked(ColLongitude));
    EXPECT_FALSE(GpsTicked(ColSampleId | ColMeas));
    // One of the two columns is enough to tick the box, but a ticked box brings both, so a report
    // with longitude alone gains latitude. Unticking removes whichever is there.
    EXPECT_EQ(SettingsColumns(ColLongitude, true), ColLatitude | ColLongitude);
    EXPECT_EQ(SettingsColumns(ColSampleId | ColLatitude, false), ColSampleId);
    EXPECT_EQ(ColumnsFromBoxes(ColLatitude | ColComment), ColComment);
    EXPECT_EQ(TableColumnBoxes().size(), 11u);
}

TEST(GraphRules, WizardPageAndSettingsDialog)
{
    GraphPage page;
    page.ShowForFamily(ReportSurfaceStudy);
    EXPECT_TRUE(page.grid);
    EXPECT_FALSE(page.twoDEnabled);
    const GraphSettings grid = page.Result(GraphSettings());
    EXPECT_EQ(grid.graphKind, 2);
    // The low byte is red and the high byte blue, the reverse of the order in web colours.
    EXPECT_EQ(grid.lowest, 0xFF0000u);  // Blue
    EXPECT_EQ(grid.highest, 0x0000FFu); // Red

    // A sample study (no graph) switches the grid map on in the settings dialog.
    GraphSettings report;
    report.graphKind = 0;
    page.ShowReport(report);
    EXPECT_TRUE(page.gridEnabled && page.twoDEnabled);
    // The two kinds exclude each other: ticking the grid map after the 2D graph takes the 2D tick
    // away.
    page.TickTwoD(true);
    page.TickGrid(true);
    EXPECT_FALSE(page.twoD);
    page.gridHighest = 0x00FF00;
    const GraphSettings after = page.Result(report);
    EXPECT_EQ(after.graphKind, 2);
    EXPECT_EQ(after.highest, 0x00FF00u);
    // The lowest colour was not edited, so the report's own value has to come through unchanged.
    EXPECT_EQ(after.lowest, report.lowest);
    page.TickGrid(false);
    EXPECT_EQ(page.Result(report).graphKind, 0);
}

TEST(CorrectionRules, FirstShowingBySensor)
{
    CorrectionPage page;
    page.FirstShow(ReportSampleStudy, SensorOzzel7, false);
    EXPECT_TRUE(page.drift);
    EXPECT_TRUE(page.containerBoxEnabled);
    EXPECT_EQ(page.kinds, (std::vector<int64_t>{SpecificNone, SpecificHeight}));
    EXPECT_EQ(page.reference, 25.0);
    // This is 0.691 stored as a float and widened to double. The comparison is exact, so the plain
    // literal 0.691 would fail.
    EXPECT_EQ(page.container, 0.6909999847412109);
    // Shown again on the same page object, so the settings left by the first sensor, such as the
    // drift tick, have to be replaced.
    page.FirstShow(ReportSampleStudy, SensorOzzel9, true);
    EXPECT_FALSE(page.drift);
    EXPECT_FALSE(page.driftEnabled);
    EXPECT_FALSE(page.containerBoxEnabled);
    EXPECT_EQ(page.KindText(0), u"Not Applicable");
    page.FirstShow(ReportDriftCheck, 0, false);
    EXPECT_FALSE(page.driftEnabled);
}

TEST(CorrectionRules, LeavingAsksAgainForUnusableValues)
{
    CorrectionPage page;
    page.FirstShow(ReportSampleStudy, SensorOzzel2, false);
    page.Choose(SpecificVolume);
    page.SetSameValue(true);
    EXPECT_EQ(page.constant, 10.0);
    // Zero is not usable as a constant, so leaving the page asks for another one; the queued 4.0
    // is the user's answer.
    page.constant = 0;
    ScriptedDialogs dialogs;
    dialogs.QueueNumber(4.0);
    page.Leave(dialogs);
    ASSERT_EQ(dialogs.numbersAsked().size(), 1u);
    // The limit offered is 10.001, slightly above the 10.0 that the page filled in itself.
    EXPECT_DOUBLE_EQ(dialogs.numbersAsked()[0].upperLimit, 10.0 * 1.0001);
    EXPECT_EQ(page.constant, 4.0);

    page.Choose(SpecificMass);
    // For the mass kind, reference is the empty container's mass, as the label below says, and a
    // negative one makes the page ask again.
    page.reference = -2;
    ScriptedDialogs again;
    again.QueueNumber(3.0);
    page.Leave(again);
    ASSERT_EQ(again.numbersAsked().size(), 1u);
    EXPECT_EQ(again.numbersAsked()[0].label, u"Empty container mass in g:");
    EXPECT_EQ(page.reference, 3.0);

    page.SetContainer(true);
    page.container = 2.5e-5;
    WizardResult result;
    page.WriteTo(result);
    EXPECT_EQ(result.specificKind, SpecificMass);
    EXPECT_EQ(result.containerCorrection, 1);
    // The sign is turned on the way out: the page holds the positive 2.5e-5 and the result the
    // negative. Code that loads a result back into the page has to turn it again.
    EXPECT_EQ(result.containerSusceptibility, -2.5e-5);
}

TEST(TypeRules, DescriptionsAndItemValues)
{
    EXPECT_EQ(TypeDescription({-1, -1}), u"Please select the type of report for more information");
    EXPECT_EQ(TypeDescription({ReportDriftCheck, 0}), u"Drift Check  for any sensor ");
    // A sensor of -1 means that the family is chosen but no sensor yet, so the text asks for the
    // instrument.
    EXPECT_EQ(TypeDescription({ReportLinearStudy, -1}),
              u"Core & down-hole survey (2D graph(z)): Please select your instrument.");
    EXPECT_EQ(TypeDescription({ReportLinearStudy, SensorOzzel3}),
              u"Core and down-hole survey using the Ozzel-3 core logging sensor");
    const TypeChoice sensor = TypeChoiceOf(TypeItemValue(ReportSurfaceStudy, SensorOzzel6), false);
    EXPECT_EQ(sensor.family, ReportSurfaceStudy);
    EXPECT_EQ(sensor.sensor, SensorOzzel6);
    // With the flag on, sensor 0 stays 0 for the drift check, which suits any sensor. For a sample
    // study the same call yields -1, no sensor chosen, as the wizard tests rely on.
    EXPECT_EQ(TypeChoiceOf(TypeItemValue(ReportDriftCheck, 0), true).sensor, 0);
    EXPECT_EQ(DefaultsOfFamily(ReportSampleStudy).tableColumns, 4289);
    EXPECT_EQ(DefaultsOfFamily(ReportSurfaceStudy).graphKind, 2);
}
