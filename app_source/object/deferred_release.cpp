#include "object/deferred_release.h"

#include <new>

#include "core/vector.h"
#include "object/unit.h"
#include "values/value_units.h"

namespace {

// Never destroyed: units may leave the list while the program ends.
CVector& DeferredList() {
    alignas(CVector) static unsigned char storage[sizeof(CVector)];
    static CVector* list = new (storage) CVector();
    return *list;
}

}  // namespace

int32_t g_deferredReleaseCount = 0;

void DeferRelease(CUnit* unit) {
    // A unit never counted is never recycled: there is nothing to defer.
    if (unit == nullptr || unit->refCount == -1 || (unit->unitBits & CUnit::kUnitBitDeferred)) return;
    unit->unitBits |= CUnit::kUnitBitDeferred;
    DeferredList().PushPointer(unit);
    g_deferredReleaseCount = DeferredList().Count();
}

void CancelDeferredRelease(CUnit* unit) {
    if (unit == nullptr || !(unit->unitBits & CUnit::kUnitBitDeferred)) return;
    unit->unitBits &= static_cast<uint8_t>(~CUnit::kUnitBitDeferred);
    CVector& list = DeferredList();
    // Temporaries are usually released in the order they were made: search from the end.
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        if (list.GetPointer(i) == unit) {
            list.RemovePointer(i);
            g_deferredReleaseCount = list.Count();
            return;
        }
    }
}

void ReleaseDeferred() {
    CVector& list = DeferredList();
    // Recycling one unit may release others, which then leave the list themselves.
    while (list.Count() > 0) {
        auto* unit = static_cast<CUnit*>(list.PopPointer());
        g_deferredReleaseCount = list.Count();
        unit->unitBits &= static_cast<uint8_t>(~CUnit::kUnitBitDeferred);
        if (unit->refCount == 0) RecycleUnit(unit);
    }
}

int32_t DeferredReleaseCount() { return DeferredList().Count(); }
