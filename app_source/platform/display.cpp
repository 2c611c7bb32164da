#include "platform/display.h"

#include "platform/sdl_library.h"

bool DisplaySize(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    if (!SdlVideoRunning() || SdlIfLoaded()->GetCurrentDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

bool DisplayResolution(float* horizontal, float* vertical) {
    return SdlVideoRunning() && SdlIfLoaded()->GetDisplayDPI(0, nullptr, horizontal, vertical) == 0;
}
