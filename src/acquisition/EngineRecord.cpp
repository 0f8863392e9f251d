// Turning a meter's reply into a record: relative to the last blank, in the report's unit,
// named, positioned and stored.
#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineRules.h"
#include "acquisition/ReadingUnit.h"
#include "meters/MeasureRequest.h"
#include "report/CorvaneDoc.h"
#include "runtime/Dialogs.h"

const char16_t* const kStoreFullText =
    u"The report holds as many measurements as it can store. The last reading could not be "
    u"recorded and the run has been stopped. Save the report and continue in a new one.";
const char16_t* const kStoreFullCaption = u"REPORT FULL";

bool AcquisitionEngine::RecordReading(const MeasureRequest& request)
{
    // A delay or an empty reply has nothing to record. It answers true because the caller takes
    // false as a full store and stops the run.
    if (request.command == MeasureRequest::kDelay || request.measurements.empty())
        return true;
    Sequencer& seq = state_.sequencer;
    CMeasurement record = request.measurements.back();

    const ReadingUnit unitRule = ReadingUnitFor(state_.meterInfo.family, physicalQuantity);
    const CGreat factor = unitRule.factor;
    const int64_t unit = unitRule.unit;
    const bool blank = request.command >= 100 && request.command <= 199;
    const CGreat reading = record.rawValue;

    // With a reading of 1.5, a last blank of 0.5 and a factor of 0.01, the record gets (1.5 - 0.5)
    // / 0.01 = 100.
    CGreat value = CGreat(reading).Subtract(seq.lastBlankReading).Divide(factor);
    const int exponent = ResolutionExponentFor(doc_.sensorKind);
    if (exponent != 0)
        value.resolutionExponent = exponent;
    // A record carries the report's sensor kind; without it no measured record would pass its
    // validity check.
    record.sensor = doc_.sensorKind;
    record.SetRawValue(value, physicalQuantity, unit, 0);

    bool stored = true;
    // Codes from 100 up get no id, name or place in the store, but they still join pendingList and
    // become lastRecord.
    if (record.protocolCode < 100) {
        record.measurementId = doc_.store.NextFreeId();
        if (doc_.fdCalculation)
            stored = PairFrequency(record);
        else if (rules_)
            rules_->NameRecord(record);
        if (state_.namingMode & (kNamingRepeatFirst | kNamingRepeatMore))
            record.repeatOf = state_.lastRecord.repeatOf;
        if (stored && rules_) {
            rules_->NextPosition(record);
        } else if (!stored) {
            // A refused reading takes no step of the depth or grid walk: it stays where the
            // last sample was.
            record.SetXY(state_.lastSample.x, state_.lastSample.y);
            record.SetDepth(state_.lastSample.z);
            record.gridIndex = state_.lastSample.gridIndex;
        }
        if (stored) {
            record.measurementId = doc_.store.AddRecord(record);
            // Leaves before pendingList, lastSample and lastRecord are touched, so they still
            // describe the reading before this one. OnMeterReply turns the false into
            // kEngineStopping.
            if (record.measurementId == CMeasurementStore::kNoFreeId) {
                dialogs_.MessageBox(kStoreFullText, kStoreFullCaption, MB_ICONERROR, MB_OK);
                return false;
            }
            doc_.SetModified(true);
            if (state_.namingMode != kNamingNormal && !LastRecordIsBlank() && rules_) {
                rules_->JoinGroup(record);
                // Reads the record back after the group call, so the copies kept below match the
                // stored one.
                doc_.store.Lookup(record.measurementId, record);
            }
        }
        state_.lastSample = record;
    }
    if (stored)
        state_.pendingList.push_back(record);
    state_.lastRecord = record;
    state_.lastRecord.SetRawValue(value, physicalQuantity, unit, 0);
    // The zero moves only after the blank's own value was computed against the previous one. If
    // the last blank was 0.50 and this one reads 0.52, its value comes from 0.02 and later
    // readings are taken against 0.52. The raw reading is needed here, as the record now holds the
    // converted value. Quantity 2 leaves the zero alone.
    if (physicalQuantity != 2 && blank)
        seq.lastBlankReading = reading;
    if (observer_.reading)
        observer_.reading(record, stored);
    return true;
}
