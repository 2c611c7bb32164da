#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/device_context.h"
#include "platform/sdl_library.h"

struct CPlatformWindow {
    SDL_Window* sdl = nullptr;
    CDeviceContext bitmap;    // what the window shows, 32-bit rows of the window's size
    WindowPaintHandler paint = nullptr;
    void* user = nullptr;
    bool invalid = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;   // the invalid area
};

namespace {

std::vector<CPlatformWindow*>& Windows() {
    static std::vector<CPlatformWindow*> windows;
    return windows;
}

char g_lastError[256];

// The library, where a window or the started window system shows it is loaded.
const SdlLibrary& Lib() { return *SdlIfLoaded(); }

bool Fail(const char* what) {
    const SdlLibrary* sdl = Sdl();
    std::snprintf(g_lastError, sizeof g_lastError, "%s: %s", what, sdl != nullptr ? sdl->GetError() : SdlLoadFailure());
    return false;
}

bool MakeBitmap(CPlatformWindow* w, int32_t width, int32_t height) {
    return w->bitmap.CreateBitmap(width < 1 ? 1 : width, height < 1 ? 1 : height, 32);
}

CPlatformWindow* FindWindow(uint32_t sdlId) {
    for (CPlatformWindow* w : Windows())
        if (Lib().GetWindowID(w->sdl) == sdlId)
            return w;
    return nullptr;
}

// Copies the area of the window's bitmap to the screen.
void Present(CPlatformWindow* w, const SDL_Rect& area) {
    SDL_Surface* screen = Lib().GetWindowSurface(w->sdl);
    if (screen == nullptr)
        return;
    SDL_Rect r = area;
    SDL_Rect whole{0, 0, std::min(screen->w, w->bitmap.Width()), std::min(screen->h, w->bitmap.Height())};
    if (!Lib().IntersectRect(&r, &whole, &r))
        return;
    if (SDL_MUSTLOCK(screen))
        Lib().LockSurface(screen);
    const uint8_t* from = w->bitmap.Bits() + static_cast<size_t>(r.y) * w->bitmap.Stride() + static_cast<size_t>(r.x) * 4;
    uint8_t* to = static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(r.y) * screen->pitch +
                  static_cast<size_t>(r.x) * screen->format->BytesPerPixel;
    Lib().ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, w->bitmap.Stride(), screen->format->format, to,
                      screen->pitch);
    if (SDL_MUSTLOCK(screen))
        Lib().UnlockSurface(screen);
    Lib().UpdateWindowSurfaceRects(w->sdl, &r, 1);
}

void PaintInvalid(CPlatformWindow* w) {
    if (!w->invalid)
        return;
    w->invalid = false;
    CRect area{w->left, w->top, w->right, w->bottom};
    if (!area.ClipTo(w->bitmap.Width(), w->bitmap.Height()) || area.left >= area.right || area.top >= area.bottom)
        return;
    if (w->paint != nullptr) {
        w->bitmap.SetClipRect(&area);
        w->paint(w->user, &w->bitmap, area.left, area.top, area.right, area.bottom);
        w->bitmap.SetClipRect(nullptr);
    }
    // A paint may reach past the invalid area (whole 32-bit groups); the screen shows the whole bitmap.
    Present(w, SDL_Rect{0, 0, w->bitmap.Width(), w->bitmap.Height()});
}

}  // namespace

const char* WindowSystemError() { return g_lastError; }

bool InitWindowSystem() {
    const SdlLibrary* sdl = Sdl();
    if (sdl == nullptr)
        return Fail("Cannot start the window system");
    if (sdl->WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    // The windows show bitmaps the program painted: a plain framebuffer, no GL renderer behind it.
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Fail("Cannot start the window system");
    return true;
}

void QuitWindowSystem() {
    while (!Windows().empty())
        DestroyPlatformWindow(Windows().back());
    if (SdlVideoRunning())
        Lib().QuitSubSystem(SDL_INIT_VIDEO);
}

CPlatformWindow* CreatePlatformWindow(const char* title, const CWindowBox& box, WindowPaintHandler paint, void* user) {
    if (!InitWindowSystem())
        return nullptr;
    SDL_Window* sdl = Lib().CreateWindow(title, box.x, box.y, box.width, box.height, SDL_WINDOW_SHOWN);
    if (sdl == nullptr) {
        Fail("Cannot create window");
        return nullptr;
    }
    auto* w = new CPlatformWindow();
    w->sdl = sdl;
    w->paint = paint;
    w->user = user;
    if (!MakeBitmap(w, box.width, box.height)) {
        std::snprintf(g_lastError, sizeof g_lastError, "Cannot create window: no memory for %d x %d pixels",
                      box.width, box.height);
        Lib().DestroyWindow(sdl);
        delete w;
        return nullptr;
    }
    Windows().push_back(w);
    InvalidateWholeWindow(w);
    return w;
}

void DestroyPlatformWindow(CPlatformWindow* window) {
    if (window == nullptr)
        return;
    auto& windows = Windows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    Lib().DestroyWindow(window->sdl);
    delete window;
}

bool GetWindowBox(CPlatformWindow* window, CWindowBox* box) {
    if (window == nullptr)
        return false;
    Lib().GetWindowPosition(window->sdl, &box->x, &box->y);
    Lib().GetWindowSize(window->sdl, &box->width, &box->height);
    return true;
}

void MoveWindowTo(CPlatformWindow* window, const CWindowBox& box, bool repaint) {
    if (window == nullptr)
        return;
    Lib().SetWindowPosition(window->sdl, box.x, box.y);
    Lib().SetWindowSize(window->sdl, box.width, box.height);
    if (box.width != window->bitmap.Width() || box.height != window->bitmap.Height()) {
        MakeBitmap(window, box.width, box.height);
        repaint = true;
    }
    if (repaint)
        InvalidateWholeWindow(window);
}

void InvalidateWindowArea(CPlatformWindow* window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (window == nullptr || left >= right || top >= bottom)
        return;
    if (!window->invalid) {
        window->invalid = true;
        window->left = left, window->top = top, window->right = right, window->bottom = bottom;
        return;
    }
    window->left = std::min(window->left, left);
    window->top = std::min(window->top, top);
    window->right = std::max(window->right, right);
    window->bottom = std::max(window->bottom, bottom);
}

void InvalidateWholeWindow(CPlatformWindow* window) {
    if (window != nullptr)
        InvalidateWindowArea(window, 0, 0, window->bitmap.Width(), window->bitmap.Height());
}

bool GetInvalidArea(CPlatformWindow* window, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (window == nullptr || !window->invalid)
        return false;
    *left = window->left, *top = window->top, *right = window->right, *bottom = window->bottom;
    return true;
}

void UpdateWindowNow(CPlatformWindow* window) {
    if (window != nullptr)
        PaintInvalid(window);
}

void PumpWindowEvents() {
    SDL_Event event;
    const SdlLibrary* sdl = SdlIfLoaded();
    while (sdl != nullptr && sdl->PollEvent(&event) != 0) {
        if (event.type != SDL_WINDOWEVENT)
            continue;
        CPlatformWindow* w = FindWindow(event.window.windowID);
        if (w == nullptr)
            continue;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            InvalidateWholeWindow(w);
        else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                 (event.window.data1 != w->bitmap.Width() || event.window.data2 != w->bitmap.Height())) {
            MakeBitmap(w, event.window.data1, event.window.data2);
            InvalidateWholeWindow(w);
        }
    }
    for (CPlatformWindow* w : Windows())
        PaintInvalid(w);
}

uint64_t NativeWindowId(CPlatformWindow* window) {
    if (window == nullptr)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!Lib().GetWindowWMInfo(window->sdl, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

bool DisplayUsableBox(CPlatformWindow* window, CWindowBox* box) {
    if (!InitWindowSystem())
        return false;
    int display = window != nullptr ? Lib().GetWindowDisplayIndex(window->sdl) : 0;
    SDL_Rect r;
    if (Lib().GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0)
        return false;
    *box = CWindowBox{r.x, r.y, r.w, r.h};
    return true;
}
