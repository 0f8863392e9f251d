/*
 * Shows a progress window that the export moves on by calling SetPos, handling pending events at
 * each step because the export keeps the normal event loop from running.
 */
#include "view/ExportProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "report/ExportText.h"
#include "view/Trace.h"

namespace
{

QString Q(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

// The flags leave a title bar without a close button, so the user cannot dismiss the window
// midway.
ExportProgressWindow::ExportProgressWindow(QWidget* report, int64_t rows)
    : QWidget(report, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("exportProgress"));
    setWindowTitle(Q(kExportProgressTitle));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(new QLabel(Q(kExportProgressText), this));
    bar_ = new QProgressBar(this);
    // QProgressBar counts in int, so larger row counts are capped.
    bar_->setRange(0, static_cast<int>(std::min<int64_t>(rows, INT32_MAX)));
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    // A report 1600 px wide gives 400; one of 1000, or none, gives 360.
    setFixedSize(std::max(360, report ? report->width() / 4 : 0), 60);
    if (rows > 2) {
        show();
        trace::Dialog(Q(kExportProgressTitle), Q(kExportProgressText), QStringLiteral("none"), {},
                      QStringLiteral("shown"));
        // Lets the window paint while holding back clicks and keys, which could otherwise start
        // another action during the export.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void ExportProgressWindow::SetPos(int64_t rowsWritten)
{
    // Positions past the capped maximum stay at the end of the bar.
    bar_->setValue(static_cast<int>(std::min<int64_t>(rowsWritten, bar_->maximum())));
    if (isVisible())
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
