/*
 * Shows one Ozzel meter's readings and status and lets the user zero it or measure. The state
 * lives in model_: button presses and host messages change it, and Render then copies it to the
 * controls. A press the model accepts leaves as jobRequested, which the owner of the window passes
 * on. The radios change the model too, but only remind the user to set the meter's own switch.
 */
#include "meterwin/OzzelMeterDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "meters/MeasureRequest.h"
#include "runtime/Message.h"
#include "runtime/Messages.h"
#include "view/QtDialogs.h"
#include "view/QtText.h"

namespace
{

QRadioButton* Radio(const QString& text, const char* name, QWidget* parent)
{
    // The parent owns the button, so the caller need not delete it.
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QString::fromLatin1(name));
    return radio;
}

} // namespace

COzzelMeterDlg::COzzelMeterDlg(int64_t meterId, const QString& title, QWidget* parent)
    : CMeterWindow(meterId, title, parent)
{
    setObjectName(QStringLiteral("dlg163"));
    display_ = new QLabel(this);
    display_->setObjectName(QStringLiteral("ctl1087"));
    display_->setMinimumSize(260, 60);
    display_->setFrameShape(QFrame::Panel);
    display_->setFrameShadow(QFrame::Sunken);
    QFont bold = display_->font();
    bold.setBold(true);
    bold.setPixelSize(34); // as high as the display
    display_->setFont(bold);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("ctl1116"));
    zero_ = new QPushButton(QStringLiteral("Zero"), this);
    zero_->setObjectName(QStringLiteral("ctl1123"));
    measure_ = new QPushButton(QStringLiteral("Measure"), this);
    measure_->setObjectName(QStringLiteral("ctl1019"));
    cgs_ = Radio(QStringLiteral("CGS"), "ctl1122", this);
    si_ = Radio(QStringLiteral("SI"), "ctl1198", this);
    oneSecond_ = Radio(QStringLiteral("1 sec."), "ctl1059", this);
    tenSeconds_ = Radio(QStringLiteral("10 sec."), "ctl1058", this);
    // Two groups, or the four sibling radios would untick each other.
    auto* units = new QButtonGroup(this);
    units->addButton(cgs_);
    units->addButton(si_);
    auto* periods = new QButtonGroup(this);
    periods->addButton(oneSecond_);
    periods->addButton(tenSeconds_);
    // Ticked without telling model_, so these two must agree with the model's own starting values.
    // setChecked does not emit clicked, so no reminder would appear here.
    si_->setChecked(true);
    oneSecond_->setChecked(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(display_, 0, 0, 1, 4);
    layout->addWidget(status_, 1, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("  Unit: "), this), 2, 0);
    layout->addWidget(cgs_, 2, 1);
    layout->addWidget(si_, 2, 2);
    layout->addWidget(zero_, 2, 3);
    layout->addWidget(new QLabel(QStringLiteral("Period: "), this), 3, 0);
    layout->addWidget(oneSecond_, 3, 1);
    layout->addWidget(tenSeconds_, 3, 2);
    layout->addWidget(measure_, 3, 3);

    connect(zero_, &QPushButton::clicked, this, [this] { Press(MeasureRequest::kBlank); });
    connect(measure_, &QPushButton::clicked, this, [this] { Press(MeasureRequest::kSusceptibility); });
    // The meter's own switch sets period and unit: the radios only remind the user of it.
    auto remind = [this](const SwitchReminder& reminder) {
        ShowMessageBox(this, reminder.text, reminder.caption, MB_ICONEXCLAMATION, MB_OK);
    };
    // clicked comes from the user's press alone. toggled would also fire for the radio being
    // unticked, giving two reminders for one choice. The model is set first, so it already holds
    // the new choice while the box is open.
    connect(oneSecond_, &QRadioButton::clicked, this, [this, remind] {
        model_.SetLongPeriod(false);
        remind(OzzelMeterModel::PeriodReminder(false));
    });
    connect(tenSeconds_, &QRadioButton::clicked, this, [this, remind] {
        model_.SetLongPeriod(true);
        remind(OzzelMeterModel::PeriodReminder(true));
    });
    connect(cgs_, &QRadioButton::clicked, this, [this, remind] {
        model_.SetSiUnit(false);
        remind(OzzelMeterModel::UnitReminder(false));
    });
    connect(si_, &QRadioButton::clicked, this, [this, remind] {
        model_.SetSiUnit(true);
        remind(OzzelMeterModel::UnitReminder(true));
    });
    // Fills the labels and enables the controls before the window is first shown. The trace that
    // Render schedules runs from the event loop, after the constructor has finished, so TraceState
    // can be called by then.
    Render();
}

void COzzelMeterDlg::Press(int64_t command)
{
    // The model may refuse a press by returning no job; nothing is emitted then, but the window is
    // still redrawn.
    if (const auto job = model_.Press(command))
        emit jobRequested(MeterId(), *job);
    Render();
}

void COzzelMeterDlg::HandleMessage(Message& message)
{
    switch (message.id.As<MeterWindowMsg>()) {
    case MeterWindowMsg::WM_METER_BUSY:
        model_.OnBusy();
        break;
    case MeterWindowMsg::WM_METER_DONE:
        // The low word of w, the finished request and l go to the model as they are; what to
        // display is its decision.
        model_.OnDone(LowWord(message.w), message.payload.Get<MeasureRequest>(), message.l);
        break;
    case MeterWindowMsg::WM_METER_OWNER:
        model_.OnOwner(message.w == 1);
        break;
    default:
        // Other messages leave the model alone, so there is no redraw and no trace entry.
        return;
    }
    Render();
}

void COzzelMeterDlg::Render()
{
    display_->setText(Q(model_.ReadingsText()));
    status_->setText(Q(model_.StatusText()));
    // Both buttons and the period radios share one enabled flag. The unit radios are left out and
    // stay usable during a measurement.
    for (QWidget* control : {static_cast<QWidget*>(zero_), static_cast<QWidget*>(measure_),
                             static_cast<QWidget*>(oneSecond_), static_cast<QWidget*>(tenSeconds_)})
        control->setEnabled(model_.ControlsEnabled());
    ScheduleTrace();
}

QJsonObject COzzelMeterDlg::TraceState() const
{
    // The texts are read from the labels, not the model, so the trace records what was last drawn.
    // The base class adds the meter id, title, visibility and control positions.
    return QJsonObject{{"kind", "RS232"},
                       {"display", display_->text()},
                       {"status", status_->text()},
                       {"enabled", model_.ControlsEnabled()}};
}
