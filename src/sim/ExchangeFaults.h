#pragma once
// Faults at the steps of an exchange with a simulated meter. A step is one crossing of the
// line: a command the program sends, the meter's answer to it, a data block, the program's
// answer to that block. At the Nth time a step happens its bytes are dropped, one of them is
// corrupted, they come after the step's time-out, or the meter goes away part-way (its pty
// hangs up, its USB device is removed) and comes back a little later, as a cable pulled and
// plugged in again. corvane-sim and corvane --simulate take them as --fault STEP:KIND[:N].
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class StepFaultKind { Drop, Corrupt, Late, Disconnect };

struct StepFault {
    std::string step;
    StepFaultKind kind = StepFaultKind::Drop;
    int64_t occurrence = 1; // the Nth time the step happens, 1 = the first
};

// A device's step faults with its own count of every step it went through.
class StepFaults {
public:
    void Add(const StepFault& fault) { faults_.push_back(fault); }
    bool Empty() const { return faults_.empty(); }
    // Counts one more occurrence of `step`; the fault that hits this occurrence, if any.
    std::optional<StepFaultKind> Next(const std::string& step);
    // How often `step` happened so far.
    int64_t Seen(const std::string& step) const;

private:
    std::vector<StepFault> faults_;
    std::map<std::string, int64_t> seen_;
};

// The steps of the Ozzel meter: "ozzel-identify" (the first "TMR" after the meter is switched
// or plugged on, with its reading), "ozzel-tmr" (every later "TMR"), "ozzel-reading" (its
// answer) and "ozzel-zero" ("ZR").
const std::vector<std::string>& OzzelSteps();
// The steps of the multi-frequency meter: "pryne-EXCHANGE-PART" for the exchanges hello, info,
// status, measure, config, uart-read and uart-write; the parts command and ack, and for info,
// measure and uart-read also data (the data block) and answer (the program's answer to it).
const std::vector<std::string>& PryneSteps();
const char* StepFaultKindName(StepFaultKind kind);

// True when `text` names a step fault (it starts with a step's family: "ozzel-" or "pryne-").
bool IsStepFaultText(const std::string& text);
// Parses STEP:KIND[:N] (KIND: drop, corrupt, late, disconnect; N from 1, default 1).
bool ParseStepFault(const std::string& text, StepFault& fault, std::string& error);
// Takes one --fault value that names a step: into `ozzel` or `pryne` by the step's family.
// 1 taken, 0 not a step fault, -1 a bad one (`error` says why).
int ApplyStepFaultOption(const std::string& text, StepFaults& ozzel, StepFaults& pryne, std::string& error);

// The --help lines of the step faults (each ends with "\n").
extern const char* const kStepFaultUsage;

// How long a meter that a step fault disconnected stays away before it is plugged in again.
inline constexpr std::chrono::milliseconds kStepFaultReplugDelay{2000};
