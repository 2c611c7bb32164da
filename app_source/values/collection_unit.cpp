/*
 * Implements an ordered list of units whose edits keep the reference counts in step with the
 * slots. Units enter through Push, InsertAt or SetAt, which add a reference, and leave by release,
 * by handing the reference over or by deferred release. The bulk operations mostly loop over these
 * single steps. MoveItems shuffles the array without counting, since each unit it takes out goes
 * straight back in.
 */
#include "values/collection_unit.h"

#include "object/array.h"
#include "object/deferred_release.h"
#include "values/value_units.h"

namespace {

const CUnitClass kCollectionClass = {
    kTypeCollectionUnit, "CollectionUnit", nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
    kDefaultDisplayColor, nullptr, nullptr,
};

}  // namespace

const CUnitClass& CCollectionUnit::Class() const { return kCollectionClass; }

void CCollectionUnit::InsertAt(int32_t index, CUnit* unit) {
    AddReference(unit);
    items.InsertPointer(index, unit);
}

void CCollectionUnit::SetAt(int32_t index, CUnit* unit) {
    // The new unit gains its reference before the old one loses its own; otherwise storing the
    // unit already in the slot could bring its count to 0 in between.
    AddReference(unit);
    ReleaseReference(static_cast<CUnit*>(items.SetPointer(index, unit)));
}

void CCollectionUnit::PopAndRelease() { ReleaseReference(Pop()); }

CUnit* CCollectionUnit::TakeLast() { return TakeAt(items.Count() - 1); }

CUnit* CCollectionUnit::TakeAt(int32_t index) {
    auto* unit = static_cast<CUnit*>(items.RemovePointer(index));
    // The result is borrowed: a caller that keeps it longer must add its own reference before the
    // deferred release runs.
    DropReference(unit);
    DeferRelease(unit);
    return unit;
}

void CCollectionUnit::RemoveAt(int32_t index) {
    ReleaseReference(static_cast<CUnit*>(items.RemovePointer(index)));
}

void CCollectionUnit::RemoveAll(CUnit* unit) {
    // Runs from the end so that a removal shifts only slots already checked.
    for (int32_t i = items.Count() - 1; i >= 0; --i) {
        if (items.GetPointer(i) == unit) RemoveAt(i);
    }
}

void CCollectionUnit::MoveItems(int32_t to, int32_t from, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        // Each item put in front of the source pushes the rest up by one, which from + k follows.
        // Moving 2 items from 2 to 0 turns a b c d into c a b d, then c d a b.
        void* unit = items.RemovePointer(from + k);
        items.InsertPointer(to + k, unit);
    }
}

void CCollectionUnit::AppendAll(const CCollectionUnit& list) {
    int32_t n = list.Count();  // the same list may be appended to itself
    for (int32_t i = 0; i < n; ++i) Push(list.At(i));
}

void CCollectionUnit::InsertAllAt(int32_t index, const CCollectionUnit& list) {
    int32_t n = list.Count();
    for (int32_t i = 0; i < n; ++i) InsertAt(index + i, list.At(i));
}

void CCollectionUnit::AppendItemsOf(CArray* container) {
    int32_t n = container->Count();
    for (int32_t i = 0; i < n; ++i) Push(container->ItemAt(i));
}

void CCollectionUnit::AddAllTo(CArray* container) const {
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) container->AddUnit(At(i), -1, 0);
}

void CCollectionUnit::CopyItemsTo(CCollectionUnit& list, uint32_t options) const {
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) list.Push(At(i)->Clone(options));
}

CCollectionUnit* CCollectionUnit::Copy(uint32_t options) const {
    CCollectionUnit* copy = NewCollectionUnit();
    CopyItemsTo(*copy, options);
    return copy;
}

void CCollectionUnit::Clear() {
    tag = 0;
    name.Empty();
    // Releasing an item may reach code that looks at this list again: take each item out first.
    while (items.Count() > 0) ReleaseReference(static_cast<CUnit*>(items.PopPointer()));
    items.Free();
}

bool CCollectionUnit::FirstIsType(int32_t typeId) const {
    if (items.Count() == 0) return false;
    if (typeId == -1) return At(0)->IsCommand();
    return At(0)->GetTypeId() == typeId;
}

int32_t CCollectionUnit::FirstStatementId() const {
    // A statement token's type id is its statement id.
    if (items.Count() == 0 || !At(0)->IsCommand()) return 0;
    return At(0)->GetTypeId();
}

CCollectionUnit* NewCollectionUnit() {
    auto* unit = static_cast<CCollectionUnit*>(TakePooledUnit(kTypeCollectionUnit));
    return unit != nullptr ? unit : new CCollectionUnit();
}
