/*
 * Shows the state of a long run that works on the calling thread. The caller sets text, range and
 * position and calls Pump between steps, which lets waiting clicks and key presses through. The
 * button, Escape and the close box all end in Cancel, which sets a flag and hides the window; the
 * next Pump returns false. Nothing clears that flag, so one object serves one run, and its
 * destructor writes the single trace entry with the last text and the outcome.
 */
#include "view/ProgressWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/QtText.h"
#include "view/Trace.h"

CProgressWnd::CProgressWnd(QWidget* parent, const QString& title, bool cancellable, int minWidth)
    : QDialog(parent), title_(title.isEmpty() ? QStringLiteral("Progress") : title)
{
    setObjectName(QStringLiteral("progressWnd"));
    setWindowTitle(title_);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(minWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("progressText"));
    text_->setWordWrap(true);
    layout->addWidget(text_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setRange(0, 100);
    layout->addWidget(bar_);
    if (cancellable) {
        auto* cancel = new QPushButton(QStringLiteral(" Cancel "), this);
        cancel->setObjectName(QStringLiteral("Cancel"));
        connect(cancel, &QPushButton::clicked, this, &CProgressWnd::Cancel);
        layout->addWidget(cancel, 0, Qt::AlignRight);
    }
}

CProgressWnd::~CProgressWnd()
{
    trace::Dialog(title_, lastText_, QStringLiteral("none"), {QStringLiteral(" Cancel ")},
                  cancelled_ ? QStringLiteral("cancelled") : QStringLiteral("done"),
                  QStringLiteral("progress"));
}

void CProgressWnd::SetText(std::u16string_view text)
{
    lastText_ = Q(text);
    text_->setText(lastText_);
    adjustSize();
}

void CProgressWnd::SetRange(int low, int high)
{
    bar_->setRange(low, high);
}

void CProgressWnd::SetPos(int pos)
{
    // A hidden window comes back here, even one that Cancel hid, so the caller has to act on
    // Pump's false before it sets another position.
    if (!isVisible())
        Show();
    bar_->setValue(pos);
}

void CProgressWnd::Show()
{
    show();
    raise();
    activateWindow();
}

bool CProgressWnd::Pump()
{
    // Timers and handlers of other objects run inside this call too, so the caller's state may
    // have changed when it returns.
    QApplication::processEvents(QEventLoop::AllEvents);
    return !cancelled_;
}

void CProgressWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog also sends the close box here. The base reject is not called, so the dialog gets no
// result and sends no finished signal.
void CProgressWnd::reject()
{
    Cancel();
}

void CProgressWnd::Cancel()
{
    cancelled_ = true;
    hide();
}
