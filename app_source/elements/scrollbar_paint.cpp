// The scroll bars drawn into their owner's canvas: a flat grey relief of five colours and 1-pixel lines.
#include <algorithm>

#include "elements/scrollbar.h"
#include "raster/bitmap_data.h"
#include "values/color_value.h"

namespace {

// Paints each shown bar from the back forward: sunken track, raised thumb with its grip, two arrow
// buttons, then a held page area and the corner between the bars on top. Paint is the entry; it
// reads the zone rectangles, the shown flags and the active part as they stand and changes none of
// them, so a layout must have filled them first. The canvas keeps one current colour, so the
// colour has to be chosen before each group of fills and stays in force until the next choice.
// Later fills cover earlier ones, and the relief depends on that order.
enum ColorIndex { kVeryLight, kLight, kDark, kVeryDark, kArrow };
// Rows stand in the order of ColorIndex, because Use takes the same index for this table and for
// the cached colours.
constexpr uint8_t kDefaults[5][3] = {{236, 234, 232}, {202, 200, 198}, {176, 174, 172}, {136, 134, 132}, {96, 96, 96}};
constexpr uint8_t kHeldPageGrey = 128;

// A rectangle smaller than 2n comes out inverted, which Fill then skips.
CRect Shrunk(const CRect& r, int32_t n) { return CRect{r.left + n, r.top + n, r.right - n, r.bottom - n}; }

// Rectangles are half-open: right and bottom lie one past the last pixel, so left == right is
// empty and draws nothing.
void Fill(CBitmapData* canvas, const CRect& r) {
    if (r.left < r.right && r.top < r.bottom) canvas->FillRect(r);
}

void Pixels(CBitmapData* canvas, int32_t x, int32_t y, int32_t n) { Fill(canvas, CRect{x, y, x + n, y + 1}); }

void Column(CBitmapData* canvas, int32_t x, int32_t y, int32_t n) {
    if (n > 0) canvas->BlendColumn(x, y, n);
}

bool Touches(const CRect& r, const CRect* clip) { return clip == nullptr || r.Intersects(*clip); }

}  // namespace

// The colours as the canvas takes them: red, green and blue, always opaque.
static void Use(CBitmapData* canvas, CColorValue* const* colors, int index) {
    // A null slot falls back to the default of the same index, so the bars can be drawn without
    // cached style colours.
    const CColorValue* c = colors[index];
    if (c != nullptr)
        canvas->SetColor(c->red, c->green, c->blue, 255);
    else
        canvas->SetColor(kDefaults[index][0], kDefaults[index][1], kDefaults[index][2], 255);
}

#define USE(index) Use(canvas, colors_, index)

void CScrollbar::DrawSunkenEdge(CBitmapData* canvas, const CRect& r) {
    // Dark top and left against light bottom and right make the area look sunken. The light lines
    // come second and so own the two corners both pairs share, top right and bottom left.
    USE(kVeryDark);
    Fill(canvas, CRect{r.left, r.top, r.right, r.top + 1});
    Fill(canvas, CRect{r.left, r.top, r.left + 1, r.bottom});
    USE(kVeryLight);
    Fill(canvas, CRect{r.left, r.bottom - 1, r.right, r.bottom});
    Fill(canvas, CRect{r.right - 1, r.top, r.right, r.bottom});
}

void CScrollbar::DrawRaisedFrame(CBitmapData* canvas, const CRect& r) {
    // Two nested 1-pixel rings, the second on the rectangle shrunk by one. In each the shaded
    // bottom and right go first, so the light top and left lines take the shared corners.
    const CRect inner = Shrunk(r, 1);
    USE(kVeryDark);
    Fill(canvas, CRect{r.left, r.bottom - 1, r.right, r.bottom});
    Fill(canvas, CRect{r.right - 1, r.top, r.right, r.bottom});
    USE(kLight);
    Fill(canvas, CRect{r.left, r.top, r.right, r.top + 1});
    Fill(canvas, CRect{r.left, r.top, r.left + 1, r.bottom});
    USE(kDark);
    Fill(canvas, CRect{inner.left, inner.bottom - 1, inner.right, inner.bottom});
    Fill(canvas, CRect{inner.right - 1, inner.top, inner.right, inner.bottom});
    USE(kVeryLight);
    Fill(canvas, CRect{inner.left, inner.top, inner.right, inner.top + 1});
    Fill(canvas, CRect{inner.left, inner.top, inner.left + 1, inner.bottom});
}

void CScrollbar::DrawPressedFrame(CBitmapData* canvas, const CRect& r) {
    // The top and left get three lines, at offsets 0, 1 and 2, the bottom and right only one. That
    // uneven border is what PaintBar's shifted face fits into.
    USE(kVeryLight);
    Fill(canvas, CRect{r.left, r.bottom - 1, r.right, r.bottom});
    Fill(canvas, CRect{r.right - 1, r.top, r.right, r.bottom});
    USE(kDark);
    Fill(canvas, CRect{r.left, r.top, r.right, r.top + 1});
    Fill(canvas, CRect{r.left, r.top, r.left + 1, r.bottom});
    const CRect one = Shrunk(r, 1), two = Shrunk(r, 2);
    USE(kVeryDark);
    Fill(canvas, CRect{one.left, one.top, one.right, one.top + 1});
    Fill(canvas, CRect{one.left, one.top, one.left + 1, one.bottom});
    USE(kLight);
    Fill(canvas, CRect{two.left, two.top, two.right, two.top + 1});
    Fill(canvas, CRect{two.left, two.top, two.left + 1, two.bottom});
}

// Up and down chevrons: rows of 3-pixel strokes narrowing to the tip.
static void Chevron(CBitmapData* canvas, const CRect& f, bool down) {
    // For a 15 by 15 face at the origin s is 2 * (13 / 2) = 12, x0 is 7 - 6 = 1 and a downward y0
    // is 7 - 3 - 1 = 3; the rows then run from y 3 to the tip at (7, 9).
    int32_t s = 2 * ((f.right - f.left - 2) / 2);
    s = std::min(s, f.bottom - f.top - 1);
    if (s < 1) return;
    const int32_t x0 = (f.left + f.right) / 2 - s / 2;
    const int32_t y0 = down ? (f.top + f.bottom) / 2 - s / 4 - 1 : (f.top + f.bottom) / 2 + s / 4;
    for (int32_t k = 0;; ++k) {
        // Width of the row from outer edge to outer edge, two less each time: 13, 11 and so on to
        // 1 when s is 12.
        const int32_t n = s + 1 - 2 * k;
        if (n <= 0) break;
        const int32_t x = x0 + k, y = down ? y0 + k : y0 - k;
        if (k == 0) {
            // The first row keeps only the innermost pixel of each stroke, x 3 and 11 in the
            // 15-pixel face, which bevels the open ends.
            Pixels(canvas, x + 2, y, 1);
            Pixels(canvas, x + n - 3, y, 1);
        } else if (n == 1) {
            Pixels(canvas, x, y, 1);
        } else {
            Pixels(canvas, x, y, 3);
            Pixels(canvas, x + n - 3, y, 3);
        }
    }
}

// Left and right chevrons: 2c + 1 rows, widest in the middle.
static void SideChevron(CBitmapData* canvas, const CRect& f, bool right) {
    // A 15 by 15 face gives c = 13 / 2 - 1 = 5, so 11 rows from y 2 to 12; a right chevron starts
    // at x0 = 7 - 10 / 4 = 5.
    int32_t c = (f.bottom - f.top - 2) / 2 - 1;
    c = std::min(c, f.right - f.left - 1);
    if (c < 1) return;
    const int32_t y0 = (f.top + f.bottom) / 2 - c;
    const int32_t x0 = right ? (f.left + f.right) / 2 - (2 * c) / 4 : (2 * c) / 4 + (f.left + f.right) / 2;
    for (int32_t row = 0; row < 2 * c + 1; ++row) {
        // Counts 1 up to c + 1 on the middle row and back to 1, so the stroke moves one pixel per
        // row towards the tip and then returns.
        const int32_t i = row < c ? row + 1 : 2 * c + 1 - row;
        const int32_t y = y0 + row;
        if (right)
            i == 1 ? Pixels(canvas, x0 + 1, y, 1) : Pixels(canvas, x0 + i - 2, y, 3);
        else
            i == 1 ? Pixels(canvas, x0 - 1, y, 1) : Pixels(canvas, x0 - i, y, 3);
    }
}

void CScrollbar::DrawArrowUp(CBitmapData* canvas, const CRect& face) {
    USE(kArrow);
    Chevron(canvas, face, false);
}

void CScrollbar::DrawArrowDown(CBitmapData* canvas, const CRect& face) {
    USE(kArrow);
    Chevron(canvas, face, true);
}

void CScrollbar::DrawArrowLeft(CBitmapData* canvas, const CRect& face) {
    USE(kArrow);
    SideChevron(canvas, face, false);
}

void CScrollbar::DrawArrowRight(CBitmapData* canvas, const CRect& face) {
    USE(kArrow);
    SideChevron(canvas, face, true);
}

void CScrollbar::DrawGripColumns(CBitmapData* canvas, const CRect& f) {
    // Four light and dark line pairs cover cx - 5 to cx + 5, evenly about the centre. Two pixels
    // stay free at either end, so a face under 5 high has no length left for a line.
    if (f.bottom - f.top < 5) return;
    const int32_t n = f.bottom - f.top - 4;
    const int32_t cx = (f.left + f.right) / 2;
    const int32_t y0 = (f.top + f.bottom) / 2 - n / 2;
    for (int32_t d : {-4, -1, 2, 5}) {
        USE(kVeryLight);
        Column(canvas, cx + d - 1, y0, n);
        USE(kVeryDark);
        Column(canvas, cx + d, y0, n);
    }
}

void CScrollbar::DrawGripRows(CBitmapData* canvas, const CRect& f) {
    if (f.right - f.left < 5) return;
    const int32_t n = f.right - f.left - 4;
    const int32_t cy = (f.top + f.bottom) / 2;
    const int32_t x0 = (f.left + f.right) / 2 - n / 2;
    for (int32_t d : {-4, -1, 2, 5}) {
        USE(kVeryLight);
        Pixels(canvas, x0, cy + d - 1, n);
        USE(kVeryDark);
        Pixels(canvas, x0, cy + d, n);
    }
}

void CScrollbar::PaintBar(CBitmapData* canvas, const CRect* clip, bool horizontal) {
    const CRect& bar = zones_[horizontal ? kHBar : kVBar];
    // The clip only decides whether the bar is drawn; one that touches it is drawn whole.
    if (!Touches(bar, clip)) return;
    DrawSunkenEdge(canvas, bar);
    USE(kDark);
    Fill(canvas, Shrunk(bar, 1));
    const CRect& thumb = zones_[horizontal ? kHThumb : kVThumb];
    if (thumb.left < thumb.right) {
        DrawRaisedFrame(canvas, thumb);
        USE(kLight);
        Fill(canvas, Shrunk(thumb, 2));
        horizontal ? DrawGripColumns(canvas, Shrunk(thumb, 2)) : DrawGripRows(canvas, Shrunk(thumb, 2));
    }
    for (int end = 0; end < 2; ++end) {
        const Zone zone = horizontal ? (end == 0 ? kLeftArrowZone : kRightArrowZone) : (end == 0 ? kUpArrowZone : kDownArrowZone);
        const int32_t part = horizontal ? (end == 0 ? kLeftArrow : kRightArrow) : (end == 0 ? kUpArrow : kDownArrow);
        const CRect& button = zones_[zone];
        const bool pressed = activePart_ == part;
        pressed ? DrawPressedFrame(canvas, button) : DrawRaisedFrame(canvas, button);
        CRect face = Shrunk(button, 2);
        // The face moves one pixel down and right, from left + 3 to right - 1, leaving the three
        // upper-left lines and the single lower-right line of the pressed frame visible. The arrow
        // moves with it.
        if (pressed) face = CRect{face.left + 1, face.top + 1, face.right + 1, face.bottom + 1};
        USE(kLight);
        Fill(canvas, face);
        if (horizontal)
            end == 0 ? DrawArrowLeft(canvas, face) : DrawArrowRight(canvas, face);
        else
            end == 0 ? DrawArrowUp(canvas, face) : DrawArrowDown(canvas, face);
    }
}

void CScrollbar::Paint(CBitmapData* canvas, const CRect* clip) {
    if (canvas == nullptr || !canvas->HasPixels()) return;
    // A held page area shows grey until the release, whatever the clip.
    auto heldPage = [&](int32_t first, Zone a, Zone b, bool across) {
        // Adding i to first relies on the two page parts of one direction being neighbours in the
        // Part enum.
        for (int i = 0; i < 2; ++i) {
            const CRect& r = zones_[i == 0 ? a : b];
            bool open = across ? r.right > r.left : r.bottom > r.top;
            if (activePart_ == first + i && open) {
                canvas->SetColor(kHeldPageGrey, kHeldPageGrey, kHeldPageGrey, 255);
                Fill(canvas, r);
            }
        }
    };
    if (horizontalShown_) PaintBar(canvas, clip, true);
    // Comes after PaintBar, whose track fill would otherwise cover the grey.
    if (horizontalShown_) heldPage(kPageLeft, kPageLeftZone, kPageRightZone, true);
    if (verticalShown_) PaintBar(canvas, clip, false);
    if (verticalShown_) heldPage(kPageUp, kPageUpZone, kPageDownZone, false);
    if (horizontalShown_ && verticalShown_) {
        const CRect corner{zones_[kVBar].left, zones_[kHBar].top, zones_[kVBar].right, zones_[kHBar].bottom};
        // Returning is harmless only because the corner is the last thing drawn; anything added
        // below would be skipped with it.
        if (!Touches(corner, clip)) return;
        DrawSunkenEdge(canvas, corner);
        USE(kDark);
        Fill(canvas, Shrunk(corner, 1));
    }
}
