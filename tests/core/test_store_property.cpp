// Random sequences against plain reference models: the blocked index against a flat array
// searched literally, and the store's row orders against a plain re-sort of its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "core/MeasurementStore.h"
#include "core/SortedArray.h"
#include "core/TableColumn.h"

namespace {

// The index as one flat array, with the operations written out as plainly as possible.
template <class K>
struct FlatIndex {
    // Sorted by key only if entries arrive through Insert. RunAgainstFlat also pushes entries
    // straight onto the end, so the other operations must not assume order.
    std::vector<CMeasurField<K>> items;

    // Yields the first slot whose key is not less than the given one, when the items are sorted.
    // On unsorted items or keys that are not numbers, the answer depends on which slots are
    // probed, so the midpoint formula and the direction of the test must match those of
    // CSortedArray or the two drift apart.
    int64_t LowerBound(const K& key) const
    {
        int64_t lo = 0, hi = static_cast<int64_t>(items.size());
        while (lo < hi) {
            const int64_t mid = (lo + hi) / 2;
            if (MeasurKeyOrder<K>::Less(items[static_cast<size_t>(mid)].key, key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    int64_t Insert(const CMeasurField<K>& e)
    {
        // The lower bound puts a new entry ahead of those with an equal key: inserting 2 into 1,
        // 2, 2, 3 gives slot 1.
        const int64_t at = LowerBound(e.key);
        items.insert(items.begin() + at, e);
        return at;
    }
    // Inserts first, then looks only at the two neighbours and takes the new entry out again if
    // either has an equal key. The key alone decides; ids play no part. The slot is returned in
    // both cases, so the result does not tell whether the entry stayed.
    int64_t InsertUnique(const CMeasurField<K>& e)
    {
        const int64_t at = Insert(e);
        const auto n = static_cast<int64_t>(items.size());
        const bool left = at > 0 && MeasurKeyOrder<K>::Equal(items[at - 1].key, e.key);
        const bool right = at + 1 < n && MeasurKeyOrder<K>::Equal(items[at + 1].key, e.key);
        if (left || right)
            items.erase(items.begin() + at);
        return at;
    }
    // Ids follow no order, hence the linear scan. Only the first match goes; further entries with
    // the same id stay for later calls.
    bool RemoveId(int64_t id)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == id) {
                items.erase(items.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    }
};

template <class K>
void ExpectSame(const CSortedArray<CMeasurField<K>>& array, const FlatIndex<K>& flat,
                const std::function<bool(const K&, const K&)>& sameKey, int step)
{
    // Checked before the walk, because the lambda indexes the flat items with a counter that is
    // only in range if the sizes agree.
    ASSERT_EQ(array.GetSize(), static_cast<int64_t>(flat.items.size())) << "step " << step;
    int64_t i = 0;
    array.ForEach([&](const CMeasurField<K>& e) {
        // A failed assertion leaves the lambda alone, before the counter moves on, so the first
        // message of a walk is the one to read.
        ASSERT_EQ(e.id, flat.items[static_cast<size_t>(i)].id) << "step " << step << " at " << i;
        ASSERT_TRUE(sameKey(e.key, flat.items[static_cast<size_t>(i)].key)) << "step " << step;
        ++i;
    });
}

// Random appends (out of order, repeated ids), inserts, unique inserts and removals.
template <class K>
void RunAgainstFlat(const std::function<K(std::mt19937_64&)>& randomKey,
                    const std::function<bool(const K&, const K&)>& sameKey, uint64_t seed)
{
    // The seed fixes the whole sequence, so a failing step can be replayed. Adding, dropping or
    // reordering a draw changes everything after it.
    std::mt19937_64 rng(seed);
    CSortedArray<CMeasurField<K>> array;
    FlatIndex<K> flat;
    // Even seeds begin with 300 unsorted entries, odd seeds with an empty array. Callers therefore
    // pass seeds of both parities to cover both starts.
    const bool appendFirst = seed % 2 == 0;
    if (appendFirst)
        for (int i = 0; i < 300; ++i) {
            // Braces evaluate left to right, so the id is drawn before the key. With 300 draws
            // from 400 ids, repeats are practically certain.
            CMeasurField<K> e{static_cast<int64_t>(rng() % 400), randomKey(rng)};
            array.Append(e);
            flat.items.push_back(e);
        }
    for (int step = 0; step < 3000; ++step) {
        // Of ten values, five insert, one inserts uniquely, three remove by id and one only
        // searches.
        const int op = static_cast<int>(rng() % 10);
        CMeasurField<K> e{static_cast<int64_t>(rng() % 400), randomKey(rng)};
        if (op < 5) {
            // Comparing the returned slots catches a misplaced entry at the very step, without
            // waiting for the next full comparison.
            ASSERT_EQ(array.Insert(e), flat.Insert(e)) << "step " << step;
        } else if (op < 6) {
            ASSERT_EQ(array.InsertUnique(e), flat.InsertUnique(e)) << "step " << step;
        } else if (op < 9) {
            ASSERT_EQ(array.RemoveId(e.id), flat.RemoveId(e.id)) << "step " << step;
        } else {
            ASSERT_EQ(array.LowerBound(e.key), flat.LowerBound(e.key)) << "step " << step;
            // Find is expected to give the lower bound if the key there is equal, else -1. With
            // keys 1, 3, 3, looking for 3 gives 1, while looking for 2 also lands on slot 1 but
            // finds 3 and so gives -1.
            const int64_t found = array.Find(e);
            const int64_t at = flat.LowerBound(e.key);
            // The lower bound can be one past the end, so the range test has to come before the
            // access.
            const bool equal = at < static_cast<int64_t>(flat.items.size()) &&
                               MeasurKeyOrder<K>::Equal(flat.items[at].key, e.key);
            ASSERT_EQ(found, equal ? at : -1);
        }
        // The full walk runs on every hundredth step to keep the cost down; the one after the loop
        // covers the last 99 steps and reports itself as step -1.
        if (step % 100 == 0)
            ExpectSame(array, flat, sameKey, step);
    }
    ExpectSame(array, flat, sameKey, -1);
}

// Compares the stored fields instead of asking the key order, so a different entry with an equal
// key is noticed. Two mantissas that are not numbers count as the same, since plain == would
// reject even an exact copy.
bool SameGreat(const CGreat& a, const CGreat& b)
{
    const bool bothNan = std::isnan(a.mantissa) && std::isnan(b.mantissa);
    return (bothNan || a.mantissa == b.mantissa) && a.exponent == b.exponent &&
           a.maxDigits == b.maxDigits && a.resolutionExponent == b.resolutionExponent &&
           a.valid == b.valid;
}

// With wild keys: zeros with other exponents and mantissas that are not numbers, which the
// ordering cannot place consistently.
CGreat RandomGreat(std::mt19937_64& rng, bool wild)
{
    // Whole numbers from -3 to 3. The cast comes before the subtraction because the generator's
    // type is unsigned and 0 - 3 would wrap.
    CGreat g(static_cast<int>(rng() % 7) - 3);
    // Overwrites the exponent without touching the mantissa. The generator is not consulted when
    // wild is false, so tame and wild runs draw different sequences.
    if (wild && rng() % 40 == 0)
        g.exponent = static_cast<int64_t>(rng() % 3);
    if (wild && rng() % 80 == 0)
        g.mantissa = std::numeric_limits<double>::quiet_NaN();
    // Six to eight, drawn apart from the number, so SameGreat can tell apart entries that hold the
    // same number.
    g.maxDigits = static_cast<int64_t>(rng() % 3) + 6;
    return g;
}

TEST(SortedArrayProperty, DecimalKeysMatchAFlatArray)
{
    // Seeds 3 and 4 use wild keys, 1 and 2 do not; each pair has one odd and one even seed, so
    // both kinds run with and without the unsorted start.
    for (uint64_t seed : {1, 2, 3, 4})
        RunAgainstFlat<CGreat>([seed](std::mt19937_64& rng) { return RandomGreat(rng, seed > 2); },
                               SameGreat, seed);
}

TEST(SortedArrayProperty, TextKeysMatchAFlatArray)
{
    // Prefixes, an empty text, upper case and the highest code unit. The explicit length 2 keeps
    // the embedded zero, which the plain constructor would take as the end. The modulus 8 below
    // has to equal the number of entries.
    const std::u16string texts[] = {u"",     u"a",        u"ab",         u"abcd",
                                    u"abcde", std::u16string(u"a\0", 2), u"B", u"\uffff"};
    for (uint64_t seed : {5, 6})
        RunAgainstFlat<std::u16string>([&](std::mt19937_64& rng) { return texts[rng() % 8]; },
                                       std::equal_to<std::u16string>(), seed);
}

TEST(SortedArrayProperty, PositionKeysMatchAFlatArray)
{
    for (uint64_t seed : {7, 8, 11, 12})
        RunAgainstFlat<CGreatPoint>(
            [seed](std::mt19937_64& rng) {
                // Only seeds 11 and 12 give wild coordinates. The braces fix the order of the
                // draws, x before y.
                return CGreatPoint{RandomGreat(rng, seed > 10), RandomGreat(rng, seed > 10)};
            },
            [](const CGreatPoint& a, const CGreatPoint& b) {
                return SameGreat(a.x, b.x) && SameGreat(a.y, b.y);
            },
            seed);
}

TEST(SortedArrayProperty, TimeKeysMatchAFlatArray)
{
    for (uint64_t seed : {9, 10})
        RunAgainstFlat<CTimeEx>(
            [](std::mt19937_64& rng) {
                CTimeEx t;
                t.time.year = 2026;
                t.time.month = static_cast<uint16_t>(rng() % 14); // 0 and 13 cannot convert
                t.time.day = 1;
                // Three seconds and fourteen months leave few distinct moments, so equal keys are
                // common.
                t.time.second = static_cast<uint16_t>(rng() % 3);
                t.time.dayOfWeek = static_cast<uint16_t>(rng() % 7);
                return t;
            },
            [](const CTimeEx& a, const CTimeEx& b) { return a.time == b.time; }, seed);
}

// --- The store against a plain re-sort -------------------------------------------------------

struct ColumnKey {
    // Passed to OrderBy and also used as the inner key of the stamps.
    int64_t column;
    // Whether a's key orders before b's.
    std::function<bool(const CMeasurement&, const CMeasurement&)> less;
};

// Hides the key type behind a common comparator, so columns of text, times and numbers fit in one
// vector. K selects the ordering rule, and keyOf is captured by copy because the comparator
// outlives this call.
template <class K, class F>
ColumnKey Column(int64_t column, F keyOf)
{
    return {column, [keyOf](const CMeasurement& a, const CMeasurement& b) {
                return MeasurKeyOrder<K>::Less(keyOf(a), keyOf(b));
            }};
}

// Pairs each column with the record field that it sorts by. ColTime and ColDate read the same
// timestamp through different key types, and ColCorrFactor sorts by the specific kind.
std::vector<ColumnKey> Columns()
{
    return {
        Column<std::u16string>(ColSampleId, [](const CMeasurement& m) { return m.sampleId; }),
        Column<std::u16string>(ColComment, [](const CMeasurement& m) { return m.comment; }),
        Column<CTimeEx>(ColTime, [](const CMeasurement& m) { return CTimeEx{m.timestamp}; }),
        Column<CDateEx>(ColDate, [](const CMeasurement& m) { return CDateEx{m.timestamp}; }),
        Column<CGreat>(ColRawMeas, [](const CMeasurement& m) { return m.rawValue; }),
        Column<CGreat>(ColMeas, [](const CMeasurement& m) { return m.value; }),
        Column<CGreat>(ColSampleVariable, [](const CMeasurement& m) { return m.sampleValue; }),
        Column<CGreat>(ColDepth, [](const CMeasurement& m) { return m.z; }),
        Column<CGreat>(ColCorrOffset, [](const CMeasurement& m) { return m.correctionOffset; }),
        Column<int64_t>(ColCorrFactor, [](const CMeasurement& m) { return m.specificKind; }),
        Column<CGreatPoint>(ColPosition,
                            [](const CMeasurement& m) { return CGreatPoint{m.x, m.y}; }),
        Column<CGreat>(ColLongitude,
                       [](const CMeasurement& m) { return CGreat(m.gpsFix.longitude); }),
        Column<CGreat>(ColLatitude, [](const CMeasurement& m) { return CGreat(m.gpsFix.latitude); }),
    };
}

// The columns whose keys an update re-inserts.
bool Rekeyed(int64_t column)
{
    // Must agree with the fields changed in the update branch of the store test. These columns get
    // a new stamp even if the fresh value equals the old one.
    return column == ColSampleId || column == ColCorrOffset || column == ColSampleVariable ||
           column == ColMeas;
}

CMeasurement RandomRecord(std::mt19937_64& rng)
{
    // A handful of values per field makes ties frequent, and the order among ties is what the test
    // is after.
    const char16_t* ids[] = {u"a", u"b", u"ab", u"", u"S10", u"S9"};
    CMeasurement m;
    m.sampleId = ids[rng() % 6];
    m.comment = ids[rng() % 6];
    m.timestamp.year = 2026;
    m.timestamp.month = 5;
    m.timestamp.day = static_cast<uint16_t>(1 + rng() % 3);
    m.timestamp.milliseconds = static_cast<uint16_t>(rng() % 4);
    m.rawValue = CGreat(static_cast<int>(rng() % 5));
    // Quarters from 0 to 1 are exact in binary, so equal draws give equal keys.
    m.value = CGreat(static_cast<double>(rng() % 5) / 4);
    m.sampleValue = CGreat(static_cast<int>(rng() % 3));
    m.z = CGreat(static_cast<int>(rng() % 4));
    m.correctionOffset = CGreat(static_cast<int>(rng() % 3) - 1);
    m.specificKind = static_cast<int64_t>(rng() % 3);
    m.x = CGreat(static_cast<int>(rng() % 3));
    m.y = CGreat(static_cast<int>(rng() % 3));
    m.gpsFix.latitude = static_cast<double>(rng() % 3);
    m.gpsFix.longitude = static_cast<double>(rng() % 3) - 1;
    return m;
}

TEST(MeasurementStoreProperty, RowOrdersMatchAPlainResort)
{
    const std::vector<ColumnKey> columns = Columns();
    std::mt19937_64 rng(2026);
    CMeasurementStore store;
    // When each record's key went into each column's index: a later one stands first among
    // equal keys.
    std::map<int64_t, std::map<int64_t, int64_t>> stamps;
    // Rises once per add or update, so no two records share a stamp within a column and the
    // expected order is never ambiguous.
    int64_t clock = 0;
    const auto check = [&](int step) {
        std::vector<int64_t> ids = store.Ids();
        for (const ColumnKey& c : columns) {
            std::vector<int64_t> expected = ids;
            // Keys are compared both ways; if neither is less, the higher stamp goes first. With
            // equal keys and stamps 3 and 7, the record stamped 7 leads.
            std::stable_sort(expected.begin(), expected.end(), [&](int64_t a, int64_t b) {
                const CMeasurement& ra = *store.Lookup(a);
                const CMeasurement& rb = *store.Lookup(b);
                if (c.less(ra, rb))
                    return true;
                if (c.less(rb, ra))
                    return false;
                return stamps[a][c.column] > stamps[b][c.column];
            });
            std::vector<int64_t> list;
            store.OrderBy(0, list, false);
            // The list has already been through column 0; only the order after this second call is
            // compared.
            store.OrderBy(c.column, list, false);
            ASSERT_EQ(list, expected) << "column " << c.column << " step " << step;
            // Row positions describe the latest ordering, so they are read before the next column
            // is sorted.
            for (size_t row = 0; row < list.size(); ++row)
                ASSERT_EQ(store.Lookup(list[row])->rowPosition, static_cast<int64_t>(row));
        }
        // Indices count from 1, and each must hold one entry per record; a key left behind or lost
        // shows up here.
        for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index)
            ASSERT_EQ(store.IndexSize(index), store.Count()) << index;
    };
    for (int step = 0; step < 1500; ++step) {
        const int op = static_cast<int>(rng() % 20);
        const std::vector<int64_t> ids = store.Ids();
        // An empty store forces an add, as the other branches pick a record with a modulus by the
        // number of ids.
        if (op < 11 || ids.empty()) {
            const int64_t id = store.AddRecord(RandomRecord(rng));
            ASSERT_GT(id, 0);
            // The extremes are exact copies of the first and last records by value.
            const int64_t first = store.IndexIdAt(6, 0);
            const int64_t last = store.IndexIdAt(6, store.IndexSize(6) - 1);
            ASSERT_EQ(store.SmallestRecord().measurementId, first);
            ASSERT_EQ(store.SmallestRecord().rowPosition, store.Lookup(first)->rowPosition);
            ASSERT_EQ(store.SmallestRecord().sampleId, store.Lookup(first)->sampleId);
            ASSERT_EQ(store.LargestRecord().measurementId, last);
            ASSERT_EQ(store.LargestRecord().rowPosition, store.Lookup(last)->rowPosition);
            ASSERT_EQ(store.LargestRecord().value.mantissa, store.Lookup(last)->value.mantissa);
            ++clock;
            for (const ColumnKey& c : columns)
                stamps[id][c.column] = clock;
        } else if (op < 16) {
            const int64_t id = ids[rng() % ids.size()];
            // Starting from a copy keeps the id and the fields that the update is not meant to
            // change.
            CMeasurement m = *store.Lookup(id);
            const CMeasurement fresh = RandomRecord(rng);
            m.sampleId = fresh.sampleId;
            m.value = fresh.value;
            m.sampleValue = fresh.sampleValue;
            m.correctionOffset = fresh.correctionOffset;
            // Feeds the RemoveSelected branch; about one updated record in three ends up selected,
            // the rest are deselected.
            m.selected = rng() % 3 == 0;
            ASSERT_EQ(store.UpdateRecord(m), 0);
            ++clock;
            for (const ColumnKey& c : columns)
                if (Rekeyed(c.column))
                    stamps[id][c.column] = clock;
        } else if (op < 18) {
            const int64_t id = ids[rng() % ids.size()];
            ASSERT_EQ(store.RemoveRecord(id), 0);
            stamps.erase(id);
        } else if (op < 19) {
            // Counted before the removal, which would otherwise leave nothing to compare with.
            const int64_t selected = store.CountSelected();
            ASSERT_EQ(store.RemoveSelected(), selected);
            // Drops the stamps of records that Lookup no longer finds; erase returns the next
            // iterator, so the walk survives the removal.
            for (auto it = stamps.begin(); it != stamps.end();)
                it = store.Lookup(it->first) ? std::next(it) : stamps.erase(it);
        } else {
            const int64_t id = ids[rng() % ids.size()];
            CMeasurement m = *store.Lookup(id);
            m.repeatOf = 3; // not a key of any index
            // No stamp changes here: a replacement that leaves the keys alone must also leave the
            // order among ties alone.
            ASSERT_EQ(store.ReplaceRecord(1000, m, id), 0);
        }
        if (step % 100 == 0)
            check(step);
    }
    check(-1);
    // A rebuild from the records gives the same orders (ties: by ascending id, newest first).
    for (auto& [id, byColumn] : stamps)
        for (auto& [column, stamp] : byColumn)
            stamp = id;
    // The stamps were overwritten with ids just before, as insertion history no longer counts: of
    // ids 4 and 9 with equal keys, 9 now comes first.
    store.RebuildIndices();
    check(-2);
}

} // namespace
