/*
 * Answers dialog calls without a user and records them for later inspection. Most questions take
 * the front entry of their own queue first, then a handler if that kind has one, then a default;
 * the settings dialogs only count the call and ask their hook. Some records are made before the
 * answer is filled in and others after it, so what a log entry shows depends on the kind of
 * question. A progress window writes to its log through a reference to the ScriptedDialogs, which
 * must therefore outlive it.
 */
#include "runtime/ScriptedDialogs.h"

#include <utility>

// A progress window that writes into the dialogs' log. The log is addressed by index because
// the vector may grow while the window is open.
class ScriptedDialogs::ScriptedProgress : public ProgressWindow {
public:
    ScriptedProgress(ScriptedDialogs& owner, size_t index, int cancelAt)
        : owner_(owner), index_(index), cancelAt_(cancelAt)
    {
    }
    // The log entry stays in the owner after the window is gone, so `closed` can be checked
    // afterwards.
    ~ScriptedProgress() override { log().closed = true; }

    void SetText(std::u16string_view text) override { log().texts.emplace_back(text); }
    void SetRange(int low, int high) override
    {
        log().low = low;
        log().high = high;
    }
    void SetPos(int pos) override { log().positions.push_back(pos); }
    void Show() override { log().shown = true; }
    // Reads the entry directly because log() is not const.
    bool IsShown() const override { return owner_.progress_[index_].shown; }
    bool Pump() override
    {
        // Runs before the log entry is looked up, since the handler may open another progress
        // window and so move the entries.
        if (owner_.pumpHandler_)
            owner_.pumpHandler_();
        int n = ++log().pumps;
        if (cancelled_)
            return false;
        // Cancelling is permanent. With cancelAt_ 3, pumps 1 and 2 answer true, pump 3 answers
        // false and so does every later one, though each is still counted. With 0 this never
        // triggers.
        if (cancelAt_ > 0 && n >= cancelAt_)
            cancelled_ = true;
        return !cancelled_;
    }

private:
    ProgressLog& log() { return owner_.progress_[index_]; }

    ScriptedDialogs& owner_;
    size_t index_;
    int cancelAt_;
    bool cancelled_ = false;
};

ScriptedDialogs::ScriptedDialogs() = default;
ScriptedDialogs::~ScriptedDialogs() = default;

ScriptedDialogs::Shown ScriptedDialogs::Last() const
{
    return shown_.empty() ? Shown{} : shown_.back();
}

std::vector<std::u16string> ScriptedDialogs::Texts() const
{
    std::vector<std::u16string> out;
    out.reserve(shown_.size());
    for (const Shown& s : shown_)
        out.push_back(s.text);
    return out;
}

std::vector<std::u16string> ScriptedDialogs::Captions() const
{
    std::vector<std::u16string> out;
    out.reserve(shown_.size());
    for (const Shown& s : shown_)
        out.push_back(s.caption);
    return out;
}

void ScriptedDialogs::Clear()
{
    // Drops queued answers and records, but keeps handlers, hooks, call counters, the default
    // answer and a pending progress cancel. The progress logs stay too: open windows address them
    // by index, which emptying the vector would invalidate.
    shown_.clear();
    answers_.clear();
    prompts_.clear();
    nextMeasShown_.clear();
    repeatShown_.clear();
    numbers_.clear();
    texts_.clear();
    selections_.clear();
    resolveLater_.clear();
    numbersAsked_.clear();
    textsAsked_.clear();
    selectionsShown_.clear();
    resolveShown_.clear();
}

DialogAnswer ScriptedDialogs::MessageBox(std::u16string_view text, std::u16string_view caption,
                                         MessageIcon icon, MessageButtons buttons,
                                         DialogOwner owner)
{
    // Starts with the default answer, so a message handler sees that in `answer` before it
    // decides.
    Shown shown{std::u16string(text), std::u16string(caption), icon, buttons, owner, defaultAnswer_};
    if (!answers_.empty()) {
        shown.answer = answers_.front();
        answers_.pop_front();
    } else if (messageHandler_) {
        shown.answer = messageHandler_(shown);
    }
    // Recorded once the answer is known; while the message handler runs, Last() still gives the
    // previous box.
    shown_.push_back(shown);
    if (onShown)
        onShown(shown_.back());
    return shown_.back().answer;
}

int ScriptedDialogs::PromptNextMeas(NextMeasPrompt& prompt, DialogOwner)
{
    // Copied before any answer is applied, so the record holds what the caller filled in and not
    // the reply.
    nextMeasShown_.push_back(prompt);
    if (!prompts_.empty()) {
        PromptAnswer a = std::move(prompts_.front());
        prompts_.pop_front();
        prompt.result = a.result;
        // An unset optional leaves the caller's value in the prompt.
        if (a.idText)
            prompt.idText = *a.idText;
        if (a.allRecordsChecked)
            prompt.allRecordsChecked = *a.allRecordsChecked;
    } else if (promptHandler_) {
        // The handler has to set `result` itself; otherwise the value the caller passed in is
        // returned.
        promptHandler_(prompt);
    } else {
        prompt.result = kPromptNext;
    }
    // Derived from the result, overriding anything a handler put there.
    prompt.repeatChecked = prompt.result == kPromptRepeat;
    return prompt.result;
}

int ScriptedDialogs::PromptNextMeasRepeat(NextMeasRepeatPrompt& prompt, DialogOwner)
{
    repeatShown_.push_back(prompt);
    prompt.result = kPromptNext;
    if (!prompts_.empty()) {
        // Takes from the same queue as PromptNextMeas, so answers must be queued in the order in
        // which both kinds of prompt will appear. A queued ID text or "all records" value is
        // discarded here.
        prompt.result = prompts_.front().result;
        prompts_.pop_front();
    } else if (promptHandler_) {
        // The shared handler expects the full prompt, so the common fields are copied into a
        // temporary one, and only its result is carried back.
        NextMeasPrompt full;
        full.message = prompt.message;
        full.caption = prompt.caption;
        full.repeatEnabled = prompt.repeatEnabled;
        promptHandler_(full);
        prompt.result = full.result;
    }
    prompt.repeatChecked = prompt.result == kPromptRepeat;
    return prompt.result;
}

double ScriptedDialogs::AskNumber(NumberQuestion& question, DialogOwner)
{
    question.value = 0.0;
    if (!numbers_.empty()) {
        // A queued empty optional stands for a dismissed question and gives 0.0, the same as a
        // queued 0.0.
        question.value = numbers_.front().value_or(0.0);
        numbers_.pop_front();
    } else if (numberHandler_) {
        question.value = numberHandler_(question);
    }
    // Recorded after answering, so the entry's `value` is the number that was returned.
    numbersAsked_.push_back(question);
    return question.value;
}

int ScriptedDialogs::AskText(TextQuestion& question, DialogOwner)
{
    // Recorded before answering, so the entry keeps the text as the caller proposed it.
    textsAsked_.push_back(question);
    question.result = kPromptNext;
    if (!texts_.empty()) {
        // A queued text replaces the proposal. A queued empty optional cancels and leaves `answer`
        // untouched.
        if (texts_.front())
            question.answer = *texts_.front();
        else
            question.result = kPromptCancel;
        texts_.pop_front();
    }
    return question.result;
}

int64_t ScriptedDialogs::SelectRecord(RecordSelection& selection, DialogOwner)
{
    selectionsShown_.push_back(selection);
    int64_t index = selection.preselected;
    if (!selections_.empty()) {
        index = selections_.front();
        selections_.pop_front();
    }
    // Checks queued and preselected indexes alike. With 3 candidates, 0 to 2 are accepted, while
    // -1 or 3 gives index -1 and an empty name; with no candidates the outcome is always -1. The
    // size is cast to signed so that a negative index compares correctly.
    if (index < 0 || index >= static_cast<int64_t>(selection.candidates.size())) {
        selection.chosenIndex = -1;
        selection.chosenName.clear();
    } else {
        selection.chosenIndex = index;
        selection.chosenName = selection.candidates[static_cast<size_t>(index)].name;
    }
    return selection.chosenIndex;
}

void ScriptedDialogs::ResolveRepeats(ResolveRepeatsRequest& request, DialogOwner)
{
    request.laterChecked = false;
    if (!resolveLater_.empty()) {
        // A disabled box cannot be ticked.
        request.laterChecked = resolveLater_.front() && request.laterEnabled;
        resolveLater_.pop_front();
    }
    // Recorded last, so the entry shows the box as it was finally left.
    resolveShown_.push_back(request);
}

std::unique_ptr<ProgressWindow> ScriptedDialogs::OpenProgress(std::u16string_view title,
                                                              bool cancellable, int minWidth,
                                                              DialogOwner)
{
    ProgressLog log;
    log.title = std::u16string(title);
    log.cancellable = cancellable;
    log.minWidth = minWidth;
    progress_.push_back(std::move(log));
    // The requested cancel applies to the next window only. A window that is not cancellable
    // ignores it but still uses it up, so the one after it is not cancelled either.
    int cancelAt = cancellable ? cancelAtPump_ : 0;
    cancelAtPump_ = 0;
    return std::make_unique<ScriptedProgress>(*this, progress_.size() - 1, cancelAt);
}

bool ScriptedDialogs::ManualEntry(DialogOwner)
{
    // Counted even when no hook is set, in which case the answer is false, as for Cancel. The four
    // settings dialogs below work the same way.
    ++manualEntryCalls;
    return manualEntry ? manualEntry() : false;
}

bool ScriptedDialogs::SelectMeter(MeterSelectionRequest& request, DialogOwner)
{
    ++selectMeterCalls;
    return selectMeter ? selectMeter(request) : false;
}

bool ScriptedDialogs::EditPositionSettings(PositionSettingsRequest& request, DialogOwner)
{
    ++positionSettingsCalls;
    return positionSettings ? positionSettings(request) : false;
}

bool ScriptedDialogs::EditRecordPosition(RecordPositionRequest& request, DialogOwner)
{
    ++recordPositionCalls;
    return recordPosition ? recordPosition(request) : false;
}

bool ScriptedDialogs::EditNumberFormat(NumberFormatRequest& request, DialogOwner)
{
    ++numberFormatCalls;
    return numberFormat ? numberFormat(request) : false;
}
