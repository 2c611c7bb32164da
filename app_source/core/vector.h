// Plain growable containers on the pooled allocator. Each is valid when zero-filled, so a record
// that embeds one initialises it by zeroing and releases it with Free (or its destructor).
#pragma once

#include <cstdint>

class CByteStream;

// A growable array of one element kind, chosen by the operations its owner uses:
// pointers (8 bytes), 32-bit integers, doubles or single bytes. Indexes are not checked.
struct CVector {
    int32_t hint = 0;       // search start for FindPointer/FindText/FindInt; owners may keep a cursor here
    int32_t count = 0;      // number of elements
    int32_t used = 0;       // bytes used: count * element size
    int32_t allocated = 0;  // usable size of the block, 0 without one
    void* data = nullptr;

    CVector() = default;
    ~CVector() { Free(); }
    CVector(const CVector&) = delete;
    CVector& operator=(const CVector&) = delete;
    CVector(CVector&& other) noexcept;
    CVector& operator=(CVector&& other) noexcept;

    void Free();
    int32_t Count() const { return count; }
    // No elements, the block kept for the next ones.
    void Empty() {
        count = 0;
        used = 0;
    }

    void** Pointers() const { return static_cast<void**>(data); }
    int32_t* Ints() const { return static_cast<int32_t*>(data); }
    double* Doubles() const { return static_cast<double*>(data); }
    uint8_t* Bytes() const { return static_cast<uint8_t*>(data); }

    // Pointer elements.
    void* GetPointer(int32_t i) const { return Pointers()[i]; }
    void* SetPointer(int32_t i, void* p);
    int32_t PushPointer(void* p) {
        if (used + static_cast<int32_t>(sizeof(void*)) > allocated) return PushPointerGrowing(p);
        Pointers()[count] = p;
        used += static_cast<int32_t>(sizeof(void*));
        return count++;
    }
    void* PopPointer() {
        count--;
        used -= static_cast<int32_t>(sizeof(void*));
        return Pointers()[count];
    }
    void InsertPointer(int32_t i, void* p);
    void* RemovePointer(int32_t i);
    // Room for n pointers in all without growing again (the count stays).
    void ReservePointers(int32_t n) { Reserve(int64_t{n} * static_cast<int32_t>(sizeof(void*))); }
    void Resize(int32_t n);
    void AppendTo(CVector& other) const;  // appends every element (of the same kind) to other
    int32_t FindPointer(const void* p);
    int32_t FindText(const char* text);

    // 32-bit integer elements.
    int32_t GetInt(int32_t i) const { return Ints()[i]; }
    int32_t SetInt(int32_t i, int32_t v);
    int32_t PushInt(int32_t v) {
        if (used + static_cast<int32_t>(sizeof(int32_t)) > allocated) return PushIntGrowing(v);
        Ints()[count] = v;
        used += static_cast<int32_t>(sizeof(int32_t));
        return count++;
    }
    int32_t PopInt() {
        count--;
        used -= static_cast<int32_t>(sizeof(int32_t));
        return Ints()[count];
    }
    void InsertInt(int32_t i, int32_t v);
    // Room for n integers in all without growing again (the count stays).
    void ReserveInts(int32_t n) { Reserve(int64_t{n} * 4); }
    int32_t RemoveInt(int32_t i);
    void ResizeInts(int32_t n);
    int32_t FindInt(int32_t v);
    int32_t InsertSortedInt(int32_t v);

    // Double elements.
    double GetDouble(int32_t i) const { return Doubles()[i]; }
    double SetDouble(int32_t i, double x);
    int32_t PushDouble(double x);
    void InsertDouble(int32_t i, double x);
    double RemoveDouble(int32_t i);
    int32_t InsertSortedDouble(double x);
    int32_t LowerBoundDouble(double x) const;
    int32_t SearchDouble(double x, bool after) const;
    int32_t PairMidpointIndex(double x) const;

    // Byte elements.
    uint8_t GetByte(int32_t i) const { return Bytes()[i]; }
    int32_t PushByte(uint8_t b);
    void InsertByte(int32_t i, uint8_t b);
    uint8_t RemoveByte(int32_t i);

    // The integers in decimal, or the doubles as RealToText with the given digits, separated by ",".
    // Each returns a shared buffer of its own, valid until its next call.
    const char* JoinInts() const;
    const char* JoinReals(int digits) const;

private:
    int32_t PushPointerGrowing(void* p);
    int32_t PushIntGrowing(int32_t v);
    void Reserve(int64_t bytes);
    char* InsertGap(int32_t i, int32_t size);
    void RemoveGap(int32_t i, int32_t size);
    template <class Match>
    int32_t FindFrom(Match match, int32_t step);
};

// An array of fixed-size records copied in and out by value.
struct CStructArray {
    int32_t count = 0;
    int32_t allocated = 0;
    void* data = nullptr;
    int32_t size = 0;  // element size in bytes

    explicit CStructArray(int32_t elementSize) : size(elementSize) {}
    ~CStructArray() { Free(); }
    CStructArray(const CStructArray&) = delete;
    CStructArray& operator=(const CStructArray&) = delete;

    void Free();
    int32_t Count() const { return count; }
    void* At(int32_t i) const { return static_cast<char*>(data) + static_cast<intptr_t>(i) * size; }
    int32_t Add(const void* element);
    void InsertAt(int32_t i, const void* element);
    void SetAt(int32_t i, const void* element);
    void RemoveAt(int32_t i);
    void SetCount(int32_t n);
    void* Last() const { return At(count - 1); }

private:
    void Reserve(int64_t bytes);
};

// A list of byte blocks with their lengths; blocks with a capacity above 0 are owned by the list.
struct CBlockList {
    int32_t count = 0;
    CVector capacities;  // 32-bit: usable size of each owned block, 0 when borrowed
    CVector lengths;     // 32-bit byte counts
    CVector blocks;      // pointers

    CBlockList() = default;
    ~CBlockList();
    CBlockList(const CBlockList&) = delete;
    CBlockList& operator=(const CBlockList&) = delete;

    int32_t Count() const { return count; }
    void* Block(int32_t i) const { return blocks.GetPointer(i); }
    int32_t Length(int32_t i) const { return lengths.GetInt(i); }
    int32_t Capacity(int32_t i) const { return capacities.GetInt(i); }

    int32_t Add(void* block, int32_t length, int32_t capacity);
    int32_t AddCopy(const void* bytes, int32_t n);
    int32_t AddBorrowed(void* block, int32_t length);
    // Takes over the stream's buffer; the stream keeps pointing at it without owning it.
    int32_t AddStream(CByteStream& stream);
    // Resets the stream and points it at block i without copying (the list keeps the block).
    void MoveToStream(int32_t i, CByteStream& stream);
    void WriteTo(CByteStream& stream) const;
    void Clear();
};
