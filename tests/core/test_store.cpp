/*
 * Exercises the in-memory measurement store: id assignment, record copies, sorting, removal,
 * extremes and spacing. The store keeps records by id and, beside them, fifteen numbered indices
 * whose keys are taken from record fields. Those keys can lag behind a record, because an update
 * re-keys some columns and a replace at most the one it is given. OrderBy also changes state: it
 * remembers column and direction and renumbers the rows, so the order of calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MeasurementStore.h"
#include "core/TableColumn.h"

namespace {

using Ids = std::vector<int64_t>;

// The times share one day and hour, so they differ only in seconds and milliseconds unless a test
// sets more.
SystemTime At(uint16_t second, uint16_t ms = 0)
{
    SystemTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 4;
    t.hour = 10;
    t.second = second;
    t.milliseconds = ms;
    return t;
}

// Raw and corrected value start out equal. Fields not set here keep their defaults, so their
// columns hold equal keys for all such records.
CMeasurement Record(const std::u16string& sampleId, double value, uint16_t second = 0)
{
    CMeasurement m;
    m.sampleId = sampleId;
    m.rawValue = CGreat(value);
    m.value = CGreat(value);
    m.timestamp = At(second);
    return m;
}

// Expects success, so the store must not be empty. The call leaves the column and direction set in
// the store, and some tests call it for that effect alone.
Ids Order(CMeasurementStore& store, int64_t column, bool toggle = false)
{
    Ids ids;
    EXPECT_EQ(store.OrderBy(column, ids, toggle), 0);
    return ids;
}

// The search for an id starts at count + 1, not at the lowest gap. With ids 1 and 3 left it starts
// at 3 and yields 4, so the free 2 is passed over; once only id 1 is left it starts at 2 and
// reuses it.
TEST(MeasurementStore, IdsAreReusedOnlyWhenTheCountAllows)
{
    CMeasurementStore store;
    EXPECT_EQ(store.NextFreeId(), 1);
    EXPECT_EQ(store.AddRecord(Record(u"a", 1)), 1);
    EXPECT_EQ(store.AddRecord(Record(u"b", 2)), 2);
    EXPECT_EQ(store.AddRecord(Record(u"c", 3)), 3);
    EXPECT_EQ(store.RemoveRecord(2), 0);
    EXPECT_EQ(store.Count(), 2);
    // The search starts at count + 1 = 3, which is taken.
    EXPECT_EQ(store.AddRecord(Record(u"d", 4)), 4);
    EXPECT_EQ(store.RemoveRecord(3), 0);
    EXPECT_EQ(store.RemoveRecord(4), 0);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.AddRecord(Record(u"e", 5)), 2);
    EXPECT_EQ(store.RemoveRecord(3), CMeasurementStore::kNoSuchRecord);
    EXPECT_EQ(store.RemoveRecord(70000), CMeasurementStore::kNoSuchRecord);
}

// The store assigns its own id and resets the selection and row, whatever the caller passed in. A
// caller must therefore use the returned id, not the one in its own record.
TEST(MeasurementStore, AddRecordStoresACopyWithItsOwnBookkeeping)
{
    CMeasurementStore store;
    CMeasurement m = Record(u"a", 1);
    m.selected = true;
    m.rowPosition = 12;
    m.measurementId = 99;
    // These four fields decide the outcome of the validity check below; a record that keeps their
    // defaults is stored as not valid.
    m.sensor = 2;
    m.quantity = 1;
    m.unit = 0;
    m.entryState = 0;
    const int64_t id = store.AddRecord(m);
    const CMeasurement* stored = store.Lookup(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->measurementId, 1);
    EXPECT_FALSE(stored->selected);
    EXPECT_EQ(stored->rowPosition, 0);
    EXPECT_TRUE(stored->isValid); // the copy checks validity
    EXPECT_EQ(m.measurementId, 99); // the caller's record is left alone
    EXPECT_EQ(store.Lookup(99), nullptr);
    CMeasurement copy;
    EXPECT_TRUE(store.Lookup(1, copy));
    EXPECT_EQ(copy.sampleId, u"a");
    EXPECT_FALSE(store.Lookup(2, copy));
}

// "other" sorts before "same", and of the two equal texts record 3 comes before the older record
// 1.
TEST(MeasurementStore, EqualKeysPutTheNewestFirst)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"same", 1, 1));
    store.AddRecord(Record(u"other", 2, 2));
    store.AddRecord(Record(u"same", 3, 3));
    EXPECT_EQ(Order(store, ColSampleId), (Ids{2, 3, 1}));
    // Comments are all " ": pure insertion order, newest first.
    EXPECT_EQ(Order(store, ColComment), (Ids{3, 2, 1}));
}

TEST(MeasurementStore, TextKeysCompareByCodeUnits)
{
    CMeasurementStore store;
    for (const char16_t* id : {u"b", u"\u00e9", u"B", u"ab", u"a", u"\uffff", u"abc"})
        store.AddRecord(Record(id, 1));
    // "B" (0x42) before "a" (0x61); a prefix first; 0xE9 and 0xFFFF after all ASCII.
    EXPECT_EQ(Order(store, ColSampleId), (Ids{3, 5, 4, 7, 1, 2, 6}));
}

TEST(MeasurementStore, OrderByTogglesAndColumnZeroResets)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 5, 3));
    store.AddRecord(Record(u"b", 2, 1));
    store.AddRecord(Record(u"c", 9, 2));
    // The store starts on another column, so the first request with the toggle flag only switches
    // the column and leaves the order ascending; the repeat turns it round.
    EXPECT_EQ(Order(store, ColMeas, true), (Ids{2, 1, 3}));
    EXPECT_EQ(Order(store, ColMeas, true), (Ids{3, 1, 2}));
    EXPECT_TRUE(store.Descending());
    // Without the toggle flag the direction stays.
    EXPECT_EQ(Order(store, ColMeas, false), (Ids{3, 1, 2}));
    // Another column keeps the direction too; only a repeat of the same column toggles.
    EXPECT_EQ(Order(store, ColSampleId, true), (Ids{3, 2, 1}));
    // Column 0 means time ascending, whatever was set before. The flag has no effect on it, so
    // asking twice gives the same order: seconds 1, 2, 3 belong to records 2, 3, 1.
    EXPECT_EQ(Order(store, 0, true), (Ids{2, 3, 1}));
    EXPECT_EQ(store.SortColumn(), ColTime);
    EXPECT_FALSE(store.Descending());
    EXPECT_EQ(Order(store, 0, true), (Ids{2, 3, 1}));
    // Rows know their position in the last order.
    EXPECT_EQ(store.Lookup(2)->rowPosition, 0);
    EXPECT_EQ(store.Lookup(1)->rowPosition, 2);
}

TEST(MeasurementStore, OrderByAnswersCodesForEmptyAndUnknown)
{
    CMeasurementStore store;
    // The old content 7 shows that the list is cleared even when the call answers with a code
    // instead of an order.
    Ids ids{7};
    EXPECT_EQ(store.OrderBy(ColMeas, ids, true), CMeasurementStore::kEmpty);
    EXPECT_TRUE(ids.empty());
    store.AddRecord(Record(u"a", 1));
    EXPECT_EQ(store.OrderBy(1000, ids, true), CMeasurementStore::kNotSupported);
    EXPECT_TRUE(ids.empty());
}

// One sort column and the ids it must give in ascending direction.
struct ColumnCase {
    int64_t column;
    Ids expected;
};

// Runs the same three records once for each column in the list below.
class MeasurementStoreColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(MeasurementStoreColumns, EachColumnOrdersByItsKey)
{
    CMeasurementStore store;
    // Three records whose keys disagree in every column.
    const double values[3][8] = {
        // raw, value, sample, depth, offset, x, y, latitude
        {2, 3, 1, 5, 2, 1, 1, 10},
        {3, 1, 2, 4, 3, 2, 0, 30},
        {1, 2, 3, 6, 1, 2, 3, 20},
    };
    const int64_t kinds[3] = {2, 0, 1};
    const char16_t* comments[3] = {u"z", u"x", u"y"};
    const uint16_t seconds[3] = {2, 3, 1};
    for (int i = 0; i < 3; ++i) {
        // The sample id is the same for all three, so it cannot influence the outcome; its column
        // is covered by other tests.
        CMeasurement m = Record(u"id", values[i][1], seconds[i]);
        m.rawValue = CGreat(values[i][0]);
        m.sampleValue = CGreat(values[i][2]);
        m.z = CGreat(values[i][3]);
        m.correctionOffset = CGreat(values[i][4]);
        m.x = CGreat(values[i][5]);
        m.y = CGreat(values[i][6]);
        m.gpsFix.latitude = values[i][7];
        // The negated longitude reverses the latitude order: 10, 30, 20 sorts as 1, 3, 2, and -10,
        // -30, -20 as 2, 3, 1.
        m.gpsFix.longitude = -values[i][7];
        m.specificKind = kinds[i];
        m.comment = comments[i];
        store.AddRecord(m);
    }
    EXPECT_EQ(Order(store, GetParam().column), GetParam().expected);
}

// Date and time give the same order, although the records share one date, so the date key includes
// the time of day. For positions, records 2 and 3 tie on x = 2; y = 3 then puts record 3 ahead of
// record 2 with y = 0, and record 1 with x = 1 comes last.
INSTANTIATE_TEST_SUITE_P(
    Columns, MeasurementStoreColumns,
    testing::Values(ColumnCase{ColTime, {3, 1, 2}}, ColumnCase{ColDate, {3, 1, 2}},
                    ColumnCase{ColRawMeas, {3, 1, 2}}, ColumnCase{ColMeas, {2, 3, 1}},
                    ColumnCase{ColSampleVariable, {1, 2, 3}}, ColumnCase{ColDepth, {2, 1, 3}},
                    ColumnCase{ColCorrOffset, {3, 1, 2}},
                    // The factor column's bit orders by the specific-correction kind.
                    ColumnCase{ColCorrFactor, {2, 3, 1}},
                    // Positions descend by x, then by y.
                    ColumnCase{ColPosition, {3, 2, 1}}, ColumnCase{ColLatitude, {1, 3, 2}},
                    ColumnCase{ColLongitude, {2, 3, 1}}, ColumnCase{ColComment, {2, 3, 1}}));

// Rows count from 0 in the order set last, and adding a record finds its row without a new OrderBy
// call.
TEST(MeasurementStore, NewRecordTakesItsRowFromTheCurrentOrder)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 5, 1));
    store.AddRecord(Record(u"b", 1, 2));
    // Called for its side effect: the value column becomes the current order, in which 3 falls
    // between 1 and 5.
    Order(store, ColMeas);
    const int64_t id = store.AddRecord(Record(u"c", 3, 0));
    EXPECT_EQ(store.Lookup(id)->rowPosition, 1); // between 1 and 5
    Order(store, 0);
    const int64_t late = store.AddRecord(Record(u"d", 0, 9));
    EXPECT_EQ(store.Lookup(late)->rowPosition, 3); // last in time
}

// After an update the record holds all its new fields, but only some indices follow. Sorting by a
// column that is not re-keyed still uses the old key: raw value 9 keeps the place of its former 1.
TEST(MeasurementStore, UpdateRecordRekeysItsFourColumns)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 1, 1));
    store.AddRecord(Record(u"b", 2, 2));
    // Lookup gives read access only, so a change is made on a copy and handed back to the store.
    CMeasurement changed = *store.Lookup(1);
    changed.value = CGreat(9);
    changed.rawValue = CGreat(9);
    changed.sampleId = u"c";
    changed.comment = u"note";
    EXPECT_EQ(store.UpdateRecord(changed), 0);
    EXPECT_EQ(Order(store, ColMeas), (Ids{2, 1}));
    EXPECT_EQ(Order(store, ColSampleId), (Ids{2, 1}));
    // Raw value and comment are not re-keyed by an update.
    EXPECT_EQ(Order(store, ColRawMeas), (Ids{1, 2}));
    EXPECT_EQ(Order(store, ColComment), (Ids{2, 1}));
    EXPECT_EQ(store.Lookup(1)->comment, u"note");

    // The id comes from the record itself or, if given, from the second argument. Neither 5 nor 7
    // exists, and the failed calls leave the order as it was.
    changed.measurementId = 5;
    EXPECT_EQ(store.UpdateRecord(changed), CMeasurementStore::kNoSuchRecord);
    EXPECT_EQ(store.UpdateRecord(changed, 7), CMeasurementStore::kNoSuchRecord);
    EXPECT_EQ(Order(store, ColMeas), (Ids{2, 1}));
}

// The column argument names the index to re-key, while the whole record is stored in any case.
// Value 9 is thus readable at once, yet the value order stays 1, 2 until a call names ColMeas.
TEST(MeasurementStore, ReplaceRecordRekeysOneColumnOnly)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 1, 1));
    store.AddRecord(Record(u"b", 2, 2));
    CMeasurement changed = *store.Lookup(1);
    changed.value = CGreat(9);
    changed.z = CGreat(9);
    changed.x = CGreat(-1);
    // Time cannot be re-keyed: the record is stored all the same.
    EXPECT_EQ(store.ReplaceRecord(ColTime, changed, 1), 0);
    EXPECT_DOUBLE_EQ(store.Lookup(1)->value.ToDouble(), 9.0);
    EXPECT_EQ(Order(store, ColMeas), (Ids{1, 2}));
    // An unknown column still answers 0 and stores the record; it just re-keys nothing. Another
    // test uses this to make positions stale on purpose.
    EXPECT_EQ(store.ReplaceRecord(1000, changed, 1), 0);
    EXPECT_EQ(Order(store, ColMeas), (Ids{1, 2}));
    EXPECT_EQ(store.ReplaceRecord(ColMeas, changed, 1), 0);
    EXPECT_EQ(Order(store, ColMeas), (Ids{2, 1}));
    EXPECT_EQ(Order(store, ColDepth), (Ids{2, 1})); // equal old keys: newest first
    EXPECT_EQ(store.ReplaceRecord(ColDepth, changed, 1), 0);
    EXPECT_EQ(Order(store, ColDepth), (Ids{2, 1}));
    // Positions sort by descending x, so record 2 with x = 0 comes before record 1 with x = -1.
    EXPECT_EQ(store.ReplaceRecord(ColPosition, changed, 1), 0);
    EXPECT_EQ(Order(store, ColPosition), (Ids{2, 1}));
    CMeasurement first;
    EXPECT_EQ(store.FirstByIndex(12, first), 0);
    EXPECT_EQ(first.measurementId, 1); // x index re-keyed with the position
    EXPECT_EQ(store.ReplaceRecord(ColMeas, changed, 3), CMeasurementStore::kNoSuchRecord);
}

// Removing the largest record passes the role to the next one in the value index, here from 7 to
// 5. With no records left the answer is a default record with id -1, not an error.
TEST(MeasurementStore, ExtremesFollowTheValueIndex)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 5));
    store.AddRecord(Record(u"b", -2));
    store.AddRecord(Record(u"c", 7));
    EXPECT_EQ(store.SmallestRecord().measurementId, 2);
    EXPECT_EQ(store.LargestRecord().measurementId, 3);
    store.RemoveRecord(3);
    EXPECT_EQ(store.LargestRecord().measurementId, 1);
    store.RemoveRecord(1);
    store.RemoveRecord(2);
    EXPECT_EQ(store.LargestRecord().measurementId, -1); // a fresh record
    EXPECT_EQ(store.LargestRecord().sampleId, u" ");
}

// After ClearAll the extremes carry id 0, which tells this state from that of a store emptied by
// single removals, where the id is -1. Numbering starts at 1 again.
TEST(MeasurementStore, ClearAllEmptiesAndMarksTheExtremes)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 5));
    store.AddRecord(Record(u"b", 6));
    store.ClearAll();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.Lookup(1), nullptr);
    EXPECT_EQ(store.IndexSize(6), 0);
    EXPECT_EQ(store.LargestRecord().measurementId, 0);
    EXPECT_EQ(store.SmallestRecord().measurementId, 0);
    EXPECT_EQ(store.SmallestRecord().quantity, -1);
    EXPECT_EQ(store.SmallestRecord().rawValue.mantissa, 0.0);
    EXPECT_EQ(store.AddRecord(Record(u"c", 1)), 1);
}

// Selection has to be set through an update, because adding a record clears the flag. The removed
// records must disappear from each index as well, and the largest record moves to id 4 with value
// 3.
TEST(MeasurementStore, RemoveSelectedRemovesExactlyTheSelection)
{
    CMeasurementStore store;
    for (int i = 0; i < 6; ++i)
        store.AddRecord(Record(u"r", i, static_cast<uint16_t>(i)));
    EXPECT_FALSE(store.AnySelected());
    for (int64_t id : {2, 5, 6}) {
        CMeasurement m = *store.Lookup(id);
        m.selected = true;
        store.UpdateRecord(m);
    }
    EXPECT_TRUE(store.AnySelected());
    EXPECT_EQ(store.CountSelected(), 3);
    EXPECT_EQ(store.RemoveSelected(), 3);
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(Order(store, ColTime), (Ids{1, 3, 4}));
    // Index numbers run from 1 up to and including kIndexCount.
    for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index)
        EXPECT_EQ(store.IndexSize(index), 3) << index;
    EXPECT_EQ(store.LargestRecord().measurementId, 4);
    EXPECT_EQ(store.RemoveSelected(), 0);
}

// Index 8 holds the depths. Sorted they are 0.1, 0.1, 0.3, 0.6, with gaps 0, 0.2 and 0.3; the zero
// gap is skipped, which leaves 0.2.
TEST(MeasurementStore, MinimumSpacingIgnoresDuplicates)
{
    CMeasurementStore store;
    // The -1 reveals any write to the output: with fewer than two records the call answers false
    // and leaves it alone.
    double spacing = -1;
    EXPECT_FALSE(store.MinimumSpacing(8, spacing));
    CMeasurement m = Record(u"a", 1);
    m.z = CGreat(0.1);
    store.AddRecord(m);
    EXPECT_FALSE(store.MinimumSpacing(8, spacing));
    EXPECT_EQ(spacing, -1);
    for (double z : {0.6, 0.1, 0.3}) {
        m.z = CGreat(z);
        store.AddRecord(m);
    }
    ASSERT_TRUE(store.MinimumSpacing(8, spacing));
    EXPECT_NEAR(spacing, 0.2, 1e-12);
    // All keys equal: the overall range, 0.
    CMeasurementStore flat;
    flat.AddRecord(m);
    flat.AddRecord(m);
    ASSERT_TRUE(flat.MinimumSpacing(8, spacing));
    EXPECT_EQ(spacing, 0.0);
    // Not a decimal index.
    EXPECT_FALSE(store.MinimumSpacing(1, spacing));
}

// The y values are the negated x values, so record 3 is last by x and first by y. Index 14 follows
// the longitude, the only GPS coordinate set here. Index 6 exists but is not served by these two
// calls, which answer kFail just as they do for an empty store.
TEST(MeasurementStore, FirstAndLastByIndex)
{
    CMeasurementStore store;
    CMeasurement out;
    EXPECT_EQ(store.FirstByIndex(12, out), CMeasurementStore::kFail);
    for (double x : {2.0, -1.0, 5.0}) {
        CMeasurement m = Record(u"a", 1);
        m.x = CGreat(x);
        m.y = CGreat(-x);
        m.gpsFix.longitude = x * 10;
        store.AddRecord(m);
    }
    EXPECT_EQ(store.FirstByIndex(12, out), 0);
    EXPECT_EQ(out.measurementId, 2);
    EXPECT_EQ(store.LastByIndex(12, out), 0);
    EXPECT_EQ(out.measurementId, 3);
    EXPECT_EQ(store.FirstByIndex(13, out), 0);
    EXPECT_EQ(out.measurementId, 3);
    EXPECT_EQ(store.LastByIndex(14, out), 0);
    EXPECT_EQ(out.measurementId, 3);
    EXPECT_EQ(store.FirstByIndex(6, out), CMeasurementStore::kFail);
}

// Column 1000 stores the new x without re-keying, so both keys stay 0 and record 1 is last as the
// older of the two. After the rebuild the keys are 4 and 8, and record 2 is last.
TEST(MeasurementStore, RebuildXYIndicesTakesTheCurrentPositions)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 1));
    store.AddRecord(Record(u"b", 2));
    CMeasurement m = *store.Lookup(1);
    m.x = CGreat(4);
    store.ReplaceRecord(1000, m, 1);
    CMeasurement out;
    store.LastByIndex(12, out);
    EXPECT_EQ(out.measurementId, 1); // stale: both keys 0, oldest last
    m = *store.Lookup(2);
    m.x = CGreat(8);
    store.ReplaceRecord(1000, m, 2);
    store.RebuildXYIndices();
    store.LastByIndex(12, out);
    EXPECT_EQ(out.measurementId, 2);
    EXPECT_EQ(store.IndexSize(12), 2);
}

// The i-th of a run of records whose keys mostly grow, so that filling a store to its limit
// stays quick.
CMeasurement Rising(int i)
{
    // Starting at 100000 keeps the texts six digits long, so they sort by code units in the same
    // order as the numbers.
    std::string digits = std::to_string(100000 + i);
    CMeasurement m;
    m.sampleId = std::u16string(digits.begin(), digits.end());
    m.comment = m.sampleId;
    // The number is spread over minutes, seconds and milliseconds so that times keep rising: 65533
    // becomes 1 minute, 5 seconds and 533 ms.
    m.timestamp = At(static_cast<uint16_t>(i / 1000 % 60), static_cast<uint16_t>(i % 1000));
    m.timestamp.minute = static_cast<uint16_t>(i / 60000);
    for (CGreat* g : {&m.rawValue, &m.value, &m.sampleValue, &m.z, &m.correctionOffset, &m.y})
        *g = CGreat(i);
    // Positions sort by descending x, so a falling x makes new records go to the end of that
    // index.
    m.x = CGreat(-i);
    m.gpsFix.latitude = i;
    m.gpsFix.longitude = i;
    return m;
}

// Ids stop at 65535. As the search runs upward from count + 1 and does not wrap, the store refuses
// records while lower ids are free.
TEST(MeasurementStore, TheLastIdsAndTheRefusal)
{
    CMeasurementStore store;
    const CMeasurement m = Record(u"a", 1);
    // The assertion stops the loop at the first wrong id; later ids depend on the earlier ones and
    // would fail in their thousands.
    for (int64_t expected = 1; expected <= 65533; ++expected)
        ASSERT_EQ(store.AddRecord(Rising(static_cast<int>(expected))), expected);
    ASSERT_EQ(store.RemoveRecord(1), 0);
    EXPECT_EQ(store.AddRecord(m), 65534); // count + 1 = 65533 is taken
    EXPECT_EQ(store.NextFreeId(), 65535);
    EXPECT_EQ(store.AddRecord(m), 65535);
    EXPECT_EQ(store.Count(), 65534);
    // With 65534 records the search starts at 65535, which is taken, and nothing lies beyond it.
    // The answer is 0 although id 1 is free.
    EXPECT_EQ(store.NextFreeId(), 0);
    EXPECT_EQ(store.AddRecord(m), CMeasurementStore::kNoFreeId);

    // Count 65533 with 65534 and 65535 taken: the search ends on 65535, which is in use.
    ASSERT_EQ(store.RemoveRecord(2), 0);
    // NextFreeId can thus return an id in use, so its answer alone does not allow an insert.
    // AddRecord has to refuse here, and the lookups below show that the two records at the end
    // were not overwritten.
    EXPECT_EQ(store.NextFreeId(), 65535);
    CMeasurement other = Record(u"other", 3);
    EXPECT_EQ(store.AddRecord(other), CMeasurementStore::kNoFreeId);
    EXPECT_EQ(store.Lookup(65535)->sampleId, u"a");
    EXPECT_EQ(store.Lookup(65534)->sampleId, u"a");
    EXPECT_EQ(store.Count(), 65533);
    EXPECT_EQ(store.IndexSize(1), 65533);
}

} // namespace
