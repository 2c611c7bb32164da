// What a page asks of the windows that show it: updates of windows, popup menus, the tooltip, the
// find dialog and the slider window, the status line, the current editor, the keyboard focus, the
// hot-key scripts and the opener of outside links. The shell installs its host at start-up; until then
// (and in tools without windows) the default host does nothing but open links with the desktop.
#pragma once

#include <cstdint>

class CHTML;
class CLayoutItem;
class CObject;
class CUnit;

// Type ids of the framework windows that pages ask about.
constexpr int32_t kTypeStaticPane = 901;
constexpr int32_t kTypeDialogWindow = 903;
constexpr int32_t kTypePopupWindow = 904;
constexpr int32_t kTypeEditorWindow = 906;
constexpr int32_t kTypeHelpWindow = 913;
constexpr int32_t kTypeLibraryWindow = 914;

// Cursors a pointer move asks for (besides the hand, kCursorHand).
constexpr int32_t kPageCursorNone = 0;
constexpr int32_t kPageCursorDrop = 126;
constexpr int32_t kPageCursorText = 1;

// Where a popup menu opens, in the page's element coordinates.
struct CPageMenuRequest {
    CObject* owner = nullptr;     // the window the menu belongs to
    CHTML* page = nullptr;        // the page that asked
    const char* source = "";      // a page file name, or page text when isText
    bool isText = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t alternativeX = 0;
    CUnit* dialogArguments = nullptr;  // null for none
};

// The slider window for a property of an object.
struct CPageSliderRequest {
    CHTML* page = nullptr;
    CObject* script = nullptr;
    CUnit* object = nullptr;
    const char* property = "";
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    double range = 0;
    const char* onChange = "";
    const char* onMouseUp = "";
};

class CPageHost {
public:
    virtual ~CPageHost() = default;
    // An update of the window (with the page flags) at the next idle step.
    virtual void QueueUpdate(CObject* window, uint32_t flags) { (void)window; (void)flags; }
    virtual void UpdateAllWindows(uint32_t flags) { (void)flags; }
    virtual void PostClose(void* window) { (void)window; }
    virtual void ShowTooltip(CHTML* page, const char* text) { (void)page; (void)text; }
    virtual void HideTooltip() {}
    virtual void OpenMenu(const CPageMenuRequest& request) { (void)request; }
    // Closes the popup menu opened for the window (null: every popup menu).
    virtual void CloseMenu(CObject* owner) { (void)owner; }
    virtual bool IsMenuOpen(CObject* owner) { (void)owner; return false; }
    virtual bool IsPopupMenuWindow(void* window) { (void)window; return false; }
    // Shows a page (a drop-down's list) as a sub-menu at (x, y) in the window of the opener page.
    virtual void OpenSubMenu(CHTML* opener, CHTML* page, int32_t x, int32_t y) {
        (void)opener, (void)page, (void)x, (void)y;
    }
    // Whether the page is shown in a popup hidden by the click being handled.
    virtual bool IsHiddenPopup(CHTML* page) { (void)page; return false; }
    // Hides the open popup menus while a script runs; the hidden ones are destroyed afterwards.
    virtual void HidePopupMenus() {}
    virtual void DestroyHiddenPopupMenus() {}
    virtual void OpenFindDialog(CHTML* page) { (void)page; }
    virtual void OpenSlider(const CPageSliderRequest& request) { (void)request; }
    virtual void SetReturnValue(CObject* owner, CUnit* value) { (void)owner; (void)value; }
    virtual void ShowStatusLine(int32_t lineNumber) { (void)lineNumber; }
    virtual void SetCurrentEditor(CHTML* editor) { (void)editor; }
    virtual void SetLastFocusedInput(CLayoutItem* item) { (void)item; }
    virtual void TakeKeyboardFocus(CHTML* page) { (void)page; }
    // The pointer's position in the page's window, in pixels.
    virtual void GetPointerPosition(CHTML* page, int32_t& x, int32_t& y) { (void)page; x = 0; y = 0; }
    // Whether the window answers the key-navigation query (a pane of the main window).
    virtual bool IsMainWindowPane(CObject* owner) { (void)owner; return false; }
    // Runs the hot-key set's attribute in the tools pane's page script; false when the set lacks it.
    virtual bool RunHotKeyScript(const char* attribute) { (void)attribute; return false; }
    // Opens an outside link (http, https, mailto) with the desktop's opener.
    virtual bool OpenLink(const char* url);
    // Opens a file as a document; the document, or null.
    virtual CUnit* OpenDocument(const char* path) { (void)path; return nullptr; }
};

CPageHost* PageHost();
// Installs the host (null: the default one again). The caller keeps it alive while installed.
void SetPageHost(CPageHost* host);

// Observers of page drawing, called after the canvas was drawn (tests record the passes): the full
// redraw with the update flags, and the plain-text pass of editor pages.
using PageRedrawHook = void (*)(CHTML* page, uint32_t flags);
using PagePlainDrawHook = void (*)(CHTML* page);
void SetPageRedrawHook(PageRedrawHook hook);
void SetPagePlainDrawHook(PagePlainDrawHook hook);
void RedrawPage(CHTML* page, uint32_t flags);
void DrawPagePlainText(CHTML* page);
// Gives page drawing the unit's border, background, gradients, caret, selection and editor state.
void InstallPageUnitDrawHooks();
