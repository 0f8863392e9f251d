/*
 * Turns the values of a manual entry form into a measurement and adds it to the report's store.
 * The report's specific correction decides whether a sample value is wanted: the row, the check
 * and the follow-up question all depend on it. The question's answer has to be put into the form
 * before the record is built, because the record takes its sample value and correction factor from
 * there. Only the final step changes the report.
 */
#include "acquisition/ManualEntry.h"

#include "acquisition/Corrections.h"
#include "core/Measurement.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"

namespace
{

// This is a range test, so it depends on the order of the enumerators from SpecificMass to
// SpecificHeight.
bool HasSpecificCorrection(const CCorvaneDoc& doc)
{
    return doc.specificKind >= SpecificMass && doc.specificKind <= SpecificHeight;
}

} // namespace

ManualEntrySampleRow ManualEntrySampleRowFor(const CCorvaneDoc& doc)
{
    ManualEntrySampleRow row;
    if (!HasSpecificCorrection(doc))
        return row;
    row.enabled = true;
    row.label = ConstantValueLabel(doc.specificKind) + u":";
    row.initial = 0.0;
    return row;
}

bool ManualEntryNeedsSampleValue(const CCorvaneDoc& doc, const ManualEntryForm& form)
{
    // The negated comparison also catches NaN, besides 0 and the form's default of -1.
    return HasSpecificCorrection(doc) && !(form.sampleValue > 0.0);
}

NumberQuestion ManualEntrySampleQuestion(const CCorvaneDoc& doc)
{
    NumberQuestion question;
    question.question = SampleValueError(doc.specificKind);
    question.label = SampleValuePrompt(doc.specificKind) + u":";
    question.limitsApply = true;
    const double reference = doc.specificReference.ToDouble();
    if (doc.specificKind == SpecificMass) {
        // The container's mass up to the largest 32-bit count.
        question.lowerLimit = reference;
        question.upperLimit = 4294967295.0;
    } else {
        // For the other kinds the reference is the upper limit instead: a reference of 10 gives
        // limits of 0 and 10.
        question.lowerLimit = 0.0;
        question.upperLimit = reference;
    }
    return question;
}

CMeasurement ManualEntryRecord(const CCorvaneDoc& doc, const ManualEntryForm& form)
{
    CMeasurement record;
    record.SetRawValue(CGreat(form.valueSI), 1, 0, 0);
    record.sampleId = form.sampleId;
    record.comment = form.comment;
    record.SetXY(CGreat(form.x), CGreat(form.y));
    record.SetDepth(CGreat(form.depth));
    record.timestamp = form.time;
    // Manual times are kept to the whole second.
    record.timestamp.milliseconds = 0;
    const CGreat sample(form.sampleValue);
    record.SetSampleInfo(doc.specificReference, sample, doc.specificKind);
    // The factor is computed from the same kind, reference and sample value as stored just above,
    // so the record's sample information and its correction agree.
    record.SetCorrectionFactor(
        SpecificFactor(doc.specificKind, doc.specificReference, sample, doc.constantSampleValue));
    return record;
}

int64_t RecordManualEntry(CCorvaneDoc& doc, const ManualEntryForm& form)
{
    doc.SetModified(true);
    return doc.store.AddRecord(ManualEntryRecord(doc, form));
}
