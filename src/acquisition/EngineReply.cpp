// A run's steps: the prompt before each command, issuing it, the meter's reply and the
// protocol's advance.
#include <memory>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineHost.h"
#include "acquisition/EngineRules.h"
#include "core/ConnectionErrors.h"
#include "core/Vocabulary.h"
#include "meters/MeasureRequest.h"
#include "report/CorvaneDoc.h"
#include "runtime/Dialogs.h"
#include "runtime/Message.h"

// A code of -1 takes the command from the protocol entry at commandIndex; another code replaces
// the command, while the period still comes from the entry. The matching prompt decides whether
// IssueCommand runs. True means a request was posted and the timers are running. After false the
// caller has to close the run itself, unless resetCount_ moved, in which case the reset has
// already happened.
bool AcquisitionEngine::PromptBeforeCommand(int64_t code)
{
    Sequencer& seq = state_.sequencer;
    const Protocol& protocol = doc_.protocol;
    if (seq.commandIndex < 0 || seq.commandIndex >= static_cast<int64_t>(protocol.size()))
        return false;
    const uint64_t resetsBefore = resetCount_;
    structCommand entry = protocol[static_cast<size_t>(seq.commandIndex)];
    int64_t command = code == -1 ? entry.code : code;
    bool ok = false;
    if (doc_.fdCalculation) {
        ok = FrequencyPrompt(command, entry);
        if (ok)
            host_.WaitMeterSettled(state_.meterIndex);
    } else {
        int r = StepPrompt(command, entry);
        if (r == kPromptRepeat && !RepeatPossible()) {
            // Nothing to take again: the reading goes on under its temporary name.
            state_.namingMode = kNamingNormal;
            r = kPromptNext;
        }
        if (r == kPromptNext || r == kPromptCancel) {
            ok = r == kPromptNext;
            // An open repeat is settled on Cancel as well as on Next, before another command can
            // go out.
            if (state_.lastRecord.repeatOf > 0 && rules_ && rules_->GroupsHaveMembers() &&
                doc_.resolveRepeatsLater == 0) {
                rules_->ResolveRepeatsDialog(false);
                if (doc_.resolveRepeatsLater == 0) {
                    // Still 0 after the dialog means the run pauses here. The paused mode keeps
                    // the final blank below from being offered, and the cleared freshStart keeps
                    // ContinueAfterReply from correcting the pending cycle.
                    state_.namingMode = kNamingPaused;
                    state_.freshStart = 0;
                    ok = false;
                }
            }
        } else if (r == kPromptRepeat) {
            state_.freshStart = 1;
            // OnMeterReply saved this copy before it advanced the protocol, so index, iterations
            // and cycles go back to the step just measured. The entry and command must then be
            // read again, because commandIndex has changed.
            seq = state_.previousSequencer;
            if (seq.commandIndex < 0 || seq.commandIndex >= static_cast<int64_t>(protocol.size()))
                return false;
            entry = protocol[static_cast<size_t>(seq.commandIndex)];
            command = entry.code;
            ok = true;
        }
    }
    if (resetCount_ != resetsBefore)
        return false; // Stop was pressed while the prompt was open: the run has ended
    if (state_.namingMode & kNamingPaused) {
        // The pause is used up here: it takes the place of the final blank, and ok keeps its
        // value.
        state_.namingMode = kNamingNormal;
    } else if (!ok && doc_.driftCorrection && !doc_.store.IsEmpty() &&
               IsBlankLike(protocol.back().code)) {
        // Jumps to the protocol's closing blank. With cyclesLeft at 0, AdvanceProtocol reports
        // kProgramDone the next time it steps the protocol, so the run ends after this blank.
        seq.commandIndex = static_cast<int64_t>(protocol.size()) - 1;
        seq.iterationsLeft = protocol.back().iterations;
        seq.cyclesLeft = 0;
        command = protocol.back().code;
        const DialogAnswer answer = dialogs_.MessageBox(
            u"To enable drift correction, a blank measurement will be added at the end of the "
            u"cycle \r\n Please remove any sample from the sensing range before clicking 'OK'",
            u"WARNING: NO FINAL BLANK MEASUREMENT", MB_ICONWARNING, MB_OKCANCEL);
        ok = answer == IDOK;
    }
    if (ok)
        IssueCommand(command, protocol[static_cast<size_t>(seq.commandIndex)]);
    return ok;
}

void AcquisitionEngine::IssueCommand(int64_t code, const structCommand& entry)
{
    Sequencer& seq = state_.sequencer;
    auto request = std::make_unique<MeasureRequest>();
    request->requester = host_.ViewWindow();
    request->measurements.clear();
    request->durationMs = PeriodMs(entry.period);
    request->repeatCount = 1;
    request->auxA = 0;
    request->auxB = 26;
    // Has to come back as -1: OnMeterReply stops the run when a reply with status 0 carries
    // another result.
    request->result = -1;
    const char16_t* label = nullptr;
    if (code == CmdDelay) {
        request->command = CmdDelay;
        label = kLabelDelay;
    } else if (code == CmdBlank) {
        // While currentCommand is still -1, families other than 1 get the quantity added to the
        // code: quantity 2 sends CmdBlank + 2. Later blanks send the plain code.
        request->command = (seq.currentCommand != -1 || state_.meterInfo.family == 1)
                               ? CmdBlank
                               : CmdBlank + physicalQuantity;
        label = kLabelZeroing;
    } else if (code >= CmdSample && code <= CmdSampleHF) {
        // The sample codes all go out as the quantity to measure; the protocol's own code is kept
        // in currentCommand.
        request->command = physicalQuantity;
        label = kLabelMeasuring;
    } else {
        // Leaves label null, so the button and currentCommand stay as they were, but the request
        // is still posted as a measurement.
        request->command = -1;
    }
    if (label) {
        seq.currentCommand = code;
        buttons_.start.label = label;
        host_.Repaint(RepaintArea::Buttons);
        buttons_.UpdateSingleCycle();
    }
    seq.tickCount = 0;
    host_.StartTimer(kProgressTimer, ProgressTickMs(entry.period));
    const Msg id = code == CmdDelay ? Msg(SwitchboardMsg::WM_SB_DELAY) : Msg(SwitchboardMsg::WM_SB_MEASURE);
    host_.PostToSwitchboard(Message(id, state_.meterIndex, 0, Payload(std::move(request))));
    host_.StartTimer(kReplyTimer, ReplyTimeoutMs(entry.period));
}

// Counts down iterations, then steps, then cycles, and answers what happened as bits. With two
// steps of one iteration each and cyclesLeft 2, the first reply gives kNextCommand; the second
// goes back to step 0, leaves one cycle and adds kCycleWrapped; the fourth brings cyclesLeft to 0
// and adds kProgramDone.
int AcquisitionEngine::AdvanceProtocol()
{
    Sequencer& seq = state_.sequencer;
    if (state_.extraBlankPending) {
        // The inserted first blank consumes no iteration and no cycle.
        state_.extraBlankPending = 0;
        if (seq.cyclesLeft > 0)
            --seq.cyclesLeft;
        if (seq.iterationsLeft > 0)
            --seq.iterationsLeft;
        // commandIndex has not moved, and 0 tells the caller that neither a step nor a cycle
        // ended.
        return 0;
    }
    const Protocol& protocol = doc_.protocol;
    if (protocol.empty())
        return 0;
    int bits = 0;
    const int64_t size = static_cast<int64_t>(protocol.size());
    if (seq.commandIndex >= 0 && seq.commandIndex < size) {
        // Counters fall only while above zero and only an exact 0 ends anything. A negative
        // iterationsLeft therefore stays on its step, and a negative cyclesLeft never finishes the
        // program.
        if (seq.iterationsLeft > 0)
            --seq.iterationsLeft;
        if (seq.iterationsLeft == 0) {
            ++seq.commandIndex;
            bits |= kNextCommand;
            if (seq.commandIndex >= size) {
                seq.commandIndex = 0;
                if (seq.cyclesLeft > 0)
                    --seq.cyclesLeft;
                bits |= kCycleWrapped;
            }
        }
    } else {
        // An index outside the protocol restarts at the first step and reports a wrap without
        // using up a cycle.
        seq.commandIndex = 0;
        bits |= kCycleWrapped;
    }
    if (seq.cyclesLeft == 0) {
        bits |= kProgramDone;
    } else if (bits & (kNextCommand | kCycleWrapped)) {
        const structCommand& entry = protocol[static_cast<size_t>(seq.commandIndex)];
        // Loaded only on entering a step while cycles remain, so plannedTime grows once per step
        // entered here, not once per iteration.
        seq.iterationsLeft = entry.iterations;
        seq.plannedTime += PeriodMs(entry.period);
    }
    return bits;
}

bool AcquisitionEngine::RepeatPossible() const
{
    // The step that "Repeat" takes again must be the one that produced the last record: not a
    // delay after it, nor the sample step behind the blank inserted before a sample-first
    // protocol.
    if (!LastRecordExists())
        return false;
    const Sequencer& previous = state_.previousSequencer;
    const Protocol& protocol = doc_.protocol;
    if (previous.commandIndex < 0 || previous.commandIndex >= static_cast<int64_t>(protocol.size()))
        return false;
    const int64_t code = protocol[static_cast<size_t>(previous.commandIndex)].code;
    if (code == CmdDelay)
        return false;
    return IsBlankLike(code) == LastRecordIsBlank();
}

// Moves only lastSample, not the stored records. Depth goes first: with both options set, the
// depth returns to its start and x and y stay.
void AcquisitionEngine::NewCycleBegins()
{
    if (doc_.depthInterruption) {
        state_.lastSample.SetDepth(doc_.depthStart);
        state_.sequencer.depthReset = 1;
    } else if (doc_.autoGrid) {
        state_.lastSample.SetXY(doc_.gridStartX, doc_.gridStartY);
    }
}

void AcquisitionEngine::ShowHardwareMessage(const std::u16string& text)
{
    dialogs_.MessageBox(text, u"HARDWARE ERROR", MB_ICONINFORMATION, MB_OK);
}

// Takes over the request and works in a fixed order: stop the timers, turn away replies that do
// not fit the state, end the run on a failed status, record, advance, then let ContinueAfterReply
// act on the bits. The timers stop even for a reply that is turned away.
void AcquisitionEngine::OnMeterReply(int64_t status, std::unique_ptr<MeasureRequest> request)
{
    host_.KillTimer(kReplyTimer);
    host_.KillTimer(kProgressTimer);
    Sequencer& seq = state_.sequencer;
    // A reply that comes in while a prompt is open, for example, finds kEnginePrompting here and
    // resets the engine instead of being recorded.
    if (seq.engineState != kEngineMeasuring && seq.engineState != kEngineStopping) {
        ResetEngine();
        return;
    }
    if (status != 0) {
        switch (status) {
        case 2:
            ShowHardwareMessage(u"The connected devices are being scanned. Please try again when "
                                u"the scan is complete.");
            break;
        case 3:
            ShowHardwareMessage(u"Connection to the meter has been lost. Please check all "
                                u"connections, and repeat scan (F5)");
            break;
        case 5:
            ShowHardwareMessage(
                u"The acquisition device is busy. Please take only one measurement at a time.");
            break;
        default: ShowHardwareMessage(ConnectionErrorText(status)); break;
        }
        state_.stopRequested = 1;
        seq.engineState = kEngineStopping;
        // A failed reply brings no reading, and the ones before it came back whole: the cycle
        // is corrected as one that ended here, its last reading named and corrected too.
        if (!state_.pendingList.empty())
            ProcessCycle();
        ResetEngine();
        return;
    }
    if (!state_.runActive || !request) {
        ResetEngine();
        return;
    }
    const bool recorded = RecordReading(*request);
    host_.Repaint(RepaintArea::TableAndGraph);
    // Must be read before the next line overwrites it. The copy in turn is made before
    // AdvanceProtocol, so it names the step that gave this reading, which is where Repeat returns.
    const int64_t previousState = state_.previousSequencer.engineState;
    state_.previousSequencer = seq;
    const int64_t cyclesBefore = seq.cyclesLeft;
    const int bits = AdvanceProtocol();
    // Only a wrap of the protocol begins a cycle; the blank inserted before a sample-first
    // protocol also takes one off cyclesLeft but begins nothing.
    if ((bits & kCycleWrapped) && seq.cyclesLeft != cyclesBefore && seq.cyclesLeft != 0)
        NewCycleBegins();
    // A run marked finished is closed by ContinueAfterReply unless one of the branches below sets
    // it back to measuring.
    if (seq.engineState == kEngineFinished || previousState == kEngineFinished) {
        if (!doc_.driftCorrection || LastRecordIsBlank()) {
            // No closing blank is needed here. With more than one cycle and more than one
            // iteration left, one cycle is given up and the run goes on: cyclesLeft 3 becomes 2.
            if (seq.cyclesLeft > 1 && seq.iterationsLeft > 1) {
                --seq.cyclesLeft;
                seq.engineState = kEngineMeasuring;
                state_.previousSequencer.engineState = kEngineMeasuring;
                state_.idPerRecordPossible = 1;
                if (doc_.depthInterruption) {
                    state_.lastSample.SetDepth(doc_.depthStart);
                    seq.depthReset = 1;
                }
            }
        } else if (IsBlankLike(doc_.protocol.back().code)) {
            // Drift correction is on and the last record is no blank, so the sequencer goes to the
            // protocol's last step to measure one before the run can end.
            const structCommand& last = doc_.protocol.back();
            state_.idPerRecordPossible = 0;
            seq.engineState = kEngineMeasuring;
            seq.commandIndex = static_cast<int64_t>(doc_.protocol.size()) - 1;
            seq.iterationsLeft = last.iterations;
            seq.plannedTime += PeriodMs(last.period);
            if (seq.cyclesLeft != 0)
                state_.previousSequencer.engineState = kEngineMeasuring;
        }
    }
    if (!state_.stopRequested && request->result != -1) {
        ShowHardwareMessage(ConnectionErrorText(0));
        seq.engineState = kEngineStopping;
    }
    // Comes after the finish handling so that a full store overrides a return to measuring.
    if (!recorded)
        seq.engineState = kEngineStopping; // the store is full
    // Set last, so that the flag agrees with the state that ContinueAfterReply is about to act on.
    state_.stopRequested = seq.engineState == kEngineStopping ? 1 : 0;
    // Freed first because the next call can sit in a prompt and issue a new request.
    request.reset();
    ContinueAfterReply(bits);
}

// The state chooses between ending the run and going on, and the bits tell whether a cycle closes
// first. On an ending, the repeat groups are resolved before the pending cycle is corrected, and
// the reset comes after both.
void AcquisitionEngine::ContinueAfterReply(int bits)
{
    Sequencer& seq = state_.sequencer;
    switch (seq.engineState) {
    case kEngineStopping:
    case kEngineFinished:
        if (rules_ && rules_->GroupsHaveMembers())
            rules_->ResolveRepeatsDialog(true);
        if (!state_.pendingList.empty())
            ProcessCycle();
        ResetEngine();
        if (doc_.autoGrid)
            state_.gridRestart = 1;
        host_.Repaint(RepaintArea::Whole);
        return;
    case kEngineMeasuring: {
        // kProgramDone can come without a wrap, as after the added final blank, so either bit
        // closes the cycle.
        if (bits & (kCycleWrapped | kProgramDone)) {
            state_.freshStart = 1;
            if (!state_.pendingList.empty())
                ProcessCycle();
            if (bits & kProgramDone)
                ResetEngine();
            host_.Repaint(RepaintArea::Whole);
        }
        if (bits & kProgramDone)
            return;
        // Marks the time a prompt is open, so that OnMeterReply does not record a reply arriving
        // then. Measuring is set again below once the command is out, which also replaces the
        // state that a Repeat restored.
        seq.engineState = kEnginePrompting;
        const uint64_t resetsBefore = resetCount_;
        if (!PromptBeforeCommand(-1)) {
            if (resetCount_ != resetsBefore)
                return; // stopped during the prompt; the stop processed the cycle
            // A single pending record is not corrected here, nor is a cycle whose freshStart was
            // cleared by a pause.
            if (state_.pendingList.size() > 1 && state_.freshStart)
                ProcessCycle();
            ResetEngine();
            return;
        }
        seq.engineState = kEngineMeasuring;
        // The repeat's own reply has not been handled yet, so lastRecord is still the reading
        // being repeated.
        if ((state_.namingMode & kNamingRepeatFirst) && !LastRecordIsBlank() && rules_)
            rules_->StartGroup();
        return;
    }
    default:
        ResetEngine();
        return;
    }
}
