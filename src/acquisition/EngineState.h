#pragma once
// EngineState: everything the report view keeps about acquisition between messages: the
// selected meter, the run's position in the protocol, the readings of the current cycle, the
// naming and prompt state, the grid walk and the repeat groups. Plain data; the engine, the
// corrections, the positions, the names and the repeats all work on one instance.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/MeterInfo.h"

// engineState values.
enum EngineStateCode : int64_t {
    kEngineIdle = 0,
    kEngineStopping = 1,
    kEnginePrompting = 2,
    kEngineMeasuring = 3,
    kEngineFinished = 4,
};

// meterIndex values that are not list positions.
inline constexpr int64_t kNoMeter = -1;
inline constexpr int64_t kManualEntry = -2;

// namingMode bits.
inline constexpr uint32_t kNamingNormal = 0x20;
inline constexpr uint32_t kNamingRepeatFirst = 0x40; // next reading starts a repeat group
inline constexpr uint32_t kNamingRepeatMore = 0x80;  // a repeat series goes on
inline constexpr uint32_t kNamingPaused = 0x100;     // run paused to resolve repeats

// The run's position in the protocol.
struct Sequencer {
    CGreat lastBlankReading{0};
    int64_t currentCommand = -1;
    int64_t commandIndex = 0;
    int64_t iterationsLeft = 0;
    int64_t cyclesLeft = 0;
    int64_t tickCount = 0;
    int64_t engineState = kEngineIdle;
    int64_t plannedTime = 0;
    uint8_t singleCycle = 0;
    uint8_t depthReset = 0;
};

// An empty record, as lastRecord and lastSample are before the first reading (protocolCode -1).
inline CMeasurement EmptyRecord()
{
    return CMeasurement{};
}

struct EngineState {
    int64_t meterIndex = kNoMeter;
    structMeterInfo meterInfo;

    Sequencer sequencer;
    Sequencer previousSequencer;

    std::vector<CMeasurement> pendingList; // this cycle's readings, in acquisition order
    CMeasurement lastRecord;               // most recent reading of any kind
    CMeasurement lastSample;               // most recent sample reading

    uint8_t runActive = 0;
    uint8_t stopRequested = 0;
    uint8_t freshStart = 1;
    uint8_t driftWarningsEnabled = 1;
    uint8_t extraBlankPending = 0;

    // Names and prompts.
    std::u16string baseName;
    uint32_t namingMode = kNamingNormal;
    uint8_t askIdNext = 1;
    uint8_t idForAllRecords = 0;
    uint8_t idPerRecordPossible = 0;
    int64_t driftCounter = 0;
    uint8_t driftPromptShown = 0;

    // Grid walk (the depth restart flag is sequencer.depthReset).
    CGreat lastGridX{0};
    CGreat lastGridY{0};
    int32_t gridColumn = 0;
    int32_t gridRow = 0;
    uint8_t gridRestart = 0;

    // Repeat groups: group key (id of the first record) -> member ids in order.
    std::map<int64_t, std::vector<int64_t>> repeatGroups;

    // Shorthands for the sequencer fields the other parts read most.
    int64_t& engineState() { return sequencer.engineState; }
    int64_t engineState() const { return sequencer.engineState; }
    uint8_t& depthReset() { return sequencer.depthReset; }
};
