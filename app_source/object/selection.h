// The editor's one program-wide selection: an ordered list of selected units (the newest last), all
// items of one container, the selection parent. Selecting an element places its editing handles,
// deselecting removes them; both queue window updates. The selection holds no references: an object
// leaves it when it is destroyed.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

bool IsSelected(CUnit* unit);
bool IsSelectionParent(CUnit* unit);
// The first selected object, in selection order, that has the unit among its ancestors; null when none.
CUnit* GetSelectedDescendant(CUnit* unit);
// Adds the unit as the newest selected item of the parent (a different parent clears the selection
// first; an item already selected moves to the end).
void AddToSelection(CUnit* parent, CUnit* unit, bool redraw);
void RemoveFromSelection(CUnit* unit, bool redraw);
// Removes every selected unit, the newest first, then queues updates of the parent's windows.
void ClearSelection(bool redraw);
void ClearSelectionIfParent(CUnit* unit);

int32_t SelectionCount();
CUnit* SelectedAt(int32_t i);
CUnit* GetSelectionParent();
CUnit* GetLastClicked();
void SetLastClicked(CUnit* unit);
bool IsSelectionDragging();
void SetSelectionDragging(bool dragging);
// Takes a unit out of the list without deselecting it (its handles stay); false when not selected.
bool TakeOutOfSelection(CUnit* unit);
