/*
 * Holds the records in a table of slots addressed by the low 16 bits of their id, next to a bitmap
 * of used slots, a count and a set of sorted indices whose elements pair a key with a record id.
 * Adding and removing touch the indices first and the slot table second, then bring the copies of
 * the smallest and largest record up to date, and last tell the observers. Ordering walks one
 * index and writes the resulting row numbers back into the records. The rebuild methods derive
 * index content from the records again.
 */
#include "core/MeasurementStore.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>

#include "core/MeasurementStoreIndices.h"

namespace
{

constexpr size_t kSlots = 65536;
// One bit per slot: 65536 / 64 gives 1024 words.
constexpr size_t kWords = kSlots / 64;

// A record key as the full text of the decimal value and back, as the graphs see spacing.
double FullTextValue(const CGreat& value)
{
    const std::u16string text = value.FormatFull();
    std::string narrow(text.begin(), text.end());
    return std::strtod(narrow.c_str(), nullptr);
}

} // namespace

CMeasurementStore::CMeasurementStore() : indices_(std::make_unique<StoreIndices>()) {}

// Defined here because StoreIndices is only declared in the class header, and the unique_ptr needs
// the complete type to delete it.
CMeasurementStore::~CMeasurementStore() = default;

CMeasurement* CMeasurementStore::Find(int64_t id)
{
    // The records are created as non-const objects and this method is non-const, so dropping the
    // const added by Lookup() is legal.
    return const_cast<CMeasurement*>(std::as_const(*this).Lookup(id));
}

// Records are keyed by the low 16 bits of their id. An id beyond 16 bits (only a file can
// give one) finds its record only when the record carries exactly that id.
const CMeasurement* CMeasurementStore::Lookup(int64_t id) const
{
    // The slot table does not exist before the first StoreRecord() or after ClearAll(), so
    // indexing it has to wait for this test.
    if (records_.empty())
        return nullptr;
    const CMeasurement* record = records_[Slot(id)].get();
    // Id 70000 lives in slot 70000 - 65536 = 4464. Asking for 70000 succeeds only if the record
    // there carries 70000, while asking for 4464 returns whatever occupies the slot.
    if (record && (id < 0 || id > kMaxId) && record->measurementId != id)
        return nullptr;
    return record;
}

bool CMeasurementStore::Lookup(int64_t id, CMeasurement& out) const
{
    const CMeasurement* record = Lookup(id);
    if (!record)
        return false;
    // The assignment goes through CopyFrom(), so isValid in out is checked afresh rather than
    // taken from the stored record.
    out = *record;
    return true;
}

void CMeasurementStore::StoreRecord(std::unique_ptr<CMeasurement> record)
{
    if (records_.empty()) {
        records_.resize(kSlots);
        usedIds_.assign(kWords, 0);
    }
    const size_t slot = Slot(record->measurementId);
    // Count and bitmap change only when an empty slot is filled; a record stored over another one
    // destroys it and leaves both as they are.
    if (!records_[slot]) {
        ++count_;
        usedIds_[slot / 64] |= uint64_t{1} << (slot % 64);
    }
    records_[slot] = std::move(record);
}

// Hands ownership to the caller, and dropping the result destroys the record. The slot table must
// already be allocated, because the slot is read without a test; both callers have located a
// record first.
std::unique_ptr<CMeasurement> CMeasurementStore::TakeRecord(int64_t id)
{
    const size_t slot = Slot(id);
    std::unique_ptr<CMeasurement> record = std::move(records_[slot]);
    if (record) {
        --count_;
        usedIds_[slot / 64] &= ~(uint64_t{1} << (slot % 64));
    }
    return record;
}

// Gaps below count + 1 are not looked at. With ids 1, 2 and 4 in use the count is 3, the search
// starts at 4, finds it taken and answers 5, while 3 stays unused.
int64_t CMeasurementStore::NextFreeId() const
{
    const int64_t start = count_ + 1;
    if (start > kMaxId - 1)
        return 0;
    if (usedIds_.empty())
        return start;
    // Bit scan of the used-id table: the first clear bit at or after start, below 65535.
    for (int64_t id = start; id < kMaxId;) {
        // The shift moves the bit of id to position 0 and fills the top with zeros, so the run of
        // ones cannot reach beyond this word. With id 60 and bits 60 to 63 set, four ones give
        // candidate 64.
        const uint64_t bits = usedIds_[static_cast<size_t>(id / 64)] >> (id % 64);
        const int64_t candidate = id + std::countr_one(bits);
        // A candidate in the same word is a clear bit. One in the next word only means that this
        // word was used up, so the loop goes on from there.
        if (candidate / 64 == id / 64)
            return candidate < kMaxId ? candidate : kMaxId;
        id = candidate;
    }
    return kMaxId;
}

void CMeasurementStore::AddObserver(StoreObserver* observer)
{
    // Null and repeated observers are ignored, so no observer is told twice of one change.
    // Notify() walks this vector directly, which means observers must not be added or removed from
    // inside a notification.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void CMeasurementStore::RemoveObserver(StoreObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

int64_t CMeasurementStore::AddRecord(const CMeasurement& record)
{
    const int64_t id = NextFreeId();
    // NextFreeId() may answer 65535 although that id is in use, so the slot is checked as well
    // before anything is changed.
    if (id == 0 || Lookup(id))
        return kNoFreeId; // the stored record with that id stays as it is
    auto copy = std::make_unique<CMeasurement>(record);
    copy->selected = false;
    // -1 tells AddToIndices() that no row order has claimed the record yet.
    copy->rowPosition = -1;
    copy->measurementId = id;
    const bool extremesWereCurrent = extremesCurrent_;
    // The id has to be set by now, since each index element stores it. Indexing also writes
    // rowPosition into the copy before the store takes it over.
    AddToIndices(*copy);
    StoreRecord(std::move(copy));
    // If the extremes matched their records before the add, comparing ids at both ends of the
    // value index is enough; otherwise both are copied again.
    if (extremesWereCurrent)
        RefreshExtremesAfterAdd();
    else
        UpdateExtremes();
    if (!observers_.empty())
        Notify([&](StoreObserver& o) { o.RecordAdded(*Find(id)); });
    return id;
}

int CMeasurementStore::RemoveRecord(int64_t id)
{
    const CMeasurement* record = Find(id);
    if (!record)
        return kNoSuchRecord;
    // The record's own id, which is the one its index elements carry even when a file gave
    // it an id beyond 16 bits.
    RemoveFromIndices(record->measurementId);
    TakeRecord(id);
    // This has to follow both removals: it takes the end ids from the value index and looks them
    // up in the slot table.
    UpdateExtremes();
    if (!observers_.empty())
        Notify([&](StoreObserver& o) { o.RecordsRemoved({id}); });
    return kOk;
}

int CMeasurementStore::ReplaceRecord(int64_t column, const CMeasurement& record, int64_t id)
{
    if (!Find(id))
        return kNoSuchRecord;
    auto copy = std::make_unique<CMeasurement>(record);
    // The index elements are re-keyed under the record's own measurementId, while the slot comes
    // from id, so the two must name the same record. The call precedes the move because it may
    // write rowPosition into the copy.
    UpdateIndex(*copy, column);
    records_[Slot(id)] = std::move(copy);
    UpdateExtremes();
    Notify([&](StoreObserver& o) { o.RecordReplaced(column, *records_[Slot(id)], id); });
    return kOk;
}

int CMeasurementStore::UpdateRecord(const CMeasurement& record, int64_t id)
{
    if (id == -1)
        id = record.measurementId;
    if (!Find(id))
        return kNoSuchRecord;
    auto copy = std::make_unique<CMeasurement>(record);
    // Only these four columns are re-keyed. The keys of the other indices, such as comment and
    // position, stay as they were, so changes to those belong in ReplaceRecord() with their
    // column.
    for (int64_t column : {ColSampleId, ColCorrOffset, ColSampleVariable, ColMeas})
        UpdateIndex(*copy, column);
    records_[Slot(id)] = std::move(copy);
    extremesCurrent_ = false; // the extremes keep the old copy until they are next updated
    Notify([&](StoreObserver& o) { o.RecordUpdated(*records_[Slot(id)], id); });
    return kOk;
}

void CMeasurementStore::ClearAll()
{
    *indices_ = StoreIndices();
    records_.clear();
    records_.shrink_to_fit();
    usedIds_.clear();
    count_ = 0;
    extremesCurrent_ = false;
    for (CMeasurement* extreme : {&largestRecord_, &smallestRecord_}) {
        extreme->SetRawValue(CGreat(0), -1, 0, 0);
        extreme->measurementId = 0;
    }
    Notify([](StoreObserver& o) { o.StoreCleared(); });
}

int64_t CMeasurementStore::RemoveSelected()
{
    // Slots and ids are marked separately because index elements carry the full id: a record with
    // id 70000 marks slot 4464, but its id goes to otherIds.
    std::vector<bool> removeSlot(kSlots, false);
    std::vector<bool> removeId(kSlots, false);
    std::vector<int64_t> otherIds; // ids beyond 16 bits, from files
    int64_t removed = 0;
    for (size_t slot = 0; slot < records_.size(); ++slot)
        if (records_[slot] && records_[slot]->selected) {
            removeSlot[slot] = true;
            const int64_t id = records_[slot]->measurementId;
            if (id >= 0 && id < static_cast<int64_t>(kSlots))
                removeId[static_cast<size_t>(id)] = true;
            else
                otherIds.push_back(id);
            ++removed;
        }
    // This also covers a store whose slot table is not allocated, which the loop over all slots
    // further down would otherwise index. Observers hear nothing when nothing was selected.
    if (removed == 0)
        return 0;
    // The binary search in wants needs the ids in ascending order.
    std::sort(otherIds.begin(), otherIds.end());
    // One pass per index instead of one search per record; the same elements go.
    const auto wants = [&](int64_t id) {
        if (id >= 0 && id < static_cast<int64_t>(kSlots))
            return static_cast<bool>(removeId[static_cast<size_t>(id)]);
        return std::binary_search(otherIds.begin(), otherIds.end(), id);
    };
    indices_->Visit([&](int, int64_t, auto& index, auto) { index.RemoveIdsOnce(wants); });
    std::vector<int64_t> removedIds;
    for (size_t slot = 0; slot < kSlots; ++slot)
        if (removeSlot[slot]) {
            // The id is read before TakeRecord() destroys the record, and collected only if
            // someone will be told.
            if (!observers_.empty())
                removedIds.push_back(records_[slot]->measurementId);
            TakeRecord(static_cast<int64_t>(slot));
        }
    UpdateExtremes();
    Notify([&](StoreObserver& o) { o.RecordsRemoved(removedIds); });
    return removed;
}

bool CMeasurementStore::AnySelected() const
{
    for (const auto& record : records_)
        if (record && record->selected)
            return true;
    return false;
}

int64_t CMeasurementStore::CountSelected() const
{
    int64_t n = 0;
    for (const auto& record : records_)
        if (record && record->selected)
            ++n;
    return n;
}

// Inserts one element per index and gives the new record its row position. The other records keep
// their row numbers, even those that now sort after it, until OrderBy() numbers them again.
void CMeasurementStore::AddToIndices(CMeasurement& record)
{
    int64_t timePosition = -1;
    const auto insert = [&](int number, int64_t column, auto& index, auto keyOf) {
        using KeyT = typename std::decay_t<decltype(index)>::Key;
        const int64_t position = index.Insert(CMeasurField<KeyT>{record.measurementId, keyOf(record)});
        // sortColumn_ is 0 until a first ordering, so without the zero test an index visited with
        // column 0 would count as the current order.
        if (column != 0 && column == sortColumn_)
            record.rowPosition = position;
        if (number == StoreIndices::kTimeIndex)
            timePosition = position;
    };
    // Every index but the time index first, then the time index, whose position is the row
    // position when no other order claimed it.
    indices_->Visit([&](int number, int64_t column, auto& index, auto keyOf) {
        if (number != StoreIndices::kTimeIndex)
            insert(number, column, index, keyOf);
    });
    indices_->VisitNumber(StoreIndices::kTimeIndex, [&](auto& index, auto keyOf) {
        insert(StoreIndices::kTimeIndex, ColTime, index, keyOf);
    });
    // A record that arrives with a row position, as it can from RebuildIndices(), keeps it unless
    // the index of the current sort column supplied a new one.
    if (sortColumn_ == ColTime || record.rowPosition == -1)
        record.rowPosition = timePosition;
}

// Translates a table column into the numbers of the indices that depend on it and moves the
// record's element in each. Column 1000 stands for a change that affects no index; a column
// without a case is refused before any index is touched.
int CMeasurementStore::UpdateIndex(CMeasurement& record, int64_t column)
{
    std::vector<int> numbers;
    switch (column) {
    case ColSampleId:
        numbers = {1};
        break;
    case ColPosition:
        numbers = {11, 12, 13};
        break;
    case ColDepth:
        numbers = {8};
        break;
    case ColMeas:
        numbers = {6};
        break;
    case ColSampleVariable:
        numbers = {7};
        break;
    case ColCorrOffset:
        numbers = {9};
        break;
    case ColComment:
        numbers = {2};
        break;
    case 1000:
        return kOk;
    default:
        return kNotSupported;
    }
    // ColPosition re-keys three indices, but only the one that NumberOfColumn() names for the
    // column may set the row position.
    const int ownIndex = StoreIndices::NumberOfColumn(column);
    for (int number : numbers)
        indices_->VisitNumber(number, [&](auto& index, auto keyOf) {
            using KeyT = typename std::decay_t<decltype(index)>::Key;
            // The old element is found by id, because the record passed in holds the new key and
            // not the one it was filed under.
            index.RemoveId(record.measurementId);
            const int64_t position = index.Insert(CMeasurField<KeyT>{record.measurementId, keyOf(record)});
            if (number == ownIndex && column == sortColumn_)
                record.rowPosition = position;
        });
    return kOk;
}

int CMeasurementStore::RemoveFromIndices(int64_t id)
{
    bool allHadIt = true;
    indices_->Visit([&](int, int64_t, auto& index, auto) {
        // A missing element does not stop the pass, so the id is taken out of the remaining
        // indices too and only the result code tells of the gap.
        if (!index.RemoveId(id))
            allHadIt = false;
    });
    return allHadIt ? kOk : kNoSuchRecord;
}

int CMeasurementStore::OrderBy(int64_t column, std::vector<int64_t>& list, bool toggleIfSame)
{
    list.clear();
    if (count_ == 0)
        return kEmpty;
    // Column 0 always means ascending time. Clearing toggleIfSame keeps a second such call from
    // reversing the order.
    if (column == 0) {
        descending_ = false;
        column = ColTime;
        toggleIfSame = false;
    }
    const int number = StoreIndices::NumberOfColumn(column);
    if (number == 0)
        return kNotSupported;
    // The direction outlives a change of column: after a descending order by one column, choosing
    // another starts descending as well, and only choosing the same one again flips it.
    if (toggleIfSame && column == sortColumn_)
        descending_ = !descending_;
    sortColumn_ = column;
    indices_->VisitNumber(number, [&](auto& index, auto) {
        list.reserve(static_cast<size_t>(index.GetSize()));
        index.ForEachId([&list](int64_t id) { list.push_back(id); }, descending_);
    });
    // Row numbers follow the finished list, so in descending order row 0 is the record with the
    // last key.
    for (size_t row = 0; row < list.size(); ++row)
        if (CMeasurement* record = Find(list[row]))
            record->rowPosition = static_cast<int64_t>(row);
    extremesCurrent_ = false; // row positions changed, not the extremes' copies
    return kOk;
}

void CMeasurementStore::RebuildIndices()
{
    *indices_ = StoreIndices();
    // The records are added in slot order, and each can have its rowPosition rewritten on the way.
    for (auto& record : records_)
        if (record)
            AddToIndices(*record);
    UpdateExtremes();
}

// Empties both coordinate indices and fills them again from the records, which avoids a search by
// id for every record. Row positions and extremes are not touched.
void CMeasurementStore::RebuildXYIndices()
{
    for (int number : {StoreIndices::kXIndex, StoreIndices::kYIndex})
        indices_->VisitNumber(number, [&](auto& index, auto keyOf) {
            using KeyT = typename std::decay_t<decltype(index)>::Key;
            index.RemoveAll();
            for (const auto& record : records_)
                if (record)
                    index.Insert(CMeasurField<KeyT>{record->measurementId, keyOf(*record)});
        });
}

// UpdateIndex() has no column for longitude or latitude, so changed GPS fixes reach their indices
// through this method or a full rebuild.
void CMeasurementStore::RebuildGpsIndices()
{
    for (int number : {StoreIndices::kLongitudeIndex, StoreIndices::kLatitudeIndex})
        indices_->VisitNumber(number, [&](auto& index, auto keyOf) {
            using KeyT = typename std::decay_t<decltype(index)>::Key;
            index.RemoveAll();
            for (const auto& record : records_)
                if (record)
                    index.Insert(CMeasurField<KeyT>{record->measurementId, keyOf(*record)});
        });
}

void CMeasurementStore::UpdateExtremes()
{
    const auto& values = indices_->value;
    const CMeasurement* smallest = values.IsEmpty() ? nullptr : Lookup(values.FirstId());
    const CMeasurement* largest = values.IsEmpty() ? nullptr : Lookup(values.LastId());
    // The flag is set on the empty path too, where default records are the right content.
    extremesCurrent_ = true;
    // If either end of the value index names no stored record, both extremes go back to defaults,
    // so they never come from different states.
    if (count_ == 0 || !smallest || !largest) {
        smallestRecord_ = CMeasurement();
        largestRecord_ = CMeasurement();
        return;
    }
    smallestRecord_ = *smallest;
    largestRecord_ = *largest;
}

// Adding a record changes no other record, so an extreme that still names the same record
// is already its exact copy.
void CMeasurementStore::RefreshExtremesAfterAdd()
{
    const auto& values = indices_->value;
    const CMeasurement* smallest = values.IsEmpty() ? nullptr : Lookup(values.FirstId());
    const CMeasurement* largest = values.IsEmpty() ? nullptr : Lookup(values.LastId());
    if (!smallest || !largest) {
        UpdateExtremes();
        return;
    }
    // With values 5 (id 1) and 9 (id 2), adding 12 (id 3) leaves the smallest alone and copies
    // only the largest. Comparing ids suffices only while the copies were current before the add.
    if (smallest->measurementId != smallestRecord_.measurementId)
        smallestRecord_ = *smallest;
    if (largest->measurementId != largestRecord_.measurementId)
        largestRecord_ = *largest;
}

// Accepts only indices 12 to 15. An end element whose id finds no record also gives kFail, and out
// is then left unchanged; LastByIndex() works the same way from the other end.
int CMeasurementStore::FirstByIndex(int index, CMeasurement& out) const
{
    if (index < StoreIndices::kXIndex || index > StoreIndices::kLatitudeIndex)
        return kFail;
    int result = kFail;
    indices_->VisitNumber(index, [&](auto& array, auto) {
        if (array.IsEmpty())
            return;
        if (Lookup(array.FirstId(), out))
            result = kOk;
    });
    return result;
}

int CMeasurementStore::LastByIndex(int index, CMeasurement& out) const
{
    if (index < StoreIndices::kXIndex || index > StoreIndices::kLatitudeIndex)
        return kFail;
    int result = kFail;
    indices_->VisitNumber(index, [&](auto& array, auto) {
        if (array.IsEmpty())
            return;
        if (Lookup(array.LastId(), out))
            result = kOk;
    });
    return result;
}

bool CMeasurementStore::MinimumSpacing(int index, double& out) const
{
    bool written = false;
    indices_->VisitNumber(index, [&](auto& array, auto) {
        using Field = CMeasurField<typename std::decay_t<decltype(array)>::Key>;
        // Indices with another key type compile to an empty body, so written stays false for them.
        if constexpr (std::is_same_v<Field, CMeasurField<CGreat>>) {
            if (array.GetSize() < 2)
                return;
            CSortedArray<Field> distinct;
            array.ForEach([&distinct](const Field& e) { distinct.InsertUnique(e); });
            CGreat last = array.Last().key; // a copy: Subtract widens its left operand
            // The gap starts as the whole span, which no neighbouring pair should exceed. Keys 1,
            // 1, 2.5 and 3 start at 2, the distinct steps are 1.5 and 0.5, and the answer is 0.5.
            // If all keys are equal the answer is 0.
            double gap = last.Subtract(array.First().key).ToDouble();
            bool havePrevious = false;
            double previous = 0.0;
            distinct.ForEach([&](const Field& e) {
                const double current = FullTextValue(e.key);
                if (havePrevious && current - previous < gap)
                    gap = current - previous;
                previous = current;
                havePrevious = true;
            });
            out = gap;
            written = true;
        }
    });
    return written;
}

// Walks the slots, so an id beyond 16 bits appears at the place of its low 16 bits: 70000 comes
// where 4464 would.
std::vector<int64_t> CMeasurementStore::Ids() const
{
    std::vector<int64_t> ids;
    ids.reserve(static_cast<size_t>(count_));
    for (const auto& record : records_)
        if (record)
            ids.push_back(record->measurementId);
    return ids;
}

int64_t CMeasurementStore::IndexSize(int index) const
{
    int64_t size = 0;
    indices_->VisitNumber(index, [&](auto& array, auto) { size = array.GetSize(); });
    return size;
}

// Positions count along the index itself, and descending_ plays no part. A position out of range
// gives -1.
int64_t CMeasurementStore::IndexIdAt(int index, int64_t position) const
{
    int64_t id = -1;
    indices_->VisitNumber(index, [&](auto& array, auto) {
        if (position >= 0 && position < array.GetSize())
            id = array.GetAt(position).id;
    });
    return id;
}
