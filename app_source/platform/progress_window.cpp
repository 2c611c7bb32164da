/*
 * Shows export progress in a small window that is repainted synchronously from the exporting loop.
 * Each DrawPlatformProgress call stores the counts, invalidates the window, and handles waiting
 * events before forcing the paint; Paint reads the counts back through its user pointer. Without a
 * display, opening gives null, which the draw and close functions accept, so callers need no
 * check.
 */
#include "platform/progress_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device_context.h"
#include "platform/fonts.h"
#include "platform/rect.h"
#include "platform/window.h"

class CPlatformProgressWindow {
public:
    CPlatformWindow* window = nullptr;
    int32_t done = 0;
    int32_t total = 0;
};

namespace {

constexpr int32_t kWidth = 360;
constexpr int32_t kHeight = 90;
constexpr uint32_t kFace = 0xF0F0F0;   // 0x00BBGGRR
constexpr uint32_t kTrack = 0xFFFFFF;
constexpr uint32_t kBar = 0xD77800;    // blue
constexpr uint32_t kFrame = 0x808080;
constexpr uint32_t kText = 0x000000;

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != 0) || (wayland != nullptr && *wayland != 0);
}

void Paint(void* user, CDeviceContext* dc, int32_t, int32_t, int32_t, int32_t) {
    auto* progress = static_cast<CPlatformProgressWindow*>(user);
    dc->FillRect(CRect{0, 0, kWidth, kHeight}, kFace);
    CRect track{20, 50, kWidth - 20, 70};
    dc->FillRect(track, kTrack);
    // Leaves one pixel on each side for the frame.
    int32_t inner = track.Width() - 2;
    int32_t filled = 0;
    if (progress->total > 0) {
        // Clamped so the bar stays inside the track, and 64 bits wide so the product below cannot
        // overflow. With inner 318, 50 of 200 fills 79 pixels.
        int64_t done = progress->done < 0 ? 0 : (progress->done > progress->total ? progress->total : progress->done);
        filled = static_cast<int32_t>(done * inner / progress->total);
    }
    if (filled > 0) dc->FillRect(CRect{track.left + 1, track.top + 1, track.left + 1 + filled, track.bottom - 1}, kBar);
    dc->FrameRect(track, kFrame);
    char text[64];
    // The text shows the counts as given, without the bar's clamping.
    std::snprintf(text, sizeof text, "Exporting frame %d of %d", progress->done, progress->total);
    dc->SelectFont(DefaultFont());
    dc->SetTextColor(kText);
    dc->SetBkMode(kBkTransparent);
    dc->TextOutAnsi(20, 18, text, static_cast<int32_t>(std::strlen(text)));
}

}  // namespace

CPlatformProgressWindow* OpenPlatformProgressWindow(const char* title) {
    if (!HasDisplay()) return nullptr;
    auto* progress = new CPlatformProgressWindow;
    progress->window = CreatePlatformWindow(title, CWindowBox{200, 200, kWidth, kHeight}, &Paint, progress);
    if (progress->window == nullptr) {
        delete progress;
        return nullptr;
    }
    // Paints at once, with both counts still 0 and thus an empty track.
    UpdateWindowNow(progress->window);
    return progress;
}

void DrawPlatformProgress(CPlatformProgressWindow* window, int32_t done, int32_t total) {
    if (window == nullptr) return;
    window->done = done;
    window->total = total;
    InvalidateWholeWindow(window->window);
    PumpWindowEvents();
    UpdateWindowNow(window->window);
}

void ClosePlatformProgressWindow(CPlatformProgressWindow* window) {
    if (window == nullptr) return;
    // The window goes first because its paint callback holds a pointer to this object; deleting
    // comes after the remaining events are handled.
    DestroyPlatformWindow(window->window);
    PumpWindowEvents();
    delete window;
}
