// The wizard's navigation: the tree, the checks before the selection moves, Finish.
#include <gtest/gtest.h>

#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "runtime/ScriptedDialogs.h"
#include "setup/model/WizardModel.h"

namespace
{

// Reduces the tree to its pages in display order, so a comparison catches a page in the wrong
// place as well as a missing one.
std::vector<WizardPage> Pages(const WizardModel& m)
{
    std::vector<WizardPage> pages;
    for (const WizardTreeItem& item : m.Items())
        pages.push_back(item.page);
    return pages;
}

// Gives equal values on each call, so a test can compare the meter in a result with a fresh copy.
structMeterInfo Ozzel()
{
    structMeterInfo info;
    info.family = DeviceOzzel;
    info.link = 0;
    info.port = 1;
    info.meterId = 7;
    return info;
}

using P = WizardPage;

} // namespace

TEST(WizardModel, OpensOnTheFirstItemWithBackAndFinishOff)
{
    WizardModel m;
    EXPECT_EQ(m.Current(), P::Basic);
    EXPECT_FALSE(m.BackEnabled());
    EXPECT_TRUE(m.NextEnabled());
    EXPECT_FALSE(m.FinishEnabled());
    // These seven pages are there before anything is chosen. Measuring, Graph and Position come
    // and go with the meter and the report family.
    EXPECT_EQ(Pages(m), (std::vector<P>{P::Basic, P::Type, P::Hardware, P::Correction, P::Optional, P::Table,
                                        P::Number}));
    EXPECT_EQ(m.FamilyText(), u"Not Set");
    EXPECT_EQ(m.DriftText(), u"Not Set");
}

TEST(WizardModel, TypePageOpensOnTheDriftCheck)
{
    WizardModel m;
    ScriptedDialogs dialogs;
    // Nothing was chosen before; arriving on the type page is what sets the family to the drift
    // check and the sensor to 0.
    EXPECT_EQ(m.Next(dialogs), P::Type);
    EXPECT_EQ(m.family(), ReportDriftCheck);
    EXPECT_EQ(m.sensor(), 0);
    EXPECT_EQ(m.FamilyText(), u"Drift Study");
    EXPECT_EQ(m.SensorText(), u"N/C");
    // The drift check brings the graph and position pages.
    EXPECT_EQ(Pages(m), (std::vector<P>{P::Basic, P::Type, P::Hardware, P::Correction, P::Optional, P::Table,
                                        P::Graph, P::Position, P::Number}));
}

TEST(WizardModel, FamilyPagesFollowTheFamilyAndTheOrderOfTheChoices)
{
    struct Case {
        bool meterFirst;
        std::vector<P> optional; // items after "Table content", before "Number format"
    };
    // The pages of the latest choice go directly behind the table page and push earlier ones down.
    // With the type chosen first, the meter's Measuring lands in front of Graph and Position; with
    // the meter chosen first, it ends up behind them.
    const Case cases[] = {
        {false, {P::Measuring, P::Graph, P::Position}},
        {true, {P::Graph, P::Position, P::Measuring}},
    };
    for (const Case& c : cases) {
        WizardModel m;
        // Starts with a family that has neither page, so the switch to the linear study has to add
        // them.
        m.ChooseType({ReportSampleStudy, SensorOzzel2});
        EXPECT_FALSE(m.HasItem(P::Graph));
        EXPECT_FALSE(m.HasItem(P::Position));
        if (c.meterFirst) {
            m.ChooseMeter(0, Ozzel(), u"meter");
            m.ChooseType({ReportLinearStudy, SensorOzzel3});
        } else {
            m.ChooseType({ReportLinearStudy, SensorOzzel3});
            m.ChooseMeter(0, Ozzel(), u"meter");
        }
        std::vector<P> expected{P::Basic, P::Type, P::Hardware, P::Correction, P::Optional, P::Table};
        expected.insert(expected.end(), c.optional.begin(), c.optional.end());
        expected.push_back(P::Number);
        EXPECT_EQ(Pages(m), expected) << "meter first: " << c.meterFirst;
        // Back to family 1 and manual entry: the three pages go again.
        m.ChooseType({ReportSampleStudy, SensorOzzel2});
        m.ChooseMeter(kManualEntryIndex, structMeterInfo(), u"");
        EXPECT_EQ(Pages(m), (std::vector<P>{P::Basic, P::Type, P::Hardware, P::Correction, P::Optional,
                                            P::Table, P::Number}));
    }
}

TEST(WizardModel, FinishOnlyAfterTheCorrectionPageWasLeft)
{
    WizardModel m;
    ScriptedDialogs dialogs;
    // The visit to the type page matters: it sets the drift check that the result is expected to
    // hold.
    m.Select(P::Type, dialogs);
    m.Select(P::Hardware, dialogs);
    m.ChooseMeter(kManualEntryIndex, structMeterInfo(), u"");
    // Manual entry draws a warning but does not hold the user back, unlike a missing meter.
    EXPECT_EQ(m.Select(P::Correction, dialogs), P::Correction);
    EXPECT_EQ(dialogs.Last().text, u"The report will be based on Manual Entry.");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
    // Showing the correction page is not enough. Its choices count once the page is left, and from
    // then on the summary texts read "None" and "No" and Finish comes on.
    EXPECT_FALSE(m.FinishEnabled());
    EXPECT_EQ(m.Select(P::Optional, dialogs), P::Optional);
    EXPECT_TRUE(m.FinishEnabled());
    EXPECT_EQ(m.CorrectionText(), u"None");
    EXPECT_EQ(m.DriftText(), u"No");
    // The manual-entry note is shown once only.
    const size_t shown = dialogs.Count();
    // Leaves the hardware page a second time, with manual entry still chosen, which is when the
    // note could appear again.
    m.Select(P::Hardware, dialogs);
    m.Select(P::Table, dialogs);
    EXPECT_EQ(dialogs.Count(), shown);

    const auto result = m.Finish(dialogs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->reportFamily, ReportDriftCheck);
    EXPECT_EQ(result->storedMeterIndex, kManualEntryIndex);
    EXPECT_EQ(result->meterName, u"Manual Entry");
    EXPECT_EQ(result->tableColumns, 4169);
    EXPECT_EQ(result->graphKind, 1);
}

TEST(WizardModel, SensorThenItsFamilyAgainTurnsFinishOff)
{
    WizardModel m;
    ScriptedDialogs dialogs;
    m.ChooseType({ReportSampleStudy, SensorOzzel7});
    m.ChooseMeter(kManualEntryIndex, structMeterInfo(), u"");
    m.Select(P::Correction, dialogs);
    m.Select(P::Table, dialogs);
    EXPECT_TRUE(m.FinishEnabled());
    // Value 0 with the flag on stands for the family's own entry in the list. Choosing it drops
    // the sensor to -1 and resets the correction kind, although the family stays the same.
    m.ChooseType(TypeChoiceOf(TypeItemValue(ReportSampleStudy, 0), true));
    EXPECT_EQ(m.sensor(), -1);
    EXPECT_EQ(m.specificKind(), -1);
    EXPECT_FALSE(m.FinishEnabled());
    // Moving on now sends the user to the type page.
    dialogs.Clear();
    // Select returns the page the user ends up on, which need not be the one asked for: here
    // Number is requested and Type comes back.
    EXPECT_EQ(m.Select(P::Number, dialogs), P::Type);
    EXPECT_EQ(dialogs.Last().caption, u"NO DEVICE TYPE!");
    EXPECT_EQ(dialogs.Last().text,
              u"Please select a device type or 'Drift Check' from the 'Report type' list.");
}

TEST(WizardModel, LeavingTheHardwarePageWithoutAMeterWarnsOnceThenSilently)
{
    WizardModel m;
    ScriptedDialogs dialogs;
    m.Select(P::Type, dialogs);
    m.Select(P::Hardware, dialogs);
    // Next is refused and the model stays where it is. The page has to return Hardware here, not
    // Correction.
    EXPECT_EQ(m.Next(dialogs), P::Hardware);
    EXPECT_EQ(m.StatusLine(), u"No Sensor!");
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().icon, MB_ICONERROR);
    EXPECT_EQ(dialogs.Last().buttons, MB_OKCANCEL);
    // The second try is refused as well, but without another box: the count stays at 1 and the
    // status line carries the message.
    EXPECT_EQ(m.Select(P::Table, dialogs), P::Hardware);
    EXPECT_EQ(dialogs.Count(), 1u);
    // The type page is always reachable; choosing a meter lets the user on and clears the line.
    EXPECT_EQ(m.Back(dialogs), P::Type);
    m.Select(P::Hardware, dialogs);
    m.ChooseMeter(0, Ozzel(), u"meter");
    EXPECT_EQ(m.Next(dialogs), P::Correction);
    // The line has to be emptied once the user gets through, or it would go on reporting a missing
    // sensor.
    EXPECT_EQ(m.StatusLine(), u"");
}

TEST(WizardModel, MeterReportGetsTheFamilysDefaultProtocol)
{
    WizardModel m;
    ScriptedDialogs dialogs;
    m.ChooseType({ReportDriftCheck, 0});
    m.ChooseMeter(3, Ozzel(), u"Ozzel Meter COM1");
    m.Select(P::Correction, dialogs);
    m.Select(P::Table, dialogs);
    // Finish is on before the measuring page was opened: its default protocol applies.
    ASSERT_TRUE(m.FinishEnabled());
    const auto result = m.Finish(dialogs);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->protocol.empty());
    EXPECT_FALSE(result->protocolMode);
    EXPECT_EQ(result->storedMeterIndex, 3);
    EXPECT_EQ(result->meterInfo, Ozzel());
    // The planned count belongs to the protocol in the same result, so it is worked out from that
    // protocol and not written as a fixed number that a new default would break.
    EXPECT_EQ(result->plannedCount, PlannedCount(result->protocol, 1));

    // An emptied list turns Finish off; an invalid one keeps the user on the measuring page.
    m.Select(P::Measuring, dialogs);
    m.protocol.RemoveAll();
    EXPECT_FALSE(m.FinishEnabled());
    // Not empty, but made up of a delay without any measurement, so the check when leaving the
    // page has to refuse it.
    m.protocol.entries = {{CmdDelay, 1, 1000.0f}};
    // Emptied so that the count below covers this refusal alone.
    dialogs.Clear();
    EXPECT_EQ(m.Select(P::Number, dialogs), P::Measuring);
    EXPECT_EQ(m.StatusLine(), u"Invalid Protocol!");
    EXPECT_GE(dialogs.Count(), 1u);
}

TEST(WizardModel, TablePageLeavesNoGpsColumns)
{
    WizardModel m;
    ScriptedDialogs dialogs;
    m.ChooseType({ReportLinearStudy, SensorOzzel3});
    m.Select(P::Table, dialogs);
    EXPECT_EQ(m.tableBoxes, 4165);
    // The GPS bits are set directly, past whatever the page offers. ColDate goes along as a
    // control: it must survive while the two GPS columns are removed.
    m.tableBoxes |= ColLatitude | ColLongitude | ColDate;
    m.Select(P::Number, dialogs);
    m.ChooseMeter(kManualEntryIndex, structMeterInfo(), u"");
    m.Select(P::Correction, dialogs);
    m.Select(P::Optional, dialogs);
    const auto result = m.Finish(dialogs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->tableColumns, 4165 | ColDate);
}

TEST(WizardModel, FinishRunsThePositionAndExponentChecks)
{
    WizardModel m;
    ScriptedDialogs dialogs;
    m.ChooseType({ReportSurfaceStudy, SensorOzzel4});
    m.ChooseMeter(kManualEntryIndex, structMeterInfo(), u"");
    // Opening and then leaving the correction page makes Finish available, so a refusal below
    // comes from the checks and not from an unfinished wizard.
    m.Select(P::Correction, dialogs);
    m.Select(P::Position, dialogs);
    // Switches the grid on while its increments and numbers are still unset, which fails two
    // checks in one call.
    m.positions.autoGrid = true;
    dialogs.Clear();
    EXPECT_FALSE(m.Finish(dialogs));
    EXPECT_EQ(dialogs.Captions(),
              (std::vector<std::u16string>{u"Invalid grid intervals!", u"Invalid grid size!"}));
    // A refused Finish leaves the model as it was, so the values can be mended and Finish called
    // again on the same object.
    m.positions.gridIncrementX = m.positions.gridIncrementY = 1;
    m.positions.gridColumns = m.positions.gridRows = 2;
    m.notationStyle = 2;
    m.notationExponent = 16;
    dialogs.Clear();
    EXPECT_FALSE(m.Finish(dialogs));
    EXPECT_EQ(dialogs.Last().caption, u"Invalid exponent!");
    // Only the exponent changes between the two calls: 16 lies outside the limit of 15 for style
    // 2, while -15 is just inside.
    m.notationExponent = -15;
    const auto result = m.Finish(dialogs);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->notationExponent, -15);
    EXPECT_EQ(result->autoGrid, 1);
    EXPECT_EQ(result->graphKind, 2);
}
