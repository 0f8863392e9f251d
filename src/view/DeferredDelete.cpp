#include "view/DeferredDelete.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace
{

QList<QDialog*> OpenDialogs(const QWidget* widget)
{
    QList<QDialog*> open;
    for (QDialog* dialog : widget->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isModal())
            open << dialog;
    return open;
}

} // namespace

bool HasOpenDialog(const QWidget* widget)
{
    return widget && !OpenDialogs(widget).isEmpty();
}

void DeleteWhenDialogsReturn(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    const QList<QDialog*> open = OpenDialogs(widget);
    if (open.isEmpty()) {
        widget->deleteLater();
        return;
    }
    // A dialog on the stack goes when the code that ran it returns: the window follows then,
    // from that code's own level of the event loop.
    auto pending = std::make_shared<qsizetype>(open.size());
    QPointer<QWidget> target(widget);
    for (QDialog* dialog : open) {
        QObject::connect(dialog, &QObject::destroyed, [pending, target] {
            if (--*pending == 0 && target)
                target->deleteLater();
        });
        dialog->reject();
    }
}
