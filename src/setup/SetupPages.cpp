// The pages of the wizard (basic pages here; the others in files of their own).
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/MeterTexts.h"
#include "core/Vocabulary.h"
#include "runtime/Dialogs.h"
#include "view/QtText.h"
#include "setup/SetupPages.h"
#include "setup/model/WizardModel.h"

namespace
{

// Each "\b" starts a bullet and is replaced by Bullets before display. The line breaks and leading
// spaces are part of the layout: they indent continuation lines under their bullet, so rewording a
// line means breaking it by hand again.
constexpr char16_t kBasicText[] =
    u"\b  Click on the 'Next' and 'back' buttons or on the summary\n      to navigate through the different "
    u"windows.\n\n\b  Click on the 'Finish' button in order to create the Report.\n     This button will be "
    u"enabled as soon as the compulsory\n     settings are validated.\n\n\b  Click on the 'Cancel' button at "
    u"any time in order to abort\n      the report creation.";
constexpr char16_t kOptionalText[] =
    u"\b  All optional settings are already set with default values.\n\n\b  All optional settings can be set "
    u"once the report assistant\n      has been closed, by selecting 'Settings' from the menu.\n\n\b  If all "
    u"basic settings have been set successfuly,\n     the button 'finish' is available to you.";

// The page's "\b" marks a bullet.
QString Bullets(std::u16string_view text)
{
    // A text starting "\b  Click" comes out as "•  Click"; the spaces after the mark are kept.
    return Q(text).replace(QChar(u'\b'), QChar(0x2022));
}

} // namespace

// One flag picks both the title and the text. Nothing here depends on the model, which is why this
// page's Load is empty.
GeneralPage::GeneralPage(bool basic, QWidget* parent) : SetupPage(parent)
{
    setObjectName(QStringLiteral("dlg135"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(
        basic ? QStringLiteral("Report basic settings") : QStringLiteral("Report optional settings"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* text = new QLabel(Bullets(basic ? kBasicText : kOptionalText), this);
    text->setObjectName(QStringLiteral("generalText"));
    QFont textFont = text->font();
    textFont.setPixelSize(15);
    text->setFont(textFont);
    text->setAutoFillBackground(true);
    text->setBackgroundRole(QPalette::Window);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch();
}

// Builds a two-level tree, report families with their sensors below. The rows are fixed here; Load
// only moves the selection, and OnSelection turns a selected row back into a TypeChoice.
TypePage::TypePage(WizardModel& model, QWidget* parent) : SetupPage(parent), model_(model)
{
    setObjectName(QStringLiteral("dlg132"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Select the type of report to display and the instrument used :"), this));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("typeTree"));
    tree_->setHeaderHidden(true);
    for (int64_t family : TypeFamilies()) {
        auto* item = new QTreeWidgetItem(tree_, {Q(ReportFamilyName(family))});
        item->setData(0, Qt::UserRole, static_cast<qlonglong>(TypeItemValue(family, 0)));
        // The second role tells family rows (true) from sensor rows (false). The value alone
        // can't: a family row is stored as TypeItemValue(family, 0), which a sensor with code 0
        // would share. Load and OnSelection therefore read both roles.
        item->setData(0, Qt::UserRole + 1, true);
        for (int64_t sensor : SensorsOfFamily(family)) {
            auto* child = new QTreeWidgetItem(item, {Q(SensorCodeText(sensor))});
            child->setData(0, Qt::UserRole, static_cast<qlonglong>(TypeItemValue(family, sensor)));
            child->setData(0, Qt::UserRole + 1, false);
        }
    }
    tree_->expandAll();
    layout->addWidget(tree_);
    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("typeDescription"));
    description_->setWordWrap(true);
    description_->setFrameShape(QFrame::Box);
    layout->addWidget(description_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnSelection(); });
}

// Selects the row that matches the model. loading_ is set meanwhile because setCurrentItem fires
// currentItemChanged, and OnSelection would otherwise write the choice back into the model and
// emit changed while the page is only being shown.
void TypePage::Load()
{
    loading_ = true;
    // The family row is wanted when no sensor is chosen (a negative code) or for a drift check,
    // whatever its sensor. With sensor -1 the value searched for is TypeItemValue(family, 0) and
    // the flag is true; with sensor 3 in another family it is TypeItemValue(family, 3) and false.
    const int64_t wanted = model_.sensor() < 0 || model_.family() == ReportDriftCheck
                               ? TypeItemValue(model_.family(), 0)
                               : TypeItemValue(model_.family(), model_.sensor());
    const bool familyItem = model_.sensor() < 0 || model_.family() == ReportDriftCheck;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toLongLong() == wanted &&
            (*it)->data(0, Qt::UserRole + 1).toBool() == familyItem)
            tree_->setCurrentItem(*it);
    }
    // Set by hand, since OnSelection returns early during loading and would not update it.
    description_->setText(Q(TypeDescription({model_.family(), model_.sensor()})));
    loading_ = false;
}

void TypePage::OnSelection()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (loading_ || !item)
        return;
    // Both roles go back in as they were stored by the constructor, so a family row yields a
    // choice for the family and not for a sensor.
    const TypeChoice choice =
        TypeChoiceOf(item->data(0, Qt::UserRole).toLongLong(), item->data(0, Qt::UserRole + 1).toBool());
    // The model must hold the new choice before changed is emitted, because listeners redraw from
    // the model.
    model_.ChooseType(choice);
    description_->setText(Q(TypeDescription(choice)));
    emit changed();
}

HardwarePage::HardwarePage(WizardModel& model, Dialogs& dialogs, QWidget* parent)
    : SetupPage(parent), model_(model), dialogs_(dialogs), list_(structMeterInfo(), kNoMeterValue)
{
    setObjectName(QStringLiteral("dlg149"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Select communication medium with the sensor interface:"), this));
    lines_ = new QListWidget(this);
    lines_->setObjectName(QStringLiteral("mediaList"));
    layout->addWidget(lines_);
    refresh_ = new QPushButton(QStringLiteral("Refresh list of media"), this);
    refresh_->setObjectName(QStringLiteral("refreshMedia"));
    layout->addWidget(refresh_);
    auto* form = new QFormLayout;
    author_ = new QLineEdit(this);
    author_->setObjectName(QStringLiteral("author"));
    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("note"));
    form->addRow(QStringLiteral("Author Name:"), author_);
    form->addRow(QStringLiteral("Extra Information:"), note_);
    layout->addLayout(form);
    connect(lines_, &QListWidget::currentRowChanged, this, &HardwarePage::OnRow);
    connect(refresh_, &QPushButton::clicked, this, &HardwarePage::refreshRequested);
    connect(author_, &QLineEdit::textChanged, this, [this](const QString& t) { model_.author = U(t); });
    connect(note_, &QLineEdit::textChanged, this, [this](const QString& t) { model_.note = U(t); });
    // Until the switchboard answers, the list says it is looking.
    list_.OnScanState(2);
    Fill();
}

// Restores only the two text boxes. The media list is not the model's: it comes from ShowList, and
// Fill draws it.
void HardwarePage::Load()
{
    author_->setText(Q(model_.author));
    note_->setText(Q(model_.note));
}

// Takes in a board state and perhaps a meter list. While the search runs, or when no list came,
// the model's meter is left alone and only the rows and buttons are redrawn. The state is passed
// on first because Seeking() is asked right after it.
void HardwarePage::ShowList(int64_t boardState, const MeterInfoList* meters)
{
    list_.OnScanState(boardState);
    if (!list_.Seeking() && meters) {
        list_.OnMeterList(*meters);
        // The first free meter without a problem becomes the wizard's meter; with none, nothing
        // is selected.
        const int first = list_.FirstFreeLine();
        if (first >= 0) {
            // A meter line's value is its index in the meter list, not its row, so the two must
            // not be mixed up. The same index goes into the model, where Fill later compares it
            // with the lines.
            const size_t index = static_cast<size_t>(list_.Lines()[static_cast<size_t>(first)].value);
            model_.ChooseMeter(static_cast<int64_t>(index), (*meters)[index], MeterLabel((*meters)[index]));
        } else if (!model_.ManualEntry()) {
            // A manual entry doesn't depend on the list, so a list without a free meter doesn't
            // clear it.
            model_.ClearMeter();
        }
    }
    Fill();
    emit changed();
}

// Rebuilds the rows from list_ and selects the one the model holds. Clearing and selecting both
// fire currentRowChanged, so loading_ keeps OnRow from taking them for a user's choice.
void HardwarePage::Fill()
{
    loading_ = true;
    lines_->clear();
    for (const MeterListLine& line : list_.Lines())
        lines_->addItem(Q(line.text));
    lines_->setEnabled(list_.Enabled());
    refresh_->setEnabled(list_.Enabled());
    int selected = -1;
    // During a search nothing is selected. Otherwise the manual line matches a manual entry and a
    // meter line matches by index: with line values 0, 1, 2 and meterIndex() 1, row 1 is selected.
    // The value >= 0 test keeps special negative lines from matching a negative index. Without a
    // match, -1 clears the selection.
    for (size_t i = 0; i < list_.Lines().size() && !list_.Seeking(); ++i) {
        const int64_t value = list_.Lines()[i].value;
        if ((value == kManualEntryValue && model_.ManualEntry()) ||
            (value >= 0 && value == model_.meterIndex()))
            selected = static_cast<int>(i);
    }
    lines_->setCurrentRow(selected);
    loading_ = false;
}

void HardwarePage::OnRow(int row)
{
    // Row -1 arrives when nothing is selected, and the lines shown during a search are no choices.
    if (loading_ || list_.Seeking() || row < 0 || row >= static_cast<int>(list_.Lines().size()))
        return;
    if (!list_.LineIsChoosable(row)) {
        dialogs_.MessageBox(kHardwareProblemText, kIncompatibleCaption, MB_ICONERROR, MB_OK);
        // The previous choice stays.
        Fill();
        return;
    }
    // Here too the line's value, not the row, leads to the meter.
    const int64_t value = list_.Lines()[static_cast<size_t>(row)].value;
    if (value == kManualEntryValue) {
        model_.ChooseMeter(kManualEntryIndex, structMeterInfo(), std::u16string());
    } else {
        const structMeterInfo& meter = list_.Meters()[static_cast<size_t>(value)];
        model_.ChooseMeter(value, meter, MeterLabel(meter));
    }
    emit changed();
}
