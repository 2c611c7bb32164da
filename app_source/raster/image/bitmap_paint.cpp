// Painting canvases to windows: the copy of a canvas into a window's device context, the fitting of a
// document window to its zoomed image and the layout of a surface's scroll bars.

#include <algorithm>

#include "raster/image/bitmap.h"
#include "raster/image/bitmap_services.h"
#include "elements/scrollbar.h"
#include "platform/device_context.h"
#include "platform/window.h"
#include "raster/working_rows.h"

// Paints by one of two routes: a blit when the canvas has a memory device context, otherwise row
// by row through the shared working rows into the target's bits. A null rect means the whole
// canvas.
void CBitmap::PaintCanvas(CDeviceContext* dc, const CRect* rect) {
    CBitmapData* data = GetBitmapData();
    if (dc == nullptr || data == nullptr || !data->HasPixels())
        return;
    // Indexed pixels have no colours to paint without a palette.
    if (data->format == kPixelIndexed && data->palette == nullptr)
        return;
    if (data->header == nullptr)
        AllocateBitmapHeader(false);
    CRect r{0, 0, data->width, data->height};
    if (rect != nullptr && !r.Intersect(*rect))
        return;
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (data->memoryDc != nullptr) {
        dc->BitBlt(r.left, r.top, r.Width(), r.Height(), *data->memoryDc, r.left, r.top);
        return;
    }
    // Whole 32-bit groups: the left edge rounded down and the width up to multiples of 4, kept inside
    // the canvas.
    int32_t x0 = r.left & ~3;
    // For columns 5 to 10, x0 is 4 and right becomes 4 + 8 = 12, which an 11 pixel wide canvas
    // cuts to 11.
    int32_t right = x0 + ((r.right - x0 + 3) & ~3);
    if (right > data->width)
        right = data->width;
    int32_t w = right - x0;
    if (w <= 0 || !GrowWorkingRows(w))
        return;
    uint8_t* bits = dc->Bits();
    int32_t bytes = dc->BitsPerPixel() / 8;
    if (bits == nullptr || (bytes != 3 && bytes != 4))
        return;
    // The target may be smaller than the canvas, so columns and rows stop at its edges as well.
    int32_t lastX = std::min(right, dc->Width());
    for (int32_t y = r.top; y < r.bottom && y < dc->Height(); ++y) {
        if (y < 0)
            continue;
        // ReadRow fills the working colour row with three bytes per pixel, so the loop below need
        // not know the canvas format.
        data->ReadRow(data->PixelAddress(x0, y), w, false);
        const uint8_t* c = WorkingColorRow();
        uint8_t* out = bits + static_cast<int64_t>(y) * dc->Stride() + static_cast<int64_t>(x0) * bytes;
        for (int32_t x = x0; x < lastX; ++x, c += 3, out += bytes) {
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            // Four-byte targets get an opaque fourth byte.
            if (bytes == 4)
                out[3] = 255;
        }
    }
}

void CBitmap::FitWindow() {
    // Comes before the zoom is read, since the script zoom methods only set properties and then
    // call here.
    ApplySettings();
    int32_t w = static_cast<int32_t>(CanvasWidth() * GetZoomX());
    int32_t h = static_cast<int32_t>(CanvasHeight() * GetZoomY());
    CBitmap* surface = AsBitmap(Side().viewObject);
    if (surface == nullptr || surface->Side().window == nullptr)
        return;
    auto* window = static_cast<CPlatformWindow*>(surface->Side().window);
    CWindowBox box{};
    if (!GetWindowBox(window, &box))
        return;
    CRect area{};
    CWindowBox display{};
    // An installed documentArea decides alone: if it returns false the window stays as it is, and
    // the display's usable box is not tried.
    if (BitmapServices().documentArea != nullptr) {
        if (!BitmapServices().documentArea(area))
            return;
    } else if (DisplayUsableBox(window, &display)) {
        area = CRect{display.x, display.y, display.x + display.width, display.y + display.height};
    } else {
        return;
    }
    // The client area is the window's own size: window frames belong to the window system.
    CRect r{0, 0, w, h};
    // The window keeps its corner and loses what sticks out: at x 900 with width 400, an area
    // ending at 1200 leaves 300.
    r.MoveTo(box.x, box.y);
    if (!r.Intersect(area))
        return;
    MoveWindowTo(window, CWindowBox{r.left, r.top, r.Width(), r.Height()}, true);
    surface->Update(1);
}

void CBitmap::UpdateScrollbars() {
    CScrollbar* bars = GetScrollbar();
    if (bars == nullptr || !bars->IsEnabled())
        return;
    if (shownElement != nullptr) {
        // The limits are the shown element's zoomed size, while the frame below is this surface's
        // own canvas. With nothing shown, the limits are left unchanged.
        bars->SetLimitX(static_cast<int32_t>(shownElement->CanvasWidth() * shownElement->GetZoomX()));
        bars->SetLimitY(static_cast<int32_t>(shownElement->CanvasHeight() * shownElement->GetZoomY()));
    }
    bars->SetFrame(CRect{0, 0, CanvasWidth(), CanvasHeight()}, this, this);
    bars->Layout(shownElement != nullptr);
}
