#pragma once
// AcquisitionEngine: the report view's engine. It runs the report's protocol against the
// report's meter through the switchboard, one command at a time: prompt, issue, wait for the
// reply, record the reading, advance, and at every cycle's end hand the readings to the
// corrections. It never blocks while a reading is taken; everything happens in the handlers
// of the view's messages, commands and timers, on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/ButtonModel.h"
#include "acquisition/EngineState.h"
#include "meters/MeterInfoList.h"

class CCorvaneDoc;
class Dialogs;
class EngineHost;
class EngineRules;
struct Message;
struct MeasureRequest;
struct structCommand;

// The message that stops a run when the store has no free id left.
extern const char16_t* const kStoreFullText;
extern const char16_t* const kStoreFullCaption;

// Bits answered by AdvanceProtocol.
inline constexpr int kCycleWrapped = 1;
inline constexpr int kProgramDone = 2;
inline constexpr int kNextCommand = 4;

class AcquisitionEngine {
public:
    // Watchers for a host that reports progress (the command-line run prints them).
    struct Observer {
        // A reading was recorded; `stored` is false for a reading the pairing refused.
        std::function<void(const CMeasurement& record, bool stored)> reading;
        // A cycle was corrected: the records as the store now holds them.
        std::function<void(const std::vector<CMeasurement>& corrected)> cycleProcessed;
        // The engine was reset (a run ended or never started).
        std::function<void()> reset;
    };

    AcquisitionEngine(CCorvaneDoc& doc, EngineHost& host, Dialogs& dialogs);
    ~AcquisitionEngine();
    AcquisitionEngine(const AcquisitionEngine&) = delete;
    AcquisitionEngine& operator=(const AcquisitionEngine&) = delete;

    // The corrections, positions, names and repeats (not owned; must outlive the engine).
    void SetRules(EngineRules* rules) { rules_ = rules; }
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

    EngineState& State() { return state_; }
    const EngineState& State() const { return state_; }
    ButtonModel& Buttons() { return buttons_; }
    const ButtonModel& Buttons() const { return buttons_; }
    CCorvaneDoc& Doc() { return doc_; }
    Dialogs& UserDialogs() { return dialogs_; }
    EngineRules* Rules() { return rules_; }
    EngineHost& Host() { return host_; }
    // Asks the view to repaint itself.
    void RequestRepaint();

    // ---- Events of the view.
    // First showing: buttons, repeat groups, registration with the switchboard.
    void OnFirstShow();
    // A window message to the view; answers 1 when the engine handled it.
    int64_t HandleMessage(Message& message);
    void OnScanState(int64_t boardState, const MeterInfoList* list);
    void OnMeterReply(int64_t status, std::unique_ptr<MeasureRequest> request);
    void OnMeterInfo(const structMeterInfo* info);
    void OnTimer(int id);
    // Button commands 1078, 1079, 1179; answers false for other ids.
    bool OnCommand(int id);
    // The view's window is being destroyed.
    void OnDestroy();

    // ---- Operations.
    void StartMeasurement();
    void StartSingleCycle();
    void StartRun();
    void ResetEngine();
    bool PromptBeforeCommand(int64_t code);
    void IssueCommand(int64_t code, const structCommand& entry);
    // False when the store is full and the reading could not be stored (a message was shown).
    bool RecordReading(const MeasureRequest& request);
    int AdvanceProtocol();
    void StopMeasurement();
    void AbortAcquisition();
    void ProcessCycle();
    // A cycle kept by the pause for repeats that will not be resumed (the view closes, the
    // command-line run ends): its readings are corrected as they stand.
    bool HasKeptCycle() const;
    void ProcessKeptCycle();
    // Records deleted by the user leave the current cycle: the corrections neither ask about
    // them nor write them back, and a later reading that reuses an id is not mistaken for one.
    void DropFromCycle(const std::vector<int64_t>& ids);
    void DropAllSamplesFromCycle();
    // Start button label and single-cycle button from meterIndex and meterInfo.
    void ApplyLabelRule();

    // ---- Prompts (Prompts.cpp) and frequency pairing (FrequencyPairing.cpp).
    int StepPrompt(int64_t code, const structCommand& entry);
    int BlankPrompt(int64_t family, bool askId, bool repeatAllowed);
    int SamplePrompt(const std::u16string& text, bool askId);
    bool FrequencyPrompt(int64_t code, const structCommand& entry);
    // The 10 s wait after a frequency switch; false when ESC ended it early.
    bool StabilisingDelay();
    // Length of each of the delay's 100 waits (100 ms; tests shorten it).
    void SetStabilisingStepMs(int64_t ms) { stabilisingStepMs_ = ms; }
    bool PairFrequency(CMeasurement& record);
    // " \r\nPrevious measurement: <raw value and unit> (blank|sample)".
    std::u16string PreviousMeasurementLine() const;
    // The engine's text question (the next-measurement dialog with an ID box): 1 OK.
    int AskTextQuestion(const std::u16string& question, std::u16string& answer);

    // ---- Rules of the engine as pure functions.
    // A protocol entry's period in whole milliseconds (0 for NaN or negative periods, at most
    // 2^31 - 1).
    static int64_t PeriodMs(double periodMs);
    // Reply time-out: 2 x (integer part of 1.5 x period + 1000) ms.
    static int64_t ReplyTimeoutMs(double periodMs);
    // Progress tick: 25 ms when the period (as an integer) is below 500 ms, else 50 ms.
    static int64_t ProgressTickMs(double periodMs);
    // Resolution exponent of a reading by sensor kind; 0 means "leave it unchanged".
    static int ResolutionExponentFor(int64_t sensorKind);

private:
    void SetStartLabel(const std::u16string& label, bool enabled);
    bool DriftCheckReport() const;
    bool LastRecordExists() const { return state_.lastRecord.protocolCode != -1; }
    bool LastRecordIsBlank() const;
    void ShowHardwareMessage(const std::u16string& text);
    void ContinueAfterReply(int advanceBits);
    void NewCycleBegins();
    void ShowReplyTimeout();
    void MoveNamingModeForRepeat();
    // "Repeat" is offered only when the step it takes again produced the last record.
    bool RepeatPossible() const;
    // The abort path's processing: the last reading is excluded, the others are corrected.
    void ProcessAbortedCycle();
    void RefreshLastFromStore();

    CCorvaneDoc& doc_;
    EngineHost& host_;
    Dialogs& dialogs_;
    EngineRules* rules_ = nullptr;
    Observer observer_;
    EngineState state_;
    ButtonModel buttons_;
    int64_t stabilisingStepMs_ = 100;
    // Counts resets, so that a prompt can tell that Stop ended the run while it was open.
    uint64_t resetCount_ = 0;
};
