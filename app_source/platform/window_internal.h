// What window.cpp (the window tree, frames and painting) and window_input.cpp (input, the message
// queue, timers, focus, capture and drops) share. Only those two files include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device_context.h"
#include "platform/rect.h"
#include "platform/sdl_library.h"
#include "platform/window.h"

struct CPlatformWindow {
    SDL_Window* sdl = nullptr;   // top-level windows only
    CDeviceContext bitmap;       // top-level windows: what the window shows
    bool onSurface = false;      // the bitmap is the window system's own surface of the window
    CPlatformWindow* parent = nullptr;
    std::vector<CPlatformWindow*> children;  // back to front
    std::string className;
    std::string title;
    uint32_t style = 0;
    uint32_t classStyle = 0;
    PopupKind popup = PopupKind::kNone;
    CWindowBox box{0, 0, 0, 0};         // outer box: parent client area (top-level: screen)
    CWindowBox restoreBox{0, 0, 0, 0};  // the normal box while minimised or maximised
    WindowShowState showState = WindowShowState::kNormal;
    WindowProcedure procedure = nullptr;
    WindowPaintHandler paint = nullptr;  // painted windows (no procedure)
    void* user = nullptr;
    void* unit = nullptr;
    bool shown = false;
    bool captionActive = false;
    bool acceptsDrops = false;
    bool destroying = false;
    bool invalid = false;
    CRect invalidArea{0, 0, 0, 0};  // client coordinates
};

namespace window_detail {

std::vector<CPlatformWindow*>& AllWindows();
std::vector<CPlatformWindow*>& TopLevelWindows();
const SdlLibrary& Lib();
CPlatformWindow* FindTopLevel(uint32_t sdlWindowId);
// The client area inside the outer box (outer-box coordinates).
CRect ClientRectInBox(const CPlatformWindow* w);
// The outer box and the client area in the top-level window's coordinates.
CRect OuterInTop(const CPlatformWindow* w);
CRect ClientInTop(const CPlatformWindow* w);
// Whether the window and all its ancestors are shown.
bool ShownInTree(const CPlatformWindow* w);
// Resizes the top-level bitmap to the SDL window's size (after the window system changed it).
void TopLevelResized(CPlatformWindow* top, int32_t width, int32_t height);
// Forgets input state (focus, capture, timers, tracking) of a window being destroyed.
void ForgetInputOf(CPlatformWindow* w);
// Move and size tracking of child frames, started by the default procedure.
void BeginFrameTracking(CPlatformWindow* w, uint32_t hitTest, int32_t screenX, int32_t screenY);
void InvalidateAll(CPlatformWindow* top);

}  // namespace window_detail
