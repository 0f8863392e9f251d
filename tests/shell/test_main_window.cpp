// The main window's menus and the about box, offscreen.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"

namespace
{

// Builds main windows without a report and reads their menus, the recent file list and the about
// box. Commands are found by object name, "cmd" followed by a number, so the checks do not depend
// on menu position. App() comes first in each test, because Qt needs its application object before
// a widget can be made.
QStringList TopMenuTitles(const CMainFrame& frame)
{
    QStringList titles;
    for (QAction* action : frame.menuBar()->actions())
        titles << action->text();
    return titles;
}

} // namespace

TEST(MainWindow, TitleAndTopLevelMenus)
{
    App();
    CMainFrame frame;
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Corvane"));
    // Without a report: File, Edit, Meters, View, Window, Help (Report shows with a report).
    QStringList visible;
    for (QAction* action : frame.menuBar()->actions())
        if (action->isVisible())
            visible << action->text();
    EXPECT_EQ(visible, (QStringList{"&File", "&Edit", "Meters", "&View", "&Window", "&Help"}));
    // The hidden Report menu is already in the bar, between Meters and View: File is 0, Edit 1,
    // Meters 2, Report 3.
    EXPECT_EQ(TopMenuTitles(frame).indexOf("&Report"), 3);
}

TEST(MainWindow, MetersMenuIsGreyedWithoutMeters)
{
    App();
    CMainFrame frame;
    QMenu* meters = frame.metersMenu();
    ASSERT_NE(meters, nullptr);
    QStringList texts;
    for (QAction* a : meters->actions()) {
        texts << a->text();
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    EXPECT_EQ(texts, (QStringList{"Find Meters...", "Search Options..."}));
    // The shortcut is set on the action, so Qt shows "F5" once.
    EXPECT_EQ(meters->actions().at(0)->shortcut(), QKeySequence(Qt::Key_F5));
    // The title in the menu bar has its own enabled state, apart from that of the entries checked
    // above.
    EXPECT_FALSE(meters->menuAction()->isEnabled());
}

TEST(MainWindow, FileMenuCommands)
{
    App();
    CMainFrame frame;
    struct Item {
        const char* name;
        const char* text;
        bool enabled; // without a report window
    };
    const Item items[] = {
        {"cmd57600", "&New...", true},           {"cmd57601", "&Open...", true},
        {"cmd57602", "&Close", false},           {"cmd57603", "&Save", false},
        {"cmd57604", "Save &As...", false},      {"cmd57665", "E&xit", true},
        {"cmd57664", "&About Corvane...", true},
    };
    for (const Item& item : items) {
        QAction* action = frame.findChild<QAction*>(item.name);
        // Fatal, since the lines below use the pointer.
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(item.text));
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
    }
    EXPECT_EQ(frame.findChild<QAction*>("cmd57603")->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_NE(frame.findChild<QMenu*>("recentFiles"), nullptr);
}

TEST(MainWindow, RecentFilesKeepFourNewestFirst)
{
    App();
    QTemporaryDir settingsDir;
    // Must come before the window is made, as a new path applies to QSettings objects created
    // afterwards. The temporary folder keeps the user's own settings untouched and lets the list
    // start empty.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName("CorvaneTest");
    QCoreApplication::setApplicationName("test_shell_recent");
    CMainFrame frame;
    EXPECT_TRUE(frame.RecentFiles().isEmpty());
    // After the fifth file the list is e, d, c, b and a has dropped out. Adding c again moves it
    // to the front without a duplicate and without pushing out another: c, e, d, b.
    for (const char* f : {"/tmp/a.rpx", "/tmp/b.rpx", "/tmp/c.rpx", "/tmp/d.rpx", "/tmp/e.rpx", "/tmp/c.rpx"})
        frame.AddRecentFile(f);
    EXPECT_EQ(frame.RecentFiles(), (QStringList{"/tmp/c.rpx", "/tmp/e.rpx", "/tmp/d.rpx", "/tmp/b.rpx"}));
    EXPECT_EQ(frame.findChild<QMenu*>("recentFiles")->actions().size(), 4);
}

TEST(AboutBox, CaptionAndVersion)
{
    App();
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Corvane"));
    EXPECT_EQ(dialog.findChild<QLabel*>("versionCaption")->text(), QStringLiteral("Version:"));
    EXPECT_EQ(dialog.findChild<QLabel*>("versionText")->text(), QStringLiteral("4.2.1.1"));
}

TEST(AboutBox, HelpMenuOpensIt)
{
    App();
    CMainFrame frame;
    QString shownTitle;
    // Queued before the command is triggered, because trigger() does not return while the dialog
    // is open. The timer fires in the dialog's own event loop, notes the title and accepts the
    // dialog, which lets trigger() return.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<CAboutDlg*>(w); dlg && dlg->isVisible()) {
                shownTitle = dlg->windowTitle();
                dlg->accept();
            }
        }
    });
    frame.findChild<QAction*>("cmd57664")->trigger();
    EXPECT_EQ(shownTitle, QStringLiteral("About Corvane"));
}
