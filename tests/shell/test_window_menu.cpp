// The Window menu lists the open reports with the active one checked; Ctrl+F6 and Ctrl+Tab go
// round them; Shift+F1 is the help on what is clicked next.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWhatsThis>

#include <set>

#include "ReportFixture.h"

using report_fixture::MakeValueReport;
using report_fixture::WindowFixture;

namespace
{

// The listed reports' texts, each with "*" when checked.
QStringList Listed(CMainFrame& frame)
{
    QMenu* menu = frame.findChild<QMenu*>("windowMenu");
    EXPECT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList listed;
    for (QAction* a : menu->actions())
        if (a->objectName().startsWith("windowReport"))
            listed << a->text() + (a->isChecked() ? "*" : "");
    return listed;
}

struct WindowMenu : WindowFixture {
};

TEST_F(WindowMenu, ListsTheOpenReportsAndChecksTheActiveOne)
{
    CReportWindow* a = frame->OpenReport(MakeValueReport(dir.filePath("alpha.rpx"), 2));
    CReportWindow* b = frame->OpenReport(MakeValueReport(dir.filePath("beta.rpx"), 2));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(frame->ActiveReport(), b);
    EXPECT_EQ(Listed(*frame), (QStringList{"&1 alpha.rpx", "&2 beta.rpx*"}));

    // Choosing a listed report activates it.
    frame->findChild<QAction*>("windowReport1")->trigger();
    EXPECT_EQ(frame->ActiveReport(), a);
    EXPECT_EQ(Listed(*frame), (QStringList{"&1 alpha.rpx*", "&2 beta.rpx"}));

    // A closed report leaves the list.
    b->Doc().SetModified(false);
    frame->mdiArea()->subWindowList().at(1)->close();
    QApplication::processEvents();
    EXPECT_EQ(Listed(*frame), (QStringList{"&1 alpha.rpx*"}));
}

TEST_F(WindowMenu, CtrlF6AndCtrlTabCycleTheReports)
{
    CReportWindow* a = frame->OpenReport(MakeValueReport(dir.filePath("a.rpx"), 2));
    CReportWindow* b = frame->OpenReport(MakeValueReport(dir.filePath("b.rpx"), 2));
    CReportWindow* c = frame->OpenReport(MakeValueReport(dir.filePath("c.rpx"), 2));
    ASSERT_TRUE(a && b && c);
    QAction* next = frame->findChild<QAction*>("cmdNextWindow");
    QAction* previous = frame->findChild<QAction*>("cmdPreviousWindow");
    ASSERT_TRUE(next && previous);
    EXPECT_TRUE(next->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F6)));
    EXPECT_TRUE(next->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Tab)));
    EXPECT_TRUE(previous->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6)));

    // Round the three, whichever order the area keeps them in, and back.
    std::set<CReportWindow*> seen{frame->ActiveReport()};
    for (int i = 0; i < 2; ++i) {
        CReportWindow* before = frame->ActiveReport();
        next->trigger();
        EXPECT_NE(frame->ActiveReport(), before);
        seen.insert(frame->ActiveReport());
    }
    EXPECT_EQ(seen.size(), 3u);
    CReportWindow* here = frame->ActiveReport();
    next->trigger();
    previous->trigger();
    EXPECT_EQ(frame->ActiveReport(), here);
    // The frame's shortcuts hold over the report pages too.
    EXPECT_EQ(next->shortcutContext(), Qt::WindowShortcut);
}

TEST_F(WindowMenu, ShiftF1EntersWhatsThisMode)
{
    QAction* help = frame->findChild<QAction*>("cmdContextHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));
    help->trigger();
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();
}

} // namespace
