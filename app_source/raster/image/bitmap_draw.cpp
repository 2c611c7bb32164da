// Drawing a Bitmap element into another element's canvas: copied 1:1 at its transformed position,
// sampled through its transform, stretched, tiled, or shown zoomed in an editing view with a grid.

#include <cmath>
#include <vector>

#include "raster/image/bitmap.h"
#include "raster/image/bitmap_services.h"
#include "elements/scrollbar.h"
#include "platform/window.h"
#include "raster/working_rows.h"
#include "values/color_value.h"

namespace {

bool Empty(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Without a buffer both sizes are 0, so the result counts as Empty and callers stop there.
CRect CanvasRect(const CBitmap* b) { return CRect{0, 0, b->CanvasWidth(), b->CanvasHeight()}; }

CRect Moved(const CRect& r, int32_t dx, int32_t dy) {
    return CRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The target canvas within the clip; empty when nothing is left.
CRect RegionOf(CBitmap* target, const CRect* clip) {
    CRect region = CanvasRect(target);
    if (clip != nullptr && !region.Intersect(*clip))
        return CRect{0, 0, 0, 0};
    return region;
}

// A 16.16 position from a double, within what the sampler's 64-bit positions hold.
int64_t ToFixed(double v) {
    // One pixel is 65536 units, so 1.5 becomes 98304.
    double f = v * 65536.0;
    // Only NaN differs from itself, and converting it to an integer would be undefined.
    if (!(f == f))
        return 0;
    // The limit is under half of the 64-bit maximum of about 9.2e18, which leaves room for steps
    // to be added to a clamped position.
    if (f > 4.0e18)
        return int64_t{4000000000000000000};
    if (f < -4.0e18)
        return -int64_t{4000000000000000000};
    return static_cast<int64_t>(f);
}

// Sets the current colour that the next FillRect uses. A missing value, or one that is not a
// colour, gives a grey of the fallback level.
void SetColorFrom(CBitmapData* data, CUnit* color, uint8_t alpha, uint8_t fallback) {
    if (color != nullptr && color->IsColor()) {
        auto* c = static_cast<CColorValue*>(color);
        data->SetColor(c->red, c->green, c->blue, alpha);
    } else {
        data->SetColor(fallback, fallback, fallback, alpha);
    }
}

CUnit* PropertyOrNull(CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    return i >= 0 ? o->PropertyValue(i) : nullptr;
}

}  // namespace

// Clamped before narrowing, since a cast alone would turn 300 into 44 and -1 into 255.
uint8_t ElementOpacity(CImage* element) {
    int32_t a = element->GetAccumulatedAlpha255();
    return static_cast<uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
}

CRect CBitmap::GetLocalBounds(uint32_t flags) {
    if (HasSurface() || (flags & 0x80))
        return CanvasRect(this);
    return CImage::GetLocalBounds(flags);
}

// The offsets ox and oy are subtracted from the element's global position to reach target pixels.
// False means that nothing was drawn here, be it for a failed load, an empty overlap or no working
// rows.
bool CBitmap::DrawIntoCanvas(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) {
    if (!EnsureLoaded(false))
        return false;
    if (!HasSurface())
        return CImage::DrawIntoCanvas(target, clip, ox, oy, flags);
    // The matrix is refreshed before the transform test and the mapping below, which depend on it.
    UpdateMatrix();
    if (HasTransform())
        return DrawRotated(target, clip, ox, oy, (flags & kDrawTiled) != 0);
    CRect region = RegionOf(target, clip);
    if (Empty(region))
        return false;
    int32_t w = CanvasWidth(), h = CanvasHeight();
    CRect mapped;
    LocalRectToGlobal(mapped, CRect{0, 0, w, h}, true, true);
    // A 1:1 copy covers the canvas's own size from the mapped corner.
    mapped = CRect{mapped.left - ox, mapped.top - oy, mapped.left - ox + w, mapped.top - oy + h};
    CRect dst = mapped;
    if (!dst.Intersect(region) || Empty(dst))
        return false;
    if (!GrowWorkingRows(dst.Width()))
        return false;
    bool useKey = PrepareTransparency();
    // What the clip cut off on the left and top becomes the start within the source: with the
    // corner mapped to -10 and the region starting at 0, copying begins at source column 10.
    CopyRows(this, target, dst.left - mapped.left, dst.top - mapped.top, dst.left, dst.top, dst.Width(), dst.Height(),
             useKey, ElementOpacity(this));
    return true;
}

// Fills the transformed outline row by row: the corners are mapped to the target, each row's
// leftmost and rightmost edge crossings bound a run, and the run is sampled through the inverse
// transform.
bool CBitmap::DrawRotated(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, bool wrap) {
    CRect region = RegionOf(target, clip);
    if (Empty(region))
        return false;
    int32_t w = CanvasWidth(), h = CanvasHeight();
    CRect box;
    LocalRectToGlobal(box, CRect{0, 0, w, h}, true, true);
    box = Moved(box, -ox, -oy);
    if (!box.Intersect(region) || Empty(box))
        return false;
    if (!GrowWorkingRows(box.Width()))
        return false;
    bool useKey = PrepareTransparency();
    uint8_t opacity = ElementOpacity(this);
    double cx[4], cy[4];
    // The corners go round the outline, so each one and the next form an edge.
    const double corners[4][2] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    for (int i = 0; i < 4; ++i) {
        LocalToGlobal(cx[i], cy[i], corners[i][0], corners[i][1], true);
        cx[i] -= ox;
        cy[i] -= oy;
    }
    for (int32_t y = box.top; y < box.bottom; ++y) {
        double least = 0, most = 0;
        bool crossed = false;
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) % 4;
            // A level edge has no single crossing and would divide by zero below.
            if (cy[i] == cy[j])
                continue;
            double top = cy[i] < cy[j] ? cy[i] : cy[j];
            double bottom = cy[i] < cy[j] ? cy[j] : cy[i];
            // The lower end is left out, so a corner shared by two edges counts once on the way
            // down: with edges spanning 2 to 5 and 5 to 9, row 5 belongs to the second.
            if (y < top || y >= bottom)
                continue;
            // Interpolates along the edge: from (0, 0) to (10, 20), row 5 gives 2.5, cut to 2.
            double x = cx[i] == cx[j] ? cx[i] : std::trunc(cx[i] + (cx[i] - cx[j]) * (y - cy[i]) / (cy[i] - cy[j]));
            least = crossed && least < x ? least : x;
            most = crossed && most > x ? most : x;
            crossed = true;
        }
        if (!crossed)
            continue;
        // Clamped to the box while still a double, because a far-off crossing may not fit the
        // integer cast.
        double left = least < box.left ? box.left : (least > box.right ? box.right : least);
        double right = most < box.left ? box.left : (most > box.right ? box.right : most);
        int32_t l = static_cast<int32_t>(left), r = static_cast<int32_t>(right);
        if (l >= r)
            continue;
        double ua, va, ub, vb;
        // Two neighbouring target pixels are mapped back, and their difference is the constant
        // step for the row. The offsets taken off the corners are added again here.
        GlobalToLocal(ua, va, l + ox, y + oy, true);
        GlobalToLocal(ub, vb, l + ox + 1, y + oy, true);
        SampleSpan(this, target, l, y, r - l, ToFixed(ua), ToFixed(va), ToFixed(ub - ua), ToFixed(vb - va), 0, 0, useKey,
                   opacity, nullptr, wrap, ColorTint());
    }
    return true;
}

// Only the position is transformed; the pixels keep the source's own size. Rows pass through the
// working rows without key, mask, tint or element opacity.
bool CBitmap::DrawTransformed(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy) {
    CBitmapData* source = GetBitmapData();
    CBitmapData* canvas = target->GetBitmapData();
    if (source == nullptr || canvas == nullptr || !source->HasPixels() || !canvas->HasPixels())
        return false;
    CRect region = RegionOf(target, clip);
    if (Empty(region))
        return false;
    int32_t w = source->width, h = source->height;
    CRect mapped;
    LocalRectToGlobal(mapped, CRect{0, 0, w, h}, true, true);
    mapped = CRect{mapped.left - ox, mapped.top - oy, mapped.left - ox + w, mapped.top - oy + h};
    CRect dst = mapped;
    if (!dst.Intersect(region) || Empty(dst) || !GrowWorkingRows(dst.Width()))
        return false;
    for (int32_t y = dst.top; y < dst.bottom; ++y) {
        // Reset for each row, so that alpha left from the previous row cannot affect this one.
        std::fill(WorkingAlphaRow(), WorkingAlphaRow() + dst.Width(), uint8_t{255});
        source->ReadRow(source->PixelAddress(dst.left - mapped.left, y - mapped.top), dst.Width(), false);
        canvas->WriteSpanBlended(canvas->PixelAddress(dst.left, y), dst.Width());
    }
    return true;
}

void CBitmap::DrawStretched(CBitmap* target, const CRect* clip) {
    CRect region = RegionOf(target, clip);
    if (Empty(region) || !EnsureLoaded(false))
        return;
    // The scale comes from the whole target and the clip only limits what is written, so a partial
    // redraw lines up with a full one.
    DrawStretchedOver(target, CanvasRect(target), region);
}

// Target pixel i of the rectangle takes canvas pixel floor(i x canvas size / rectangle size). The
// sampler steps in 16.16 fixed point: a run starts from its exact position rounded up and steps by the
// rounded-up step until the rounding would carry it onto the next canvas pixel, where a new run starts.
// Every row has the same columns, so the runs are found once, against the exact column kept in whole
// numbers.
void CBitmap::DrawStretchedOver(CBitmap* target, const CRect& over, const CRect& area) {
    // Kept in 64 bits because the products of position and size below can exceed 32.
    int64_t w = CanvasWidth(), h = CanvasHeight();
    int64_t ow = over.Width(), oh = over.Height();
    CRect part = area;
    if (w <= 0 || h <= 0 || ow <= 0 || oh <= 0 || !part.Intersect(over) || Empty(part) ||
        !GrowWorkingRows(part.Width()))
        return;
    // Rounding down would fall just short of a boundary: 10 pixels over 30 give a step of 21845,
    // and three steps make 65535, still column 0. Rounded up, three steps of 21846 make 65538,
    // column 1.
    auto fixedCeil = [](int64_t n, int64_t d) { return (n * 65536 + d - 1) / d; };
    int64_t xStep = fixedCeil(w, ow);
    struct Run {
        int32_t x, count;
        int64_t from;
    };
    std::vector<Run> runs;
    // Column and rest are quotient and remainder of the exact position, with rest always below ow.
    int64_t column = (int64_t{part.left} - over.left) * w / ow;
    int64_t rest = (int64_t{part.left} - over.left) * w % ow;
    int64_t at = 0;
    for (int32_t x = part.left; x < part.right; ++x) {
        if (runs.empty() || (at >> 16) != column) {
            at = fixedCeil((int64_t{x} - over.left) * w, ow);
            runs.push_back(Run{x, 0, at});
        }
        ++runs.back().count;
        // The exact column advances alongside the rounded position. Both remainders are below ow,
        // so one carry is enough: 5 pixels over 3 give columns 0, 1 and 3.
        at += xStep;
        column += w / ow;
        rest += w % ow;
        if (rest >= ow) {
            rest -= ow;
            ++column;
        }
    }
    bool useKey = PrepareTransparency();
    uint8_t opacity = ElementOpacity(this);
    for (int32_t y = part.top; y < part.bottom; ++y) {
        // Constant along the row, so the runs found once serve every row.
        int64_t sourceY = fixedCeil((int64_t{y} - over.top) * h, oh);
        for (const Run& r : runs)
            SampleSpan(this, target, r.x, y, r.count, r.from, sourceY, xStep, 0, 0, 0, useKey, opacity, nullptr, false,
                       nullptr);
    }
}

// Tiles the whole canvas or, when an enabled scroll bar has larger limits, that larger area.
void CBitmap::DrawTiled(CBitmap* target, const CRect* clip) {
    if (!EnsureLoaded(false))
        return;
    int32_t w = CanvasWidth(), h = CanvasHeight();
    if (w <= 0 || h <= 0)
        return;
    int32_t areaWidth = target->CanvasWidth(), areaHeight = target->CanvasHeight();
    if (CScrollbar* bars = target->GetScrollbar(); bars != nullptr && bars->IsEnabled()) {
        areaWidth = bars->GetLimitX() > areaWidth ? bars->GetLimitX() : areaWidth;
        areaHeight = bars->GetLimitY() > areaHeight ? bars->GetLimitY() : areaHeight;
    }
    if (areaWidth <= 0 || areaHeight <= 0)
        return;
    int32_t sx = target->GetScrollX(), sy = target->GetScrollY();
    // The element is placed over each tile in turn and keeps the last tile's place.
    int32_t lastX = (areaWidth - 1) / w * w, lastY = (areaHeight - 1) / h * h;
    // The first tile's place gives the corner from which all the others are counted.
    SetBounds(0, 0, w, h);
    UpdateMatrix();
    if (!HasTransform()) {
        // Plain copies: the tiles are drawn row by row across the target, each row of each tile by the
        // copy a tile's own drawing makes.
        CRect first;
        LocalRectToGlobal(first, CRect{0, 0, w, h}, true, true);
        int64_t left = int64_t{first.left} - sx, top = int64_t{first.top} - sy;
        CRect region = RegionOf(target, clip);
        // The covered part runs from the first tile's corner to the last tile's far edge, cut to
        // the region. Starting no earlier than the corner keeps the remainders below from going
        // negative.
        int64_t coveredLeft = left > region.left ? left : region.left;
        int64_t coveredTop = top > region.top ? top : region.top;
        int64_t coveredRight = left + lastX + w < region.right ? left + lastX + w : region.right;
        int64_t coveredBottom = top + lastY + h < region.bottom ? top + lastY + h : region.bottom;
        if (coveredLeft < coveredRight && coveredTop < coveredBottom && GrowWorkingRows(w)) {
            bool useKey = PrepareTransparency();
            uint8_t opacity = ElementOpacity(this);
            for (int64_t ty = coveredTop; ty < coveredBottom; ++ty) {
                int32_t sourceY = static_cast<int32_t>((ty - top) % h);
                for (int64_t tx = coveredLeft; tx < coveredRight;) {
                    int32_t sourceX = static_cast<int32_t>((tx - left) % w);
                    // A piece ends at the tile's edge or at the covered edge, whichever comes
                    // first: with tiles 100 wide, a position 130 from the left starts at source
                    // column 30 and takes up to 70 pixels.
                    int64_t n = w - sourceX < coveredRight - tx ? w - sourceX : coveredRight - tx;
                    CopyRows(this, target, sourceX, sourceY, static_cast<int32_t>(tx), static_cast<int32_t>(ty),
                             static_cast<int32_t>(n), 1, useKey, opacity);
                    tx += n;
                }
            }
        }
        // Leaves the element where the tile-by-tile loop below would: an area 250 wide with tiles
        // of 100 ends at 200.
        SetBounds(lastX, lastY, w, h);
        UpdateMatrix();
        return;
    }
    // With a transform each tile is drawn on its own, and kDrawTiled makes DrawRotated sample with
    // wrapping on.
    for (int32_t y = 0; y < areaHeight; y += h)
        for (int32_t x = 0; x < areaWidth; x += w) {
            SetBounds(x, y, w, h);
            UpdateMatrix();
            DrawIntoCanvas(target, clip, sx, sy, kDrawTiled);
        }
}

// Lines start one spacing in from the canvas edge, and a spacing under 4 draws none. With spacing
// 10 and offset 25 the candidates are -15, -5, 5 and so on; those outside the clip are skipped.
void CBitmap::DrawGrid(CBitmap* target, const CRect& clip, const CRect& extent, int32_t ox, int32_t oy) {
    int32_t g = GetGridWidth();
    CBitmapData* canvas = target->GetBitmapData();
    if (g < 4 || canvas == nullptr)
        return;
    SetColorFrom(canvas, PropertyOrNull(this, "grid_color"), 255, 220);
    int32_t w = CanvasWidth(), h = CanvasHeight();
    for (int64_t x = int64_t{g} - ox; x < int64_t{w} - ox; x += g)
        if (clip.left <= x && x < clip.right)
            canvas->FillRect(CRect{int32_t(x), extent.top, int32_t(x) + 1, extent.bottom});
    for (int64_t y = int64_t{g} - oy; y < int64_t{h} - oy; y += g)
        if (clip.top <= y && y < clip.bottom)
            canvas->FillRect(CRect{extent.left, int32_t(y), extent.right, int32_t(y) + 1});
}

// Copies the area common to both canvases from their top left corners. The key is off and coverage
// full, but CopyRows still applies the element's mask and tint.
void CBitmap::CopyPixelsTo(CBitmap* target) {
    int32_t w = CanvasWidth() < target->CanvasWidth() ? CanvasWidth() : target->CanvasWidth();
    int32_t h = CanvasHeight() < target->CanvasHeight() ? CanvasHeight() : target->CanvasHeight();
    if (w <= 0 || h <= 0 || !GrowWorkingRows(w))
        return;
    CopyRows(this, target, 0, 0, 0, 0, w, h, false, 255);
}

namespace {

// The scroll bars, handles and window of a view after it was drawn.
void FinishView(CBitmap* shown, CBitmap* viewer, const CRect& area, bool updateNow, bool handles) {
    // Scroll bars and handles go over the finished picture, and the window is told last so that it
    // shows them too.
    if (CScrollbar* bars = viewer->GetScrollbar(); bars != nullptr && bars->IsEnabled())
        bars->Paint(viewer->GetBitmapData(), &area);
    if (handles && BitmapServices().drawHandles != nullptr)
        BitmapServices().drawHandles(viewer);
    (void)shown;
    // A viewer without a window is complete once its canvas is drawn.
    auto* w = static_cast<CPlatformWindow*>(viewer->Side().window);
    if (w == nullptr)
        return;
    InvalidateWindowArea(w, area.left, area.top, area.right, area.bottom);
    if (updateNow)
        UpdateWindowNow(w);
}

// The viewer canvas within the rectangle (given in viewer coordinates moved by the scroll offset).
CRect ViewArea(CBitmap* viewer, const CRect& rect, int32_t sx, int32_t sy) {
    // The canvas is moved into scrolled coordinates for the comparison and back again: 200 wide at
    // scroll 50 it spans 50 to 250, so a rectangle from 0 to 100 leaves 50 to 100, returned as 0
    // to 50.
    CRect view = Moved(CanvasRect(viewer), sx, sy);
    if (!view.Intersect(rect) || Empty(view))
        return CRect{0, 0, 0, 0};
    return Moved(view, -sx, -sy);
}

}  // namespace

void CBitmap::UpdateView(CBitmap* viewer, const CRect& rect, bool updateNow, bool handles, bool inCanvas) {
    if (!EnsureLoaded(false))
        return;
    if (zoomCode != kZoomNormal) {
        DrawZoomedView(viewer, rect, updateNow, handles, inCanvas);
        return;
    }
    int32_t sx = viewer->GetScrollX(), sy = viewer->GetScrollY();
    CRect view = ViewArea(viewer, rect, sx, sy);
    if (Empty(view))
        return;
    CRect canvasArea = Moved(CanvasRect(this), -sx, -sy);
    // Narrowed to the picture for copying, while view stays whole so that FinishView also
    // refreshes the part beside the picture.
    CRect area = view;
    CBitmapData* source = GetBitmapData();
    CBitmapData* canvas = viewer->GetBitmapData();
    if (area.Intersect(canvasArea) && !Empty(area) && source != nullptr && canvas != nullptr &&
        GrowWorkingRows(area.Width())) {
        // Pixels with alpha need a fresh background, or the viewer's previous contents could show
        // through.
        if (source->format == kPixelBgra) {
            SetColorFrom(canvas, PropertyOrNull(this, "background_color"), 255, 255);
            canvas->FillRect(area);
        }
        // Adding the scroll offset turns viewer positions into canvas positions. The key is off,
        // so key-coloured pixels stay visible while editing.
        CopyRows(this, viewer, area.left + sx, area.top + sy, area.left, area.top, area.Width(), area.Height(), false,
                 255);
        if (GetGridMode() == 1)
            DrawGrid(viewer, area, canvasArea, sx, sy);
    }
    FinishView(this, viewer, view, updateNow, handles);
}

// With inCanvas the rectangle is in canvas pixels and is scaled first, rounded outwards to include
// partly touched pixels: at zoom 1.5, 3 to 5 becomes 4 to 8. Otherwise it is already in zoomed
// coordinates.
void CBitmap::DrawZoomedView(CBitmap* viewer, const CRect& rect, bool updateNow, bool handles, bool inCanvas) {
    double zx = GetZoomX(), zy = GetZoomY();
    int32_t zoomedWidth = static_cast<int32_t>(CanvasWidth() * zx);
    int32_t zoomedHeight = static_cast<int32_t>(CanvasHeight() * zy);
    int32_t sx = viewer->GetScrollX(), sy = viewer->GetScrollY();
    CRect clip = rect;
    if (inCanvas)
        clip = CRect{static_cast<int32_t>(std::floor(rect.left * zx)), static_cast<int32_t>(std::floor(rect.top * zy)),
                     static_cast<int32_t>(std::ceil(rect.right * zx)), static_cast<int32_t>(std::ceil(rect.bottom * zy))};
    CRect view = ViewArea(viewer, clip, sx, sy);
    if (Empty(view))
        return;
    CRect image = CRect{-sx, -sy, zoomedWidth - sx, zoomedHeight - sy};
    CRect area = view;
    CBitmapData* source = GetBitmapData();
    CBitmapData* canvas = viewer->GetBitmapData();
    // The zoom must be positive because the sampling divides by it.
    if (area.Intersect(image) && !Empty(area) && source != nullptr && canvas != nullptr && zx > 0 && zy > 0 &&
        GrowWorkingRows(area.Width())) {
        if (source->format == kPixelBgra) {
            SetColorFrom(canvas, PropertyOrNull(this, "background_color"), 255, 255);
            canvas->FillRect(area);
        }
        // Each viewer pixel advances 1 / zoom canvas pixels: at zoom 4 the step is 16384, so four
        // viewer pixels show one canvas pixel.
        for (int32_t y = area.top; y < area.bottom; ++y)
            SampleSpan(this, viewer, area.left, y, area.Width(), ToFixed((area.left + sx) / zx), ToFixed((y + sy) / zy),
                       ToFixed(1 / zx), 0, 0, 0, false, 255, nullptr, false, nullptr);
        int32_t mode = GetGridMode();
        // In mode 0 a zoom above 3 on either axis gives a line at every canvas pixel. The test
        // below still wants more than 3 viewer pixels between lines on both axes, so zoom 4 by 2
        // shows none.
        double spacing = mode == 0 && (zx > 3 || zy > 3) ? 1 : GetGridWidth();
        double gx = spacing * zx, gy = spacing * zy;
        if ((mode != 0 || spacing == 1) && gx > 3 && gy > 3) {
            SetColorFrom(canvas, PropertyOrNull(this, "grid_color"), 255, 220);
            // The position stays fractional so that rounding does not build up: a spacing of 3.5
            // at scroll 0 draws at 3, 7 and 10.
            for (double x = gx - sx; x < zoomedWidth - sx; x += gx) {
                int32_t lx = static_cast<int32_t>(x);
                if (area.left <= lx && lx < area.right)
                    canvas->FillRect(CRect{lx, area.top, lx + 1, area.bottom});
            }
            for (double y = gy - sy; y < zoomedHeight - sy; y += gy) {
                int32_t ly = static_cast<int32_t>(y);
                if (area.top <= ly && ly < area.bottom)
                    canvas->FillRect(CRect{area.left, ly, area.right, ly + 1});
            }
        }
    }
    FinishView(this, viewer, view, updateNow, handles);
}
