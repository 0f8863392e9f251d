/*
 * Runs the number and text questions as modal popups over the parent window; each call blocks
 * until its popup closes and stores the outcome in the caller's question too.
 */
#include "setup/SetupDialogs.h"

#include "setup/PopupQuestion.h"

double SetupDialogs::AskNumber(NumberQuestion& question, DialogOwner)
{
    CPopupQuestionDlg dialog(question, *this, parent_);
    // Dismissed without OK, the number is 0 all the same.
    if (dialog.exec() != QDialog::Accepted)
        question.value = 0.0;
    return question.value;
}

int SetupDialogs::AskText(TextQuestion& question, DialogOwner)
{
    CPopupQuestionTextDlg dialog(question, parent_);
    question.result = dialog.exec() == QDialog::Accepted ? kPromptNext : kPromptCancel;
    return question.result;
}
