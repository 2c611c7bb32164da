// The Bitmap element's canvas: access to its BitmapData, the requested geometry, runs on the element's
// canvas, the transparency key and the copies between element canvases.

#include <cstring>

#include "core/pool_alloc.h"
#include "raster/image/bitmap.h"
#include "object/property_flags.h"
#include "raster/pixel_math.h"
#include "values/value_units.h"

namespace {

// Ties a Bitmap element to its pixel buffer, which it keeps as a property named bitmapData and
// looks up again on every use. Size and allocation calls are passed on to that buffer and report
// false when there is none. Width, height and depth set as properties are first stored as a
// request beside the current geometry. The copies between elements collect key, mask and tint from
// the source element and hand them with both buffers to shared row routines, which need pixels on
// both sides.
int32_t g_bitmapDataIndex = -1;

// The pointer is taken by reference and ends up null, so a second call does nothing. The byte
// count must be the one the block was allocated with.
template <class T>
void FreeBlock(T*& block, int32_t bytes) {
    if (block != nullptr)
        PoolFree(block, bytes);
    block = nullptr;
}

}  // namespace

// One remembered index serves all Bitmap elements and changes only when a lookup succeeds. The
// type id is checked before the cast, so a property holding another kind of value gives null.
CBitmapData* CBitmap::GetBitmapData() const {
    int32_t i = KeptPropertyIndex(this, g_bitmapDataIndex, "bitmapData");
    if (i < 0)
        return nullptr;
    g_bitmapDataIndex = i;
    CUnit* v = PropertyValue(i);
    return v != nullptr && v->GetTypeId() == kBitmapDataTypeId ? static_cast<CBitmapData*>(v) : nullptr;
}

// The property flags are passed only when the property is first created by name; later calls
// replace the value at its index.
void CBitmap::SetBitmapData(CBitmap* element, CBitmapData* data) {
    int32_t i = KeptPropertyIndex(element, g_bitmapDataIndex, "bitmapData");
    if (i < 0)
        element->SetPropertyUnit("bitmapData", data, kPropTyped | kPropSharedOnClone, nullptr);
    else
        element->SetPropertyIndex(i, data, 0, nullptr);
}

// Passes on the buffer pointer itself and makes no clone here. Without a buffer, the other element
// keeps what it had.
void CBitmap::ShareBitmapData(CBitmap* other) {
    if (CBitmapData* data = GetBitmapData())
        SetBitmapData(other, data);
}

bool CBitmap::HasPixels() const {
    CBitmapData* data = GetBitmapData();
    return data != nullptr && data->HasPixels();
}

int32_t CBitmap::CanvasWidth() const {
    CBitmapData* data = GetBitmapData();
    return data != nullptr ? data->width : 0;
}

int32_t CBitmap::CanvasHeight() const {
    CBitmapData* data = GetBitmapData();
    return data != nullptr ? data->height : 0;
}

bool CBitmap::AllocateBitmapHeader(bool packed) {
    CBitmapData* data = GetBitmapData();
    return data != nullptr && data->AllocateHeader(packed);
}

bool CBitmap::SetBitmapSize(int32_t width, int32_t height, PixelFormat format) {
    CBitmapData* data = GetBitmapData();
    return data != nullptr && data->SetSize(width, height, format);
}

bool CBitmap::CreateBitmapSection() {
    CBitmapData* data = GetBitmapData();
    return data != nullptr && data->CreateDibSection();
}

bool CBitmap::AllocatePalette() {
    CBitmapData* data = GetBitmapData();
    return data != nullptr && data->AllocatePalette();
}

bool CBitmap::AllocateBitmap() {
    CBitmapData* data = GetBitmapData();
    return data != nullptr && data->AllocatePixels();
}

bool CBitmap::ResizeBitmap(int32_t width, int32_t height, PixelFormat format) {
    CBitmapData* data = GetBitmapData();
    return data != nullptr && data->Resize(width, height, format, false);
}

void CBitmap::ReleasePaletteTables() {
    FreeBlock(paletteIndexMap, 256);
    FreeBlock(paletteWordMap, 512);
    FreeBlock(savedPalette, kPaletteBytes);
    paletteMapValid = false;
    FreeColorCounts();
}

// The palette tables go even when there is no buffer. The copy has to come before the swap,
// because the swap may drop the element's hold on the old buffer.
void CBitmap::ResetBitmap() {
    ReleasePaletteTables();
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return;
    CBitmapData* fresh = NewBitmapData();
    data->CopyTo(fresh, 8);
    SetBitmapData(this, fresh);
}

// Makes n zeroed four-byte counters when a table of that length is already there: for n = 256 it
// clears 1024 bytes and keeps the block. Another length frees the old table first, so a failed
// allocation leaves no table and a count of 0.
bool CBitmap::AllocateColorCounts(int32_t n) {
    if (histogram != nullptr && histogramCount == n) {
        std::memset(histogram, 0, static_cast<size_t>(n) * 4);
        return true;
    }
    FreeColorCounts();
    int size = n * 4;
    histogram = static_cast<int32_t*>(PoolAlloc(size, true));
    if (histogram == nullptr)
        return false;
    // Recorded only once the block exists, because FreeColorCounts works out the block's size from
    // it.
    histogramCount = n;
    return true;
}

void CBitmap::FreeColorCounts() {
    if (histogram != nullptr)
        PoolFree(histogram, histogramCount * 4);
    histogram = nullptr;
    histogramCount = 0;
    histogramValid = false;
}

// ---- the requested geometry ----

namespace {

enum class Geometry { kNone, kWidth, kHeight, kDepth };

Geometry GeometryName(const char* name) {
    if (std::strcmp(name, "bitmap_width") == 0)
        return Geometry::kWidth;
    if (std::strcmp(name, "bitmap_height") == 0)
        return Geometry::kHeight;
    if (std::strcmp(name, "color_depth") == 0)
        return Geometry::kDepth;
    return Geometry::kNone;
}

}  // namespace

// A pending request is reported ahead of the real geometry: after bitmap_width is set to 200 on a
// canvas 100 wide that has pixels, this gives 200 while CanvasWidth still gives 100. The
// color_depth value counts bytes per pixel.
CUnit* CBitmap::GetProperty(const char* name, CScriptContext* ctx) {
    Geometry g = GeometryName(name);
    CBitmapData* data = g != Geometry::kNone ? GetBitmapData() : nullptr;
    if (data == nullptr)
        return CImage::GetProperty(name, ctx);
    switch (g) {
        case Geometry::kWidth: return NewIntegerUnit(data->hasRequest ? data->requestedWidth : data->width);
        case Geometry::kHeight: return NewIntegerUnit(data->hasRequest ? data->requestedHeight : data->height);
        default: return NewIntegerUnit(data->hasRequest ? data->requestedBytesPerPixel : data->bytesPerPixel);
    }
}

int32_t CBitmap::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    Geometry g = GeometryName(name);
    CBitmapData* data = g != Geometry::kNone ? GetBitmapData() : nullptr;
    if (data == nullptr)
        return CImage::SetProperty(name, value, setFlags, ctx);
    // The geometry waits for the next allocation from the properties, so pixels that exist are never
    // addressed past their memory; a canvas without pixels takes it at once.
    if (!data->hasRequest) {
        // The first request copies all three current values, so those not set stay as they are:
        // setting width 200 on a 100 x 50 canvas requests 200 x 50 at the same depth.
        data->requestedWidth = data->width;
        data->requestedHeight = data->height;
        data->requestedBytesPerPixel = data->bytesPerPixel;
        data->hasRequest = true;
    }
    int32_t v = value != nullptr ? value->AsInteger(ctx) : 0;
    int32_t& requested = g == Geometry::kWidth    ? data->requestedWidth
                         : g == Geometry::kHeight ? data->requestedHeight
                                                  : data->requestedBytesPerPixel;
    requested = v;
    if (!data->HasPixels()) {
        int32_t& current = g == Geometry::kWidth ? data->width : g == Geometry::kHeight ? data->height : data->bytesPerPixel;
        current = v;
    }
    data->sizeChanged = true;
    SetModified(this);
    return -1;
}

// ---- runs on the element's canvas ----

void CBitmap::BlendRow(int32_t x, int32_t y, int32_t n, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr || n <= 0)
        return;
    if (data->format != kPixelBgr) {
        data->SetColor(r, g, b, a);
        data->BlendSpan(x, y, n);
        return;
    }
    // Only the start of the run is looked up. The code below writes n pixels of three bytes from
    // there, so the caller must keep the run within the row.
    uint8_t* p = data->SeekPixel(x, y);
    if (p == nullptr)
        return;
    if (a == 255) {
        Fill24(p, b, g, r, n);
        return;
    }
    // The colour's share is the same for every pixel and is worked out once; the table row for 255
    // - a gives what remains of the old pixel. With a = 128, red 200 over 100 comes to about 100 +
    // 50 = 150.
    uint8_t sr = AlphaScale(a, r), sg = AlphaScale(a, g), sb = AlphaScale(a, b);
    const uint8_t* keep = g_alphaTables.product[255 - a];
    for (int32_t i = 0; i < n; ++i, p += 3) {
        p[0] = static_cast<uint8_t>(sb + keep[p[0]]);
        p[1] = static_cast<uint8_t>(sg + keep[p[1]]);
        p[2] = static_cast<uint8_t>(sr + keep[p[2]]);
    }
}

// Tests the pixel at the buffer's cursor, which must have been placed beforehand. Indexed pixels
// compare by palette index, the others as a 15-bit colour word, so several 24-bit colours can
// match one key.
bool CBitmap::IsKeyPixel() {
    CBitmapData* data = GetBitmapData();
    if (transparencyMode == kTransparencyOff || data == nullptr || data->cursor == nullptr)
        return false;
    const uint8_t* p = data->cursor;
    uint16_t word;
    switch (data->format) {
        case kPixelIndexed: return p[0] == keyIndex;
        // Copied bytewise because the cursor need not be aligned for a 16-bit read.
        case kPixel555: std::memcpy(&word, p, 2); return word == keyWord;
        case kPixelBgr:
        case kPixelBgra: return Pack555(p[2], p[1], p[0]) == keyWord;
        case kPixelRgb: return Pack555(p[0], p[1], p[2]) == keyWord;
        case kPixel565: std::memcpy(&word, p, 2); return Rgb565To555(word) == keyWord;
        default: return false;
    }
}

// Draws four strips one pixel thick in the buffer's current colour, all inside the rectangle.
// Right and bottom are exclusive: for 0, 0, 10, 5 the last column is 9 and the last row 4.
void CBitmap::FrameRect(const CRect& r) {
    CBitmapData* data = GetBitmapData();
    if (data == nullptr)
        return;
    data->FillRect(CRect{r.left, r.top, r.right, r.top + 1});
    data->FillRect(CRect{r.left, r.top, r.left + 1, r.bottom});
    data->FillRect(CRect{r.left, r.bottom - 1, r.right, r.bottom});
    data->FillRect(CRect{r.right - 1, r.top, r.right, r.bottom});
}

// ---- the key and the copies ----

bool CBitmap::PrepareTransparency() {
    GetTransparencyMode();
    CBitmapData* data = GetBitmapData();
    // Drawing code passes this result on as useKey, so it has to run before CopyRows or
    // SampleSpan.
    return data != nullptr && PrepareCanvasKey(*this, data);
}

void CBitmap::CopyRows(CBitmap* source, CBitmap* target, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t w,
                       int32_t h, bool useKey, uint8_t coverage) {
    CBitmapData* from = source->GetBitmapData();
    CBitmapData* to = target->GetBitmapData();
    if (from == nullptr || to == nullptr || !from->HasPixels() || !to->HasPixels())
        return;
    // The style only points at this local object, so neither may be kept after the call.
    CElementMaskRuns mask(source->MaskLink());
    CSourceStyle style;
    style.key = source;
    style.mask = source->MaskLink() != nullptr ? &mask : nullptr;
    style.colorAdjust = source->ColorTint();
    CopyCanvasRows(from, to, style, sx, sy, tx, ty, w, h, useKey, coverage);
}

// Positions and steps are 16.16 fixed point in source pixels, and dx and dy apply per target
// pixel: dx = 32768 moves half a source pixel each time. Unlike CopyRows, the tint comes from the
// caller, and null means the source's own tint is not used.
void CBitmap::SampleSpan(CBitmap* source, CBitmap* target, int32_t tx, int32_t ty, int32_t count, int64_t x,
                         int64_t y, int64_t dx, int64_t dy, int64_t ddx, int64_t ddy, bool useKey, uint8_t opacity,
                         const uint8_t* shade, bool wrap, const uint8_t* colorAdjust) {
    CBitmapData* from = source->GetBitmapData();
    CBitmapData* to = target->GetBitmapData();
    if (from == nullptr || to == nullptr || !from->HasPixels() || !to->HasPixels())
        return;
    CElementMaskRuns mask(source->MaskLink());
    CSourceStyle style;
    style.key = source;
    style.mask = source->MaskLink() != nullptr ? &mask : nullptr;
    style.colorAdjust = colorAdjust;
    SampleCanvasSpan(from, to, style, tx, ty, count, x, y, dx, dy, ddx, ddy, useKey, opacity, shade, wrap);
}
