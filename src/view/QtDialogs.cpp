#include "view/QtDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "view/Trace.h"

namespace
{

QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

struct ButtonChoice {
    QMessageBox::StandardButton button;
    DialogAnswer answer;
    const char* name;
};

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
    default:
        return {{QMessageBox::Ok, IDOK, "OK"}};
    }
}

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

// A question whose dialog is not built yet: it is recorded and answers "cancelled".
void NotBuilt(const char* dialog)
{
    trace::Dialog(QString::fromLatin1(dialog), QString(), QStringLiteral("none"), {},
                  QStringLiteral("cancelled"));
}

// The stabilising delay's window comes with measuring; until then the wait ends at once.
class NoProgress : public ProgressWindow
{
public:
    void SetText(std::u16string_view) override {}
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void Show() override {}
    bool IsShown() const override { return false; }
    bool Pump() override { return false; }
};

} // namespace

static SettingsDialogHooks& SettingsHooks()
{
    static SettingsDialogHooks hooks;
    return hooks;
}

void InstallSettingsDialogHooks(SettingsDialogHooks hooks)
{
    SettingsHooks() = std::move(hooks);
}

DialogAnswer ShowMessageBox(QWidget* parent, std::u16string_view text, std::u16string_view caption,
                            MessageIcon icon, MessageButtons buttons)
{
    const auto [qtIcon, iconName] = IconOf(icon);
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
    NotBuilt("PromptNextMeas");
    prompt.result = kPromptCancel;
    return prompt.result;
}

int QtDialogs::PromptNextMeasRepeat(NextMeasRepeatPrompt& prompt, DialogOwner)
{
    NotBuilt("PromptNextMeasRepeat");
    prompt.result = kPromptCancel;
    return prompt.result;
}

double QtDialogs::AskNumber(NumberQuestion& question, DialogOwner)
{
    NotBuilt("AskNumber");
    question.value = 0.0;
    return 0.0;
}

int QtDialogs::AskText(TextQuestion& question, DialogOwner)
{
    NotBuilt("AskText");
    question.result = kPromptCancel;
    return question.result;
}

int64_t QtDialogs::SelectRecord(RecordSelection& selection, DialogOwner)
{
    NotBuilt("SelectRecord");
    selection.chosenIndex = -1;
    selection.chosenName.clear();
    return -1;
}

void QtDialogs::ResolveRepeats(ResolveRepeatsRequest& request, DialogOwner)
{
    NotBuilt("ResolveRepeats");
    request.laterChecked = false;
}

std::unique_ptr<ProgressWindow> QtDialogs::OpenProgress(std::u16string_view, bool, int, DialogOwner)
{
    NotBuilt("OpenProgress");
    return std::make_unique<NoProgress>();
}

bool QtDialogs::ManualEntry(DialogOwner)
{
    NotBuilt("ManualEntry");
    return false;
}

bool QtDialogs::SelectMeter(MeterSelectionRequest&, DialogOwner)
{
    NotBuilt("SelectMeter");
    return false;
}

bool QtDialogs::EditPositionSettings(PositionSettingsRequest& request, DialogOwner)
{
    if (SettingsHooks().position)
        return SettingsHooks().position(window_, *this, request);
    NotBuilt("EditPositionSettings");
    return false;
}

bool QtDialogs::EditRecordPosition(RecordPositionRequest&, DialogOwner)
{
    NotBuilt("EditRecordPosition");
    return false;
}

bool QtDialogs::EditNumberFormat(NumberFormatRequest& request, DialogOwner)
{
    if (SettingsHooks().numberFormat)
        return SettingsHooks().numberFormat(window_, *this, request);
    NotBuilt("EditNumberFormat");
    return false;
}
