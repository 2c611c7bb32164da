// CBitmapWindow: the document window of a bitmap. It shows its drawing surface, a Bitmap whose canvas
// is what the window paints; the surface records the element it shows and the shown element records
// the surface as its view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry.h"

class CBitmap;
class CDeviceContext;
class CObject;
class CPlatformWindow;

// What opening a Bitmap in a window of its own asks of the window framework, which installs its own
// functions. Until then the requests are recorded: a recorded request counts as a window showing
// the element, so a second open raises it.
struct CBitmapWindowHooks {
    // Restores and raises the windows that show the object; false when none does.
    bool (*RaiseWindowsOf)(CObject* object);
    // Makes a bitmap document window titled title with the element as its document (mode 2),
    // updates and creates it, and lets it accept dropped files; false when creation failed.
    bool (*OpenDocumentWindow)(CBitmap* element, const char* title);
};
CBitmapWindowHooks& BitmapWindowHooks();
// The recording hooks again (tests).
void ResetBitmapWindowHooks();

// One recorded request for a bitmap document window.
struct BitmapWindowRequest {
    CBitmap* element;
    std::string title;
    int32_t documentMode;
    bool acceptsDroppedFiles;
};
const std::vector<BitmapWindowRequest>& RecordedBitmapWindows();
void ForgetBitmapWindows();
// Forgets the recorded windows of an element that goes.
void ForgetBitmapWindowsOf(CBitmap* element);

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
