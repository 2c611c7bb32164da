// The unit behind every framework window: the window procedures find it in the window and hand it the
// messages; its message dispatch turns each into one call of a named operation. Window classes,
// child-window procedure, keyboard shortcuts and the program's cursor choice live here too.
#pragma once

#include <cstdint>
#include <string>

#include "object/object.h"
#include "page/page_host.h"
#include "platform/rect.h"
#include "platform/window.h"

class CDeviceContext;

// Window flag bits of a unit.
constexpr uint32_t kWindowOwnerPlaces = 1;   // placement and rectangle changes go to the shown object
constexpr uint32_t kWindowAskOwnerOnClose = 2;
constexpr uint32_t kWindowFloating = 4;

// Message numbers of the framework beyond the window system's.
constexpr uint32_t kMessagePlace = 0x0400;           // WM_USER: place the window again
constexpr uint32_t kMessagePointerOutside = 0x0404;  // 1028: a move of the pointer outside the window

// Type ids of the framework's window classes.
constexpr int32_t kTypeHtmlWindow = 902;
constexpr int32_t kTypeBitmapWindow = 910;
constexpr int32_t kTypeModelWindow = 911;
constexpr int32_t kTypeSoundWindow = 912;
constexpr int32_t kTypeGeneralWindow = 917;

// The cursors of the program.
enum class WindowCursor : uint8_t {
    kArrow, kText, kDropTarget, kActiveItem, kViewTool, kHandle, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW
};

// The one cursor choice of the move being handled: the cursor, and a text move handlers may fill.
struct CursorChoice {
    WindowCursor cursor = WindowCursor::kArrow;
    std::string text;
};
CursorChoice& TheCursorChoice();
void LoadCursors();
void ResetMouseCursor(CursorChoice& record);
void SetMouseCursor(CursorChoice& record, WindowCursor cursor);
void ApplyMouseCursor(const CursorChoice& record);
// Hides or shows the pointer; repeated calls change nothing.
void ShowMousePointer(bool show);

class CWindowUnit : public CObject {
public:
    explicit CWindowUnit(uint32_t flags = 0);

    CPlatformWindow* WindowHandle() const { return window_; }
    void SetWindowHandle(CPlatformWindow* window);
    uint32_t WindowFlags() const { return windowFlags_; }
    void SetWindowFlags(uint32_t flags) { windowFlags_ = flags; }
    // The object the window shows (documents, elements); null for tool windows. Not counted here.
    CObject* ShownObject() const { return shown_; }
    void SetShownObject(CObject* object) { shown_ = object; }
    bool MoveGuard() const { return moveGuard_; }

    // The unit's window operations.
    virtual bool QueryClose() { return true; }
    virtual void Place(int32_t reset) { (void)reset; }
    // The close request: the unit destroys its window itself when it agrees.
    virtual intptr_t RequestClose();
    // The window is gone: drops the window's reference to the unit.
    virtual void OnWindowDestroyed();
    // True when handled; false lets the window procedure pass the message on.
    virtual bool DispatchWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    virtual bool OnMouseWheel(int32_t delta) { (void)delta; return false; }
    virtual void OnDroppedObject(CObject* object) { (void)object; }
    virtual void OnPaint(CDeviceContext* dc, const CRect& area) { (void)dc; (void)area; }
    virtual void OnMoved(const CRect& rect) { (void)rect; }

private:
    // The shortcuts applied when OnKeyDown leaves a key alone.
    void ApplyShortcut(uint32_t key);
    void HandleDrop(uintptr_t drop);

    CPlatformWindow* window_ = nullptr;
    CObject* shown_ = nullptr;
    uint32_t windowFlags_ = 0;
    bool moveGuard_ = true;
};

// Runs the hot-key set's script of a key name such as "ctrl+s" or "ctrl+shift+s"; true when one ran.
// The main window installs it; without it such keys do nothing.
using HotKeyRunner = bool (*)(const char* keyName);
void SetHotKeyRunner(HotKeyRunner runner);

// The unit bound to a framework window, or null.
CWindowUnit* GetWindowUnitOf(CPlatformWindow* window);

// The window classes: registered once at start-up, in the fixed order; false at the first that fails.
bool RegisterWindowClasses();
// The procedure of a class whose window code is built elsewhere (installed by that code).
void SetWindowClassProcedure(const char* className, WindowProcedure procedure);
// Creates a window of a registered class with the creation parameter (the window unit of framework
// windows, the record of the tooltip); null when the class is unknown, has no procedure yet, or the
// creation failed.
CPlatformWindow* CreateFrameworkWindow(const char* className, const char* title, uint32_t style, const CWindowBox& box,
                                       CPlatformWindow* parent, void* createParam);

// The procedure of "OrvoChildWindow", the document and tool windows.
intptr_t ChildWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
