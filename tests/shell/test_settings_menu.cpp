// Which settings of the Report menu a run leaves on, offscreen.
#include <QAction>
#include <QMenu>

#include "ReportFixture.h"
#include "acquisition/AcquisitionEngine.h"

using report_fixture::MakeValueReport;
using report_fixture::WindowFixture;

namespace
{

// The enabled state of Report menu items by object name, as the menu shows them.
std::map<QString, bool> ShownItems(CMainFrame& frame)
{
    QMenu* menu = frame.findChild<QMenu*>(QStringLiteral("reportMenu"));
    EXPECT_NE(menu, nullptr);
    emit menu->aboutToShow();
    std::map<QString, bool> shown;
    for (QAction* action : menu->actions())
        if (!action->objectName().isEmpty())
            shown[action->objectName()] = action->isEnabled();
    return shown;
}

} // namespace

struct SettingsMenu : WindowFixture {
};

TEST_F(SettingsMenu, ARunTurnsOffWhatChangesItsProtocolMeterOrRecords)
{
    CReportWindow* report = frame->OpenReport(MakeValueReport(dir.filePath("r.rpx"), 3));
    ASSERT_NE(report, nullptr);
    // Something to delete, so that only the run turns the deletes off.
    report->Doc().SetAllSelected(true);
    struct Row {
        const char* name;
        bool duringRun;
    };
    const Row rows[] = {
        {"cmd32793", false}, // Meter Selection
        {"cmd32822", false}, // protocol
        {"cmd32829", false}, // position
        {"cmd1076", false},  // Delete Selected
        {"cmd1077", false},  // Delete All
        {"cmd32796", true},  // table
        {"cmd32821", true},  // graph
        {"cmd32827", true},  // number format
    };
    std::map<QString, bool> idle = ShownItems(*frame);
    report->Engine().State().runActive = 1;
    std::map<QString, bool> running = ShownItems(*frame);
    report->Engine().State().runActive = 0;
    std::map<QString, bool> after = ShownItems(*frame);
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        ASSERT_TRUE(running.count(name)) << row.name;
        EXPECT_TRUE(idle[name]) << row.name;
        EXPECT_EQ(running[name], row.duringRun) << row.name;
        EXPECT_TRUE(after[name]) << row.name << " stays off after the run";
    }
}
