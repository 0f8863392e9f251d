// Turning a meter's reply into a record: relative to the last blank, in the report's unit,
// named, positioned and stored.
#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineRules.h"
#include "meters/MeasureRequest.h"
#include "report/CorvaneDoc.h"

void AcquisitionEngine::RecordReading(const MeasureRequest& request)
{
    if (request.command == MeasureRequest::kDelay || request.measurements.empty())
        return;
    Sequencer& seq = state_.sequencer;
    CMeasurement record = request.measurements.back();

    CGreat factor(1);
    int64_t unit = 0;
    if (state_.meterInfo.family != 1) {
        if (physicalQuantity == 1) {
            factor = CGreat(1.5121357037e-4);
        } else if (physicalQuantity == 2) {
            unit = 3;
        } else {
            unit = -1;
        }
    }
    const bool blank = request.command >= 100 && request.command <= 199;
    const CGreat reading = record.rawValue;

    CGreat value = CGreat(reading).Subtract(seq.lastBlankReading).Divide(factor);
    const int exponent = ResolutionExponentFor(doc_.sensorKind);
    if (exponent != 0)
        value.resolutionExponent = exponent;
    // A record carries the report's sensor kind; without it no measured record would pass its
    // validity check.
    record.sensor = doc_.sensorKind;
    record.SetRawValue(value, physicalQuantity, unit, 0);

    bool stored = true;
    if (record.protocolCode < 100) {
        record.measurementId = doc_.store.NextFreeId();
        if (doc_.fdCalculation)
            stored = PairFrequency(record);
        else if (rules_)
            rules_->NameRecord(record);
        if (state_.namingMode & (kNamingRepeatFirst | kNamingRepeatMore))
            record.repeatOf = state_.lastRecord.repeatOf;
        if (rules_)
            rules_->NextPosition(record);
        if (stored) {
            record.measurementId = doc_.store.AddRecord(record);
            doc_.SetModified(true);
            if (state_.namingMode != kNamingNormal && !LastRecordIsBlank() && rules_) {
                rules_->JoinGroup(record);
                doc_.store.Lookup(record.measurementId, record);
            }
        }
        state_.lastSample = record;
    }
    if (stored)
        state_.pendingList.push_back(record);
    state_.lastRecord = record;
    state_.lastRecord.SetRawValue(value, physicalQuantity, unit, 0);
    if (physicalQuantity != 2 && blank)
        seq.lastBlankReading = reading;
    if (observer_.reading)
        observer_.reading(record, stored);
}
