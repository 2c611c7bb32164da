/*
 * Shows a page in a popup window and handles that window's messages until it closes. ShowBanner
 * hands the page unit over as creation data; WM_CREATE ties it to the window and starts two
 * timers, and WM_DESTROY unties it and releases the reference ShowBanner took. A click or the
 * close timer ends the banner, but only the timer goes on to the update check.
 */
#include "shell/banner.h"

#include <algorithm>
#include <string>

#include "core/text_string.h"
#include "core/registry.h"
#include "page/html.h"
#include "platform/clock.h"
#include "platform/window_messages.h"
#include "shell/html_window.h"
#include "shell/main_loop.h"

namespace {

bool g_shown = false;
// The two ids share one window and must differ, since WM_TIMER tells the timers apart by them.
constexpr uintptr_t kAnimationTimer = 0;
constexpr uintptr_t kCloseTimer = 4;
constexpr uint32_t kAnimationMilliseconds = 50;
constexpr int32_t kScreenMargin = 40;

// The banner's page window; its closing time is kept with it.
class CBannerWindow : public CHTMLWindow {
public:
    explicit CBannerWindow(int32_t closeAfter) : CHTMLWindow(2), closeAfter_(closeAfter) { SetName("Banner", 0); }
    int32_t CloseAfter() const { return closeAfter_; }

private:
    int32_t closeAfter_;
};

// Reads the update-check template when updates are to be checked; nothing more is done with it.
void CheckForUpdates() {
    if (GetRegistryNumber("Options", nullptr, "check_updates", 0) == 0) return;
    CString text;
    text.LoadPage("plate:check_updates.script");
}

}  // namespace

bool IsBannerShown() { return g_shown; }

intptr_t BannerWindowProc(CPlatformWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CREATE) {
        auto* unit = reinterpret_cast<CBannerWindow*>(wparam);
        if (unit == nullptr) return -1;
        SetWindowUnit(window, unit);
        unit->SetWindowHandle(window);
        unit->AttachWindow(window);
        g_shown = true;
        // At least 1, because a negative sum would turn into a huge unsigned time.
        SetWindowTimer(window, kCloseTimer, uint32_t(std::max(unit->CloseAfter(), 1)));
        SetWindowTimer(window, kAnimationTimer, kAnimationMilliseconds);
        return 0;
    }
    // Messages before WM_CREATE or after WM_DESTROY find no unit and get the default handling.
    auto* unit = static_cast<CBannerWindow*>(GetWindowUnitOf(window));
    if (unit == nullptr) return DefaultWindowProcedure(window, message, wparam, lparam);
    switch (message) {
        case WM_TIMER:
            if (wparam == kCloseTimer) {
                // Destroying the window releases the unit, so it must not be used after this call.
                DestroyMessageWindow(window);
                CheckForUpdates();
            } else if (wparam == kAnimationTimer) {
                unit->OnTimer();
            }
            return 0;
        case WM_LBUTTONUP:
            DestroyMessageWindow(window);
            return 0;
        case WM_PAINT:
            unit->OnPaint(reinterpret_cast<CDeviceContext*>(wparam), *reinterpret_cast<const CRect*>(lparam));
            return 0;
        case WM_DESTROY:
            KillWindowTimer(window, kAnimationTimer);
            KillWindowTimer(window, kCloseTimer);
            g_shown = false;
            // The window forgets the unit before the reference goes, so a late message cannot
            // reach a freed unit.
            SetWindowUnit(window, nullptr);
            unit->AttachWindow(nullptr);
            unit->SetWindowHandle(nullptr);
            ReleaseReference(unit);
            return DefaultWindowProcedure(window, message, wparam, lparam);
        default: return DefaultWindowProcedure(window, message, wparam, lparam);
    }
}

CPlatformWindow* ShowBanner(const char* page, int32_t wait, int32_t second, int32_t third) {
    SetWindowClassProcedure("OrvoBannerWindow", &BannerWindowProc);
    auto* banner = new CBannerWindow(wait + second + third);
    AddReference(banner);
    // The window comes whether or not its page could be loaded.
    banner->LoadPageFile((std::string("face:") + page).c_str());
    CWindowBox desktop{0, 0, 1024, 768};
    DisplayUsableBox(nullptr, &desktop);
    // The margin is for both sides together: on a desktop 1024 wide the banner gets at most 984,
    // which leaves 20 on either side once centred. The height has no such limit.
    const int32_t width = std::max(1, std::min(banner->PreferredWidth(), desktop.width - kScreenMargin));
    const int32_t height = std::max(1, banner->PreferredHeight(width));
    CWindowBox box{desktop.x + (desktop.width - width) / 2, desktop.y + (desktop.height - height) / 2, width, height};
    banner->SizePage(width, height);
    banner->Page()->Update(4);
    CPlatformWindow* window = CreateFrameworkWindow("OrvoBannerWindow", "", WS_POPUP | WS_VISIBLE, box, nullptr, banner);
    if (window == nullptr) {
        ReleaseReference(banner);
        return nullptr;
    }
    banner->Page()->Update(2);
    // Start-up waits with the banner up, on the high-resolution clock.
    const int64_t frequency = GetHighResolutionFrequency();
    if (frequency > 0 && wait > 0) {
        const int64_t start = GetHighResolutionTime();
        // Multiplying before dividing keeps the milliseconds: 25,000,000 ticks at a frequency of
        // 10,000,000 give 2500. The close timer has been running since WM_CREATE, so this wait is
        // part of its time.
        while ((GetHighResolutionTime() - start) * 1000 / frequency < wait) {
            PumpMessages();
            ProcessIdle();
        }
    }
    return window;
}
