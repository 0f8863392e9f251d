#pragma once
// The "CREATING FILE" window of a long export: "Please wait..." over a bar, a quarter of the
// report window wide (at least 360 px). It shows only for more than two rows and is moved on
// every few hundred rows, not every row, so it never slows the export down.
#include <QWidget>

class QProgressBar;

class ExportProgressWindow : public QWidget
{
public:
    ExportProgressWindow(QWidget* report, int64_t rows);
    void SetPos(int64_t rowsWritten);

private:
    QProgressBar* bar_ = nullptr;
};
