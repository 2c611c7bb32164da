/*
 * Connects pages, documents and the program's interface methods to the shell's real windows.
 * InstallShellHosts hands out the host objects and callbacks; from then on page requests arrive at
 * ShellPageHost, document requests at ShellDocumentWindowHost, and script calls at the Interface
 * functions listed in kInterfaceMethods. Popup menus run through the whole of it: a menu is made,
 * shown, listed in OpenMenus, moved to ClosedMenus when its window is destroyed, and let go by
 * ReleaseClosedMenus. Closing is mostly posted as a message, so that the script that asked for it
 * can return first.
 */
#include "shell/shell_hosts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "elements/image.h"
#include "object/document_types.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/navigation.h"
#include "object/object_names.h"
#include "page/html.h"
#include "page/html_interpreter.h"
#include "page/items/layout_item.h"
#include "page/page_host.h"
#include "platform/file_dialog.h"
#include "platform/window_messages.h"
#include "raster/image/bitmap_window.h"
#include "shell/bitmap_document_window.h"
#include "shell/html_window.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/main_window_access.h"
#include "shell/popup_dialogs.h"
#include "shell/popup_menus.h"
#include "shell/result_window.h"
#include "shell/tooltip.h"
#include "shell/window_placement.h"
#include "shell/window_registry.h"
#include "values/value_units.h"

namespace {

// Page names come without their extension.
std::string WithExtension(const char* page) {
    // A dot counts only after the last slash, so a dotted folder does not hide a missing
    // extension: "tools.old/pen" becomes "tools.old/pen.html", while "pen.txt" stays as it is. A
    // null name gives ".html".
    std::string name = page != nullptr ? page : "";
    const size_t slash = name.find_last_of('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += ".html";
    return name;
}

// The type test has to come before the cast, which is valid for page windows alone. A null owner
// or one of another type gives null.
CWindowUnit* UnitOfOwner(CObject* owner) {
    // Pages are owned by page windows, whose units are the framework's windows.
    return owner != nullptr && owner->IsA(kTypeHtmlWindow) ? static_cast<CWindowUnit*>(owner) : nullptr;
}

// Null for a null page, for a page whose owner is not a page window, and for a window unit that
// has no platform window at the moment.
CPlatformWindow* WindowOfPage(CHTML* page) {
    CWindowUnit* unit = page != nullptr ? UnitOfOwner(page->GetOwnerWindow()) : nullptr;
    return unit != nullptr ? unit->WindowHandle() : nullptr;
}

// ---- Popup menus ----

// The font kind of menu pages: they take the menu font, and links in them are refused.
constexpr int32_t kMenuFontKind = 5;

// A popup menu: a page shown in a borderless popup window beside its opener.
class CMenuWindow : public CHTMLWindow {
public:
    explicit CMenuWindow(CObject* owner) : CHTMLWindow(kMenuFontKind), owner_(owner) { SetName("Menu", 0); }
    // A sub-menu around an existing page (a drop-down's list), which becomes a menu page too.
    CMenuWindow(CObject* owner, CHTML* page) : CHTMLWindow(page), owner_(owner) {
        SetName("Menu", 0);
        page->fontKind = kMenuFontKind;
    }
    CObject* Owner() const { return owner_; }

private:
    // No reference is taken. The pointer serves to tell whose menu this is and is only compared,
    // never read through.
    CObject* owner_;
};

// Menus from the moment their window is made until its WM_DESTROY. Each carries the reference
// added when it was created; that reference moves with it to ClosedMenus and is given back in
// ReleaseClosedMenus. Destroying a menu window changes this list, so loops that destroy or hide
// menus work on a copy.
std::vector<CMenuWindow*>& OpenMenus() {
    static std::vector<CMenuWindow*> menus;
    return menus;
}

// Menus whose windows are gone. A menu item's script may still be running (it may even have opened a
// modal dialog): the menus are let go when the main loop is back at its top.
std::vector<CMenuWindow*>& ClosedMenus() {
    static std::vector<CMenuWindow*> menus;
    return menus;
}

intptr_t MenuWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CREATE) {
        // The unit comes in wparam here. It is tied to the window at once, since later messages
        // find it through GetWindowUnitOf.
        auto* unit = reinterpret_cast<CMenuWindow*>(wparam);
        SetWindowUnit(window, unit);
        unit->SetWindowHandle(window);
        unit->AttachWindow(window);
        return 0;
    }
    auto* unit = static_cast<CMenuWindow*>(GetWindowUnitOf(window));
    // Messages before WM_CREATE or after WM_DESTROY have no unit and get the default handling.
    if (unit == nullptr) return DefaultWindowProcedure(window, message, wparam, lparam);
    if (message == WM_DESTROY) {
        ForgetPopupMenu(window);
        auto& menus = OpenMenus();
        // The menu leaves the open list first and loses its handle next, so no lookup can find it
        // with a dead window. The object itself lives on in ClosedMenus, because one of its own
        // methods may be further up the call stack.
        menus.erase(std::remove(menus.begin(), menus.end(), unit), menus.end());
        SetWindowUnit(window, nullptr);
        unit->AttachWindow(nullptr);
        unit->SetWindowHandle(nullptr);
        ClosedMenus().push_back(unit);
        return DefaultWindowProcedure(window, message, wparam, lparam);
    }
    return unit->DispatchWindowMessage(window, message, wparam, lparam) ? 0
                                                                        : DefaultWindowProcedure(window, message, wparam, lparam);
}

// Callback for PlacePopupMenu, which is given the menu as its user pointer. The height depends on
// the width because the page's content wraps to it.
int32_t MenuHeightFor(int32_t width, void* user) { return static_cast<CMenuWindow*>(user)->PreferredHeight(width); }

// Places the menu beside its opener (p and q in the opener's client coordinates) and shows it without
// taking the keys; false when its window could not be made (the menu is then let go).
bool ShowMenuWindow(CMenuWindow* menu, CPlatformWindow* opener, int32_t px, int32_t py, int32_t qx, bool oneEdge, bool sub) {
    ClientToScreen(opener, &px, &py);
    // The second edge only matters horizontally; this y exists because the conversion needs a
    // point.
    int32_t qy = 0;
    ClientToScreen(opener, &qx, &qy);
    // These figures stand only if DisplayUsableBox leaves the box as it is.
    CWindowBox work{0, 0, 1024, 768};
    DisplayUsableBox(GetTopLevelWindow(opener), &work);
    const int32_t w = menu->PreferredWidth();
    CWindowBox box = PlacePopupMenu(CRect{work.x, work.y, work.x + work.width, work.y + work.height}, px, py, qx, oneEdge,
                                    w, &MenuHeightFor, menu);
    // The page gets its size before the window exists, so it is laid out for the final box when
    // the window first appears.
    menu->SizePage(box.width, box.height);
    // The release that ends a press on the menu's title chooses the entry it is over.
    menu->Page()->ignoreRelease = false;
    CPlatformWindow* window = CreateFrameworkWindow("OrvoPopupMenu", "", WS_POPUP | WS_VISIBLE, box, nullptr, menu);
    if (window == nullptr) {
        // Gives back the creator's reference, so after a false return the caller must not touch
        // the menu.
        ReleaseReference(menu);
        return false;
    }
    OpenMenus().push_back(menu);
    // Sub-menus are kept apart from top menus: IsMenuOpen asks for the top ones only, while
    // IsPopupMenuWindow asks for both.
    if (sub) AddOpenSubMenu(window);
    else AddOpenPopupMenu(window);
    menu->Page()->Update(2);
    return true;
}

// A menu page (a "face:" file, or the page's text) for the owner, beside its opener window.
CMenuWindow* NewMenuWindow(CObject* owner, const char* source, bool isText, CUnit* arguments) {
    // Returns a menu holding one reference but no window yet. The caller must pass it to
    // ShowMenuWindow, which either lists it or releases it.
    auto* menu = new CMenuWindow(owner);
    AddReference(menu);
    CHTML* page = menu->Page();
    bool loaded = isText ? page->SetText(source) : menu->LoadPageFile((std::string("face:") + source).c_str());
    if (!loaded) {
        ReleaseReference(menu);
        return nullptr;
    }
    // Set after the page has loaded and before it is shown. Without arguments the property is not
    // touched.
    if (arguments != nullptr) page->SetPropertyUnit("dialogArguments", arguments, 0, nullptr);
    return menu;
}

void OpenMenuWindow(const CPageMenuRequest& request) {
    CPlatformWindow* opener = WindowOfPage(request.page);
    // This also covers a null page, so request.page can be used freely below.
    if (opener == nullptr) return;
    CMenuWindow* menu = NewMenuWindow(request.owner, request.source, request.isText, request.dialogArguments);
    if (menu == nullptr) return;
    int32_t px = request.x, py = request.y;
    // A button's place is the bounds of what it holds (its own height stays 0): a menu below it
    // opens under those bounds, a sub-menu beside them.
    CLayoutItem* item = request.page->currentItem;
    if (item != nullptr && item->GetKind() == kItemButton) {
        CItemRect r = static_cast<CButtonItem*>(item)->Bounds();
        const int32_t sx = request.page->GetScrollX(), sy = request.page->GetScrollY();
        // The two x values tell the kind of menu. With button bounds of top 20, right 90, bottom
        // 44 and a vertical scroll of 5, equal values open the menu below at y 39; an alternative
        // of 0 with another x opens it beside at x 90, y 15.
        if (request.alternativeX == request.x) {
            py = r.bottom - sy;
        } else if (request.alternativeX == 0) {
            px = r.right - sx;
            py = r.top - sy;
        }
    }
    // An alternative x of 0 means there is a single edge to open from. When x is 0 too, the menu
    // counts as a top menu at the window's left edge, not as a sub-menu, which agrees with the
    // branch above that puts it below the button.
    ShowMenuWindow(menu, opener, px, py, request.alternativeX, request.alternativeX == 0,
                   request.alternativeX == 0 && request.x != 0);
}

// Looks a page up among the open menus, skipping entries whose window is no longer live. A hidden
// menu is still found, which OpenSubMenuWindow and IsHiddenPopup rely on.
CMenuWindow* MenuShowing(CHTML* page) {
    for (CMenuWindow* menu : OpenMenus())
        if (menu->Page() == page && IsLiveWindow(menu->WindowHandle())) return menu;
    return nullptr;
}

// An existing page (a drop-down's list) as a sub-menu at (x, y) of the opener page's window. The
// owner's other menus that are still shown go first, as does a window already showing the page: a
// page is shown in one window at a time.
void OpenSubMenuWindow(CHTML* opener, CHTML* page, int32_t x, int32_t y) {
    CObject* owner = opener != nullptr ? opener->GetOwnerWindow() : nullptr;
    CPlatformWindow* window = WindowOfPage(opener);
    if (owner == nullptr || window == nullptr || page == nullptr) return;
    // A copy, because each destroyed window erases its menu from the list. Menus that go during
    // the loop remain valid objects, held by ClosedMenus, and have a null handle by then.
    std::vector<CMenuWindow*> menus = OpenMenus();
    for (CMenuWindow* menu : menus) {
        CPlatformWindow* w = menu->WindowHandle();
        // Hidden popups are passed over here, as they belong to a click still being handled.
        if (!IsLiveWindow(w) || IsHiddenPopup(w)) continue;
        if (menu->Owner() == owner || menu->Page() == page) DestroyMessageWindow(w);
    }
    if (MenuShowing(page) != nullptr) return;  // hidden by the click being handled: it goes after it
    auto* menu = new CMenuWindow(owner, page);
    AddReference(menu);
    // The same x is given twice: this sub-menu has one edge to open from.
    ShowMenuWindow(menu, window, x, y, x, true, true);
}

// ---- The page host ----

class ShellPageHost : public CPageHost {
public:
    void QueueUpdate(CObject* window, uint32_t flags) override { QueueWindowUpdate(UnitOfOwner(window), flags); }
    // The leading colons are needed: without them the member would call itself without end. The
    // same holds for HidePopupMenus and IsHiddenPopup below.
    void UpdateAllWindows(uint32_t flags) override { ::UpdateAllWindows(flags); }
    void PostClose(void* window) override {
        auto* w = static_cast<CPlatformWindow*>(window);
        // Posted, not destroyed on the spot, so a script in the closing window finishes before its
        // window goes.
        if (IsLiveWindow(w)) PostWindowMessage(w, WM_CLOSE, 0, 0);
    }
    void ShowTooltip(CHTML* page, const char* text) override {
        if (CPlatformWindow* w = WindowOfPage(page)) ShowToolTip(text, w);
    }
    void HideTooltip() override { HideToolTip(); }
    void OpenMenu(const CPageMenuRequest& request) override { OpenMenuWindow(request); }
    void CloseMenu(CObject* owner) override {
        std::vector<CMenuWindow*> menus = OpenMenus();
        // The menu's own page script may be running: the window goes at the next message.
        for (CMenuWindow* menu : menus) {
            // A null owner closes all menus. Otherwise a menu matches through its owner or by
            // being the given object itself, which lets a menu's own page close it.
            if (owner != nullptr && menu->Owner() != owner && menu != owner) continue;
            CPlatformWindow* w = menu->WindowHandle();
            if (!IsLiveWindow(w)) continue;
            // Hidden at once so the menu disappears without delay, though the window itself lasts
            // until the posted message is handled.
            ShowMessageWindow(w, false);
            PostWindowMessage(w, WM_CLOSE, 0, 0);
        }
    }
    bool IsMenuOpen(CObject* owner) override {
        for (CMenuWindow* menu : OpenMenus())
            if (menu->Owner() == owner && IsOpenPopupMenu(menu->WindowHandle())) return true;
        return false;
    }
    bool IsPopupMenuWindow(void* window) override {
        auto* w = static_cast<CPlatformWindow*>(window);
        return IsOpenPopupMenu(w) || IsOpenSubMenu(w);
    }
    void OpenSubMenu(CHTML* opener, CHTML* page, int32_t x, int32_t y) override { OpenSubMenuWindow(opener, page, x, y); }
    bool IsHiddenPopup(CHTML* page) override {
        CMenuWindow* menu = MenuShowing(page);
        return menu != nullptr && ::IsHiddenPopup(menu->WindowHandle());
    }
    void HidePopupMenus() override { ::HidePopupMenus(); }
    void SetReturnValue(CObject* owner, CUnit* value) override {
        // Only popup windows carry a return value; for other owners the value is not used.
        if (owner != nullptr && owner->IsA(kTypePopupWindow)) static_cast<COrvoPopupWindow*>(owner)->SetReturnUnit(value);
    }
    void DestroyHiddenPopupMenus() override { DestroyHiddenPopups(); }
    void TakeKeyboardFocus(CHTML* page) override {
        if (CPlatformWindow* w = WindowOfPage(page)) SetWindowFocus(w);
    }
    void GetPointerPosition(CHTML* page, int32_t& x, int32_t& y) override {
        // Zeros are set first, so a page without a window reports 0, 0 and not leftover values.
        x = y = 0;
        CPlatformWindow* w = WindowOfPage(page);
        if (w == nullptr || !PointerScreenPosition(&x, &y)) return;
        ScreenToClient(w, &x, &y);
    }
    bool IsMainWindowPane(CObject* owner) override { return owner != nullptr && owner->IsA(kTypePaneWindow); }
    bool RunHotKeyScript(const char* attribute) override { return RunHotKey(attribute); }
    CUnit* OpenDocument(const char* path) override { return LoadDocument(path); }
};

// ---- Document windows that show an object's page ----

class CPageDocumentWindow : public CHTMLWindow {
public:
    CPageDocumentWindow(CObject* object, const char* title) : CHTMLWindow(3), object_(object) {
        SetName(title, 0);
        AddReference(object_);
        SetShownObject(object_);
        Page()->hasScrollbars = true;
    }
    ~CPageDocumentWindow() override { ReleaseReference(object_); }
    CPageDocumentWindow(const CPageDocumentWindow&) = delete;
    CPageDocumentWindow& operator=(const CPageDocumentWindow&) = delete;
    bool Create() override {
        AttachWindow(WindowHandle());
        CWindowBox client = GetClientBox(WindowHandle());
        SizePage(client.width, client.height);
        Page()->Update(2);
        return true;
    }
    // Closing this window never asks and never refuses.
    bool QueryClose() override { return true; }
    void Place(int32_t reset) override { MoveFrameWindow(this, reset, PreferredWidth(), &DefaultPagePlacement); }
    void OnMoved(const CRect& rect) override { StoreMovedWindowRect(this, rect); }

private:
    CObject* object_;
};

class ShellDocumentWindowHost : public DocumentWindowHost {
public:
    bool RaiseFloatingWindow(CObject* object) override { return RaiseWindowsOf(object, true); }
    void CloseWindowsInside(CObject* parent, CObject* except) override { ::CloseWindowsInside(parent, except); }
    bool OpenDialogWindow(CObject* object, const char* page, bool pageIsSource, const char* title, const char*) override {
        // An object that already has a window gets that one raised; the page and title of the
        // request are then ignored.
        if (RaiseWindowsOf(object, true)) return true;
        return OpenPageWindow(object, page, pageIsSource, title) != nullptr;
    }
    bool ShowModalPage(CObject* object, const char* page, bool& result) override {
        // The return value is true whatever the user answers; the answer itself goes to result,
        // where no answer counts as false. The unit is read before its reference is given back.
        CUnit* answer = ShowModalDialog(WithExtension(page).c_str(), object);
        result = answer != nullptr && answer->AsBoolean(nullptr);
        ReleaseReference(answer);
        return true;
    }
    void SetWindowTitle(CObject* object, const char* title) override {
        for (CWindowUnit* unit : WindowRegistry::Windows())
            if (unit->ShownObject() == object && unit->WindowHandle() != nullptr) ::SetWindowTitle(unit->WindowHandle(), title);
    }
    void DestroyOwnWindow(CObject* object) override {
        // A copy of the list, since destroying a window can change the registry during the loop.
        // SetWindowTitle above only changes titles and can walk the list itself.
        std::vector<CWindowUnit*> units = WindowRegistry::Windows();
        for (CWindowUnit* unit : units)
            if (unit->ShownObject() == object) DestroyMessageWindow(unit->WindowHandle());
    }
};

// ---- Interface methods the program's pages call ----

CUnit* Interface_quit(CUnit*, CMethodCall&) {
    // Closes through the main window's own WM_CLOSE handling, after the calling script has
    // returned.
    if (CWindowUnit* main = GetMainWindow(); main != nullptr && main->WindowHandle() != nullptr)
        PostWindowMessage(main->WindowHandle(), WM_CLOSE, 0, 0);
    return nullptr;
}

CUnit* Interface_fileOpen(CUnit*, CMethodCall& call) {
    CObject* object = LoadDocument(call.ArgText(0));
    return object;
}

CUnit* Interface_fileOpenDialog(CUnit*, CMethodCall&) {
    FileDialogRequest request;
    request.kind = FileDialogKind::kOpen;
    request.title = "Open";
    request.mustExist = true;
    request.filters = {{"Documents", "*.movie;*.bitmap;*.object"}, {"All files", "*"}};
    FileDialogAnswer answer;
    // A cancelled dialog and an answer without a path both end here, and the script gets null.
    if (!RunFileDialog(request, answer) || answer.paths.empty()) return nullptr;
    return LoadDocument(answer.paths.front().c_str());
}

// The root of what the active window shows, so saving from a window on a nested object saves the
// whole document. Null when no window is active or it shows nothing.
CObject* ActiveDocument() {
    CWindowUnit* active = GetActiveWindow();
    CObject* shown = active != nullptr ? active->ShownObject() : nullptr;
    return shown != nullptr ? shown->GetRoot() : nullptr;
}

CUnit* Interface_getActiveObject(CUnit*, CMethodCall&) {
    CWindowUnit* active = GetActiveWindow();
    // The shown object itself, not its root as in ActiveDocument.
    return active != nullptr ? active->ShownObject() : nullptr;
}

CUnit* Interface_fileSave(CUnit*, CMethodCall&) {
    CObject* document = ActiveDocument();
    // The script gets false both when there is no document and when saving fails.
    return NewBooleanUnit(document != nullptr && document->SaveFile());
}

// Save As asks for a name and saves the document there. A canvas document's own SaveAs is its export
// to the export file name, so canvases take the common save-as.
bool SaveDocumentAs(CObject* document) { return document->IsBitmap() ? document->CObject::SaveAs() : document->SaveAs(); }

CUnit* Interface_fileSaveAs(CUnit*, CMethodCall&) {
    CObject* document = ActiveDocument();
    return NewBooleanUnit(document != nullptr && SaveDocumentAs(document));
}

// A new, unnamed project in a window of its own.
CUnit* Interface_fileNew(CUnit*, CMethodCall&) {
    CObject* project = CreateDocumentForFile("New project.project");
    if (project == nullptr) return nullptr;
    if (!project->Open()) {
        // A project that could not open has no window to belong to, so it is destroyed here.
        DestroyUnit(project);
        return nullptr;
    }
    return project;
}

CUnit* Interface_fileExport(CUnit*, CMethodCall&) {
    CObject* document = ActiveDocument();
    return NewBooleanUnit(document != nullptr && document->ExportAs());
}

// These methods differ only in the command they pass; the script gets true when the active window
// or its object carried it out.
CUnit* Interface_undo(CUnit*, CMethodCall&) { return NewBooleanUnit(RunEditCommand(EditCommand::kUndo)); }
CUnit* Interface_redo(CUnit*, CMethodCall&) { return NewBooleanUnit(RunEditCommand(EditCommand::kRedo)); }
CUnit* Interface_copy(CUnit*, CMethodCall&) { return NewBooleanUnit(RunEditCommand(EditCommand::kCopy)); }
CUnit* Interface_paste(CUnit*, CMethodCall&) { return NewBooleanUnit(RunEditCommand(EditCommand::kPaste)); }
CUnit* Interface_deleteSelection(CUnit*, CMethodCall&) { return NewBooleanUnit(RunEditCommand(EditCommand::kDelete)); }

CUnit* Interface_updateAll(CUnit*, CMethodCall&) {
    ::UpdateAllWindows(kUpdateReparse);
    return nullptr;
}

// The current tool's name, kept for the pages that show it.
std::string& CurrentTool() {
    static std::string tool = "select";
    return tool;
}

// Reads and sets in one method: without an argument it only returns the name. A change refreshes
// just the tools pane, whereas SetCurrentTool refreshes all windows.
CUnit* Interface_tool(CUnit*, CMethodCall& call) {
    if (call.ArgCount() > 0) {
        CurrentTool() = call.ArgText(0);
        QueueWindowUpdate(GetWindowUnitOf(GetToolsPaneHandle()), kUpdateReparse);
    }
    return NewStringUnit(CurrentTool().c_str());
}

bool IsToolCurrent(const char* name) { return name != nullptr && CurrentTool() == name; }

CUnit* Interface_properties(CUnit*, CMethodCall&) {
    CObject* document = ActiveDocument();
    if (document != nullptr) document->OpenPropertiesWindow(nullptr, nullptr);
    return nullptr;
}

CUnit* Interface_saveAll(CUnit*, CMethodCall&) {
    SaveShownDocuments();
    return nullptr;
}

CUnit* Interface_closeWindow(CUnit*, CMethodCall&) {
    CWindowUnit* active = GetActiveWindow();
    if (active != nullptr && active->WindowHandle() != nullptr) PostWindowMessage(active->WindowHandle(), WM_CLOSE, 0, 0);
    return nullptr;
}

CUnit* Interface_showModalDialog(CUnit*, CMethodCall& call) {
    // The second argument is optional and is passed as null when left out, so the dialog can be
    // opened with a page name alone.
    return ShowModalDialog(WithExtension(call.ArgText(0)).c_str(), call.ArgCount() > 1 ? call.Arg(1) : nullptr);
}

CUnit* Interface_showModelessDialog(CUnit*, CMethodCall& call) {
    ShowModelessDialog(WithExtension(call.ArgText(0)).c_str(), call.ArgCount() > 1 ? call.Arg(1) : nullptr);
    return nullptr;
}

CUnit* Interface_closeModalDialog(CUnit*, CMethodCall&) {
    // Nothing happens when no modal dialog is open.
    if (CPlatformWindow* dialog = CurrentModalDialogWindow()) PostWindowMessage(dialog, WM_CLOSE, 0, 0);
    return nullptr;
}

// The program's own file dialog: a page with the name box, started at the request's folder and name;
// a name that is not absolute is taken in that folder.
bool RunPageFileDialog(FileDialogRequest& request, FileDialogAnswer& answer, void*) {
    std::string start = request.folder;
    if (!start.empty() && start.back() != '/') start += '/';
    start += request.name;
    CUnit* arguments = NewStringUnit(start.c_str());
    // Keeps the text alive while the dialog runs, however the page uses it.
    AddReference(arguments);
    CUnit* chosen = ShowModalDialog("file_dialog.html", arguments);
    ReleaseReference(arguments);
    // The text is copied out before the unit is released. A missing answer, the null unit and
    // anything that is not a simple value count as cancelled.
    std::string path = chosen != nullptr && chosen->IsSimpleValue() && chosen != GetNullUnit() ? chosen->AsText(nullptr) : "";
    ReleaseReference(chosen);
    if (path.empty()) return false;
    if (path[0] != '/' && !request.folder.empty()) path = request.folder + "/" + path;
    answer.paths = {path};
    return true;
}

CUnit* Interface_showResults(CUnit*, CMethodCall&) {
    ShowResultWindow();
    return nullptr;
}

// The figures after each function match the arguments it reads, least then most: tool takes 0 or
// 1, showModalDialog 1 or 2. Functions such as Interface_fileOpen read their first argument
// without counting, so their rows ask for one.
const MethodRow kInterfaceMethods[] = {
    {"quit", &Interface_quit, 0, 0, "", -1},
    {"fileOpen", &Interface_fileOpen, 1, 1, "fileName", -1},
    {"fileOpenDialog", &Interface_fileOpenDialog, 0, -1, "", -1},
    {"fileSave", &Interface_fileSave, 0, 0, "", -1},
    {"fileSaveAs", &Interface_fileSaveAs, 0, 0, "", -1},
    {"saveAll", &Interface_saveAll, 0, 0, "", -1},
    {"fileExport", &Interface_fileExport, 0, 0, "", -1},
    {"fileNew", &Interface_fileNew, 0, 0, "", -1},
    {"undo", &Interface_undo, 0, 0, "", -1},
    {"redo", &Interface_redo, 0, 0, "", -1},
    {"copy", &Interface_copy, 0, 0, "", -1},
    {"paste", &Interface_paste, 0, 0, "", -1},
    {"deleteSelection", &Interface_deleteSelection, 0, 0, "", -1},
    {"updateAll", &Interface_updateAll, 0, 0, "", -1},
    {"tool", &Interface_tool, 0, 1, "{name}", -1},
    {"properties", &Interface_properties, 0, 0, "", -1},
    {"closeWindow", &Interface_closeWindow, 0, 0, "", -1},
    {"getActiveObject", &Interface_getActiveObject, 0, 0, "", -1},
    {"showResults", &Interface_showResults, 0, 0, "", -1},
    {"closeModalDialog", &Interface_closeModalDialog, 0, 0, "", -1},
    {"showModalDialog", &Interface_showModalDialog, 1, 2, "page {, dialogArguments}", -1},
    {"showModelessDialog", &Interface_showModelessDialog, 1, 2, "page {, dialogArguments}", -1},
};

// The hosts are handed out by address and therefore live as long as the program.
ShellPageHost g_pageHost;
ShellDocumentWindowHost g_documentHost;

// Passes the command to the matching method of the target and returns whether that method did
// anything. A value outside the enumeration gives false.
bool ApplyEditCommand(CObject* target, EditCommand command) {
    switch (command) {
        case EditCommand::kUndo: return target->Undo();
        case EditCommand::kRedo: return target->Redo();
        case EditCommand::kCopy: return target->CopySelection();
        case EditCommand::kPaste: return target->Paste();
        case EditCommand::kDelete: return target->DeleteSelection();
    }
    return false;
}

}  // namespace

bool RunEditCommand(EditCommand command) {
    CWindowUnit* active = GetActiveWindow();
    if (active == nullptr) return false;
    // The window itself is asked first, and the object it shows only if the window did nothing.
    // The comparison with active keeps a window that shows itself from being asked twice. The
    // panel is refreshed only when one of them took the command.
    bool done = ApplyEditCommand(active, command);
    CObject* shown = active->ShownObject();
    if (!done && shown != nullptr && shown != active) done = ApplyEditCommand(shown, command);
    if (done) UpdateWindowOfHandle(GetPanelPaneHandle(), kUpdateReparse);
    return done;
}

// Runs the script bound to the name in the page of the tools pane, so it sees that page's names.
// True means a script was run, not that it succeeded; no script, an empty one or no page in the
// tools pane gives false, leaving the key to others.
bool RunHotKey(const char* name) {
    const char* script = GetHotkey(name);
    if (script == nullptr || *script == 0) return false;
    CWindowUnit* tools = GetWindowUnitOf(GetToolsPaneHandle());
    if (tools == nullptr || !tools->IsA(kTypeHtmlWindow)) return false;
    CString text(script);  // the set may change while the script runs
    static_cast<CHTMLWindow*>(tools)->Page()->Evaluate(text.data);
    return true;
}

CWindowUnit* OpenPageWindow(CObject* object, const char* page, bool pageIsSource, const char* title) {
    CPlatformWindow* area = GetDocumentAreaHandle();
    if (object == nullptr || area == nullptr) return nullptr;
    // Without a title the window takes the object's name.
    auto* unit = new CPageDocumentWindow(object, title != nullptr ? title : object->GetName());
    AddReference(unit);
    CHTML* p = unit->Page();
    p->AttachObject(unit, object);
    std::string name = "face:" + WithExtension(page);
    // With pageIsSource the argument is the page's own text, and the file name built above is not
    // used.
    bool loaded = pageIsSource ? p->SetText(page) : unit->LoadPageFile(name.c_str());
    if (!loaded) {
        ReleaseReference(unit);
        return nullptr;
    }
    p->AttachObject(unit, object);
    // A properties window floats, and the object it shows keeps its place (the window's creation
    // places it there).
    unit->SetWindowFlags(kWindowOwnerPlaces | kWindowFloating);
    CWindowBox client = GetClientBox(area);
    if (RegisterChildWindow(unit, 0, 0, client.width, client.height, true) == nullptr) {
        // Gives back the reference taken above. The window's hold on the object ends in its
        // destructor, so it needs no release here.
        ReleaseReference(unit);
        return nullptr;
    }
    return unit;
}

bool OpenMenuAtPoint(CObject* owner, CPlatformWindow* opener, const char* page, int32_t x, int32_t y) {
    if (owner == nullptr || !IsLiveWindow(opener)) return false;
    CMenuWindow* menu = NewMenuWindow(owner, WithExtension(page).c_str(), false, nullptr);
    // False covers a page that did not load and a window that was not made; either way the menu
    // has already been released.
    return menu != nullptr && ShowMenuWindow(menu, opener, x, y, x, true, false);
}

// Refreshes all windows, since pages outside the tools pane may show the tool too. A null name is
// stored as an empty one.
void SetCurrentTool(const char* name) {
    CurrentTool() = name != nullptr ? name : "";
    ::UpdateAllWindows(kUpdateReparse);
}

bool IsCurrentTool(const char* name) { return IsToolCurrent(name); }

void ReleaseClosedMenus() {
    std::vector<CMenuWindow*> menus;
    // The list is emptied before the releases, so a menu closed while one of them runs goes into
    // the fresh list and does not disturb this loop. Call it only when no menu script is still
    // running.
    menus.swap(ClosedMenus());
    for (CMenuWindow* menu : menus) ReleaseReference(menu);
}

// Menus already hidden but waiting for their close message are left out.
std::vector<CPlatformWindow*> OpenMenuWindows() {
    std::vector<CPlatformWindow*> windows;
    for (CMenuWindow* menu : OpenMenus())
        if (IsLiveWindow(menu->WindowHandle()) && IsWindowShown(menu->WindowHandle())) windows.push_back(menu->WindowHandle());
    return windows;
}

void InstallShellHosts() {
    SetPageHost(&g_pageHost);
    SetDocumentWindowHost(&g_documentHost);
    SetShownInWindowTest(&IsShownInWindow);
    SetHotKeyRunner(&RunHotKey);
    // Asked anew at each lookup, so the main window may be made after the hosts are installed.
    SetMainWindowLookup([]() -> CUnit* { return GetMainWindow(); });
    // The class name must be the one ShowMenuWindow creates its windows with, or menus would never
    // reach MenuWindowProc.
    SetWindowClassProcedure("OrvoPopupMenu", &MenuWindowProc);
    ElementShellHooks().IsCurrentTool = &IsToolCurrent;
    InstallResultWindowHost();
    SetFileDialogRunner(&RunPageFileDialog, nullptr);
    BitmapWindowHooks() = CBitmapWindowHooks{&RaiseBitmapDocumentWindows, &OpenBitmapDocumentWindow};
}

void RegisterInterfaceMethods(CUnit* mainWindow) { RegisterMethodTable(mainWindow, kInterfaceMethods); }
