// The report wizard driven through its real pages, offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "SetupTestSupport.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"
#include "setup/SetupPages.h"
#include "setup/WizardDialog.h"

namespace
{

// Searches the parent's whole subtree by object name and by type, so both must match. A miss
// records a failure that names the widget but does not stop the test. The callers dereference the
// result at once.
template <class T> T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// QPushButton::click() does nothing on a disabled button, so a test must check the page, the
// result or isEnabled() to know that the press took effect.
void Click(QWidget* parent, const char* name)
{
    Child<QPushButton>(parent, name)->click();
}

// The base record for the meter lists. A test that needs a second meter copies it and changes the
// id, the port and, to mark it as taken, the owner.
structMeterInfo OzzelOnCom1()
{
    structMeterInfo info;
    info.family = DeviceOzzel;
    info.link = 0;
    info.port = 1;
    info.meterId = 1;
    return info;
}

// Selects a type tree item by its text.
void ChooseType(CWizardDlg& wizard, const QString& text, const QString& parentText = {})
{
    auto* tree = Child<QTreeWidget>(&wizard, "typeTree");
    // The walk covers every level and does not stop at the first hit, so the last match ends up
    // current. The parent text tells apart equal sensor names under different families. With no
    // match the current item stays as it was.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text &&
            (parentText.isEmpty() || ((*it)->parent() && (*it)->parent()->text(0) == parentText)))
            tree->setCurrentItem(*it);
}

struct WizardTest : ::testing::Test {
    // Qt needs the application object before the first widget, and each test builds its wizard
    // after SetUp.
    void SetUp() override { App(); }
    QTemporaryDir dir;
    WizardServices services; // no switchboard: the meter list is handed in
};

} // namespace

TEST_F(WizardTest, ASampleStudyEqualsTheOneTheCommandLineMakes)
{
    CWizardDlg wizard(services);
    wizard.show();
    Click(&wizard, "ctl1000");
    ChooseType(wizard, QStringLiteral("Ozzel-2"), QStringLiteral("Individual sample study"));
    EXPECT_EQ(wizard.Model().family(), ReportSampleStudy);
    EXPECT_EQ(Child<QLabel>(&wizard, "summarySensor")->text(), QStringLiteral("Ozzel-2"));
    Click(&wizard, "ctl1000");
    ASSERT_EQ(wizard.Model().Current(), WizardPage::Hardware);
    auto* page = static_cast<HardwarePage*>(wizard.Page(WizardPage::Hardware));
    const MeterInfoList meters{OzzelOnCom1()};
    // Handing the list in replaces a hardware search. Row 0 of the media list is Manual Entry, so
    // the meter with index 0 stands at row 1.
    page->ShowList(1, &meters);
    // The first free meter is taken; the measuring page joins the tree.
    EXPECT_EQ(wizard.Model().meterIndex(), 0);
    EXPECT_EQ(Child<QListWidget>(&wizard, "mediaList")->currentRow(), 1);
    EXPECT_TRUE(wizard.Model().HasItem(WizardPage::Measuring));
    Click(&wizard, "ctl1000");
    ASSERT_EQ(wizard.Model().Current(), WizardPage::Correction);
    auto* kinds = Child<QComboBox>(&wizard, "ctl1009");
    // The trailing space belongs to the item's text. findText matches the whole string, so without
    // the space it would return -1 and the combo box would lose its selection.
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("Mass Specific ")));
    EXPECT_TRUE(Child<QCheckBox>(&wizard, "ctl1010")->isChecked());
    auto* reference = Child<QLineEdit>(&wizard, "ctl1012");
    reference->setText(QStringLiteral("12.5"));
    Click(&wizard, "ctl1000"); // Optional settings
    Click(&wizard, "ctl1000"); // Table content
    Click(&wizard, "ctl1000"); // Measuring protocol
    ASSERT_EQ(wizard.Model().Current(), WizardPage::Measuring);
    // Starts from an empty protocol, so the list holds just the three lines added below and
    // item(1) is the sample line.
    Click(&wizard, "removeAll");
    auto* command = Child<QComboBox>(&wizard, "command");
    auto* iterations = Child<QLineEdit>(&wizard, "iterations");
    // The command and the count are set before "add" is pressed, because the new line is made from
    // both. The result is blank, three samples, blank, the same sequence as the --protocol
    // argument further down.
    for (auto [code, count] : {std::pair{CmdBlank, 1}, {CmdSample, 3}, {CmdBlank, 1}}) {
        command->setCurrentIndex(command->findData(static_cast<qlonglong>(code)));
        iterations->setText(QString::number(count));
        Click(&wizard, "add");
    }
    EXPECT_EQ(Child<QListWidget>(&wizard, "protocolList")->item(1)->text(),
              QStringLiteral("3 x Sample measurement   1. sec"));
    Click(&wizard, "ctl1000");
    ASSERT_EQ(wizard.Model().Current(), WizardPage::Number);
    Child<QRadioButton>(&wizard, "styleFixed")->setChecked(true);
    Child<QLineEdit>(&wizard, "exponent")->setText(QStringLiteral("-5"));
    // Checked before the click, since a disabled button would swallow it and leave the wizard
    // without a result.
    ASSERT_TRUE(Child<QPushButton>(&wizard, "ctl1002")->isEnabled());
    Click(&wizard, "ctl1002");
    ASSERT_TRUE(wizard.Result());

    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(*wizard.Result()));
    ScriptedDialogs dialogs;
    const std::filesystem::path made = dir.filePath("wizard.rpx").toStdString();
    ASSERT_TRUE(doc.SaveReport(made.string(), dialogs));
    const std::filesystem::path cli = dir.filePath("cli.rpx").toStdString();
    // The arguments repeat the choices made in the wizard: sensor 2 for Ozzel-2, mass with
    // reference 12.5, the same protocol, and fixed notation with exponent -5. A change on one side
    // needs the same change on the other.
    const ProgramRun run =
        RunProgram(CliPath(),
                   {"report", "new", cli.string(), "--family", "sample", "--sensor", "2", "--correction",
                    "mass", "--reference", "12.5", "--drift", "on", "--protocol", "blank,sample:3,blank",
                    "--notation", "fixed", "--exponent", "-5"},
                   dir.path().toStdString());
    ASSERT_EQ(run.code, 0) << run.err;
    const QJsonObject wizardJson = ExportWithoutTimes(made, dir.path().toStdString());
    // Two failed exports would both be empty and compare equal, so one is first shown to have
    // content.
    ASSERT_FALSE(wizardJson.isEmpty());
    EXPECT_EQ(wizardJson, ExportWithoutTimes(cli, dir.path().toStdString()));
}

TEST_F(WizardTest, DriftCheckByHandFinishesAfterTheCorrectionPage)
{
    CWizardDlg wizard(services);
    wizard.show();
    auto* finish = Child<QPushButton>(&wizard, "ctl1002");
    EXPECT_FALSE(Child<QPushButton>(&wizard, "ctl3")->isEnabled());
    // No type is chosen here, so the page's own default, the drift study, is carried forward.
    Click(&wizard, "ctl1000");
    EXPECT_EQ(Child<QLabel>(&wizard, "summaryFamily")->text(), QStringLiteral("Drift Study"));
    Click(&wizard, "ctl1000");
    auto* page = static_cast<HardwarePage*>(wizard.Page(WizardPage::Hardware));
    const MeterInfoList none;
    page->ShowList(1, &none);
    // With no meters nothing is selected by itself; Manual Entry has to be picked by hand.
    EXPECT_EQ(Child<QListWidget>(&wizard, "mediaList")->currentRow(), -1);
    Child<QListWidget>(&wizard, "mediaList")->setCurrentRow(0); // Manual Entry
    Child<QLineEdit>(&wizard, "author")->setText(QStringLiteral("A. Field"));
    QString caption;
    // The answer is armed before the click, because the message box is modal and click() returns
    // only once it has been answered. By then the caption is filled in.
    AnswerNextBox(QStringLiteral("OK"), &caption);
    Click(&wizard, "ctl1000");
    EXPECT_EQ(caption, QStringLiteral("NO DEVICE TYPE!"));
    // The box is only a notice: the wizard still moves on to the correction page.
    EXPECT_EQ(wizard.Model().Current(), WizardPage::Correction);
    EXPECT_FALSE(finish->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(&wizard, "ctl1010")->isEnabled());
    Click(&wizard, "ctl1000");
    EXPECT_TRUE(finish->isEnabled());
    Click(&wizard, "ctl1002");
    ASSERT_TRUE(wizard.Result());
    EXPECT_EQ(wizard.Result()->author, u"A. Field");
    EXPECT_EQ(wizard.Result()->meterName, u"Manual Entry");
    EXPECT_TRUE(wizard.Result()->protocol.empty());
}

TEST_F(WizardTest, CancelHandsBackNothing)
{
    // physicalQuantity outlives the dialog, so its value is kept here to show that a cancelled
    // wizard leaves it unchanged.
    const int64_t quantity = physicalQuantity;
    CWizardDlg wizard(services);
    wizard.show();
    Click(&wizard, "ctl1000");
    Click(&wizard, "ctl1001");
    EXPECT_FALSE(wizard.Result());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(physicalQuantity, quantity);
}

TEST_F(WizardTest, ABusyMeterIsRefusedAndThePreviousChoiceStays)
{
    CWizardDlg wizard(services);
    wizard.show();
    Click(&wizard, "ctl1000"); // the type page chooses the drift check
    wizard.SelectPage(WizardPage::Hardware);
    ASSERT_EQ(wizard.Model().Current(), WizardPage::Hardware);
    structMeterInfo busy = OzzelOnCom1();
    busy.meterId = 2;
    busy.port = 2;
    busy.owner = 77;
    const MeterInfoList meters{OzzelOnCom1(), busy};
    static_cast<HardwarePage*>(wizard.Page(WizardPage::Hardware))->ShowList(1, &meters);
    auto* list = Child<QListWidget>(&wizard, "mediaList");
    EXPECT_TRUE(list->item(2)->text().endsWith(QStringLiteral(" (In use)")));
    QString caption;
    // Changing the row is itself what raises the box, so the answer must be waiting before
    // setCurrentRow.
    AnswerNextBox(QStringLiteral("OK"), &caption);
    list->setCurrentRow(2);
    EXPECT_EQ(caption, QStringLiteral("INCOMPATIBLE HARDWARE!"));
    EXPECT_EQ(wizard.Model().meterIndex(), 0);
    // Both views of the choice must return together: meter index 0 in the model and row 1 in the
    // list, one apart because of Manual Entry.
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(WizardTest, AContainerDefaultLeftAsShownStaysExact)
{
    CWizardDlg wizard(services);
    wizard.show();
    Click(&wizard, "ctl1000");
    ChooseType(wizard, QStringLiteral("Ozzel-7"), QStringLiteral("Individual sample study"));
    Click(&wizard, "ctl1000");
    auto* page = static_cast<HardwarePage*>(wizard.Page(WizardPage::Hardware));
    const MeterInfoList none;
    page->ShowList(1, &none);
    Child<QListWidget>(&wizard, "mediaList")->setCurrentRow(0); // Manual Entry
    AnswerNextBox(QStringLiteral("OK"), nullptr);
    Click(&wizard, "ctl1000");
    ASSERT_EQ(wizard.Model().Current(), WizardPage::Correction);
    Child<QCheckBox>(&wizard, "ctl1016")->click();
    // The box shows the single-precision default as written; the report keeps its exact value.
    EXPECT_EQ(Child<QLineEdit>(&wizard, "ctl1018")->text(), QStringLiteral("0.691"));
    Click(&wizard, "ctl1000");
    ASSERT_TRUE(Child<QPushButton>(&wizard, "ctl1002")->isEnabled());
    Click(&wizard, "ctl1002");
    ASSERT_TRUE(wizard.Result());
    EXPECT_EQ(wizard.Result()->containerCorrection, 1);
    // 0.691f widened to double is about 0.69099998, not 0.691, so this exact comparison would fail
    // if the shown text were parsed back. The box shows the value without the minus sign that the
    // result carries.
    EXPECT_EQ(wizard.Result()->containerSusceptibility, -static_cast<double>(0.691f));
}
