/*
 * Recycles collection lists through a pool of spares, so that a list keeps the array it has grown.
 * TakeWorkList hands out the list given back last or makes a new one, and GiveBackWorkList empties
 * a list before pooling it.
 */
#include "script/work_lists.h"

#include <cstring>

#include "values/collection_unit.h"

namespace {

// Never destroyed: the spare lists stay reachable until the process ends.
CVector& SpareLists() {
    static CVector* spare = new CVector();
    return *spare;
}

}  // namespace

CCollectionUnit* TakeWorkList() {
    CVector& spare = SpareLists();
    if (spare.Count() > 0) return static_cast<CCollectionUnit*>(spare.PopPointer());
    CCollectionUnit* list = new CCollectionUnit();
    SetNotCounted(list);
    return list;
}

void GiveBackWorkList(CCollectionUnit* list) {
    ReleaseItems(*list);
    list->tag = 0;
    SpareLists().PushPointer(list);
}

void ReleaseItems(CCollectionUnit& list) {
    CVector& items = list.items;
    while (items.Count() > 0) ReleaseReference(static_cast<CUnit*>(items.PopPointer()));
}

void ReserveItems(CCollectionUnit& list, int32_t more) {
    CVector& items = list.items;
    int32_t count = items.Count();
    // Compares bytes, not items: with 8-byte pointers, 3 items and 5 more need 64 bytes.
    if (more <= 0 || (count + more) * static_cast<int32_t>(sizeof(void*)) <= items.allocated) return;
    // The allocator hands out the smallest size class that fits, as growing step by step would.
    items.Resize(count + more);
    items.Resize(count);
}

void MoveItemsInto(CCollectionUnit& out, CCollectionUnit& from) {
    int32_t n = from.Count();
    if (n == 0) return;
    CVector& target = out.items;
    int32_t base = target.Count();
    int32_t bytes = n * static_cast<int32_t>(sizeof(void*));
    if (target.used + bytes <= target.allocated) {
        target.count += n;
        target.used += bytes;
    } else {
        target.Resize(base + n);
    }
    memcpy(target.Pointers() + base, from.items.Pointers(), static_cast<size_t>(bytes));
    // The count is cleared without releasing anything, since the copied pointers now carry the
    // references; releasing here would drop them twice.
    from.items.count = 0;
    from.items.used = 0;
}
