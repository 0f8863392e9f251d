#pragma once
// ScriptedDialogs: a Dialogs that answers from queues and records everything it was asked,
// so a test (or an unattended run) can answer each question and assert exactly what the user
// was told. With a queue empty each kind falls back to its handler when one is set, else to
// its default answer: message boxes IDOK (unless changed), prompts OK with the fields as given,
// the number question 0 (dismissed), the text question OK with its proposal, record selection
// the preselected entry, resolve-repeats unticked, every settings hook Cancel.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Dialogs.h"

class ScriptedDialogs : public Dialogs {
public:
    // One message box as it was shown.
    struct Shown {
        std::u16string text;
        std::u16string caption;
        MessageIcon icon = MB_ICONNONE;
        MessageButtons buttons = MB_OK;
        DialogOwner owner = 0;
        DialogAnswer answer = IDOK;
    };
    // An answer to the next-measurement prompt: the result and, when given, the typed ID and
    // the "all records" box.
    struct PromptAnswer {
        int result = kPromptNext;
        std::optional<std::u16string> idText;
        std::optional<bool> allRecordsChecked;
    };
    // One progress window as it was used.
    struct ProgressLog {
        std::u16string title;
        bool cancellable = false;
        int minWidth = 0;
        std::vector<std::u16string> texts;
        int low = 0;
        int high = 0;
        std::vector<int> positions;
        int pumps = 0;
        bool shown = false;
        bool closed = false;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Message boxes.
    void QueueAnswer(DialogAnswer answer) { answers_.push_back(answer); }
    void SetDefaultAnswer(DialogAnswer answer) { defaultAnswer_ = answer; }
    // Answers message boxes once the queue is empty (instead of the default answer).
    void SetMessageHandler(std::function<DialogAnswer(const Shown&)> handler)
    {
        messageHandler_ = std::move(handler);
    }
    const std::vector<Shown>& shown() const { return shown_; }
    size_t Count() const { return shown_.size(); }
    // The last message box shown; an empty record when none was.
    Shown Last() const;
    // Texts only, in order: handy for comparing a whole conversation.
    std::vector<std::u16string> Texts() const;
    std::vector<std::u16string> Captions() const;
    size_t PendingAnswers() const { return answers_.size(); }
    void Clear();

    // Next-measurement prompts (both kinds share one queue of answers; the repeat-only prompt
    // uses the result only). Each shown prompt is recorded as it was filled in by its caller.
    void QueuePrompt(PromptAnswer answer) { prompts_.push_back(std::move(answer)); }
    void QueuePrompt(int result) { prompts_.push_back(PromptAnswer{result, {}, {}}); }
    void SetPromptHandler(std::function<void(NextMeasPrompt&)> handler)
    {
        promptHandler_ = std::move(handler);
    }
    const std::vector<NextMeasPrompt>& nextMeasShown() const { return nextMeasShown_; }
    const std::vector<NextMeasRepeatPrompt>& repeatShown() const { return repeatShown_; }

    // Number, text, selection and resolve-repeats questions.
    void QueueNumber(std::optional<double> value) { numbers_.push_back(value); }
    void SetNumberHandler(std::function<double(const NumberQuestion&)> handler)
    {
        numberHandler_ = std::move(handler);
    }
    void QueueText(std::optional<std::u16string> answer) { texts_.push_back(std::move(answer)); }
    void QueueSelection(int64_t index) { selections_.push_back(index); }
    void QueueResolveLater(bool later) { resolveLater_.push_back(later); }
    const std::vector<NumberQuestion>& numbersAsked() const { return numbersAsked_; }
    const std::vector<TextQuestion>& textsAsked() const { return textsAsked_; }
    const std::vector<RecordSelection>& selectionsShown() const { return selectionsShown_; }
    const std::vector<ResolveRepeatsRequest>& resolveShown() const { return resolveShown_; }

    // Progress windows: the n-th Pump of the next window (1-based) answers false, as if ESC
    // was pressed then; 0 never.
    void CancelProgressAtPump(int n) { cancelAtPump_ = n; }
    // Called at every Pump (an unattended run lets its message loop run here).
    void SetPumpHandler(std::function<void()> handler) { pumpHandler_ = std::move(handler); }
    const std::vector<ProgressLog>& progressShown() const { return progress_; }

    // Told of every message box as it is shown (an unattended run prints them).
    std::function<void(const Shown&)> onShown;

    // Hooks: each answers true for OK after filling the request.
    std::function<bool()> manualEntry;
    std::function<bool(MeterSelectionRequest&)> selectMeter;
    std::function<bool(PositionSettingsRequest&)> positionSettings;
    std::function<bool(RecordPositionRequest&)> recordPosition;
    std::function<bool(NumberFormatRequest&)> numberFormat;
    // How often each hook was called.
    int manualEntryCalls = 0;
    int selectMeterCalls = 0;
    int positionSettingsCalls = 0;
    int recordPositionCalls = 0;
    int numberFormatCalls = 0;

    DialogAnswer MessageBox(std::u16string_view text, std::u16string_view caption,
                            MessageIcon icon, MessageButtons buttons,
                            DialogOwner owner = 0) override;
    int PromptNextMeas(NextMeasPrompt& prompt, DialogOwner owner = 0) override;
    int PromptNextMeasRepeat(NextMeasRepeatPrompt& prompt, DialogOwner owner = 0) override;
    double AskNumber(NumberQuestion& question, DialogOwner owner = 0) override;
    int AskText(TextQuestion& question, DialogOwner owner = 0) override;
    int64_t SelectRecord(RecordSelection& selection, DialogOwner owner = 0) override;
    void ResolveRepeats(ResolveRepeatsRequest& request, DialogOwner owner = 0) override;
    std::unique_ptr<ProgressWindow> OpenProgress(std::u16string_view title, bool cancellable,
                                                 int minWidth, DialogOwner owner = 0) override;
    bool ManualEntry(DialogOwner owner = 0) override;
    bool SelectMeter(MeterSelectionRequest& request, DialogOwner owner = 0) override;
    bool EditPositionSettings(PositionSettingsRequest& request, DialogOwner owner = 0) override;
    bool EditRecordPosition(RecordPositionRequest& request, DialogOwner owner = 0) override;
    bool EditNumberFormat(NumberFormatRequest& request, DialogOwner owner = 0) override;

private:
    class ScriptedProgress;

    std::deque<DialogAnswer> answers_;
    DialogAnswer defaultAnswer_ = IDOK;
    std::function<DialogAnswer(const Shown&)> messageHandler_;
    std::vector<Shown> shown_;

    std::deque<PromptAnswer> prompts_;
    std::function<void(NextMeasPrompt&)> promptHandler_;
    std::vector<NextMeasPrompt> nextMeasShown_;
    std::vector<NextMeasRepeatPrompt> repeatShown_;

    std::deque<std::optional<double>> numbers_;
    std::function<double(const NumberQuestion&)> numberHandler_;
    std::deque<std::optional<std::u16string>> texts_;
    std::deque<int64_t> selections_;
    std::deque<bool> resolveLater_;
    std::vector<NumberQuestion> numbersAsked_;
    std::vector<TextQuestion> textsAsked_;
    std::vector<RecordSelection> selectionsShown_;
    std::vector<ResolveRepeatsRequest> resolveShown_;

    int cancelAtPump_ = 0;
    std::function<void()> pumpHandler_;
    std::vector<ProgressLog> progress_;
};
