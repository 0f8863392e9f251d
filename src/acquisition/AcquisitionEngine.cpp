// The engine's life outside a run's replies: construction, the view's messages and commands,
// starting and resetting a run, stopping and aborting, cycle processing and the label rule.
#include "acquisition/AcquisitionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/EngineHost.h"
#include "acquisition/EngineRules.h"
#include "acquisition/ViewCommands.h"
#include "core/MeterTexts.h"
#include "core/Vocabulary.h"
#include "meters/MeasureRequest.h"
#include "report/CorvaneDoc.h"
#include "report/RunJournal.h"
#include "runtime/Dialogs.h"
#include "runtime/Message.h"

namespace {

constexpr const char16_t* kInUseText = u"The selected acquisition device seems to be in use!";
constexpr const char16_t* kHardwareCaption = u"HARDWARE ERROR";

} // namespace

// The document, host and dialogs are held by reference, so they must outlive the engine. The rules
// pointer stays null until SetRules is called, which is why its uses below test it first.
AcquisitionEngine::AcquisitionEngine(CCorvaneDoc& doc, EngineHost& host, Dialogs& dialogs)
    : doc_(doc), host_(host), dialogs_(dialogs)
{
    // Both records can be read before a first reading exists: StartRun hands lastSample.z to the
    // depth check, and LastRecordExists compares the code in lastRecord with -1.
    state_.lastRecord = EmptyRecord();
    state_.lastSample = EmptyRecord();
}

AcquisitionEngine::~AcquisitionEngine() = default;

namespace
{

// The longest period a protocol entry can have (a period read from a file is clamped to it).
constexpr double kLongestPeriodMs = 2147483647.0;

// A period as a number of milliseconds the arithmetic below can take: no NaN, no infinity,
// nothing negative, nothing above the longest period.
double BoundedPeriod(double periodMs)
{
    // Written as a negated test because any comparison with NaN is false: "periodMs <= 0.0" would
    // let NaN through to the integer casts below, where its result is undefined.
    if (!(periodMs > 0.0))
        return 0.0; // NaN, zero and negative periods
    return periodMs > kLongestPeriodMs ? kLongestPeriodMs : periodMs;
}

} // namespace

// The fraction is cut off, not rounded: 499.9 gives 499. Bounding the value first keeps the cast
// within what an integer can hold.
int64_t AcquisitionEngine::PeriodMs(double periodMs)
{
    return static_cast<int64_t>(BoundedPeriod(periodMs));
}

// A period of 333 ms gives 499.5, cut to 499, plus 1000, doubled: 2998 ms. A zero, negative or NaN
// period still waits 2000 ms, and the longest period gives 6442452940 ms.
int64_t AcquisitionEngine::ReplyTimeoutMs(double periodMs)
{
    // 64-bit: twice one and a half times the longest period does not fit in 32 bits.
    return 2 * (static_cast<int64_t>(std::trunc(1.5 * BoundedPeriod(periodMs))) + 1000);
}

// The comparison uses the truncated period, so 499.9 ms still ticks at 25 ms and 500 ms is the
// first to tick at 50.
int64_t AcquisitionEngine::ProgressTickMs(double periodMs)
{
    return PeriodMs(periodMs) < 500 ? 25 : 50;
}

int AcquisitionEngine::ResolutionExponentFor(int64_t sensorKind)
{
    switch (sensorKind) {
    case 1: return -4;
    case 2:
    case 7: return -8;
    case 5: return -6;
    case 3:
    case 4:
    case 6:
    case 8:
    case 9: return -5;
    default: return 0;
    }
}

void AcquisitionEngine::RequestRepaint()
{
    host_.Repaint(RepaintArea::Whole);
}

bool AcquisitionEngine::DriftCheckReport() const
{
    return doc_.reportFamily == ReportDriftCheck;
}

bool AcquisitionEngine::LastRecordIsBlank() const
{
    return IsBlankLike(state_.lastRecord.protocolCode);
}

void AcquisitionEngine::SetStartLabel(const std::u16string& label, bool enabled)
{
    buttons_.start.label = label;
    buttons_.start.enabled = enabled;
    buttons_.start.visible = true;
}

// The label is more than text: StartMeasurement compares it to decide what a press does. Manual
// entry is tested first, so it gets its own label whatever meterInfo.status says; otherwise a
// missing meter or a nonzero status turns the button into a request to select one.
void AcquisitionEngine::ApplyLabelRule()
{
    std::u16string label = kLabelStart;
    if (state_.meterIndex == kManualEntry)
        label = kLabelEnter;
    else if (state_.meterIndex == kNoMeter || state_.meterInfo.status != 0)
        label = kLabelSelectMeter;
    SetStartLabel(label, true);
    buttons_.UpdateSingleCycle();
}

// Start, Stop and the single cycle stay disabled here. Start becomes usable when OnScanState runs
// ApplyLabelRule.
void AcquisitionEngine::OnFirstShow()
{
    buttons_.deleteSelected.visible = true;
    buttons_.deleteAll.visible = true;
    buttons_.start.visible = true;
    buttons_.deleteSelected.enabled = false;
    buttons_.start.enabled = false;
    buttons_.stop.enabled = false;
    buttons_.singleCycle.enabled = false;
    buttons_.deleteAll.enabled = !doc_.store.IsEmpty();
    doc_.SetAllSelected(false);
    if (rules_)
        rules_->RebuildGroups();
    host_.Repaint(RepaintArea::Whole);
    // Posted instead of shown, so HandleMessage opens the box later and a modal dialog does not
    // hold up the registration below.
    if (doc_.fileCheckFailed)
        host_.PostToView(Message(ReportViewMsg::WM_VIEW_LOAD_ERROR));
    if (!host_.HasSwitchboard()) {
        dialogs_.MessageBox(u"Switch Board not Found. Please Contact the software support team "
                            u"immediatly.",
                            u"THREAD MANAGEMENT ERROR:", MB_ICONERROR, MB_OK);
        return;
    }
    host_.PostToSwitchboard(
        Message(SwitchboardMsg::WM_SB_REGISTER_VIEW, 0, host_.ViewWindow().Word()));
}

int64_t AcquisitionEngine::HandleMessage(Message& message)
{
    switch (message.id.As<ReportViewMsg>()) {
    case ReportViewMsg::WM_SCAN_STATE: {
        // The local snapshot keeps the list alive while OnScanState works with the plain pointer,
        // which may be null.
        MeterInfoSnapshot list = message.payload.Shared<MeterInfoList>();
        OnScanState(message.w, list.get());
        return 1;
    }
    case ReportViewMsg::WM_METER_REPLY:
        OnMeterReply(LowWord(message.w), message.payload.Take<MeasureRequest>());
        return 1;
    case ReportViewMsg::WM_METER_INFO: {
        // A payload the message owns is taken over and freed at the end of this block. Otherwise
        // Get supplies a pointer that is not owned here; OnMeterInfo accepts null.
        auto info = message.payload.Take<structMeterInfo>();
        OnMeterInfo(info ? info.get() : message.payload.Get<structMeterInfo>());
        return 1;
    }
    case ReportViewMsg::WM_VIEW_VIDEO_MEMORY:
        dialogs_.MessageBox(u"The system's video memory limit has been reached! If you are "
                            u"currently using the zoom function, please select a smaller zoom "
                            u"area and try again.",
                            u"Video memory failure!", MB_ICONNONE, MB_OK);
        return 1;
    case ReportViewMsg::WM_VIEW_LOAD_ERROR:
        dialogs_.MessageBox(u"There was an error, while reading the file. The current data "
                            u"and/or settings may not be accurate!",
                            u"ARCHIVE LOAD ERROR!", MB_ICONNONE, MB_OK);
        return 1;
    case ReportViewMsg::WM_VIEW_SAVE_ERROR:
        dialogs_.MessageBox(u"There was an error, while trying to save the file!", u"File error!",
                            MB_ICONNONE, MB_OK);
        return 1;
    case ReportViewMsg::WM_VIEW_JOURNAL_ERROR:
        dialogs_.MessageBox(JournalErrorText(doc_), kJournalErrorTitle, MB_ICONWARNING, MB_OK);
        return 1;
    case ReportViewMsg::WM_VIEW_REFRESH:
        host_.Repaint(RepaintArea::Whole);
        return 1;
    default:
        return 0;
    }
}

void AcquisitionEngine::OnScanState(int64_t boardState, const MeterInfoList* list)
{
    if (state_.runActive) {
        // A rescan ends the run; its readings are corrected as when a request times out. The
        // reply still outstanding (or its time-out) resets the engine.
        state_.runActive = 0;
        state_.stopRequested = 1;
        ProcessAbortedCycle();
    }
    // The engine starts from "no meter", and a meter is set only when a case below matches. A
    // board state other than 1, a null list, a negative stored index or one past the end (index 3
    // in a list of 3) therefore all leave the label asking for a selection.
    state_.meterIndex = kNoMeter;
    state_.sequencer.engineState = kEngineIdle;
    if (doc_.meterName == u"Manual Entry") {
        state_.meterIndex = kManualEntry;
    } else if (boardState == 1 && doc_.storedMeterIndex >= 0 && list) {
        // The stored index names the report's meter in the list that came with the message.
        const int64_t index = doc_.storedMeterIndex;
        if (index < static_cast<int64_t>(list->size())) {
            state_.meterInfo = (*list)[static_cast<size_t>(index)];
            state_.meterIndex = index;
        }
    }
    ApplyLabelRule();
    host_.Repaint(RepaintArea::Buttons);
}

// Only the status is taken over; the rest of meterInfo still describes the meter found by the
// scan. Null leaves the last known status in place.
void AcquisitionEngine::OnMeterInfo(const structMeterInfo* info)
{
    if (info)
        state_.meterInfo.status = info->status;
}

void AcquisitionEngine::OnTimer(int id)
{
    if (id == kProgressTimer) {
        ++state_.sequencer.tickCount;
        host_.Repaint(RepaintArea::Buttons);
    } else if (id == kReplyTimer) {
        // The abort comes before the message box because it kills both timers, so neither can fire
        // again while the box is open. The reset leaves meterInfo alone, so the text can still
        // report the last status.
        AbortAcquisition();
        ShowReplyTimeout();
    }
}

void AcquisitionEngine::ShowReplyTimeout()
{
    const int64_t status = state_.meterInfo.status;
    char hex[32];
    // The status is printed as an unsigned 64-bit value: -1 becomes sixteen F digits, which fit
    // the buffer with room for the terminator.
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(status));
    std::u16string text = u"The meter has failed to respond to the last measurement request.\n"
                          u"Make sure that the sensor is still connected to the PC.";
    text += u" Last reported status: ";
    // The text lookup is given the status plus 50, while the hex digits show the status itself:
    // status 0 looks up 50 and prints 0.
    text += MeterStatusText(status + 50);
    text += u" (";
    for (const char* p = hex; *p; ++p)
        text += static_cast<char16_t>(*p);
    text += u")";
    dialogs_.MessageBox(text, u"ACQUISITION ERROR!", MB_ICONERROR, MB_OK);
}

bool AcquisitionEngine::OnCommand(int id)
{
    switch (id) {
    case kCmdStart: StartMeasurement(); return true;
    case kCmdSingleCycle: StartSingleCycle(); return true;
    case kCmdStop: StopMeasurement(); return true;
    default: return false;
    }
}

// An active run loses its last reading through the abort path, while a cycle kept by a pause is
// corrected whole. Both paths use the host, so it must still be usable at this point.
void AcquisitionEngine::OnDestroy()
{
    if (state_.runActive)
        AbortAcquisition();
    else
        ProcessKeptCycle();
}

void AcquisitionEngine::StartMeasurement()
{
    // Labels other than these three, such as the ones shown while stopping or processing, make a
    // press do nothing.
    const std::u16string label = buttons_.start.label;
    if (label == kLabelStart || label == kLabelEnter) {
        buttons_.start.enabled = false;
        buttons_.singleCycle.enabled = false;
        state_.sequencer.singleCycle = 0;
        state_.sequencer.plannedTime = 0;
        StartRun();
    } else if (label == kLabelSelectMeter) {
        ViewCommands(*this).MeterSelection();
    }
}

void AcquisitionEngine::StartSingleCycle()
{
    buttons_.singleCycle.enabled = false;
    buttons_.start.enabled = false;
    // Must be set before StartRun, since ResetEngine reads it to choose between one cycle and the
    // document's number of cycles.
    state_.sequencer.singleCycle = 1;
    StartRun();
}

void AcquisitionEngine::StartRun()
{
    Sequencer& seq = state_.sequencer;
    if (state_.meterIndex != kManualEntry && !host_.IsMeterUsable(state_.meterIndex)) {
        dialogs_.MessageBox(kInUseText, kHardwareCaption, MB_ICONINFORMATION, MB_OK);
        SetStartLabel(kLabelStart, true);
        buttons_.stop.enabled = false;
        buttons_.stop.visible = false;
        buttons_.UpdateSingleCycle();
        state_.stopRequested = 1;
        return;
    }
    // Manual entry ends here: no protocol is run, no meter is reserved and the engine state does
    // not change.
    if (state_.meterIndex == kManualEntry) {
        dialogs_.ManualEntry();
        buttons_.start.enabled = true;
        host_.Repaint(RepaintArea::Whole);
        return;
    }
    // With no records stored there is no paused cycle to go on with, so ResetEngine is made to
    // rewind the protocol.
    if (doc_.store.IsEmpty())
        state_.freshStart = 1;
    if (doc_.depthInterruption && rules_ && rules_->DepthLimitReached(state_.lastSample.z)) {
        const DialogAnswer answer = dialogs_.MessageBox(
            u"The program has reached its pre-set maximum depth limit. \r\nClick 'Yes' to reset "
            u"the depth and start a new program (e.g. when a different sample is to be used) "
            u"\r\n Or \r\nClick 'No' to increase the current depth limit, before you "
            u"continue.\r\n",
            u"MAX DEPTH REACHED", MB_ICONQUESTION, MB_YESNOCANCEL);
        if (answer == IDYES) {
            // Changes the last sample itself, because its position is the base from which the
            // following positions are worked out.
            state_.lastSample.SetDepth(doc_.depthStart);
            seq.depthReset = 1;
        } else if (answer == IDNO) {
            ViewCommands(*this).PositionSettings();
            seq.depthReset = 0;
        } else {
            // Nothing starts; the buttons come back as they were before the press.
            buttons_.start.enabled = true;
            buttons_.UpdateSingleCycle();
            return;
        }
    }
    // Must stand before ResetEngine, which would set a measuring or stopping engine to idle and
    // hide that a run is under way.
    if (seq.engineState != kEngineIdle)
        return;
    if (doc_.protocol.empty()) {
        dialogs_.MessageBox(u"No valid measurement protocol has been defined. Before continuing, "
                            u"please select 'Meas. Protocol...' in the 'Settings' menu in order to "
                            u"create a valid protocol.",
                            u"MEASUREMENT PROTOCOL ERROR:", MB_ICONERROR, MB_OK);
        buttons_.start.enabled = true;
        return;
    }
    ResetEngine();
    // Reserving has to follow ResetEngine, which posts a release for the same meter; in the other
    // order the release would come after the reservation.
    host_.PostToSwitchboard(Message(SwitchboardMsg::WM_SB_RESERVE_METER, state_.meterIndex,
                                    host_.ViewWindow().Word()));
    // Iterations are added up, not entries: one sample entry with 3 iterations sets the flag, one
    // with a single iteration does not.
    int64_t sampleIterations = 0;
    for (const structCommand& entry : doc_.protocol)
        if (IsSampleLike(entry.code))
            sampleIterations += entry.iterations;
    state_.idPerRecordPossible = sampleIterations > 1 ? 1 : 0;
    int64_t first = -1;
    // A run resumed after the pause for repeats goes on at its step with its blank.
    if (state_.freshStart && doc_.protocol.front().code >= 200) {
        // A protocol opening with a code of 200 or more gets a command 100 put in front of it.
        // Both counters gain one for this extra reading: 3 iterations in 5 cycles start as 4 and
        // 6. This must follow ResetEngine, which clears the flag and sets the counters.
        state_.extraBlankPending = 1;
        ++seq.iterationsLeft;
        ++seq.cyclesLeft;
        first = 100;
    }
    // Stop can be pressed while the prompt is open. The engine is still idle then, so
    // StopMeasurement aborts and resets at once, raising the count. Comparing counts tells that
    // case from a declined prompt, which still needs its own reset to release the meter.
    const uint64_t resetsBefore = resetCount_;
    if (PromptBeforeCommand(first)) {
        seq.engineState = kEngineMeasuring;
        state_.runActive = 1;
        state_.stopRequested = 0;
    } else {
        if (resetCount_ != resetsBefore)
            return; // stopped while the first prompt was open
        ResetEngine();
    }
    buttons_.stop.visible = true;
    buttons_.stop.enabled = true;
    buttons_.UpdateSingleCycle();
}

// The protocol is rewound only for a fresh start. Otherwise the pending readings, the step and the
// counters survive, which is what lets a run paused for repeats resume where it stood.
void AcquisitionEngine::ResetEngine()
{
    Sequencer& seq = state_.sequencer;
    ++resetCount_;
    state_.driftWarningsEnabled = 1;
    state_.runActive = 0;
    // A blank inserted before a declined first prompt must not swallow a later run's reading.
    state_.extraBlankPending = 0;
    seq.engineState = kEngineIdle;
    state_.previousSequencer.engineState = kEngineIdle;
    if (state_.freshStart) {
        state_.pendingList.clear();
        state_.baseName.clear();
        state_.askIdNext = 1;
        if (!doc_.protocol.empty()) {
            seq.lastBlankReading = CGreat(0);
            seq.currentCommand = -1;
            seq.commandIndex = 0;
            seq.iterationsLeft = doc_.protocol.front().iterations;
            seq.tickCount = 0;
            seq.cyclesLeft = seq.singleCycle ? 1 : doc_.cycles;
        }
    }
    SetStartLabel(kLabelStart, true);
    buttons_.stop.enabled = false;
    buttons_.stop.visible = false;
    buttons_.UpdateSingleCycle();
    if (state_.meterIndex != kNoMeter)
        host_.PostToSwitchboard(Message(SwitchboardMsg::WM_SB_RELEASE_METER, state_.meterIndex,
                                        host_.ViewWindow().Word()));
    host_.Repaint(RepaintArea::Whole);
    // Called last, so the observer finds the engine idle, the buttons restored and the release
    // already posted.
    if (observer_.reset)
        observer_.reset();
}

void AcquisitionEngine::StopMeasurement()
{
    buttons_.stop.enabled = false;
    // Saved because the next line overwrites it. If a reading is outstanding, the timers keep
    // running, so either the reply or the time-out ends the run.
    const int64_t was = state_.sequencer.engineState;
    state_.sequencer.engineState = kEngineStopping;
    buttons_.start.label = kLabelStopping;
    host_.Repaint(RepaintArea::Buttons);
    if (was == kEngineMeasuring)
        return; // the outstanding reply ends the run
    state_.stopRequested = 1;
    AbortAcquisition();
}

void AcquisitionEngine::AbortAcquisition()
{
    state_.runActive = 0;
    state_.stopRequested = 1;
    host_.KillTimer(kProgressTimer);
    host_.KillTimer(kReplyTimer);
    // The readings must be processed before the reset, which empties the pending list on a fresh
    // start.
    ProcessAbortedCycle();
    ResetEngine();
}

void AcquisitionEngine::ProcessAbortedCycle()
{
    // Without this test, back() on an empty list would be undefined.
    if (state_.pendingList.empty())
        return;
    state_.pendingList.back().entryState = -1;
    ProcessCycle();
}

// A list that holds just the closing blank put back by ProcessCycle does not count as a kept
// cycle; at least one sample is needed.
bool AcquisitionEngine::HasKeptCycle() const
{
    return !state_.runActive && !state_.freshStart &&
           std::any_of(state_.pendingList.begin(), state_.pendingList.end(),
                       [](const CMeasurement& m) { return IsSampleLike(m.protocolCode); });
}

void AcquisitionEngine::ProcessKeptCycle()
{
    if (!HasKeptCycle())
        return;
    // The run paused for repeats will not be resumed: its cycle is corrected as it stands and
    // the next run starts at the beginning of the protocol.
    ProcessCycle();
    // Cleared again because ProcessCycle may have put a closing blank back. With freshStart set, a
    // second call finds no kept cycle and does nothing.
    state_.pendingList.clear();
    state_.freshStart = 1;
    state_.namingMode = kNamingNormal;
    ApplyLabelRule();
}

void AcquisitionEngine::RefreshLastFromStore()
{
    // The corrections gave the cycle's records their final names and values; a repeat or the
    // previous-measurement line must see those, not the copies taken while recording. The
    // last sample keeps its position, which is the base of the position walk.
    CMeasurement stored;
    CMeasurement& last = state_.lastRecord;
    if (!LastRecordIsBlank() && last.measurementId > 0 && doc_.store.Lookup(last.measurementId, stored)) {
        // The code of the recorded copy is kept, since the tests for whether a last record exists
        // and whether it is a blank depend on it.
        stored.protocolCode = last.protocolCode;
        last = stored;
    }
    CMeasurement& sample = state_.lastSample;
    if (sample.measurementId > 0 && doc_.store.Lookup(sample.measurementId, stored)) {
        stored.protocolCode = sample.protocolCode;
        stored.x = sample.x;
        stored.y = sample.y;
        stored.z = sample.z;
        stored.gridIndex = sample.gridIndex;
        sample = stored;
    }
}

void AcquisitionEngine::ProcessCycle()
{
    buttons_.start.label = kLabelProcessing;
    host_.Repaint(RepaintArea::Buttons);
    std::optional<CMeasurement> closingBlank;
    if (rules_)
        closingBlank = rules_->CorrectCycle(doc_.fdCalculation != 0);
    if (observer_.cycleProcessed) {
        std::vector<CMeasurement> corrected;
        // Collected before the list is cleared, and read from the store to get the corrected
        // values. Blanks, readings without a positive id and records no longer in the store are
        // passed over: a blank, samples 7 and 8 and another blank report 7 and 8.
        for (const CMeasurement& m : state_.pendingList) {
            CMeasurement stored;
            if (m.measurementId > 0 && IsSampleLike(m.protocolCode) &&
                doc_.store.Lookup(m.measurementId, stored))
                corrected.push_back(stored);
        }
        observer_.cycleProcessed(corrected);
    }
    // The blank that closes this cycle becomes the first entry of the next one's list. Without
    // rules nothing is corrected and the list is simply emptied.
    state_.pendingList.clear();
    if (closingBlank)
        state_.pendingList.push_back(*closingBlank);
    RefreshLastFromStore();
}

void AcquisitionEngine::DropFromCycle(const std::vector<int64_t>& ids)
{
    // Entries that are not samples stay even if their id is listed. An empty id list removes
    // nothing.
    std::erase_if(state_.pendingList, [&](const CMeasurement& m) {
        return IsSampleLike(m.protocolCode) &&
               std::find(ids.begin(), ids.end(), m.measurementId) != ids.end();
    });
}

void AcquisitionEngine::DropAllSamplesFromCycle()
{
    // Blanks remain, so HasKeptCycle answers false afterwards and a paused run has no cycle left
    // to process.
    std::erase_if(state_.pendingList, [](const CMeasurement& m) { return IsSampleLike(m.protocolCode); });
}
