#include "meterwin/MeterWindowBase.h"

#include <QCloseEvent>
#include <QTimer>

#include "view/DeferredDelete.h"
#include "view/QtText.h"
#include "view/Trace.h"

CMeterWindow::CMeterWindow(int64_t meterId, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), meterId_(meterId)
{
    setWindowTitle(title);
}

void CMeterWindow::CloseForGood()
{
    closing_ = true;
    close();
}

void CMeterWindow::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        // A reminder box of this window may be open (a search closes meter windows at any time).
        event->accept();
        DeleteWhenDialogsReturn(this);
        return;
    }
    // The meter's window stays until the next search; closing only hides it.
    event->ignore();
    hide();
}

void CMeterWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ScheduleTrace();
}

void CMeterWindow::ScheduleTrace()
{
    if (trace::Enabled())
        QTimer::singleShot(0, this, [this] { Trace(); });
}

void CMeterWindow::Trace() const
{
    if (!trace::Enabled())
        return;
    QJsonObject state = TraceState();
    state.insert(QStringLiteral("meterId"), static_cast<qint64>(meterId_));
    state.insert(QStringLiteral("title"), windowTitle());
    state.insert(QStringLiteral("visible"), isVisible());
    // Where the visible controls are on the screen, so a flow can press them.
    state.insert(QStringLiteral("controls"), trace::ControlRects(this));
    trace::Event(QStringLiteral("meterWindow"), state);
}
