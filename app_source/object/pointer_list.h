// A short ordered list of pointers that keeps a single pointer in place and more in a pooled block:
// an object's containers and back-linking holders are nearly always none or one.
#pragma once

#include <cstdint>

class CPointerList {
public:
    CPointerList() = default;
    ~CPointerList() { Clear(); }
    CPointerList(const CPointerList&) = delete;
    CPointerList& operator=(const CPointerList&) = delete;

    int32_t Count() const { return count_; }
    void* At(int32_t i) const { return capacity_ == 0 ? one_ : many_[i]; }
    void Push(void* p);
    // The index of the first equal pointer, -1 when there is none.
    int32_t Find(const void* p) const;
    // Removes one pointer; the others keep their order.
    void RemoveAt(int32_t i);
    void Clear();
    // A mark for the owner's use, set once and kept whatever the list holds.
    bool Marked() const { return mark_; }
    void Mark() { mark_ = true; }

private:
    union {
        void* one_ = nullptr;
        void** many_;
    };
    int32_t count_ = 0;
    int32_t capacity_ : 31 = 0;  // pointers the block holds; 0 while the list keeps at most one in place
    bool mark_ : 1 = false;
};
static_assert(sizeof(CPointerList) == 16);

// A short list of 32-bit numbers in one pooled block.
class CIndexList {
public:
    CIndexList() = default;
    ~CIndexList() { Free(); }
    CIndexList(const CIndexList&) = delete;
    CIndexList& operator=(const CIndexList&) = delete;

    int32_t Count() const { return count_; }
    int32_t At(int32_t i) const { return data_[i]; }
    void Push(int32_t v);
    void Empty() { count_ = 0; }
    void Free();

private:
    int32_t* data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;  // numbers the block holds
};
