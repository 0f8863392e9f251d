#pragma once
// The measurement protocol: the entries of one cycle and the rules an entry and a whole
// protocol must satisfy, the automatic final blank that drift correction needs, and the
// default protocol of each report family.
#include <cstdint>
#include <vector>

#include "runtime/Dialogs.h"

// One protocol entry.
struct structCommand {
    int64_t code = 0;       // CommandCode: 99 delay, 100 blank, 200 sample, 201 LF, 202 HF
    int64_t iterations = 0; // repetitions within one cycle
    float period = 0.0f;    // measuring time or delay length in ms
    uint64_t spare = 0;     // 0 in every entry the program makes; not saved

    bool operator==(const structCommand&) const = default;
};

using Protocol = std::vector<structCommand>;

// The longest period the program times: the largest single-precision value not above
// 2^31 - 1 ms (about 24.8 days), so a period always fits a 32-bit millisecond count.
inline constexpr float kLongestPeriodMs = 2147483520.0f;

// Blank-like: 100 to 199 (the blank and the blanks carrying the physical quantity).
bool IsBlankLike(int64_t code);
// Sample-like: 200 to 299, or 1 and below.
bool IsSampleLike(int64_t code);

// Checks an entry before "Add" appends it: 1 accept, 0 refuse (a message has been shown).
// May show the one-shot blank-first note, which does not refuse.
int AddCheck(Dialogs& owner, const structCommand& entry, const Protocol& protocol, bool driftOn,
             bool fdOn);

// Checks a whole protocol: 1 valid, 0 invalid (a message has been shown). With drift
// correction on and no final blank, the protocol is completed with one and 0 is answered once,
// so the caller shows the completed protocol again.
int Validate(Dialogs& owner, Protocol& protocol, bool driftOn, bool fdOn);

// Appends a copy of the last blank-like entry (or a 1000 ms blank of one iteration) unless the
// protocol already ends in a blank. False for an empty protocol.
bool AppendFinalBlank(Protocol& protocol);

// Index of the last sample-like entry before position n, or -1.
int64_t PreviousSampleIndex(const Protocol& protocol, int64_t n);

// The readings of a whole run: the sum of all entries' iterations times cycles.
int64_t PlannedCount(const Protocol& protocol, int64_t cycles);

// Brings a cycle count from a dialog into range: below 0 becomes 1, above 2147483647 becomes
// 1000.
int64_t ClampCycles(int64_t cycles);

// What the wizard's measuring page knows when it builds a family's default protocol.
struct DefaultProtocolInput {
    int64_t reportFamily = 0;
    bool fdCalculation = false;
    bool driftCorrection = false;
    int64_t deviceFamily = -1; // family of the chosen meter; 2 = Pryne
    bool autoDepth = false;
    bool depthInterruption = false;
    double depthStart = 0.0;
    double depthIncrement = 0.0;
    double maxDepth = 0.0;
};

struct DefaultProtocol {
    Protocol entries;
    int64_t cycles = 1;
    bool protocolMode = true;
};

// The protocol a report family starts with.
DefaultProtocol DefaultProtocolFor(const DefaultProtocolInput& input);

// Number of samples of a depth survey: integer part of ((max - start) / increment) + 1 when
// both automatic depth and automatic interruption are on, otherwise 9999.
int64_t DefaultSampleCount(const DefaultProtocolInput& input);
