#pragma once
// Corrections of a finished cycle: drift of the meter between the surrounding blanks, the
// empty container, and the sample's quantity (mass, volume, core diameter or fill height).
// With the frequency-dependent calculation the low/high-frequency pairs are corrected
// together and a third record with the frequency dependence in percent is added.
//
// Every corrected record ends as value = (raw + correctionOffset) x correctionFactor, with
// offset = drift + the report's (negated) container susceptibility and factor = the specific
// factor.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Great.h"
#include "core/Measurement.h"

class CCorvaneDoc;
class Dialogs;
struct EngineState;
struct SystemTime;

// Blank difference above which a large drift ratio is reported, and that ratio in percent.
inline constexpr double kDriftBlankLimit = 1e-4;
inline constexpr int kDriftRatioLimit = 25;

// The blanks around one reading of a list (blanks are the blank-like codes 100..199; samples
// the sample-like codes, so time-period samples, which carry 2, stay untouched). A blank that is not found is
// an empty record with raw value 0 taken at 00:00:00.000 of the reading's own day.
struct BlankPair {
    CMeasurement previous;
    CMeasurement next;
    bool previousFound = false;
    bool nextFound = false;
    bool BothFound() const { return previousFound && nextFound; }
};
// Searches backwards and forwards from list[index]; a search stops without result at the
// first reading that is not a blank and whose frequency differs from the start's.
BlankPair FindBlanks(const std::vector<CMeasurement>& list, std::size_t index);

// Milliseconds since midnight of a timestamp's own day.
int64_t TimeOfDayMs(const SystemTime& t);

// The three times of a drift interpolation on one scale: milliseconds of the full date and
// time, so that a cycle spanning midnight keeps its order. Falls back to the time of day when
// one of them is not a calendar time.
struct DriftTimes {
    int64_t previousBlank = 0;
    int64_t nextBlank = 0;
    int64_t sample = 0;
};
DriftTimes DriftTimesOf(const SystemTime& previousBlank, const SystemTime& nextBlank,
                        const SystemTime& sample);

// -(raw(next) x (t(S) - t(B1)) / (t(B2) - t(B1))); a zero interval gives 0.
CGreat InterpolatedDrift(const CGreat& nextBlankRaw, const DriftTimes& times);

// Factor of a specific correction: kind 1 mass (V, R in g; constantSampleValue is the sample
// volume in ml), 2 volume, 3 diameter, 4 height; any other kind gives 1.
CGreat SpecificFactor(int64_t kind, const CGreat& reference, const CGreat& sampleValue,
                      const CGreat& constantSampleValue);

// The record of the frequency dependence of a corrected LF/HF pair (not yet stored; its
// timestamp is FdTimestamp of the pair's two).
CMeasurement FdRecord(const CMeasurement& lf, const CMeasurement& hf);

// Timestamp of the frequency-dependence record: the later of the two (the low-frequency one
// when equal; a year below 1900 counts as earliest), 2 ms later.
SystemTime FdTimestamp(const SystemTime& lf, const SystemTime& hf);

// The corrections of the report view's current cycle. Holds references only; cheap to make.
class Corrections
{
public:
    Corrections(CCorvaneDoc& doc, EngineState& state, Dialogs& dialogs)
        : doc_(doc), state_(state), dialogs_(dialogs)
    {
    }

    // Corrects the state's pendingList (the frequency-dependent variant when the report asks
    // for it) and answers the blank that closed the cycle, or an empty record when there is
    // none. The caller empties pendingList and keeps that blank for the next cycle.
    CMeasurement ProcessCycle();
    CMeasurement CorrectCycle();
    CMeasurement CorrectCycleFd();

    // Drift offset of `sample` between two blanks; may show the drift warning (once a run).
    CGreat DriftAt(const CMeasurement& previousBlank, const CMeasurement& nextBlank,
                   const CMeasurement& sample);

    // Asks for (or takes the constant) sample value, sets the correction factor and the
    // sample information of `record`.
    void ApplySpecific(CMeasurement& record);

private:
    void ShowMissingBlankError();
    // The stored record of the sample at list[index]; false when it was deleted during the
    // cycle or a later reading of the list reuses its id.
    bool LiveSample(std::size_t index, CMeasurement& stored) const;
    // The final name, given only while the record still carries its temporary name.
    void ApplyFinalName(CMeasurement& record);

    CCorvaneDoc& doc_;
    EngineState& state_;
    Dialogs& dialogs_;
};
