// The cached drawing of elements: an element with bitmap filters, a colour transform that is not
// neutral or the cache-as-bitmap setting draws itself into a 32-bit cache Bitmap, the colour transform
// and the filters are applied to the cache, and the cache is blended into the target. The cache is
// rebuilt only after a redraw of the element has marked its appearance changed.

#include "object/passes.h"
#include "object/property_flags.h"
#include "raster/bitmap_filter.h"
#include "raster/image/bitmap.h"
#include "values/color_transform.h"

namespace {

// The largest cache side.
constexpr int32_t kMaxCacheSide = 2880;

bool Empty(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

void CImage::RenderFilters(CBitmap* cache) {
    CBitmapData* canvas = cache != nullptr ? cache->GetBitmapData() : nullptr;
    if (canvas == nullptr || !canvas->HasPixels())
        return;
    CColorTransform* transform = GetColorTransform();
    if (transform != nullptr && transform->IsNotIdentity())
        canvas->ApplyColorTransform(*transform, nullptr);
    CArray* filters = MadeFilters();
    for (int32_t i = 0; filters != nullptr && i < filters->Count(); ++i)
        if (CBitmapFilter* filter = AsBitmapFilter(filters->ItemAt(i)))
            filter->Apply(canvas, canvas, nullptr, 0, 0);
}

void CImage::DropCachedBitmap() {
    int32_t index = PropertyIndexOf(kImageBitmapCache);
    if (index >= 0 && AsBitmap(PropertyValue(index)) != nullptr)
        SetPropertyIndex(index, GetNullUnit(), kSetQuiet, nullptr);
}

CBitmap* CImage::GetCachedBitmap(const CRect* rect) {
    if (!NeedsBitmapCache() ||
        (rect != nullptr && (int64_t{rect->right} - rect->left > kMaxCacheSide ||
                             int64_t{rect->bottom} - rect->top > kMaxCacheSide))) {
        DropCachedBitmap();
        return nullptr;
    }
    CBitmap* cache = AsBitmap(PropertyUnit(kImageBitmapCache));
    if (rect == nullptr)
        return cache;
    int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (cache == nullptr) {
        CBitmap* made = new CBitmap(1);
        AddReference(made);
        bool ok = made->SetBitmapSize(w, h, kPixelBgra) && made->AllocateBitmap();
        int32_t index = PropertyIndexOf(kImageBitmapCache);
        if (ok && index >= 0 && SetPropertyIndex(index, made, kSetQuiet, nullptr))
            cache = made;
        ReleaseReference(made);
        if (cache == nullptr)
            return nullptr;
    } else if (!cache->ResizeBitmap(w, h, kPixelBgra)) {
        DropCachedBitmap();
        return nullptr;
    }
    CBitmapData* canvas = cache->GetBitmapData();
    if (canvas == nullptr || !canvas->HasPixels() || canvas->format != kPixelBgra) {
        DropCachedBitmap();
        return nullptr;
    }
    canvas->FillArgb(0xFFFFFF, 0, true);  // transparent white
    return cache;
}

bool CImage::DrawCached(CBitmap* target, const CRect* clip, int32_t ox, int32_t oy, uint32_t flags) {
    if (flags != 0)
        return DrawIntoCanvas(target, clip, ox, oy, flags);
    if (!NeedsBitmapCache()) {
        // An element that stopped needing its cache lets it go.
        DropCachedBitmap();
        return DrawIntoCanvas(target, clip, ox, oy, flags);
    }
    CBitmap* cache = AsBitmap(PropertyUnit(kImageBitmapCache));
    if (appearanceChanged || cache == nullptr) {
        CRect r = GetWindowBounds(98);
        if (Empty(r))
            return DrawIntoCanvas(target, clip, ox, oy, flags);
        GrowBoundsByFilters(r);
        cache = GetCachedBitmap(&r);
        if (cache == nullptr)
            return DrawIntoCanvas(target, clip, ox, oy, flags);
        Rare().cacheOriginX = r.left;
        Rare().cacheOriginY = r.top;
        DrawIntoCanvas(cache, nullptr, r.left, r.top, flags);
        RenderFilters(cache);
        appearanceChanged = 0;
    }
    const CImageRare& rare = Rare();
    return cache->DrawTransformed(target, clip, static_cast<int32_t>(int64_t{ox} - rare.cacheOriginX),
                                  static_cast<int32_t>(int64_t{oy} - rare.cacheOriginY));
}

bool CImage::HasCachedDrawing() const {
    CImage* self = const_cast<CImage*>(this);
    return self->NeedsBitmapCache() || AsBitmap(PropertyUnit(kImageBitmapCache)) != nullptr;
}

bool CImage::DrawCached(CDrawArgs* args, uint32_t flags) {
    return DrawCached(static_cast<CBitmap*>(args->target), static_cast<const CRect*>(args->clip), args->x, args->y,
                      flags);
}
