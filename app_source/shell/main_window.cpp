/*
 * Builds the editor's top-level window out of page panes, keeps them tiled, and carries the user's
 * open files from one run to the next. CreateMainWindow installs both window procedures before it
 * makes a window, because each procedure ties its C++ object to the handle while it handles
 * WM_CREATE. Later sizes travel from WM_SIZE or Update through LayoutPanes to each pane's
 * MovePane. Close writes the workspace list and the crash mark that ReopenWorkspace reads at the
 * next start, so both must use the same registry values.
 */
#include "shell/main_window.h"

#include "core/registry.h"
#include "object/array.h"
#include "object/document_file.h"
#include "object/document_types.h"
#include "page/html.h"
#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/input_state.h"
#include "platform/window_messages.h"
#include "shell/main_loop.h"
#include "shell/main_window_access.h"
#include "shell/pane_layout.h"
#include "shell/registry_values.h"
#include "shell/shell_hosts.h"
#include "shell/window_registry.h"
#include "shell/wizards.h"
#include "values/value_units.h"

namespace {

// Owns the object until FreeMainWindow. Close clears the shared pointer behind GetMainWindow
// earlier, so the two can differ for a while.
CMainWindow* g_main = nullptr;

constexpr uint32_t kPaneTimer = 1;
constexpr uint32_t kPaneTimerMilliseconds = 83;
constexpr int32_t kPageKindTools = 2;
constexpr int32_t kPageKindWorkspace = 3;

// Create picks rows by CMainWindow::Pane value, so their order must match that enum: row 6 is
// kMdi.
struct PaneRow {
    const char* name;
    const char* page;
    int32_t kind;
};

// In the order of the pane list.
constexpr PaneRow kPaneRows[CMainWindow::kPaneCount] = {
    {"Menu", "main_menu.html", kPageKindTools},     {"Status", "main_status.html", kPageKindTools},
    {"Panel", "main_panel.html", kPageKindTools},   {"Index", "main_index.html", kPageKindTools},
    {"Tools", "main_tools.html", kPageKindTools},   {"Corner", "main_corner.html", kPageKindTools},
    {"MDI", "main_mdi.html", kPageKindWorkspace},
};

CStaticWindow* PaneFor(MainPane pane, void* user) {
    auto* main = static_cast<CMainWindow*>(user);
    switch (pane) {
        case MainPane::kMenu: return main->PaneOf(CMainWindow::kMenu);
        case MainPane::kTools: return main->PaneOf(CMainWindow::kTools);
        case MainPane::kPanel: return main->PaneOf(CMainWindow::kPanel);
        case MainPane::kIndex: return main->PaneOf(CMainWindow::kIndex);
        case MainPane::kStatus: return main->PaneOf(CMainWindow::kStatus);
        default: return main->PaneOf(CMainWindow::kMdi);
    }
}

CPanePreferences PreferencesOf(CMainWindow* main) {
    CPanePreferences p{};
    p.preferredHeight = [](MainPane pane, int32_t width, void* user) { return PaneFor(pane, user)->PreferredHeight(width); };
    p.preferredWidth = [](MainPane pane, void* user) { return PaneFor(pane, user)->PreferredWidth(); };
    p.user = main;
    return p;
}

// The two enums number the panes differently (kStatus is 1 in Pane and 4 in MainPane), so a cast
// would pick the wrong one. The corner has no MainPane value and would come out as the document
// area; callers must treat it first.
MainPane AccessPaneOf(CMainWindow::Pane pane) {
    switch (pane) {
        case CMainWindow::kMenu: return MainPane::kMenu;
        case CMainWindow::kStatus: return MainPane::kStatus;
        case CMainWindow::kPanel: return MainPane::kPanel;
        case CMainWindow::kIndex: return MainPane::kIndex;
        case CMainWindow::kTools: return MainPane::kTools;
        default: return MainPane::kDocumentArea;
    }
}

CRect DesktopRect() {
    CWindowBox box{0, 0, 1024, 768};
    DisplayUsableBox(nullptr, &box);
    return CRect{box.x, box.y, box.x + box.width, box.y + box.height};
}

// Opens each text of the array as a document, in array order.
void OpenWorkspaceArray(CUnit* value) {
    if (value == nullptr || !value->IsArray()) return;
    auto* array = static_cast<CArray*>(value);
    // The names are copied out before the first document loads, so opening files no longer depends
    // on the array or its items.
    std::vector<std::string> files;
    for (int32_t i = 0; i < array->Count(); ++i) {
        CUnit* item = array->ItemAt(i);
        if (item != nullptr && item->IsSimpleValue()) files.emplace_back(item->AsText(nullptr));
    }
    for (const std::string& file : files)
        if (!file.empty()) LoadDocument(file.c_str());
}

}  // namespace

// ---- Panes ----

CStaticWindow::CStaticWindow(const char* name, const char* pageFile, int32_t kind) : CHTMLWindow(kind), pageFile_(pageFile) {
    AddClassName("StaticWindow");
    AddType(kTypePaneWindow);
    SetName(name, 0);
    Page()->hasScrollbars = false;
    // -1 stands outside normal counting: the main window owns the pane, and its destructor puts
    // the count back to 0 before releasing it.
    refCount = -1;
}

bool CStaticWindow::CreatePane(CPlatformWindow* parent, const CWindowBox& box, uint32_t extraStyle) {
    // Create has already loaded the page for its first layout; the test keeps it from being loaded
    // a second time.
    if (Page()->pageFileName.length == 0) LoadPageFile((std::string("face:") + pageFile_).c_str());
    SizePage(box.width, box.height);
    CPlatformWindow* window = CreateFrameworkWindow("OrvoStaticWindow", GetName(), WS_CHILD | WS_VISIBLE | extraStyle, box,
                                                    parent, this);
    if (window == nullptr) return false;
    Page()->Update(2);
    return true;
}

void CStaticWindow::MovePane(const CWindowBox& box, uint32_t pageFlags) {
    CPlatformWindow* window = WindowHandle();
    if (window == nullptr) return;
    SetWindowOuterBox(window, box);
    SizePage(box.width, box.height);
    Page()->Update(pageFlags);
}

bool CStaticWindow::OnKeyDown(uint32_t key, uint32_t data) {
    const bool control = IsControlKeyDown();
    // Delete and Insert count with or without Control, the letters only with it. So Ctrl+C with no
    // focus item returns false, while a plain C goes on to CHTMLWindow.
    const bool editKey =
        key == VK_DELETE || key == VK_INSERT || (control && (key == 'A' || key == 'C' || key == 'V' || key == 'Z'));
    if (editKey && Page()->focusItem == nullptr) return false;
    return CHTMLWindow::OnKeyDown(key, data);
}

bool CStaticWindow::Undo() { return RunEditCommand(EditCommand::kUndo); }
bool CStaticWindow::Redo() { return RunEditCommand(EditCommand::kRedo); }
bool CStaticWindow::CopySelection() { return RunEditCommand(EditCommand::kCopy); }
bool CStaticWindow::Paste() { return RunEditCommand(EditCommand::kPaste); }
bool CStaticWindow::DeleteSelection() { return RunEditCommand(EditCommand::kDelete); }

intptr_t PaneWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CREATE) {
        // The object passed to CreateFrameworkWindow arrives in wparam. Returning -1 refuses the
        // window when there is none.
        auto* unit = reinterpret_cast<CStaticWindow*>(wparam);
        if (unit == nullptr) return -1;
        SetWindowUnit(window, unit);
        unit->SetWindowHandle(window);
        unit->AttachWindow(window);
        SetWindowTimer(window, kPaneTimer, kPaneTimerMilliseconds);
        return 0;
    }
    auto* unit = static_cast<CStaticWindow*>(GetWindowUnitOf(window));
    if (unit == nullptr) return DefaultWindowProcedure(window, message, wparam, lparam);
    switch (message) {
        // The object outlives its window, so the links in both directions are cut here; a later
        // MovePane then sees a null handle and returns.
        case WM_DESTROY:
            KillWindowTimer(window, kPaneTimer);
            SetWindowUnit(window, nullptr);
            unit->AttachWindow(nullptr);
            unit->SetWindowHandle(nullptr);
            return DefaultWindowProcedure(window, message, wparam, lparam);
        case WM_LBUTTONDOWN:
            if (unit->Page()->takesFocus) SetWindowFocus(window);
            break;
        case WM_DROPFILES:
            for (int32_t i = 0; i < DroppedFileCount(wparam); ++i) LoadDocument(DroppedFileAt(wparam, i));
            FinishDrop(wparam);
            return 0;
        default: break;
    }
    return unit->DispatchWindowMessage(window, message, wparam, lparam) ? 0
                                                                        : DefaultWindowProcedure(window, message, wparam, lparam);
}

// ---- The main window ----

CMainWindow::CMainWindow() : CWindowUnit(0) {
    AddType(kTypeMainWindow);
    AddClassName("Interface");
    refCount = -1;
    RegisterInterfaceMethods(this);
}

CMainWindow::~CMainWindow() {
    for (CStaticWindow*& pane : panes_) {
        if (pane == nullptr) continue;
        // From 0 the add takes the count to 1 and the release brings it back to 0, which frees the
        // pane; from -1 the pair would not end there.
        pane->refCount = 0;
        AddReference(pane);
        ReleaseReference(pane);
        pane = nullptr;
    }
}

bool CMainWindow::Create() {
    const CRect desktop = DesktopRect();
    CRect rect;
    ReadWindowRect(&rect, "Windows", "Main", desktop);
    rect.MoveInside(desktop);
    for (int32_t i = 0; i < kPaneCount; ++i)
        if (panes_[i] == nullptr) panes_[i] = new CStaticWindow(kPaneRows[i].name, kPaneRows[i].page, kPaneRows[i].kind);
    // Without a stored value the answer is 1, so a first start opens maximised.
    const bool zoomed = GetRegistryNumber("Windows", "Main", "zoomed", 1) != 0;
    if (zoomed) rect = desktop;
    CWindowBox box{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    CPlatformWindow* window = CreateFrameworkWindow("OrvoWindow", "Vorpmotion Version 4.9.7.9",
                                                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, box, nullptr, this);
    if (window == nullptr) return false;
    // The pages are loaded before their panes exist, so the layout knows their sizes.
    for (CStaticWindow* pane : panes_) pane->LoadPageFile((std::string("face:") + pane->PageFile()).c_str());
    CWindowBox client = GetClientBox(window);
    CPaneLayout layout = LayOutPanes(client.width, client.height, PreferencesOf(this));
    // The document area comes last: LayoutPanes does nothing until its handle exists, so a WM_SIZE
    // during this loop cannot move panes that are not made yet.
    const Pane order[] = {kPanel, kMenu, kStatus, kTools, kIndex, kCorner, kMdi};
    for (Pane pane : order) {
        const CWindowBox& at = pane == kCorner ? layout.corner : layout.Of(AccessPaneOf(pane));
        // A failure leaves a half-built window; CreateMainWindow then calls FreeMainWindow, which
        // destroys it.
        if (!panes_[pane]->CreatePane(window, at, pane == kMdi ? WS_CLIPCHILDREN : 0)) return false;
        if (pane != kCorner) SetMainPane(AccessPaneOf(pane), panes_[pane]->WindowHandle());
    }
    AcceptDroppedFiles(panes_[kMdi]->WindowHandle(), true);
    // Sizes that came in before the last pane existed were ignored, so the height and width fields
    // are filled here.
    LayoutPanes(client.width, client.height);
    ShowMessageWindow(window, true);
    if (zoomed) SetWindowShowState(window, WindowShowState::kMaximized);
    // The document area takes the keys until a click gives them elsewhere, so the shortcuts and hot
    // keys work from the start.
    SetWindowFocus(panes_[kMdi]->WindowHandle());
    PumpMessages();
    SetRegistryNumber("Options", nullptr, "count", GetRegistryNumber("Options", nullptr, "count", 0) + 1);
    return true;
}

void CMainWindow::LayoutPanes(int32_t width, int32_t height) {
    // The document area is made last, so its handle means the other six panes have been made too.
    if (panes_[kMdi] == nullptr || panes_[kMdi]->WindowHandle() == nullptr) return;
    CPaneLayout layout = LayOutPanes(width, height, PreferencesOf(this));
    menuHeight = layout.Of(MainPane::kMenu).height;
    statusHeight = layout.Of(MainPane::kStatus).height;
    toolsHeight = layout.Of(MainPane::kTools).height;
    panelWidth = layout.Of(MainPane::kPanel).width;
    indexWidth = layout.Of(MainPane::kIndex).width;
    panes_[kMenu]->MovePane(layout.Of(MainPane::kMenu), 2);
    panes_[kStatus]->MovePane(layout.Of(MainPane::kStatus), 2);
    panes_[kTools]->MovePane(layout.Of(MainPane::kTools), 6);
    panes_[kPanel]->MovePane(layout.Of(MainPane::kPanel), 6);
    panes_[kIndex]->MovePane(layout.Of(MainPane::kIndex), 6);
    panes_[kCorner]->MovePane(layout.corner, 6);
    panes_[kMdi]->MovePane(layout.Of(MainPane::kDocumentArea), 2);
}

void CMainWindow::Update(uint32_t flags) {
    if ((flags & kUpdateMainPanes) == 0 || WindowHandle() == nullptr) return;
    CWindowBox client = GetClientBox(WindowHandle());
    LayoutPanes(client.width, client.height);
}

void StoreWorkspace(const std::vector<std::string>& activationOrder) {
    CArray* array = new CArray(true);
    AddReference(array);
    // For A, B, C the array holds C, B, A; OpenWorkspaceArray reads from the front, so A is opened
    // last.
    for (auto it = activationOrder.rbegin(); it != activationOrder.rend(); ++it) {
        CUnit* text = NewStringUnit(it->c_str());
        array->AddUnit(text, -1, 0);
    }
    SetOption("Options", "workspace", array);
    ReleaseReference(array);
}

// The questions come first, so a refusal returns before this method has written or destroyed
// anything. The file list must be collected while the document windows still exist, and the show
// state read before DestroyMainWindow clears the handle. The object itself stays until
// FreeMainWindow; the quit flag lets RunMainLoop return once its queue is empty.
bool CMainWindow::Close() {
    if (!QueryCloseWizards()) return false;
    if (!QueryCloseDocumentWindows()) return false;
    std::vector<std::string> files;
    CollectWorkspaceFiles(files);
    StoreWorkspace(files);
    if (!DestroyDocumentWindows()) return false;
    CPlatformWindow* window = WindowHandle();
    const bool maximized = window != nullptr && GetWindowShowState(window) == WindowShowState::kMaximized;
    SetRegistryNumber("Windows", "Main", "zoomed", maximized ? 1 : 0);
    SetRegistryNumber("Options", nullptr, "detect_crash", 0);
    DestroyMainWindow();
    DeleteSessionKeys();
    SetQuitFlag();
    return true;
}

intptr_t MainWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CREATE) {
        auto* unit = reinterpret_cast<CMainWindow*>(wparam);
        if (unit == nullptr) return -1;
        SetWindowUnit(window, unit);
        unit->SetWindowHandle(window);
        return 0;
    }
    auto* main = static_cast<CMainWindow*>(GetWindowUnitOf(window));
    if (main == nullptr) return DefaultWindowProcedure(window, message, wparam, lparam);
    switch (message) {
        case WM_SIZE:
            // The client size is packed in 16-bit halves: 0x02580320 gives width 0x0320 = 800 and
            // height 0x0258 = 600.
            main->LayoutPanes(int32_t(lparam & 0xFFFF), int32_t((lparam >> 16) & 0xFFFF));
            RedrawDocumentFrames();
            return 0;
        // Gaining activation passes it on to the front document window; losing it only draws that
        // window's caption inactive, if the window is still live.
        case WM_ACTIVATE:
            if (wparam != 0) {
                if (CWindowUnit* front = GetActiveWindow()) ActivateWindow(front, false);
            } else if (CWindowUnit* front = GetActiveWindow(); front != nullptr && IsLiveWindow(front->WindowHandle())) {
                SetCaptionActive(front->WindowHandle(), false);
            }
            return 0;
        case WM_CLOSE: return main->Close() ? 1 : 0;
        // This case only asks. The wizards are not asked when a document refuses.
        case WM_QUERYENDSESSION: return QueryCloseDocumentWindows() && QueryCloseWizards() ? 1 : 0;
        case WM_WINDOWPOSCHANGED: {
            const auto* box = reinterpret_cast<const CWindowBox*>(lparam);
            // lparam carries the new box. It is stored only in the normal state, so a maximised or
            // minimised box does not replace the place to return to.
            if (box != nullptr && GetWindowShowState(window) == WindowShowState::kNormal)
                SaveWindowRect("Windows", "Main", CRect{box->x, box->y, box->x + box->width, box->y + box->height});
            return DefaultWindowProcedure(window, message, wparam, lparam);
        }
        case WM_DESTROY:
            SetWindowUnit(window, nullptr);
            main->SetWindowHandle(nullptr);
            // Also reached when the window goes without Close, so the loop ends either way.
            SetQuitFlag();
            return DefaultWindowProcedure(window, message, wparam, lparam);
        default: return DefaultWindowProcedure(window, message, wparam, lparam);
    }
}

bool CreateMainWindow() {
    SetWindowClassProcedure("OrvoWindow", &MainWindowProc);
    SetWindowClassProcedure("OrvoStaticWindow", &PaneWindowProc);
    g_main = new CMainWindow();
    SetMainWindow(g_main);
    if (!g_main->Create()) {
        FreeMainWindow();
        return false;
    }
    return true;
}

void FreeMainWindow() {
    ReleaseClosedMenus();
    if (g_main == nullptr) return;
    // After a completed Close the shared pointer is already null and this is skipped; it matters
    // after a failed Create.
    if (GetMainWindow() == g_main) DestroyMainWindow();
    CMainWindow* main = g_main;
    g_main = nullptr;
    SetMainWindow(nullptr);
    for (int32_t pane = 0; pane < int32_t(MainPane::kCount); ++pane) SetMainPane(MainPane(pane), nullptr);
    main->refCount = 0;
    AddReference(main);
    ReleaseReference(main);
}

CMainWindow* TheMainWindow() { return g_main; }

void ReopenWorkspace(const std::string& commandLine, int64_t startTime) {
    // 0 means the last run closed normally; a value above 1 is that run's start in seconds since
    // 1970. It must be read before the last line of this function overwrites it.
    const int64_t crashed = GetRegistryNumber("Options", nullptr, "detect_crash", 0);
    const bool automatic = GetRegistryNumber("Options", nullptr, "auto_open_backup", 1) != 0;
    const bool reload = GetRegistryNumber("Options", nullptr, "reload_workspace", 1) != 0;
    if (!commandLine.empty()) {
        LoadDocument(commandLine.c_str());
    } else if (automatic && crashed != 0) {
        // Only a backup written while the crashed run ran comes back; an older one stays for
        // openBackup. (A mark of 1 comes from a save and names no start time.)
        int64_t written = 0;
        // With a mark of 1000, a backup born at 1200 is restored and one born at 900 is not; a
        // failed time query counts as not fresh. The stored workspace is not tried in that case,
        // since it belongs to the next branch.
        const bool fresh = FileBirthTime(BackupFilePath(), &written) && (crashed == 1 || written >= crashed);
        if (fresh) {
            // Off during the restore: if that ends the program, the next start skips the backup
            // instead of failing on the same file again.
            SetRegistryNumber("Options", nullptr, "auto_open_backup", 0);
            RestoreBackup(true);
            SetRegistryNumber("Options", nullptr, "auto_open_backup", 1);
        }
    } else if (reload) {
        CUnit* workspace = GetOption("Options", "workspace", nullptr);
        AddReference(workspace);
        // The value is deleted before the files open, so a file that brings the program down is
        // not reopened from this list at the next start. The reference taken above keeps the array
        // in the meantime.
        DeleteRegistryValue((std::string(GetRegistryRootPath()) + "\\Options").c_str(), "workspace");
        OpenWorkspaceArray(workspace);
        ReleaseReference(workspace);
    }
    // A start time of 0 or less becomes 1, so the mark of a running program is never the 0 of a
    // normal close.
    SetRegistryNumber("Options", nullptr, "detect_crash", int(startTime > 0 ? startTime : 1));
}
