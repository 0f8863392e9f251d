/*
 * Asks the user for one number or one line of text and writes the result into the question object
 * that the caller passed in. Each dialog keeps a reference to that object, so it must outlive the
 * dialog. OK leads to an overridden accept(), which checks the input first and calls
 * QDialog::accept() only when it passes; otherwise the dialog stays open with the input still in
 * its box. The number dialog leaves its limit checks to a free function that reports a refusal
 * through Dialogs.
 */
#include "setup/PopupQuestion.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "runtime/Dialogs.h"
#include "setup/QtText.h"

namespace
{

// Formats one double into the message and widens it char by char, which is enough for ASCII text.
// The format must hold exactly one conversion for a double. A limit of 10 gives "10.000".
std::u16string Limit(const char* format, double value)
{
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    const std::string narrow(text);
    return std::u16string(narrow.begin(), narrow.end());
}

} // namespace

// Both limits are exclusive: with limits 0 and 10, 10 is refused and 9.999 passes. The first
// failing check shows its message and ends the test, so the user sees one message per OK.
bool NumberAccepted(const NumberQuestion& q, double v, Dialogs& messages)
{
    // Without limits, zero passes too, as the zero check comes later.
    if (!q.limitsApply)
        return true;
    if (v >= q.upperLimit) {
        messages.MessageBox(Limit("The value entered must be smaller than %.3f ", q.upperLimit),
                            u"Upper-Limit error:", MB_ICONWARNING, MB_OK);
        return false;
    }
    if (v <= q.lowerLimit) {
        messages.MessageBox(Limit("The value entered must be larger than %.3f ", q.lowerLimit),
                            u"Lower-Limit error:", MB_ICONWARNING, MB_OK);
        return false;
    }
    // This matters only when zero lies between the limits, as with -5 and 5.
    if (v == 0 && !q.zeroAllowed) {
        messages.MessageBox(u"The value entered must be larger than zero ", u"Lower-Limit error:",
                            MB_ICONWARNING, MB_OK);
        return false;
    }
    return true;
}

CPopupQuestionDlg::CPopupQuestionDlg(NumberQuestion& question, Dialogs& messages, QWidget* parent)
    : QDialog(parent), question_(question), messages_(messages)
{
    setObjectName(QStringLiteral("dlg151"));
    setWindowTitle(QStringLiteral("Information Required"));
    // Closing the dialog without OK therefore leaves 0 in the question.
    question_.value = 0.0;
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(Q(question.question), this);
    text->setReadOnly(true);
    text->setBackgroundRole(QPalette::Window);
    layout->addWidget(text);
    layout->addWidget(new QLabel(Q(question.label), this));
    number_ = new QLineEdit(QStringLiteral("0"), this);
    number_->setObjectName(QStringLiteral("number"));
    layout->addWidget(number_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    number_->setFocus();
    number_->selectAll();
}

void CPopupQuestionDlg::accept()
{
    const double value = number_->text().trimmed().toDouble();
    if (!NumberAccepted(question_, value, messages_))
        return;
    question_.value = value;
    QDialog::accept();
}

CPopupQuestionTextDlg::CPopupQuestionTextDlg(TextQuestion& question, QWidget* parent)
    : QDialog(parent), question_(question)
{
    setObjectName(QStringLiteral("dlg152"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(question.question), this));
    answer_ = new QLineEdit(Q(question.answer), this);
    answer_->setObjectName(QStringLiteral("answer"));
    layout->addWidget(answer_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    answer_->setFocus();
    answer_->selectAll();
}

void CPopupQuestionTextDlg::accept()
{
    // The text is not trimmed, so a single space counts as an answer.
    if (question_.answerRequired && answer_->text().isEmpty()) {
        answer_->setFocus();
        return;
    }
    question_.answer = U(answer_->text());
    QDialog::accept();
}
