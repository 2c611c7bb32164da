/*
 * Keeps two program-wide lists of object snapshots, g_undo and g_redo, and moves states between
 * them. SaveUndo appends a snapshot of the object to the undo list and drops the redo entries it
 * has made obsolete. Undo and Redo take the object's newest entry from one list, record the
 * present state in the other, and only then write the old state back. Entries point at their
 * objects without counting them, so ForgetUndo and ForgetRedo must run while the object still
 * exists. Entries leave their list before their snapshots are released.
 */
#include "object/undo.h"

#include <memory>
#include <vector>

#include "object/array.h"
#include "object/child_passes.h"
#include "object/object.h"
#include "object/object_hooks.h"
#include "object/property_copy.h"
#include "object/selection.h"

namespace {

// One entry of a history. The object is held without a reference; the snapshot is owned.
struct UndoEntry {
    CObject* object;
    CObject* snapshot;
    // The kUndo bits the entry was recorded with. Swap reuses them, so the opposite entry covers
    // the same kinds of state.
    uint32_t flags;
    // The recorded properties: their names and the flag words they have on the object. The snapshot
    // stores them without the back-link and no-reference flags, so it neither becomes the value's
    // holder nor keeps a value it does not count.
    std::vector<const char*> names;
    std::vector<uint32_t> propertyFlags;
};

struct History {
    std::vector<std::unique_ptr<UndoEntry>> entries;  // oldest first
};

History g_undo;
History g_redo;
ActiveWindowUndoHook g_activeWindowUndo = nullptr;

constexpr uint32_t kSnapshotMask = ~static_cast<uint32_t>(kPropBackLink | kPropNoReference);

using Entries = std::vector<std::unique_ptr<UndoEntry>>;

void DestroyEntries(Entries& detached) {
    // Destroying a snapshot can call back into the histories: the entries are out of them already.
    for (std::unique_ptr<UndoEntry>& e : detached) {
        // Gives back the reference MakeEntry took; if it was the last one, the snapshot dies here.
        ReleaseReferenceTagged(e->snapshot, "UndoHistory");
        e.reset();
    }
    detached.clear();
}

// Fills a new snapshot of the object's current state.
std::unique_ptr<UndoEntry> MakeEntry(CObject* object, uint32_t flags, bool recorded) {
    auto e = std::make_unique<UndoEntry>(UndoEntry{object, nullptr, flags, {}, {}});
    CArray* snapshotArray = nullptr;
    if (object->IsArray()) {
        // An array needs an array as its snapshot, otherwise there would be nowhere to keep the
        // items and their tags.
        snapshotArray = new CArray(true);
        e->snapshot = snapshotArray;
    } else {
        e->snapshot = new CObject(1);
    }
    // Counted before it is filled: a unit whose count went from 0 to 1 and back during the copying
    // would be destroyed.
    AddReferenceTagged(e->snapshot, "UndoHistory");
    // Every recorded name is an ordinary property of the snapshot, whatever the object's class
    // serves from its own fields ("name", "visible" and the others).
    e->snapshot->classInstance = 1;
    // Set for entries made by SaveUndo, but not for the opposite entry that Swap makes.
    if (recorded)
        e->snapshot->snapshotFlag = 1;
    object->CopyToSnapshot(e->snapshot, flags, e->names, e->propertyFlags);
    if (snapshotArray != nullptr)
        static_cast<CArray*>(object)->CopyItemsToSnapshot(snapshotArray, flags);
    return e;
}

// Writes by name, not by stored index, because the object's properties may have moved since the
// snapshot. Properties the object gained later are not in the list and stay as they are.
void Apply(UndoEntry* e) {
    CObject* object = e->object;
    for (size_t i = 0; i < e->names.size(); ++i) {
        int32_t k = e->snapshot->FindProperty(e->names[i]);
        if (k < 0)
            continue;
        CUnit* value = e->snapshot->PropertyValue(k);
        // A property that still exists is overwritten in place; one removed since the snapshot is
        // set again by name. Both get the object's original flags, not the reduced ones the
        // snapshot uses.
        int32_t index = object->FindProperty(e->names[i]);
        if (index >= 0)
            object->SetPropertyIndex(index, value, e->propertyFlags[i], nullptr);
        else
            object->SetPropertyUnit(e->names[i], value, e->propertyFlags[i], nullptr);
    }
    if ((e->flags & kUndoItems) && object->IsArray() && e->snapshot->IsArray())
        static_cast<CArray*>(e->snapshot)->RestoreItemsFromSnapshot(static_cast<CArray*>(object));
}

// Searches from the back, so with entries for A, B, A a call for A takes index 2 and leaves the
// other two in order. Ownership passes to the caller; null means the object has no entry.
std::unique_ptr<UndoEntry> TakeNewest(History& h, CObject* object) {
    for (size_t i = h.entries.size(); i-- > 0;) {
        if (h.entries[i]->object == object) {
            std::unique_ptr<UndoEntry> e = std::move(h.entries[i]);
            h.entries.erase(h.entries.begin() + static_cast<ptrdiff_t>(i));
            return e;
        }
    }
    return nullptr;
}

// Undo (from the undo history to the redo history) or redo (the other way) of one object.
bool Swap(CObject* object, History& from, History& to) {
    std::unique_ptr<UndoEntry> e = TakeNewest(from, object);
    if (e == nullptr)
        return false;
    // The present state must be recorded before Apply overwrites it. With x saved as 1 and now 2,
    // undo stores 2 for redo and then writes 1.
    to.entries.push_back(MakeEntry(object, e->flags, false));
    Apply(e.get());
    Entries done;
    done.push_back(std::move(e));
    DestroyEntries(done);
    object->AfterUndoRedo();
    return true;
}

// Drops the entries of the object and of everything below it. Walking backwards keeps the indexes
// still to be visited valid after an erase. HasAncestor is called on the recorded objects, so they
// must still be alive.
void Forget(History& h, CObject* object) {
    Entries detached;
    for (size_t i = h.entries.size(); i-- > 0;) {
        CObject* o = h.entries[i]->object;
        if (o == object || o->HasAncestor(object)) {
            detached.push_back(std::move(h.entries[i]));
            h.entries.erase(h.entries.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    DestroyEntries(detached);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void CObject::CopyToSnapshot(CObject* snapshot, uint32_t flags, std::vector<const char*>& names,
                             std::vector<uint32_t>& originalFlags) {
    auto choose = [&](int32_t, CUnit* v, uint32_t f, PropertyCopy& out) {
        if (v->IsObject()) {
            if ((flags & kUndoObjects) == 0)
                return;
            // Without kPropUndoClones the snapshot shares the live object, so later changes inside
            // that object are not covered by this entry.
            out.unit = (f & kPropUndoClones) ? v->Clone(kCloneSnapshot) : v;
            out.made = out.unit != v;
        } else if (v->IsValueType()) {
            if ((flags & kUndoValues) == 0)
                return;
            out.unit = v->Clone(kCloneSnapshot);
        } else {
            return;
        }
        out.flags = (f & kSnapshotMask) | kPropReadOnly;
    };
    // Both lists grow together, so names[i] and propertyFlags[i] in the entry describe the same
    // property.
    auto stored = [&](int32_t i) {
        names.push_back(PropertyName(i));
        originalFlags.push_back(PropertyFlags(i));
    };
    CopyEachProperty(this, snapshot, choose, stored);
}

void CArray::CopyItemsToSnapshot(CArray* snapshot, uint32_t flags) {
    if ((flags & kUndoItems) == 0)
        return;
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        // Value items are cloned because they could be changed in place later; other items are
        // shared with the live array.
        snapshot->AddUnit(item->IsValueType() ? item->Clone(kCloneSnapshot) : item, TagAt(i), 0);
    }
}

void CArray::RestoreItemsFromSnapshot(CArray* array) {
    // Here "this" is the snapshot and the argument is the live array, which is emptied first so
    // that items added since the snapshot disappear.
    array->ClearArray(0);
    for (int32_t i = 0; i < Count(); ++i)
        array->AddUnit(ItemAt(i), TagAt(i), kItemParent);
}

void CObject::SaveUndo(uint32_t flags) {
    if (GetHolderPropertyFlags() & kPropUndoThroughHolder) {
        // The holder is recorded in full, whatever flags were asked for. Without a referrer the
        // object records itself.
        if (CObject* holder = GetFirstReferrer()) {
            holder->SaveUndo(kUndoAll);
            return;
        }
    }
    g_undo.entries.push_back(MakeEntry(this, flags, true));
    ForgetRedo();
}

void CArray::SaveUndo(uint32_t flags) { CObject::SaveUndo(flags); }

bool CObject::Undo() {
    // Must follow the same route as SaveUndo, since the entry was filed under the holder.
    if (GetHolderPropertyFlags() & kPropUndoThroughHolder)
        if (CObject* holder = GetFirstReferrer())
            return holder->Undo();
    return Swap(this, g_undo, g_redo);
}

bool CObject::Redo() {
    if (GetHolderPropertyFlags() & kPropUndoThroughHolder)
        if (CObject* holder = GetFirstReferrer())
            return holder->Redo();
    return Swap(this, g_redo, g_undo);
}

bool CArray::Undo() { return CObject::Undo(); }
bool CArray::Redo() { return CObject::Redo(); }

void CObject::ForgetUndo() { Forget(g_undo, this); }
void CObject::ForgetRedo() { Forget(g_redo, this); }

void SetActiveWindowUndoHook(ActiveWindowUndoHook hook) { g_activeWindowUndo = hook; }

void CObject::AfterUndoRedo() {
    if (ObjectHooks().UpdateWindowsOfTree != nullptr)
        ObjectHooks().UpdateWindowsOfTree(this, 4);
    // Handles for this object are removed from its referrers and containers before the update is
    // announced.
    for (int32_t i = 0; i < ReferrerCount(); ++i)
        ReferrerAt(i)->RemoveHandles(this);
    for (int32_t i = 0; i < ContainerCount(); ++i)
        ContainerAt(i)->RemoveHandles(this);
    Update(kUpdateUndo);
}

void CObject::ClearHistory() {
    if (ObjectHooks().UpdateWindowsOfTree != nullptr) {
        for (int32_t i = 0; i < ReferrerCount(); ++i)
            ObjectHooks().UpdateWindowsOfTree(ReferrerAt(i), 4);
        for (int32_t i = 0; i < ContainerCount(); ++i)
            ObjectHooks().UpdateWindowsOfTree(ContainerAt(i), 4);
    }
    ForgetUndo();
    ForgetRedo();
}

// Tries three sources in turn, each later one only while nothing has been undone or redone: the
// selected objects, the active window's hook, then the newest entry of the history.
static bool Global(bool undo) {
    bool result = false;
    for (int32_t i = 0; i < SelectionCount(); ++i) {
        CUnit* unit = SelectedAt(i);
        if (unit->IsObject())
            result = undo ? static_cast<CObject*>(unit)->Undo() : static_cast<CObject*>(unit)->Redo();
    }
    if (!result && g_activeWindowUndo != nullptr)
        result = g_activeWindowUndo(undo);
    History& h = undo ? g_undo : g_redo;
    if (!result && !h.entries.empty()) {
        CObject* object = h.entries.back()->object;
        // Goes through the object's own method instead of Swap, so overrides and the detour to a
        // holder still apply.
        result = undo ? object->Undo() : object->Redo();
    }
    return result;
}

bool PerformGlobalUndo() { return Global(true); }
bool PerformGlobalRedo() { return Global(false); }

void TrimUndoHistory(int32_t n) {
    Entries detached;
    // With five entries and n = 3 the two oldest go. A negative n empties the list, and the second
    // test then ends the loop.
    while (static_cast<int32_t>(g_undo.entries.size()) > n && !g_undo.entries.empty()) {
        detached.push_back(std::move(g_undo.entries.front()));
        g_undo.entries.erase(g_undo.entries.begin());
    }
    for (size_t i = g_redo.entries.size(); i-- > 0;)
        detached.push_back(std::move(g_redo.entries[i]));
    g_redo.entries.clear();
    DestroyEntries(detached);
}

int32_t UndoHistoryCount() { return static_cast<int32_t>(g_undo.entries.size()); }
int32_t RedoHistoryCount() { return static_cast<int32_t>(g_redo.entries.size()); }
// The index is not checked: i must be from 0 to UndoHistoryCount() - 1.
CObject* UndoHistoryObject(int32_t i) { return g_undo.entries[i]->object; }
CObject* RedoHistoryObject(int32_t i) { return g_redo.entries[i]->object; }
