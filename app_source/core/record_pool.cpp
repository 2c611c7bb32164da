/*
 * Hands out list records from stacks of released ones and makes a new record only when the stack
 * is empty. Releasing frees or clears the contents first and then pushes the record, so the next
 * taker finds it empty. A record must be released once only: pushed twice, it would go to two
 * users at the same time.
 */
#include "core/record_pool.h"

#include <new>

#include "core/pool_alloc.h"
#include "core/string_list.h"
#include "core/vector.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

// Static storage starts zeroed, which is an empty stack; the array comes with the first Push.
CPtrStack g_elementArrays;
CPtrStack g_scratchArrays[4];
CPtrStack g_stringLists;

template <class T, class... Args>
T* NewRecord(Args... args) {
    // With nothrow a failed allocation gives null and so reaches FatalError instead of throwing.
    T* record = new (std::nothrow) T(args...);
    if (record == nullptr) FatalError("Cannot allocate memory");
    return record;
}

CVector* AcquireScratch(CPtrStack& pool) {
    auto* array = static_cast<CVector*>(pool.Pop());
    return array != nullptr ? array : NewRecord<CVector>();
}

void ReleaseScratch(CPtrStack& pool, CVector* array) {
    if (array == nullptr) return;
    array->Free();
    pool.Push(array);
}

}  // namespace

CStructArray* AcquireElementArray(int32_t elementSize) {
    auto* array = static_cast<CStructArray*>(g_elementArrays.Pop());
    if (array == nullptr) return NewRecord<CStructArray>(elementSize);
    // A reused record still has its last user's element size: one last used for 12-byte elements
    // must be set anew before it holds 40-byte ones.
    array->size = elementSize;
    return array;
}

void ReleaseElementArray(CStructArray* array) {
    if (array == nullptr) return;
    array->Free();
    g_elementArrays.Push(array);
}

CVector* AcquireScratchArray1() { return AcquireScratch(g_scratchArrays[0]); }
CVector* AcquireScratchArray2() { return AcquireScratch(g_scratchArrays[1]); }
CVector* AcquireScratchArray3() { return AcquireScratch(g_scratchArrays[2]); }
CVector* AcquireScratchArray4() { return AcquireScratch(g_scratchArrays[3]); }
void ReleaseScratchArray1(CVector* array) { ReleaseScratch(g_scratchArrays[0], array); }
void ReleaseScratchArray2(CVector* array) { ReleaseScratch(g_scratchArrays[1], array); }
void ReleaseScratchArray3(CVector* array) { ReleaseScratch(g_scratchArrays[2], array); }
void ReleaseScratchArray4(CVector* array) { ReleaseScratch(g_scratchArrays[3], array); }

CStringList* AcquireStringList() {
    auto* list = static_cast<CStringList*>(g_stringLists.Pop());
    return list != nullptr ? list : NewRecord<CStringList>();
}

void ReleaseStringList(CStringList* list) {
    if (list == nullptr) return;
    list->Clear();
    g_stringLists.Push(list);
}

void ReleaseScratchArrayList(CVector& list) {
    // Null items are passed over by the release function, so the list may have gaps.
    for (int32_t i = 0; i < list.Count(); i++) ReleaseScratchArray1(static_cast<CVector*>(list.GetPointer(i)));
    list.Free();
}

void ReleaseStringLists(CVector& list) {
    for (int32_t i = 0; i < list.Count(); i++) ReleaseStringList(static_cast<CStringList*>(list.GetPointer(i)));
    list.Free();
}
