/*
 * Keeps the list of windows in the document area, front window first, and a queue of pending
 * updates that an idle callback works off. RegisterChildWindow adds to the list, UnregisterWindow
 * removes from it and ActivateWindow reorders it; each lets the panes follow when the front window
 * changes. Changes to an object arrive through UpdateWindowsOf and UpdateWindowsOfHolders, which
 * find the windows showing it or its holders and queue them. Both containers hold plain pointers,
 * so a unit has to pass through UnregisterWindow before it is freed. The hooks at the end give
 * lower layers access to all this.
 */
#include "shell/window_registry.h"

#include <algorithm>
#include <unordered_set>

#include "core/text_string.h"
#include "elements/image.h"
#include "object/editor_commands.h"
#include "object/object.h"
#include "object/object_hooks.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "shell/main_loop.h"
#include "shell/main_window_access.h"
#include "shell/tooltip.h"
#include "shell/window_unit.h"

namespace {

struct QueuedUpdate {
    CWindowUnit* unit;
    uint32_t flags;
};

// The first element is the active window and the order is that of last activation; the list
// doesn't own the units.
std::vector<CWindowUnit*> g_windows;
// Holds at most one entry per unit, in the order of first request. Panes may be queued too, though
// they are not in g_windows.
std::vector<QueuedUpdate> g_queue;

bool IsDocumentWindow(const CWindowUnit* unit, bool includeModels) {
    return unit->IsA(kTypeBitmapWindow) || (includeModels && unit->IsA(kTypeModelWindow));
}

// Brings the window forward on screen but leaves g_windows alone; the callers have put the unit
// first before they come here.
void Show(CWindowUnit* unit, bool restore) {
    CPlatformWindow* w = unit->WindowHandle();
    if (!IsLiveWindow(w)) return;
    SetCaptionActive(w, true);
    BringWindowToTop(w);
    if (restore && GetWindowShowState(w) == WindowShowState::kMinimized) SetWindowShowState(w, WindowShowState::kNormal);
    ShowMessageWindow(w, true);
    SetWindowFocus(w);
}

// The message is posted and not sent, so the window closes later from the message loop and callers
// can go on iterating over g_windows meanwhile.
void PostClose(CWindowUnit* unit) {
    if (IsLiveWindow(unit->WindowHandle())) PostWindowMessage(unit->WindowHandle(), WM_CLOSE, 0, 0);
}

// The Panel and Index panes show the elements and the properties of the front window's object: they
// are parsed again whenever another window comes to the front (or the last one goes).
void FollowFrontWindow(const CWindowUnit* before) {
    // The old front window is compared by address and not read, so it may be a unit that is just
    // leaving.
    if (GetActiveWindow() == before) return;
    QueueWindowUpdate(GetWindowUnitOf(GetPanelPaneHandle()), kUpdateReparse);
    QueueWindowUpdate(GetWindowUnitOf(GetIndexPaneHandle()), kUpdateReparse);
}

// Climbs depth first through referrers and containers. The visited set ends cycles and repeated
// paths: when B and C both hold A and D holds both, D's windows are queued once and D's own
// holders are walked once.
void HolderWalk(CObject* object, uint32_t flags, std::unordered_set<CObject*>& visited) {
    std::vector<CObject*> holders;
    for (int32_t i = 0; i < object->ReferrerCount(); ++i) holders.push_back(object->ReferrerAt(i));
    for (int32_t i = 0; i < object->ContainerCount(); ++i) holders.push_back(object->ContainerAt(i));
    for (CObject* holder : holders) {
        if (holder == nullptr || !visited.insert(holder).second) continue;
        UpdateWindowsOf(holder, flags);
        HolderWalk(holder, flags, visited);
    }
}

// Two calls are needed because the walk over the holders leaves out the object itself.
void UpdateTreeHook(CObject* object, uint32_t flags) {
    UpdateWindowsOf(object, flags);
    UpdateWindowsOfHolders(object, flags);
}

// An object's own window goes with the object.
void DestroyWindowHook(void* window) {
    auto* w = static_cast<CPlatformWindow*>(window);
    if (IsLiveWindow(w)) DestroyMessageWindow(w);
}

void RestoreCursorHook() {
    ResetMouseCursor(TheCursorChoice());
    ApplyMouseCursor(TheCursorChoice());
}

// The element code's cursor numbers as the program's cursors.
void ElementCursorHook(int32_t cursor) {
    WindowCursor chosen = cursor == kCursorHand   ? WindowCursor::kActiveItem
                          : cursor == kCursorMove || cursor == kCursorHandle ? WindowCursor::kHandle
                                                                              : WindowCursor::kArrow;
    SetMouseCursor(TheCursorChoice(), chosen);
}

void UpdateAllHook(uint32_t flags) { UpdateAllWindows(flags); }
void CloseWindowsOfHook(CObject* object) { CloseWindowsOf(object, nullptr); }

}  // namespace

const std::vector<CWindowUnit*>& WindowRegistry::Windows() { return g_windows; }

// Forgets the windows without closing or deleting them, and drops the idle callback together with
// the queue it would have run.
void WindowRegistry::Reset() {
    g_windows.clear();
    g_queue.clear();
    RemoveIdleCallback(&RunWindowUpdates);
}

// The unit enters the list after its window exists, so a failed creation returns null and leaves
// the list as it was. It goes in at the back, and without activate it stays there; in an empty
// list the back is also the front.
CPlatformWindow* RegisterChildWindow(CWindowUnit* unit, int32_t x, int32_t y, int32_t width, int32_t height, bool activate) {
    CPlatformWindow* area = GetDocumentAreaHandle();
    if (unit == nullptr || area == nullptr) return nullptr;
    CPlatformWindow* window = CreateFrameworkWindow("OrvoChildWindow", unit->GetName(),
                                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_OVERLAPPEDWINDOW,
                                                    CWindowBox{x, y, width, height}, area, unit);
    if (window == nullptr) return nullptr;
    // The front window is read before the unit is added. For the first window ActivateWindow
    // already finds the unit in front and sees no change, so the FollowFrontWindow call below is
    // what gets the panes parsed again.
    const CWindowUnit* front = GetActiveWindow();
    g_windows.push_back(unit);
    if (activate) ActivateWindow(unit, false);
    FollowFrontWindow(front);
    QueueWindowUpdate(GetWindowUnitOf(GetMenuPaneHandle()), kUpdateReparse);
    QueueWindowUpdate(GetWindowUnitOf(GetToolsPaneHandle()), kUpdateReparse);
    return window;
}

void UnregisterWindow(CWindowUnit* unit) {
    auto it = std::find(g_windows.begin(), g_windows.end(), unit);
    if (it != g_windows.end()) {
        bool wasFront = it == g_windows.begin();
        g_windows.erase(it);
        if (wasFront && !g_windows.empty()) Show(g_windows.front(), true);
        // The unit is already out of the list, so it differs from whatever is in front now, and
        // the panes follow even when the last window went.
        if (wasFront) FollowFrontWindow(unit);
    }
    // Runs for units outside the list as well, such as panes, and after the steps above, so no
    // queue entry is left pointing at a unit that is about to go.
    CancelWindowUpdate(unit);
}

void ActivateWindow(CWindowUnit* unit, bool restore) {
    if (unit == nullptr) return;
    const CWindowUnit* front = GetActiveWindow();
    if (!g_windows.empty() && g_windows.front() != unit) {
        if (IsLiveWindow(g_windows.front()->WindowHandle())) SetCaptionActive(g_windows.front()->WindowHandle(), false);
        auto it = std::find(g_windows.begin(), g_windows.end(), unit);
        // Moves the unit to the front and keeps the order of the rest: activating C in A, B, C
        // gives C, A, B. A unit that isn't in the list is still shown below, but the list doesn't
        // change.
        if (it != g_windows.end()) std::rotate(g_windows.begin(), it, it + 1);
    }
    Show(unit, restore);
    FollowFrontWindow(front);
}

CWindowUnit* GetActiveWindow() { return g_windows.empty() ? nullptr : g_windows.front(); }

// Raises the windows on screen without changing g_windows, so GetActiveWindow answers as before.
// It walks a copy of the list, which stays valid if the list changes during the loop.
bool RaiseWindowsOf(CObject* object, bool floating) {
    bool raised = false;
    for (CWindowUnit* unit : std::vector<CWindowUnit*>(g_windows)) {
        // The masked flag is turned into a bool first, because its raw value compared with
        // floating would fail for a flag bit other than 1.
        if (unit->ShownObject() != object || ((unit->WindowFlags() & kWindowFloating) != 0) != floating) continue;
        CPlatformWindow* w = unit->WindowHandle();
        if (!IsLiveWindow(w)) continue;
        BringWindowToTop(w);
        if (GetWindowShowState(w) == WindowShowState::kMinimized) SetWindowShowState(w, WindowShowState::kNormal);
        raised = true;
    }
    return raised;
}

// With several matches the one nearest the front wins. A null name is taken as empty and so
// matches a unit with an empty name, not any unit.
CWindowUnit* FindWindowByType(int32_t typeId, const char* name) {
    for (CWindowUnit* unit : g_windows)
        if (unit->IsA(typeId) && CompareNoCase(unit->GetName(), name != nullptr ? name : "") == 0) return unit;
    return nullptr;
}

CObject* FindCanvasObjectInWindows() {
    for (CWindowUnit* unit : g_windows)
        if (unit->ShownObject() != nullptr && unit->ShownObject()->HasSurface()) return unit->ShownObject();
    return nullptr;
}

bool IsShownInWindow(CObject* object) {
    for (CWindowUnit* unit : g_windows)
        if (unit->ShownObject() == object) return true;
    return false;
}

// Counts general and sound windows too, which the union of rectangles below leaves out.
int32_t CountDocumentWindows() {
    int32_t n = 0;
    for (CWindowUnit* unit : g_windows)
        if (unit->IsA(kTypeBitmapWindow) || unit->IsA(kTypeModelWindow) || unit->IsA(kTypeGeneralWindow) ||
            unit->IsA(kTypeSoundWindow))
            ++n;
    return n;
}

bool UnionOfDocumentWindowRects(CRect* out, bool includeModels) {
    bool any = false;
    CRect all{0, 0, 0, 0};
    for (CWindowUnit* unit : g_windows) {
        if (!IsDocumentWindow(unit, includeModels) || !IsLiveWindow(unit->WindowHandle())) continue;
        CWindowBox b = GetWindowOuterBox(unit->WindowHandle());
        CRect r{b.x, b.y, b.x + b.width, b.y + b.height};
        if (!any) {
            all = r;
            any = true;
        } else {
            all = CRect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                        std::max(all.bottom, r.bottom)};
        }
    }
    // Hands out the size of the union moved to the origin, not its place: windows at (100, 50,
    // 300, 200) and (200, 100, 500, 400) give (0, 0, 400, 350). Without a matching window the
    // output is untouched.
    if (any) *out = CRect{0, 0, all.Width(), all.Height()};
    return any;
}

void QueueWindowUpdate(CWindowUnit* unit, uint32_t flags) {
    if (unit == nullptr) return;
    // A dialog-input refresh concerns dialog windows only; for any other window the whole request goes.
    if ((flags & kUpdateDialogInputs) != 0 && !unit->IsA(kTypeDialogWindow)) return;
    for (QueuedUpdate& q : g_queue)
        if (q.unit == unit) {
            // A second request adds its flags to the waiting one and keeps its place in the queue,
            // so several changes before the next idle moment cost one Update.
            q.flags |= flags;
            return;
        }
    g_queue.push_back(QueuedUpdate{unit, flags});
    AddIdleCallback(&RunWindowUpdates);
}

void CancelWindowUpdate(CWindowUnit* unit) {
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [unit](const QueuedUpdate& q) { return q.unit == unit; }),
                  g_queue.end());
}

void RunWindowUpdates() {
    // Removed before the loop, so that a request made during an Update can install the callback
    // again. The loop below serves that request as well, and the extra idle run then finds an
    // empty queue.
    RemoveIdleCallback(&RunWindowUpdates);
    while (!g_queue.empty()) {
        QueuedUpdate q = g_queue.front();
        // The entry is copied and erased before Update runs, so the update may queue its own
        // window again or cancel others. The loop lasts until the queue is empty; an Update that
        // requeued its window every time would keep it from ending.
        g_queue.erase(g_queue.begin());
        q.unit->Update(q.flags);
    }
}

uint32_t QueuedWindowUpdate(const CWindowUnit* unit) {
    for (const QueuedUpdate& q : g_queue)
        if (q.unit == unit) return q.flags;
    return 0;
}

void UpdateAllWindows(uint32_t flags) {
    HideToolTip();
    for (CWindowUnit* unit : g_windows) QueueWindowUpdate(unit, flags);
    // The panes and the document area are not in g_windows and have to be named here; one without
    // a unit is dropped by QueueWindowUpdate.
    for (CPlatformWindow* pane : {GetMenuPaneHandle(), GetToolsPaneHandle(), GetPanelPaneHandle(), GetIndexPaneHandle(),
                                  GetStatusPaneHandle(), GetDocumentAreaHandle()})
        QueueWindowUpdate(GetWindowUnitOf(pane), flags);
}

void UpdateWindowsOf(CObject* object, uint32_t flags) {
    // Without this check a null object would match every window that shows nothing.
    if (object == nullptr) return;
    for (CWindowUnit* unit : g_windows)
        if (unit->ShownObject() == object) QueueWindowUpdate(unit, flags);
}

void UpdateWindowsOfHolders(CObject* object, uint32_t flags) {
    if (object == nullptr) return;
    // The starting object counts as visited, so its own windows are not queued even when a cycle
    // of holders leads back to it.
    std::unordered_set<CObject*> visited{object};
    HolderWalk(object, flags, visited);
}


void UpdateWindowOfHandle(CPlatformWindow* window, uint32_t flags) { QueueWindowUpdate(GetWindowUnitOf(window), flags); }

void CloseWindowsInside(CObject* document, CObject* except) {
    // The requests go out from the back of the list to the front. The front window is thus asked
    // last, and UnregisterWindow doesn't bring forward a window that is itself about to close.
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it) {
        CObject* shown = (*it)->ShownObject();
        if (shown != nullptr && shown != except && shown != document && shown->HasAncestor(document)) PostClose(*it);
    }
}

// Windows on the document's contents are asked to close before those on the document itself. The
// exception applies to the first group alone.
void CloseWindowsOf(CObject* document, CObject* except) {
    CloseWindowsInside(document, except);
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it)
        if ((*it)->ShownObject() == document) PostClose(*it);
}

// Collects each root once before saving, so two windows on parts of one project cause one
// SaveFile, and the saving runs outside the loop over g_windows.
void SaveShownDocuments() {
    std::vector<CObject*> roots;
    for (CWindowUnit* unit : g_windows) {
        if (unit->ShownObject() == nullptr) continue;
        CObject* root = unit->ShownObject()->GetRoot();
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    for (CObject* root : roots) root->SaveFile();
}

void CollectWorkspaceFiles(std::vector<std::string>& files) {
    for (CWindowUnit* unit : g_windows) {
        if (unit->ShownObject() == nullptr) continue;
        CObject* root = unit->ShownObject()->GetRoot();
        // Only a root that was given a file name (state byte 1); others would answer a made-up one.
        if (root->stateBytes[1] == 0) continue;
        const char* name = root->GetFileName();
        if (name == nullptr || *name == 0) continue;
        // Appends to what the caller passed in, and names already there count as duplicates, so
        // the list keeps its order and holds each file once.
        if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
    }
}

// UpdateWindowsOf fits its hook as it is. The others go through small adapters that join two
// calls, convert an argument or fill in a null exception.
void InstallWindowRegistryHooks() {
    ObjectHooks().UpdateWindowsOfTree = &UpdateTreeHook;
    ObjectHooks().DestroyWindow = &DestroyWindowHook;
    EditorHooks().RestoreCursor = &RestoreCursorHook;
    ElementShellHooks().SetMouseCursor = &ElementCursorHook;
    EditorHooks().UpdateAllWindows = &UpdateAllHook;
    EditorHooks().UpdateWindowsOf = &UpdateWindowsOf;
    EditorHooks().CloseWindowsOf = &CloseWindowsOfHook;
}
