#include "object/array_items.h"

#include <cstring>

#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

// Bytes per item: the pointer, the tag and the flag word.
constexpr int64_t kItemBytes = sizeof(CUnit*) + 2 * sizeof(int32_t);
// The largest block asked for; a larger one ends the program, as any failed allocation does.
constexpr int64_t kMaxBlock = 2147483647 - 262144 - 64;

}  // namespace

void CArrayItems::Grow(int64_t needed) {
    if (needed <= capacity_) return;
    int64_t wanted = needed * kItemBytes;
    const int64_t held = int64_t{capacity_} * kItemBytes;
    // From kGeometricGrowthFrom bytes on the block grows by half at least, so that appending one item
    // at a time stays linear; below, the class sizes of the allocator set the steps.
    if (held >= kGeometricGrowthFrom && wanted < held + held / 2) wanted = held + held / 2;
    if (wanted > kMaxBlock) wanted = kMaxBlock;
    if (wanted < needed * kItemBytes) FatalError("Cannot allocate memory");
    int size = static_cast<int>(wanted);
    auto* block = static_cast<CUnit**>(PoolAlloc(size, false));
    const int32_t capacity = static_cast<int32_t>(size / kItemBytes);
    if (count_ > 0) {
        const size_t n = static_cast<size_t>(count_);
        std::memcpy(block, units_, n * sizeof(CUnit*));
        auto* tags = reinterpret_cast<int32_t*>(block + capacity);
        std::memcpy(tags, Tags(), n * sizeof(int32_t));
        std::memcpy(tags + capacity, Words(), n * sizeof(uint32_t));
    }
    PoolFree(units_, 0);
    units_ = block;
    capacity_ = capacity;
}

void CArrayItems::Insert(int32_t i, CUnit* unit, int32_t tag, uint32_t flags) {
    if (count_ == capacity_) Grow(int64_t{count_} + 1);
    const size_t tail = static_cast<size_t>(count_ - i);
    if (tail > 0) {
        std::memmove(units_ + i + 1, units_ + i, tail * sizeof(CUnit*));
        std::memmove(Tags() + i + 1, Tags() + i, tail * sizeof(int32_t));
        std::memmove(Words() + i + 1, Words() + i, tail * sizeof(uint32_t));
    }
    units_[i] = unit;
    Tags()[i] = tag;
    Words()[i] = flags;
    ++count_;
}

void CArrayItems::Remove(int32_t i) {
    const size_t tail = static_cast<size_t>(count_ - i - 1);
    if (tail > 0) {
        std::memmove(units_ + i, units_ + i + 1, tail * sizeof(CUnit*));
        std::memmove(Tags() + i, Tags() + i + 1, tail * sizeof(int32_t));
        std::memmove(Words() + i, Words() + i + 1, tail * sizeof(uint32_t));
    }
    --count_;
}

void CArrayItems::Free() {
    PoolFree(units_, 0);
    units_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

bool CArrayItems::HasTag(int32_t tag) const {
    const int32_t* tags = Tags();
    for (int32_t i = 0; i < count_; ++i)
        if (tags[i] == tag) return true;
    return false;
}
