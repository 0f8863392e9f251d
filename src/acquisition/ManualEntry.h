#pragma once
// Manual entry: the record a user types in for a report without a meter, and the rules of the
// form that types it (which the Qt dialog only renders).
#include <cstdint>
#include <string>

#include "core/Great.h"
#include "core/SystemTime.h"
#include "runtime/DialogRequests.h"

class CCorvaneDoc;
class CMeasurement;

struct ManualEntryForm {
    std::u16string sampleId;
    SystemTime time; // UTC
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;
    double valueSI = 0.0;    // magnetic susceptibility in SI
    double sampleValue = -1; // the sample-value box; -1 when the report has no specific correction
    std::u16string comment;
};

// The sample-value row: enabled only with a specific correction, then labelled with the
// correction's constant-value label and ":" and starting at 0.
struct ManualEntrySampleRow {
    bool enabled = false;
    std::u16string label;
    double initial = -1;
};
ManualEntrySampleRow ManualEntrySampleRowFor(const CCorvaneDoc& doc);

// Whether "Next" must ask for the sample value first (a specific correction and no value above 0),
// and the question it asks then.
bool ManualEntryNeedsSampleValue(const CCorvaneDoc& doc, const ManualEntryForm& form);
NumberQuestion ManualEntrySampleQuestion(const CCorvaneDoc& doc);

// The record "Next" adds: raw value as SI susceptibility, name, comment, position, time, the
// report's reference value and the sample value with the specific factor.
CMeasurement ManualEntryRecord(const CCorvaneDoc& doc, const ManualEntryForm& form);
// Adds it to the store and marks the report modified; the new record's id, or
// CMeasurementStore::kNoFreeId (0) when the store is full.
int64_t RecordManualEntry(CCorvaneDoc& doc, const ManualEntryForm& form);
