// Undo and redo of whole objects: before an edit an object records a snapshot of its state; undo puts
// the snapshot back and keeps the replaced state for redo. One undo and one redo history serve the
// whole program; entries are per object.
#pragma once

#include <cstdint>

class CObject;

// Record flags of an entry.
constexpr uint32_t kUndoValues = 1;   // plain-value properties, as copies
constexpr uint32_t kUndoObjects = 2;  // object-valued properties
constexpr uint32_t kUndoItems = 4;    // the items of a container, with their tags
constexpr uint32_t kUndoAll = 7;

bool PerformGlobalUndo();
bool PerformGlobalRedo();
// Keeps the n newest undo entries and empties the redo history.
void TrimUndoHistory(int32_t n);

int32_t UndoHistoryCount();
int32_t RedoHistoryCount();
CObject* UndoHistoryObject(int32_t i);  // oldest first
CObject* RedoHistoryObject(int32_t i);

// The active document window's undo (true) or redo (false), installed by the window framework.
using ActiveWindowUndoHook = bool (*)(bool undo);
void SetActiveWindowUndoHook(ActiveWindowUndoHook hook);
