// The editor's clipboard of units and the commands that containers answer for the editor selection
// (copy, paste, rename, open, duplicate, delete, select all), and the window services those commands
// ask of the window framework.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

// What the editing operations need from the window framework, which installs its own functions.
// Until then nothing is shown, so the defaults change nothing and open nothing.
struct CEditorHooks {
    // Queues an update with the flags of every open window.
    void (*UpdateAllWindows)(uint32_t flags);
    // Queues an update with the flags of the windows that show the object itself.
    void (*UpdateWindowsOf)(CObject* object, uint32_t flags);
    // Asks every window that shows the object to close.
    void (*CloseWindowsOf)(CObject* object);
    // Opens the object in its editor; false when it cannot be opened.
    bool (*OpenInEditor)(CObject* object);
    // Restores the standard mouse cursor after a drag.
    void (*RestoreCursor)();
    // Whether the main window's "children" setting is on: edit clicks reach the children of elements.
    bool (*ChildrenMode)();
};

CEditorHooks& EditorHooks();
// The hooks' defaults again (tests).
void ResetEditorHooks();

// Queues updates of the windows of the object and of its holders up to the roots.
void UpdateWindowsOfTree(CObject* object, uint32_t flags);

// The program-wide clipboard of units that the copy and paste commands of objects and containers
// share. Every entry holds one counted reference until the list is next emptied.
int32_t ItemClipboardCount();
CUnit* ItemClipboardAt(int32_t i);
// Releases every entry, the newest first.
void ClearItemClipboard();
// Appends the unit with a reference (the list is not emptied).
void AppendToItemClipboard(CUnit* unit);
// Empties the list and puts the unit on it with a reference.
void PutOnItemClipboard(CUnit* unit);

// A copy for pasting: the clone with the full clone flags, held by the caller with one reference;
// null (after the clone's own message) when the unit cannot be copied.
CUnit* HeldCopy(CUnit* unit);
