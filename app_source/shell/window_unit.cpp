/*
 * Keeps the table of window classes and creates framework windows from it, so
 * RegisterWindowClasses has to run before a window can be made. ChildWindowProc binds a unit to
 * its window on WM_CREATE, hands later messages to the unit's DispatchWindowMessage and undoes the
 * binding on WM_DESTROY. The dispatch unpacks the raw parameters and calls the unit's virtual
 * operations; keys that OnKeyDown declines go on to the shortcuts. Mouse moves share one cursor
 * choice, which handlers fill and which is then applied to the pointer.
 */
#include "shell/window_unit.h"

#include <cstring>
#include <vector>

#include "object/document_types.h"
#include "object/selection.h"
#include "platform/input_state.h"
#include "platform/window_messages.h"
#include "shell/main_window_access.h"
#include "shell/tooltip.h"
#include "shell/window_registry.h"

namespace {

// One row of the class table. While the procedure is null, CreateFrameworkWindow refuses to create
// windows of the class.
struct WindowClass {
    const char* name;
    uint32_t classStyle;
    WindowProcedure procedure;
};

// In registration order; the procedures of windows built elsewhere are installed by their code.
std::vector<WindowClass>& Classes() {
    static std::vector<WindowClass> classes;
    return classes;
}

constexpr uint32_t kToolTipClassStyle = 0x1803;
constexpr uint32_t kSaveBits = 0x0800;
constexpr uint32_t kTimerId = 1;
// About twelve ticks a second (1000 / 83); each tick becomes one OnTimer call.
constexpr uint32_t kTimerMilliseconds = 83;

HotKeyRunner g_hotKeyRunner = nullptr;
bool g_pointerHidden = false;

// Several choices share a shape: a drop target and the view tool both show the cross. A choice
// without a case of its own gets the arrow.
PointerShape ShapeOf(WindowCursor cursor) {
    switch (cursor) {
        case WindowCursor::kText: return PointerShape::kText;
        case WindowCursor::kDropTarget: return PointerShape::kCross;
        case WindowCursor::kActiveItem: return PointerShape::kHand;
        case WindowCursor::kViewTool: return PointerShape::kCross;
        case WindowCursor::kHandle: return PointerShape::kSizeAll;
        case WindowCursor::kSizeWE: return PointerShape::kSizeWE;
        case WindowCursor::kSizeNS: return PointerShape::kSizeNS;
        case WindowCursor::kSizeNWSE: return PointerShape::kSizeNWSE;
        case WindowCursor::kSizeNESW: return PointerShape::kSizeNESW;
        default: return PointerShape::kArrow;
    }
}

}  // namespace

CursorChoice& TheCursorChoice() {
    static CursorChoice choice;
    return choice;
}

void LoadCursors() { SetPointerShape(PointerShape::kArrow); }

// The text goes too, so a new move does not inherit what the handlers of the last one wrote.
void ResetMouseCursor(CursorChoice& record) {
    record.cursor = WindowCursor::kArrow;
    record.text.clear();
}

void SetMouseCursor(CursorChoice& record, WindowCursor cursor) { record.cursor = cursor; }

void ApplyMouseCursor(const CursorChoice& record) { SetPointerShape(ShapeOf(record.cursor)); }

void ShowMousePointer(bool show) {
    // Equal values mean the pointer is already in the wanted state: show true with hidden false
    // returns here.
    if (show == !g_pointerHidden) return;
    g_pointerHidden = !show;
    ShowPointer(show);
}

void SetHotKeyRunner(HotKeyRunner runner) { g_hotKeyRunner = runner; }

// ---- The window unit ----

CWindowUnit::CWindowUnit(uint32_t flags) : CObject(flags) {}

void CWindowUnit::SetWindowHandle(CPlatformWindow* window) {
    window_ = window;
    SetOwnWindow(window);
}

// The answer is 0 whether or not the unit agrees. Destroying the window can run WM_DESTROY, which
// drops the window's reference and may free the unit, so no member may be used after that call.
intptr_t CWindowUnit::RequestClose() {
    if (!QueryClose()) return 0;
    DestroyMessageWindow(window_);
    return 0;
}

void CWindowUnit::OnWindowDestroyed() { ReleaseReference(this); }

// The cast is unchecked: whatever is bound with SetWindowUnit has to be a CWindowUnit.
CWindowUnit* GetWindowUnitOf(CPlatformWindow* window) { return static_cast<CWindowUnit*>(GetWindowUnit(window)); }

void CWindowUnit::ApplyShortcut(uint32_t key) {
    const bool shift = IsShiftKeyDown(), control = IsControlKeyDown();
    // Insert and Delete come before the Control test because their Shift forms work without
    // Control.
    if (key == VK_INSERT) {
        if (shift) Paste();
        if (control) CopySelection();
        return;
    }
    if (key == VK_DELETE) {
        // Shift+Delete cuts: the copy has to be taken before the selection is deleted.
        if (shift) CopySelection();
        DeleteSelection();
        return;
    }
    if (!control) return;
    // Shift is not looked at for these four letters, so the runner never receives a name such as
    // "ctrl+shift+z".
    switch (key) {
        case 'A': Redo(); return;
        case 'C': CopySelection(); return;
        case 'V': Paste(); return;
        case 'Z': Undo(); return;
        default: break;
    }
    // Other letters run the hot-key set's script of the key, when the main window installed one.
    if (key >= 'A' && key <= 'Z' && g_hotKeyRunner != nullptr) {
        char name[32];
        // Key codes of letters are upper case and the names lower case: 'S' with Shift held gives
        // "ctrl+shift+s".
        snprintf(name, sizeof name, "ctrl+%s%c", shift ? "shift+" : "", char(key - 'A' + 'a'));
        g_hotKeyRunner(name);
    }
}

void CWindowUnit::HandleDrop(uintptr_t drop) {
    // Each path is taken whole; one that cannot be loaded reports itself and the others still load.
    for (int32_t i = 0; i < DroppedFileCount(drop); ++i) {
        CObject* object = LoadObjectFile(DroppedFileAt(drop, i), false);
        if (object == nullptr) continue;
        // The reference keeps the object alive during the call. An object that OnDroppedObject
        // does not hold on to goes away with the release.
        AddReference(object);
        OnDroppedObject(object);
        ReleaseReference(object);
    }
    // Comes after the loop, because the paths are read from the drop until then.
    FinishDrop(drop);
}

bool CWindowUnit::DispatchWindowMessage(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const int32_t x = PointParamX(lparam), y = PointParamY(lparam);
    // The low and high words without sign, 0 to 65535: lparam 0x0014000A gives ux 10 and uy 20.
    const int32_t ux = int32_t(lparam & 0xFFFF), uy = int32_t((lparam >> 16) & 0xFFFF);
    switch (message) {
        case WM_PAINT:
            // Here wparam carries the device context and lparam points to the area to paint; the
            // pointer is dereferenced unchecked, so a sender must supply it.
            OnPaint(reinterpret_cast<CDeviceContext*>(wparam), *reinterpret_cast<const CRect*>(lparam));
            return true;
        case WM_WINDOWPOSCHANGED: {
            WindowShowState state = GetWindowShowState(window);
            const auto* box = reinterpret_cast<const CWindowBox*>(lparam);
            // Only a window in its normal state reports its place, so a minimized or maximized box
            // never reaches OnMoved. The size becomes corners: x 10 and width 100 give a right
            // edge of 110.
            if (state == WindowShowState::kNormal && box != nullptr)
                OnMoved(CRect{box->x, box->y, box->x + box->width, box->y + box->height});
            return false;
        }
        case WM_MOUSEMOVE: {
            CursorChoice& record = TheCursorChoice();
            ResetMouseCursor(record);
            // A move that arrives while the unit still handles one is dropped.
            if (moveGuard_) {
                moveGuard_ = false;
                // Bit 0x80 tells OnMouseMove where the pointer is: cleared for a move inside the
                // window, set for one outside.
                OnMouseMove(&record, x, y, uint32_t(wparam) & ~0x80u, 0);
                ApplyMouseCursor(record);
                moveGuard_ = true;
            }
            return true;
        }
        case kMessagePointerOutside:
            if (moveGuard_) {
                moveGuard_ = false;
                // An outside move neither resets the cursor choice nor applies it, so the pointer
                // keeps its shape.
                OnMouseMove(&TheCursorChoice(), x, y, uint32_t(wparam) | 0x80u, 0);
                moveGuard_ = true;
            }
            return true;
        // The fourth argument tells press from release: 2 for down, 1 for up, for both buttons.
        case WM_LBUTTONDOWN: OnMouseButton(window, ux, uy, 2, 0); return true;
        case WM_LBUTTONUP: OnMouseButton(window, ux, uy, 1, 0); return true;
        case WM_LBUTTONDBLCLK: OnDoubleClick(window, ux, uy, 0); return true;
        case WM_RBUTTONDOWN: OnRightButton(window, ux, uy, 2, 0); return true;
        case WM_RBUTTONUP: OnRightButton(window, ux, uy, 1, 0); return true;
        // The high word is signed: 0xFF88 becomes -120. Returning false lets the default procedure
        // see the wheel as well.
        case WM_MOUSEWHEEL: OnMouseWheel(int16_t((wparam >> 16) & 0xFFFF)); return false;
        case WM_KEYDOWN:
            if (!OnKeyDown(uint32_t(wparam), uint32_t(lparam))) ApplyShortcut(uint32_t(wparam));
            return true;
        case WM_CHAR: OnChar(uint32_t(wparam), (uint32_t(lparam) & kKeyDataExtended) != 0); return true;
        case WM_KEYUP: OnKeyUp(uint32_t(wparam), uint32_t(lparam)); return true;
        case WM_TIMER:
            if (wparam == kTimerId) OnTimer();
            return true;
        case WM_DROPFILES: HandleDrop(wparam); return true;
        default: return false;
    }
}

// ---- Window classes ----

bool RegisterWindowClasses() {
    auto& classes = Classes();
    // A second call must not rebuild the table, or the procedures installed since the first one
    // would be lost.
    if (!classes.empty()) return true;
    classes = {
        {"OrvoWindow", 0, nullptr},
        {"OrvoPlayerWindow", 0, nullptr},
        {"HelpWindow", 0, nullptr},
        {"SyntaxWindow", 0, nullptr},
        {"LibraryWindow", 0, nullptr},
        {"OrvoChildWindow", CS_DBLCLKS, &ChildWindowProc},
        {"OrvoStaticWindow", CS_DBLCLKS, nullptr},
        {"OrvoBannerWindow", 0, nullptr},
        {"OrvoToolTipWindow", kToolTipClassStyle, &ToolTipWindowProc},
        {"OrvoSliderWindow", kToolTipClassStyle, nullptr},
        {"OrvoDummyWindow", 0, nullptr},
        {"OrvoDebugWindow", 0, nullptr},
        {"OrvoModalDialog", CS_DBLCLKS, nullptr},
        {"OrvoProgressDialog", CS_DBLCLKS, nullptr},
        {"OrvoPopupMenu", kSaveBits, nullptr},
    };
    return true;
}

// Call it after RegisterWindowClasses: on an empty table, or with an unknown name, nothing is
// stored.
void SetWindowClassProcedure(const char* className, WindowProcedure procedure) {
    for (WindowClass& c : Classes())
        if (strcmp(c.name, className) == 0) c.procedure = procedure;
}

CPlatformWindow* CreateFrameworkWindow(const char* className, const char* title, uint32_t style, const CWindowBox& box,
                                       CPlatformWindow* parent, void* createParam) {
    for (const WindowClass& c : Classes()) {
        if (strcmp(c.name, className) != 0) continue;
        if (c.procedure == nullptr) return nullptr;
        CWindowCreate create;
        create.className = c.name;
        create.title = title;
        create.style = style;
        create.classStyle = c.classStyle;
        // These two classes are told apart by name; the others keep the default popup kind of
        // CWindowCreate.
        if (strcmp(c.name, "OrvoPopupMenu") == 0) create.popup = PopupKind::kMenu;
        if (strcmp(c.name, "OrvoToolTipWindow") == 0) create.popup = PopupKind::kToolTip;
        create.box = box;
        create.parent = parent;
        create.procedure = c.procedure;
        create.createParam = createParam;
        return CreateMessageWindow(create);
    }
    return nullptr;
}

intptr_t ChildWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CREATE) {
        auto* unit = reinterpret_cast<CWindowUnit*>(wparam);
        if (unit == nullptr) return -1;
        // Bound before Create runs, so that messages arriving during it already find the unit. On
        // failure the binding is undone and -1 refuses the window; a WM_DESTROY that followed
        // would then find no unit and release nothing.
        SetWindowUnit(window, unit);
        unit->SetWindowHandle(window);
        if (!unit->Create()) {
            SetWindowUnit(window, nullptr);
            unit->SetWindowHandle(nullptr);
            return -1;
        }
        SetWindowTimer(window, kTimerId, kTimerMilliseconds);
        unit->Place(0);
        return 0;
    }
    CWindowUnit* unit = GetWindowUnitOf(window);
    if (unit == nullptr)
        return message == WM_QUERYENDSESSION ? 0 : DefaultWindowProcedure(window, message, wparam, lparam);
    switch (message) {
        // The order matters: the unit leaves the registry while still bound, then is unbound
        // before the selection is cleared, so messages caused by that no longer reach it.
        // OnWindowDestroyed comes last of the unit's calls because it may free the unit.
        case WM_DESTROY:
            KillWindowTimer(window, kTimerId);
            UnregisterWindow(unit);
            // The value 4 is kUpdateReparse; the menu and tools panes are rebuilt at the next idle
            // step, not here.
            QueueWindowUpdate(GetWindowUnitOf(GetMenuPaneHandle()), 4);
            QueueWindowUpdate(GetWindowUnitOf(GetToolsPaneHandle()), 4);
            SetWindowUnit(window, nullptr);
            ClearSelection(true);
            unit->SetWindowHandle(nullptr);
            unit->OnWindowDestroyed();
            return DefaultWindowProcedure(window, message, wparam, lparam);
        case WM_CLOSE:
            return unit->RequestClose();
        case WM_QUERYENDSESSION:
            return unit->QueryClose() ? 1 : 0;
        case WM_MOUSEACTIVATE:
            ActivateWindow(unit, false);
            // As the answer to WM_MOUSEACTIVATE, 1 activates the window and still delivers the
            // click.
            return 1;
        case kMessagePlace:
            // Argument 1 marks a repeated placement; the first one, on creation, passes 0.
            unit->Place(1);
            return 0;
        default:
            return unit->DispatchWindowMessage(window, message, wparam, lparam)
                       ? 0
                       : DefaultWindowProcedure(window, message, wparam, lparam);
    }
}
