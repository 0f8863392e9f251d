/*
 * Keeps a list box in step with a meter list model that is fed by messages. The constructor builds
 * the controls and registers a handler with the window registry; the first show asks the
 * switchboard for the list, and Refresh starts a new search. Answers arrive in OnMessage, which
 * changes the model and then redraws through Render. A click goes the other way: OnSelected hands
 * the row to the model, and accept closes with OK only when the model has a pick.
 */
#include "view/HardwareSettingsDlg.h"

#include <QDialogButtonBox>
#include <QJsonArray>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "meters/SwitchBoard.h"
#include "runtime/Messages.h"
#include "runtime/WindowRegistry.h"
#include "view/QtDialogs.h"
#include "view/QtText.h"
#include "view/Trace.h"

CSettingsHardwareDlg::CSettingsHardwareDlg(QWidget* parent, WindowRegistry& windows, CSwitchBoard& board,
                                           const structMeterInfo& current, int64_t chosenIndex)
    : QDialog(parent), windows_(windows), board_(board), model_(current, chosenIndex)
{
    setObjectName(QStringLiteral("dlg153"));
    setWindowTitle(QStringLiteral("Hardware Settings"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ctl1009"));
    list_->setMinimumSize(420, 160);
    layout->addWidget(list_);
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_->setObjectName(QStringLiteral("ctl1063"));
    layout->addWidget(refresh_, 0, Qt::AlignLeft);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    layout->addWidget(buttons);
    // The connection names QDialog::accept, but the call is virtual, so OK runs the override below
    // and its check for a pick.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(refresh_, &QPushButton::clicked, this, &CSettingsHardwareDlg::Refresh);
    // A pick is a selection: the list's focus makes its first line current without selecting
    // it, and that must not bind "Manual Entry".
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = list_->selectedItems();
        if (!selected.isEmpty())
            OnSelected(list_->row(selected.first()));
    });
    // Double-clicking a line that could be chosen is OK.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (model_.SelectedLine() >= 0)
            accept();
    });
    // The handler captures this, so the registration must not outlive the dialog; the destructor
    // ends it.
    window_ = windows_.Register([this](Message& message) { return OnMessage(message); });
    Render();
}

CSettingsHardwareDlg::~CSettingsHardwareDlg()
{
    windows_.Unregister(window_);
}

void CSettingsHardwareDlg::accept()
{
    if (!model_.Picked()) {
        reject();
        return;
    }
    QDialog::accept();
}

void CSettingsHardwareDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event, for instance after being hidden; the flag keeps
    // the request to one per dialog.
    if (registered_)
        return;
    registered_ = true;
    board_.Post(Message(SwitchboardMsg::WM_SB_GET_METER_LIST, 0, window_.Word()));
}

int64_t CSettingsHardwareDlg::OnMessage(Message& message)
{
    switch (message.id.As<ReportViewMsg>()) {
    case ReportViewMsg::WM_SCAN_STATE:
        model_.OnScanState(message.w);
        if (message.w == 1) {
            if (const MeterInfoSnapshot list = message.payload.Shared<MeterInfoList>())
                model_.OnMeterList(*list);
        }
        Render();
        return 1;
    case ReportViewMsg::WM_METER_LIST:
        // Here 2 reports a state and no list; with another value, a payload that holds a list
        // counts as state 1, and the state is set before the lines.
        if (message.w == 2) {
            model_.OnScanState(2);
        } else if (const MeterInfoSnapshot list = message.payload.Shared<MeterInfoList>()) {
            model_.OnScanState(1);
            model_.OnMeterList(*list);
        }
        Render();
        return 1;
    default:
        return 0;
    }
}

void CSettingsHardwareDlg::Render()
{
    // clear and setCurrentRow change the selection, which signals back into OnSelected; the flag
    // makes it ignore changes that the user did not make.
    rendering_ = true;
    list_->clear();
    for (const MeterListLine& line : model_.Lines())
        list_->addItem(Q(line.text));
    list_->setCurrentRow(model_.SelectedLine());
    list_->setEnabled(model_.Enabled());
    refresh_->setEnabled(model_.Enabled());
    // The list takes the keys again once a search has disabled it.
    if (model_.Enabled() && !list_->hasFocus())
        list_->setFocus();
    rendering_ = false;
    WriteTrace();
}

void CSettingsHardwareDlg::WriteTrace() const
{
    if (trace::Enabled()) {
        QJsonArray lines;
        for (const MeterListLine& line : model_.Lines())
            lines.append(Q(line.text));
        trace::Layout(windowTitle(), QJsonObject{{"lines", lines},
                                                 {"selected", model_.SelectedLine()},
                                                 {"enabled", model_.Enabled()},
                                                 {"seeking", model_.Seeking()}});
    }
}

void CSettingsHardwareDlg::OnSelected(int row)
{
    if (rendering_ || row < 0)
        return;
    if (const auto refusal = model_.Select(row)) {
        // The refusal first, then the selection falls back.
        ShowMessageBox(this, refusal->text, refusal->caption, MB_ICONNONE, MB_OK);
        // The list box already shows the refused row as selected; drawing again from the model
        // puts back the line it still holds.
        Render();
        return;
    }
    WriteTrace();
}

void CSettingsHardwareDlg::Refresh()
{
    // The old lines go before the search is posted, so that they can't be taken for its results.
    model_.Clear();
    Render();
    board_.Post(Message(SwitchboardMsg::WM_SB_FIND_METERS, 0, window_.Word()));
}
