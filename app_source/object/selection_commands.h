// The editor's selection by pointer: clicks (Shift extends a range, Control toggles), right clicks,
// dropping the dragged selection before an item, deleting a selected item, and the script methods of
// the page controls and of the application object that drive them.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

struct MethodRow;

void ClickSelect(CUnit* container, CUnit* item);
void RightClickSelect(CUnit* container, CUnit* item);
// Moves (or, with Control held, copies) the selected units before the target item of the container,
// or to its end when the target is no item of it; one undo entry per changed container.
void DropSelection(CUnit* container, CUnit* target);
void DeleteSelected(CUnit* container, CUnit* item);
void EndSelectionDrag();

// The selection methods of the page controls (selectClick, selectRightClick, selectDrop,
// selectDelete), registered by the page control class.
extern const MethodRow kSelectionControlMethods[];
extern const int32_t kSelectionControlMethodCount;
// The selection methods of the application object (getSelections, getSelectionParent, isModelSelected,
// focusCamera, the centring and reset methods, globalUndo, globalRedo), registered by its class.
extern const MethodRow kSelectionInterfaceMethods[];
extern const int32_t kSelectionInterfaceMethodCount;

// The element operations that the application's selection methods run on each selected object,
// installed by the display elements (the defaults do nothing, as for plain objects).
struct CSelectionElementHooks {
    void (*FocusCamera)(CObject* model);
    void (*Center)(CObject* object, int32_t x, int32_t y);
    // name: "resetSelectedCenter", "resetSelectedCenter3D", "resetSelectedOrientation",
    // "resetSelectedOrientation3D" or "resetSelectedPosition3D"
    void (*Reset)(CObject* object, const char* name);
};
CSelectionElementHooks& SelectionElementHooks();
