/*
 * Runs the report wizard: a stack of pages around one WizardModel, which decides what page is
 * current and which buttons are enabled. Each move by button or tree first stores the page being
 * left, then asks the model, then loads and shows the page the model settled on. Edits within a
 * page only redraw the tree, summary and buttons. Meter lists and measurement replies arrive as
 * messages through a registered window handle and are passed to the page concerned. A meter
 * reserved for a measurement is given back on Finish, on Cancel or at the latest on destruction.
 */
#include "setup/WizardDialog.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "meters/MeasureRequest.h"
#include "meters/MeterInfoList.h"
#include "meters/SwitchBoard.h"
#include "runtime/Messages.h"
#include "runtime/WindowRegistry.h"
#include "view/QtText.h"
#include "setup/SetupPages.h"
#include "view/QtDialogs.h"
#include "view/Trace.h"

namespace
{

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default otherwise, and Enter pressed in a page's edit box
    // could then trigger one of these.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The order matters: labels, stack and buttons must exist before ShowCurrent, whose Refresh writes
// to all of them, and the pages must exist before the board is asked for meters, since OnMessage
// passes the answer straight to them.
CWizardDlg::CWizardDlg(const WizardServices& services, QWidget* parent)
    : QDialog(parent), services_(services), dialogs_(std::make_unique<QtDialogs>(this))
{
    setObjectName(QStringLiteral("CWizardDlg"));
    setWindowTitle(QStringLiteral("Report Wizard"));
    // The handle is the address the switchboard answers to. Without a registry window_ stays
    // unset, and no meter list is asked for below.
    if (services_.report.windows)
        window_ = services_.report.windows->Register([this](Message& m) { return OnMessage(m); });

    auto* left = new QVBoxLayout;
    left->addWidget(Heading(QStringLiteral("Index"), this));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("wizardTree"));
    tree_->setHeaderHidden(true);
    left->addWidget(tree_, 1);
    left->addWidget(Heading(QStringLiteral("Summary"), this));
    auto* summary = new QFormLayout;
    auto value = [this](const char* name) {
        auto* label = new QLabel(QStringLiteral("Not Set"), this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    family_ = value("summaryFamily");
    meter_ = value("summaryMeter");
    sensor_ = value("summarySensor");
    correctionText_ = value("summaryCorrection");
    drift_ = value("summaryDrift");
    summary->addRow(QStringLiteral("Rep. Family:"), family_);
    summary->addRow(QStringLiteral("Meter ID:"), meter_);
    summary->addRow(QStringLiteral("Sensor Used:"), sensor_);
    summary->addRow(QStringLiteral("Cor. Type:"), correctionText_);
    summary->addRow(QStringLiteral("Drift Cor. :"), drift_);
    left->addLayout(summary);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    left->addWidget(status_);

    stack_ = new QStackedWidget(this);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(stack_, 3);

    back_ = Button(QStringLiteral("<< Back"), "ctl3", this);
    next_ = Button(QStringLiteral("Next >>"), "ctl1000", this);
    finish_ = Button(QStringLiteral("Finish"), "ctl1002", this);
    cancel_ = Button(QStringLiteral("Cancel"), "ctl1001", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {back_, next_, finish_, cancel_})
        buttons->addWidget(b);
    // The buttons keep their texts; Alt+B, Alt+N and Alt+F reach them from the keyboard.
    back_->setShortcut(QKeySequence(QStringLiteral("Alt+B")));
    next_->setShortcut(QKeySequence(QStringLiteral("Alt+N")));
    finish_->setShortcut(QKeySequence(QStringLiteral("Alt+F")));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    BuildPages();
    connect(back_, &QPushButton::clicked, this, [this] {
        StorePage();
        model_.Back(*dialogs_);
        ShowCurrent();
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        StorePage();
        model_.Next(*dialogs_);
        ShowCurrent();
    });
    connect(finish_, &QPushButton::clicked, this, &CWizardDlg::OnFinish);
    connect(cancel_, &QPushButton::clicked, this, &CWizardDlg::reject);
    // Refresh rebuilds this tree and changes its current item itself; syncing_ keeps that from
    // being taken for a click, which would select a page and refresh again without end.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (syncing_ || !item)
            return;
        SelectPage(static_cast<WizardPage>(item->data(0, Qt::UserRole).toInt()));
    });

    // The handle's word goes along as the return address for the list.
    if (window_ && services_.report.board)
        PostToBoard(Message(SwitchboardMsg::WM_SB_GET_METER_LIST, 0, static_cast<int64_t>(window_.Word())));
    ShowCurrent();
    resize(900, 560);
}

// The release comes first because its message carries window_'s word. Unregistering then ends
// delivery to the handler, which captures this object.
CWizardDlg::~CWizardDlg()
{
    ReleaseMeter();
    if (window_ && services_.report.windows)
        services_.report.windows->Unregister(window_);
}

// Creates all pages once, up front; ShowCurrent later reloads them from the model instead of
// creating them anew. Page and the casts in StorePage and ShowCurrent rely on the widget types
// registered here.
void CWizardDlg::BuildPages()
{
    auto add = [this](WizardPage page, SetupPage* widget) {
        pages_[page] = widget;
        stack_->addWidget(widget);
        // An edit leads to Refresh, not ShowCurrent: reloading the page would overwrite the boxes
        // while the user is typing in them.
        connect(widget, &SetupPage::changed, this, &CWizardDlg::Refresh);
    };
    add(WizardPage::Basic, new GeneralPage(true, this));
    add(WizardPage::Type, new TypePage(model_, this));
    hardware_ = new HardwarePage(model_, *dialogs_, this);
    add(WizardPage::Hardware, hardware_);
    connect(hardware_, &HardwarePage::refreshRequested, this, [this] {
        if (services_.findMeters)
            services_.findMeters();
    });
    correction_ = new CorrectionPageWidget(model_, *dialogs_, this);
    add(WizardPage::Correction, correction_);
    // The signal passes a pointer to the sender's unique_ptr, and the request is moved out of it
    // into the message. This works because the slot runs directly, within the emit; the sender's
    // pointer is empty afterwards.
    connect(correction_, &CorrectionPageWidget::reserveAndMeasure, this,
            [this](std::unique_ptr<MeasureRequest>* r) {
                // The index is remembered apart from the model, so that later measurements and the
                // release address the meter that was reserved. If 2 was reserved and the user then
                // picks 4, ReleaseMeter still names 2. The reservation is posted ahead of the
                // measurement that needs it.
                reservedIndex_ = model_.meterIndex();
                PostToBoard(Message(SwitchboardMsg::WM_SB_RESERVE_METER, reservedIndex_,
                                    static_cast<int64_t>(window_.Word())));
                (*r)->requester = window_;
                PostToBoard(
                    Message(SwitchboardMsg::WM_SB_MEASURE, reservedIndex_, 0, Payload(std::move(*r))));
            });
    connect(correction_, &CorrectionPageWidget::measure, this, [this](std::unique_ptr<MeasureRequest>* r) {
        (*r)->requester = window_;
        // A further step of a running sequence: the meter is already reserved, so only the request
        // is posted.
        PostToBoard(Message(SwitchboardMsg::WM_SB_MEASURE, reservedIndex_, 0, Payload(std::move(*r))));
    });
    connect(correction_, &CorrectionPageWidget::release, this, &CWizardDlg::ReleaseMeter);
    add(WizardPage::Optional, new GeneralPage(false, this));
    add(WizardPage::Table, new TablePageWidget(model_.tableBoxes, nullptr, this));
    add(WizardPage::Measuring, new ProtocolPageWidget(model_.protocol, *dialogs_, this));
    add(WizardPage::Graph, new GraphPageWidget(model_.graph, this));
    // The family passed here is just the one at construction; ShowCurrent sets it again each time
    // the page appears, since the type can be chosen later. The null pointers leave out the
    // settings dialog's grid position line.
    add(WizardPage::Position,
        new PositionPageWidget(model_.positions, *dialogs_, model_.family(), nullptr, nullptr, this));
    add(WizardPage::Number, new NotationPageWidget(model_.notation, *dialogs_, false, this));
}

SetupPage* CWizardDlg::Page(WizardPage page) const
{
    auto it = pages_.find(page);
    return it == pages_.end() ? nullptr : it->second;
}

// ShowCurrent takes the page from the model and not from the argument, so whatever the model
// decides about the request is what appears.
void CWizardDlg::SelectPage(WizardPage page)
{
    StorePage();
    model_.Select(page, *dialogs_);
    ShowCurrent();
}

// Two pages have boxes that are read only on leaving. This must run before the model changes its
// current page, because Current() tells whose boxes to read; called afterwards, it would miss the
// page being left.
void CWizardDlg::StorePage()
{
    if (model_.Current() == WizardPage::Correction)
        correction_->Store();
    if (model_.Current() == WizardPage::Measuring)
        static_cast<ProtocolPageWidget*>(Page(WizardPage::Measuring))->Store();
}

// Brings the current page up to date in a fixed order: context first, because the page's Load may
// depend on it, then the values, then the tree and buttons around it.
void CWizardDlg::ShowCurrent()
{
    const WizardPage page = model_.Current();
    if (page == WizardPage::Measuring) {
        ProtocolPageWidget::Context context;
        context.meterChosen = model_.MeterChosen();
        context.deviceFamily = model_.meterInfo().family;
        context.drift = model_.correction.drift;
        context.fd = model_.correction.fd;
        static_cast<ProtocolPageWidget*>(Page(page))->SetContext(context);
    } else if (page == WizardPage::Position) {
        // The position page goes by the report's family, while the measuring and number pages get
        // the family of the chosen meter. The two come from different model values and aren't
        // interchangeable.
        static_cast<PositionPageWidget*>(Page(page))->SetFamily(model_.family());
    } else if (page == WizardPage::Number) {
        static_cast<NotationPageWidget*>(Page(page))->SetMeterFamily(model_.meterInfo().family);
    }
    model_.ShowPage(page);
    if (SetupPage* widget = Page(page)) {
        widget->Load();
        stack_->setCurrentWidget(widget);
    }
    Refresh();
}

// Redraws everything around the page from the model, without touching the page itself. The tree is
// rebuilt each time because the model's choices can change which items it lists.
void CWizardDlg::Refresh()
{
    syncing_ = true;
    tree_->clear();
    QTreeWidgetItem* group = nullptr;
    for (const WizardTreeItem& item : model_.Items()) {
        // A child goes under the last item that wasn't one; a child with no such item before it
        // becomes a top-level row. Items flagged no, yes, yes, no, yes give two groups, with two
        // children and one.
        QTreeWidgetItem* node = item.child && group ? new QTreeWidgetItem(group) : new QTreeWidgetItem(tree_);
        if (!item.child)
            group = node;
        node->setText(0, Q(WizardItemText(item.page)));
        node->setData(0, Qt::UserRole, static_cast<int>(item.page));
        if (item.page == model_.Current())
            tree_->setCurrentItem(node);
    }
    tree_->expandAll();
    syncing_ = false;
    family_->setText(Q(model_.FamilyText()));
    meter_->setText(Q(model_.MeterText()));
    sensor_->setText(Q(model_.SensorText()));
    correctionText_->setText(Q(model_.CorrectionText()));
    drift_->setText(Q(model_.DriftText()));
    status_->setText(Q(model_.StatusLine()));
    back_->setEnabled(model_.BackEnabled());
    next_->setEnabled(model_.NextEnabled());
    finish_->setEnabled(model_.FinishEnabled());
    // Last, because the trace reads the labels and buttons just set.
    WriteTrace();
}

// The summary and button states are taken from the widgets, not the model, so the trace records
// what the user sees. The items are written as a flat list, without their grouping.
void CWizardDlg::WriteTrace() const
{
    if (!trace::Enabled())
        return;
    QJsonArray items;
    for (const WizardTreeItem& item : model_.Items())
        items.append(Q(WizardItemText(item.page)));
    QJsonObject state;
    state[QStringLiteral("page")] = Q(WizardItemText(model_.Current()));
    state[QStringLiteral("items")] = items;
    state[QStringLiteral("family")] = family_->text();
    state[QStringLiteral("meter")] = meter_->text();
    state[QStringLiteral("sensor")] = sensor_->text();
    state[QStringLiteral("correction")] = correctionText_->text();
    state[QStringLiteral("drift")] = drift_->text();
    state[QStringLiteral("status")] = status_->text();
    state[QStringLiteral("back")] = back_->isEnabled();
    state[QStringLiteral("next")] = next_->isEnabled();
    state[QStringLiteral("finish")] = finish_->isEnabled();
    trace::Layout(windowTitle(), state);
}

// Without a result the dialog stays open, and a reserved meter stays reserved so that the user can
// go on. Only a result releases the meter and closes the dialog; the caller then reads it through
// Result().
void CWizardDlg::OnFinish()
{
    StorePage();
    result_ = model_.Finish(*dialogs_);
    Refresh();
    if (!result_)
        return;
    ReleaseMeter();
    trace::Dialog(windowTitle(), QString(), QStringLiteral("none"),
                  {QStringLiteral("Finish"), QStringLiteral("Cancel")}, QStringLiteral("Finish"));
    accept();
}

// Escape and the window's close button end up here as well as Cancel, as QDialog routes both to
// reject.
void CWizardDlg::reject()
{
    // Nothing is created; a meter held for the container measurement is let go at once.
    ReleaseMeter();
    result_.reset();
    trace::Dialog(windowTitle(), QString(), QStringLiteral("none"),
                  {QStringLiteral("Finish"), QStringLiteral("Cancel")}, QStringLiteral("Cancel"));
    QDialog::reject();
}

// Without a board the message is dropped, and any payload it owns goes with it.
void CWizardDlg::PostToBoard(Message message)
{
    if (services_.report.board)
        services_.report.board->Post(std::move(message));
}

// Can be called more than once: -1 means no meter is held, and the index is reset after posting.
// Finish followed by the destructor thus sends one release, not two. The handle's word says who is
// letting go.
void CWizardDlg::ReleaseMeter()
{
    if (reservedIndex_ < 0)
        return;
    PostToBoard(
        Message(SwitchboardMsg::WM_SB_RELEASE_METER, reservedIndex_, static_cast<int64_t>(window_.Word())));
    reservedIndex_ = -1;
}

int64_t CWizardDlg::OnMessage(Message& message)
{
    switch (message.id.As<ReportViewMsg>()) {
    case ReportViewMsg::WM_SCAN_STATE:
    case ReportViewMsg::WM_METER_LIST: {
        // One call serves both messages: the state is in w, and the list pointer may be null,
        // which ShowList reads as a change of state alone. The list stays with the message and is
        // only lent for the call.
        hardware_->ShowList(message.w, message.payload.Get<MeterInfoList>());
        return 1;
    }
    case ReportViewMsg::WM_METER_REPLY:
        // The request's ownership moves on to the correction page, so the message no longer holds
        // it afterwards.
        correction_->OnReply(message.payload.Take<MeasureRequest>());
        return 1;
    default:
        // 0 reports the message as not handled, 1 as handled.
        return 0;
    }
}
