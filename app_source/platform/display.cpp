#include "platform/display.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sdl_library.h"

namespace {

constexpr float kDefaultDpi = 96.0f;

// The X screen's resolution from its size in pixels and millimetres, read once per display through
// the X library the window system already uses (no link-time dependency).
struct XScreenDpi {
    bool read = false;
    bool known = false;
    float horizontal = 0;
    float vertical = 0;
};
XScreenDpi g_xDpi;

bool ReadXScreenDpi(float* horizontal, float* vertical) {
    if (!g_xDpi.read) {
        g_xDpi.read = true;
        const char* name = getenv("DISPLAY");
        void* x11 = (name != nullptr && *name != 0) ? dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (x11 != nullptr) {
            using OpenFn = void* (*)(const char*);
            using ScreenFn = int (*)(void*);
            using SizeFn = int (*)(void*, int);
            auto open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
            auto close = reinterpret_cast<ScreenFn>(dlsym(x11, "XCloseDisplay"));
            auto screen = reinterpret_cast<ScreenFn>(dlsym(x11, "XDefaultScreen"));
            auto width = reinterpret_cast<SizeFn>(dlsym(x11, "XDisplayWidth"));
            auto height = reinterpret_cast<SizeFn>(dlsym(x11, "XDisplayHeight"));
            auto widthMm = reinterpret_cast<SizeFn>(dlsym(x11, "XDisplayWidthMM"));
            auto heightMm = reinterpret_cast<SizeFn>(dlsym(x11, "XDisplayHeightMM"));
            void* display = (open && close && screen && width && height && widthMm && heightMm) ? open(name) : nullptr;
            if (display != nullptr) {
                int s = screen(display);
                int mmX = widthMm(display, s), mmY = heightMm(display, s);
                if (mmX > 0 && mmY > 0) {
                    g_xDpi.horizontal = float(width(display, s) * 25.4 / mmX);
                    g_xDpi.vertical = float(height(display, s) * 25.4 / mmY);
                    g_xDpi.known = true;
                }
                close(display);
            }
            // The library stays loaded: the window system may use it too.
        }
    }
    if (!g_xDpi.known) return false;
    *horizontal = g_xDpi.horizontal;
    *vertical = g_xDpi.vertical;
    return true;
}

bool UsableDpi(float dpi) { return std::isfinite(dpi) && dpi >= 48 && dpi <= 960; }

}  // namespace

bool DisplaySize(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    if (!SdlVideoRunning() || SdlIfLoaded()->GetCurrentDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

bool DisplayResolution(float* horizontal, float* vertical) {
    float h = 0, v = 0;
    if (SdlVideoRunning() && SdlIfLoaded()->GetDisplayDPI(0, nullptr, &h, &v) == 0 && UsableDpi(h) && UsableDpi(v)) {
        *horizontal = h;
        *vertical = v;
        return true;
    }
    // Only a window system on X has an X screen to ask (the offscreen driver of the tests has none).
    const char* driver = SdlVideoRunning() ? SdlIfLoaded()->GetCurrentVideoDriver() : nullptr;
    if (driver == nullptr || strcmp(driver, "x11") != 0) return false;
    return ReadXScreenDpi(horizontal, vertical);
}

float DisplayDotsPerInch() {
    if (const char* text = getenv("VORP_UI_SCALE")) {
        char* end = nullptr;
        double scale = strtod(text, &end);
        if (end != text && std::isfinite(scale) && scale >= 0.5 && scale <= 8) return float(scale * kDefaultDpi);
    }
    float h = 0, v = 0;
    if (DisplayResolution(&h, &v) && UsableDpi(v)) return v;
    return kDefaultDpi;
}

float DisplayScale() {
    if (const char* text = getenv("VORP_UI_SCALE")) {
        char* end = nullptr;
        double scale = strtod(text, &end);
        if (end != text && std::isfinite(scale) && scale >= 0.5 && scale <= 8) return float(scale);
    }
    // A measured resolution scales in quarter steps: a screen of 100 dots per inch keeps the metrics
    // of 96, one of 192 doubles them.
    return std::round(DisplayDotsPerInch() / kDefaultDpi * 4.0f) / 4.0f;
}

int32_t ScaledMetric(int32_t pixels) {
    int32_t scaled = int32_t(std::lround(double(pixels) * DisplayScale()));
    return (pixels > 0 && scaled < 1) ? 1 : scaled;
}

void ForgetDisplayResolution() { g_xDpi = XScreenDpi{}; }
