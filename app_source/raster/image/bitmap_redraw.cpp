// Redraw and invalidation: requests travel up from a changed element to the element that owns the
// canvas it is drawn in; that element collects dirty rectangles and renders them in idle time, then
// passes the change on to its window, its view and the canvas it is shown in.

#include <cstring>

#include "raster/image/bitmap.h"
#include "elements/pending_jobs.h"
#include "elements/scrollbar.h"
#include "object/passes.h"
#include "platform/window.h"
#include "raster/working_rows.h"

namespace {

bool Empty(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }

CImage* ImageOf(CObject* object) { return object != nullptr ? dynamic_cast<CImage*>(object) : nullptr; }

// The element a property holds, or null.
CImage* ImageProperty(CObject* o, const char* name) {
    int32_t i = o->FindProperty(name);
    CUnit* v = i >= 0 ? o->PropertyValue(i) : nullptr;
    return v != nullptr && v->IsObject() ? ImageOf(static_cast<CObject*>(v)) : nullptr;
}

}  // namespace

// ---- bitmaps with a canvas of their own ----

void CBitmap::Redraw(bool flag) {
    if (!HasSurface()) {
        CImage::Redraw(flag);
        return;
    }
    if (flag) {
        // Its pixels changed in place: a cached drawing of it is stale, as are the caches of the
        // elements it is drawn in. The canvas itself needs no rendering.
        appearanceChanged = 1;
        CObject::Redraw(true);
        return;
    }
    AddDirtyRect(CRect{0, 0, CanvasWidth(), CanvasHeight()}, 0);
    if (!IsRunMode())
        AddPendingJob(this);
}

void CBitmap::InvalidateRect(const CRect& rect, bool transformed) {
    if (!HasSurface()) {
        CImage::InvalidateRect(rect, transformed);
        return;
    }
    AddDirtyRect(rect, 1);
    if (!IsRunMode())
        AddPendingJob(this);
}

void CBitmap::AddDirtyRect(const CRect& rect, uint8_t flag) {
    dirtyRects.push_back(rect);
    dirtyFlags.push_back(flag);
}

void CBitmap::SetOwners(CObject* newCanvasOwner, CObject* newOwner, CImage* sprite, CImage* parent) {
    if (!HasSurface()) {
        CImage::SetOwners(newCanvasOwner, newOwner, sprite, parent);
        return;
    }
    if (spriteAncestor != sprite || transformParent != parent)
        NoteElementLinkChange();
    canvasOwner = newCanvasOwner;
    owner = newOwner;
    spriteAncestor = sprite;
    transformParent = parent;
    PassOwnersToChildren(this, this, this, nullptr, nullptr);
}

namespace {

// Merges the rectangles from the last to the first: each grown by a pixel joins the nearest earlier
// one it meets; then all are clipped to the canvas.
void MergeDirty(std::vector<CRect>& rects, int32_t width, int32_t height) {
    for (size_t i = rects.size(); i-- > 0;) {
        if (Empty(rects[i])) {
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        CRect grown{rects[i].left - 1, rects[i].top - 1, rects[i].right + 1, rects[i].bottom + 1};
        rects[i] = grown;
        for (size_t j = i; j-- > 0;) {
            if (Empty(rects[j]) || !rects[j].Intersects(grown))
                continue;
            rects[j].Union(grown);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    for (size_t i = rects.size(); i-- > 0;)
        if (!rects[i].ClipTo(width, height) || Empty(rects[i]))
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

bool CBitmap::Render(uint32_t flags) {
    if (!HasSurface())
        return CImage::Render(flags);
    RemovePendingJob(this);
    if (dirtyRects.empty())
        return false;
    CArray::EnsureLoaded(false);
    CBitmapData* data = GetBitmapData();
    // A canvas that cannot be made draws nothing.
    if (data == nullptr || !EnsureLoaded(false) || !data->HasPixels()) {
        dirtyRects.clear();
        dirtyFlags.clear();
        return false;
    }
    int32_t width = data->width, height = data->height;
    if (data->bytesPerPixel < 3)
        UpdateAutoPalette(false);
    int32_t sx = GetScrollX(), sy = GetScrollY();
    std::vector<CRect> rects;
    for (size_t i = 0; i < dirtyRects.size(); ++i) {
        CRect r = dirtyRects[i];
        if (dirtyFlags[i] == 1)
            r = CRect{r.left - sx, r.top - sy, r.right - sx, r.bottom - sy};
        rects.push_back(r);
    }
    dirtyRects.clear();
    dirtyFlags.clear();
    MergeDirty(rects, width, height);

    CImage* background = GetBooleanProperty("background_bitmap_on") ? ImageProperty(this, "background_bitmap") : nullptr;
    const char* mode = GetTextProperty("background_bitmap_mode");
    int32_t gridMode = GetGridMode();
    for (const CRect& r : rects) {
        if (IsBackgroundColorOn()) {
            data->SetColor(GetBackgroundRed(), GetBackgroundGreen(), GetBackgroundBlue(), 0);
            data->FillRect(r);
        }
        if (background != nullptr && background != this && mode != nullptr) {
            CBitmap* tile = AsBitmap(background);
            if (std::strcmp(mode, "single") == 0)
                background->DrawIntoCanvas(this, &r, sx, sy, 0);
            else if (std::strcmp(mode, "center") == 0)
                background->DrawIntoCanvas(this, &r, 0, 0, 0);
            else if (std::strcmp(mode, "stretch") == 0 && tile != nullptr)
                tile->DrawStretched(this, &r);
            else if (std::strcmp(mode, "tile") == 0 && tile != nullptr)
                tile->DrawTiled(this, &r);
        }
        if (gridMode == 2)
            DrawGrid(this, r, CRect{0, 0, width, height}, sx, sy);
    }
    PrepareItems();
    PassOwnersToChildren(this, this, this, nullptr, nullptr);
    CImage* overlay = ImageProperty(this, "window_event");
    for (const CRect& r : rects) {
        CDrawArgs args;
        args.target = this;
        args.clip = &r;
        args.x = sx;
        args.y = sy;
        if (CArray::Draw(&args, 0))
            histogramValid = false;
        if (overlay != nullptr && overlay != this)
            overlay->DrawIntoCanvas(this, &r, sx, sy, 0);
    }
    if (CScrollbar* bars = GetScrollbar(); bars != nullptr && bars->IsEnabled())
        for (const CRect& r : rects)
            bars->Paint(GetBitmapData(), &r);
    if (!(flags & kRenderNoWindows))
        for (const CRect& r : rects)
            InvalidateCanvasRect(r, flags);
    return true;
}

void CBitmap::InvalidateCanvasRect(const CRect& rect, uint32_t flags) {
    if (CBitmap* viewer = AsBitmap(Side().viewObject); viewer != nullptr && viewer != this)
        UpdateView(viewer, rect, (flags & kRenderNow) != 0, true, true);
    auto* w = static_cast<CPlatformWindow*>(Side().window);
    if (w != nullptr)
        InvalidateWindowArea(w, rect.left, rect.top, rect.right, rect.bottom);
    if (HasParents() && IsVisible() && !(flags & kRenderNotParent)) {
        UpdateOwnerLinks();
        CImage::InvalidateRect(rect, true);
    }
    if (flags & kRenderNow) {
        if (w != nullptr)
            UpdateWindowNow(w);
        if (HasParents() && IsVisible())
            CObject::Render(kRenderNow);
    }
}
