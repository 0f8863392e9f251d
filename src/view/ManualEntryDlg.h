#pragma once
// CManualEntry ("Manual Entry"): records measurements typed in by hand. "Next" records the form
// and resets it, "Finish" records and closes, "Cancel" closes without recording.
#include <QDialog>

#include <functional>

#include "acquisition/ManualEntry.h"

class CCorvaneDoc;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

class CManualEntryDlg : public QDialog
{
    Q_OBJECT
public:
    // `recorded` runs after every record added (the view re-reads its table).
    CManualEntryDlg(QWidget* parent, CCorvaneDoc& doc, std::function<void(int64_t id)> recorded);

    int Recorded() const { return recorded_; }

private:
    void ResetForm();
    // Records the form; false when a box holds no number (the form stays as it is).
    bool Next();

    CCorvaneDoc& doc_;
    std::function<void(int64_t)> onRecorded_;
    int recorded_ = 0;
    QLineEdit* sampleId_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QLineEdit* x_;
    QLineEdit* y_;
    QLineEdit* z_;
    QLineEdit* value_;
    QLineEdit* sampleValue_;
    QPlainTextEdit* comment_;
};
