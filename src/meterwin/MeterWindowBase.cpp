#include "meterwin/MeterWindowBase.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QJsonArray>
#include <QTabBar>
#include <QTimer>

#include "view/Trace.h"

QString Q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

std::u16string U(const QString& text)
{
    return text.toStdU16String();
}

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
        event->accept();
        deleteLater();
        return;
    }
    // The meter's window stays until the next search; closing only hides it.
    event->ignore();
    hide();
}

void CMeterWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once laid out, so the trace has the controls where they are.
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
    // Where the visible buttons and tabs are on the screen, so a flow can press them.
    QJsonObject controls;
    const auto rect = [](const QWidget* widget, QRect local) {
        const QPoint origin = widget->mapToGlobal(local.topLeft());
        return QJsonArray{origin.x(), origin.y(), local.width(), local.height()};
    };
    for (const QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->objectName().isEmpty())
            controls.insert(button->objectName(), rect(button, button->rect()));
    for (const QTabBar* bar : findChildren<QTabBar*>())
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
            controls.insert(QStringLiteral("tab:") + bar->tabText(i), rect(bar, bar->tabRect(i)));
    state.insert(QStringLiteral("controls"), controls);
    trace::Event(QStringLiteral("meterWindow"), state);
}
