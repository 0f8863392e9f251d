/*
 * Shows a HardwareStatus as a coloured square and a centred text, and beeps when the change from
 * the previous status calls for it. New states come in through Show, which compares them with
 * current_, stores them, repaints both labels, writes a trace event and plays the tone last. The
 * "?" button opens a message box and reports its closing through helpClosed.
 */
#include "shell/MeterStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "view/QtDialogs.h"
#include "view/Trace.h"

QColor StatusColour(HardwareStatus::State state)
{
    switch (state) {
    case HardwareStatus::Red:
        return QColor(255, 0, 0);
    case HardwareStatus::Yellow:
        return QColor(255, 255, 0);
    case HardwareStatus::Green:
        return QColor(0, 255, 0);
    default:
        return QColor(255, 255, 255);
    }
}

namespace
{

// The trace takes its colour name from here and the labels take theirs from StatusColour, so the
// two switches must change together.
QString ColourName(HardwareStatus::State state)
{
    switch (state) {
    case HardwareStatus::Red:
        return QStringLiteral("red");
    case HardwareStatus::Yellow:
        return QStringLiteral("yellow");
    case HardwareStatus::Green:
        return QStringLiteral("green");
    default:
        return QStringLiteral("white");
    }
}

} // namespace

CMeterSerialStatusBar::CMeterSerialStatusBar(QWidget* parent)
    : QWidget(parent), beeper_(std::make_unique<SystemBeeper>())
{
    setObjectName(QStringLiteral("dlg103"));
    indicator_ = new QLabel(this);
    indicator_->setObjectName(QStringLiteral("ctl1132"));
    indicator_->setFixedSize(18, 18);
    // Without this the label would not paint its own background, and the colour Show puts in the
    // palette would not be seen.
    indicator_->setAutoFillBackground(true);
    indicator_->setFrameShape(QFrame::Box);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("hardwareStatus"));
    text_->setMinimumWidth(200);
    text_->setAutoFillBackground(true);
    text_->setAlignment(Qt::AlignCenter);
    help_ = new QPushButton(QStringLiteral("?"), this);
    help_->setObjectName(QStringLiteral("ctl1118"));
    help_->setFixedWidth(28);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(indicator_);
    layout->addWidget(text_);
    layout->addWidget(help_);
    connect(help_, &QPushButton::clicked, this, &CMeterSerialStatusBar::ShowHelp);
    // Paints the initial state. The argument is current_ itself, so the status is compared with
    // itself and then assigned to itself.
    Show(current_);
}

CMeterSerialStatusBar::~CMeterSerialStatusBar() = default;

void CMeterSerialStatusBar::Show(const HardwareStatus& status)
{
    // Has to be worked out before current_ is overwritten; afterwards the old state is gone and no
    // change could be detected.
    const std::optional<Tone> tone = StatusTone(current_, status);
    current_ = status;
    for (QLabel* label : {indicator_, text_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, StatusColour(status.state));
        // Fixed to black so the text stays readable on white, yellow, green and red, even where
        // the desktop theme uses light text.
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    text_->setText(status.text);
    trace::Event(QStringLiteral("statusBar"), QJsonObject{{"text", status.text},
                                                          {"colour", ColourName(status.state)},
                                                          {"state", static_cast<int>(status.state)},
                                                          {"count", status.count}});
    // SetBeeper may have stored null, which leaves the bar silent.
    if (tone && beeper_)
        beeper_->Beep(*tone);
}

QString CMeterSerialStatusBar::Text() const
{
    return text_->text();
}

void CMeterSerialStatusBar::ShowHelp()
{
    ShowMessageBox(window(),
                   u"Please select 'Find Meters...' in the 'Meters' Menu to start scan the PC's Serial Ports",
                   u"HARDWARE SCAN INFO", MB_ICONINFORMATION, MB_OK);
    emit helpClosed();
}
