// CArrayItems: the items of a container, each a unit pointer with a 32-bit tag and a 32-bit flag word,
// kept in one pooled block: the pointers first, then the tags, then the flag words, each run as long as
// the capacity. The block is made by the first item, so an empty container costs only this record.
#pragma once

#include <cstdint>

class CUnit;

class CArrayItems {
public:
    CArrayItems() = default;
    ~CArrayItems() { Free(); }
    CArrayItems(const CArrayItems&) = delete;
    CArrayItems& operator=(const CArrayItems&) = delete;

    int32_t Count() const { return count_; }
    // The unit pointers in order; null while there is no block.
    CUnit* const* Units() const { return units_; }
    CUnit* Unit(int32_t i) const { return units_[i]; }
    int32_t Tag(int32_t i) const { return Tags()[i]; }
    uint32_t Flags(int32_t i) const { return Words()[i]; }
    void SetUnit(int32_t i, CUnit* unit) { units_[i] = unit; }
    void SetTag(int32_t i, int32_t tag) { Tags()[i] = tag; }
    void SetFlags(int32_t i, uint32_t flags) { Words()[i] = flags; }

    // Appends an item and returns its index.
    int32_t Push(CUnit* unit, int32_t tag, uint32_t flags) {
        if (count_ == capacity_) Grow(int64_t{count_} + 1);
        units_[count_] = unit;
        Tags()[count_] = tag;
        Words()[count_] = flags;
        return count_++;
    }
    // Room for n items in all, so that appending up to n items makes no further block.
    void Reserve(int32_t n) {
        if (n > capacity_) Grow(n);
    }
    // Inserts an item before index i (i == Count() appends).
    void Insert(int32_t i, CUnit* unit, int32_t tag, uint32_t flags);
    // Removes item i, closing the gap.
    void Remove(int32_t i);
    // Removes the last item.
    void Pop() { --count_; }
    // No items; the block is kept for the next ones.
    void Empty() { count_ = 0; }
    // No items and no block.
    void Free();
    bool HasTag(int32_t tag) const;

private:
    int32_t* Tags() const { return reinterpret_cast<int32_t*>(units_ + capacity_); }
    uint32_t* Words() const { return reinterpret_cast<uint32_t*>(Tags() + capacity_); }
    // Makes room for at least `needed` items (computed wide, so that an overflowing count is seen).
    void Grow(int64_t needed);

    CUnit** units_ = nullptr;  // start of the block
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};
