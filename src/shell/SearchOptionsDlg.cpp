/*
 * Shows the search options held in model_ and passes each change back to it. A user's click or
 * choice goes from the control's signal to the model, then Render sets the controls from the model
 * again, so the rules for what is ticked and enabled stay there. Open must come first to load the
 * model and the port list. The outcome leaves by signals carrying the model's options.
 */
#include "shell/SearchOptionsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

#include "view/Trace.h"

// Builds and wires the controls but does not render: no radio button is ticked and the port list
// is empty until Open.
CLimitPortSearchDlg::CLimitPortSearchDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg231"));
    setWindowTitle(QStringLiteral("Search ports "));
    usb_ = new QCheckBox(QStringLiteral("Include USB "), this);
    usb_->setObjectName(QStringLiteral("ctl1191"));
    rs232_ = new QCheckBox(QStringLiteral("Include RS232"), this);
    rs232_->setObjectName(QStringLiteral("ctl1212"));
    ozzel_ = new QRadioButton(QStringLiteral("Search for Ozzel device"), this);
    ozzel_->setObjectName(QStringLiteral("ctl1210"));
    pryne_ = new QRadioButton(QStringLiteral("Search for Pryne device"), this);
    pryne_->setObjectName(QStringLiteral("ctl1211"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(ozzel_);
    kinds->addButton(pryne_);
    portLabel_ = new QLabel(QStringLiteral("Select port:"), this);
    ports_ = new QComboBox(this);
    ports_->setObjectName(QStringLiteral("ctl1209"));
    portLabel_->setBuddy(ports_);
    settings_ = new QPushButton(QStringLiteral("Settings"), this);
    settings_->setObjectName(QStringLiteral("ctl1214"));
    // Otherwise Enter could press this button, as push buttons in a dialog are auto-default,
    // instead of OK.
    settings_->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(usb_, 0, 0, 1, 2);
    layout->addWidget(rs232_, 1, 0, 1, 2);
    layout->addWidget(ozzel_, 2, 0, 1, 2);
    layout->addWidget(pryne_, 3, 0, 1, 2);
    layout->addWidget(portLabel_, 4, 0);
    layout->addWidget(ports_, 4, 1);
    layout->addWidget(settings_, 5, 1);
    layout->addWidget(buttons, 6, 0, 1, 2);

    connect(usb_, &QCheckBox::toggled, this, [this](bool on) {
        model_.SetIncludeUsb(on);
        Render();
    });
    connect(rs232_, &QCheckBox::toggled, this, [this](bool on) {
        model_.SetIncludeRs232(on);
        Render();
    });
    // Changing the kind toggles both radio buttons, one off and one on. Only the one going on
    // writes to the model, so a change is taken once.
    connect(ozzel_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            model_.SetPryne(false);
            Render();
        }
    });
    connect(pryne_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            model_.SetPryne(true);
            Render();
        }
    });
    connect(ports_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.SelectEntry(index);
        Render();
    });
    connect(settings_, &QPushButton::clicked, this, [this] { emit settingsRequested(model_.Options()); });
    // OK hides the dialog itself and does not call accept(), so closedWith is the signal that
    // reports the result.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        hide();
        emit closedWith(true, model_.Options());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Listening to the dialog's rejected signal, not the button box's, also covers Escape, which
    // reaches reject() without the Cancel button. The options sent are the model's current ones,
    // edits included; the receiver tells by the false flag that they were cancelled.
    connect(this, &QDialog::rejected, this, [this] { emit closedWith(false, model_.Options()); });
}

void CLimitPortSearchDlg::Open(const SearchOptions& options, std::vector<std::u16string> portNames)
{
    model_.Open(options, std::move(portNames));
    // Refilling the list moves its current index: clear() sets it to -1 and the first addItem() to
    // 0. Unblocked, both would reach SelectEntry and replace the selection the model has just
    // worked out, say entry 2, before Render could show it.
    const QSignalBlocker block(ports_);
    ports_->clear();
    // Items are added in the model's order, so a combo box index is also the index of a model
    // entry, as SelectEntry and SelectedEntry need.
    for (const std::u16string& entry : model_.Entries())
        ports_->addItem(QString::fromStdU16String(entry));
    Render();
}

void CLimitPortSearchDlg::Render()
{
    // Setting a control emits the same signals as a click, which would write to the model and call
    // Render again from within itself. The blockers last until the function returns.
    const QSignalBlocker blockUsb(usb_);
    const QSignalBlocker blockRs232(rs232_);
    const QSignalBlocker blockPorts(ports_);
    // Both radio buttons are blocked because ticking one unticks the other.
    const QSignalBlocker blockOzzel(ozzel_);
    const QSignalBlocker blockPryne(pryne_);
    usb_->setChecked(model_.Options().searchUsb);
    rs232_->setChecked(model_.Options().searchRs232);
    (model_.PryneTicked() ? pryne_ : ozzel_)->setChecked(true);
    ports_->setCurrentIndex(model_.SelectedEntry());
    // The kind and port controls, label included, are enabled together; the Settings button
    // follows a condition of its own.
    for (QWidget* control : {static_cast<QWidget*>(ozzel_), static_cast<QWidget*>(pryne_),
                             static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(ports_)})
        control->setEnabled(model_.Rs232ControlsEnabled());
    settings_->setEnabled(model_.SettingsEnabled());
    // Runs from the event loop after the current handler has returned, and is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { Trace(); });
}

void CLimitPortSearchDlg::Trace() const
{
    if (!trace::Enabled())
        return;
    QJsonArray entries;
    for (const std::u16string& entry : model_.Entries())
        entries.append(QString::fromStdU16String(entry));
    // The port list comes from the model, but the ticks, selection and enabled state are read from
    // the widgets, so the trace tells what is on display.
    trace::Event(QStringLiteral("searchOptions"), QJsonObject{{"visible", isVisible()},
                                                              {"includeUsb", usb_->isChecked()},
                                                              {"includeRs232", rs232_->isChecked()},
                                                              {"pryne", pryne_->isChecked()},
                                                              {"ports", entries},
                                                              {"selected", ports_->currentIndex()},
                                                              {"settingsEnabled", settings_->isEnabled()},
                                                              {"controls", trace::ControlRects(this)}});
}

void CLimitPortSearchDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing changes visibility and layout without a Render, so it needs its own trace, taken
    // after the event is handled.
    QTimer::singleShot(0, this, [this] { Trace(); });
}
