/*
 * Builds each modal question from a request struct, runs it with exec and writes the user's answer
 * back into the same struct. The functions share one pattern: fill the controls, connect the
 * buttons, block in exec, read the controls, then record the outcome in the trace. The controls
 * are read after the dialog has closed, which works because a unique_ptr keeps it alive until the
 * function returns. The number and text questions put a check of their own between OK and accept,
 * so a refused answer leaves the dialog open. Three of the dialogs also report their window and
 * controls to the trace shortly after they appear.
 */
#include "view/PromptDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "runtime/Dialogs.h"
#include "view/QtDialogs.h"
#include "view/QtText.h"
#include "view/Trace.h"

namespace
{

// Converts each char to one UTF-16 unit by value, with no decoding, so it is right for ASCII only.
std::u16string Widen(const char* ascii)
{
    return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii));
}

QDialog* MakeDialog(QWidget* parent, const char* name, const QString& caption)
{
    // The callers put this pointer in a unique_ptr although it may have a Qt parent. That works
    // because they destroy the dialog first, which takes it off the parent's list of children.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(caption);
    // Deleting on close would free the dialog while the caller still reads its controls, and the
    // unique_ptr would then free it again.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

// The button box owns the button, so the pointer is good for as long as the dialog lives. The
// object name stays fixed even when LinkRepeatBox changes the visible text.
QPushButton* AddButton(QDialogButtonBox* box, const QString& text, QDialogButtonBox::ButtonRole role,
                       const char* name)
{
    QPushButton* button = box->addButton(text, role);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel* MessageLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("ctl1223"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMinimumWidth(360);
    return label;
}

// "Repeat last measurement" renames the OK button "Repeat"; cleared, it is "Next" again.
void LinkRepeatBox(QCheckBox* repeat, QPushButton* ok)
{
    // toggled fires only when the state changes, so this must be connected before the box gets its
    // starting value. The button is the context object, which ends the connection when the button
    // is destroyed.
    QObject::connect(repeat, &QCheckBox::toggled, ok,
                     [ok](bool on) { ok->setText(on ? QStringLiteral("Repeat") : QStringLiteral("Next")); });
}

// Once the dialog is up: its window, the report that asks and where its controls are, so a flow
// driven from outside answers the right report's prompt and can reach its boxes.
void TraceShown(QDialog* dialog, QWidget* owner)
{
    if (!trace::Enabled())
        return;
    // exec blocks its caller, so the report is queued beforehand and runs from the dialog's own
    // event loop once the window exists. With the dialog as context, the timer is dropped if the
    // dialog goes first; the QPointer covers an owner destroyed in the meantime.
    QTimer::singleShot(50, dialog, [dialog, owner = QPointer<QWidget>(owner)] {
        QString report = owner ? owner->windowTitle() : QString();
        // "[*]" is Qt's placeholder for the modified mark. windowTitle returns it literally, so it
        // is cut out to leave the plain report name.
        report.remove(QStringLiteral("[*]"));
        QJsonArray disabled;
        // isEnabled is also false for a control inside a disabled parent, so such controls are
        // listed too.
        for (const QWidget* control : dialog->findChildren<QWidget*>())
            if (control->objectName().startsWith(QLatin1String("ctl")) && !control->isEnabled())
                disabled.append(control->objectName());
        trace::Event(QStringLiteral("dialogShown"),
                     QJsonObject{{"caption", dialog->windowTitle()},
                                 {"kind", dialog->objectName()},
                                 {"window", QString::number(dialog->winId())},
                                 {"report", report},
                                 {"controls", trace::ControlRects(dialog)},
                                 {"disabled", disabled}});
    });
}

// Surrounding spaces are ignored. With a German locale "1,5" gives 1.5, and "1.234" gives 1234,
// because the dot groups thousands there and the first reading succeeds. If both readings fail the
// result is 0 with *ok false; ok must not be null, since it is read between the two.
double ParseNumber(const QString& text, bool* ok)
{
    // The user's decimal mark first, then the file's ".".
    double value = QLocale().toDouble(text.trimmed(), ok);
    if (!*ok)
        value = text.trimmed().toDouble(ok);
    return value;
}

} // namespace

// The prompt is both input and output. ID text and both check boxes are written back after a
// cancel as well, so a caller has to look at the result before it uses them.
int ShowPromptNextMeas(QWidget* parent, NextMeasPrompt& prompt)
{
    const QString caption = prompt.caption.empty() ? QStringLiteral("Next Measurement") : Q(prompt.caption);
    std::unique_ptr<QDialog> dialog(MakeDialog(parent, "dlg234", caption));
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(MessageLabel(Q(prompt.message), dialog.get()));
    auto* group = new QGroupBox(QStringLiteral("Record ID"), dialog.get());
    auto* groupLayout = new QHBoxLayout(group);
    auto* idLabel =
        new QLabel(prompt.idLabel.empty() ? QStringLiteral("Record ID:") : Q(prompt.idLabel), group);
    idLabel->setObjectName(QStringLiteral("ctl1222"));
    auto* edit = new QLineEdit(Q(prompt.idText), group);
    edit->setObjectName(QStringLiteral("ctl1183"));
    idLabel->setEnabled(prompt.idEnabled);
    edit->setEnabled(prompt.idEnabled);
    groupLayout->addWidget(idLabel);
    groupLayout->addWidget(edit, 1);
    layout->addWidget(group);
    auto* allRecords = new QCheckBox(QStringLiteral("Enable ID input for all records"), dialog.get());
    allRecords->setObjectName(QStringLiteral("ctl1191"));
    allRecords->setEnabled(prompt.allRecordsEnabled);
    allRecords->setChecked(prompt.allRecordsChecked);
    layout->addWidget(allRecords);
    auto* repeat = new QCheckBox(QStringLiteral("Repeat last measurement"), dialog.get());
    repeat->setObjectName(QStringLiteral("ctl1192"));
    repeat->setEnabled(prompt.repeatEnabled);
    layout->addWidget(repeat);
    auto* buttons = new QDialogButtonBox(dialog.get());
    QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), QDialogButtonBox::AcceptRole, "OK");
    AddButton(buttons, QStringLiteral("Cancel"), QDialogButtonBox::RejectRole, "Cancel");
    ok->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    LinkRepeatBox(repeat, ok);
    // Set after LinkRepeatBox so that a box which starts ticked already turns the button into
    // "Repeat". If it starts clear no signal is sent and the button keeps its first text, "OK";
    // "Next" appears only after the box has been ticked and cleared again.
    repeat->setChecked(prompt.repeatChecked);
    if (prompt.idEnabled) {
        // Once shown: the proposal again, all of it selected, with the focus.
        QTimer::singleShot(20, edit, [edit, text = Q(prompt.idText)] {
            // Replaces whatever reached the box before the timer ran. The text was copied into the
            // lambda, so later changes to the prompt don't matter here.
            edit->setText(text);
            edit->selectAll();
            edit->setFocus();
        });
    }
    TraceShown(dialog.get(), parent);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    prompt.idText = U(edit->text());
    prompt.allRecordsChecked = allRecords->isChecked();
    prompt.repeatChecked = repeat->isChecked();
    // Cancel wins over the check box: ticked and cancelled gives kPromptCancel, ticked and
    // accepted gives kPromptRepeat, clear and accepted gives kPromptNext.
    prompt.result = !accepted ? kPromptCancel : prompt.repeatChecked ? kPromptRepeat : kPromptNext;
    // The button's text is read after exec, so the trace names it as the user last saw it, for
    // instance "Repeat".
    trace::Dialog(caption, Q(prompt.message), QStringLiteral("none"), {ok->text(), QStringLiteral("Cancel")},
                  accepted ? ok->text() : QStringLiteral("Cancel"), QStringLiteral("dlg234"),
                  QJsonObject{{"idText", edit->text()}, {"idEnabled", prompt.idEnabled}});
    return prompt.result;
}

// The same flow as ShowPromptNextMeas without the record ID. The caption has no fallback, so an
// empty one stays empty.
int ShowPromptNextMeasRepeat(QWidget* parent, NextMeasRepeatPrompt& prompt)
{
    const QString caption = Q(prompt.caption);
    std::unique_ptr<QDialog> dialog(MakeDialog(parent, "dlg242", caption));
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(MessageLabel(Q(prompt.message), dialog.get()));
    auto* repeat = new QCheckBox(QStringLiteral("Repeat last measurement"), dialog.get());
    repeat->setObjectName(QStringLiteral("ctl1191"));
    repeat->setEnabled(prompt.repeatEnabled);
    layout->addWidget(repeat);
    auto* buttons = new QDialogButtonBox(dialog.get());
    // Starts as "Next", the text LinkRepeatBox gives for a clear box, so the label is right even
    // if no toggle ever happens.
    QPushButton* ok = AddButton(buttons, QStringLiteral("Next"), QDialogButtonBox::AcceptRole, "OK");
    AddButton(buttons, QStringLiteral("Cancel"), QDialogButtonBox::RejectRole, "Cancel");
    ok->setDefault(true);
    // With the focus here, Space presses this button as Enter does, and doesn't tick the repeat
    // box.
    ok->setFocus();
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    LinkRepeatBox(repeat, ok);
    repeat->setChecked(prompt.repeatChecked);
    TraceShown(dialog.get(), parent);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    prompt.repeatChecked = repeat->isChecked();
    prompt.result = !accepted ? kPromptCancel : prompt.repeatChecked ? kPromptRepeat : kPromptNext;
    trace::Dialog(caption, Q(prompt.message), QStringLiteral("none"), {ok->text(), QStringLiteral("Cancel")},
                  accepted ? ok->text() : QStringLiteral("Cancel"), QStringLiteral("dlg242"));
    return prompt.result;
}

// Both limits are exclusive and the upper one is tested first. With limits 0 and 10, 9.999 passes,
// 10 is refused as "smaller than 10.000" and 0 as "larger than 0.000". The caller takes an empty
// text as acceptance, so each refusal needs a text.
LimitRefusal CheckNumberLimits(const NumberQuestion& question, double value)
{
    // This skips the zero test as well, so zeroAllowed has no effect when limits don't apply.
    if (!question.limitsApply)
        return {};
    char buffer[96];
    // snprintf cuts the message short if a huge limit doesn't fit the buffer; it never writes past
    // the end.
    if (value >= question.upperLimit) {
        std::snprintf(buffer, sizeof buffer, "The value entered must be smaller than %.3f ",
                      question.upperLimit);
        return {Widen(buffer), u"Upper-Limit error:"};
    }
    if (value <= question.lowerLimit) {
        std::snprintf(buffer, sizeof buffer, "The value entered must be larger than %.3f ",
                      question.lowerLimit);
        return {Widen(buffer), u"Lower-Limit error:"};
    }
    // Reached with a zero only when the limits lie on either side of it. With -5 and 5, zero
    // passes both tests above and is refused here unless zeroAllowed is set.
    if (value == 0.0 && !question.zeroAllowed)
        return {u"The value entered must be larger than zero ", u"Lower-Limit error:"};
    return {};
}

double ShowNumberQuestion(QWidget* parent, NumberQuestion& question)
{
    std::unique_ptr<QDialog> dialog(MakeDialog(parent, "dlg151", QStringLiteral("Information Required")));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* text = new QPlainTextEdit(Q(question.question), dialog.get());
    text->setObjectName(QStringLiteral("questionText"));
    text->setReadOnly(true);
    // A longer question scrolls inside the box, so the dialog doesn't grow with it.
    text->setMaximumHeight(90);
    text->setBackgroundRole(QPalette::Button);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Q(question.label), dialog.get()));
    auto* edit = new QLineEdit(dialog.get());
    edit->setObjectName(QStringLiteral("numberBox"));
    row->addWidget(edit, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(dialog.get());
    QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), QDialogButtonBox::AcceptRole, "OK");
    ok->setDefault(true);
    layout->addWidget(buttons);
    // Set only when OK passes the check. The handler below captures it by reference, which holds
    // because exec returns before this function's locals go away.
    double value = 0.0;
    // OK is not connected straight to accept: the dialog closes only if this handler calls accept
    // itself.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), [&] {
        bool parsed = false;
        const double typed = ParseNumber(edit->text(), &parsed);
        // An empty or unreadable entry counts as 0 and takes the same check. With a lower limit of
        // 1 it is refused; without limits it is accepted as 0.
        const double candidate = parsed ? typed : 0.0;
        const LimitRefusal refusal = CheckNumberLimits(question, candidate);
        if (!refusal.text.empty()) {
            // The dialog is the parent, so the warning stays above it. Afterwards the old entry is
            // selected and the next key typed replaces it.
            ShowMessageBox(dialog.get(), refusal.text, refusal.caption, MB_ICONWARNING, MB_OK);
            edit->setFocus();
            edit->selectAll();
            return;
        }
        value = candidate;
        dialog->accept();
    });
    edit->setFocus();
    // The number is reset each time the dialog is shown; Escape or the close box give 0.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    question.value = accepted ? value : 0.0;
    // A typed 0 and a dismissed dialog return the same value; only the trace tells them apart, as
    // "OK" or "dismissed".
    trace::Dialog(QStringLiteral("Information Required"), Q(question.question), QStringLiteral("none"),
                  {QStringLiteral("OK")}, accepted ? QStringLiteral("OK") : QStringLiteral("dismissed"),
                  QStringLiteral("dlg151"),
                  QJsonObject{{"label", Q(question.label)}, {"value", question.value}});
    return question.value;
}

// The answer already in the question is offered, fully selected. It is replaced only on OK; after
// a cancel it keeps its old value.
int ShowTextQuestion(QWidget* parent, TextQuestion& question)
{
    std::unique_ptr<QDialog> dialog(MakeDialog(parent, "dlg152", QStringLiteral("Information Required")));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* label = new QLabel(Q(question.question), dialog.get());
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* edit = new QLineEdit(Q(question.answer), dialog.get());
    edit->setObjectName(QStringLiteral("answerBox"));
    edit->selectAll();
    edit->setFocus();
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(dialog.get());
    QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), QDialogButtonBox::AcceptRole, "OK");
    AddButton(buttons, QStringLiteral("Cancel"), QDialogButtonBox::RejectRole, "Cancel");
    ok->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), [&] {
        // The text is not trimmed, so a single space counts as an answer. An empty one leaves the
        // dialog open with the focus back in the box.
        if (question.answerRequired && edit->text().isEmpty()) {
            edit->setFocus();
            return;
        }
        dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (accepted)
        question.answer = U(edit->text());
    question.result = accepted ? kPromptNext : kPromptCancel;
    // The trace takes the text from the box, so after a cancel it can differ from the answer left
    // in the question.
    trace::Dialog(dialog->windowTitle(), Q(question.question), QStringLiteral("none"),
                  {QStringLiteral("OK"), QStringLiteral("Cancel")},
                  accepted ? QStringLiteral("OK") : QStringLiteral("Cancel"), QStringLiteral("dlg152"),
                  QJsonObject{{"answer", edit->text()}});
    return question.result;
}

// Returns the index of the chosen candidate, or -1 with an empty name when nothing was chosen.
int64_t ShowRecordSelection(QWidget* parent, RecordSelection& selection)
{
    std::unique_ptr<QDialog> dialog(MakeDialog(parent, "dlg228", QStringLiteral("Select Matching Record")));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* label = new QLabel(Q(selection.message), dialog.get());
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* list = new QComboBox(dialog.get());
    list->setObjectName(QStringLiteral("recordList"));
    for (const RecordChoice& choice : selection.candidates)
        list->addItem(Q(choice.name));
    // A preselection out of range is ignored, and the combo box then stays on its first entry,
    // which it selects by itself when items are added.
    if (selection.preselected >= 0 && selection.preselected < list->count())
        list->setCurrentIndex(static_cast<int>(selection.preselected));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(dialog.get());
    AddButton(buttons, QStringLiteral("OK"), QDialogButtonBox::AcceptRole, "OK")->setDefault(true);
    AddButton(buttons, QStringLiteral("Cancel"), QDialogButtonBox::RejectRole, "Cancel");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    // With no candidates the current index is -1, so even OK counts as a cancel. This also guards
    // the lookup below: entries were added in candidate order, one each, so a list index of 0 or
    // more is a valid candidate index.
    const bool accepted = dialog->exec() == QDialog::Accepted && list->currentIndex() >= 0;
    selection.chosenIndex = accepted ? list->currentIndex() : -1;
    selection.chosenName =
        accepted ? selection.candidates[static_cast<size_t>(selection.chosenIndex)].name : u"";
    trace::Dialog(dialog->windowTitle(), Q(selection.message), QStringLiteral("none"),
                  {QStringLiteral("OK"), QStringLiteral("Cancel")},
                  accepted ? QStringLiteral("OK") : QStringLiteral("Cancel"), QStringLiteral("dlg228"),
                  QJsonObject{{"chosen", Q(selection.chosenName)}});
    return selection.chosenIndex;
}

// The dialog offers no refusal. The check box is read back however the window was closed, and
// exec's result is not used.
void ShowResolveRepeats(QWidget* parent, ResolveRepeatsRequest& request)
{
    std::unique_ptr<QDialog> dialog(MakeDialog(parent, "dlg243", QStringLiteral("Repeated Measurements")));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* text = new QPlainTextEdit(Q(request.message), dialog.get());
    text->setObjectName(QStringLiteral("ctl1227"));
    text->setReadOnly(true);
    text->setMinimumSize(420, 140);
    layout->addWidget(text);
    auto* later = new QCheckBox(QStringLiteral("I will resolve repeats at the end of the program (continue)"),
                                dialog.get());
    later->setObjectName(QStringLiteral("ctl1191"));
    // The box starts clear whatever laterChecked held on entry; that field is output only.
    later->setEnabled(request.laterEnabled);
    layout->addWidget(later);
    auto* buttons = new QDialogButtonBox(dialog.get());
    QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), QDialogButtonBox::AcceptRole, "OK");
    ok->setDefault(true);
    ok->setFocus();
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    TraceShown(dialog.get(), parent);
    dialog->exec();
    request.laterChecked = later->isChecked();
    trace::Dialog(dialog->windowTitle(), Q(request.message), QStringLiteral("none"), {QStringLiteral("OK")},
                  QStringLiteral("OK"), QStringLiteral("dlg243"),
                  QJsonObject{{"later", request.laterChecked}});
}
