#pragma once
// The two small question dialogs: one number (with optional limits) and one line of text.
#include <QDialog>

#include "runtime/DialogRequests.h"

class Dialogs;
class QLineEdit;

// "Information Required": a question, a label and a number box with "OK" only.
class CPopupQuestionDlg : public QDialog
{
    Q_OBJECT
public:
    CPopupQuestionDlg(NumberQuestion& question, Dialogs& messages, QWidget* parent = nullptr);
    void accept() override;

private:
    NumberQuestion& question_;
    Dialogs& messages_;
    QLineEdit* number_ = nullptr;
};

// A question line, an answer box, "OK" and "Cancel".
class CPopupQuestionTextDlg : public QDialog
{
    Q_OBJECT
public:
    CPopupQuestionTextDlg(TextQuestion& question, QWidget* parent = nullptr);
    void accept() override;

private:
    TextQuestion& question_;
    QLineEdit* answer_ = nullptr;
};

// The limit checks of "OK": true when the value may close the dialog (else a message shown).
bool NumberAccepted(const NumberQuestion& question, double value, Dialogs& messages);
