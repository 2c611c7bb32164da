/*
 * Turns clicks, drops and deletions into changes of the shared selection and of the arrays that
 * hold the units, and offers them to scripts through two method tables. A script click updates the
 * selection and raises the drag flag, which a later drop requires and then lowers. Commands that
 * change an array save its undo state before the change. Work on cameras, centers and resets is
 * passed to replaceable element hooks.
 */
#include "object/selection_commands.h"

#include <cstring>

#include "core/vector.h"
#include "object/array.h"
#include "object/editor_commands.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/selection.h"
#include "object/undo.h"
#include "platform/input_state.h"
#include "values/value_units.h"

namespace {

// Null and units that are not arrays both give null, so callers need a single test.
CArray* AsArray(CUnit* unit) { return unit != nullptr && unit->IsArray() ? static_cast<CArray*>(unit) : nullptr; }

void UpdateWindowsOfUnit(CUnit* unit, uint32_t flags) {
    if (unit != nullptr && unit->IsObject()) EditorHooks().UpdateWindowsOf(static_cast<CObject*>(unit), flags);
}

void SaveUndoOf(CUnit* unit) {
    if (unit != nullptr && unit->IsObject()) static_cast<CObject*>(unit)->SaveUndo(kUndoAll);
}

}  // namespace

// Shift selects a range in an array, Control toggles one item, and a plain click makes the item
// the whole selection. Shift on a container that is not an array falls through to the other two
// cases.
void ClickSelect(CUnit* container, CUnit* item) {
    if (container == nullptr || item == nullptr) return;
    CArray* array = AsArray(container);
    if (IsShiftKeyDown() && array != nullptr) {
        if (!IsSelectionParent(container)) ClearSelection(true);
        // Read after the clearing, which resets it if the last clicked unit was among those
        // removed. The item is then selected alone.
        CUnit* last = GetLastClicked();
        if (last != nullptr) {
            int32_t a = array->IndexOf(last);
            int32_t b = array->IndexOf(item);
            if (a >= 0 && b >= 0) {
                // With the last click at index 5 and the item at 2, the units 2 to 5 are added in
                // ascending order. Each addition sets the last clicked unit, so the one at 5 ends
                // up as the start of the next range.
                int32_t low = a < b ? a : b;
                int32_t high = a < b ? b : a;
                for (int32_t i = low; i <= high; ++i)
                    AddToSelection(container, array->ItemAt(i), false);
            }
        } else {
            AddToSelection(container, item, false);
        }
    } else if (IsControlKeyDown()) {
        if (!IsSelectionParent(container)) ClearSelection(true);
        if (IsSelected(item))
            RemoveFromSelection(item, false);
        else
            AddToSelection(container, item, false);
    } else {
        // Out of the list without the removal steps, so its handles stay in place.
        TakeOutOfSelection(item);
        ClearSelection(true);
        AddToSelection(container, item, false);
    }
    UpdateWindowsOfUnit(container, 1);
}

void RightClickSelect(CUnit* container, CUnit* item) {
    if (container == nullptr || item == nullptr) return;
    if (IsShiftKeyDown() || IsControlKeyDown()) return;
    // A right click on a selected item keeps the whole selection, so a command can then apply to
    // all of it.
    if (!IsSelected(item)) {
        ClearSelection(true);
        AddToSelection(container, item, false);
    }
    UpdateWindowsOfUnit(container, 1);
    // AddToSelection has set this for a newly selected item, but an item that was already selected
    // still needs it.
    SetLastClicked(item);
}

// Moves the selected units before the target, or copies them when Control is down. Units are held
// by reference throughout, first in the taken list and then also in the landed list, and both
// lists are released at the end.
void DropSelection(CUnit* container, CUnit* target) {
    CArray* array = AsArray(container);
    if (array == nullptr || SelectionCount() == 0) return;
    // Dropping on the last clicked unit changes nothing, so pressing and releasing on the same
    // item leaves the order alone.
    if (target == GetLastClicked()) return;
    // Within one container, a selected target would itself be among the moved units and could not
    // mark the place.
    if (IsSelectionParent(container) && IsSelected(target)) return;
    bool copy = IsControlKeyDown();
    CArray* parent = AsArray(GetSelectionParent());
    // A move has to remove the units from their parent array, while a copy leaves them where they
    // are.
    if (!copy && parent == nullptr) return;

    // The units in their old selection order, each held while it moves, taken out before undo is
    // recorded (recording drops old snapshots, which may change the selection).
    CVector taken;
    // Taking from the end and inserting at the front keeps the order: for A, B, C the taken list
    // grows from C to B, C to A, B, C.
    while (SelectionCount() > 0) {
        CUnit* unit = SelectedAt(SelectionCount() - 1);
        TakeOutOfSelection(unit);
        AddReference(unit);
        taken.InsertPointer(0, unit);
    }
    SaveUndoOf(array);
    // One entry per changed container: a move inside one container records it once.
    if (!copy && parent != array) SaveUndoOf(parent);

    // Each unit goes directly before the one placed after it (the newest directly before the target),
    // so the units keep their selection order in the container.
    CUnit* anchor = target;
    CVector landed;
    for (int32_t k = taken.Count() - 1; k >= 0; --k) {
        auto* unit = static_cast<CUnit*>(taken.GetPointer(k));
        if (copy) {
            CUnit* clone = HeldCopy(unit);
            if (clone == nullptr) continue;
            int32_t at = array->IndexOf(anchor);
            if (at < 0) at = array->Count();
            int32_t before = array->Count();
            array->InsertUnit(at, clone, -1);
            // The array may turn the clone down, and only a grown count shows that it went in. A
            // clone that was not inserted is neither selected later nor used as anchor.
            if (array->Count() > before) {
                AddReference(clone);
                landed.InsertPointer(0, clone);
                anchor = clone;
            }
            ReleaseReference(clone);
            continue;
        }
        // A container cannot take itself or one of its ancestors: such a unit stays where it is.
        if (array->RefusesAsItem(unit)) continue;
        // The tag must be read before the removal, while the unit still belongs to the parent. It
        // is kept only when the unit returns to the same array.
        int32_t tag = parent->TagOf(unit);
        // In A, B, T with A moved before T, T's index falls from 2 to 1 once A is out. Inserting
        // at 1 gives B, A, T, whereas the old index 2 would put A behind T.
        parent->RemoveUnit(unit, nullptr);
        // The anchor's position after the removal, so the unit lands directly before it.
        int32_t at = array->IndexOf(anchor);
        if (at < 0) at = array->Count();
        array->InsertUnit(at, unit, array == parent ? tag : -1);
        AddReference(unit);
        landed.InsertPointer(0, unit);
        anchor = unit;
    }
    EditorHooks().UpdateAllWindows(4);
    // The landed list is in the old selection order, so the newest unit is added last and becomes
    // the last clicked one again. The index test passes over a unit that has left the array since
    // it was inserted.
    for (int32_t i = 0; i < landed.Count(); ++i) {
        auto* unit = static_cast<CUnit*>(landed.GetPointer(i));
        if (array->IndexOf(unit) >= 0) AddToSelection(array, unit, false);
    }
    for (int32_t i = landed.Count() - 1; i >= 0; --i)
        ReleaseReference(static_cast<CUnit*>(landed.GetPointer(i)));
    // Covers units that were refused or could not be copied as well, since every taken unit got a
    // reference.
    for (int32_t i = taken.Count() - 1; i >= 0; --i)
        ReleaseReference(static_cast<CUnit*>(taken.GetPointer(i)));
    landed.Free();
    taken.Free();
}

void DeleteSelected(CUnit* container, CUnit* item) {
    CArray* array = AsArray(container);
    if (array == nullptr || !IsSelectionParent(container) || !IsSelected(item)) return;
    if (item->IsObject()) {
        // The windows are closed while the item is still in the array and alive.
        EditorHooks().CloseWindowsOf(static_cast<CObject*>(item));
        EditorHooks().UpdateWindowsOf(static_cast<CObject*>(item), 4);
    }
    // Saved before the removal so that the recorded state still contains the item.
    array->SaveUndo(kUndoAll);
    // The array may hold the last reference, so the item is not used after this call.
    array->RemoveUnit(item, nullptr);
    array->Rebuild(true);
    CObject* moveable = array->GetMoveableObject();
    if (moveable != nullptr) moveable->Update(8);
}

void EndSelectionDrag() {
    // Without a drag in progress the cursor is left alone.
    if (!IsSelectionDragging()) return;
    EditorHooks().RestoreCursor();
    SetSelectionDragging(false);
}

// ---------------------------------------------------------------------------------------------
// Script methods

namespace {

void NoFocus(CObject*) {}
void NoCenter(CObject*, int32_t, int32_t) {}
void NoReset(CObject*, const char*) {}
// The empty functions let callers use the hooks without null tests until SelectionElementHooks,
// which returns this table by reference, is used to replace them.
CSelectionElementHooks g_elementHooks = {&NoFocus, &NoCenter, &NoReset};

CUnit* Control_selectClick(CUnit*, CMethodCall& call) {
    if (call.Arg(0)->IsArray()) ClickSelect(call.Arg(0), call.Arg(1));
    // Control_selectDrop reads this flag to tell a drop that follows a click from one that does
    // not.
    SetSelectionDragging(true);
    return nullptr;
}

CUnit* Control_selectRightClick(CUnit*, CMethodCall& call) {
    if (call.Arg(0)->IsArray()) RightClickSelect(call.Arg(0), call.Arg(1));
    return nullptr;
}

CUnit* Control_selectDrop(CUnit*, CMethodCall& call) {
    if (call.Arg(0)->IsArray()) {
        if (IsSelectionDragging()) DropSelection(call.Arg(0), call.Arg(1));
        // Lowered after the drop has read it, so a further drop needs another click.
        SetSelectionDragging(false);
    }
    return nullptr;
}

// Needs no array test of its own, because DeleteSelected checks the container and the item.
CUnit* Control_selectDelete(CUnit*, CMethodCall& call) {
    DeleteSelected(call.Arg(0), call.Arg(1));
    return nullptr;
}

CUnit* Interface_getSelections(CUnit*, CMethodCall&) {
    // The units are added in selection order, oldest first, to a new array, so changes to that
    // array leave the selection list alone.
    auto* list = new CArray(true);
    for (int32_t i = 0; i < SelectionCount(); ++i)
        list->AddUnit(SelectedAt(i), -1, 0);
    return list;
}

CUnit* Interface_getSelectionParent(CUnit*, CMethodCall&) {
    CUnit* parent = GetSelectionParent();
    // Scripts get the null unit here instead of a null pointer, which the handlers without a
    // result return.
    return parent != nullptr ? parent : GetNullUnit();
}

CUnit* Interface_isModelSelected(CUnit*, CMethodCall&) {
    for (int32_t i = 0; i < SelectionCount(); ++i)
        if (SelectedAt(i)->IsModel()) return NewBooleanUnit(true);
    return NewBooleanUnit(false);
}

// Only the first selected model in selection order gets the focus, and later ones are passed over.
CUnit* Interface_focusCamera(CUnit*, CMethodCall&) {
    for (int32_t i = 0; i < SelectionCount(); ++i) {
        CUnit* unit = SelectedAt(i);
        if (unit->IsModel() && unit->IsObject()) {
            g_elementHooks.FocusCamera(static_cast<CObject*>(unit));
            static_cast<CObject*>(unit)->Update(1);
            break;
        }
    }
    return nullptr;
}

// The arguments choose the axis: 1, 0 for X and 0, 1 for Y. Selected units that are not objects
// are skipped.
void CenterSelected(int32_t x, int32_t y) {
    for (int32_t i = 0; i < SelectionCount(); ++i)
        if (SelectedAt(i)->IsObject()) g_elementHooks.Center(static_cast<CObject*>(SelectedAt(i)), x, y);
}

CUnit* Interface_centerSelectedObjectsX(CUnit*, CMethodCall&) {
    CenterSelected(1, 0);
    return nullptr;
}

CUnit* Interface_centerSelectedObjectsY(CUnit*, CMethodCall&) {
    CenterSelected(0, 1);
    return nullptr;
}

// Serves all five reset methods in the table below. The hook receives the name the script called
// and tells them apart by it, so a new reset method needs both a row and support in the hook.
CUnit* Interface_resetSelected(CUnit*, CMethodCall& call) {
    for (int32_t i = 0; i < SelectionCount(); ++i)
        if (SelectedAt(i)->IsObject()) g_elementHooks.Reset(static_cast<CObject*>(SelectedAt(i)), call.methodName);
    return nullptr;
}

CUnit* Interface_globalUndo(CUnit*, CMethodCall&) {
    PerformGlobalUndo();
    return nullptr;
}

CUnit* Interface_globalRedo(CUnit*, CMethodCall&) {
    PerformGlobalRedo();
    return nullptr;
}

}  // namespace

CSelectionElementHooks& SelectionElementHooks() { return g_elementHooks; }

// The handlers read their first two arguments without checking the count, so a call has to bring
// both.
const MethodRow kSelectionControlMethods[] = {
    {"selectClick", &Control_selectClick, 2, 2, "parent, child", -1},
    {"selectRightClick", &Control_selectRightClick, 2, 2, "parent, child", -1},
    {"selectDrop", &Control_selectDrop, 2, 2, "parent, child", -1},
    {"selectDelete", &Control_selectDelete, 2, 2, "parent, child", -1},
};
// Derived from the table, so it follows when a row is added or removed.
const int32_t kSelectionControlMethodCount = sizeof(kSelectionControlMethods) / sizeof(kSelectionControlMethods[0]);

const MethodRow kSelectionInterfaceMethods[] = {
    {"getSelections", &Interface_getSelections, 0, 0, "", -1},
    {"getSelectionParent", &Interface_getSelectionParent, 0, 0, "", -1},
    {"isModelSelected", &Interface_isModelSelected, 0, 0, "", -1},
    {"focusCamera", &Interface_focusCamera, 0, 0, "", -1},
    {"centerSelectedObjectsX", &Interface_centerSelectedObjectsX, 0, 0, "", -1},
    {"centerSelectedObjectsY", &Interface_centerSelectedObjectsY, 0, 0, "", -1},
    {"resetSelectedCenter", &Interface_resetSelected, 0, 0, "", -1},
    {"resetSelectedCenter3D", &Interface_resetSelected, 0, 0, "", -1},
    {"resetSelectedOrientation", &Interface_resetSelected, 0, 0, "", -1},
    {"resetSelectedOrientation3D", &Interface_resetSelected, 0, 0, "", -1},
    {"resetSelectedPosition3D", &Interface_resetSelected, 0, 0, "", -1},
    {"globalUndo", &Interface_globalUndo, 0, 0, "", -1},
    {"globalRedo", &Interface_globalRedo, 0, 0, "", -1},
};
const int32_t kSelectionInterfaceMethodCount =
    sizeof(kSelectionInterfaceMethods) / sizeof(kSelectionInterfaceMethods[0]);
