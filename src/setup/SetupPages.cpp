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
#include "setup/QtText.h"
#include "setup/SetupPages.h"
#include "setup/model/HardwareList.h"
#include "setup/model/WizardModel.h"

namespace
{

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
    return Q(text).replace(QChar(u'\b'), QChar(0x2022));
}

} // namespace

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

void TypePage::Load()
{
    loading_ = true;
    const int64_t wanted = model_.sensor() < 0 || model_.family() == ReportDriftCheck
                               ? TypeItemValue(model_.family(), 0)
                               : TypeItemValue(model_.family(), model_.sensor());
    const bool familyItem = model_.sensor() < 0 || model_.family() == ReportDriftCheck;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toLongLong() == wanted &&
            (*it)->data(0, Qt::UserRole + 1).toBool() == familyItem)
            tree_->setCurrentItem(*it);
    }
    description_->setText(Q(TypeDescription({model_.family(), model_.sensor()})));
    loading_ = false;
}

void TypePage::OnSelection()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (loading_ || !item)
        return;
    const TypeChoice choice =
        TypeChoiceOf(item->data(0, Qt::UserRole).toLongLong(), item->data(0, Qt::UserRole + 1).toBool());
    model_.ChooseType(choice);
    description_->setText(Q(TypeDescription(choice)));
    emit changed();
}

HardwarePage::HardwarePage(WizardModel& model, Dialogs& dialogs, uint64_t self, QWidget* parent)
    : SetupPage(parent), model_(model), dialogs_(dialogs), self_(self)
{
    setObjectName(QStringLiteral("dlg149"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Select communication medium with the sensor interface:"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("mediaList"));
    layout->addWidget(list_);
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
    connect(list_, &QListWidget::currentRowChanged, this, &HardwarePage::OnRow);
    connect(refresh_, &QPushButton::clicked, this, &HardwarePage::refreshRequested);
    connect(author_, &QLineEdit::textChanged, this, [this](const QString& t) { model_.author = U(t); });
    connect(note_, &QLineEdit::textChanged, this, [this](const QString& t) { model_.note = U(t); });
    ShowList(true, {});
}

void HardwarePage::Load()
{
    author_->setText(Q(model_.author));
    note_->setText(Q(model_.note));
}

void HardwarePage::ShowList(bool searching, const std::vector<structMeterInfo>& meters)
{
    searching_ = searching;
    meters_ = meters;
    Fill();
}

void HardwarePage::Fill()
{
    loading_ = true;
    list_->clear();
    list_->setEnabled(!searching_);
    refresh_->setEnabled(!searching_);
    if (searching_) {
        list_->addItem(Q(kSeekingDevices));
        loading_ = false;
        return;
    }
    list_->addItem(Q(kManualEntryName));
    for (const structMeterInfo& meter : meters_)
        list_->addItem(Q(MeterLine(meter, self_)));
    // The first free meter without a problem becomes the wizard's meter.
    const int64_t first = FirstUsableMeter(meters_, self_);
    if (first >= 0) {
        list_->setCurrentRow(static_cast<int>(first) + 1);
        model_.ChooseMeter(first, meters_[static_cast<size_t>(first)],
                           MeterLabel(meters_[static_cast<size_t>(first)]));
    } else if (model_.ManualEntry()) {
        list_->setCurrentRow(0);
    } else {
        list_->setCurrentRow(-1);
        model_.ClearMeter();
    }
    loading_ = false;
    emit changed();
}

void HardwarePage::OnRow(int row)
{
    if (loading_ || searching_ || row < 0)
        return;
    if (row == 0) {
        model_.ChooseMeter(kManualEntryIndex, structMeterInfo(), std::u16string());
    } else {
        const size_t index = static_cast<size_t>(row - 1);
        if (index >= meters_.size())
            return;
        if (!CheckMeterChoice(dialogs_, meters_[index], self_)) {
            // The previous choice stays.
            loading_ = true;
            list_->setCurrentRow(model_.ManualEntry()   ? 0
                                 : model_.MeterChosen() ? static_cast<int>(model_.meterIndex()) + 1
                                                        : -1);
            loading_ = false;
            return;
        }
        model_.ChooseMeter(static_cast<int64_t>(index), meters_[index], MeterLabel(meters_[index]));
    }
    emit changed();
}
