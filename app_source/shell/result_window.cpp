/*
 * Holds the results window in g_current and installs a host through which the error output shows,
 * fills, raises and empties it. ShowResultWindow makes a window only while g_current is null;
 * Create stores the window there and OnWindowDestroyed takes it out again. AppendMessage leaves
 * the page's update to the queue, while Clear calls it directly. The free functions do nothing to
 * a window when none is stored.
 */
#include "shell/result_window.h"

#include "orvo_core_error/orvo_core_error.h"
#include "page/html.h"
#include "shell/main_window_access.h"
#include "shell/window_placement.h"
#include "shell/window_registry.h"

namespace {

CResultWindow* g_current = nullptr;
constexpr int32_t kResultsFontKind = 8;
constexpr uint32_t kAppendUpdate = 0x204;  // reparse, then scroll to the end

class ResultWindowHost : public ErrorOutputHost {
public:
    CResultWindow* ShowResultWindow() override { return ::ShowResultWindow(); }
    void AppendMessage(CResultWindow* window, const char* text) override {
        if (window != nullptr) window->AppendMessage(text);
    }
    void ActivateWindow(CResultWindow* window, bool restore) override {
        if (window == nullptr || window->WindowHandle() == nullptr) return;
        ::ActivateWindow(window, restore);
        SetWindowFocus(window->WindowHandle());
    }
    void RaiseWindow(CResultWindow* window) override {
        if (window != nullptr && window->WindowHandle() != nullptr) BringWindowToTop(window->WindowHandle());
    }
    // Refreshing means emptying here: the text so far is dropped, not reloaded.
    void RefreshResultWindow() override { ClearResultWindow(); }
    void* GetMainWindowHandle() override { return ::GetMainWindowHandle(); }
};

ResultWindowHost g_host;

}  // namespace

CResultWindow::CResultWindow() : CHTMLWindow(kResultsFontKind) {
    AddType(kTypeResultWindow);
    AddClassName("ResultWindow");
    SetName("Results", 0);
    Page()->SetName("Results HTML", 0);
    Page()->pageFlags = kPageEditorMenu;
    Page()->hasScrollbars = true;
}

bool CResultWindow::Create() {
    AttachWindow(WindowHandle());
    CWindowBox client = GetClientBox(WindowHandle());
    SizePage(client.width, client.height);
    g_current = this;
    Page()->Update(2);
    return true;
}

void CResultWindow::OnWindowDestroyed() {
    // Only the stored window clears the pointer, so the end of another instance does not lose the
    // current one.
    if (g_current == this) g_current = nullptr;
    AttachWindow(nullptr);
    CHTMLWindow::OnWindowDestroyed();
}

void CResultWindow::AppendMessage(const char* text) {
    Page()->AppendSourceText(text);
    Page()->parseState = 0;
    QueueWindowUpdate(this, kAppendUpdate);
}

void CResultWindow::Clear() {
    Page()->ClearText();
    Page()->Update(1);
}

CResultWindow* CurrentResultWindow() { return g_current; }

CResultWindow* ShowResultWindow() {
    if (g_current != nullptr) {
        // A stored window whose handle is gone is still returned, just not shown.
        if (g_current->WindowHandle() != nullptr) ShowMessageWindow(g_current->WindowHandle(), true);
        return g_current;
    }
    CPlatformWindow* area = GetDocumentAreaHandle();
    if (area == nullptr) return nullptr;
    auto* window = new CResultWindow();
    // Taken before registration, so the failure path below has a reference of its own to give
    // back; on success it is kept.
    AddReference(window);
    CWindowBox client = GetClientBox(area);
    // Placement gives edges, while registration takes a size: edges 0, 400, 900, 600 become 900
    // wide and 200 high.
    CRect at = DefaultThirdPlacement(CRect{0, 0, client.width, client.height}, "OrvoChildWindow");
    if (RegisterChildWindow(window, at.left, at.top, at.right - at.left, at.bottom - at.top, false) == nullptr) {
        ReleaseReference(window);
        return nullptr;
    }
    return window;
}

void ClearResultWindow() {
    if (g_current != nullptr) g_current->Clear();
}

void InstallResultWindowHost() { SetErrorOutputHost(&g_host); }
