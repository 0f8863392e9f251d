// The number format and position settings dialogs, offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "SetupTestSupport.h"
#include "core/NumberFormat.h"
#include "runtime/ScriptedDialogs.h"
#include "view/QtText.h"
#include "setup/SettingsDialogs.h"
#include "setup/model/PositionPage.h"

#include <cstdlib>
#include <optional>
#include <string>

TEST(SettingsDialogs, NumberFormatKeepsTheQuantityAndWritesBackOnOk)
{
    // Qt needs an application object before any widget is built, so this comes first.
    App();
    ScriptedDialogs messages;
    NumberFormatRequest request;
    request.physicalQuantity = 1;
    request.meterFamily = 2;
    // Armed before the dialog opens. The edit call below does not return until its modal dialog
    // closes, so the clicks have to come from a timer that fires while the dialog is running.
    OnNextModal<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Number notation"));
        auto* quantity = dialog->findChild<QWidget*>(QStringLiteral("quantity"));
        EXPECT_FALSE(quantity->isEnabled());
        dialog->findChild<QRadioButton*>(QStringLiteral("styleFixed"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("exponent"))->setText(QStringLiteral("-7"));
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    ASSERT_TRUE(EditNumberFormatDialog(nullptr, messages, request));
    EXPECT_EQ(request.notationStyle, 2);
    EXPECT_EQ(request.notationExponent, -7);

    OnNextModal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("styleScientific"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    EXPECT_FALSE(EditNumberFormatDialog(nullptr, messages, request));
    // The scientific style was ticked before the cancel, so the 2 from the first run shows that
    // the request is written on OK alone.
    EXPECT_EQ(request.notationStyle, 2);
}

TEST(SettingsDialogs, PositionChecksKeepTheDialogOpenAndResetMovesToTheStart)
{
    App();
    ScriptedDialogs messages;
    PositionSettingsRequest request;
    request.reportFamily = 3;
    request.autoGrid = true;
    request.gridStartX = 2;
    request.gridStartY = 1;
    request.gridIncrementX = request.gridIncrementY = 0.5;
    request.gridColumns = 4;
    request.gridRows = 3;
    // The position is the last grid point: 2 + 3 * 0.5 = 3.5 across and 1 + 2 * 0.5 = 2 down.
    request.currentX = 3.5;
    request.currentY = 2;
    QString line;
    QString size;
    OnNextModal<QDialog>([&](QDialog* dialog) {
        // Both texts are read before any typing, because editing a number recalculates the size
        // and Reset changes the position.
        line = dialog->findChild<QLabel*>(QStringLiteral("positionLine"))->text();
        size = dialog->findChild<QLineEdit*>(QStringLiteral("sizeX"))->text();
        auto* numberX = dialog->findChild<QLineEdit*>(QStringLiteral("numberX"));
        numberX->setText(QStringLiteral("501"));
        // setText does not emit textEdited, which Qt keeps for typing by the user. Without this
        // line the dialog would not react to the new number as it does to a keystroke.
        emit numberX->textEdited(numberX->text());
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click(); // refused, stays open
        EXPECT_TRUE(dialog->isVisible());
        numberX->setText(QStringLiteral("6"));
        emit numberX->textEdited(numberX->text());
        // Moves the position from 3.5, 2 to the grid start 2, 1; the request is checked for it
        // after OK.
        dialog->findChild<QPushButton*>(QStringLiteral("resetPosition"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    ASSERT_TRUE(EditPositionSettingsDialog(nullptr, messages, request));
    CNumberFormat format;
    format.LoadFromLocale();
    // Built with the locale's format, since the marks in this line depend on the settings the test
    // runs under.
    EXPECT_EQ(line, Q(PositionPausedLine(format, 3.5, 2)));
    EXPECT_EQ(size, QStringLiteral("1.5"));
    // The one message comes from the 501; the second OK, with 6 columns, has to pass quietly.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, u"Invalid grid size!");
    EXPECT_EQ(request.gridColumns, 6);
    EXPECT_EQ(request.currentX, 2);
    EXPECT_EQ(request.currentY, 1);
}

namespace
{

// The user's locale for one test (the pages read it when they are built).
class UserLocale
{
public:
    explicit UserLocale(const char* name)
    {
        // The old value is copied into a string before setenv, because the pointer from getenv may
        // no longer be valid once the variable changes.
        if (const char* was = std::getenv("LC_ALL"))
            previous_ = was;
        setenv("LC_ALL", name, 1);
    }
    // A variable that was not set before is removed rather than set to an empty text, which is a
    // different state.
    ~UserLocale()
    {
        if (previous_)
            setenv("LC_ALL", previous_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    // Holds no value if LC_ALL was not set when the object was made.
    std::optional<std::string> previous_;
};

} // namespace

TEST(SettingsDialogs, PositionsAreTypedAndShownWithAGermanDecimalComma)
{
    App();
    // Changes the environment of the whole process. The destructor puts it back even when a failed
    // ASSERT leaves the test early, so later tests keep their own locale.
    UserLocale german("de_DE.UTF-8");
    ScriptedDialogs messages;
    PositionSettingsRequest request;
    request.reportFamily = 4;
    request.autoGrid = true;
    request.autoDepth = true;
    request.depthIncrement = 0.25;
    request.gridIncrementX = request.gridIncrementY = 1;
    request.gridColumns = 4;
    request.gridRows = 3;
    QString shownIncrement;
    QString size;
    OnNextModal<QDialog>([&](QDialog* dialog) {
        shownIncrement = dialog->findChild<QLineEdit*>(QStringLiteral("depthIncrement"))->text();
        // Imitates typing: the signal is sent by hand because setText alone does not emit
        // textEdited.
        auto type = [dialog](const char* name, const QString& text) {
            auto* box = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
            box->setText(text);
            emit box->textEdited(text);
        };
        type("depthStart", QStringLiteral("12,5"));
        // The width follows at once: 0,5 * (4 - 1) = 1,5, shown with the comma although the
        // request was filled with plain doubles.
        type("incrementX", QStringLiteral("0,5"));
        size = dialog->findChild<QLineEdit*>(QStringLiteral("sizeX"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        if (dialog->isVisible()) // a refused value: end the test instead of waiting
            dialog->reject();
    });
    ASSERT_TRUE(EditPositionSettingsDialog(nullptr, messages, request));
    EXPECT_EQ(shownIncrement, QStringLiteral("0,25"));
    EXPECT_EQ(size, QStringLiteral("1,5"));
    EXPECT_EQ(request.depthStart, 12.5);
    // This box was never typed in. Its value went out as 0,25 and came back on OK, so the check
    // fails if showing and reading disagree about the mark.
    EXPECT_EQ(request.depthIncrement, 0.25);
    EXPECT_EQ(request.gridIncrementX, 0.5);
    EXPECT_EQ(messages.Count(), 0u);
}
