#pragma once
// CSortedArray<CMeasurField<K>>: an index of the measurement store, kept in key order.
//
// Positions behave exactly like those of one flat array searched by binary search, but the
// elements live in blocks of a few hundred, so an insertion shifts one block instead of the
// whole array, a search narrows down on a compact list of block ends first, and a removal by id
// finds its block through a table instead of searching.
//
// Indices read from a file are appended as stored and may hold any order or any ids. While an
// array is in key order under a strict weak ordering, every correct search finds the same
// position; otherwise searches probe exactly the positions a flat binary search would, and a
// removal by id searches from the front when ids are not unique 16-bit values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/MeasurFieldStorage.h"

template <class T> class CSortedArray
{
public:
    using Key = typename T::KeyType;
    using Storage = MeasurFieldStorage<Key>;
    using Stored = typename Storage::Stored;

    CSortedArray() = default;
    CSortedArray(const CSortedArray& other) { *this = other; }
    CSortedArray& operator=(const CSortedArray& other)
    {
        if (this != &other) {
            RemoveAll();
            for (const auto& block : other.blocks_)
                for (const Stored& s : block.items)
                    AppendStored(s);
        }
        return *this;
    }
    CSortedArray(CSortedArray&&) noexcept = default;
    CSortedArray& operator=(CSortedArray&&) noexcept = default;

    int64_t GetSize() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }
    T GetAt(int64_t position) const { return Storage::Unpack(StoredAt(position)); }
    T operator[](int64_t position) const { return GetAt(position); }
    T First() const { return Storage::Unpack(blocks_.front().items.front()); }
    T Last() const { return Storage::Unpack(blocks_.back().items.back()); }
    int64_t FirstId() const { return Storage::Id(blocks_.front().items.front()); }
    int64_t LastId() const { return Storage::Id(blocks_.back().items.back()); }

    // Inserts at LowerBound(element.key): in front of every element with an equal key.
    int64_t Insert(const T& element)
    {
        const Place place = Locate(element.key);
        InsertAt(place, Storage::Pack(element));
        return place.position;
    }
    int64_t Insert(T&& element)
    {
        const Place place = Locate(element.key);
        InsertAt(place, Storage::Pack(std::move(element)));
        return place.position;
    }
    // As Insert, then takes the element out again when a neighbour has an equal key; the
    // position is answered either way.
    int64_t InsertUnique(const T& element)
    {
        const int64_t position = Insert(element);
        const bool equalLeft = position > 0 && Storage::SameKey(StoredAt(position - 1), element.key);
        const bool equalRight = position + 1 < size_ && Storage::SameKey(StoredAt(position + 1), element.key);
        if (equalLeft || equalRight)
            RemoveAt(position);
        return position;
    }
    // Same as Insert.
    int64_t InsertSorted(const T& element) { return Insert(element); }
    // Position of an element whose key equals element.key, or -1.
    int64_t Find(const T& element) const
    {
        const int64_t position = LowerBound(element.key);
        if (position < size_ && Storage::SameKey(StoredAt(position), element.key))
            return position;
        return -1;
    }
    // The first position whose key does not order before key.
    int64_t LowerBound(const Key& key) const { return Locate(key).position; }
    // Orders the whole array by key (equal keys keep their order).
    void Sort()
    {
        std::vector<Stored> all = Flatten();
        std::stable_sort(all.begin(), all.end(),
                         [](const Stored& a, const Stored& b) { return Storage::Before(a, b); });
        Rebuild(std::move(all));
    }
    // Removes the first element with this id; false when there is none.
    bool RemoveId(int64_t id)
    {
        if (!irregular_) {
            if (!InTable(id) || static_cast<size_t>(id) >= idBlock_.size() ||
                idBlock_[static_cast<size_t>(id)] == kNone)
                return false;
            const size_t b = ordinalOf_[idBlock_[static_cast<size_t>(id)]];
            const auto& items = blocks_[b].items;
            for (size_t i = 0; i < items.size(); ++i)
                if (Storage::Id(items[i]) == id) {
                    RemoveFromBlock(b, i);
                    return true;
                }
            return false;
        }
        for (size_t b = 0; b < blocks_.size(); ++b) {
            const auto& items = blocks_[b].items;
            for (size_t i = 0; i < items.size(); ++i)
                if (Storage::Id(items[i]) == id) {
                    RemoveFromBlock(b, i);
                    return true;
                }
        }
        return false;
    }
    // Removes, for every id that wants(id) accepts, the first element with that id: the same
    // result as RemoveId for each of them, in one pass.
    template <class Pred> void RemoveIdsOnce(Pred wants)
    {
        std::vector<Stored> kept;
        kept.reserve(static_cast<size_t>(size_));
        std::vector<int64_t> removed; // only needed when an id may occur twice
        for (auto& block : blocks_)
            for (Stored& s : block.items) {
                const int64_t id = Storage::Id(s);
                if (wants(id)) {
                    if (!irregular_)
                        continue;
                    if (std::find(removed.begin(), removed.end(), id) == removed.end()) {
                        removed.push_back(id);
                        continue;
                    }
                }
                kept.push_back(std::move(s));
            }
        Rebuild(std::move(kept));
    }
    // Appends an element as it is, whatever its key (reading a stored index).
    void Append(const T& element) { AppendStored(Storage::Pack(element)); }
    void Append(T&& element) { AppendStored(Storage::Pack(std::move(element))); }
    void RemoveAll()
    {
        blocks_.clear();
        ordinalOf_.clear();
        freeSerials_.clear();
        sizes_.clear();
        starts_.clear();
        startsValid_ = true;
        last_.clear();
        idBlock_.clear();
        irregular_ = false;
        ordered_ = true;
        size_ = 0;
    }
    // Visits the elements from the first to the last, or from the last to the first.
    template <class F> void ForEach(F&& f) const
    {
        for (const auto& block : blocks_)
            for (const Stored& s : block.items)
                f(Storage::Unpack(s));
    }
    // As ForEach, with each element in its stored form (no copy of its key).
    template <class F> void ForEachStored(F&& f) const
    {
        for (const auto& block : blocks_)
            for (const Stored& s : block.items)
                f(s);
    }
    template <class F> void ForEachId(F&& f, bool reverse = false) const
    {
        if (!reverse) {
            for (const auto& block : blocks_)
                for (const Stored& s : block.items)
                    f(Storage::Id(s));
            return;
        }
        for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
            for (auto s = b->items.rbegin(); s != b->items.rend(); ++s)
                f(Storage::Id(*s));
    }

private:
    static constexpr size_t kBlockMax = 64;
    static constexpr size_t kGrowStep = 16; // blocks grow in small steps to stay nearly full
    static constexpr int64_t kTableIds = 65536;

    static constexpr uint32_t kNone = UINT32_MAX;

    // Blocks move within blocks_ as others are split or emptied; a block's serial stays, and
    // ordinalOf_ tells where it is now.
    struct Block {
        std::vector<Stored> items;
        uint32_t serial = 0;
    };
    struct Place {
        size_t block; // blocks_.size() for the end
        size_t offset;
        int64_t position;
    };

    static bool InTable(int64_t id) { return id >= 0 && id < kTableIds; }

    const Stored& StoredAt(int64_t position) const
    {
        const size_t b = BlockOf(position);
        return blocks_[b].items[static_cast<size_t>(position - starts_[b])];
    }
    // Block starts are summed up again only when a position has to be found from a block.
    void EnsureStarts() const
    {
        if (startsValid_)
            return;
        starts_.resize(sizes_.size());
        int64_t start = 0;
        for (size_t b = 0; b < sizes_.size(); ++b) {
            starts_[b] = start;
            start += sizes_[b];
        }
        startsValid_ = true;
    }
    int64_t StartOf(size_t b) const
    {
        if (startsValid_)
            return starts_[b];
        int64_t start = 0;
        for (size_t j = 0; j < b; ++j)
            start += sizes_[j];
        return start;
    }
    size_t BlockOf(int64_t position) const
    {
        EnsureStarts();
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
        return static_cast<size_t>(it - starts_.begin()) - 1;
    }
    Place PlaceOf(int64_t position) const
    {
        if (position >= size_)
            return {blocks_.size(), 0, size_};
        const size_t b = BlockOf(position);
        return {b, static_cast<size_t>(position - starts_[b]), position};
    }

    Place Locate(const Key& key) const
    {
        const auto& probe = Storage::MakeProbe(key);
        if (!ordered_) {
            // Literally the flat binary search: lo moves past mid while mid orders before key.
            int64_t lo = 0;
            int64_t hi = size_;
            while (lo < hi) {
                const int64_t mid = (lo + hi) / 2;
                if (Storage::Before(StoredAt(mid), probe))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return PlaceOf(lo);
        }
        // In order: the first block whose last element does not order before the key, then
        // the first such element inside it.
        size_t lo = 0;
        size_t hi = last_.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (Storage::Before(last_[mid], probe))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == last_.size())
            return {blocks_.size(), 0, size_};
        const auto& items = blocks_[lo].items;
        // The block is about to be searched and shifted: ask for all of it at once.
        const char* bytes = reinterpret_cast<const char*>(items.data());
        for (size_t line = 0; line < items.size() * sizeof(Stored); line += 64)
            __builtin_prefetch(bytes + line);
        const auto it = std::partition_point(items.begin(), items.end(),
                                             [&](const Stored& s) { return Storage::Before(s, probe); });
        const auto offset = static_cast<size_t>(it - items.begin());
        return {lo, offset, StartOf(lo) + static_cast<int64_t>(offset)};
    }

    void NoteId(int64_t id, uint32_t serial)
    {
        if (irregular_)
            return;
        if (!InTable(id)) {
            MakeIrregular();
            return;
        }
        const auto slot = static_cast<size_t>(id);
        if (slot >= idBlock_.size())
            idBlock_.resize(std::min<size_t>(kTableIds, std::max(slot + 1, idBlock_.size() * 2)), kNone);
        if (idBlock_[slot] != kNone) {
            MakeIrregular();
            return;
        }
        idBlock_[slot] = serial;
    }
    void MakeIrregular()
    {
        irregular_ = true;
        idBlock_.clear();
        idBlock_.shrink_to_fit();
    }

    void NewBlock(size_t at)
    {
        uint32_t serial = static_cast<uint32_t>(ordinalOf_.size());
        if (freeSerials_.empty()) {
            ordinalOf_.push_back(0);
        } else {
            serial = freeSerials_.back();
            freeSerials_.pop_back();
        }
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), Block{{}, serial});
        sizes_.insert(sizes_.begin() + static_cast<std::ptrdiff_t>(at), 0);
        startsValid_ = false;
        last_.insert(last_.begin() + static_cast<std::ptrdiff_t>(at), Stored{});
        Renumber(at);
    }
    void Renumber(size_t from)
    {
        for (size_t b = from; b < blocks_.size(); ++b)
            ordinalOf_[blocks_[b].serial] = static_cast<uint32_t>(b);
    }

    void AppendStored(Stored s)
    {
        if (ordered_ && size_ > 0 && Storage::Before(s, blocks_.back().items.back()))
            ordered_ = false;
        InsertAt({blocks_.size(), 0, size_}, std::move(s));
    }

    void InsertAt(Place place, Stored s)
    {
        if (ordered_ && !Storage::WellBehaved(s))
            ordered_ = false;
        size_t b = place.block;
        size_t offset = place.offset;
        if (blocks_.empty()) {
            NewBlock(0);
            b = 0;
            offset = 0;
        } else if (b >= blocks_.size()) {
            // Appending: start a fresh block rather than split a full one, so files read and
            // records added in order leave full blocks behind.
            b = blocks_.size() - 1;
            if (blocks_[b].items.size() >= kBlockMax) {
                NewBlock(++b);
                blocks_[b].items.reserve(kBlockMax); // appends fill it
            }
            offset = blocks_[b].items.size();
        }
        auto& items = blocks_[b].items;
        NoteId(Storage::Id(s), blocks_[b].serial);
        if (items.size() == items.capacity())
            items.reserve(items.size() + kGrowStep);
        const auto at = items.insert(items.begin() + static_cast<std::ptrdiff_t>(offset), std::move(s));
        if (offset + 1 == items.size())
            last_[b] = *at;
        ++sizes_[b];
        startsValid_ = false;
        ++size_;
        if (items.size() > kBlockMax)
            Split(b);
    }

    void Split(size_t b)
    {
        NewBlock(b + 1);
        Block& left = blocks_[b];
        Block& right = blocks_[b + 1];
        const size_t half = left.items.size() / 2;
        right.items.reserve(left.items.size() - half + kGrowStep);
        right.items.assign(left.items.begin() + static_cast<std::ptrdiff_t>(half), left.items.end());
        left.items.resize(half);
        left.items.shrink_to_fit();
        sizes_[b] = static_cast<uint32_t>(left.items.size());
        sizes_[b + 1] = static_cast<uint32_t>(right.items.size());
        last_[b] = left.items.back();
        last_[b + 1] = right.items.back();
        if (!irregular_)
            for (const Stored& s : right.items)
                idBlock_[static_cast<size_t>(Storage::Id(s))] = right.serial;
    }

    void RemoveAt(int64_t position)
    {
        const Place place = PlaceOf(position);
        RemoveFromBlock(place.block, place.offset);
    }

    void RemoveFromBlock(size_t b, size_t offset)
    {
        auto& items = blocks_[b].items;
        if (!irregular_)
            idBlock_[static_cast<size_t>(Storage::Id(items[offset]))] = kNone;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(offset));
        --sizes_[b];
        startsValid_ = false;
        --size_;
        if (items.empty()) {
            freeSerials_.push_back(blocks_[b].serial);
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
            sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(b));
            last_.erase(last_.begin() + static_cast<std::ptrdiff_t>(b));
            Renumber(b);
        } else {
            if (offset == items.size())
                last_[b] = items.back();
            if (items.capacity() > items.size() + 4 * kGrowStep)
                items.shrink_to_fit();
        }
        if (size_ == 0)
            RemoveAll();
    }

    std::vector<Stored> Flatten() const
    {
        std::vector<Stored> all;
        all.reserve(static_cast<size_t>(size_));
        for (const auto& block : blocks_)
            all.insert(all.end(), block.items.begin(), block.items.end());
        return all;
    }

    void Rebuild(std::vector<Stored>&& all)
    {
        RemoveAll();
        for (Stored& s : all)
            AppendStored(std::move(s));
    }

    std::vector<Block> blocks_;
    std::vector<uint32_t> ordinalOf_; // by block serial
    std::vector<uint32_t> freeSerials_;
    std::vector<uint32_t> sizes_;         // element count of each block
    mutable std::vector<int64_t> starts_; // position of each block's first element, when valid
    mutable bool startsValid_ = true;
    std::vector<Stored> last_;      // last element of each block, for the first search step
    std::vector<uint32_t> idBlock_; // serial of the block holding each id, while ids are unique
                                    // and 16-bit
    bool irregular_ = false;
    bool ordered_ = true; // in key order under a strict weak ordering
    int64_t size_ = 0;
};
