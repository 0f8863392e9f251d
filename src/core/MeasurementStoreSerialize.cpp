// The store's part of a report file: records, the marker text, the fifteen indices and the two
// extreme records; reading repairs a store whose indices are missing or cannot be trusted.
#include <climits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/Archive.h"
#include "core/MeasurementStore.h"
#include "core/MeasurementStoreIndices.h"

namespace {

constexpr std::u16string_view kMarkerHead = u"Archived measure database";
constexpr std::u16string_view kMarkerTail = u": OK";

bool MarkerOk(const std::u16string& text)
{
    const size_t head = text.find(kMarkerHead);
    return head != std::u16string::npos &&
           text.find(kMarkerTail, head + kMarkerHead.size()) != std::u16string::npos;
}

// The timestamp keys are the whole 16-byte record, day of the week included.
void WriteKey(Archive& ar, const SystemTime& t)
{
    const uint16_t words[8] = {t.year, t.month, t.dayOfWeek, t.day,
                               t.hour, t.minute, t.second, t.milliseconds};
    ar.WriteWords(words, 8);
}
void ReadKey(Archive& ar, SystemTime& t)
{
    for (uint16_t* w : {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second,
                        &t.milliseconds})
        *w = ar.ReadWord();
}
void ReadKey(Archive& ar, std::u16string& key) { key = ar.ReadText(); }
void ReadKey(Archive& ar, CTimeEx& key) { ReadKey(ar, key.time); }
void ReadKey(Archive& ar, CDateEx& key) { ReadKey(ar, key.time); }
void ReadKey(Archive& ar, CGreat& key) { key.Serialize(ar); }
void WriteKey(Archive& ar, int64_t key) { ar.WriteInt(static_cast<int32_t>(key)); }
void WriteKey(Archive& ar, const std::u16string& key) { ar.WriteText(key); }
void WriteKey(Archive& ar, const CTimeEx& key) { WriteKey(ar, key.time); }
void WriteKey(Archive& ar, const CDateEx& key) { WriteKey(ar, key.time); }
void WriteKey(Archive& ar, CGreat& key) { key.Serialize(ar); }
void WriteKey(Archive& ar, CGreatPoint& key)
{
    key.x.Serialize(ar);
    key.y.Serialize(ar);
}
void ReadKey(Archive& ar, int64_t& key) { key = ar.ReadInt(); }
void ReadKey(Archive& ar, CGreatPoint& key)
{
    ReadKey(ar, key.x);
    ReadKey(ar, key.y);
}

// Index elements straight from the form the index holds them in (a decimal key is written as
// CGreat::Serialize writes it), so writing copies no key.
void WritePacked(Archive& ar, const measur_storage::PackedGreat& g)
{
    CGreat::WriteFields(ar, g.mantissa, g.exponent, g.valid, g.maxDigits, g.resolutionExponent);
}
void WriteStored(Archive& ar, const MeasurFieldStorage<std::u16string>::Stored& s)
{
    ar.WriteText(s.key);
    ar.WriteInt(s.id);
}
void WriteStored(Archive& ar, const MeasurFieldStorage<CGreat>::Stored& s)
{
    WritePacked(ar, s.key);
    ar.WriteInt(s.id);
}
void WriteStored(Archive& ar, const MeasurFieldStorage<CGreatPoint>::Stored& s)
{
    WritePacked(ar, s.x);
    WritePacked(ar, s.y);
    ar.WriteInt(s.id);
}
void WriteStored(Archive& ar, const MeasurFieldStorage<CTimeEx>::Stored& s)
{
    WriteKey(ar, s.time);
    ar.WriteInt(s.id);
}
void WriteStored(Archive& ar, const MeasurFieldStorage<CDateEx>::Stored& s)
{
    WriteKey(ar, s.time);
    ar.WriteInt(s.id);
}
void WriteStored(Archive& ar, const MeasurFieldStorage<int64_t>::Stored& s)
{
    WriteKey(ar, s.key);
    ar.WriteInt(static_cast<int32_t>(s.id));
}

} // namespace

int CMeasurementStore::Serialize(Archive& ar, int fileVersion, int platform)
{
    return ar.IsStoring() ? Write(ar) : Read(ar, fileVersion, platform);
}

int CMeasurementStore::Write(Archive& ar)
{
    ar.WriteInt(static_cast<int32_t>(sortColumn_));
    ar.WriteFlag(descending_);
    ar.WriteInt(static_cast<int32_t>(count_));
    for (auto& record : records_)
        if (record)
            record->Serialize(ar, 5, kPlatformPC);
    writtenIndicesAt_ = ar.position();
    ar.WriteText(std::u16string(kMarkerHead) + std::u16string(kMarkerTail));
    indices_->Visit([&ar](int, int64_t, auto& index, auto) {
        ar.WriteInt(static_cast<int32_t>(index.GetSize()));
        index.ForEachStored([&ar](const auto& s) { WriteStored(ar, s); });
    });
    largestRecord_.Serialize(ar, 5, kPlatformPC);
    smallestRecord_.Serialize(ar, 5, kPlatformPC);
    return ar.ok() ? kOk : kFail;
}

int CMeasurementStore::Read(Archive& ar, int fileVersion, int platform)
{
    ClearAll();
    needsRebuild_ = false;
    sortColumn_ = ar.ReadInt();
    descending_ = platform == kPlatformCE ? ar.ReadInt() == 1 : ar.ReadFlag();
    const int32_t announced = ar.ReadInt();
    if (!ar.ok())
        return kFail;
    // Each record is at least a few dozen bytes, so a false count ends at the end of the stream
    // rather than in a large allocation.
    for (int32_t i = 0; i < announced; ++i) {
        auto record = std::make_unique<CMeasurement>();
        if (!record->Serialize(ar, fileVersion, platform)) {
            // The partly read record is dropped; what was read before it stays, indexed.
            needsRebuild_ = true;
            RebuildIndices();
            return kFail;
        }
        StoreRecord(std::move(record)); // a later record with the same id replaces the earlier
    }
    if (announced != count_)
        needsRebuild_ = true;
    if (!needsRebuild_ && !MarkerOk(ar.ReadText()))
        needsRebuild_ = true;
    if (!needsRebuild_ && (!ReadIndices(ar) || !IndicesMatchRecords()))
        needsRebuild_ = true;
    if (!needsRebuild_) {
        largestRecord_.Serialize(ar, fileVersion, platform);
        smallestRecord_.Serialize(ar, fileVersion, platform);
        extremesCurrent_ = false; // as the file had them
        needsRebuild_ = !ar.ok();
    }
    if (needsRebuild_)
        RebuildIndices(); // anything after the damage is ignored
    return kOk;
}

bool CMeasurementStore::ReadIndices(Archive& ar)
{
    bool ok = true;
    indices_->Visit([&](int, int64_t, auto& index, auto) {
        using Field = CMeasurField<typename std::decay_t<decltype(index)>::Key>;
        if (!ok)
            return;
        const int32_t n = ar.ReadInt();
        for (int32_t i = 0; i < n && ar.ok(); ++i) {
            Field e;
            ReadKey(ar, e.key);
            e.id = ar.ReadInt();
            if (ar.ok())
                index.Append(std::move(e));
        }
        ok = ar.ok();
    });
    return ok;
}

namespace {
constexpr int kCheckedVersion = 5;
constexpr int64_t kNoId = INT64_MIN;
} // namespace

bool CMeasurementStore::CheckWrittenRecords(Archive& in, Archive& again, CheckedIds& records)
{
    const int32_t sortColumn = in.ReadInt();
    const bool descending = in.ReadFlag();
    records.count = in.ReadInt();
    if (!in.ok() || records.count < 0)
        return false;
    again.WriteInt(sortColumn);
    again.WriteFlag(descending);
    again.WriteInt(records.count);

    // One record at a time, so a check of a large report allocates next to nothing and stays in
    // the cache.
    records.idInSlot.assign(65536, kNoId);
    CMeasurement record;
    for (int32_t i = 0; i < records.count; ++i) {
        if (!record.Serialize(in, kCheckedVersion, kPlatformPC))
            return false;
        int64_t& id = records.idInSlot[Slot(record.measurementId)];
        if (id != kNoId)
            return false; // a reader would let this record replace the earlier one
        id = record.measurementId;
        record.Serialize(again, kCheckedVersion, kPlatformPC);
    }
    return true;
}

bool CMeasurementStore::CheckWrittenIndices(Archive& in, Archive& again, CheckedIds& indices)
{
    const std::u16string marker = in.ReadText();
    if (!in.ok() || !MarkerOk(marker))
        return false;
    again.WriteText(marker);

    // The first index gives the ids; every other one must name the same, each once.
    bool match = true;
    bool first = true;
    std::vector<bool> seen;
    StoreIndices types; // only its index types are used
    types.Visit([&](int, int64_t, auto& index, auto) {
        using Key = typename std::decay_t<decltype(index)>::Key;
        if (!match)
            return;
        const int32_t n = in.ReadInt();
        if (!in.ok() || n < 0 || (!first && n != indices.count)) {
            match = false;
            return;
        }
        again.WriteInt(n);
        if (first) {
            indices.count = n;
            indices.idInSlot.assign(65536, kNoId);
        }
        seen.assign(65536, false);
        Key key{};
        for (int32_t i = 0; i < n; ++i) {
            ReadKey(in, key);
            const int32_t id = in.ReadInt();
            const size_t slot = Slot(id);
            if (!in.ok() || seen[slot]) {
                match = false;
                return;
            }
            seen[slot] = true;
            if (first)
                indices.idInSlot[slot] = id;
            else if (indices.idInSlot[slot] != id) {
                match = false;
                return;
            }
            WriteKey(again, key);
            again.WriteInt(id);
        }
        first = false;
    });
    if (!match)
        return false;
    CMeasurement record;
    for (int extreme = 0; extreme < 2; ++extreme) {
        if (!record.Serialize(in, kCheckedVersion, kPlatformPC))
            return false;
        record.Serialize(again, kCheckedVersion, kPlatformPC);
    }
    return true;
}

bool CMeasurementStore::SameIds(const CheckedIds& records, const CheckedIds& indices)
{
    return records.count == indices.count && records.idInSlot == indices.idInSlot;
}

// Every record has exactly one element in each index, and no element names a missing record.
// A stored index that breaks this would hide records from the table, so it is rebuilt.
bool CMeasurementStore::IndicesMatchRecords() const
{
    bool match = true;
    // The id of the record in each slot, looked up once rather than once per index.
    constexpr int64_t kEmpty = INT64_MIN;
    std::vector<int64_t> idInSlot(65536, kEmpty);
    for (const auto& record : records_)
        if (record)
            idInSlot[Slot(record->measurementId)] = record->measurementId;
    std::vector<bool> seen;
    indices_->Visit([&](int, int64_t, auto& index, auto) {
        if (!match)
            return;
        if (index.GetSize() != count_) {
            match = false;
            return;
        }
        seen.assign(65536, false);
        using Storage = typename std::decay_t<decltype(index)>::Storage;
        // The stored elements as they are: only their ids matter here, and a text key would be
        // copied by every unpacking.
        index.ForEachStored([&](const auto& stored) {
            const int64_t id = Storage::Id(stored);
            const size_t slot = Slot(id);
            if (idInSlot[slot] != id || seen[slot])
                match = false;
            else
                seen[slot] = true;
        });
    });
    return match;
}
