/*
 * Shows pages in windows of their own, with a nested message loop for the modal ones. An opener
 * makes a counted popup, and CreateDialog loads, sizes and places the page before making the
 * window, whose WM_CREATE ties window and popup together. For a modal dialog RunModal then pumps
 * messages until the stage turns to closing, and FreeModal destroys the window and drops the
 * reference. A modeless popup has no waiting opener, so WM_DESTROY drops its reference instead.
 * The stage tells the two paths apart, so it is set before the window exists.
 */
#include "shell/popup_dialogs.h"

#include <algorithm>

#include "core/registry.h"
#include "page/html.h"
#include "platform/termination.h"
#include "platform/window_messages.h"
#include "shell/main_loop.h"
#include "shell/main_window_access.h"
#include "shell/popup_menus.h"
#include "shell/registry_values.h"
#include "shell/window_registry.h"
#include "values/value_units.h"

namespace {

// The innermost modal dialog. Each modal opener saves the former value and puts it back when its
// loop ends.
CPlatformWindow* g_modal = nullptr;
CPlatformWindow* g_modeless = nullptr;
constexpr uintptr_t kPopupTimer = 0;
constexpr uint32_t kPopupTimerMilliseconds = 83;
constexpr int32_t kDialogFontKind = 6;
constexpr uint32_t kSystemTimerMessage = 0x118;

// A value kept past the call that gave it: an object itself, a plain value as a copy.
CUnit* Kept(CUnit* value) { return value->IsObject() ? value : value->Duplicate(0); }

CWindowBox DesktopBox() {
    // These values stand if the display call leaves the box untouched, as its result is not looked
    // at.
    CWindowBox box{0, 0, 1024, 768};
    DisplayUsableBox(nullptr, &box);
    return box;
}

}  // namespace

COrvoPopupWindow::COrvoPopupWindow() : CHTMLWindow(kDialogFontKind) {
    AddType(kTypePopupWindow);
    AddClassName("PopupWindow");
}

COrvoPopupWindow::~COrvoPopupWindow() { ReleaseReference(returnValue_); }

void COrvoPopupWindow::SetReturnUnit(CUnit* value) {
    CUnit* kept = value != nullptr ? Kept(value) : nullptr;
    // The new value is counted before the old one is released, because both can be the same object
    // and releasing first could delete it.
    if (kept != nullptr) AddReference(kept);
    ReleaseReference(returnValue_);
    returnValue_ = kept;
}

void COrvoPopupWindow::SetArguments(CUnit* arguments) {
    CHTML* page = Page();
    if (page->pageScript == nullptr) page->NewPageScript();
    page->pageScript->SetPropertyUnit("dialogArguments", arguments != nullptr ? arguments : GetNullUnit(), 0, nullptr);
}

bool COrvoPopupWindow::CreateDialog(const char* page, PopupStage stage, bool captioned) {
    SetName(page, 0);
    AddClassName(stage == PopupStage::kModal ? "ModalDialog" : "ModelessDialog");
    // PopupWindowProc reads the stage, and messages can reach it while the window is still being
    // made.
    stage_ = stage;
    Page()->SetName(page, 0);
    Page()->hasScrollbars = true;
    std::string name = std::string("face:") + page;
    if (!Page()->ImportFile(name.c_str())) return false;
    Page()->pageFileName = name.c_str();
    const CWindowBox desktop = DesktopBox();
    // The size is cut to the desktop and then raised to at least 1. On a 1024 by 768 desktop at
    // 0,0 a 400 by 300 page lands at left 312, top 234.
    const int32_t width = std::max(1, std::min(Page()->GetPreferredWidth(0), desktop.width));
    const int32_t height = std::max(1, std::min(Page()->GetPreferredHeight(width), desktop.height));
    CRect rect{desktop.x + (desktop.width - width) / 2, desktop.y + (desktop.height - height) / 2, 0, 0};
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    // A page that asks to be remembered comes back where it was last closed.
    if (stage == PopupStage::kModal && Page()->rememberPlace) ReadWindowRect(&rect, "Dialogs", page, rect);
    // Taken from the rectangle and not from width and height, since a remembered place may have
    // replaced the computed size.
    SizePage(rect.right - rect.left, rect.bottom - rect.top);
    DestroyHiddenPopups();
    const uint32_t style = captioned ? WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU : WS_POPUP | WS_VISIBLE | WS_BORDER;
    CWindowBox box{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    return CreateFrameworkWindow("OrvoModalDialog", page, style, box, nullptr, this) != nullptr;
}

namespace {

bool IsUserInput(uint32_t message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP + 3) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCLBUTTONDBLCLK) || message == WM_DROPFILES;
}

// While a modal dialog is up the other windows are disabled: the person's input to them (and a
// close request to the main window) is dropped; a press there brings the dialog to the front with the
// keys. The dialog's own menus and tooltips still take input.
bool ReachesDisabledWindow(const CWindowMessage& m, CPlatformWindow* dialog) {
    // A result of true means that the caller drops the message. Child windows of the dialog pass,
    // because the comparison is made on the top-level window.
    if (m.window == nullptr || GetTopLevelWindow(m.window) == dialog) return false;
    if (m.message == WM_CLOSE) return m.window == GetMainWindowHandle();
    if (!IsUserInput(m.message) || IsOpenPopupMenu(m.window) || IsOpenSubMenu(m.window)) return false;
    // A window holding the pointer still hears the release that lets it go.
    const bool release = m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP;
    if (release && GetWindowCapture() == m.window) return false;
    const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_NCLBUTTONDOWN;
    // The press is dropped as well; its one effect is to raise the dialog.
    if (press) {
        BringWindowToTop(dialog);
        TakeWindowSystemKeyboard(dialog);
    }
    return true;
}

}  // namespace

CUnit* COrvoPopupWindow::RunModal() {
    CPlatformWindow* window = WindowHandle();
    // A dispatched message can destroy the window or change the stage, so both are tested again
    // before each message.
    while (IsLiveWindow(window) && stage_ != PopupStage::kClosing) {
        CWindowMessage message;
        if (PeekWindowMessage(&message)) {
            // These two messages are not dispatched, even when meant for the dialog itself; they
            // just show it and repaint it.
            if (message.message == kSystemTimerMessage || message.message == WM_SYSKEYDOWN) {
                ShowMessageWindow(window, true);
                UpdateWindowNow(window);
                continue;
            }
            if (ReachesDisabledWindow(message, window)) continue;
            DispatchAppMessage(message);
            continue;
        }
        // The program is ending: the dialog gives way, and the main loop closes in order.
        if (IsQuitFlagSet() || TerminationPending()) break;
        // Idle work runs when the queue is empty, so the rest of the program keeps going while the
        // opener waits.
        ProcessIdle();
    }
    if (CPlatformWindow* main = GetMainWindowHandle()) BringWindowToTop(main);
    return returnValue_;
}

intptr_t PopupWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CREATE) {
        auto* popup = reinterpret_cast<COrvoPopupWindow*>(wparam);
        // CreateDialog hands the popup over as the last argument of CreateFrameworkWindow; without
        // it the creation is refused.
        if (popup == nullptr) return -1;
        SetWindowUnit(window, popup);
        popup->SetWindowHandle(window);
        popup->AttachWindow(window);
        SetWindowTimer(window, kPopupTimer, kPopupTimerMilliseconds);
        return 0;
    }
    auto* popup = static_cast<COrvoPopupWindow*>(GetWindowUnitOf(window));
    // Messages that come before WM_CREATE or after WM_DESTROY find no popup and get the default
    // handling.
    if (popup == nullptr) return DefaultWindowProcedure(window, message, wparam, lparam);
    switch (message) {
        // Window and popup are unlinked before the release, which can delete the popup. After that
        // point just the window handle may be used.
        case WM_DESTROY: {
            KillWindowTimer(window, kPopupTimer);
            UnregisterWindow(popup);
            if (window == g_modeless) g_modeless = nullptr;
            SetWindowUnit(window, nullptr);
            popup->AttachWindow(nullptr);
            popup->SetWindowHandle(nullptr);
            // A modeless dialog goes with its window; a modal one belongs to its opener.
            if (popup->Stage() < PopupStage::kModal) ReleaseReference(popup);
            return DefaultWindowProcedure(window, message, wparam, lparam);
        }
        case WM_CLOSE:
            // A modal window is not destroyed here: the new stage ends the loop in RunModal, and
            // FreeModal destroys it afterwards. In stages other than modal and modeless the
            // request is ignored.
            if (popup->Stage() == PopupStage::kModal) {
                popup->SetStage(PopupStage::kClosing);
            } else if (popup->Stage() == PopupStage::kModeless) {
                DestroyMessageWindow(window);
            }
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE && popup->Stage() == PopupStage::kModal) {
                // Posting the close request lets Escape take the same path as any other close.
                PostWindowMessage(window, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case WM_WINDOWPOSCHANGED: {
            const auto* box = reinterpret_cast<const CWindowBox*>(lparam);
            // Position and size are stored as edges, so x 100 and width 400 give right 500. The
            // group and name must match those that CreateDialog reads the place back from.
            if (box != nullptr && popup->Stage() == PopupStage::kModal && popup->Page()->rememberPlace)
                SaveWindowRect("Dialogs", popup->GetName(), CRect{box->x, box->y, box->x + box->width, box->y + box->height});
            break;
        }
        default: break;
    }
    return popup->DispatchWindowMessage(window, message, wparam, lparam) ? 0
                                                                         : DefaultWindowProcedure(window, message, wparam, lparam);
}

namespace {

COrvoPopupWindow* NewPopup() {
    SetWindowClassProcedure("OrvoModalDialog", &PopupWindowProc);
    auto* popup = new COrvoPopupWindow();
    // This one reference is given up by FreeModal for a modal popup, and by WM_DESTROY or a failed
    // CreateDialog for a modeless one.
    AddReference(popup);
    return popup;
}

// The keys go back where they were before the dialog came up (else to the main window): the closed
// dialog's window had them, and without a window manager nothing else would take them.
void GiveKeysBack(CPlatformWindow* before) {
    CPlatformWindow* to = IsLiveWindow(before) ? before : GetDocumentAreaHandle();
    if (to == nullptr) to = GetMainWindowHandle();
    if (to == nullptr) return;
    TakeWindowSystemKeyboard(to);
    SetWindowFocus(to);
}

// The opener lets the modal popup go: its window (if still there) and the object.
void FreeModal(COrvoPopupWindow* popup) {
    // Set before the window goes: position messages no longer save the place, and WM_DESTROY
    // leaves the reference to this function because kDestroyed is not below kModal.
    popup->SetStage(PopupStage::kDestroyed);
    if (IsLiveWindow(popup->WindowHandle())) DestroyMessageWindow(popup->WindowHandle());
    ReleaseReference(popup);
}

}  // namespace

CUnit* ShowModalDialog(const char* page, CUnit* arguments) {
    // Remembered before the dialog exists, since the dialog takes the keys as soon as it is up.
    CPlatformWindow* before = GetWindowFocus();
    COrvoPopupWindow* popup = NewPopup();
    popup->SetArguments(arguments);
    CUnit* result = GetNullUnit();
    if (popup->CreateDialog(page, PopupStage::kModal, true)) {
        // A dialog can open another one from inside its loop, so the outer handle is kept and
        // restored.
        CPlatformWindow* outer = g_modal;
        g_modal = popup->WindowHandle();
        TakeWindowSystemKeyboard(g_modal);
        CUnit* answer = popup->RunModal();
        g_modal = outer;
        if (answer != nullptr) {
            result = answer;
            // The popup owns the answer and FreeModal may delete the popup, so the caller's
            // reference has to be taken first.
            AddReference(result);
        }
    }
    FreeModal(popup);
    GiveKeysBack(before);
    return result;  // the caller releases it (the null unit is never counted)
}

void ShowVanillaDialog(const char* page) {
    CPlatformWindow* before = GetWindowFocus();
    COrvoPopupWindow* popup = NewPopup();
    if (popup->CreateDialog(page, PopupStage::kModal, false)) {
        CPlatformWindow* outer = g_modal;
        g_modal = popup->WindowHandle();
        TakeWindowSystemKeyboard(g_modal);
        popup->RunModal();
        g_modal = outer;
    }
    FreeModal(popup);
    GiveKeysBack(before);
}

CPlatformWindow* ShowModelessDialog(const char* page, CUnit* arguments) {
    // Destroying the old window runs its WM_DESTROY, which releases the old popup.
    if (IsLiveWindow(g_modeless)) DestroyMessageWindow(g_modeless);
    g_modeless = nullptr;
    COrvoPopupWindow* popup = NewPopup();
    popup->SetArguments(arguments);
    if (!popup->CreateDialog(page, PopupStage::kModeless, true)) {
        // Without a window there is no WM_DESTROY to drop the reference.
        ReleaseReference(popup);
        return nullptr;
    }
    g_modeless = popup->WindowHandle();
    return g_modeless;
}

// The handle stays set until the opener's loop returns, even if the window has gone by then, hence
// the test.
CPlatformWindow* CurrentModalDialogWindow() { return IsLiveWindow(g_modal) ? g_modal : nullptr; }
CPlatformWindow* CurrentModelessDialogWindow() { return IsLiveWindow(g_modeless) ? g_modeless : nullptr; }
