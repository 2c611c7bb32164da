// The 28 script methods of BitmapData with the argument counts of the ActionScript class. Methods that
// address pixels as 32-bit words need a buffer of format 4; "draw", "clone", "dispose" and the methods
// that only check their arguments take a buffer of any format.
#include "raster/bitmap_data_methods.h"

#include <cstring>

#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "raster/bitmap_data.h"
#include "raster/bitmap_filter.h"
#include "values/color_transform.h"
#include "values/matrix_value.h"
#include "values/point_value.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"

namespace {

constexpr uint32_t kCloneFlags = 0x3A;  // size, format and pixels

// Shared by the buffers as one hook: it stays null until SetBitmapDataDrawHook is called, so Draw
// tests it before the call.
BitmapDataDrawHook g_drawHook = nullptr;

// The cast is unchecked: a handler must be entered with a CBitmapData as self. CheckValid32 tests
// the pixel buffer, not the type of the unit.
CBitmapData* Self(CUnit* self) { return static_cast<CBitmapData*>(self); }

// A BitmapData argument: a wrong type reports the conversion error, a buffer without pixels (or, with
// words32, one whose pixels are not 32-bit words) "Invalid BitmapData".
CBitmapData* BufferArg(CMethodCall& call, int32_t i, bool words32) {
    CUnit* arg = call.ArgOfType(i, kBitmapDataTypeId);
    // A dynamic_cast of null gives null, so the cast may come before the null test. The two
    // failures stay apart below because a missing unit has had its conversion error and must not
    // report a second one.
    auto* data = dynamic_cast<CBitmapData*>(arg);
    if (arg == nullptr)
        return nullptr;
    if (data == nullptr || !(words32 ? data->Has32BitPixels() : data->HasPixels())) {
        ReportScriptError("Invalid BitmapData", call.ctx);
        return nullptr;
    }
    return data;
}

bool RectArg(CMethodCall& call, int32_t i, CRect& out) {
    CUnit* arg = call.ArgOfType(i, kTypeRectangle);
    if (arg == nullptr)
        return false;
    static_cast<CRectangle*>(arg)->bounds.ToRect(out);
    return true;
}

// Writes both halves of out or neither. Callers pass an uninitialised array, so they must not read
// it after false.
bool PointArg(CMethodCall& call, int32_t i, int32_t out[2]) {
    CUnit* arg = call.ArgOfType(i, kTypePoint);
    if (arg == nullptr)
        return false;
    out[0] = TruncateToInt32(static_cast<CPoint*>(arg)->x);
    out[1] = TruncateToInt32(static_cast<CPoint*>(arg)->y);
    return true;
}

// A filter argument (a wrong type reports), or null.
CUnit* FilterArg(CMethodCall& call, int32_t i) { return call.ArgOfType(i, kTypeBitmapFilter); }

CUnit* Stub(CUnit* self, CMethodCall& call) {
    Self(self)->CheckValid(call);
    return nullptr;
}

CUnit* ApplyFilter(CUnit* self, CMethodCall& call) {
    CRect rect;
    int32_t point[2];
    if (!Self(self)->CheckValid32(call))
        return nullptr;
    CBitmapData* source = BufferArg(call, 0, true);
    if (source == nullptr || !RectArg(call, 1, rect) || !PointArg(call, 2, point))
        return nullptr;
    // A null from FilterArg passes through AsBitmapFilter as null, so one test covers both a wrong
    // type and a unit that is no CBitmapFilter.
    CUnit* arg = FilterArg(call, 3);
    CBitmapFilter* filter = AsBitmapFilter(arg);
    // A filter class without operations of its own draws nothing, as the base filter does.
    if (filter == nullptr)
        return nullptr;
    // The source rectangle lands at the point: the destination area is the rectangle moved there.
    int64_t dx = static_cast<int64_t>(point[0]) - rect.left, dy = static_cast<int64_t>(point[1]) - rect.top;
    // The distance between two 32-bit coordinates can need 33 bits, so it is computed in 64 bits
    // and held to the int32_t range here instead of wrapping to the other side.
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    // For the rectangle (10, 10) to (30, 20) and the point (100, 50), dx is 90 and dy is 40, which
    // gives the area (100, 50) to (120, 60). The area is not inflated, so it cuts off a margin the
    // filter would draw around it.
    CRect area{point[0], point[1], clamp(rect.right + dx), clamp(rect.bottom + dy)};
    // The offset turns a source coordinate into a destination one: column 10 plus 90 is column
    // 100. Source and destination may be the same buffer, which an Apply override has to allow
    // for.
    filter->Apply(source, Self(self), &area, clamp(dx), clamp(dy));
    return nullptr;
}

CUnit* Clone(CUnit* self, CMethodCall& call) {
    if (!Self(self)->CheckValid(call))
        return nullptr;
    return Self(self)->Clone(kCloneFlags);
}

CUnit* ColorTransform(CUnit* self, CMethodCall& call) {
    CRect rect;
    if (!Self(self)->CheckValid32(call) || !RectArg(call, 0, rect))
        return nullptr;
    CUnit* transform = call.ArgOfType(1, kTypeColorTransform);
    // Pixels change only once both arguments have converted; ApplyColorTransform then clips the
    // rectangle to the buffer.
    if (transform != nullptr)
        Self(self)->ApplyColorTransform(*static_cast<CColorTransform*>(transform), &rect);
    return nullptr;
}

// The result is either a number or a new bitmap: -3 for different widths, -4 for different
// heights, 0 for equal pixels, otherwise a picture of the differences. Width is tested first, so
// buffers that differ in both give -3.
CUnit* Compare(CUnit* self, CMethodCall& call) {
    CBitmapData* me = Self(self);
    if (!me->CheckValid32(call))
        return nullptr;
    CBitmapData* other = BufferArg(call, 0, true);
    if (other == nullptr)
        return nullptr;
    if (other->width != me->width)
        return NewIntegerUnit(-3);
    if (other->height != me->height)
        return NewIntegerUnit(-4);
    bool same = true;
    // Rows are compared one by one through PixelAddress, so row padding and a different row order
    // in memory do not count as differences. The first unequal row ends the loop.
    for (int32_t y = 0; y < me->height && same; ++y)
        same = std::memcmp(me->PixelAddress(0, y), other->PixelAddress(0, y), static_cast<size_t>(me->width) * 4) == 0;
    if (same)
        return NewIntegerUnit(0);
    // The clone only supplies a buffer of the right size and format; the loops below overwrite
    // each of its pixels.
    CBitmapData* result = me->Clone(kCloneFlags);
    for (int32_t y = 0; y < me->height; ++y) {
        const uint8_t* a = me->PixelAddress(0, y);
        const uint8_t* b = other->PixelAddress(0, y);
        uint8_t* r = result->PixelAddress(0, y);
        for (int32_t x = 0; x < me->width; ++x, a += 4, b += 4, r += 4) {
            auto diff = [&](int i) { return static_cast<uint32_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]); };
            uint32_t word;
            // Equal colours give white with the alpha difference as alpha: FF102030 against
            // 80102030 becomes 7FFFFFFF, and identical pixels become 00FFFFFF. When a colour
            // differs, the result is opaque and an alpha difference is dropped: FF102030 against
            // FF112030 becomes FF010000.
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                word = diff(3) << 24 | 0xFFFFFF;
            else
                word = 0xFF000000u | diff(2) << 16 | diff(1) << 8 | diff(0);
            std::memcpy(r, &word, 4);
        }
    }
    return result;
}

CUnit* CopyChannel(CUnit* self, CMethodCall& call) {
    CRect rect;
    int32_t point[2];
    // The chain stops at the first failure, so later arguments are not converted and report
    // nothing.
    if (!Self(self)->CheckValid(call) || BufferArg(call, 0, false) == nullptr || !RectArg(call, 1, rect) ||
        !PointArg(call, 2, point))
        return nullptr;
    call.ArgUnsigned(3);
    call.ArgUnsigned(4);
    return nullptr;
}

CUnit* CopyPixels(CUnit* self, CMethodCall& call) {
    CRect rect;
    int32_t point[2];
    if (!Self(self)->CheckValid32(call))
        return nullptr;
    CBitmapData* source = BufferArg(call, 0, true);
    if (source == nullptr || !RectArg(call, 1, rect) || !PointArg(call, 2, point))
        return nullptr;
    CBitmapData* alpha = nullptr;
    int32_t alphaPoint[2] = {0, 0};
    // Leaving the alpha buffer out, or passing null, means a copy without one. A buffer that is
    // given but unusable cancels the whole copy.
    if (call.ArgCount() > 3 && !call.Arg(3)->IsNullOrUndefined()) {
        alpha = BufferArg(call, 3, true);
        if (alpha == nullptr)
            return nullptr;
    }
    bool error = false;
    // This call tells a missing point (null, no error) from one of the wrong type (error). Only a
    // point that is present goes on to PointArg; otherwise alphaPoint keeps (0, 0).
    CUnit* at = call.ArgOfTypeOr(4, kTypePoint, nullptr, error);
    if (error)
        return nullptr;
    if (at != nullptr && !PointArg(call, 4, alphaPoint))
        return nullptr;
    bool merge = call.ArgBooleanOr(5, false);
    // The merge flag matters only without an alpha buffer, since with one the pixels are blended
    // either way. Clipping happens inside: ten columns from source column 0 sent to column -4
    // arrive as source columns 4 to 9 at target columns 0 to 5. The source may also be this
    // buffer, as overlapping areas are handled there.
    CBitmapData::CopyPixels(source, &rect, Self(self), point, merge, alpha, alphaPoint);
    return nullptr;
}

CUnit* Dispose(CUnit* self, CMethodCall& call) {
    if (!Self(self)->CheckValid(call))
        return nullptr;
    Self(self)->Free();
    // Init follows Free because the unit itself lives on and scripts may still hold it.
    Self(self)->Init();
    return nullptr;
}

CUnit* Draw(CUnit* self, CMethodCall& call) {
    if (!Self(self)->CheckValid(call))
        return nullptr;
    CUnit* source = call.ArgOfType(0, 224);
    if (source == nullptr)
        return nullptr;
    bool error = false;
    CUnit* matrix = call.ArgOfTypeOr(1, kTypeMatrix, nullptr, error);
    if (error)
        return nullptr;
    CRect clip;
    bool clipped = false;
    if (call.ArgCount() > 5 && !call.Arg(5)->IsNullOrUndefined()) {
        if (!RectArg(call, 5, clip))
            return nullptr;
        clipped = true;
    }
    CMatrix* identity = nullptr;
    // The hook gets a matrix in either case, so it need not test for null.
    if (matrix == nullptr) {
        identity = NewMatrixUnit();
        // Holding a reference across the hook call keeps the new matrix alive even if the hook
        // adds and releases one of its own.
        AddReference(identity);
    }
    if (g_drawHook != nullptr)
        g_drawHook(Self(self), source, matrix != nullptr ? static_cast<CMatrix*>(matrix) : identity,
                   clipped ? &clip : nullptr);
    // Only the matrix made here is released; one passed by the script is not this method's to
    // drop.
    if (identity != nullptr)
        ReleaseReference(identity);
    return nullptr;
}

CUnit* FillRect(CUnit* self, CMethodCall& call) {
    CRect rect;
    if (!Self(self)->CheckValid32(call) || !RectArg(call, 0, rect))
        return nullptr;
    // The word replaces the pixels without blending, alpha included: 80FF0000 leaves
    // half-transparent red whatever was there before.
    Self(self)->Fill32Rect(rect, call.ArgUnsigned(1));
    return nullptr;
}

CUnit* GenerateFilterRect(CUnit* self, CMethodCall& call) {
    CRect rect;
    if (!Self(self)->CheckValid(call) || !RectArg(call, 0, rect))
        return nullptr;
    CUnit* arg = FilterArg(call, 1);
    if (arg == nullptr)
        return nullptr;
    // A unit that is no CBitmapFilter leaves the rectangle as it came, matching ApplyFilter, which
    // draws nothing for it. The result is not clipped to the buffer.
    if (CBitmapFilter* filter = AsBitmapFilter(arg))
        filter->InflateBounds(rect);
    return NewRectangleUnitFromRect(rect.left, rect.top, rect.right, rect.bottom);
}

CUnit* GetColorBoundsRect(CUnit* self, CMethodCall& call) {
    if (!Self(self)->CheckValid32(call))
        return nullptr;
    CRect out;
    // A pixel counts when its word under the mask equals the colour, or differs from it if the
    // third argument is false. Mask 00FFFFFF with colour 00FF0000 finds pure red of any alpha,
    // while a colour with bits outside the mask equals no pixel. Right and bottom are exclusive: a
    // single hit at (3, 5) gives (3, 5, 4, 6).
    Self(self)->GetColorBoundsRect(out, call.ArgUnsigned(0), call.ArgUnsigned(1), call.ArgBooleanOr(2, true));
    return NewRectangleUnitFromRect(out.left, out.top, out.right, out.bottom);
}

// The pixel's word, or 0 outside the buffer.
uint32_t WordAt(CBitmapData* d, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= d->width || y >= d->height)
        return 0;
    uint32_t word;
    std::memcpy(&word, d->PixelAddress(x, y), 4);
    return word;
}

CUnit* GetPixel(CUnit* self, CMethodCall& call) {
    if (!Self(self)->CheckValid32(call))
        return nullptr;
    // The mask drops the alpha: 80112233 is returned as 112233.
    return NewUnsignedUnit(WordAt(Self(self), call.ArgInteger(0), call.ArgInteger(1)) & 0xFFFFFF);
}

CUnit* GetPixel32(CUnit* self, CMethodCall& call) {
    if (!Self(self)->CheckValid32(call))
        return nullptr;
    return NewUnsignedUnit(WordAt(Self(self), call.ArgInteger(0), call.ArgInteger(1)));
}

CUnit* Noise(CUnit* self, CMethodCall& call) {
    if (!Self(self)->CheckValid32(call))
        return nullptr;
    // Channel bits are 1 red, 2 green, 4 blue and 8 alpha, so the default 7 fills the colours and
    // sets alpha to 255. An unselected colour keeps its old value, but alpha without its bit still
    // becomes 255. In grey mode one random number serves all three colours and their bits are
    // ignored.
    Self(self)->Noise(static_cast<int32_t>(call.ArgUnsigned(0)), call.ArgIntegerOr(1, 0), call.ArgIntegerOr(2, 255),
                      call.ArgUnsignedOr(3, 7), call.ArgBooleanOr(4, false));
    return nullptr;
}

CUnit* PixelDissolve(CUnit* self, CMethodCall& call) {
    CRect rect;
    int32_t point[2];
    if (!Self(self)->CheckValid(call) || BufferArg(call, 0, false) == nullptr || !RectArg(call, 1, rect) ||
        !PointArg(call, 2, point))
        return nullptr;
    call.ArgUnsignedOr(3, 0);
    call.ArgUnsignedOr(4, 0);
    return nullptr;
}

void PutWord(CBitmapData* d, int32_t x, int32_t y, uint32_t word, bool keepAlpha) {
    // Coordinates outside the buffer are ignored without an error, and must be caught before
    // PixelAddress makes an address of them.
    if (x < 0 || y < 0 || x >= d->width || y >= d->height)
        return;
    uint8_t* p = d->PixelAddress(x, y);
    // Joins the old alpha to the new colour: 80112233 overwritten with FF445566 becomes 80445566.
    if (keepAlpha) {
        uint32_t old;
        std::memcpy(&old, p, 4);
        word = (old & 0xFF000000u) | (word & 0xFFFFFFu);
    }
    std::memcpy(p, &word, 4);
}

CUnit* SetPixel(CUnit* self, CMethodCall& call) {
    if (Self(self)->CheckValid32(call))
        PutWord(Self(self), call.ArgInteger(0), call.ArgInteger(1), call.ArgUnsigned(2), true);
    return nullptr;
}

CUnit* SetPixel32(CUnit* self, CMethodCall& call) {
    if (Self(self)->CheckValid32(call))
        PutWord(Self(self), call.ArgInteger(0), call.ArgInteger(1), call.ArgUnsigned(2), false);
    return nullptr;
}

// The two numbers after each handler are the least and greatest argument counts. Handlers read
// arguments below the least count without a test of their own, so lowering it calls for a default
// in the handler.
const MethodRow kBitmapDataMethods[] = {
    {"applyFilter", &ApplyFilter, 4, 4, "", -1},
    {"clone", &Clone, 0, 0, "", -1},
    {"colorTransform", &ColorTransform, 2, 2, "", -1},
    {"compare", &Compare, 1, 1, "", -1},
    {"copyChannel", &CopyChannel, 5, 5, "", -1},
    {"copyPixels", &CopyPixels, 3, 6, "", -1},
    {"dispose", &Dispose, 0, 0, "", -1},
    {"draw", &Draw, 1, 6, "", -1},
    {"fillRect", &FillRect, 2, 2, "", -1},
    {"floodFill", &Stub, 3, 3, "", -1},
    {"generateFilterRect", &GenerateFilterRect, 2, 2, "", -1},
    {"getColorBoundsRect", &GetColorBoundsRect, 2, 3, "", -1},
    {"getPixel", &GetPixel, 2, 2, "", -1},
    {"getPixel32", &GetPixel32, 2, 2, "", -1},
    {"getPixels", &Stub, 1, 1, "", -1},
    {"hitTest", &Stub, 3, 5, "", -1},
    {"lock", &Stub, 0, 0, "", -1},
    {"merge", &Stub, 7, 7, "", -1},
    {"noise", &Noise, 1, 5, "", -1},
    {"paletteMap", &Stub, 3, 7, "", -1},
    {"perlinNoise", &Stub, 6, 9, "", -1},
    {"pixelDissolve", &PixelDissolve, 3, 6, "", -1},
    {"scroll", &Stub, 2, 2, "", -1},
    {"setPixel", &SetPixel, 3, 3, "", -1},
    {"setPixel32", &SetPixel32, 3, 3, "", -1},
    {"setPixels", &Stub, 2, 2, "", -1},
    {"threshold", &Stub, 5, 8, "", -1},
    {"unlock", &Stub, 0, 1, "", -1},
};

}  // namespace

void RegisterBitmapDataMethods(CUnit* prototype) { RegisterMethodTable(prototype, kBitmapDataMethods); }

// A later call replaces the earlier hook, and null turns drawing off again.
void SetBitmapDataDrawHook(BitmapDataDrawHook hook) { g_drawHook = hook; }
