/*
 * Holds the table of editor hooks, the item clipboard and the editing commands of objects and
 * arrays. The commands of a plain object do nothing except deselect, while those of an array work
 * on the shared selection, mostly after checking that the selection belongs to this array. Copying
 * puts the selected units themselves on the clipboard with a counted reference each, and pasting
 * clones them. Commands that change the array record undo before they touch its items, and windows
 * are reached through hooks that do nothing until an editor replaces them.
 */
#include "object/editor_commands.h"

#include <algorithm>
#include <vector>

#include "core/vector.h"
#include "object/array.h"
#include "object/object.h"
#include "object/object_hooks.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "object/undo.h"

namespace {

void NoUpdateAll(uint32_t) {}
void NoUpdateOf(CObject*, uint32_t) {}
void NoClose(CObject*) {}
bool NoOpen(CObject*) { return false; }
void NoCursor() {}
bool NoChildrenMode() { return false; }

// Filled by position, so the order must follow the fields of CEditorHooks. With these defaults the
// commands also run without an editor; NoOpen answers false, so OpenSelection then tries each
// selected object and opens none.
constexpr CEditorHooks kDefaultHooks = {
    &NoUpdateAll, &NoUpdateOf, &NoClose, &NoOpen, &NoCursor, &NoChildrenMode,
};

CEditorHooks g_hooks = kDefaultHooks;

// Lives for the whole run; its entries are released whenever it is emptied.
CVector& Clipboard() {
    static CVector list;
    return list;
}

}  // namespace

CEditorHooks& EditorHooks() { return g_hooks; }
void ResetEditorHooks() { g_hooks = kDefaultHooks; }

// Goes through ObjectHooks, a separate table, so ResetEditorHooks has no effect on it.
void UpdateWindowsOfTree(CObject* object, uint32_t flags) {
    if (object != nullptr) ObjectHooks().UpdateWindowsOfTree(object, flags);
}

int32_t ItemClipboardCount() { return Clipboard().Count(); }
CUnit* ItemClipboardAt(int32_t i) { return static_cast<CUnit*>(Clipboard().GetPointer(i)); }

void ClearItemClipboard() {
    CVector& list = Clipboard();
    while (list.Count() > 0) {
        // Takes the entry off the list before releasing it, since the release may destroy the unit
        // and the list must not still point to it.
        auto* unit = static_cast<CUnit*>(list.GetPointer(list.Count() - 1));
        list.RemovePointer(list.Count() - 1);
        ReleaseReferenceTagged(unit, "ClearItemClipboard");
    }
}

void AppendToItemClipboard(CUnit* unit) {
    if (unit == nullptr) return;
    AddReferenceTagged(unit, "AppendToItemClipboard");
    Clipboard().PushPointer(unit);
}

void PutOnItemClipboard(CUnit* unit) {
    // Held first: the unit may be on the list already and lose its last reference there.
    if (unit != nullptr) AddReference(unit);
    ClearItemClipboard();
    if (unit != nullptr) {
        // The reference taken at the top now belongs to the list, so no second one is added. A
        // null unit just empties the clipboard.
        Clipboard().PushPointer(unit);
    }
}

// The copy comes with one reference that the caller must release, normally after a container has
// taken the copy in.
CUnit* HeldCopy(CUnit* unit) {
    if (unit == nullptr) return nullptr;
    CUnit* copy = unit->Clone(kCloneFull);
    if (copy != nullptr) AddReference(copy);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// The editing commands of plain objects: nothing but deselecting.

bool CObject::CopySelection() { return false; }
bool CObject::Paste() { return false; }
bool CObject::RenameSelection() { return false; }
bool CObject::OpenSelection() { return false; }
bool CObject::DuplicateSelection() { return false; }
bool CObject::DeleteSelection() { return false; }
bool CObject::SelectAll() { return false; }
void CObject::ClearEditorSelection() { ::ClearSelection(true); }

// ---------------------------------------------------------------------------------------------
// Containers: the commands on the selected items

bool CArray::CopySelection() {
    ClearItemClipboard();
    if (IsSelectionParent(this)) {
        for (int32_t i = 0; i < SelectionCount(); ++i)
            AppendToItemClipboard(SelectedAt(i));
    }
    return true;
}

bool CArray::Paste() {
    if (ItemClipboardCount() == 0) return false;
    ::ClearSelection(true);
    SaveUndo(kUndoAll);
    // Copies first: the clipboard may hold this very array or its items.
    CVector copies;
    for (int32_t i = 0; i < ItemClipboardCount(); ++i) {
        CUnit* copy = HeldCopy(ItemClipboardAt(i));
        if (copy != nullptr) copies.PushPointer(copy);
    }
    for (int32_t i = 0; i < copies.Count(); ++i) {
        auto* copy = static_cast<CUnit*>(copies.GetPointer(i));
        // Only copies that were really added get selected. The release gives up the hold from
        // HeldCopy, so a copy the array refused goes away here.
        if (AddUnit(copy, -1, kItemModified | kItemParent) >= 0) AddToSelection(this, copy, false);
        ReleaseReference(copy);
    }
    copies.Free();
    EditorHooks().UpdateAllWindows(12);
    return true;
}

bool CArray::RenameSelection() {
    if (!IsSelectionParent(this)) return false;
    for (int32_t i = 0; i < SelectionCount(); ++i)
        SelectedAt(i)->RequestRename();
    return true;
}

bool CArray::OpenSelection() {
    if (!IsSelectionParent(this)) return false;
    for (int32_t i = 0; i < SelectionCount(); ++i) {
        CUnit* unit = SelectedAt(i);
        // Stops at the first object the editor accepts, so at most one is opened.
        if (unit->IsObject() && EditorHooks().OpenInEditor(static_cast<CObject*>(unit))) break;
    }
    return true;
}

// The selected units, taken before recording undo: dropping old snapshots may change the selection.
static std::vector<CUnit*> SelectedUnits() {
    std::vector<CUnit*> units;
    for (int32_t i = 0; i < SelectionCount(); ++i)
        units.push_back(SelectedAt(i));
    return units;
}

// Compares addresses only, so a listed unit that SaveUndo let go is not touched; the loops take
// the live unit from ItemAt.
static bool Contains(const std::vector<CUnit*>& units, CUnit* unit) {
    return std::find(units.begin(), units.end(), unit) != units.end();
}

bool CArray::DuplicateSelection() {
    if (!IsSelectionParent(this)) return false;
    std::vector<CUnit*> selected = SelectedUnits();
    SaveUndo(kUndoAll);
    // Runs from the end so that an insertion does not move positions still to be visited. With A B
    // C and A and C selected, C is copied to position 3 and then A to position 1, giving A A' B C
    // C'.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        if (!Contains(selected, ItemAt(i))) continue;
        CUnit* copy = HeldCopy(ItemAt(i));
        if (copy == nullptr) continue;
        InsertUnit(i + 1, copy, -1);
        ReleaseReference(copy);
    }
    return true;
}

bool CArray::DeleteSelection() {
    if (!IsSelectionParent(this)) return false;
    std::vector<CUnit*> selected = SelectedUnits();
    SaveUndo(kUndoAll);
    for (int32_t i = Count() - 1; i >= 0; --i) {
        CUnit* item = ItemAt(i);
        if (!Contains(selected, item)) continue;
        if (item->IsObject()) EditorHooks().CloseWindowsOf(static_cast<CObject*>(item));
        // Windows and selection let go of the item first, because it may no longer exist after
        // RemovePos.
        RemoveFromSelection(item, false);
        RemovePos(i, false, nullptr);
    }
    UpdateWindowsOfTree(this, 1028);
    return true;
}

bool CArray::SelectAll() {
    for (int32_t i = 0; i < Count(); ++i)
        AddToSelection(this, ItemAt(i), false);
    EditorHooks().UpdateWindowsOf(this, 1);
    return true;
}
