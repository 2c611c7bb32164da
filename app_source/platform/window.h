// Top-level windows: each shows a 32-bit bitmap of its own size that the program paints itself. Areas
// are invalidated without erasing (what was painted stays until it is painted again); the invalid
// area is painted on the next event pump or at once by UpdateWindowNow, through the window's paint
// handler with a device context on the window's bitmap. Coordinates are pixels: window boxes on the
// screen, areas inside the window (left, top, right, bottom; right and bottom exclusive).
// User-interface thread only.
#pragma once

#include <cstdint>

class CDeviceContext;
class CPlatformWindow;

struct CWindowBox {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Paints the area (left, top, right, bottom) of the window into dc, whose bitmap is the window's.
using WindowPaintHandler = void (*)(void* user, CDeviceContext* dc, int32_t left, int32_t top, int32_t right,
                                    int32_t bottom);

// Failures report nothing here: the functions answer false or null and WindowSystemError() says why.
const char* WindowSystemError();

// Starts the video part of SDL with the driver of SDL_VIDEODRIVER.
bool InitWindowSystem();
// Stops it, destroying every window still open.
void QuitWindowSystem();

// A shown window whose client area is the box; null when it cannot be made.
CPlatformWindow* CreatePlatformWindow(const char* title, const CWindowBox& box, WindowPaintHandler paint, void* user);
void DestroyPlatformWindow(CPlatformWindow* window);

// The client area on the screen.
bool GetWindowBox(CPlatformWindow* window, CWindowBox* box);
// Moves and sizes the client area; with repaint the whole window is invalidated.
void MoveWindowTo(CPlatformWindow* window, const CWindowBox& box, bool repaint);
void InvalidateWindowArea(CPlatformWindow* window, int32_t left, int32_t top, int32_t right, int32_t bottom);
void InvalidateWholeWindow(CPlatformWindow* window);
// The area waiting to be painted; false when there is none.
bool GetInvalidArea(CPlatformWindow* window, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// Paints the invalid area now and shows it.
void UpdateWindowNow(CPlatformWindow* window);
// Handles waiting window events (exposure invalidates) and paints every invalid area.
void PumpWindowEvents();
// The window system's own id of the window (an X11 window id under x11); 0 when unknown.
uint64_t NativeWindowId(CPlatformWindow* window);
// The usable area of the display the window is on (the first display without a window).
bool DisplayUsableBox(CPlatformWindow* window, CWindowBox* box);
