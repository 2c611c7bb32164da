/*
 * Ties a drawing surface, the element it shows and a platform window together for the lifetime of
 * one object. Paint requests come back through a callback and end in the surface's canvas.
 */
#include "raster/image/bitmap_window.h"

#include "orvo_core_error/orvo_core_error.h"
#include "platform/window.h"
#include "raster/image/bitmap.h"

namespace {

void PaintHandler(void* user, CDeviceContext* dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    static_cast<CBitmapWindow*>(user)->Paint(dc, CRect{left, top, right, bottom});
}

}  // namespace

CBitmapWindow::CBitmapWindow(CBitmap* surface, CBitmap* shown) : surface_(surface), shown_(shown) {
    AddReference(surface_);
    surface_->shownElement = shown;
    if (shown != nullptr)
        shown->SetViewObject(surface_);
}

CBitmapWindow::~CBitmapWindow() {
    // Another surface may have become the element's view since; that link is left alone.
    if (shown_ != nullptr && shown_->Side().viewObject == surface_)
        shown_->SetViewObject(nullptr);
    surface_->shownElement = nullptr;
    // The surface lets go of the window before it is destroyed, and its reference goes last
    // because it is used until then.
    surface_->SetOwnWindow(nullptr);
    DestroyPlatformWindow(window_);
    ReleaseReference(surface_);
}

bool CBitmapWindow::Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The window keeps this pointer for PaintHandler, so the object must stay at its address.
    window_ = CreatePlatformWindow(title, CWindowBox{x, y, width, height}, PaintHandler, this);
    if (window_ == nullptr)
        return ReportError(WindowSystemError());
    surface_->SetOwnWindow(window_);
    return true;
}

void CBitmapWindow::Paint(CDeviceContext* dc, const CRect& rect) { surface_->PaintCanvas(dc, &rect); }
