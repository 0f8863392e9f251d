// The prompts before each step: the step prompt with its blank and sample dialogs, the LF/HF
// prompt with the stabilising delay, and the engine's text question.
#include <chrono>
#include <string>
#include <thread>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineHost.h"
#include "acquisition/EngineRules.h"
#include "core/NumberFormat.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CellText.h"
#include "report/CorvaneDoc.h"
#include "report/TableFormat.h"
#include "runtime/Dialogs.h"

namespace {

constexpr const char16_t* kRemoveSample = u"Please remove any sample from the sensing range";
constexpr const char16_t* kDriftTestName = u"Enter the name of this drift test";

// The digits and minus sign from to_string are plain ASCII, so widening them one by one gives
// valid UTF-16.
std::u16string Decimal(int64_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// "\nIteration i of Task t in Cycle c" of the current step.
std::u16string IterationLine(const structCommand& entry, const Sequencer& seq, int64_t cycles)
{
    // The counters run down, so the current number is total - left + 1: with 5 iterations and 3
    // left this is iteration 3. The command index is shown as it is, so the entry after a leading
    // blank at index 0 is Task 1.
    return u"\nIteration " + Decimal(entry.iterations - seq.iterationsLeft + 1) + u" of Task " +
           Decimal(seq.commandIndex) + u" in Cycle " + Decimal(cycles - seq.cyclesLeft + 1);
}

std::u16string IdRequestFor(int64_t family)
{
    switch (family) {
    case 2: return u"Enter the core(hole) name or identification number";
    case 3: return u"Enter the grid  name or identification number";
    default: return u"Enter the sample name or identification number";
    }
}

} // namespace

// Formats the last record's raw value with the unit of the selected meter's family. Callers test
// LastRecordExists first, as an empty record has no reading to show.
std::u16string AcquisitionEngine::PreviousMeasurementLine() const
{
    const TableFormat format = TableFormatOf(doc_, state_.meterInfo.family);
    const CMeasurement& last = state_.lastRecord;
    const std::u16string value =
        TableCellText(last, ColRawMeas, format, CNumberFormat()) + u" " + UnitShortName(format.unit);
    return u" \r\nPrevious measurement: " + value + u" " +
           (IsBlankLike(last.protocolCode) ? u"(blank)" : u"(sample)");
}

// Each repeat answer moves the mode one stage: normal, then first repeat, then more repeats, where
// it stays. The comparison is with whole values, so a paused mode is left alone.
void AcquisitionEngine::MoveNamingModeForRepeat()
{
    if (state_.namingMode == kNamingRepeatFirst)
        state_.namingMode = kNamingRepeatMore;
    else if (state_.namingMode == kNamingNormal)
        state_.namingMode = kNamingRepeatFirst;
}

// The answer works both ways: its content is the preset text, and the edited text is written back
// whichever button closed the dialog. Callers that care about a cancel must look at the returned
// code.
int AcquisitionEngine::AskTextQuestion(const std::u16string& question, std::u16string& answer)
{
    NextMeasPrompt prompt;
    prompt.message = question;
    prompt.idEnabled = true;
    prompt.idText = answer;
    const int r = dialogs_.PromptNextMeas(prompt);
    answer = prompt.idText;
    return r;
}

// Runs the dialog that belongs to a blank or plain sample step and returns the prompt code; other
// commands answer kPromptNext without a dialog. A code of -1 means the protocol entry's own
// command, any other value overrides it. Without a selected meter the answer is a cancel.
int AcquisitionEngine::StepPrompt(int64_t code, const structCommand& entry)
{
    const int64_t command = code == -1 ? entry.code : code;
    if (state_.meterIndex == kNoMeter)
        return kPromptCancel;
    const Sequencer& seq = state_.sequencer;
    const Protocol& protocol = doc_.protocol;

    if (command == CmdBlank) {
        state_.askIdNext = 0;
        bool ask = false;
        // The blank that opens a normal protocol asks for a name; later blanks decide by looking
        // at the step that follows.
        if (seq.commandIndex == 0 && !DriftCheckReport()) {
            ask = true;
        } else {
            const structCommand* next = nullptr;
            bool nextCycle = false;
            // A pending extra blank comes before the command at commandIndex, so that command
            // itself is the next step, not the one after it.
            const int64_t after = state_.extraBlankPending ? seq.commandIndex : seq.commandIndex + 1;
            if (after >= 0 && after < static_cast<int64_t>(protocol.size())) {
                // Past the last entry the protocol wraps to its front. The cycle in progress is
                // still counted in cyclesLeft, so at least 2 are needed for another one to follow.
                next = &protocol[static_cast<size_t>(after)];
            } else if (seq.cyclesLeft >= 2 && !protocol.empty()) {
                next = &protocol.front();
                nextCycle = true;
            }
            if (next) {
                // A name is wanted when there is none yet, when the next step is a sample opening
                // a new cycle, or when each record gets its own ID. A blank with nothing after it
                // asks for none.
                const bool sample = IsSampleLike(next->code);
                ask = state_.baseName.empty() || (sample && nextCycle) ||
                      (state_.idForAllRecords && sample && !nextCycle);
            }
        }
        if (ask)
            state_.askIdNext = 1;
        host_.BringToFront();
        // A currentCommand of -1 means nothing has run yet, so there is nothing to repeat.
        const int r = BlankPrompt(doc_.reportFamily, state_.askIdNext != 0,
                                  seq.currentCommand != -1 && RepeatPossible());
        if (r == kPromptNext || r == kPromptCancel)
            state_.namingMode = kNamingNormal;
        else if (r == kPromptRepeat)
            MoveNamingModeForRepeat();
        // Clearing the flag makes the next drift sample show its placement message again, once per
        // blank.
        state_.driftPromptShown = 0;
        return r;
    }
    if (command != CmdSample)
        return kPromptNext;

    // A drift test asks for its name only while baseName is empty, which is normally filled at the
    // blank. The placement message appears once, then driftPromptShown holds it back until the
    // next blank.
    if (DriftCheckReport()) {
        int r = kPromptNext;
        if (state_.baseName.empty()) {
            std::u16string name;
            const int answer = AskTextQuestion(kDriftTestName, name);
            if (answer == kPromptNext) {
                state_.baseName = name;
            } else {
                state_.baseName.clear();
                r = answer;
            }
        }
        if (!state_.driftPromptShown) {
            state_.driftPromptShown = 1;
            dialogs_.MessageBox(
                u"Please place the sample (if any) within measurement range of the sensor. ",
                u"Drift Measurement", MB_ICONNONE, MB_OK);
        }
        return r;
    }

    // currentCommand still holds the step before this one. After a blank the ID is not asked
    // again, because the blank's own prompt has dealt with it.
    if (seq.currentCommand == CmdBlank)
        state_.askIdNext = 0;
    else
        state_.askIdNext = (state_.idPerRecordPossible && state_.idForAllRecords) ? 1 : 0;
    // Without a blank in between, an existing name moves on to its next number here. Repeats keep
    // their name, hence the test for normal naming.
    if (seq.currentCommand != CmdBlank && state_.namingMode == kNamingNormal &&
        !state_.baseName.empty() && rules_ && rules_->NameExists(state_.baseName))
        state_.baseName = rules_->NextNumberedName(state_.baseName);
    // Names of up to 20 characters are shown whole; a longer one is cut to 17 plus three dots,
    // again 20. baseName itself is not shortened.
    std::u16string shown = state_.baseName;
    if (shown.size() > 20)
        shown = shown.substr(0, 17) + u"...";
    std::u16string text = u"Please place the sample '" + shown +
                          u"' within measurement range of the sensor." +
                          IterationLine(entry, seq, doc_.cycles);
    if (LastRecordExists())
        text += PreviousMeasurementLine();
    host_.BringToFront();
    const int r = SamplePrompt(text, state_.askIdNext != 0);
    // Read after the dialog, because its check box may have changed idForAllRecords.
    state_.askIdNext = state_.idForAllRecords;
    return r;
}

// Shows the blank dialog and takes over its name and check box. askId shapes only the wording,
// while the ID box follows askIdNext, so the caller has to set askIdNext to the same value first.
int AcquisitionEngine::BlankPrompt(int64_t family, bool askId, bool repeatAllowed)
{
    NextMeasPrompt prompt;
    const bool driftCheck = DriftCheckReport();
    if (driftCheck) {
        prompt.idLabel = u"Drift ID:";
        prompt.message = std::u16string(kRemoveSample) + u" \n and \n " + kDriftTestName;
    } else {
        prompt.idLabel = u"Record ID:";
        prompt.message = kRemoveSample;
        prompt.message += askId ? u"\n and \n" + IdRequestFor(family) : std::u16string(u" ");
        if (repeatAllowed && LastRecordExists())
            prompt.message += PreviousMeasurementLine();
    }
    prompt.caption = u"BLANK MEASUREMENT:";
    prompt.repeatEnabled = repeatAllowed;
    prompt.idEnabled = state_.askIdNext != 0;
    prompt.allRecordsEnabled = state_.idPerRecordPossible != 0;
    prompt.allRecordsChecked = state_.idForAllRecords != 0;
    prompt.idText = state_.baseName;
    // The next numbered name is offered on a grid or in a drift test in any case, otherwise only
    // when the name is already in use.
    if (!state_.baseName.empty() && rules_ &&
        (doc_.autoGrid || driftCheck || rules_->NameExists(state_.baseName)))
        prompt.idText = rules_->NextNumberedName(state_.baseName);

    int r = dialogs_.PromptNextMeas(prompt);
    // A cancel in the dialog keeps the earlier name and check box state. A cancel from the name
    // check only changes the result, which the caller then uses to reset the naming mode.
    if (r != kPromptCancel) {
        state_.idForAllRecords = prompt.allRecordsChecked ? 1 : 0;
        std::u16string name = prompt.idText;
        if (driftCheck) {
            // Numbering of a drift test continues after its stored records.
            state_.driftCounter = rules_ ? rules_->HighestNumber(name) : 0;
        } else if (rules_ && rules_->NameCheck(prompt, name) == kPromptCancel) {
            r = kPromptCancel;
        }
        state_.baseName = name;
    }
    return r;
}

// Picks between two dialogs: without an ID request a short one that leaves baseName alone,
// otherwise the full one with name, check box and name check. Both move the naming mode on for a
// repeat and set it back to normal for next or cancel.
int AcquisitionEngine::SamplePrompt(const std::u16string& text, bool askId)
{
    // Repeats need an earlier record and are ruled out for drift checks, reports without a family
    // and frequency-dependence runs.
    const bool repeatAllowed = LastRecordExists() && doc_.reportFamily != ReportNoFamily && doc_.reportFamily != ReportDriftCheck &&
                               !doc_.fdCalculation && RepeatPossible();
    if (!askId) {
        NextMeasRepeatPrompt prompt;
        prompt.message = text;
        prompt.repeatEnabled = repeatAllowed;
        const int r = dialogs_.PromptNextMeasRepeat(prompt);
        if (r == kPromptRepeat)
            MoveNamingModeForRepeat();
        else if (r == kPromptNext || r == kPromptCancel)
            state_.namingMode = kNamingNormal;
        return r;
    }
    NextMeasPrompt prompt;
    prompt.message = text;
    prompt.caption = u"Next Measurement";
    prompt.idEnabled = true;
    prompt.allRecordsEnabled = state_.idPerRecordPossible != 0;
    prompt.allRecordsChecked = state_.idForAllRecords != 0;
    prompt.repeatEnabled = repeatAllowed;
    if (!state_.baseName.empty())
        prompt.idText = state_.baseName;
    int r = dialogs_.PromptNextMeas(prompt);
    if (r == kPromptNext || r == kPromptRepeat) {
        if (r == kPromptRepeat)
            MoveNamingModeForRepeat();
        else
            state_.namingMode = kNamingNormal;
        state_.idForAllRecords = prompt.allRecordsChecked ? 1 : 0;
        std::u16string name = prompt.idText;
        if (rules_ && rules_->NameCheck(prompt, name) == kPromptCancel)
            r = kPromptCancel;
        state_.baseName = name;
    } else {
        state_.namingMode = kNamingNormal;
    }
    return r;
}

// Counterpart of StepPrompt for LF/HF protocols, answering whether the user confirmed. It compares
// the neighbouring protocol entries to see whether the meter's frequency must be switched, and if
// so asks for that and waits after an OK. Commands without a prompt here answer true.
bool AcquisitionEngine::FrequencyPrompt(int64_t code, const structCommand& entry)
{
    const int64_t command = code == -1 ? entry.code : code;
    if (state_.meterIndex == kNoMeter)
        return false;
    const Protocol& protocol = doc_.protocol;
    const Sequencer& seq = state_.sequencer;
    const int64_t i = seq.commandIndex;
    const int64_t size = static_cast<int64_t>(protocol.size());
    // Gives null outside the protocol, so the first and last entries need no separate index
    // checks.
    auto at = [&](int64_t k) -> const structCommand* {
        return k >= 0 && k < size ? &protocol[static_cast<size_t>(k)] : nullptr;
    };
    const structCommand* prev = at(i - 1);

    if (command == CmdBlank) {
        const structCommand* next = at(i + 1);
        const structCommand* last = nullptr;
        // Walks back over blanks to the nearest earlier measurement, whose frequency is the one
        // the device was last set to.
        for (int64_t k = i - 1; k >= 0 && !last; --k)
            if (!IsBlankLike(protocol[static_cast<size_t>(k)].code))
                last = &protocol[static_cast<size_t>(k)];
        // With LF, blank, HF the blank at index 1 sees HF ahead and LF behind, so it asks for the
        // switch; with LF, blank, LF it does not. The very first blank asks as well, since no
        // setting is known yet. A true result implies that next is not null, which the text below
        // relies on.
        const bool frequencySwitch =
            next && (!prev || (IsSampleLike(next->code) && (!last || next->code != last->code)) ||
                     (last && prev->code != last->code));
        std::u16string text = kRemoveSample;
        if (frequencySwitch)
            text = next->code == CmdSampleHF
                       ? u"Please remove any sample from the sensor and select 'HF' on the device, "
                         u"before you continue."
                       : u"Please remove any sample from the sensor and select 'LF' on the device, "
                         u"before you continue.";
        host_.BringToFront();
        const bool confirmed =
            dialogs_.MessageBox(text, u"BLANK MEASUREMENT:", MB_ICONNONE, MB_OKCANCEL) == IDOK;
        // The delay's result is not used: pressing ESC skips the wait, not the step.
        if (confirmed && frequencySwitch)
            StabilisingDelay();
        return confirmed;
    }
    if (command == CmdSampleLF || command == CmdSampleHF) {
        // This covers LF and HF standing next to each other without a blank between them. The
        // sensor must then be empty, so the text asks for that instead of for the sample.
        const bool frequencySwitch = prev && IsSampleLike(prev->code) && prev->code != command;
        std::u16string text;
        if (frequencySwitch)
            text = command == CmdSampleHF
                       ? u"Please select 'HF' on the device and ensure that the sensor is empty. "
                         u"The sensor will be zeroed after the frequency setting is changed."
                       : u"Please select 'LF' on the device and ensure that the sensor is empty. "
                         u"The sensor will be zeroed after the frequency setting is changed.";
        else
            text = u"Please place the sample within measurement range of the sensor." +
                   IterationLine(entry, seq, doc_.cycles);
        host_.BringToFront();
        const bool confirmed =
            dialogs_.MessageBox(text, u"SAMPLE MEASUREMENT:", MB_ICONNONE, MB_OKCANCEL) == IDOK;
        if (confirmed && frequencySwitch)
            StabilisingDelay();
        return confirmed;
    }
    return true;
}

// Waits in 100 short steps behind a progress window; false means the user broke it off. If no
// window can be opened, it returns true at once without waiting.
bool AcquisitionEngine::StabilisingDelay()
{
    // A quarter of the view, but at least 360: a view of 1200 gives 360, one of 2000 gives 500.
    const int width = std::max(host_.ViewWidth() / 4, 360);
    std::unique_ptr<ProgressWindow> window =
        dialogs_.OpenProgress(u"STABILISING DELAY", true, width);
    if (!window)
        return true;
    window->SetRange(0, 10);
    window->SetText(u"Please wait to ensure that the sensor's temperature is settled... \n "
                    u"(press 'ESC' to skip this step)");
    for (int wait = 1; wait <= 100; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stabilisingStepMs_));
        // Pumping after every step keeps the window responsive, so ESC takes effect within one
        // step.
        if (!window->Pump())
            return false;
        // The bar has 10 positions for 100 steps, so step 30 sets position 3. The window is first
        // shown at step 10 if it is not visible by then.
        if (wait % 10 == 0) {
            if (!window->IsShown())
                window->Show();
            window->SetPos(wait / 10);
        }
    }
    return true;
}
