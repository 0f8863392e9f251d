// Repeat groups: how a series grows, its names, merging, trimming and cleaning up.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/Corrections.h"
#include "acquisition/EngineState.h"
#include "acquisition/RecordNames.h"
#include "acquisition/RepeatGroups.h"
#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"

namespace
{

// Each record made in this fixture carries this one fixed past time, so a merge that stamps the
// present time can be told apart by a plain comparison with it.
SystemTime LongAgo()
{
    return SystemTime{2020, 1, 3, 1, 8, 0, 0, 0};
}

// Drives the repeat-group functions directly on a document and an engine state, without a running
// engine. Measure and AnswerRepeat together play a live series, while StoredGroup writes finished
// groups into the store and has them rebuilt. A reading may then exist in several places: the
// store, pendingList, lastRecord and lastSample. The tests check these separately because a group
// operation has to keep them in step. Each test starts with an empty store, and several rely on
// the ids running from 1.
class RepeatGroupsTest : public ::testing::Test
{
protected:
    // The expected names below are built on the base name Core, and the expected corrected values
    // on a container that contributes nothing.
    RepeatGroupsTest()
    {
        doc.containerSusceptibility = CGreat(0);
        state.baseName = u"Core";
    }

    // Records a sample reading the way the engine does, repeat handling included.
    int64_t Measure(double raw)
    {
        // The order of the steps matters: until the end of this method state.lastRecord is still
        // the previous reading, and both the inherited group id and the blank check below read it
        // from there.
        CMeasurement record;
        record.protocolCode = 1;
        record.SetRawValue(CGreat(raw), 1, 0, 0);
        record.timestamp = LongAgo();
        NameRecord(state, doc.store, record);
        // A repeat takes the group id of the reading before it, so the whole series shares the id
        // of its first member. This must be set before the record is stored.
        if (state.namingMode & (kNamingRepeatFirst | kNamingRepeatMore))
            record.repeatOf = state.lastRecord.repeatOf;
        record.measurementId = doc.store.AddRecord(record);
        // A repeat that follows a blank (protocol code 100) joins no group.
        if (state.namingMode != kNamingNormal && state.lastRecord.protocolCode != 100) {
            JoinGroup(doc, state, record);
            // Joining works through the document, so the local record is read again. Otherwise the
            // copies made below could differ from what is stored.
            doc.store.Lookup(record.measurementId, record);
        }
        // These are three separate copies. A later change to the stored record does not reach them
        // by itself.
        state.pendingList.push_back(record);
        state.lastRecord = record;
        state.lastSample = record;
        return record.measurementId;
    }

    // The sample prompt answered "Repeat": the naming mode moves on and a series starts.
    void AnswerRepeat()
    {
        // The first "Repeat" moves from normal naming to kNamingRepeatFirst and opens a group from
        // the last reading. Further ones move to kNamingRepeatMore and open nothing, so Measure,
        // Repeat, Measure, Repeat, Measure gives one group of three.
        state.namingMode = state.namingMode == kNamingNormal ? kNamingRepeatFirst : kNamingRepeatMore;
        if (state.namingMode & kNamingRepeatFirst)
            StartGroup(doc, state);
    }

    // The lookup result is dereferenced unchecked, so the id must still be in the store.
    std::u16string NameOf(int64_t id) const { return doc.store.Lookup(id)->sampleId; }

    // Stores n members of a group directly, as a reopened report holds them.
    std::vector<int64_t> StoredGroup(std::vector<double> raws)
    {
        // Two passes are needed: the group id is the id of the first member, which is known only
        // once the records have been added.
        std::vector<int64_t> ids;
        for (const double raw : raws) {
            CMeasurement record;
            record.protocolCode = 1;
            record.SetRawValue(CGreat(raw), 1, 0, 0);
            record.timestamp = LongAgo();
            ids.push_back(doc.store.AddRecord(record));
        }
        for (const int64_t id : ids) {
            CMeasurement record = *doc.store.Lookup(id);
            record.repeatOf = ids.front();
            // The digit comes from the distance to the first id: with a first id of 3, record 5
            // becomes G*03. This needs consecutive ids and at most nine members.
            record.sampleId = u"G*0" + std::u16string(1, static_cast<char16_t>(u'1' + (id - ids.front())));
            doc.store.UpdateRecord(record, id);
        }
        // The groups are derived from the repeatOf fields just written, so this has to follow the
        // second pass. Groups stored by earlier calls are found again as well.
        RebuildGroups(doc, state);
        return ids;
    }

    CCorvaneDoc doc;
    EngineState state;
    ScriptedDialogs dialogs;
};

TEST_F(RepeatGroupsTest, ASeriesIsNamedStarOneTwoThreeInOneGroup)
{
    // The first reading is taken under normal naming and gets its *01 only afterwards, when
    // "Repeat" turns it into the first member of a series.
    const int64_t a = Measure(2e-5);
    AnswerRepeat();
    const int64_t b = Measure(4e-5);
    AnswerRepeat();
    const int64_t c = Measure(3e-5);

    EXPECT_EQ(NameOf(a), u"Temp~0001~Core*01");
    EXPECT_EQ(NameOf(b), u"Temp~0001~Core*02");
    EXPECT_EQ(NameOf(c), u"Temp~0001~Core*03");
    ASSERT_EQ(state.repeatGroups.size(), 1u);
    // The map key is the id of the first member, and the members stand in the order they were
    // measured.
    EXPECT_EQ(state.repeatGroups.at(a), (std::vector<int64_t>{a, b, c}));
    for (const int64_t id : {a, b, c})
        EXPECT_EQ(doc.store.Lookup(id)->repeatOf, a);
    EXPECT_EQ(state.pendingList.front().repeatOf, a) << "the cycle's entry carries the group";

    // At the end of the cycle the temporary prefix goes.
    Corrections(doc, state, dialogs).ProcessCycle();
    EXPECT_EQ(NameOf(a), u"Core*01");
    EXPECT_EQ(NameOf(b), u"Core*02");
    EXPECT_EQ(NameOf(c), u"Core*03");
    EXPECT_TRUE(GroupsHaveMembers(state));
}

TEST_F(RepeatGroupsTest, GroupsAreRebuiltFromTheStoredRecords)
{
    Measure(2e-5);
    AnswerRepeat();
    Measure(4e-5);
    // A copy taken before the map is cleared. The rebuilt map must match it in keys, members and
    // member order.
    const auto groups = state.repeatGroups;
    state.repeatGroups.clear();
    RebuildGroups(doc, state);
    EXPECT_EQ(state.repeatGroups, groups);
}

TEST_F(RepeatGroupsTest, MergeKeepsTheFirstRecordWithTheMean)
{
    const int64_t a = Measure(2e-5);
    AnswerRepeat();
    const int64_t b = Measure(4e-5);
    AnswerRepeat();
    const int64_t c = Measure(3e-5);

    // The group is named here by its middle member: the id of a member is enough, it need not be
    // the key. The mean is (2e-5 + 4e-5 + 3e-5) / 3 = 3e-5.
    MergeGroups(doc, state, b);
    ASSERT_NE(doc.store.Lookup(a), nullptr);
    const CMeasurement merged = *doc.store.Lookup(a);
    EXPECT_NEAR(merged.rawValue.ToDouble(), 3e-5, 1e-18);
    EXPECT_EQ(merged.repeatOf, -1);
    EXPECT_NE(merged.timestamp, LongAgo()); // stamped with the time of the merge
    // Merging leaves the name alone. The temporary prefix stays because the cycle's corrections
    // have not run yet.
    EXPECT_EQ(merged.sampleId, u"Temp~0001~Core*01");
    EXPECT_EQ(doc.store.Lookup(b), nullptr);
    EXPECT_EQ(doc.store.Lookup(c), nullptr);
    EXPECT_TRUE(state.repeatGroups.empty());
    ASSERT_EQ(state.pendingList.size(), 1u);
    EXPECT_EQ(state.pendingList[0].repeatOf, -1);
    EXPECT_EQ(state.lastRecord.measurementId, a); // c is gone; a has the id 1 = count
}

TEST_F(RepeatGroupsTest, AMergeDuringAPausedCycleSurvivesTheCorrections)
{
    const int64_t a = Measure(2e-5);
    AnswerRepeat();
    Measure(4e-5);
    // The merge happens while both readings are still pending, and the corrections then run on the
    // same state. The mean (2e-5 + 4e-5) / 2 = 3e-5 has to come through them instead of the first
    // reading's own 2e-5. Raw and corrected value agree because the cycle holds no blank and the
    // container is zero.
    MergeGroups(doc, state, a);
    Corrections(doc, state, dialogs).ProcessCycle();
    const CMeasurement merged = *doc.store.Lookup(a);
    EXPECT_NEAR(merged.rawValue.ToDouble(), 3e-5, 1e-18);
    EXPECT_NEAR(merged.value.ToDouble(), 3e-5, 1e-18);
    EXPECT_EQ(merged.sampleId, u"Core*01");
    EXPECT_EQ(merged.repeatOf, -1);
}

TEST_F(RepeatGroupsTest, MergeAllMergesEveryGroupWhateverIsSelected)
{
    const std::vector<int64_t> first = StoredGroup({1e-5, 3e-5});
    const std::vector<int64_t> second = StoredGroup({5e-5, 7e-5, 9e-5});
    ASSERT_EQ(state.repeatGroups.size(), 2u);
    // Only the second group has a selected member. With -1 the merge must still take both groups,
    // giving the means 2e-5 and 7e-5.
    CMeasurement picked = *doc.store.Lookup(second[1]);
    picked.selected = true;
    doc.store.UpdateRecord(picked);
    EXPECT_EQ(CountSelectedGroups(doc, state), 1);

    MergeGroups(doc, state, -1);
    EXPECT_TRUE(state.repeatGroups.empty());
    EXPECT_EQ(doc.store.Count(), 2);
    EXPECT_NEAR(doc.store.Lookup(first[0])->rawValue.ToDouble(), 2e-5, 1e-18);
    EXPECT_NEAR(doc.store.Lookup(second[0])->rawValue.ToDouble(), 7e-5, 1e-18);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(RepeatGroupsTest, MergeAfterTheFirstRecordWasDeletedKeepsTheMean)
{
    const std::vector<int64_t> ids = StoredGroup({1e-5, 3e-5, 5e-5});
    // The deleted record was the group's key. After cleaning, the next member takes its place as
    // the one that survives the merge, and the mean covers only what is left: (3e-5 + 5e-5) / 2 =
    // 4e-5.
    doc.store.RemoveRecord(ids[0]);
    CleanGroups(doc, state);
    MergeGroups(doc, state, -1);
    EXPECT_EQ(doc.store.Count(), 1);
    ASSERT_NE(doc.store.Lookup(ids[1]), nullptr);
    EXPECT_NEAR(doc.store.Lookup(ids[1])->rawValue.ToDouble(), 4e-5, 1e-18);
    EXPECT_EQ(doc.store.Lookup(ids[1])->repeatOf, -1);
}

TEST_F(RepeatGroupsTest, RemovingTheLargestOfTwoLeavesARecordOutsideAnyGroup)
{
    const int64_t a = Measure(2e-5);
    AnswerRepeat();
    const int64_t b = Measure(4e-5);
    // Of 2e-5 and 4e-5 the second goes. One reading is no longer a repeat series, so the group is
    // dissolved and the survivor's repeatOf returns to -1, in the store and in the pending copy.
    RemoveExtremes(doc, state, kRemoveLargest, a);
    EXPECT_EQ(doc.store.Lookup(b), nullptr);
    ASSERT_NE(doc.store.Lookup(a), nullptr);
    EXPECT_EQ(doc.store.Lookup(a)->repeatOf, -1);
    EXPECT_TRUE(state.repeatGroups.empty());
    ASSERT_EQ(state.pendingList.size(), 1u); // the removed reading leaves the cycle too
    EXPECT_EQ(state.pendingList[0].repeatOf, -1);
    EXPECT_EQ(state.lastRecord.measurementId, a);
}

TEST_F(RepeatGroupsTest, RemoveSmallestTakesTheFirstOfEqualValues)
{
    const std::vector<int64_t> ids = StoredGroup({3e-5, 1e-5, 1e-5, 4e-5});
    // The second and third records tie at 1e-5, and only the earlier one is removed. Passing -1
    // applies the removal to all groups.
    RemoveExtremes(doc, state, kRemoveSmallest, -1);
    EXPECT_EQ(doc.store.Lookup(ids[1]), nullptr);
    EXPECT_NE(doc.store.Lookup(ids[2]), nullptr);
    EXPECT_EQ(state.repeatGroups.at(ids[0]).size(), 3u);

    // An id outside every group changes nothing.
    RemoveExtremes(doc, state, kRemoveLargest, 999);
    EXPECT_EQ(doc.store.Count(), 3);
}

TEST_F(RepeatGroupsTest, CleanGroupsForgetsDeletedMembers)
{
    const std::vector<int64_t> ids = StoredGroup({1e-5, 2e-5, 3e-5});
    doc.store.RemoveRecord(ids[1]);
    CleanGroups(doc, state);
    // With two members left the group lives on under the same key. Only the next deletion, which
    // leaves a single member, dissolves it.
    EXPECT_EQ(state.repeatGroups.at(ids[0]), (std::vector<int64_t>{ids[0], ids[2]}));
    doc.store.RemoveRecord(ids[2]);
    CleanGroups(doc, state);
    EXPECT_TRUE(state.repeatGroups.empty());
    EXPECT_EQ(doc.store.Lookup(ids[0])->repeatOf, -1);
    EXPECT_EQ(GroupOf(state, ids[0]), -1);
}

TEST_F(RepeatGroupsTest, RefreshFallsBackToTheRecordNumberedLikeTheCount)
{
    const std::vector<int64_t> ids = StoredGroup({1e-5, 2e-5, 3e-5});
    state.lastRecord = *doc.store.Lookup(ids[2]);
    state.lastSample = *doc.store.Lookup(ids[1]);
    doc.store.RemoveRecord(ids[2]);
    RefreshLastRecords(doc, state);
    // The last record was deleted and two records remain, so the one with id 2 takes its place.
    // The last sample still exists and is therefore kept.
    EXPECT_EQ(state.lastRecord.measurementId, 2);
    EXPECT_EQ(state.lastSample.measurementId, ids[1]);

    doc.store.ClearAll();
    RefreshLastRecords(doc, state);
    // With an empty store there is no record to fall back to, and -1 in both fields marks that
    // there is none.
    EXPECT_EQ(state.lastRecord.protocolCode, -1);
    EXPECT_EQ(state.lastRecord.measurementId, -1);
}

TEST_F(RepeatGroupsTest, ResolveDialogOffersLaterOnlyMidRun)
{
    // One answer is queued for two dialogs. The first call takes it, the second gets the unticked
    // default, which overwrites the flag in the document.
    dialogs.QueueResolveLater(true);
    ResolveRepeatsDialog(doc, dialogs, false);
    ResolveRepeatsDialog(doc, dialogs, true);
    ASSERT_EQ(dialogs.resolveShown().size(), 2u);
    EXPECT_EQ(dialogs.resolveShown()[0].message,
              u"Please resolve repeated measurements, before you continue.\r\n 1) Select and "
              u"remove unwanted measurements (if any)\r\n 2) If multiple groups of repeated "
              u"measurements are to be averaged, then select at least one record from each group, "
              u"before you right-click and select: 'Merge Repeated Measures For All Selected "
              u"Groups' from the pop-up menu.");
    EXPECT_TRUE(dialogs.resolveShown()[0].laterEnabled);
    EXPECT_FALSE(dialogs.resolveShown()[1].laterEnabled);
    EXPECT_EQ(doc.resolveRepeatsLater, 0); // the second answer: unticked
}

TEST_F(RepeatGroupsTest, ResumeNoticeOnlyWhileCyclesRemain)
{
    // A fresh state has no cycles left, so there is nothing to resume and no message appears.
    ShowResumeNotice(state, dialogs);
    EXPECT_EQ(dialogs.Count(), 0u);
    state.sequencer.cyclesLeft = 2;
    ShowResumeNotice(state, dialogs);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text, u"To resume with the program of measurements, click 'Start Measurement'.");
    EXPECT_EQ(dialogs.Last().caption, u"RESUME MEASUREMENT");
    EXPECT_EQ(dialogs.Last().buttons, MB_OKCANCEL);
}

TEST_F(RepeatGroupsTest, RepeatAfterABlankStartsNoGroup)
{
    state.lastRecord.protocolCode = 100;
    // A valid id is set on purpose, so that the blank's protocol code alone keeps the group from
    // starting.
    state.lastRecord.measurementId = 5;
    state.namingMode = kNamingRepeatFirst;
    StartGroup(doc, state);
    EXPECT_TRUE(state.repeatGroups.empty());
    EXPECT_FALSE(GroupsHaveMembers(state));
}

} // namespace

namespace
{

TEST_F(RepeatGroupsTest, MergingCorrectedRecordsKeepsTheirCorrection)
{
    const std::vector<int64_t> ids = StoredGroup({2e-5, 4e-5});
    for (const int64_t id : ids) {
        CMeasurement record = *doc.store.Lookup(id);
        // Both members carry the same offset and factor. The merge averages the raw values to 3e-5
        // and applies the correction to that mean: (3e-5 + 1e-5) x 2 = 8e-5.
        record.SetCorrectionOffset(CGreat(1e-5));
        record.SetCorrectionFactor(CGreat(2.0));
        doc.store.UpdateRecord(record, id);
    }
    MergeGroups(doc, state, -1);
    ASSERT_EQ(doc.store.Count(), 1);
    const CMeasurement& merged = *doc.store.Lookup(ids.front());
    EXPECT_NEAR(merged.rawValue.ToDouble(), 3e-5, 1e-18);
    EXPECT_NEAR(merged.value.ToDouble(), (3e-5 + 1e-5) * 2.0, 1e-18) << "(raw + offset) x factor";
}

TEST_F(RepeatGroupsTest, ExtremesOfAllGroupsLeaveTheOnlyMemberOfAGroup)
{
    // Both directions run on the same fixture, so the store and the group map are emptied
    // separately at the start of each pass.
    for (const int which : {kRemoveSmallest, kRemoveLargest}) {
        doc.store.ClearAll();
        state.repeatGroups.clear();
        const std::vector<int64_t> pair = StoredGroup({1.0, 2.0});
        // Rebuilding gives a lone record with a repeatOf of its own a group of one. Taking its
        // extreme would delete the only reading, so it must be passed over: three records become
        // two, not one.
        const std::vector<int64_t> single = StoredGroup({5.0});
        ASSERT_EQ(state.repeatGroups.at(single.front()).size(), 1u);
        RemoveExtremes(doc, state, which, -1);
        EXPECT_NE(doc.store.Lookup(single.front()), nullptr) << "which " << which;
        EXPECT_EQ(doc.store.Count(), 2) << "one of the pair went";
    }
}

} // namespace
