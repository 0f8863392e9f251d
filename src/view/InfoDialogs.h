#pragma once
// The report view's read-only information dialogs (statistics, measurement info) and the
// position dialog. Each records its texts in the trace when it opens.
#include <QDialog>

#include <string>
#include <vector>

#include "report/Statistics.h"

class QLineEdit;
struct RecordPositionRequest;
struct MeasurementInfoTexts;

// Shows the statistics of `measurements` modally under `caption`.
void ShowStatisticsDialog(QWidget* parent, const std::u16string& caption, const StatisticsTexts& texts);

// Shows "Measurement Info" modally.
void ShowMeasurementInfoDialog(QWidget* parent, const MeasurementInfoTexts& texts);

// "Position details": true on OK with the three values written back into `request`; a value
// outside the number boxes' range keeps the dialog open with the range message.
class CMeasurementPositionDlg : public QDialog
{
    Q_OBJECT
public:
    CMeasurementPositionDlg(QWidget* parent, const RecordPositionRequest& request);
    bool Values(RecordPositionRequest& request) const;
    void accept() override;

private:
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    QLineEdit* depth_ = nullptr;
};

bool EditRecordPositionDialog(QWidget* parent, RecordPositionRequest& request);
