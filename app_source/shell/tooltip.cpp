/*
 * Drives one delayed popup from a window timer. ShowToolTip stores the text and a countdown in the
 * record behind g_tip; each timer message lowers the countdown, and when it reaches zero the
 * window is measured, placed and shown, after which WM_PAINT draws the text. The record is made on
 * first use, replaced when the owner window changes and freed by DestroyToolTip. The window
 * procedure reaches it through the window's unit pointer, which is set in WM_CREATE and cleared in
 * WM_DESTROY.
 */
#include "shell/tooltip.h"

#include <cmath>

#include "core/charset.h"
#include "core/drawing.h"
#include "platform/device_context.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/window_messages.h"
#include "shell/registry_values.h"
#include "shell/window_unit.h"

namespace {

constexpr uintptr_t kTimerId = 2;
constexpr uint32_t kTickMilliseconds = 55;
// 18 ticks are 990 ms and 6 are 330 ms. The timer runs from the window's creation and is not
// restarted per tooltip, so the first tick may come early and shorten the wait by up to one tick.
constexpr int32_t kFirstDelay = 18;
constexpr int32_t kFollowDelay = 6;
constexpr uint32_t kBackground = 0xC8F0F0;  // red 240, green 240, blue 200
constexpr uint32_t kBorder = 0x000000;

ToolTipWindow* g_tip = nullptr;

// The cast holds just for windows of this class, whose unit pointer is a ToolTipWindow; it gives
// null once WM_DESTROY has run.
ToolTipWindow* RecordOf(CPlatformWindow* window) { return static_cast<ToolTipWindow*>(GetWindowUnit(window)); }

ToolTipWindow* MakeTip(CPlatformWindow* owner) {
    auto* tip = new ToolTipWindow();
    tip->owner = owner;
    tip->charset = GetLanguageCharset();
    // Eight points in pixels: at 96 dots per inch 8 * 96 / 72 = 10.67, rounded to 11.
    const int32_t points8 = int32_t(std::lround(8.0 * DisplayDotsPerInch() / 72.0));
    tip->font = CreateFontEx("Arial", -points8, 400, false, tip->charset, false);
    // The record travels as the creation argument and comes back as the wparam of WM_CREATE. The 1
    // by 1 box is a placeholder until Reveal sizes the window.
    tip->window = CreateFrameworkWindow("OrvoToolTipWindow", "", WS_POPUP | WS_BORDER, CWindowBox{0, 0, 1, 1}, nullptr,
                                        tip);
    return tip;
}

// Measures the text, places the window below the pointer inside the screen and shows it.
void Reveal(ToolTipWindow* tip) {
    CDeviceContext measure;
    measure.CreateBitmap(1, 1, 32);
    CFont* old = tip->font != nullptr ? measure.SelectFont(tip->font) : nullptr;
    const int32_t n = int32_t(tip->text.size());
    // The extra 10 and 4 pixels make room for the offsets of 5 and 2 at which Paint starts the
    // text.
    const int32_t w = TextWidthOf(&measure, tip->text.c_str(), n) + 10;
    const int32_t h = TextHeightOf(&measure, tip->text.c_str(), n) + 4;
    if (tip->font != nullptr) measure.SelectFont(old);
    int32_t px = 0, py = 0;
    PointerScreenPosition(&px, &py);
    int32_t x = px < 0 ? 0 : px;
    // Puts the middle of the window 32 pixels below the pointer: with the pointer at 500 and a
    // height of 18, y is 500 + 32 - 9 = 523.
    int32_t y = py + 32 - h / 2;
    int32_t screenW = 0, screenH = 0;
    if (DisplaySize(&screenW, &screenH)) {
        if (x + w > screenW) x = screenW - w;
        if (y + h > screenH) y = screenH - h, x += 12;
    }
    if (IsLiveWindow(tip->window)) {
        SetWindowOuterBox(tip->window, CWindowBox{x, y, w, h});
        ShowMessageWindow(tip->window, true);
        UpdateWindowNow(tip->window);
    }
    tip->state = 2;
}

// A countdown of zero means nothing is pending, although the timer goes on ticking. The step from
// 1 to 0 happens once per ShowToolTip, so Reveal runs at most once for it.
void Tick(ToolTipWindow* tip) {
    if (tip->countdown <= 0) return;
    if (--tip->countdown != 0) return;
    if (tip->state == 1) Reveal(tip);
}

void Paint(ToolTipWindow* tip, CDeviceContext* dc) {
    CWindowBox box = GetClientBox(tip->window);
    dc->FillRect(CRect{0, 0, box.width, box.height}, kBackground);
    dc->FrameRect(CRect{0, 0, box.width, box.height}, kBorder);
    dc->SetBkMode(kBkTransparent);
    dc->SetTextColor(0x000000);
    CFont* old = tip->font != nullptr ? dc->SelectFont(tip->font) : nullptr;
    // The client area starts inside the 1-pixel border.
    const int32_t n = int32_t(tip->text.size());
    if (IsMultiByteCharset(tip->charset))
        TextOutUtf8(dc, 1 + 4, 1 + 1, tip->text.c_str(), n);
    else
        dc->TextOutAnsi(1 + 4, 1 + 1, tip->text.c_str(), n);
    if (tip->font != nullptr) dc->SelectFont(old);
}

}  // namespace

void ShowToolTip(const char* text, CPlatformWindow* owner) {
    // A new owner gets a new record in state 0, and so the long delay, even when the old owner's
    // tooltip was on screen.
    if (g_tip != nullptr && g_tip->owner != owner) DestroyToolTip();
    if (g_tip == nullptr) g_tip = MakeTip(owner);
    g_tip->text.clear();
    // Line breaks are dropped without a space in their place, so "a", a line break and "b" become
    // "ab"; null text counts as empty.
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p)
        if (*p != '\n' && *p != '\r') g_tip->text += *p;
    // Read the state before it is overwritten: shown or hidden gives the short delay, while idle
    // or still waiting starts the full 18 ticks again.
    g_tip->countdown = (g_tip->state == 2 || g_tip->state == 3) ? kFollowDelay : kFirstDelay;
    g_tip->state = 1;
}

void HideToolTip() {
    if (g_tip == nullptr) return;
    if (IsLiveWindow(g_tip->window)) ShowMessageWindow(g_tip->window, false);
    g_tip->state = 3;
    g_tip->countdown = 0;
}

void DestroyToolTip() {
    if (g_tip == nullptr) return;
    HideToolTip();
    // g_tip is cleared before the window is destroyed, so code that runs meanwhile finds no
    // current tooltip. The record itself is deleted last, because the window's messages still read
    // it until WM_DESTROY clears the unit pointer.
    ToolTipWindow* tip = g_tip;
    g_tip = nullptr;
    if (IsLiveWindow(tip->window)) DestroyMessageWindow(tip->window);
    if (tip->font != nullptr) DeleteFont(tip->font);
    delete tip;
}

const ToolTipWindow* CurrentToolTip() { return g_tip; }

intptr_t ToolTipWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case WM_CREATE:
            SetWindowUnit(window, reinterpret_cast<void*>(wparam));
            SetWindowTimer(window, kTimerId, kTickMilliseconds);
            return 0;
        case WM_DESTROY:
            KillWindowTimer(window, kTimerId);
            SetWindowUnit(window, nullptr);
            return 0;
        case WM_PAINT:
            if (ToolTipWindow* tip = RecordOf(window)) Paint(tip, reinterpret_cast<CDeviceContext*>(wparam));
            return 0;
        case WM_TIMER:
            if (ToolTipWindow* tip = RecordOf(window); tip != nullptr && wparam == kTimerId) Tick(tip);
            return 0;
        case WM_SYSKEYDOWN:
            HideToolTip();
            return 0;
        default:
            return DefaultWindowProcedure(window, message, wparam, lparam);
    }
}
