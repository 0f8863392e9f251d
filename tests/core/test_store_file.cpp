/*
 * Checks how the measurement store is written to and read from its file form, against bytes put
 * together by hand. The layout is sort column, direction, record count, records, a marker text,
 * fifteen indices, and copies of the largest and smallest record. Reading takes over stored
 * indices only if the marker is there and they fit the records; otherwise it rebuilds them from
 * the records and reports that through NeedsRebuild(). Many tests store the value index out of key
 * order, because the resulting order then shows which of the two happened.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/Archive.h"
#include "core/MeasurementStore.h"
#include "core/TableColumn.h"
#include "test_store_bytes.h"

namespace {

using Ids = std::vector<int64_t>;

// The words stand in the member order of SystemTime. B is about four seconds after A, so record 1
// comes first by time.
constexpr uint16_t kTimeA[8] = {2026, 1, 5, 2, 3, 4, 5, 6}; // year .. ms, day of week 5
constexpr uint16_t kTimeB[8] = {2026, 1, 5, 2, 3, 4, 9, 0};

// Stored timestamp: day, hour, ms, minute, month, second, year.
ByteFixture& Time14(ByteFixture& f, const uint16_t t[8])
{
    // Seven words, because the day of week is not stored in a record.
    return f.U16(t[3]).U16(t[4]).U16(t[7]).U16(t[5]).U16(t[1]).U16(t[6]).U16(t[0]);
}
// Index key form: all eight words in memory order.
ByteFixture& Time16(ByteFixture& f, const uint16_t t[8])
{
    // An index key keeps the day of week and takes 16 bytes, so the two time forms are not
    // interchangeable.
    for (int i = 0; i < 8; ++i)
        f.U16(t[i]);
    return f;
}

// A record as the program writes it: fresh defaults apart from the given fields.
ByteFixture RecordBytes(int32_t id, const std::u16string& sampleId, double value,
                        const uint16_t time[8], int32_t row, bool repeatOf = true, bool gps = true)
{
    ByteFixture f;
    f.Great(1, 0).Great(0, 0).Great(value, 0).Great(value, 0);  // factor, offset, value, raw
    f.Great(0, 0).Great(0, 0).Great(0, 0).Great(0, 0).Great(0, 0); // x y z reference sample
    f.I32(0).U8(0).I32(-1).I32(1).I32(-1).I32(-1); // kind, isValid, sensor, state, qty, unit
    f.Text(sampleId).Text(u" ");
    Time14(f, time);
    f.I32(id);
    // This field is missing in some file versions. Since nothing in the stream tells, a reader
    // with the wrong version would misread everything after it.
    if (repeatOf)
        f.I32(-1);
    f.I32(row).I32(0).I32(0).U8(0);
    // The GPS block is a time of eight words, two doubles and three integers, 44 bytes in all; it
    // is left out whole for files without it.
    if (gps) {
        for (int i = 0; i < 8; ++i)
            f.U16(0);
        f.F64(0).F64(0).I32(0).I32(0).I32(0);
    }
    return f;
}

// Stands between the records and the indices and decides whether the indices are read at all.
ByteFixture Marker()
{
    ByteFixture f;
    f.Text(u"Archived measure database: OK");
    return f;
}

// The fifteen indices of records 1 ("a", 5, time A) and 2 ("b", 3, time B), added in that order.
// With valueOrder the value index is stored as given (it may be out of order on purpose).
ByteFixture IndexBytes(std::pair<int, double> first = {2, 3}, std::pair<int, double> second = {1, 5})
{
    // Each index is a count followed by pairs of key and record id, in sorted order. Equal keys
    // put record 2 before record 1, because the newest comes first.
    ByteFixture f;
    f.I32(2).Text(u"a").I32(1).Text(u"b").I32(2);           // 1 sample id
    f.I32(2).Text(u" ").I32(2).Text(u" ").I32(1);           // 2 comment: newest first
    f.I32(2);                                               // 3 time
    Time16(f, kTimeA).I32(1);
    Time16(f, kTimeB).I32(2);
    f.I32(2);                                               // 4 date
    Time16(f, kTimeA).I32(1);
    Time16(f, kTimeB).I32(2);
    // Record 2 comes first with 3, then record 1 with 5. The value index normally looks the same,
    // but its pairs come from the parameters.
    f.I32(2).Great(3, 0).I32(2).Great(5, 0).I32(1);         // 5 raw value
    f.I32(2).Great(first.second, 0).I32(first.first);      // 6 value
    f.Great(second.second, 0).I32(second.first);
    for (int index = 7; index <= 9; ++index)                // 7 sample, 8 depth, 9 offset
        f.I32(2).Great(0, 0).I32(2).Great(0, 0).I32(1);
    f.I32(2).I32(0).I32(2).I32(0).I32(1);                   // 10 specific kind
    // A position key consists of two decimals, followed by one id.
    f.I32(2).Great(0, 0).Great(0, 0).I32(2).Great(0, 0).Great(0, 0).I32(1); // 11 position
    for (int index = 12; index <= 13; ++index)              // 12 x, 13 y
        f.I32(2).Great(0, 0).I32(2).Great(0, 0).I32(1);
    // These keys are made from doubles, which leaves -10 in the resolution field instead of 0.
    // Using the plain form would break the byte comparison even though the values are equal.
    for (int index = 14; index <= 15; ++index)              // 14, 15 GPS: double-built zeros
        f.I32(2).Great(0, 0, true, 8, -10).I32(2).Great(0, 0, true, 8, -10).I32(1);
    return f;
}

ByteFixture StoreBytes()
{
    ByteFixture f;
    // Sort column 0, ascending, two records.
    f.I32(0).U8(0).I32(2);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    f.Append(Marker()).Append(IndexBytes());
    // Largest (record 1) and smallest (record 2), as copied when record 2 was added.
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    return f;
}

// Also carries over the day of week, which the time and date keys of the indices need.
SystemTime TimeOf(const uint16_t t[8])
{
    SystemTime s;
    s.year = t[0];
    s.month = t[1];
    s.dayOfWeek = t[2];
    s.day = t[3];
    s.hour = t[4];
    s.minute = t[5];
    s.second = t[6];
    s.milliseconds = t[7];
    return s;
}

// The value is an int on purpose: a decimal built from a double would carry another resolution and
// no longer match the fixture bytes.
CMeasurement Record(const std::u16string& sampleId, int value, const uint16_t time[8])
{
    CMeasurement m;
    m.sampleId = sampleId;
    m.value = CGreat(value);
    m.rawValue = CGreat(value);
    m.timestamp = TimeOf(time);
    return m;
}

// Writes in the newest layout used here, version 5 for the PC, which is also what the fixtures
// hold by default.
std::vector<uint8_t> Write(CMeasurementStore& store)
{
    Archive ar = Archive::ForStoring();
    EXPECT_EQ(store.Serialize(ar, 5, kPlatformPC), 0);
    return ar.TakeBytes();
}

// Returns the code unchecked, since several tests expect a failure. The bytes are taken by value,
// so a caller's fixture stays usable.
int Read(CMeasurementStore& store, std::vector<uint8_t> bytes, int version = 5,
         int platform = kPlatformPC)
{
    Archive ar = Archive::ForLoading(std::move(bytes));
    return store.Serialize(ar, version, platform);
}

// Ignores the code of OrderBy, so a failure shows up as a wrong or empty list.
Ids Order(CMeasurementStore& store, int64_t column)
{
    Ids ids;
    store.OrderBy(column, ids, false);
    return ids;
}

// Compares the whole stream, so a change in field order, width or default value breaks this test.
TEST(MeasurementStoreFile, WriterProducesTheLayout)
{
    CMeasurementStore store;
    store.AddRecord(Record(u"a", 5, kTimeA));
    store.AddRecord(Record(u"b", 3, kTimeB));
    EXPECT_EQ(Write(store), StoreBytes().bytes);
}

// Reading alone could hide a field that is skipped or altered; writing the store again and
// comparing the bytes brings it to light.
TEST(MeasurementStoreFile, ReadsAndWritesBackTheSameBytes)
{
    CMeasurementStore store;
    ASSERT_EQ(Read(store, StoreBytes().bytes), 0);
    EXPECT_FALSE(store.NeedsRebuild());
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Lookup(2)->sampleId, u"b");
    EXPECT_EQ(store.SmallestRecord().measurementId, 2);
    EXPECT_EQ(Write(store), StoreBytes().bytes);
}

// A reader that sorted the index again would repair the order and change the file on the next
// save.
TEST(MeasurementStoreFile, StoredIndexOrderIsKeptAsItIs)
{
    // The value index stored out of key order: 5 before 3.
    ByteFixture f;
    // Value column, descending, two records.
    f.I32(ColMeas).U8(1).I32(2);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    f.Append(Marker()).Append(IndexBytes({1, 5}, {2, 3}));
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));

    CMeasurementStore store;
    ASSERT_EQ(Read(store, f.bytes), 0);
    EXPECT_FALSE(store.NeedsRebuild());
    EXPECT_EQ(store.SortColumn(), ColMeas);
    EXPECT_TRUE(store.Descending());
    EXPECT_EQ(Write(store), f.bytes);
    // Turning the stored order 1, 2 round gives 2, 1. Sorting by the real values 5 and 3 in
    // descending direction would give 1, 2 instead.
    EXPECT_EQ(Order(store, ColMeas), (Ids{2, 1})); // descending over the stored order
}

// A stream that ends right after its records still loads with code 0. Indices and extremes are
// then worked out from the records.
TEST(MeasurementStoreFile, MissingMarkerRebuildsTheIndices)
{
    ByteFixture f;
    f.I32(0).U8(0).I32(2);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    CMeasurementStore store;
    EXPECT_EQ(Read(store, f.bytes), 0);
    EXPECT_TRUE(store.NeedsRebuild());
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(Order(store, ColMeas), (Ids{2, 1}));
    EXPECT_EQ(store.IndexSize(15), 2);
    EXPECT_EQ(store.LargestRecord().measurementId, 1);
}

// A marker text and whether it lets the stored indices be used; the name labels the case in the
// test output.
struct MarkerCase {
    const char* name;
    std::u16string text;
    bool accepted;
};

// Runs one read for each marker text listed below.
class MeasurementStoreMarker : public testing::TestWithParam<MarkerCase> {};

TEST_P(MeasurementStoreMarker, OnlyTheMarkerLetsTheIndicesBeRead)
{
    ByteFixture f;
    f.I32(0).U8(0).I32(2);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    // Stored value index out of order: only a read index keeps it.
    f.Text(GetParam().text).Append(IndexBytes({1, 5}, {2, 3}));
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    CMeasurementStore store;
    EXPECT_EQ(Read(store, f.bytes), 0);
    EXPECT_EQ(store.NeedsRebuild(), !GetParam().accepted);
    // The direction is ascending: an index that was read keeps the stored 1, 2, while a rebuilt
    // one follows the values 3 and 5 and gives 2, 1.
    EXPECT_EQ(Order(store, ColMeas), GetParam().accepted ? (Ids{1, 2}) : (Ids{2, 1}));
}

// The marker need not match exactly. It is enough that "Archived measure database" occurs and ":
// OK" comes somewhere after it, in that order and in that case.
INSTANTIATE_TEST_SUITE_P(
    Texts, MeasurementStoreMarker,
    testing::Values(MarkerCase{"exact", u"Archived measure database: OK", true},
                    MarkerCase{"surrounded", u"xx Archived measure database -- : OK yy", true},
                    MarkerCase{"tail_missing", u"Archived measure database", false},
                    MarkerCase{"tail_first", u": OK Archived measure database", false},
                    MarkerCase{"other_case", u"archived measure database: OK", false},
                    MarkerCase{"empty", u"", false}),
    [](const testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });

// The third record replaces the first, so three stored records leave two. The stored indices name
// just the ids 1 and 2 and would fit by number, but their keys for id 1 belong to the replaced
// record, so they must not be kept.
TEST(MeasurementStoreFile, DuplicateIdsKeepTheLaterRecord)
{
    ByteFixture f;
    f.I32(0).U8(0).I32(3);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    f.Append(RecordBytes(1, u"c", 9, kTimeB, 2));
    f.Append(Marker()).Append(IndexBytes());
    CMeasurementStore store;
    EXPECT_EQ(Read(store, f.bytes), 0);
    EXPECT_TRUE(store.NeedsRebuild());
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Lookup(1)->sampleId, u"c");
    EXPECT_EQ(Order(store, ColMeas), (Ids{2, 1}));
    EXPECT_EQ(store.IndexSize(1), 2);
}

TEST(MeasurementStoreFile, TruncatedIndicesAreRebuilt)
{
    const std::vector<uint8_t> whole = StoreBytes().bytes;
    // The header takes 4 + 1 + 4 bytes for column, direction and count; both records have the same
    // size because their texts are equally long.
    const size_t indicesStart = 4 + 1 + 4 + 2 * RecordBytes(1, u"a", 5, kTimeA, 0).bytes.size() +
                                Marker().bytes.size();
    // The cuts fall before the first index, inside its four-byte count, inside the first key of
    // the time index (which starts at byte 48 of the indices), and in the last record copy. The
    // last one shows that incomplete extremes lead to a rebuild too.
    for (size_t cut : {indicesStart, indicesStart + 3, indicesStart + 60, whole.size() - 1}) {
        CMeasurementStore store;
        EXPECT_EQ(Read(store, std::vector<uint8_t>(whole.begin(), whole.begin() +
                                                                      static_cast<long>(cut))),
                  0)
            << cut;
        EXPECT_TRUE(store.NeedsRebuild()) << cut;
        EXPECT_EQ(store.Count(), 2);
        for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index)
            EXPECT_EQ(store.IndexSize(index), 2) << cut << " index " << index;
    }
}

TEST(MeasurementStoreFile, IndicesThatDoNotMatchTheRecordsAreRebuilt)
{
    // The value index names id 7, which no record has; another index lacks an element.
    ByteFixture f;
    f.I32(0).U8(0).I32(2);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    // Id 7 takes the place of id 2 in the value index alone. The number of elements stays right,
    // so only comparing the ids with the records reveals the mismatch.
    f.Append(Marker()).Append(IndexBytes({7, 3}, {1, 5}));
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0)).Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    CMeasurementStore store;
    EXPECT_EQ(Read(store, f.bytes), 0);
    EXPECT_TRUE(store.NeedsRebuild());
    EXPECT_EQ(Order(store, ColMeas), (Ids{2, 1}));
}

// A break within the records is a failure, unlike a break in the indices, because lost records
// cannot be derived from anything else. Those read completely stay in the store and can be sorted.
TEST(MeasurementStoreFile, TruncatedRecordsFailAndKeepWhatWasRead)
{
    ByteFixture f;
    f.I32(0).U8(0).I32(2);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0));
    f.Append(RecordBytes(2, u"b", 3, kTimeB, 1));
    // Ten bytes off the end leave the second record incomplete, so it is dropped whole.
    f.bytes.erase(f.bytes.end() - 10, f.bytes.end());
    CMeasurementStore store;
    EXPECT_EQ(Read(store, f.bytes), CMeasurementStore::kFail);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(Order(store, ColMeas), (Ids{1}));

    CMeasurementStore empty;
    // Three bytes are too short even for the sort column at the start.
    EXPECT_EQ(Read(empty, {0, 0, 0}), CMeasurementStore::kFail);
    EXPECT_EQ(empty.Count(), 0);
}

// The stored count is just an upper limit: reading stops where the stream ends, so the one record
// present is kept and the result is kFail.
TEST(MeasurementStoreFile, AHugeCountEndsAtTheEndOfTheStream)
{
    ByteFixture f;
    f.I32(0).U8(0).I32(0x7FFFFFFF);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0));
    CMeasurementStore store;
    EXPECT_EQ(Read(store, f.bytes), CMeasurementStore::kFail);
    EXPECT_EQ(store.Count(), 1);
}

// The store itself hands out ids up to 65535, but a file may hold larger ones. Cutting an id to 16
// bits would mix up records: -1 would become 65535, and 70000 + 65536 would become the same as
// 70000.
TEST(MeasurementStoreFile, IdsBeyondSixteenBitsFindOnlyTheirOwnRecord)
{
    ByteFixture f;
    f.I32(0).U8(0).I32(2);
    f.Append(RecordBytes(70000, u"far", 5, kTimeA, 0)).Append(RecordBytes(65535, u"last", 3, kTimeB, 1));
    CMeasurementStore store;
    EXPECT_EQ(Read(store, f.bytes), 0);
    EXPECT_TRUE(store.NeedsRebuild()); // no marker
    ASSERT_NE(store.Lookup(70000), nullptr);
    EXPECT_EQ(store.Lookup(70000)->sampleId, u"far");
    EXPECT_EQ(store.Lookup(65535)->sampleId, u"last");
    EXPECT_EQ(store.Lookup(-1), nullptr);
    EXPECT_EQ(store.Lookup(70000 + 65536), nullptr);
    EXPECT_EQ(Order(store, ColMeas), (Ids{65535, 70000}));
    EXPECT_EQ(store.RemoveRecord(70000), 0);
    EXPECT_EQ(store.Count(), 1);
    for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index)
        EXPECT_EQ(store.IndexSize(index), 1) << index;
    CMeasurement fresh;
    // A fresh record has id -1, which must not reach record 65535; the lookup after it shows that
    // record unchanged.
    EXPECT_EQ(store.UpdateRecord(fresh), CMeasurementStore::kNoSuchRecord); // id -1
    EXPECT_EQ(store.Lookup(65535)->sampleId, u"last");
}

// Old records with ids 3 to 5 must be gone after loading, not merged with those from the file.
TEST(MeasurementStoreFile, ReadingReplacesWhatWasThere)
{
    CMeasurementStore store;
    for (int i = 0; i < 5; ++i)
        store.AddRecord(Record(u"x", i, kTimeB));
    ASSERT_EQ(Read(store, StoreBytes().bytes), 0);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Lookup(3), nullptr);
}

// Describes one file form: which optional fields its records have and how the direction is stored.
// The direction is kept as raw bytes because its width differs between the platforms.
struct PlatformCase {
    const char* name;
    int version, platform;
    bool repeatOf, gps;
    std::vector<uint8_t> descending; // the stored direction
    bool expectDescending;
};

// Runs one read for each combination of version and platform listed below.
class MeasurementStoreVersions : public testing::TestWithParam<PlatformCase> {};

TEST_P(MeasurementStoreVersions, RecordsAndDirectionFollowTheFile)
{
    const PlatformCase& c = GetParam();
    ByteFixture f;
    f.I32(ColMeas);
    for (uint8_t b : c.descending)
        f.U8(b);
    f.I32(2);
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0, c.repeatOf, c.gps));
    f.Append(RecordBytes(2, u"b", 3, kTimeB, 1, c.repeatOf, c.gps));
    f.Append(Marker()).Append(IndexBytes());
    // The copies of the largest and smallest record follow the same version rules as the records
    // in the list.
    f.Append(RecordBytes(1, u"a", 5, kTimeA, 0, c.repeatOf, c.gps));
    f.Append(RecordBytes(2, u"b", 3, kTimeB, 1, c.repeatOf, c.gps));
    CMeasurementStore store;
    Archive ar = Archive::ForLoading(f.bytes);
    EXPECT_EQ(store.Serialize(ar, c.version, c.platform), 0);
    EXPECT_FALSE(store.NeedsRebuild());
    // Nothing may be left over: a wrong width for any field would shift what follows and leave
    // bytes unread or run out of them.
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_EQ(store.Descending(), c.expectDescending);
    EXPECT_EQ(store.Lookup(2)->sampleId, u"b");
}

// On the PC the direction is one byte and 2 still means descending; on CE it is four bytes and 2
// means ascending, so the two need different tests. The field after the record id appears in PC
// version 5 and CE version 3, but not in PC version 4 or CE version 2. Version -1 stands for files
// without a header, which also lack the GPS block.
INSTANTIATE_TEST_SUITE_P(
    Files, MeasurementStoreVersions,
    testing::Values(PlatformCase{"pc_v5", 5, kPlatformPC, true, true, {1}, true},
                    PlatformCase{"pc_v4", 4, kPlatformPC, false, true, {2}, true},
                    PlatformCase{"without_header", -1, kPlatformPC, false, false, {0}, false},
                    PlatformCase{"ce_v3_one", 3, kPlatformCE, true, true, {1, 0, 0, 0}, true},
                    PlatformCase{"ce_v2_two", 2, kPlatformCE, false, true, {2, 0, 0, 0}, false}),
    [](const testing::TestParamInfo<PlatformCase>& info) { return info.param.name; });

} // namespace
