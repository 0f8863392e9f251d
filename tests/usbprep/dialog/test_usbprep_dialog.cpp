/*
 * Drives the driver utility's dialog without a person: buttons are found by their caption and
 * clicked, and the outcome is read from the list, the button states and the rule files in a
 * temporary tree. The command runners are substitutes that start no program. One test walks
 * through refresh and remove; the other installs on a tree posing as the running system, moves to
 * a second tree and checks that no further command is run. The single `QApplication` must exist
 * before a dialog is built, hence the `App()` call at the start of both tests.
 */
#include "usbprep/AccessRules.h"
#include "usbprep/dialog/UsbPrepDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace usbprep;
namespace fs = std::filesystem;

namespace
{

class NoRunner final : public CommandRunner
{
public:
    CommandResult Run(const std::vector<std::string>&) override { return {true, 0, ""}; }
};

QApplication& App()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static like
    // the application itself. The first call creates it and later calls return the same one.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

QPushButton* ButtonNamed(QWidget& parent, const char* text)
{
    // The first button with exactly this text wins; null means there is none.
    for (auto* b : parent.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text))
            return b;
    return nullptr;
}

} // namespace

TEST(UsbPrepDialog, ShowsTheRulesAndTheButtonsThatFit)
{
    App();
    char pattern[] = "/tmp/usbprep-dialog-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    NoRunner runner;
    // The two flags are install mode (off) and administrator rights (on).
    UsbPrepDialog dialog({root, false, true}, runner);
    EXPECT_EQ(dialog.windowTitle(), "Corvane USB driver utility");
    for (const char* text :
         {"Refresh Driver List", "Remove Driver", "Install latest driver", "Browse...", "OK"})
        EXPECT_NE(ButtonNamed(dialog, text), nullptr) << text;
    // The field is found by its object name. It shows the administrator's folder first, then the
    // package's, both below the chosen root.
    EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1012")->text().toStdString(),
              root.string() + "/etc/udev/rules.d, " + root.string() + "/usr/lib/udev/rules.d");

    dialog.prep().Refresh();
    EXPECT_EQ(dialog.list()->count(), 2);
    EXPECT_EQ(dialog.list()->item(1)->text(), "No Corvane USB driver was detected.");
    EXPECT_TRUE(ButtonNamed(dialog, "Install latest driver")->isEnabled());
    // The dialog is never shown, so `isVisible` would be false for each button; `isHidden` tells
    // whether this button was hidden on its own account.
    EXPECT_TRUE(ButtonNamed(dialog, "Remove Driver")->isHidden());

    const auto& c = InfoOf(Generation::C);
    fs::create_directories(root / kAdminRulesDir);
    // The stream is a temporary, closed at the end of the statement, so the rule is complete on
    // disk before the refresh reads it.
    std::ofstream(AdminRulePath(root, c.fileName)) << c.text;
    ButtonNamed(dialog, "Refresh Driver List")->click();
    ASSERT_EQ(dialog.list()->count(), 2);
    // The path is listed as seen from inside the tree, without the temporary root in front.
    EXPECT_EQ(dialog.list()->item(1)->text().toStdString(),
              "1 - Corvane meter access rule (obsolete), /etc/udev/rules.d/99-corvane.rules");
    EXPECT_FALSE(ButtonNamed(dialog, "Remove Driver")->isHidden());
    // Even an obsolete rule blocks the install button; it has to be removed first.
    EXPECT_FALSE(ButtonNamed(dialog, "Install latest driver")->isEnabled());

    ButtonNamed(dialog, "Remove Driver")->click();
    EXPECT_FALSE(fs::exists(AdminRulePath(root, c.fileName)));
    EXPECT_EQ(dialog.list()->item(1)->text(), "No Corvane USB driver was detected.");
    fs::remove_all(root);
}

namespace
{

class CountingRunner final : public CommandRunner
{
public:
    int calls = 0;
    CommandResult Run(const std::vector<std::string>&) override
    {
        ++calls;
        return {true, 0, ""};
    }
};

} // namespace

TEST(UsbPrepDialog, AfterBrowsingToAnotherTreeUdevIsLeftAlone)
{
    App();
    char livePattern[] = "/tmp/usbprep-live-XXXXXX";
    char otherPattern[] = "/tmp/usbprep-other-XXXXXX";
    const fs::path live = ::mkdtemp(livePattern);
    const fs::path other = ::mkdtemp(otherPattern);
    fs::create_directories(other / kAdminRulesDir);
    CountingRunner runner;
    // Each message box the buttons show is confirmed as it opens.
    QTimer confirm;
    std::vector<std::string> captions;
    // A modal box runs its own event loop inside `click()`, and this timer fires in that loop.
    // Without it the click would never return.
    QObject::connect(&confirm, &QTimer::timeout, [&captions] {
        // Most ticks find no box: the active modal widget is then null, the cast gives null and
        // nothing is recorded.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            captions.push_back(box->windowTitle().toStdString());
            box->accept();
        }
    });
    confirm.start(20);
    // `live` stands for the running system here.
    UsbPrepDialog dialog({live, false, true, live}, runner);
    dialog.prep().Refresh();
    ButtonNamed(dialog, "Install latest driver")->click();
    EXPECT_GT(runner.calls, 0);
    // The count reached on the live tree. It must stay the same through the install and the
    // removal on the other tree.
    const int onLive = runner.calls;

    ASSERT_TRUE(dialog.prep().UseRoot(other));
    // `UseRoot` has to refill the list itself, as no refresh is called in between.
    EXPECT_EQ(dialog.list()->item(1)->text(), "No Corvane USB driver was detected.");
    ButtonNamed(dialog, "Install latest driver")->click();
    EXPECT_TRUE(fs::exists(AdminRulePath(other, InfoOf(Generation::A).fileName)));
    ButtonNamed(dialog, "Remove Driver")->click();
    EXPECT_FALSE(fs::exists(AdminRulePath(other, InfoOf(Generation::A).fileName)));
    EXPECT_EQ(runner.calls, onLive);
    // One box for each of the two installs; the remove button shows none.
    EXPECT_EQ(captions, (std::vector<std::string>{"Driver Operation", "Driver Operation"}));
    fs::remove_all(live);
    fs::remove_all(other);
}
