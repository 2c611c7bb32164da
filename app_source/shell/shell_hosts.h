// What the shell installs at start-up so that the lower layers reach the windows: the page host
// (updates, menus, tooltips, hot keys, the pointer), the document-window host (the pages that show
// objects in the document area), the main-window lookup of page scripts and the Interface methods the
// program's own pages call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

class CHTML;
class CObject;
class CWindowUnit;
class CUnit;

void InstallShellHosts();
// Runs the hot-key set's script of the name ("ctrl+s") in the tools pane's page; false when the set
// has none for it.
bool RunHotKey(const char* name);
// Shows the object's page in a new window of the document area; the window unit, or null.
CWindowUnit* OpenPageWindow(CObject* object, const char* page, bool pageIsSource, const char* title);
// The edit commands of the Edit menu and the edit keys of the panes. They act on the active window,
// or on the object it shows when the window has no such command of its own (a project's properties
// window); the element list of the Panel pane follows. True when one of them did it.
enum class EditCommand : uint8_t { kUndo, kRedo, kCopy, kPaste, kDelete };
bool RunEditCommand(EditCommand command);
// Registers the Interface methods on the main window object.
void RegisterInterfaceMethods(CUnit* mainWindow);
// The shown popup menu windows, first opened first.
std::vector<CPlatformWindow*> OpenMenuWindows();
// Opens the menu page (a page file name) for the window object at a point of the opener window's
// client area; false when the page or the window is missing.
bool OpenMenuAtPoint(CObject* owner, CPlatformWindow* opener, const char* page, int32_t x, int32_t y);
// The editor's current tool (the Interface's "tool"); setting it queues an update of every window.
bool IsCurrentTool(const char* name);
void SetCurrentTool(const char* name);
// Lets the closed menus go (their scripts have ended: the main loop is at its top, or the run ends).
void ReleaseClosedMenus();
