// The open document and tool windows of the document area in activation order, and the queue of
// deferred window updates: a change asks for an update of the windows that show what changed, the
// requests merge per window (their flags OR-ed) and run at the next idle step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rect.h"

class CObject;
class CWindowUnit;
struct CPlatformWindow;

// Update flags.
constexpr uint32_t kUpdateLayout = 2;
constexpr uint32_t kUpdateReparse = 4;
constexpr uint32_t kUpdateDialogInputs = 0x20;
constexpr uint32_t kUpdateMainPanes = 0x4000;
constexpr uint32_t kUpdateResize = 0x8000;

class WindowRegistry {
public:
    // Index 0 is the active (front) window.
    static const std::vector<CWindowUnit*>& Windows();
    // Forgets every window and queued update (tests).
    static void Reset();
};

// Creates the "OrvoChildWindow" of the unit inside the document area and lists it; null when that fails.
CPlatformWindow* RegisterChildWindow(CWindowUnit* unit, int32_t x, int32_t y, int32_t width, int32_t height, bool activate);
void UnregisterWindow(CWindowUnit* unit);
void ActivateWindow(CWindowUnit* unit, bool restore);
CWindowUnit* GetActiveWindow();
bool RaiseWindowsOf(CObject* object, bool floating);

CWindowUnit* FindWindowByType(int32_t typeId, const char* name);
CObject* FindCanvasObjectInWindows();
bool IsShownInWindow(CObject* object);
int32_t CountDocumentWindows();
bool UnionOfDocumentWindowRects(CRect* out, bool includeModels);

void QueueWindowUpdate(CWindowUnit* unit, uint32_t flags);
void CancelWindowUpdate(CWindowUnit* unit);
// The idle callback that runs the queue.
void RunWindowUpdates();
// The flags queued for the unit, 0 when none (tests).
uint32_t QueuedWindowUpdate(const CWindowUnit* unit);
void UpdateAllWindows(uint32_t flags);
void UpdateWindowsOf(CObject* object, uint32_t flags);
void UpdateWindowsOfHolders(CObject* object, uint32_t flags);
// UpdateWindowsOfTree (object/editor_commands.h) reaches the registry through the hook installed below:
// the object's windows, then its holders'.
void UpdateWindowOfHandle(CPlatformWindow* window, uint32_t flags);

void CloseWindowsInside(CObject* document, CObject* except);
void CloseWindowsOf(CObject* document, CObject* except);
void SaveShownDocuments();
// The file names of the shown documents' roots, once each, in activation order.
void CollectWorkspaceFiles(std::vector<std::string>& files);

// Connects the objects' window requests (updates, closing, their own windows) and the element code's
// cursors to the window framework.
void InstallWindowRegistryHooks();
