#pragma once
// CSortedArray<CMeasurField<K>>: an index of the measurement store, kept in key order.
//
// Positions behave exactly like those of one flat array searched by binary search, but the
// elements live in blocks of a few hundred, so an insertion shifts one block instead of the
// whole array, and a removal by id finds its block through a table instead of searching.
// Indices read from a file are appended as stored and may hold any order or any ids; searches
// then still probe exactly the positions a flat array would, and a removal by id falls back to
// a front-to-back search when ids are not unique or not 16-bit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/MeasurField.h"

template <class T>
class CSortedArray {
public:
    using Key = typename T::KeyType;
    using Order = MeasurKeyOrder<Key>;

    CSortedArray() = default;
    CSortedArray(const CSortedArray& other) { *this = other; }
    CSortedArray& operator=(const CSortedArray& other)
    {
        if (this != &other) {
            RemoveAll();
            other.ForEach([this](const T& e) { Append(e); });
        }
        return *this;
    }
    CSortedArray(CSortedArray&&) noexcept = default;
    CSortedArray& operator=(CSortedArray&&) noexcept = default;

    int64_t GetSize() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }
    const T& GetAt(int64_t position) const
    {
        const size_t b = BlockOf(position);
        return blocks_[b]->items[static_cast<size_t>(position - starts_[b])];
    }
    const T& operator[](int64_t position) const { return GetAt(position); }
    const T& First() const { return blocks_.front()->items.front(); }
    const T& Last() const { return blocks_.back()->items.back(); }

    // Inserts at LowerBound(element.key): in front of every element with an equal key.
    int64_t Insert(const T& element)
    {
        const int64_t position = LowerBound(element.key);
        InsertAt(position, element);
        return position;
    }
    // As Insert, then takes the element out again when a neighbour has an equal key; the
    // position is answered either way.
    int64_t InsertUnique(const T& element)
    {
        const int64_t position = Insert(element);
        const bool equalLeft = position > 0 && Order::Equal(GetAt(position - 1).key, element.key);
        const bool equalRight =
            position + 1 < size_ && Order::Equal(GetAt(position + 1).key, element.key);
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
        if (position < size_ && Order::Equal(GetAt(position).key, element.key))
            return position;
        return -1;
    }
    // The first position whose key does not order before key (binary search over positions).
    int64_t LowerBound(const Key& key) const
    {
        int64_t lo = 0;
        int64_t hi = size_;
        while (lo < hi) {
            const int64_t mid = (lo + hi) / 2;
            if (Order::Less(GetAt(mid).key, key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // Orders the whole array by key (equal keys keep their order).
    void Sort()
    {
        std::vector<T> all = Flatten();
        std::stable_sort(all.begin(), all.end(),
                         [](const T& a, const T& b) { return Order::Less(a.key, b.key); });
        Rebuild(std::move(all));
    }
    // Removes the first element with this id; false when there is none.
    bool RemoveId(int64_t id)
    {
        if (!irregular_) {
            if (!InTable(id) || static_cast<size_t>(id) >= idBlock_.size() || !idBlock_[id])
                return false;
            Block* block = idBlock_[static_cast<size_t>(id)];
            auto& items = block->items;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].id == id) {
                    RemoveFromBlock(block->ordinal, i);
                    return true;
                }
            return false;
        }
        for (size_t b = 0; b < blocks_.size(); ++b) {
            auto& items = blocks_[b]->items;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].id == id) {
                    RemoveFromBlock(b, i);
                    return true;
                }
        }
        return false;
    }
    // Removes, for every id that wants(id) accepts, the first element with that id: the same
    // result as RemoveId for each of them, in one pass.
    template <class Pred>
    void RemoveIdsOnce(Pred wants)
    {
        std::vector<T> kept;
        kept.reserve(static_cast<size_t>(size_));
        std::vector<int64_t> removed;
        ForEach([&](const T& e) {
            if (wants(e.id) &&
                std::find(removed.begin(), removed.end(), e.id) == removed.end()) {
                if (!irregular_)
                    return; // ids are unique: nothing to remember
                removed.push_back(e.id);
                return;
            }
            kept.push_back(e);
        });
        Rebuild(std::move(kept));
    }
    // Appends an element as it is, whatever its key (reading a stored index).
    void Append(const T& element) { InsertAt(size_, element); }
    void RemoveAll()
    {
        blocks_.clear();
        starts_.clear();
        idBlock_.clear();
        irregular_ = false;
        size_ = 0;
    }
    // Visits the elements from the first to the last, or from the last to the first.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const auto& block : blocks_)
            for (const T& e : block->items)
                f(e);
    }
    template <class F>
    void ForEachReverse(F&& f) const
    {
        for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
            for (auto e = (*b)->items.rbegin(); e != (*b)->items.rend(); ++e)
                f(*e);
    }

private:
    static constexpr size_t kBlockMax = 256;
    static constexpr int64_t kTableIds = 65536;

    struct Block {
        std::vector<T> items;
        size_t ordinal = 0;
    };

    static bool InTable(int64_t id) { return id >= 0 && id < kTableIds; }

    size_t BlockOf(int64_t position) const
    {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
        return static_cast<size_t>(it - starts_.begin()) - 1;
    }

    void NoteId(int64_t id, Block* block)
    {
        if (irregular_)
            return;
        if (!InTable(id)) {
            MakeIrregular();
            return;
        }
        const auto slot = static_cast<size_t>(id);
        if (slot >= idBlock_.size())
            idBlock_.resize(std::max(slot + 1, idBlock_.size() * 2), nullptr);
        if (idBlock_[slot]) {
            MakeIrregular();
            return;
        }
        idBlock_[slot] = block;
    }
    void MakeIrregular()
    {
        irregular_ = true;
        idBlock_.clear();
        idBlock_.shrink_to_fit();
    }

    Block* NewBlock(size_t at)
    {
        auto block = std::make_unique<Block>();
        block->items.reserve(kBlockMax + 1);
        Block* raw = block.get();
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
        starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(at),
                       at < starts_.size() ? starts_[at] : size_);
        for (size_t b = at; b < blocks_.size(); ++b)
            blocks_[b]->ordinal = b;
        return raw;
    }

    void InsertAt(int64_t position, const T& element)
    {
        size_t b = 0;
        if (blocks_.empty()) {
            NewBlock(0);
        } else if (position == size_) {
            // Appending: start a fresh block rather than split a full one, so files read and
            // records added in order leave full blocks behind.
            b = blocks_.size() - 1;
            if (blocks_[b]->items.size() >= kBlockMax)
                NewBlock(++b);
        } else {
            b = BlockOf(position);
        }
        Block* block = blocks_[b].get();
        const auto offset = static_cast<size_t>(position - starts_[b]);
        NoteId(element.id, block);
        block->items.insert(block->items.begin() + static_cast<std::ptrdiff_t>(offset), element);
        for (size_t j = b + 1; j < starts_.size(); ++j)
            ++starts_[j];
        ++size_;
        if (block->items.size() > kBlockMax)
            Split(b);
    }

    void Split(size_t b)
    {
        Block* left = blocks_[b].get();
        const size_t half = left->items.size() / 2;
        Block* right = NewBlock(b + 1);
        right->items.assign(std::make_move_iterator(left->items.begin() +
                                                    static_cast<std::ptrdiff_t>(half)),
                            std::make_move_iterator(left->items.end()));
        left->items.resize(half);
        starts_[b + 1] = starts_[b] + static_cast<int64_t>(half);
        if (!irregular_)
            for (const T& e : right->items)
                idBlock_[static_cast<size_t>(e.id)] = right;
    }

    void RemoveAt(int64_t position)
    {
        const size_t b = BlockOf(position);
        RemoveFromBlock(b, static_cast<size_t>(position - starts_[b]));
    }

    void RemoveFromBlock(size_t b, size_t offset)
    {
        auto& items = blocks_[b]->items;
        if (!irregular_)
            idBlock_[static_cast<size_t>(items[offset].id)] = nullptr;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(offset));
        for (size_t j = b + 1; j < starts_.size(); ++j)
            --starts_[j];
        --size_;
        if (items.empty()) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
            starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(b));
            for (size_t j = b; j < blocks_.size(); ++j)
                blocks_[j]->ordinal = j;
        }
        if (size_ == 0)
            RemoveAll();
    }

    std::vector<T> Flatten() const
    {
        std::vector<T> all;
        all.reserve(static_cast<size_t>(size_));
        ForEach([&all](const T& e) { all.push_back(e); });
        return all;
    }

    void Rebuild(std::vector<T>&& all)
    {
        RemoveAll();
        for (T& e : all)
            Append(e);
    }

    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<int64_t> starts_;  // position of the first element of each block
    std::vector<Block*> idBlock_;  // block holding each id, while ids are unique and 16-bit
    bool irregular_ = false;
    int64_t size_ = 0;
};
