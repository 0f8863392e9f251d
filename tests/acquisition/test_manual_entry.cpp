// Manual entry's record and form rules: the raw value as SI susceptibility, the sample-value row
// and question only with a specific correction, the question's limits, and the factor.
#include <gtest/gtest.h>

#include "acquisition/Corrections.h"
#include "acquisition/ManualEntry.h"
#include "core/Measurement.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"

namespace
{

// Returns the form by value, so a test can alter its copy without touching the next one. No sample
// value is set here; the tests that depend on it set it themselves.
ManualEntryForm Form()
{
    ManualEntryForm form;
    form.sampleId = u"Typed 1";
    // The weekday sits third, before the day, as in the Windows SYSTEMTIME layout, so 10 is the
    // hour and 123 the milliseconds. The milliseconds are nonzero so that the check for 0 in the
    // stored record proves they were dropped.
    form.time = SystemTime{2026, 12, 2, 15, 10, 30, 5, 123};
    form.x = 1.5;
    form.y = 2.5;
    form.depth = 0.75;
    form.valueSI = 0.00042;
    form.comment = u"by hand";
    return form;
}

TEST(ManualEntry, WithoutCorrectionRecordsTheTypedValueAndNeverAsks)
{
    CCorvaneDoc doc;
    const ManualEntrySampleRow row = ManualEntrySampleRowFor(doc);
    EXPECT_FALSE(row.enabled);
    // A disabled row reports -1, which keeps it apart from an enabled row that starts at 0.0.
    EXPECT_EQ(row.initial, -1);
    EXPECT_FALSE(ManualEntryNeedsSampleValue(doc, Form()));
    const int64_t id = RecordManualEntry(doc, Form());
    // Stops the test on failure, because the lookup below needs a real id.
    ASSERT_GT(id, 0);
    EXPECT_TRUE(doc.IsModified());
    CMeasurement m;
    ASSERT_TRUE(doc.store.Lookup(id, m));
    EXPECT_EQ(m.sampleId, u"Typed 1");
    EXPECT_EQ(m.comment, u"by hand");
    EXPECT_DOUBLE_EQ(m.rawValue.ToDouble(), 0.00042);
    // With no correction in the document the corrected value equals the raw one.
    EXPECT_DOUBLE_EQ(m.value.ToDouble(), 0.00042);
    EXPECT_EQ(m.quantity, 1);
    EXPECT_EQ(m.unit, 0);
    EXPECT_EQ(m.entryState, 0);
    EXPECT_DOUBLE_EQ(m.x.ToDouble(), 1.5);
    EXPECT_DOUBLE_EQ(m.y.ToDouble(), 2.5);
    EXPECT_DOUBLE_EQ(m.z.ToDouble(), 0.75);
    EXPECT_EQ(m.timestamp.hour, 10);
    EXPECT_EQ(m.timestamp.milliseconds, 0) << "typed times have no milliseconds";
}

TEST(ManualEntry, EmptyIdentifierStillRecords)
{
    CCorvaneDoc doc;
    ManualEntryForm form = Form();
    // Nothing but the name is emptied, so the positive id and the single stored record show that a
    // name is not a condition for recording.
    form.sampleId.clear();
    EXPECT_GT(RecordManualEntry(doc, form), 0);
    EXPECT_EQ(doc.store.Count(), 1);
}

TEST(ManualEntry, SpecificCorrectionAsksWithinItsLimitsAndAppliesTheFactor)
{
    struct Case {
        int64_t kind;
        double lower, upper;
    };
    // The reference of 12 set below splits the limits: for a mass it is the lower limit, for the
    // three other kinds the upper one, with 0 at the bottom.
    const Case cases[] = {{SpecificMass, 12.0, 4294967295.0},
                          {SpecificVolume, 0.0, 12.0},
                          {SpecificDiameter, 0.0, 12.0},
                          {SpecificHeight, 0.0, 12.0}};
    for (const Case& c : cases) {
        CCorvaneDoc doc;
        // Kind and reference must be in the document before the calls below, which take them from
        // there rather than from the form.
        doc.specificKind = c.kind;
        doc.specificReference = CGreat(12.0);
        const ManualEntrySampleRow row = ManualEntrySampleRowFor(doc);
        EXPECT_TRUE(row.enabled);
        EXPECT_EQ(row.label, ConstantValueLabel(c.kind) + u":");
        EXPECT_EQ(row.initial, 0.0);
        ManualEntryForm form = Form();
        // Zero counts as "no sample value yet", so the question is due.
        form.sampleValue = 0.0;
        EXPECT_TRUE(ManualEntryNeedsSampleValue(doc, form)) << c.kind;
        const NumberQuestion q = ManualEntrySampleQuestion(doc);
        EXPECT_TRUE(q.limitsApply);
        EXPECT_EQ(q.lowerLimit, c.lower) << c.kind;
        EXPECT_EQ(q.upperLimit, c.upper) << c.kind;
        EXPECT_EQ(q.question, SampleValueError(c.kind));
        EXPECT_EQ(q.label, SampleValuePrompt(c.kind) + u":");

        // For a mass, 8 is below the question's lower limit of 12, yet the question is no longer
        // due and the record takes the value. The limits belong to the question, not to the
        // record.
        form.sampleValue = 8.0;
        EXPECT_FALSE(ManualEntryNeedsSampleValue(doc, form));
        const CMeasurement m = ManualEntryRecord(doc, form);
        EXPECT_EQ(m.specificKind, c.kind);
        EXPECT_DOUBLE_EQ(m.sampleValue.ToDouble(), 8.0);
        EXPECT_DOUBLE_EQ(m.sampleReference.ToDouble(), 12.0);
        // The expected factor comes from SpecificFactor itself, so this checks which reference and
        // sample value are passed in, not the formula.
        EXPECT_DOUBLE_EQ(
            m.correctionFactor.ToDouble(),
            SpecificFactor(c.kind, CGreat(12.0), CGreat(8.0), doc.constantSampleValue).ToDouble());
    }
}

} // namespace
