#pragma once
// CProgressWnd: a small window with a text, a progress bar and, when cancellable, " Cancel ".
// Esc or the button cancel it. The stabilising delay shows it window-modal over its report, so
// nothing can be clicked into a half-run engine while the delay runs.
#include <QDialog>

#include "runtime/Dialogs.h"

class QLabel;
class QProgressBar;

class CProgressWnd : public QDialog, public ProgressWindow
{
    Q_OBJECT
public:
    CProgressWnd(QWidget* parent, const QString& title, bool cancellable, int minWidth);
    ~CProgressWnd() override;

    void SetText(std::u16string_view text) override;
    void SetRange(int low, int high) override;
    void SetPos(int pos) override;
    void Show() override;
    bool IsShown() const override { return isVisible(); }
    // Handles pending input; false once cancelled.
    bool Pump() override;
    bool Cancelled() const { return cancelled_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void Cancel();

    QLabel* text_;
    QProgressBar* bar_;
    bool cancelled_ = false;
    QString title_;
    QString lastText_;
};
