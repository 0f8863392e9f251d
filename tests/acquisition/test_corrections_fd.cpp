// Frequency-dependent corrections: LF/HF pairs, their write-back and the FD record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/Corrections.h"
#include "acquisition/EngineState.h"
#include "core/SystemTime.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"

namespace
{

// Hand-made blanks and LF/HF readings go into a pending list, Corrections::ProcessCycle works on
// them, and the outcome is read back from the document's store in id order. Readings are put in
// both the store and the list, blanks in the list alone, so store counts show readings and FD
// records. Pairing comes after both readings are added, because it links them by the ids the store
// gave out. The tests at the end call FdRecord and FdTimestamp directly, without a document.
SystemTime At(int minute, int second, int ms = 0)
{
    SystemTime t;
    t.year = 2026;
    t.month = 5;
    t.day = 4;
    t.hour = 9;
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    t.milliseconds = static_cast<uint16_t>(ms);
    return t;
}

class CorrectionsFdTest : public ::testing::Test
{
protected:
    // The container value is added to a reading: with -2e-6 a raw 4e-4 is corrected to 3.98e-4.
    // The references stay at zero, and the expected values of the plain pair test carry no further
    // factor.
    CorrectionsFdTest()
    {
        doc.fdCalculation = 1;
        doc.containerSusceptibility = CGreat(-2e-6);
        doc.specificReference = CGreat(0);
        doc.constantSampleValue = CGreat(0);
    }

    void Blank(const SystemTime& t, double raw, uint32_t frequency)
    {
        CMeasurement blank;
        blank.protocolCode = 100;
        blank.frequency = frequency;
        blank.SetRawValue(CGreat(raw), 1, 0, 0);
        blank.timestamp = t;
        state.pendingList.push_back(blank);
    }

    // An LF (201) or HF (202) reading, stored and listed as the pairing leaves it.
    int64_t Reading(uint32_t frequency, const SystemTime& t, double raw, const char16_t* name,
                    int64_t partnerId)
    {
        CMeasurement r;
        r.protocolCode = 1;
        r.frequency = frequency;
        r.sampleId = name;
        r.SetRawValue(CGreat(raw), 1, 0, 0);
        r.timestamp = t;
        r.partnerId = partnerId;
        // The store hands out the id, so the list copy is made afterwards and carries it. Pushed
        // before this line, the list entry could not be linked to its partner.
        r.measurementId = doc.store.AddRecord(r);
        state.pendingList.push_back(r);
        return r.measurementId;
    }

    // Pairs the last two readings of the list with each other.
    void PairLastTwo()
    {
        // The pointers lead into the pending list itself, so the links set below reach the entries
        // ProcessCycle will see. They hold because nothing is added to the list meanwhile.
        std::vector<CMeasurement*> readings;
        for (CMeasurement& m : state.pendingList)
            if (m.protocolCode == 1)
                readings.push_back(&m);
        // With fewer than two readings the index size() - 2 would wrap round. A failed ASSERT
        // leaves this helper, not the test that called it.
        ASSERT_GE(readings.size(), 2u);
        CMeasurement& lf = *readings[readings.size() - 2];
        CMeasurement& hf = *readings.back();
        // The LF reading is created with partner -1 because the HF id does not exist yet; here it
        // gets the link. The stored copies keep the partner they were added with.
        lf.partnerId = hf.measurementId;
        hf.partnerId = lf.measurementId;
    }

    std::vector<CMeasurement> StoredInIdOrder() const
    {
        std::vector<CMeasurement> records;
        for (const int64_t id : doc.store.Ids())
            records.push_back(*doc.store.Lookup(id));
        return records;
    }

    // Declared before corrections, which is built from these three and sees settings that a test
    // changes later, up to the call of ProcessCycle.
    CCorvaneDoc doc;
    EngineState state;
    ScriptedDialogs dialogs;
    Corrections corrections{doc, state, dialogs};
};

// The LF reading is added first, yet after the cycle the HF record holds the lower id. The partner
// links must therefore follow the new ids, not the ones given out by Reading.
TEST_F(CorrectionsFdTest, PairIsCorrectedAndFollowedByItsFrequencyDependence)
{
    Blank(At(0, 0), 0, 1);
    const int64_t lf = Reading(1, At(0, 10), 4e-4, u"Soil(LF)", -1);
    Blank(At(0, 20), 0, 1);
    const int64_t hf = Reading(2, At(0, 30, 500), 3e-4, u"Soil(HF)", lf);
    Blank(At(0, 40), 0, 2);
    PairLastTwo();

    // The returned record is the last blank of the list, the one taken at 0:40.
    const CMeasurement closing = corrections.ProcessCycle();
    EXPECT_EQ(closing.protocolCode, 100);
    EXPECT_EQ(closing.timestamp, At(0, 40));

    const std::vector<CMeasurement> stored = StoredInIdOrder();
    ASSERT_EQ(stored.size(), 3u);
    // High frequency is written back first and so takes the first free id.
    const CMeasurement& newHf = stored[0];
    const CMeasurement& newLf = stored[1];
    const CMeasurement& fd = stored[2];
    EXPECT_EQ(newHf.sampleId, u"Soil(HF)");
    EXPECT_EQ(newLf.sampleId, u"Soil(LF)");
    EXPECT_EQ(newLf.partnerId, newHf.measurementId);
    EXPECT_EQ(newHf.partnerId, newLf.measurementId);
    EXPECT_NEAR(newLf.value.ToDouble(), 4e-4 - 2e-6, 1e-16);
    EXPECT_NEAR(newHf.value.ToDouble(), 3e-4 - 2e-6, 1e-16);

    EXPECT_EQ(fd.sampleId, u"Soil FD %");
    // The percentage comes from the corrected values: 1e-4 / 3.98e-4 * 100 is about 25.13, while
    // the raw values would give 25.0.
    EXPECT_NEAR(fd.rawValue.ToDouble(), (3.98e-4 - 2.98e-4) / 3.98e-4 * 100, 1e-9);
    EXPECT_EQ(fd.protocolCode, 1);
    EXPECT_EQ(fd.timestamp, At(0, 30, 502)); // the later of the pair, 2 ms on
    EXPECT_TRUE(doc.IsModified());
    (void)hf;
}

TEST_F(CorrectionsFdTest, LowFrequencyZeroNamesTheRecordInsteadOfDividing)
{
    const int64_t lf = Reading(1, At(0, 10), 0.0, u"Clay(LF)", -1);
    Reading(2, At(0, 20), 3e-4, u"Clay(HF)", lf);
    PairLastTwo();
    // The container value of -2e-6 would make the LF value differ from zero, and the division
    // would go ahead.
    doc.containerSusceptibility = CGreat(0);
    corrections.ProcessCycle();
    const std::vector<CMeasurement> stored = StoredInIdOrder();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].sampleId, u"Clay FD %LF:0");
    EXPECT_EQ(stored[2].rawValue.ToDouble(), 0.0);
}

// No record has the id 4242, so the partner cannot be found. The reading is still corrected and
// stored, and the second record carries a message as its name and 0 as its value.
TEST_F(CorrectionsFdTest, PartnerFromAnEarlierCycleGivesNoMatchingRecord)
{
    // Both orders: an LF reading whose HF partner is gone, and the reverse.
    const struct {
        uint32_t frequency;
        const char16_t* name;
        const char16_t* fdName;
    } cases[] = {
        {1, u"Rock(LF)", u"No matching HF measurement!"},
        {2, u"Rock(HF)", u"No matching LF measurement!"},
    };
    for (const auto& c : cases) {
        // Both the store and the list are emptied, so that the second case counts its own two
        // records.
        doc.store.ClearAll();
        state.pendingList.clear();
        doc.specificKind = SpecificVolume;
        doc.specificReference = CGreat(10.0);
        doc.sameSampleValue = 1;
        // The volume factor is 10 / 5 = 2, so the stored value is (4e-4 - 2e-6) * 2 = 7.96e-4.
        doc.constantSampleValue = CGreat(5.0);
        doc.driftCorrection = 0;
        Blank(At(0, 0), 0, c.frequency);
        Reading(c.frequency, At(0, 10), 4e-4, c.name, 4242);
        corrections.ProcessCycle();

        const std::vector<CMeasurement> stored = StoredInIdOrder();
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].sampleId, c.name);
        EXPECT_NEAR(stored[0].value.ToDouble(), (4e-4 - 2e-6) * 2.0, 1e-16);
        EXPECT_EQ(stored[1].sampleId, c.fdName);
        EXPECT_EQ(stored[1].rawValue.ToDouble(), 0.0);
    }
}

// Both readings point at each other, so the pair could be met twice on the way through the list. A
// second pass would leave more than three records.
TEST_F(CorrectionsFdTest, EachPairIsHandledOnceWithoutDriftCorrection)
{
    const int64_t lf = Reading(1, At(0, 10), 4e-4, u"A(LF)", -1);
    Reading(2, At(0, 20), 3e-4, u"A(HF)", lf);
    PairLastTwo();
    corrections.ProcessCycle();
    EXPECT_EQ(doc.store.Count(), 3); // the pair and one FD record
}

TEST_F(CorrectionsFdTest, DriftUsesEachReadingsOwnFrequencyBlanks)
{
    doc.driftCorrection = 1;
    doc.containerSusceptibility = CGreat(0);
    Blank(At(0, 0), 0, 1);
    const int64_t lf = Reading(1, At(0, 30), 4e-4, u"B(LF)", -1);
    // The LF blanks rise from 0 to 2e-5 within a minute. At 0:30 the drift is 1e-5, which is taken
    // off as an offset of -1e-5.
    Blank(At(1, 0), 2e-5, 1);
    Reading(2, At(1, 10), 3e-4, u"B(HF)", lf);
    PairLastTwo();
    // The HF reading has no blank after it: the search stops there without result.
    corrections.ProcessCycle();
    const std::vector<CMeasurement> stored = StoredInIdOrder();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_NEAR(stored[1].correctionOffset.ToDouble(), -1e-5, 1e-18); // LF, half way
    // The HF reading's failed search gives one message box and does not hold back the records: the
    // pair and its FD record are stored.
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().caption, u"DRIFT CORRECTION ERROR!");
}

// A partner id of -1 means no pair was made. Such a reading gets no FD record, unlike one whose
// partner id leads nowhere.
TEST_F(CorrectionsFdTest, UnpairedReadingsArePassedOver)
{
    const int64_t id = Reading(1, At(0, 10), 4e-4, u"Lonely(LF)", -1);
    corrections.ProcessCycle();
    EXPECT_EQ(doc.store.Count(), 1);
    EXPECT_EQ(doc.store.Lookup(id)->correctionOffset.ToDouble(), 0.0);
}

TEST(FdRecord, NameAndValueRules)
{
    CMeasurement lf;
    lf.measurementId = 1;
    lf.protocolCode = 1;
    lf.SetRawValue(CGreat(5e-4), 1, 0, 0);
    CMeasurement hf;
    hf.measurementId = 2;
    hf.sampleId = u"X(HF)y(HF)";
    hf.SetRawValue(CGreat(4e-4), 1, 0, 0);
    // The name comes from the HF reading and the value from both: (5e-4 - 4e-4) / 5e-4 * 100 = 20.
    const CMeasurement fd = FdRecord(lf, hf);
    EXPECT_EQ(fd.sampleId, u"Xy(HF) FD %"); // only the first "(HF)" goes
    EXPECT_NEAR(fd.value.ToDouble(), 20.0, 1e-9);
    EXPECT_EQ(fd.quantity, 1);
    EXPECT_EQ(fd.unit, 0);
    EXPECT_EQ(fd.entryState, 0);

    hf.sampleId = u"NoMark";
    EXPECT_EQ(FdRecord(lf, hf).sampleId, u"NoMark FD %");
}

TEST(FdRecord, CarriesThePairsSensorAndIsValid)
{
    CMeasurement lf;
    lf.measurementId = 1;
    lf.protocolCode = 1;
    lf.sensor = 2;
    lf.SetRawValue(CGreat(5e-4), 1, 0, 0);
    CMeasurement hf = lf;
    hf.measurementId = 2;
    hf.SetRawValue(CGreat(4e-4), 1, 0, 0);
    const CMeasurement fd = FdRecord(lf, hf);
    EXPECT_EQ(fd.sensor, 2);
    EXPECT_TRUE(fd.isValid);
}

TEST(FdTimestamp, LaterOfThePairTwoMillisecondsOn)
{
    SystemTime early{2026, 5, 0, 4, 9, 0, 10, 0};
    // Two milliseconds after 20.998 is 21.000. The weekday goes in as 0 and comes out as 1,
    // Monday, so it is worked out again from the date.
    SystemTime late{2026, 5, 0, 4, 9, 0, 20, 998}; // carried into the next second
    EXPECT_EQ(FdTimestamp(early, late), (SystemTime{2026, 5, 1, 4, 9, 0, 21, 0}));
    EXPECT_EQ(FdTimestamp(late, early), (SystemTime{2026, 5, 1, 4, 9, 0, 21, 0}));
    // Equal times take the LF one; a year below 1900 counts as the earliest.
    SystemTime unset{};
    const SystemTime fromLf = FdTimestamp(early, unset);
    EXPECT_EQ(fromLf.second, 10);
    EXPECT_EQ(fromLf.milliseconds, 2);
    EXPECT_EQ(FdTimestamp(unset, early).milliseconds, 2);
}

} // namespace
