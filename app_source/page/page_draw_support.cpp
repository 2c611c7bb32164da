// Frames, dotted lines, inverted and shifted rectangles of page drawing.

#include "page/page_draw_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "elements/scrollbar.h"
#include "page/html.h"
#include "page/page_draw.h"
#include "platform/device_context.h"

namespace page_draw {

// Paints small pieces of page drawing: bevels and borders built from one-pixel fills, dotted
// lines, inverted and shifted pixels, circles, pictures and scroll bars. Rectangles are half-open,
// so right and bottom lie one past the last pixel. The bevels build on EdgeRing and nest by
// shrinking the rectangle one pixel per ring. InvertRect and ShiftContent write the bitmap memory
// themselves and therefore clip to it first. For a text box, BorderType turns the page's setting
// into a code, and DrawTextBoxBorder picks the ring from it.
void Fill(CDeviceContext* dc, const CRect& r, uint32_t color) { dc->FillRect(r, color); }

void Frame(CDeviceContext* dc, const CRect& r, uint32_t color) { dc->FrameRect(r, color); }

// Nothing stops the sides from crossing: a width of 1 shrunk by 1 ends with left past right.
// EdgeRing returns on such a rectangle, and PanelFrame tests for it before its own fills.
CRect Shrink(const CRect& r, int32_t by) { return CRect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

void EdgeRing(CDeviceContext* dc, const CRect& r, uint32_t topLeft, uint32_t bottomRight) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    // These two lines stop a pixel short of the far corners. For {0, 0, 4, 3} the top covers x 0
    // to 2 and the left y 0 to 1; the later lines fill row 2 and column 3 completely. A rectangle
    // one pixel wide ends up wholly in the second colour.
    dc->FillRect(CRect{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    dc->FillRect(CRect{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    dc->FillRect(CRect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    dc->FillRect(CRect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void RaisedRing(CDeviceContext* dc, const CRect& r) { EdgeRing(dc, r, kLight, kShadow); }

void SunkenRing(CDeviceContext* dc, const CRect& r) { EdgeRing(dc, r, kShadow, kLight); }

// The light line sits on the inner ring, with the face colour outside it. A rectangle two pixels
// wide or less gets the outer ring only, because the shrunken one is empty.
void RaisedEdge(CDeviceContext* dc, const CRect& r) {
    EdgeRing(dc, r, kFace, kBlack);
    EdgeRing(dc, Shrink(r, 1), kLight, kShadow);
}

void SunkenEdge(CDeviceContext* dc, const CRect& r) {
    EdgeRing(dc, r, kShadow, kLight);
    EdgeRing(dc, Shrink(r, 1), kBlack, kFace);
}

// Only the outermost ring has all four sides. The second and third draw top and left lines alone,
// so their bottom and right pixels keep what was there.
void PanelFrame(CDeviceContext* dc, const CRect& r) {
    EdgeRing(dc, r, kShadow, kLight);
    CRect inner = Shrink(r, 1);
    if (inner.left >= inner.right || inner.top >= inner.bottom) return;
    dc->FillRect(CRect{inner.left, inner.top, inner.right, inner.top + 1}, kBlack);
    dc->FillRect(CRect{inner.left, inner.top, inner.left + 1, inner.bottom}, kBlack);
    CRect third = Shrink(r, 2);
    if (third.left >= third.right || third.top >= third.bottom) return;
    dc->FillRect(CRect{third.left, third.top, third.right, third.top + 1}, kFace);
    dc->FillRect(CRect{third.left, third.top, third.left + 1, third.bottom}, kFace);
}

// The fill covers everything inside the ring, so a caption or picture has to be drawn after this
// call.
void ButtonFace(CDeviceContext* dc, const CRect& r, bool raised) {
    if (raised) RaisedRing(dc, r);
    else SunkenRing(dc, r);
    dc->FillRect(Shrink(r, 1), kFace);
}

// The pattern counts from y0, not from the canvas: y0 = 3 and y1 = 8 give rows 3, 5 and 7. Two
// joining lines keep an even rhythm only when their starts differ by an even number.
void DottedVertical(CDeviceContext* dc, int32_t x, int32_t y0, int32_t y1, uint32_t color) {
    for (int32_t y = y0; y < y1; y += 2)
        if (dc->GetPixel(x, y) != kNoColor) dc->SetPixel(x, y, color);
}

void DottedHorizontal(CDeviceContext* dc, int32_t x0, int32_t x1, int32_t y, uint32_t color) {
    for (int32_t x = x0; x < x1; x += 2)
        if (dc->GetPixel(x, y) != kNoColor) dc->SetPixel(x, y, color);
}

namespace {

// The rectangle clipped to the bitmap; false when nothing is left.
bool ClipToBitmap(const CDeviceContext* dc, CRect& r) {
    // The work is done on a copy, so the caller's rectangle is unchanged when the result is false.
    CRect c = r;
    if (!c.Intersect(CRect{0, 0, dc->Width(), dc->Height()})) return false;
    if (c.left >= c.right || c.top >= c.bottom) return false;
    r = c;
    return true;
}

}  // namespace

// Inverting the same rectangle twice restores the pixels, so a second identical call removes the
// mark.
void InvertRect(CDeviceContext* dc, const CRect& rect) {
    CRect r = rect;
    if (dc->Bits() == nullptr || !ClipToBitmap(dc, r)) return;
    const int32_t bytes = dc->BitsPerPixel() / 8;
    for (int32_t y = r.top; y < r.bottom; y++) {
        uint8_t* p = dc->Bits() + static_cast<size_t>(y) * dc->Stride() + static_cast<size_t>(r.left) * bytes;
        for (int32_t x = r.left; x < r.right; x++, p += bytes) {
            if (bytes == 2) {
                p[0] = static_cast<uint8_t>(~p[0]);
                // The mask keeps the top bit of a two-byte pixel and flips the other 15: 0x1234
                // becomes 0x6DCB.
                p[1] = static_cast<uint8_t>(p[1] ^ 0x7F);
            } else {
                // Only three bytes change; with four bytes per pixel the fourth is stepped over
                // untouched.
                p[0] = static_cast<uint8_t>(~p[0]);
                p[1] = static_cast<uint8_t>(~p[1]);
                p[2] = static_cast<uint8_t>(~p[2]);
            }
        }
    }
}

void FocusRect(CDeviceContext* dc, const CRect& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    for (int32_t x = r.left; x < r.right; x += 2) {
        InvertRect(dc, CRect{x, r.top, x + 1, r.top + 1});
        // A rectangle one row high must not be inverted again here, since the second pass would
        // cancel the first.
        if (r.bottom - 1 > r.top) InvertRect(dc, CRect{x, r.bottom - 1, x + 1, r.bottom});
    }
    // Starting at top + 2 and ending before the last row leaves the corners to the loop above. For
    // {0, 0, 5, 5} rows 0 and 4 get columns 0, 2 and 4, and row 2 gets columns 0 and 4.
    for (int32_t y = r.top + 2; y < r.bottom - 1; y += 2) {
        InvertRect(dc, CRect{r.left, y, r.left + 1, y + 1});
        if (r.right - 1 > r.left) InvertRect(dc, CRect{r.right - 1, y, r.right, y + 1});
    }
}

void ShiftContent(CDeviceContext* dc, const CRect& rect) {
    CRect r = rect;
    if (dc->Bits() == nullptr || !ClipToBitmap(dc, r)) return;
    const int32_t bytes = dc->BitsPerPixel() / 8;
    const size_t run = static_cast<size_t>(r.right - r.left - 1) * bytes;
    if (r.right - r.left < 2) return;
    // Rows go from the bottom up so that each one is read before it is overwritten; from the top
    // down, the first row would be smeared over the whole rectangle.
    for (int32_t y = r.bottom - 1; y > r.top; y--) {
        uint8_t* to = dc->Bits() + static_cast<size_t>(y) * dc->Stride() + static_cast<size_t>(r.left + 1) * bytes;
        const uint8_t* from = dc->Bits() + static_cast<size_t>(y - 1) * dc->Stride() + static_cast<size_t>(r.left) * bytes;
        std::memmove(to, from, run);
    }
}

void FillCircle(CDeviceContext* dc, int32_t cx, int32_t cy, int32_t radius, uint32_t color) {
    if (radius < 0) return;
    for (int32_t dy = -radius; dy <= radius; dy++) {
        // The half width is found afresh for each row. Radius 2 gives rows 1, 3, 5, 3 and 1 pixels
        // wide, and radius 0 a single pixel.
        int32_t span = 0;
        while ((span + 1) * (span + 1) + dy * dy <= radius * radius) span++;
        dc->FillRect(CRect{cx - span, cy + dy, cx + span + 1, cy + dy + 1}, color);
    }
}

void DrawPicture(CHTML* page, CUnit* picture, int32_t x, int32_t y, const CRect& clip) {
    CBitmap* bitmap = AsBitmap(picture);
    if (bitmap == nullptr || !bitmap->EnsureLoaded(true)) return;
    int32_t w = bitmap->CanvasWidth(), h = bitmap->CanvasHeight();
    int32_t tx = x - page->GetScrollX(), ty = y - page->GetScrollY();
    CRect area{tx, ty, tx + w, ty + h};
    CRect bounds = clip;
    if (!bounds.Intersect(CRect{0, 0, page->CanvasWidth(), page->CanvasHeight()})) return;
    if (!area.Intersect(bounds) || area.left >= area.right || area.top >= area.bottom) return;
    bool key = bitmap->GetTransparencyMode() != kTransparencyOff && bitmap->PrepareTransparency();
    // The source offset is what clipping cut off: with tx = -10 and a clip from 0, copying starts
    // at picture column 10.
    CBitmap::CopyRows(bitmap, page, area.left - tx, area.top - ty, area.left, area.top, area.right - area.left,
                      area.bottom - area.top, key, 255);
}

// A hook decides alone when set. Otherwise 0 means no border or an unknown name, and the names
// count from 1, so an empty type reads as "plain" and gives 2.
int32_t BorderType(CHTML* page) {
    const PageDrawHooks& hooks = GetPageDrawHooks();
    if (hooks.borderType != nullptr) return hooks.borderType(page);
    if (!page->borderOn) return 0;
    static const char* const kNames[] = {"empty", "plain", "raised", "sunken", "groove", "ridge"};
    const char* type = page->borderType.length > 0 ? page->borderType.data : "plain";
    for (int32_t i = 0; i < 6; i++)
        if (std::strcmp(type, kNames[i]) == 0) return i + 1;
    return 0;
}

// The bars paint into the page's bitmap data; dc is only compared, so drawing into another context
// leaves them out.
void PaintPageScrollbars(CHTML* page, CDeviceContext* dc, const CRect& clip) {
    CBitmapData* data = page->GetBitmapData();
    CScrollbar* bars = page->GetScrollbar();
    if (!page->HasPageScrollbars() || bars == nullptr || !bars->IsEnabled()) return;
    if (data == nullptr || data->memoryDc.get() != dc) return;
    bars->Paint(data, &clip);
}

// Codes 0, 1, 5 and 6 draw nothing. Without a colour hook the plain frame uses colour 0, which is
// black.
void DrawTextBoxBorder(CHTML* page, CDeviceContext* dc, const CRect& r) {
    switch (BorderType(page)) {
        case 2: {
            const PageDrawHooks& hooks = GetPageDrawHooks();
            Frame(dc, r, hooks.borderColor != nullptr ? hooks.borderColor(page) : 0);
            break;
        }
        case 3: RaisedRing(dc, r); break;
        case 4: SunkenEdge(dc, r); break;
        default: break;
    }
}

}  // namespace page_draw
