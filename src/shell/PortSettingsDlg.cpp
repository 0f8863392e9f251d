/*
 * Lets the user choose serial port settings and try them out. Choices go into model_, and Render
 * copies the model's indices back into the combo boxes, so the boxes show what the model holds. A
 * test leaves through testRequested and its course comes back through OnPortTest or TestRefused,
 * while closing the dialog emits closedWith. Open loads a description into the model and resets
 * the message and progress bar before use.
 */
#include "shell/PortSettingsDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include "view/Trace.h"

CSettingsRS232Port::CSettingsRS232Port(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg211"));
    setWindowTitle(QStringLiteral("RS232 Connection"));
    auto* group = new QGroupBox(QStringLiteral("Port Settings"), this);
    auto* form = new QFormLayout(group);
    preset_ = new QComboBox(group);
    preset_->setObjectName(QStringLiteral("ctl1073"));
    for (const char16_t* text : PortSettingsModel::PresetTexts())
        preset_->addItem(QString::fromStdU16String(text));
    form->addRow(QStringLiteral("Current device setting"), preset_);
    // The position in these arrays is also the model's Field value and the index into fields_.
    // Render and Trace repeat the order baud, data bits, parity, stop bits, so a change here has
    // to be made there as well.
    const char* names[4] = {"ctl1069", "ctl1071", "ctl1070", "ctl1072"};
    const char* labels[4] = {"Bits per second", "Data bits", "Parity", "Stop bit"};
    for (int f = 0; f < 4; ++f) {
        fields_[f] = new QComboBox(group);
        fields_[f]->setObjectName(QString::fromLatin1(names[f]));
        for (const PortChoice& choice : PortSettingsModel::Choices(static_cast<PortSettingsModel::Field>(f)))
            fields_[f]->addItem(QString::fromStdU16String(choice.text));
        form->addRow(QString::fromLatin1(labels[f]), fields_[f]);
        // Connected after the box is filled: the first addItem moves the index from -1 to 0, which
        // would otherwise reach the model as a choice.
        connect(fields_[f], &QComboBox::currentIndexChanged, this, [this, f](int index) {
            model_.Select(static_cast<PortSettingsModel::Field>(f), index);
            Render();
        });
    }
    connect(preset_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Render follows because a preset stands for all four fields, whose boxes must then show
        // the model's new indices.
        model_.ChoosePreset(index);
        Render();
    });
    discard_ = new QPushButton(QStringLiteral("Discard changes"), this);
    discard_->setObjectName(QStringLiteral("ctl1165"));
    test_ = new QPushButton(QStringLiteral("Test connection"), this);
    test_->setObjectName(QStringLiteral("ctl1171"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ctl1167"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ctl1166"));
    // Buttons in a QDialog are auto-default, so Enter would press the focused one. Clearing this
    // keeps Enter on OK.
    for (QPushButton* button : {discard_, test_, cancel})
        button->setAutoDefault(false);
    ok->setDefault(true);
    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("ctl1170"));
    message_->setReadOnly(true);
    message_->setMinimumSize(380, 70);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ctl1172"));
    progressBar_->setRange(0, PortTestProgress::kMaximum);
    progressBar_->setTextVisible(false);
    progressBar_->hide();

    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0, 4, 1);
    layout->addWidget(discard_, 0, 1);
    layout->addWidget(test_, 1, 1);
    layout->addWidget(ok, 2, 1);
    layout->addWidget(cancel, 3, 1);
    layout->addWidget(message_, 4, 0, 1, 2);
    layout->addWidget(progressBar_, 5, 0, 1, 2);

    connect(discard_, &QPushButton::clicked, this, [this] {
        model_.Discard();
        Render();
    });
    connect(test_, &QPushButton::clicked, this, [this] {
        // The bar is restarted and shown before the signal goes out. A receiver that refuses at
        // once calls TestRefused during the emit, and its hide must come after this show.
        progress_.Start();
        progressBar_->setValue(progress_.Position());
        progressBar_->show();
        emit testRequested(model_.WithCurrentMasks());
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // hide() is used instead of accept(), so no dialog result is signalled and closedWith
        // comes once, after the window has gone.
        hide();
        emit closedWith(true);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Hooked to rejected and not to the Cancel button, so Escape and the window's close button
    // report false as well.
    connect(this, &QDialog::rejected, this, [this] { emit closedWith(false); });
}

void CSettingsRS232Port::Open(const structMeterInfo& description, const QString& title)
{
    // The model has to be loaded before Render reads it. The bar and message are reset because the
    // same dialog can be opened again after an earlier test.
    model_.Open(description);
    setWindowTitle(title);
    progressBar_->hide();
    ShowMessage(PortTestMessage::Prepare);
    Render();
}

void CSettingsRS232Port::OnPortTest(PortTestEvent event, const std::u16string& title)
{
    switch (event) {
    case PortTestEvent::Started:
        ShowMessage(PortTestMessage::Connecting);
        return;
    case PortTestEvent::Progress:
        // Each progress event moves the counter one tick, and the bar shows its new position; the
        // message stays as it was.
        progress_.Tick();
        progressBar_->setValue(progress_.Position());
        return;
    case PortTestEvent::Succeeded:
    case PortTestEvent::Failed:
        // Only the two outcomes use the title that comes with the event; the other cases leave the
        // window's title alone.
        setWindowTitle(QString::fromStdU16String(title));
        progressBar_->hide();
        ShowMessage(event == PortTestEvent::Succeeded ? PortTestMessage::Succeeded : PortTestMessage::Failed);
        return;
    case PortTestEvent::TimedOut:
        progressBar_->hide();
        ShowMessage(PortTestMessage::InternalError);
        return;
    }
}

// Takes back the bar that the Test button showed before it asked; message and title stay as they
// were.
void CSettingsRS232Port::TestRefused()
{
    progressBar_->hide();
}

void CSettingsRS232Port::ShowMessage(PortTestMessage message)
{
    message_->setPlainText(QString::fromStdU16String(PortTestMessageText(message)));
    // Queued, so it runs after the caller has finished; in Open that is after Render. With the
    // dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { Trace(); });
}

void CSettingsRS232Port::Render()
{
    const PortSettingsModel::Indices& current = model_.Current();
    const int values[4] = {current.baud, current.dataBits, current.parity, current.stopBits};
    for (int f = 0; f < 4; ++f) {
        // Without the blocker, setting an index would call Select and Render again while the other
        // boxes still show old values.
        const QSignalBlocker block(fields_[f]);
        fields_[f]->setCurrentIndex(values[f]);
    }
    // Blocked for the same reason: setting the preset must not run ChoosePreset, which would
    // change the model while it is only being displayed.
    const QSignalBlocker block(preset_);
    preset_->setCurrentIndex(current.preset);
    discard_->setVisible(model_.DiscardVisible());
    // After the layout has followed the change, so the trace has the controls where they are.
    QTimer::singleShot(0, this, [this] { Trace(); });
}

void CSettingsRS232Port::Trace() const
{
    // Leaves before the control rectangles and texts are collected, so a disabled trace costs next
    // to nothing.
    if (!trace::Enabled())
        return;
    QJsonObject state{{"title", windowTitle()},
                      {"visible", isVisible()},
                      {"preset", preset_->currentText()},
                      {"discardVisible", model_.DiscardVisible()},
                      {"message", message_->toPlainText()},
                      {"progressVisible", progressBar_->isVisible()},
                      {"controls", trace::ControlRects(this)}};
    // Same order as fields_; the recorded value is the text shown in the box, not its index.
    const char* keys[4] = {"baud", "dataBits", "parity", "stopBits"};
    for (int f = 0; f < 4; ++f)
        state.insert(QString::fromLatin1(keys[f]), fields_[f]->currentText());
    trace::Event(QStringLiteral("portSettings"), state);
}

void CSettingsRS232Port::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Queued so the trace is taken once the event loop has had a chance to lay out the shown
    // dialog.
    QTimer::singleShot(0, this, [this] { Trace(); });
}
