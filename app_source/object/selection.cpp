/*
 * Keeps the selected units, their common parent, the last clicked unit and the drag flag in one
 * shared state. AddToSelection and RemoveFromSelection change the list together with handles,
 * parent and last clicked unit, and ClearSelection works through RemoveFromSelection.
 * TakeOutOfSelection touches the list alone, so its callers must deal with the rest.
 */
#include "object/selection.h"

#include <new>

#include "core/vector.h"
#include "object/object.h"
#include "object/object_hooks.h"

namespace {

// The parent may outlast the list when the last unit leaves through TakeOutOfSelection. The last
// clicked unit need not be selected, since SetLastClicked takes any unit.
struct SelectionState {
    CVector selected;
    CUnit* parent = nullptr;
    CUnit* lastClicked = nullptr;
    bool dragging = false;
};

// Lives for the whole run and is never destroyed: objects may leave it while the program ends.
SelectionState& Selection() {
    alignas(SelectionState) static unsigned char storage[sizeof(SelectionState)];
    static SelectionState* state = new (storage) SelectionState();
    return *state;
}

void UpdateWindows(CUnit* unit, uint32_t flags) {
    if (unit != nullptr && unit->IsObject()) ObjectHooks().UpdateWindowsOfTree(static_cast<CObject*>(unit), flags);
}

}  // namespace

bool IsSelected(CUnit* unit) { return unit != nullptr && Selection().selected.FindPointer(unit) != -1; }

bool IsSelectionParent(CUnit* unit) { return unit != nullptr && Selection().parent == unit; }

CUnit* GetSelectedDescendant(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject()) return nullptr;
    SelectionState& s = Selection();
    for (int32_t i = 0; i < s.selected.Count(); ++i) {
        auto* selected = static_cast<CUnit*>(s.selected.GetPointer(i));
        if (selected->IsObject() && static_cast<CObject*>(selected)->HasAncestor(static_cast<CObject*>(unit)))
            return selected;
    }
    return nullptr;
}

void AddToSelection(CUnit* parent, CUnit* unit, bool redraw) {
    SelectionState& s = Selection();
    // Clearing also drops the unit itself if it was selected, so the separate removal is needed
    // only when the parent stays the same.
    if (s.parent != nullptr && s.parent != parent)
        ClearSelection(redraw);
    else if (IsSelected(unit))
        RemoveFromSelection(unit, redraw);
    if (unit->IsObject()) {
        auto* object = static_cast<CObject*>(unit);
        if (object->IsVisibleInTree()) object->PlaceHandles();
        if (redraw) UpdateWindows(object, 1);
    }
    // The list, parent and last clicked unit are set at the end because removing the only selected
    // unit above resets the latter two.
    s.selected.PushPointer(unit);
    s.parent = parent;
    s.lastClicked = unit;
}

void RemoveFromSelection(CUnit* unit, bool redraw) {
    SelectionState& s = Selection();
    // With an empty list nothing changes, not even the parent or the last clicked unit.
    if (s.selected.Count() == 0) return;
    int32_t index = s.selected.FindPointer(unit);
    if (index != -1) {
        if (unit->IsObject()) {
            auto* object = static_cast<CObject*>(unit);
            if (redraw) UpdateWindows(object, 33);
            object->RemoveHandles(object);
        }
        s.selected.RemovePointer(index);
    }
    if (s.selected.Count() == 0) s.parent = nullptr;
    if (unit == s.lastClicked) s.lastClicked = nullptr;
}

void ClearSelection(bool redraw) {
    SelectionState& s = Selection();
    // Fetched first, because removing the last unit sets the parent to null. The units are removed
    // without redraw, so the parent gets one update for the whole clearing.
    CUnit* parent = s.parent;
    while (s.selected.Count() > 0)
        RemoveFromSelection(static_cast<CUnit*>(s.selected.GetPointer(s.selected.Count() - 1)), false);
    if (parent != nullptr && redraw) UpdateWindows(parent, 1);
}

void ClearSelectionIfParent(CUnit* unit) {
    if (IsSelectionParent(unit)) ClearSelection(true);
}

int32_t SelectionCount() { return Selection().selected.Count(); }
CUnit* SelectedAt(int32_t i) { return static_cast<CUnit*>(Selection().selected.GetPointer(i)); }
CUnit* GetSelectionParent() { return Selection().parent; }
CUnit* GetLastClicked() { return Selection().lastClicked; }
void SetLastClicked(CUnit* unit) { Selection().lastClicked = unit; }
bool IsSelectionDragging() { return Selection().dragging; }
void SetSelectionDragging(bool dragging) { Selection().dragging = dragging; }

// Parent, last clicked unit and handles stay as they are, which lets a caller put the unit
// straight back or move it elsewhere.
bool TakeOutOfSelection(CUnit* unit) {
    SelectionState& s = Selection();
    int32_t index = s.selected.FindPointer(unit);
    if (index == -1) return false;
    s.selected.RemovePointer(index);
    return true;
}
