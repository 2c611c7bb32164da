// CBitmapWindow: the document window of a bitmap. It shows its drawing surface, a Bitmap whose canvas
// is what the window paints; the surface records the element it shows and the shown element records
// the surface as its view.
#pragma once

#include <cstdint>

#include "core/geometry.h"

class CBitmap;
class CDeviceContext;
class CPlatformWindow;

class CBitmapWindow {
public:
    // The window of the surface (which it holds a reference on), showing the element (or nothing).
    CBitmapWindow(CBitmap* surface, CBitmap* shown);
    ~CBitmapWindow();
    CBitmapWindow(const CBitmapWindow&) = delete;
    CBitmapWindow& operator=(const CBitmapWindow&) = delete;

    // Opens the window over the box (screen pixels, client area); false after a reported failure.
    bool Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height);
    // The paint of the window: the surface's canvas within the rectangle.
    void Paint(CDeviceContext* dc, const CRect& rect);

    CBitmap* Surface() const { return surface_; }
    CPlatformWindow* Window() const { return window_; }

private:
    CBitmap* surface_;
    CBitmap* shown_;
    CPlatformWindow* window_ = nullptr;
};
