// The main window's menus and the about box, offscreen.
#include <gtest/gtest.h>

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

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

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
    EXPECT_EQ(TopMenuTitles(frame), (QStringList{"&File", "Meters", "&Help"}));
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
    EXPECT_EQ(texts, (QStringList{"Find Meters...   F5", "Search Options..."}));
    EXPECT_FALSE(meters->menuAction()->isEnabled());
}

TEST(MainWindow, FileMenuHasNewOpenRecentExit)
{
    App();
    CMainFrame frame;
    EXPECT_NE(frame.findChild<QAction*>("fileNew"), nullptr);
    EXPECT_NE(frame.findChild<QAction*>("fileOpen"), nullptr);
    EXPECT_NE(frame.findChild<QMenu*>("recentFiles"), nullptr);
    EXPECT_NE(frame.findChild<QAction*>("fileExit"), nullptr);
    EXPECT_EQ(frame.findChild<QAction*>("helpAbout")->text(), QStringLiteral("&About Corvane..."));
}

TEST(MainWindow, RecentFilesKeepFourNewestFirst)
{
    App();
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName("CorvaneTest");
    QCoreApplication::setApplicationName("test_shell_recent");
    CMainFrame frame;
    EXPECT_TRUE(frame.RecentFiles().isEmpty());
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
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<CAboutDlg*>(w); dlg && dlg->isVisible()) {
                shownTitle = dlg->windowTitle();
                dlg->accept();
            }
        }
    });
    frame.findChild<QAction*>("helpAbout")->trigger();
    EXPECT_EQ(shownTitle, QStringLiteral("About Corvane"));
}
