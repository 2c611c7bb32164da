/*
 * Implements two growing lists over pooled blocks. The pointer list uses capacity_ to tell whether
 * its union holds one pointer or the address of a block, and each method branches on that.
 */
#include "object/pointer_list.h"

#include <cstring>

#include "core/pool_alloc.h"

void CPointerList::Push(void* p) {
    if (capacity_ == 0 && count_ == 0) {
        one_ = p;
        count_ = 1;
        return;
    }
    if (capacity_ == 0 || count_ == capacity_) {
        int32_t wanted = capacity_ == 0 ? 4 : capacity_ * 2;
        int bytes = wanted * static_cast<int>(sizeof(void*));
        auto** block = static_cast<void**>(PoolAlloc(bytes, false));
        if (capacity_ == 0) {
            // The single pointer shares its storage with many_, so it must be moved out before
            // many_ is set.
            block[0] = one_;
        } else {
            memcpy(block, many_, static_cast<size_t>(count_) * sizeof(void*));
            PoolFree(many_, capacity_ * static_cast<int>(sizeof(void*)));
        }
        many_ = block;
        // Blocks are freed with a size computed from capacity_, so it has to match the bytes
        // allocated: 4 pointers take 32 bytes.
        capacity_ = bytes / static_cast<int32_t>(sizeof(void*));
    }
    many_[count_++] = p;
}

int32_t CPointerList::Find(const void* p) const {
    for (int32_t i = 0; i < count_; ++i) {
        if (At(i) == p) return i;
    }
    return -1;
}

void CPointerList::RemoveAt(int32_t i) {
    if (i < 0 || i >= count_) return;
    if (capacity_ == 0) {
        one_ = nullptr;
        count_ = 0;
        return;
    }
    // Removing index 1 of 4 shifts two pointers down. The block is kept, even when the list
    // becomes empty.
    memmove(many_ + i, many_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(void*));
    --count_;
}

void CPointerList::Clear() {
    if (capacity_ != 0) PoolFree(many_, capacity_ * static_cast<int>(sizeof(void*)));
    one_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

// Grows to 8, 16, 32 and so on.
void CIndexList::Push(int32_t v) {
    if (count_ == capacity_) {
        int32_t wanted = capacity_ == 0 ? 8 : capacity_ * 2;
        int bytes = wanted * static_cast<int>(sizeof(int32_t));
        auto* block = static_cast<int32_t*>(PoolAlloc(bytes, false));
        if (data_ != nullptr) {
            memcpy(block, data_, static_cast<size_t>(count_) * sizeof(int32_t));
            PoolFree(data_, capacity_ * static_cast<int>(sizeof(int32_t)));
        }
        data_ = block;
        capacity_ = bytes / static_cast<int32_t>(sizeof(int32_t));
    }
    data_[count_++] = v;
}

// The list can be filled again afterwards.
void CIndexList::Free() {
    if (data_ != nullptr) PoolFree(data_, capacity_ * static_cast<int>(sizeof(int32_t)));
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}
