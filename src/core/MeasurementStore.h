#pragma once
// CMeasurementStore: the records of one report keyed by their 16-bit measurementId, with one
// sorted index per sortable table column (row orders, axis ranges, extremes). The store is the
// only owner of recorded measurements; everybody else works on copies.
//
// Used only from the thread of the report's window.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Measurement.h"

class Archive;
struct StoreIndices;

// Told of every change of a store's records, after it is made (a run journal keeps them on
// disk). Reading a report into a store tells nothing.
class StoreObserver {
public:
    virtual ~StoreObserver() = default;
    virtual void RecordAdded(const CMeasurement& stored) = 0;
    virtual void RecordUpdated(const CMeasurement& stored, int64_t id) = 0;
    virtual void RecordReplaced(int64_t column, const CMeasurement& stored, int64_t id) = 0;
    virtual void RecordsRemoved(const std::vector<int64_t>& ids) = 0;
    virtual void StoreCleared() = 0;
};

class CMeasurementStore {
public:
    // Observers are told in the order they were added. Each is removed before it goes.
    void AddObserver(StoreObserver* observer);
    void RemoveObserver(StoreObserver* observer);

    // Result codes.
    static constexpr int kOk = 0;
    static constexpr int kNoSuchRecord = 1169;
    static constexpr int kNotSupported = 160; // the index of that column cannot be updated
    static constexpr int kEmpty = 232;        // OrderBy on an empty store
    static constexpr int kFail = static_cast<int>(0x80004005u);
    // AddRecord's answer when no free id remains (the store holds 65534 records, or every id
    // from count + 1 up is taken): nothing was added.
    static constexpr int64_t kNoFreeId = 0;

    static constexpr int64_t kMaxId = 65535;
    static constexpr int kIndexCount = 15;

    CMeasurementStore();
    ~CMeasurementStore();
    CMeasurementStore(const CMeasurementStore&) = delete;
    CMeasurementStore& operator=(const CMeasurementStore&) = delete;

    // Starting at count + 1, the first id not in use; 65535 when the search reaches it (even if
    // it is in use); 0 when count + 1 exceeds 65534.
    int64_t NextFreeId() const;
    // Stores a copy under NextFreeId() (selected cleared, rowPosition from the indices) and
    // answers the new id, or kNoFreeId when no free id remains.
    int64_t AddRecord(const CMeasurement& record);
    // 0, or 1169 when the id is unknown.
    int RemoveRecord(int64_t id);
    // Re-keys the index of one column (1000: none) and stores a copy under id. 0 or 1169.
    int ReplaceRecord(int64_t column, const CMeasurement& record, int64_t id);
    // id -1 means record.measurementId. Re-keys the sample id, offset, sample value and value
    // indices and stores a copy under id. 0 or 1169.
    int UpdateRecord(const CMeasurement& record, int64_t id = -1);
    // The stored record, or null. Valid until the store changes. Records are keyed by the low
    // 16 bits of their id; an id beyond 16 bits (only files give them) finds only the record
    // that carries exactly that id.
    const CMeasurement* Lookup(int64_t id) const;
    // Copies the stored record into out; false when the id is unknown.
    bool Lookup(int64_t id, CMeasurement& out) const;
    void ClearAll();
    // Removes every selected record; answers how many.
    int64_t RemoveSelected();
    bool AnySelected() const;
    int64_t CountSelected() const;
    // Fills list with ids in row order of a TableColumn bit (0: acquisition time, ascending;
    // toggleIfSame reverses the order when the column is the current one). Every listed record
    // gets its rowPosition. 0, or 232 when the store is empty, or 160 for an unknown column.
    int OrderBy(int64_t column, std::vector<int64_t>& list, bool toggleIfSame);
    void RebuildIndices();
    void RebuildXYIndices();
    void RebuildGpsIndices();
    void UpdateExtremes();
    // Copy of the record with the first or last key of index 12 (x), 13 (y), 14 (longitude) or
    // 15 (latitude); E_FAIL when the index is empty, else 0.
    int FirstByIndex(int index, CMeasurement& out) const;
    int LastByIndex(int index, CMeasurement& out) const;
    // For a decimal index (5..9, 12..15; numbered as in the file) with at least two elements:
    // the smallest gap between neighbouring distinct keys, at the keys' full text precision.
    // Answers false and leaves out alone otherwise.
    bool MinimumSpacing(int index, double& out) const;

    // Writing: always 0 unless the archive fails (E_FAIL). Reading: 0 when the records were
    // read; the indices are then either read or rebuilt (NeedsRebuild() tells; after a repair
    // the archive may hold the end-of-file error of the damaged part). E_FAIL when the stream
    // ends inside the records: the records read so far are kept and indexed.
    int Serialize(Archive& ar, int fileVersion, int platform);

    // Checks the store's part of a report exactly as Serialize wrote it, keeping no record: each
    // record and index element read from `in` is written again to `again` (an archive comparing
    // with the same bytes), and every index must name each record once. False when something
    // does not read or an index does not match; the caller's comparison tells the rest. In two
    // halves that may run at the same time on two archives: the records (from the store's
    // start) and what follows them (from WrittenIndicesAt()); then whether the ids they found
    // agree.
    struct CheckedIds {
        int32_t count = -1;
        std::vector<int64_t> idInSlot; // INT64_MIN where no id was found
    };
    static bool CheckWrittenRecords(Archive& in, Archive& again, CheckedIds& records);
    static bool CheckWrittenIndices(Archive& in, Archive& again, CheckedIds& indices);
    static bool SameIds(const CheckedIds& records, const CheckedIds& indices);
    // Where the marker after the records began in the archive of the last Serialize that wrote.
    size_t WrittenIndicesAt() const { return writtenIndicesAt_; }

    bool NeedsRebuild() const { return needsRebuild_; }
    int64_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int64_t SortColumn() const { return sortColumn_; }
    bool Descending() const { return descending_; }
    const CMeasurement& LargestRecord() const { return largestRecord_; }
    const CMeasurement& SmallestRecord() const { return smallestRecord_; }
    // Ids of all records in ascending id order.
    std::vector<int64_t> Ids() const;
    // Element count and id at a position of an index (1..15), for callers that walk an order.
    int64_t IndexSize(int index) const;
    int64_t IndexIdAt(int index, int64_t position) const;

private:
    static size_t Slot(int64_t id) { return static_cast<uint16_t>(id); }
    CMeasurement* Find(int64_t id);
    void StoreRecord(std::unique_ptr<CMeasurement> record);
    std::unique_ptr<CMeasurement> TakeRecord(int64_t id);
    void AddToIndices(CMeasurement& record);
    int UpdateIndex(CMeasurement& record, int64_t column);
    int RemoveFromIndices(int64_t id);
    void ResetExtremesForEmpty(CMeasurement& extreme) const;
    int Write(Archive& ar);
    int Read(Archive& ar, int fileVersion, int platform);
    bool ReadIndices(Archive& ar);
    bool IndicesMatchRecords() const;

    void RefreshExtremesAfterAdd();

    template <typename F> void Notify(F&& tell) const
    {
        for (StoreObserver* o : observers_)
            tell(*o);
    }
    std::vector<StoreObserver*> observers_;
    bool needsRebuild_ = false;
    size_t writtenIndicesAt_ = 0;
    // The extreme records are exact copies of the records they name, as of now.
    bool extremesCurrent_ = false;
    std::unique_ptr<StoreIndices> indices_;
    // Records by their id's low 16 bits; allocated on first use.
    std::vector<std::unique_ptr<CMeasurement>> records_;
    std::vector<uint64_t> usedIds_; // one bit per slot of records_
    int64_t count_ = 0;
    int64_t sortColumn_ = 0;
    bool descending_ = false;
    CMeasurement largestRecord_;
    CMeasurement smallestRecord_;
};
