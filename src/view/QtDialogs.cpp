/*
 * Answers the program's dialog requests with Qt windows. Most QtDialogs methods pass their request
 * to a dialog function or class with window_ as parent and leave the DialogOwner argument unused.
 * Manual entry, meter selection and the position and number format settings depend on objects or
 * hooks supplied beforehand; without them the request is traced as cancelled and false is
 * returned. ShowMessageBox stands apart from the class because the prompt dialogs call it too.
 * After SetProgramEnding it shows nothing and answers by itself, so shutdown doesn't wait for a
 * user.
 */
#include "view/QtDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "core/MeterInfo.h"
#include "view/HardwareSettingsDlg.h"
#include "view/ManualEntryDlg.h"
#include "view/ProgressWnd.h"
#include "view/PromptDialogs.h"
#include "view/InfoDialogs.h"
#include "view/QtText.h"
#include "view/Trace.h"

namespace
{

struct ButtonChoice {
    QMessageBox::StandardButton button;
    DialogAnswer answer;
    const char* name;
};

// The order carries meaning for ShowMessageBox: the first entry is the default button, the last is
// the Escape button and the fallback answer. MB_YESNO therefore gives Yes on Enter and No on
// Escape. The list must never be empty, since front and back are read unchecked.
std::vector<ButtonChoice> ButtonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK, "OK"}, {QMessageBox::Cancel, IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT, "Abort"},
                {QMessageBox::Retry, IDRETRY, "Retry"},
                {QMessageBox::Ignore, IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES, "Yes"},
                {QMessageBox::No, IDNO, "No"},
                {QMessageBox::Cancel, IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES, "Yes"}, {QMessageBox::No, IDNO, "No"}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY, "Retry"}, {QMessageBox::Cancel, IDCANCEL, "Cancel"}};
    // A lone OK is first and last at once, so closing the box also answers IDOK.
    default:
        return {{QMessageBox::Ok, IDOK, "OK"}};
    }
}

// Pairs the icon Qt draws with the word the trace records for it.
std::pair<QMessageBox::Icon, const char*> IconOf(MessageIcon icon)
{
    switch (icon) {
    case MB_ICONSTOP:
        return {QMessageBox::Critical, "error"};
    case MB_ICONQUESTION:
        return {QMessageBox::Question, "question"};
    case MB_ICONWARNING:
        return {QMessageBox::Warning, "warning"};
    case MB_ICONINFORMATION:
        return {QMessageBox::Information, "information"};
    default:
        return {QMessageBox::NoIcon, "none"};
    }
}

// A question this window cannot show (no report set, no settings dialogs installed): it is
// recorded and answers "cancelled".
void NotBuilt(const char* dialog)
{
    trace::Dialog(QString::fromLatin1(dialog), QString(), QStringLiteral("none"), {},
                  QStringLiteral("cancelled"));
}

} // namespace

static SettingsDialogHooks& SettingsHooks()
{
    // Created on the first call, so hooks can be installed even while other globals are still
    // being constructed.
    static SettingsDialogHooks hooks;
    return hooks;
}

void InstallSettingsDialogHooks(SettingsDialogHooks hooks)
{
    // Replaces the whole set: a hook left empty in the new one is gone, and its dialog then
    // answers as cancelled.
    SettingsHooks() = std::move(hooks);
}

const SettingsDialogHooks& InstalledSettingsDialogHooks()
{
    return SettingsHooks();
}

// Goes one way: set once, and nothing resets it.
static bool g_programEnding = false;

void SetProgramEnding()
{
    g_programEnding = true;
}

bool ProgramEnding()
{
    return g_programEnding;
}

DialogAnswer ShowMessageBox(QWidget* parent, std::u16string_view text, std::u16string_view caption,
                            MessageIcon icon, MessageButtons buttons)
{
    const auto [qtIcon, iconName] = IconOf(icon);
    // Gives the answer Escape would have given: MB_YESNOCANCEL yields IDCANCEL,
    // MB_ABORTRETRYIGNORE yields IDIGNORE. The trace entry has the same form as for a box that was
    // shown.
    if (g_programEnding) {
        const std::vector<ButtonChoice> choices = ButtonsOf(buttons);
        QStringList names;
        for (const ButtonChoice& c : choices)
            names << QString::fromLatin1(c.name);
        trace::Dialog(Q(caption), Q(text), QString::fromLatin1(iconName), names, names.back());
        return choices.back().answer;
    }
    QMessageBox box(qtIcon, Q(caption), Q(text), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    const std::vector<ButtonChoice> choices = ButtonsOf(buttons);
    QStringList names;
    for (const ButtonChoice& c : choices) {
        box.addButton(c.button)->setObjectName(QString::fromLatin1(c.name));
        names << QString::fromLatin1(c.name);
    }
    box.setDefaultButton(choices.front().button);
    box.setEscapeButton(choices.back().button);
    box.exec();
    // Stands if no button matches the one clicked, so the caller gets one of the offered answers
    // in any case.
    DialogAnswer answer = choices.back().answer;
    QString answerName = names.back();
    for (const ButtonChoice& c : choices) {
        if (box.clickedButton() == box.button(c.button)) {
            answer = c.answer;
            answerName = QString::fromLatin1(c.name);
        }
    }
    trace::Dialog(Q(caption), Q(text), QString::fromLatin1(iconName), names, answerName);
    return answer;
}

DialogAnswer QtDialogs::MessageBox(std::u16string_view text, std::u16string_view caption, MessageIcon icon,
                                   MessageButtons buttons, DialogOwner owner)
{
    // "No owner window" boxes still stay over the report they speak of.
    (void)owner;
    return ShowMessageBox(window_, text, caption, icon, buttons);
}

int QtDialogs::PromptNextMeas(NextMeasPrompt& prompt, DialogOwner)
{
    return ShowPromptNextMeas(window_, prompt);
}

int QtDialogs::PromptNextMeasRepeat(NextMeasRepeatPrompt& prompt, DialogOwner)
{
    return ShowPromptNextMeasRepeat(window_, prompt);
}

double QtDialogs::AskNumber(NumberQuestion& question, DialogOwner)
{
    return ShowNumberQuestion(window_, question);
}

int QtDialogs::AskText(TextQuestion& question, DialogOwner)
{
    return ShowTextQuestion(window_, question);
}

int64_t QtDialogs::SelectRecord(RecordSelection& selection, DialogOwner)
{
    return ShowRecordSelection(window_, selection);
}

void QtDialogs::ResolveRepeats(ResolveRepeatsRequest& request, DialogOwner)
{
    ShowResolveRepeats(window_, request);
}

std::unique_ptr<ProgressWindow> QtDialogs::OpenProgress(std::u16string_view title, bool cancellable,
                                                        int minWidth, DialogOwner)
{
    // The progress window is window-modal, so its parent is the top-level window around window_.
    // With no window_ it opens without a parent.
    QWidget* parent = window_ ? window_->window() : nullptr;
    return std::make_unique<CProgressWnd>(parent, Q(title), cancellable, minWidth);
}

bool QtDialogs::ManualEntry(DialogOwner)
{
    if (!doc_) {
        NotBuilt("ManualEntry");
        return false;
    }
    // The dialog calls this back while it is still open, so the view can be brought up to date
    // before exec returns. The number passed in is not needed, and refresh_ may be empty.
    CManualEntryDlg dialog(window_, *doc_, [this](int64_t) {
        if (refresh_)
            refresh_();
    });
    const bool finished = dialog.exec() == QDialog::Accepted;
    // Leaving early still counts once something was recorded: a dialog closed with Recorded() at 2
    // returns true, so the caller doesn't take it for no change.
    return finished || dialog.Recorded() > 0;
}

bool QtDialogs::SelectMeter(MeterSelectionRequest& request, DialogOwner)
{
    if (!windows_ || !board_) {
        NotBuilt("SelectMeter");
        return false;
    }
    // The dialog starts from the stored meter, or from a value-initialised one if the request has
    // none.
    const structMeterInfo current = request.storedMeter ? *request.storedMeter : structMeterInfo{};
    CSettingsHardwareDlg dialog(window_, *windows_, *board_, current, request.meterIndex);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const MeterList& model = dialog.Model();
    QString chosen;
    // The request is written on OK only. After a cancel the trace shows the chosenIndex the caller
    // passed in. chosenMeter is optional, and a negative selected line leaves the traced text
    // empty.
    if (accepted) {
        request.chosenIndex = model.ChosenIndex();
        if (request.chosenMeter)
            *request.chosenMeter = model.Current();
        const int line = model.SelectedLine();
        if (line >= 0)
            chosen = Q(model.Lines()[static_cast<size_t>(line)].text);
    }
    trace::Dialog(dialog.windowTitle(), chosen, QStringLiteral("none"),
                  {QStringLiteral("OK"), QStringLiteral("Cancel")},
                  accepted ? QStringLiteral("OK") : QStringLiteral("Cancel"), QStringLiteral("dlg153"),
                  QJsonObject{{"chosenIndex", static_cast<qint64>(request.chosenIndex)}});
    return accepted;
}

bool QtDialogs::EditPositionSettings(PositionSettingsRequest& request, DialogOwner)
{
    // The hook receives this object along with the window, so it can raise further dialogs through
    // the same interface. With no hook the caller sees false.
    if (SettingsHooks().position)
        return SettingsHooks().position(window_, *this, request);
    NotBuilt("EditPositionSettings");
    return false;
}

bool QtDialogs::EditRecordPosition(RecordPositionRequest& request, DialogOwner)
{
    return EditRecordPositionDialog(window_, request);
}

bool QtDialogs::EditNumberFormat(NumberFormatRequest& request, DialogOwner)
{
    if (SettingsHooks().numberFormat)
        return SettingsHooks().numberFormat(window_, *this, request);
    NotBuilt("EditNumberFormat");
    return false;
}
