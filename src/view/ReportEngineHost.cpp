#include "view/ReportEngineHost.h"

#include <QMdiSubWindow>

#include "view/ReportWindow.h"

void ReportEngineHost::Repaint(RepaintArea area)
{
    // Progress ticks repaint only the buttons and bars, many times a second.
    if (area == RepaintArea::Buttons)
        window_.SyncRunControls();
    else
        window_.ReportChanged();
}

void ReportEngineHost::BringToFront()
{
    QWidget* frame = window_.parentWidget() ? window_.parentWidget() : &window_;
    frame->raise();
    frame->activateWindow();
    window_.setFocus();
}

int ReportEngineHost::ViewWidth() const
{
    return window_.width();
}
