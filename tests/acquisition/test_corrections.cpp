// Cycle corrections: drift between blanks, container offset, specific factors, final names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "acquisition/Corrections.h"
#include "acquisition/EngineState.h"
#include "core/SystemTime.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"

namespace
{

// Year and month are fixed, so tests differ only in day and time; the day is needed for cycles
// that run past midnight.
SystemTime At(int day, int hour, int minute, int second, int ms = 0)
{
    SystemTime t;
    t.year = 2026;
    t.month = 3;
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    t.milliseconds = static_cast<uint16_t>(ms);
    return t;
}

// Builds a cycle by hand: Blank and Sample append to the pending list in call order, ProcessCycle
// works through that list, and the results are read back from the store. The order of the calls is
// therefore the order of the readings in the cycle.
class CorrectionsTest : public ::testing::Test
{
protected:
    // Zeroes the container offset and the specific values, so a test sees only the corrections it
    // turns on itself.
    CorrectionsTest()
    {
        doc.containerSusceptibility = CGreat(0);
        doc.specificReference = CGreat(0);
        doc.constantSampleValue = CGreat(0);
    }

    // A blank goes to the pending list alone, under code 100; it has no record in the store.
    void Blank(const SystemTime& t, double raw)
    {
        CMeasurement blank;
        blank.protocolCode = 100;
        blank.SetRawValue(CGreat(raw), 1, 0, 0);
        blank.timestamp = t;
        state.pendingList.push_back(blank);
    }

    // A sample as the engine records it: stored under its temporary name, copied to the list.
    int64_t Sample(const SystemTime& t, double raw, const char16_t* name = u"Temp~0001~Core",
                   int64_t code = 1)
    {
        CMeasurement sample;
        sample.protocolCode = code;
        sample.sampleId = name;
        sample.SetRawValue(CGreat(raw), 1, 0, 0);
        sample.timestamp = t;
        // The id is set before the copy goes to the list, because it links the pending sample to
        // its stored record.
        sample.measurementId = doc.store.AddRecord(sample);
        state.pendingList.push_back(sample);
        return sample.measurementId;
    }

    CMeasurement Stored(int64_t id) const
    {
        CMeasurement record;
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one. A failed lookup gives back a default record.
        EXPECT_TRUE(doc.store.Lookup(id, record)) << "record " << id;
        return record;
    }

    CCorvaneDoc doc;
    EngineState state;
    ScriptedDialogs dialogs;
    // Comes last because it is built from the three members above.
    Corrections corrections{doc, state, dialogs};
};

// The blanks rise from 0 to 2e-5 in 60 s and the sample lies at 30 s, so half the rise, 1e-5, is
// taken off. The container adds -3e-6, which makes the offset -1.3e-5 and the value 3.7e-5.
TEST_F(CorrectionsTest, DriftIsSpreadLinearlyBetweenTheBlanks)
{
    doc.driftCorrection = 1;
    doc.containerSusceptibility = CGreat(-3e-6);
    Blank(At(2, 10, 0, 0), 0);
    const int64_t id = Sample(At(2, 10, 0, 30), 5e-5);
    Blank(At(2, 10, 1, 0), 2e-5);

    // ProcessCycle returns the blank that closed the cycle, with its raw reading unchanged.
    const CMeasurement closing = corrections.ProcessCycle();
    EXPECT_EQ(closing.protocolCode, 100);
    EXPECT_DOUBLE_EQ(closing.rawValue.ToDouble(), 2e-5);

    const CMeasurement s = Stored(id);
    EXPECT_NEAR(s.correctionOffset.ToDouble(), -1e-5 - 3e-6, 1e-18);
    EXPECT_NEAR(s.value.ToDouble(), 5e-5 - 1e-5 - 3e-6, 1e-18);
    // The temporary prefix and number are dropped once the record is corrected.
    EXPECT_EQ(s.sampleId, u"Core");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(dialogs.Count(), 0u);

    CMeasurement b1, b2, sample;
    b2.rawValue = CGreat(2e-5);
    b1.timestamp = At(2, 10, 0, 0);
    sample.timestamp = At(2, 10, 0, 30);
    b2.timestamp = At(2, 10, 1, 0);
    sample.rawValue = CGreat(5e-5);
    // DriftAt gives the drift part alone: the container's -3e-6 is still set in the document but
    // is not in the result.
    EXPECT_NEAR(corrections.DriftAt(b1, b2, sample).ToDouble(), -1e-5, 1e-18);
}

// The blanks are 40 s apart across midnight and the sample lies 20 s in, so half of 2e-5 is taken
// off. With times of day alone the closing blank would seem to come first, the interval would be
// negative and the drift would change sign.
TEST_F(CorrectionsTest, ACycleOverMidnightKeepsTheDriftsSign)
{
    doc.driftCorrection = 1;
    Blank(At(2, 23, 59, 30), 0);
    const int64_t id = Sample(At(2, 23, 59, 50), 5e-5);
    Blank(At(3, 0, 0, 10), 2e-5);
    corrections.ProcessCycle();
    EXPECT_NEAR(Stored(id).correctionOffset.ToDouble(), -1e-5, 1e-18);

    // Within one day the full date gives the time-of-day differences.
    const DriftTimes times = DriftTimesOf(At(2, 1, 0, 0), At(2, 1, 1, 0), At(2, 1, 0, 15));
    EXPECT_EQ(times.nextBlank - times.previousBlank, 60000);
    EXPECT_EQ(times.sample - times.previousBlank, 15000);
    // 1 h 2 min 3 s 4 ms is 3600000 + 120000 + 3000 + 4.
    EXPECT_EQ(TimeOfDayMs(At(2, 1, 2, 3, 4)), 3723004);
}

// All three times are equal, so the share of the interval would be 0 divided by 0; the drift must
// come out as 0 instead.
TEST_F(CorrectionsTest, ZeroIntervalGivesNoDrift)
{
    EXPECT_EQ(InterpolatedDrift(CGreat(2e-5), DriftTimes{1000, 1000, 1000}).ToDouble(), 0.0);
}

// Both samples come before the only blank. The first one raises the error and the warnings are
// then switched off, so the second adds no dialog, yet both are still corrected.
TEST_F(CorrectionsTest, MissingBlankIsReportedOnceAndCountsAsMidnight)
{
    doc.driftCorrection = 1;
    const int64_t first = Sample(At(2, 0, 0, 30), 5e-5, u"Temp~0001~A");
    const int64_t second = Sample(At(2, 0, 0, 45), 5e-5, u"Temp~0002~B");
    Blank(At(2, 0, 1, 0), 2e-5);
    corrections.ProcessCycle();

    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text,
              u"The drift could not be calculated as information required are missing.\n Make "
              u"sure that your measuring routine is finishing by a blank measurement.");
    EXPECT_EQ(dialogs.Last().caption, u"DRIFT CORRECTION ERROR!");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONERROR);
    EXPECT_EQ(state.driftWarningsEnabled, 0);
    // The missing first blank stands at 00:00:00.000: 30 s of 60 s, then 45 s of 60 s.
    EXPECT_NEAR(Stored(first).correctionOffset.ToDouble(), -1e-5, 1e-18);
    EXPECT_NEAR(Stored(second).correctionOffset.ToDouble(), -1.5e-5, 1e-18);
}

// The blanks rise by 5e-4 around the first sample, above the limit of 1e-4, and its drift of
// 2.5e-4 is more than the sample's own 1e-4. The second sample in the same pass adds no dialog.
TEST_F(CorrectionsTest, LargeDriftWarnsOnceWithTheSampleName)
{
    doc.driftCorrection = 1;
    Blank(At(2, 10, 0, 0), 0);
    Sample(At(2, 10, 0, 30), 1e-4, u"Temp~0001~Core");
    Blank(At(2, 10, 1, 0), 5e-4);
    Sample(At(2, 10, 1, 30), 1e-4, u"Temp~0002~Core");
    Blank(At(2, 10, 2, 0), 5e-4);
    corrections.ProcessCycle();

    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text,
              u"The calculated drift for sample 'Core' is over 25% of the value of sample and "
              u"exceeds the predefined drift limit of: " +
                  CGreat(1e-4).FormatScientific(0) + u" \nThe measurements might not be reliable.");
    EXPECT_EQ(dialogs.Last().caption, u"DRIFT WARNING!");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
}

// The drift of 5e-5 is 50 times the sample, but the blanks differ by exactly the limit. Both
// conditions must hold for a warning, and the limit itself does not count as exceeded.
TEST_F(CorrectionsTest, SmallBlankDifferenceDoesNotWarn)
{
    doc.driftCorrection = 1;
    Blank(At(2, 10, 0, 0), 0);
    Sample(At(2, 10, 0, 30), 1e-6);
    Blank(At(2, 10, 1, 0), 1e-4); // not above the limit, although the ratio is huge
    corrections.ProcessCycle();
    EXPECT_EQ(dialogs.Count(), 0u);
}

// The container offset is applied before the factor: 4e-5 less 1e-6 is 3.9e-5, and the factor 10 /
// 5 doubles it to 7.8e-5.
TEST_F(CorrectionsTest, WithoutDriftCorrectionOnlyContainerAndFactor)
{
    doc.containerSusceptibility = CGreat(-1e-6);
    doc.specificKind = SpecificVolume;
    doc.specificReference = CGreat(10.0);
    // The constant sample value serves for every sample, so no question is asked.
    doc.sameSampleValue = 1;
    doc.constantSampleValue = CGreat(5.0);
    const int64_t id = Sample(At(2, 10, 0, 30), 4e-5);
    const CMeasurement closing = corrections.ProcessCycle();
    EXPECT_EQ(closing.protocolCode, -1); // no blank closed the cycle
    const CMeasurement s = Stored(id);
    EXPECT_NEAR(s.value.ToDouble(), (4e-5 - 1e-6) * 2.0, 1e-18);
    EXPECT_DOUBLE_EQ(s.sampleValue.ToDouble(), 5.0);
    EXPECT_EQ(s.specificKind, SpecificVolume);
    EXPECT_TRUE(dialogs.numbersAsked().empty());
}

// Code 2 marks the sample to be skipped. The blanks differ by 2.0, far over the limit, yet there
// is no offset, no warning and no final name.
TEST_F(CorrectionsTest, TimePeriodSamplesAreLeftUntouched)
{
    doc.driftCorrection = 1;
    Blank(At(2, 10, 0, 0), 0);
    const int64_t id = Sample(At(2, 10, 0, 30), 3.5, u"Temp~0001~Core", 2);
    Blank(At(2, 10, 1, 0), 2.0);
    corrections.ProcessCycle();
    const CMeasurement s = Stored(id);
    EXPECT_EQ(s.sampleId, u"Temp~0001~Core");
    EXPECT_DOUBLE_EQ(s.correctionOffset.ToDouble(), 0.0);
    EXPECT_DOUBLE_EQ(s.value.ToDouble(), 3.5);
    EXPECT_EQ(dialogs.Count(), 0u);
}

// The sample ahead of the discarded one is finished and gets its final name; the discarded one
// keeps its temporary name.
TEST_F(CorrectionsTest, DiscardedReadingEndsThePass)
{
    const int64_t kept = Sample(At(2, 10, 0, 10), 1e-5, u"Temp~0001~A");
    const int64_t aborted = Sample(At(2, 10, 0, 20), 1e-5, u"Temp~0002~B");
    // Only the copy in the list is marked; the stored record is not touched.
    state.pendingList.back().entryState = -1;
    corrections.ProcessCycle();
    EXPECT_EQ(Stored(kept).sampleId, u"A");
    EXPECT_EQ(Stored(aborted).sampleId, u"Temp~0002~B");
}

// For report family 4 the final name is built from the base name and the counter, which is raised
// first: 4 becomes 5 and is written with four digits.
TEST_F(CorrectionsTest, DriftCheckReportsNumberTheirRecords)
{
    doc.reportFamily = 4;
    state.baseName = u"Drift";
    state.driftCounter = 4;
    const int64_t id = Sample(At(2, 10, 0, 10), 1e-5, u"Temp~0005~Drift");
    corrections.ProcessCycle();
    EXPECT_EQ(Stored(id).sampleId, u"Drift_0005");
    EXPECT_EQ(state.driftCounter, 5);
}

// Checks each formula directly. For mass, 12.5 less 2.5 leaves 10, and with a third argument of 10
// the factor is 0.001; for volume it is 10 / 8.
TEST(SpecificFactor, TheFourCorrections)
{
    EXPECT_NEAR(SpecificFactor(SpecificMass, CGreat(2.5), CGreat(12.5), CGreat(10.0)).ToDouble(), 0.001,
                1e-15);
    EXPECT_NEAR(SpecificFactor(SpecificVolume, CGreat(10.0), CGreat(8.0), CGreat(0)).ToDouble(), 1.25, 1e-15);
    const double diameter =
        SpecificFactor(SpecificDiameter, CGreat(36.0), CGreat(50.0), CGreat(0)).ToDouble();
    EXPECT_NEAR(diameter, 0.1975, 1e-4);
    // The cube is a single-precision one.
    const float x = static_cast<float>(50.0 / 44.0);
    // 50 / 44 cubed is about 1.467, times 3.45 about 5.063, and its inverse about 0.1975. The
    // tolerance is tight enough to tell a single-precision cube from a double one, so the test has
    // to compute it in float as well.
    EXPECT_NEAR(diameter, 1.0 / (static_cast<double>(x * x * x) * 3.45), 1e-15);
    // Equal heights make the difference 0, which leaves only the constant term of the polynomial.
    EXPECT_DOUBLE_EQ(SpecificFactor(SpecificHeight, CGreat(25.0), CGreat(25.0), CGreat(0)).ToDouble(),
                     0.9999792224639);
    // The polynomial runs on reference less value, here 5, and gives about 1.0151.
    const double a = 25.0 - 20.0;
    EXPECT_NEAR(SpecificFactor(SpecificHeight, CGreat(25.0), CGreat(20.0), CGreat(0)).ToDouble(),
                0.9999792224639 - 0.00424146009 * a + 0.00284261686 * a * a - 0.000346009212 * a * a * a +
                    0.000013608799 * a * a * a * a,
                1e-12);
}

// The factor multiplies the value, so a neutral 1 leaves the measurement as it was. The kinds
// without a correction, none and the unknown 7, must give the same.
TEST(SpecificFactor, DivisionsByZeroLeaveOne)
{
    const struct {
        int64_t kind;
        double reference;
        double value;
    } cases[] = {
        {SpecificMass, 0.5, 0.5}, // a difference of equal values, exponent kept
        {SpecificMass, 2.5, 2.5},
        {SpecificVolume, 10.0, 0.0},
        {SpecificDiameter, 0.0, 50.0},
        {SpecificNone, 3.0, 4.0},
        {7, 3.0, 4.0},
    };
    for (const auto& c : cases) {
        const CGreat f = SpecificFactor(c.kind, CGreat(c.reference), CGreat(c.value), CGreat(10.0));
        EXPECT_EQ(f.ToDouble(), 1.0) << "kind " << c.kind;
        // A result of 1 is not enough: the number must also be marked valid, unlike the case after
        // the loop.
        EXPECT_TRUE(f.valid);
    }
    // A core of diameter 0 divides 1 by 0 in double precision: the factor is invalid.
    EXPECT_FALSE(SpecificFactor(SpecificDiameter, CGreat(36.0), CGreat(0.0), CGreat(0)).valid);
}

// A dismissed dialog counts as a volume of 0. Dividing by it leaves the factor at 1, while the
// record still keeps the 0, the reference and the kind.
TEST_F(CorrectionsTest, DismissedVolumeQuestionUsesZero)
{
    doc.specificKind = SpecificVolume;
    doc.specificReference = CGreat(10.0);
    CMeasurement record;
    record.sampleId = u"Temp~0003~Core";
    record.SetRawValue(CGreat(4e-5), 1, 0, 0);
    corrections.ApplySpecific(record); // no answer queued: the dialog was dismissed

    ASSERT_EQ(dialogs.numbersAsked().size(), 1u);
    const NumberQuestion& q = dialogs.numbersAsked()[0];
    // The name appears without its temporary prefix, although the record still carries it.
    EXPECT_EQ(q.question, u"The following information is needed for correcting the last "
                          u"measurement. \r\n \r\n Sample name: Core ");
    EXPECT_EQ(q.label, u"Volume of the sample in ml");
    EXPECT_DOUBLE_EQ(q.lowerLimit, 0.0);
    // The upper limit lies slightly above the reference, at 10.001.
    EXPECT_DOUBLE_EQ(q.upperLimit, 10.0 + 10.0 * 1e-4);
    EXPECT_EQ(record.correctionFactor.ToDouble(), 1.0);
    EXPECT_EQ(record.sampleValue.ToDouble(), 0.0);
    EXPECT_DOUBLE_EQ(record.sampleReference.ToDouble(), 10.0);
    EXPECT_EQ(record.specificKind, SpecificVolume);
}

// The lower limit is the empty container's mass, since a full one cannot weigh less. The answer
// 12.5 gives the same factor as the direct call with 2.5, 12.5 and 10, so 4e-5 becomes 4e-8.
TEST_F(CorrectionsTest, MassQuestionRangeStartsAtTheEmptyContainer)
{
    doc.specificKind = SpecificMass;
    doc.specificReference = CGreat(2.5);
    doc.constantSampleValue = CGreat(10.0);
    dialogs.QueueNumber(12.5);
    CMeasurement record;
    record.SetRawValue(CGreat(4e-5), 1, 0, 0);
    corrections.ApplySpecific(record);
    ASSERT_EQ(dialogs.numbersAsked().size(), 1u);
    EXPECT_EQ(dialogs.numbersAsked()[0].label, u"Full container Mass in g");
    EXPECT_DOUBLE_EQ(dialogs.numbersAsked()[0].lowerLimit, 2.5);
    // This is 2 to the power of 64, which leaves the mass practically without an upper limit.
    EXPECT_DOUBLE_EQ(dialogs.numbersAsked()[0].upperLimit, 18446744073709551616.0);
    EXPECT_NEAR(record.correctionFactor.ToDouble(), 0.001, 1e-15);
    EXPECT_NEAR(record.value.ToDouble(), 4e-8, 1e-20);
}

// A fresh document has no specific correction set, so the record passes through without a dialog
// and keeps kind 0.
TEST_F(CorrectionsTest, NoSpecificCorrectionAsksNothing)
{
    CMeasurement record;
    record.SetRawValue(CGreat(4e-5), 1, 0, 0);
    corrections.ApplySpecific(record);
    EXPECT_TRUE(dialogs.numbersAsked().empty());
    EXPECT_EQ(record.specificKind, 0);
}

} // namespace
