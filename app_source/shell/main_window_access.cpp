/*
 * Holds the shared pointers through which the shell reaches the main window, its panes and the
 * player window. The pane getters answer null while no main window is set, whatever handles are
 * stored. DestroyDocumentWindows reads the document area's children anew on each pass, while the
 * other document-window functions work on a list taken beforehand.
 */
#include "shell/main_window_access.h"

#include "object/method_table.h"
#include "platform/window_messages.h"
#include "shell/window_unit.h"

namespace {

CWindowUnit* g_mainWindow = nullptr;
CPlatformWindow* g_panes[size_t(MainPane::kCount)] = {};
CPlatformWindow* g_playerWindow = nullptr;

CPlatformWindow* Pane(MainPane pane) { return g_mainWindow != nullptr ? g_panes[size_t(pane)] : nullptr; }

CUnit* MainWindowAsUnit() { return g_mainWindow; }

// The windows of the document area in the order it holds them, taken before any is sent a message.
std::vector<CPlatformWindow*> DocumentWindows() {
    CPlatformWindow* area = GetDocumentAreaHandle();
    return area != nullptr ? GetChildWindows(area) : std::vector<CPlatformWindow*>{};
}

}  // namespace

void SetMainWindow(CWindowUnit* mainWindow) {
    g_mainWindow = mainWindow;
    // Old handles would otherwise show through the pane getters once another main window is set.
    if (mainWindow == nullptr)
        for (CPlatformWindow*& pane : g_panes) pane = nullptr;
    // A call on a page script that finds no method goes to the main window.
    SetMainWindowLookup(mainWindow != nullptr ? &MainWindowAsUnit : nullptr);
}

void SetMainPane(MainPane pane, CPlatformWindow* window) {
    if (pane < MainPane::kCount) g_panes[size_t(pane)] = window;
}

void SetPlayerWindowHandle(CPlatformWindow* window) { g_playerWindow = window; }

CWindowUnit* GetMainWindow() { return g_mainWindow; }
CPlatformWindow* GetMainWindowHandle() { return g_mainWindow != nullptr ? g_mainWindow->WindowHandle() : nullptr; }

CPlatformWindow* GetTopWindowHandle() {
    // With a main window set, its handle is the answer even when null; the player window counts
    // only without one.
    if (g_mainWindow != nullptr) return g_mainWindow->WindowHandle();
    return IsLiveWindow(g_playerWindow) ? g_playerWindow : nullptr;
}

CPlatformWindow* GetDocumentAreaHandle() { return Pane(MainPane::kDocumentArea); }
CPlatformWindow* GetToolsPaneHandle() { return Pane(MainPane::kTools); }
CPlatformWindow* GetIndexPaneHandle() { return Pane(MainPane::kIndex); }
CPlatformWindow* GetPanelPaneHandle() { return Pane(MainPane::kPanel); }
CPlatformWindow* GetStatusPaneHandle() { return Pane(MainPane::kStatus); }
CPlatformWindow* GetMenuPaneHandle() { return Pane(MainPane::kMenu); }

// The shared pointer is cleared before the window goes, so handlers that run during the
// destruction already find no main window.
void DestroyMainWindow() {
    CWindowUnit* main = g_mainWindow;
    if (main == nullptr) return;
    CPlatformWindow* window = main->WindowHandle();
    SetMainWindow(nullptr);
    AddReference(main);
    if (IsLiveWindow(window)) DestroyMessageWindow(window);
    ReleaseReference(main);
}

void SendToDocumentWindows(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    for (CPlatformWindow* w : DocumentWindows()) SendWindowMessage(w, message, wparam & 0xFFFF, lparam);
}

bool QueryCloseDocumentWindows() {
    // The list is taken before the first question, so a window that an earlier answer closed is
    // skipped, not asked.
    for (CPlatformWindow* w : DocumentWindows())
        if (IsLiveWindow(w) && SendWindowMessage(w, WM_QUERYENDSESSION, 0, 0) == 0) return false;
    return true;
}

bool DestroyDocumentWindows() {
    CPlatformWindow* area = GetDocumentAreaHandle();
    // Destroying one window may take others with it, so the list is read again each time; the loop
    // ends when the area is empty.
    while (area != nullptr) {
        std::vector<CPlatformWindow*> children = GetChildWindows(area);
        if (children.empty()) break;
        DestroyMessageWindow(children.front());
    }
    return true;
}

void RedrawDocumentFrames() {
    for (CPlatformWindow* w : DocumentWindows()) {
        SendWindowMessage(w, WM_NCPAINT, 0, 0);
        InvalidateWholeWindow(w);
    }
}
