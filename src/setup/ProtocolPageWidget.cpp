// The measuring protocol page of the wizard and of the protocol settings dialog.
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/Vocabulary.h"
#include "runtime/Dialogs.h"
#include "view/QtText.h"
#include "setup/SetupPages.h"
#include "setup/model/UserNumbers.h"

// The page works directly on the caller's editor object, which must outlive it. The constructor
// only builds and connects the widgets; the command and period lists stay empty until SetContext()
// and then Load() have been called, in that order.
ProtocolPageWidget::ProtocolPageWidget(ProtocolEditor& editor, Dialogs& dialogs, QWidget* parent)
    : SetupPage(parent), editor_(editor), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("dlg150"));
    auto* grid = new QGridLayout(this);
    commands_ = new QComboBox(this);
    commands_->setObjectName(QStringLiteral("command"));
    periodBox_ = new QComboBox(this);
    periodBox_->setObjectName(QStringLiteral("period"));
    iterations_ = new QLineEdit(QStringLiteral("1"), this);
    iterations_->setObjectName(QStringLiteral("iterations"));
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("add"));
    grid->addWidget(new QLabel(QStringLiteral("Command"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Meas. period"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Nb of iterations"), this), 0, 2);
    grid->addWidget(commands_, 1, 0);
    grid->addWidget(periodBox_, 1, 1);
    grid->addWidget(iterations_, 1, 2);
    grid->addWidget(add, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("List of Commands in each Cycle:"), this), 2, 0, 1, 4);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("protocolList"));
    grid->addWidget(list_, 3, 0, 1, 4);
    remove_ = new QPushButton(QStringLiteral("Remove"), this);
    remove_->setObjectName(QStringLiteral("remove"));
    removeAll_ = new QPushButton(QStringLiteral("Remove all"), this);
    removeAll_->setObjectName(QStringLiteral("removeAll"));
    grid->addWidget(remove_, 4, 0);
    grid->addWidget(removeAll_, 4, 1);
    cycles_ = new QLineEdit(this);
    cycles_->setObjectName(QStringLiteral("cycles"));
    grid->addWidget(new QLabel(QStringLiteral("Number of cycles:"), this), 5, 0);
    grid->addWidget(cycles_, 5, 1);

    connect(commands_, &QComboBox::currentIndexChanged, this, [this] { OnCommand(); });
    // activated() comes from the user only, so filling the box in code does not reach OnPeriod().
    // It also fires when the current line is picked again, which lets the manual period be asked
    // for a second time.
    connect(periodBox_, &QComboBox::activated, this, &ProtocolPageWidget::OnPeriod);
    connect(add, &QPushButton::clicked, this, &ProtocolPageWidget::OnAdd);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { remove_->setEnabled(row >= 0); });
    // The button is enabled only while a row is current, so currentRow() is not -1 when it is cast
    // to size_t.
    connect(remove_, &QPushButton::clicked, this, [this] {
        editor_.Remove(static_cast<size_t>(list_->currentRow()));
        Redraw();
        emit changed();
    });
    connect(removeAll_, &QPushButton::clicked, this, [this] {
        editor_.RemoveAll();
        Redraw();
        emit changed();
    });
    connect(cycles_, &QLineEdit::textChanged, this, [this] { Store(); });
}

void ProtocolPageWidget::SetContext(const Context& context)
{
    context_ = context;
}

// clear(), addItem() and setText() emit signals that would run OnCommand() on a half-filled list
// and Store() on a value just read. loading_ blocks both, so OnCommand() is called once by hand
// after the flag is cleared.
void ProtocolPageWidget::Load()
{
    loading_ = true;
    commands_->clear();
    const auto commands = context_.settings ? SettingsCommands(context_.fd) : WizardCommands(context_.fd);
    for (const CommandChoice& c : commands)
        commands_->addItem(Q(c.text), static_cast<qlonglong>(c.code));
    commands_->setCurrentIndex(0);
    cycles_->setText(QString::number(editor_.cycles));
    loading_ = false;
    OnCommand();
    Redraw();
    // Making the first row current also enables Remove through currentRowChanged(). The wizard
    // starts with no row chosen.
    if (context_.settings && !editor_.entries.empty())
        list_->setCurrentRow(0);
}

// Text that is not a whole number is stored as 0.
void ProtocolPageWidget::Store()
{
    if (!loading_)
        editor_.cycles = cycles_->text().trimmed().toLongLong();
}

// Rebuilds the period list for the current command, which also drops a manual period typed
// earlier. periods_ runs parallel to the first lines of the box, so index i means the same in
// both. PeriodChoices() must return at least one entry, because the chosen one is read without a
// check.
void ProtocolPageWidget::FillPeriods()
{
    const int64_t command = commands_->currentData().toLongLong();
    periods_ = PeriodChoices(context_.meterChosen, context_.deviceFamily, command);
    periodBox_->clear();
    int chosen = 0;
    for (size_t i = 0; i < periods_.size(); ++i) {
        periodBox_->addItem(Q(periods_[i].text));
        // Without a match the first line stays chosen.
        if (!periods_[i].manual && periods_[i].ms == kFirstPeriodMs)
            chosen = static_cast<int>(i);
    }
    periodBox_->setCurrentIndex(chosen);
    // Set by hand, as setCurrentIndex() does not emit activated().
    period_ = periods_[static_cast<size_t>(chosen)].ms;
}

void ProtocolPageWidget::OnCommand()
{
    if (loading_)
        return;
    FillPeriods();
    // A blank is measured once per entry.
    const bool blank = commands_->currentData().toLongLong() == CmdBlank;
    if (blank)
        iterations_->setText(QStringLiteral("1"));
    iterations_->setEnabled(!blank);
}

// Tells three kinds of line apart: one past the end of periods_ holds a typed period in its item
// data, a fixed one takes its period from periods_, and the manual one opens a question. With ten
// choices, index 9 is still in periods_ and index 10 is the typed line.
void ProtocolPageWidget::OnPeriod(int index)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= periods_.size()) {
        // The typed period, chosen again.
        period_ = periodBox_->itemData(index).toFloat();
        return;
    }
    if (!periods_[static_cast<size_t>(index)].manual) {
        period_ = periods_[static_cast<size_t>(index)].ms;
        return;
    }
    period_ = 0.0f;
    TextQuestion question;
    question.question = kManualPeriodQuestion;
    if (dialogs_.AskText(question) != kPromptNext)
        return;
    period_ = ManualPeriodMs(question.answer, UserDecimalMark());
    // The answer becomes the list's eleventh line (a later one replaces it).
    while (periodBox_->count() > static_cast<int>(periods_.size()))
        periodBox_->removeItem(periodBox_->count() - 1);
    // The period is stored with the line, so choosing it again later needs no new question.
    // Selecting it here does not call OnPeriod() again.
    periodBox_->addItem(Q(question.answer), period_);
    periodBox_->setCurrentIndex(periodBox_->count() - 1);
}

// Builds an entry from the boxes and hands it to the editor, which decides whether it is taken;
// the list is redrawn and changed() sent only if it is. An iteration count that cannot be read
// becomes 1.
void ProtocolPageWidget::OnAdd()
{
    structCommand entry;
    entry.code = commands_->currentData().toLongLong();
    bool ok = false;
    entry.iterations = iterations_->text().trimmed().toLongLong(&ok);
    if (!ok)
        entry.iterations = 1;
    entry.period = period_;
    if (editor_.Add(dialogs_, entry, context_.drift, context_.fd)) {
        Redraw();
        emit changed();
    }
}

// Rebuilds the whole list from the editor, so the rows match the indices that Remove passes back.
// The earlier selection is lost by this, and the button states are therefore set again.
void ProtocolPageWidget::Redraw()
{
    list_->clear();
    for (const structCommand& entry : editor_.entries)
        list_->addItem(Q(ProtocolLine(entry)));
    remove_->setEnabled(list_->currentRow() >= 0);
    removeAll_->setEnabled(!editor_.entries.empty());
}
