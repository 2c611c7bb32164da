// libFuzzer target: the bytes become a sequence of BitmapData and Bitmap script-method calls, made
// through the method dispatch as scripts make them, on a few buffers of awkward sizes and formats (some
// shared from Bitmaps of 8 to 32 bits, some disposed on the way), with rectangles, points, alpha
// buffers, colour transforms, matrices and colours from the bytes (NaN, huge and negative values
// included). The kept corpus is replayed by CTest.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "raster/image/bitmap_methods.h"
#include "shell/startup.h"
#include "values/color_transform.h"
#include "values/color_value.h"
#include "values/matrix_value.h"
#include "values/point_value.h"
#include "values/rectangle_value.h"
#include "values/value_units.h"

namespace {

// Adds a biased number source to the shared byte reader. Once the bytes run out each read gives 0,
// and Number maps 0 to NaN, so a call cut short by the end of the input sees NaN coordinates
// rather than zeros.
struct Reader : fuzz::ByteReader {
    using ByteReader::ByteReader;
    // Mostly small coordinates, sometimes the awkward ones.
    double Number() {
        // The first byte picks the kind and only cases 6 and up read more, so a number takes one
        // to three bytes. For example, bytes 27 and 0xF6 give 27 % 20 = 7, the default case, and
        // -10 / 2.0 = -5.0. That case spans -64 to 63.5 in half steps, so fractional positions are
        // common.
        uint8_t k = Byte();
        switch (k % 20) {
            case 0: return NAN;
            case 1: return INFINITY;
            case 2: return -1e12;
            case 3: return 3e9;
            case 4: return -2147483648.0;
            case 5: return 2147483647.0;
            case 6: return Short() / 7.0;
            default: return static_cast<int8_t>(Byte()) / 2.0;
        }
    }
};

constexpr int kBuffers = 3;
constexpr int kBitmaps = 2;

// Holds one reference to each object from set-up until the end of the input. The slots are never
// refilled, so a buffer that a script call disposed stays in place and later calls can still pick
// it.
struct World {
    CBitmapData* buffers[kBuffers] = {};
    CBitmap* bitmaps[kBitmaps] = {};
};

// Returns the buffer without a reference; the caller must add one. Sides run from 1 to 40, so an
// exhausted input still makes a 1 by 1 buffer.
CBitmapData* NewBuffer(Reader& in) {
    CBitmapData* d = NewBitmapData();
    int32_t w = in.Byte() % 40 + 1, h = in.Byte() % 40 + 1;
    d->SetSize(w, h, kPixelBgra);
    d->AllocatePixels();
    uint32_t fill = in.Word();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Mixing the position into the fill makes neighbouring pixels differ, so moved or
            // swapped pixels change the contents. With fill 0, pixel (1, 0) is 0x01030507. The
            // arithmetic is unsigned, so it may wrap.
            uint32_t v = fill ^ (static_cast<uint32_t>(x) * 0x01030507u + static_cast<uint32_t>(y) * 0x0B0D1113u);
            std::memcpy(d->PixelAddress(x, y), &v, 4);
        }
    return d;
}

// Like NewBuffer, returns an object the caller must reference. The pixel buffer is the Bitmap's
// own, filled in place, so no separate reference is taken here.
CBitmap* NewBitmap(Reader& in) {
    auto* b = new CBitmap(1);
    CBitmapData* d = b->GetBitmapData();
    int32_t w = in.Byte() % 40 + 1, h = in.Byte() % 40 + 1;
    PixelFormat format = in.Byte() % 4 + 1;
    d->SetSize(w, h, format);
    d->AllocatePixels();
    // Only the indexed format looks its colours up in a palette, so only that one allocates it.
    if (format == kPixelIndexed)
        d->AllocatePalette();
    // Fills by byteSize rather than by width, which covers every format and any row padding. Past
    // the end of the input the bytes become the low 8 bits of i, so index 300 gives 44.
    for (int32_t i = 0; i < d->byteSize; ++i) d->pixels[i] = static_cast<uint8_t>(in.Byte() ^ i);
    b->EnsureLoaded(false);
    return b;
}

// The unit takes edges, not a size, so width and height are added to the origin first. A negative
// width gives an inverted rectangle: x = 5 and w = -8 put the right edge at -3. Infinities of
// opposite sign add up to NaN.
CUnit* Rect(Reader& in) {
    double x = in.Number(), y = in.Number(), w = in.Number(), h = in.Number();
    return NewRectangleUnitFromFloatRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                                         static_cast<float>(y + h));
}

CUnit* Point(Reader& in) {
    // Read in its own statement because C++ leaves the order of function arguments open; x must
    // take its bytes before y for an input to mean the same in every build.
    double x = in.Number();
    return NewPointUnit(x, in.Number());
}

CUnit* Transform(Reader& in) {
    CColorTransform* t = NewColorTransformUnit();
    int32_t* fields[8] = {&t->redMultiplier, &t->greenMultiplier, &t->blueMultiplier, &t->alphaMultiplier,
                          &t->redOffset,     &t->greenOffset,     &t->blueOffset,     &t->alphaOffset};
    for (int32_t* f : fields) {
        // Below 200 the field stays between -63 and 262, near ordinary multipliers and offsets;
        // from 200 up it is any 32-bit value, to strain the arithmetic. For example, k = 100 with
        // a short of -70 gives 100 - 6 = 94.
        uint8_t k = in.Byte();
        *f = k < 200 ? static_cast<int32_t>(k) + in.Short() % 64 : static_cast<int32_t>(in.Word());
    }
    return t;
}

CUnit* Matrix(Reader& in) {
    CMatrix* m = NewMatrixUnit();
    // Dividing by 16 brings the common values to between -4 and just under 4, a plausible scale or
    // skew, while NaN and infinity pass through unchanged. The translation below is left unscaled.
    m->a = in.Number() / 16, m->b = in.Number() / 16, m->c = in.Number() / 16, m->d = in.Number() / 16;
    m->tx = in.Number(), m->ty = in.Number();
    return m;
}

// An argument of any kind the methods take, or a wrong one.
CUnit* Argument(Reader& in, World& w) {
    switch (in.Byte() % 12) {
        case 0: return w.buffers[in.Byte() % kBuffers];
        // Offers the pixel buffer belonging to a Bitmap, so a call can read or write pixels that
        // Bitmap also uses. The Bitmap itself stands in when it has no buffer.
        case 1: {
            CBitmap* b = w.bitmaps[in.Byte() % kBitmaps];
            CBitmapData* d = b->GetBitmapData();
            return d != nullptr ? static_cast<CUnit*>(d) : b;
        }
        case 2: return w.bitmaps[in.Byte() % kBitmaps];
        case 3: return Rect(in);
        case 4: return Point(in);
        case 5: return Transform(in);
        case 6: return Matrix(in);
        case 7: return NewColorUnit(in.Byte(), in.Byte(), in.Byte(), in.Byte());
        case 8: return NewUnsignedUnit(in.Word());
        case 9: return NewBooleanUnit(in.Byte() & 1);
        case 10: return GetNullUnit();
        default: return NewNumberUnit(in.Number());
    }
}

// Chosen by a byte modulo the count, so adding, removing or reordering names changes what kept
// inputs do. With 28 names, byte 30 selects index 2, colorTransform.
const char* const kDataMethods[] = {
    "applyFilter", "clone",   "colorTransform", "compare",    "copyChannel", "copyPixels", "dispose",
    "draw",        "fillRect", "floodFill",     "generateFilterRect", "getColorBoundsRect", "getPixel",
    "getPixel32",  "getPixels", "hitTest",      "lock",       "merge",       "noise",      "paletteMap",
    "perlinNoise", "pixelDissolve", "scroll",   "setPixel",   "setPixel32",  "setPixels",  "threshold",
    "unlock",
};

const char* const kBitmapMethods[] = {
    "setBitmap", "getSelectRectangle", "captureRectangle", "convertColors", "resize",  "minSize",
    "setPixelColor", "getPixelColor", "getPaletteColor", "setPaletteColor", "zoomIn", "zoomOut",
    "zoomNormal", "zoomWindow",
};

// The argument lists that reach the work of each method, most of the time.
void TypedArguments(Reader& in, World& w, const char* name, CMethodCall& call) {
    // Names without a branch below, such as floodFill and zoomIn, get no arguments here; theirs
    // come only from the random lists in Call.
    auto add = [&](CUnit* u) { call.AddArgument(u); };
    auto buffer = [&]() { return w.buffers[in.Byte() % kBuffers]; };
    if (std::strcmp(name, "copyPixels") == 0) {
        add(buffer()), add(Rect(in)), add(Point(in));
        // The alpha buffer and its point are added together or not at all. The flag on the next
        // line is decided separately, so without the pair it lands in the alpha buffer's position.
        if (in.Byte() & 1) add(in.Byte() & 1 ? static_cast<CUnit*>(buffer()) : GetNullUnit()), add(Point(in));
        if (in.Byte() & 1) add(NewBooleanUnit(in.Byte() & 1));
    } else if (std::strcmp(name, "colorTransform") == 0) {
        add(Rect(in)), add(Transform(in));
    } else if (std::strcmp(name, "fillRect") == 0) {
        add(Rect(in)), add(NewUnsignedUnit(in.Word()));
    } else if (std::strcmp(name, "getPixel") == 0 || std::strcmp(name, "getPixel32") == 0 ||
               std::strcmp(name, "getPixelColor") == 0) {
        add(NewNumberUnit(in.Number())), add(NewNumberUnit(in.Number()));
    } else if (std::strcmp(name, "setPixel") == 0 || std::strcmp(name, "setPixel32") == 0) {
        add(NewNumberUnit(in.Number())), add(NewNumberUnit(in.Number())), add(NewUnsignedUnit(in.Word()));
    } else if (std::strcmp(name, "noise") == 0) {
        add(NewUnsignedUnit(in.Word())), add(NewNumberUnit(in.Number())), add(NewNumberUnit(in.Number())),
            add(NewUnsignedUnit(in.Byte())), add(NewBooleanUnit(in.Byte() & 1));
    } else if (std::strcmp(name, "compare") == 0) {
        // The buffer may be the receiver itself, which also exercises comparing a buffer with
        // itself.
        add(buffer());
    } else if (std::strcmp(name, "getColorBoundsRect") == 0) {
        add(NewUnsignedUnit(in.Word())), add(NewUnsignedUnit(in.Word())), add(NewBooleanUnit(in.Byte() & 1));
    } else if (std::strcmp(name, "draw") == 0) {
        add(w.bitmaps[in.Byte() % kBitmaps]);
        if (in.Byte() & 1) add(Matrix(in));
    } else if (std::strcmp(name, "setBitmap") == 0) {
        // Sizes run from 0 to 49 and the third number from 0 to 5, so empty sizes are tried too.
        add(NewNumberUnit(in.Byte() % 50)), add(NewNumberUnit(in.Byte() % 50)), add(NewNumberUnit(in.Byte() % 6));
    } else if (std::strcmp(name, "captureRectangle") == 0) {
        add(Rect(in));
    } else if (std::strcmp(name, "convertColors") == 0) {
        add(NewNumberUnit(in.Byte() % 6)), add(NewNumberUnit(in.Number()));
    } else if (std::strcmp(name, "setPixelColor") == 0) {
        add(NewNumberUnit(in.Number())), add(NewNumberUnit(in.Number())),
            add(NewColorUnit(in.Byte(), in.Byte(), in.Byte(), 255));
    } else if (std::strcmp(name, "getPaletteColor") == 0) {
        add(NewNumberUnit(in.Number()));
    } else if (std::strcmp(name, "setPaletteColor") == 0) {
        add(NewNumberUnit(in.Number())), add(NewColorUnit(in.Byte(), in.Byte(), in.Byte(), 255));
    }
}

void Call(Reader& in, World& w, CUnit* receiver, const char* name) {
    CMethodCall call(nullptr);
    // Three calls in four get a fitting list; the rest get 0 to 9 arguments of random kinds, which
    // tests how methods take missing, surplus and mistyped ones.
    if (in.Byte() % 4 != 0) {
        TypedArguments(in, w, name, call);
    } else {
        for (int n = in.Byte() % 10; n > 0; --n) call.AddArgument(Argument(in, w));
    }
    CUnit* result = DispatchMethod(receiver, name, call);
    // A result nobody holds goes back at once.
    if (result != nullptr) {
        // Taking and dropping a reference frees a result that has no other holder, and leaves one
        // held elsewhere, such as a World buffer, as it was.
        AddReference(result);
        ReleaseReference(result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kAllLayers);
    Reader in{data, size};
    World w;
    // Set-up reads its bytes before any operation does, buffers first, so changing its order or
    // sizes shifts the meaning of every kept input.
    for (CBitmapData*& d : w.buffers) {
        d = NewBuffer(in);
        AddReference(d);
    }
    for (CBitmap*& b : w.bitmaps) {
        b = NewBitmap(in);
        AddReference(b);
    }
    // The cap of 200 bounds the time one long input can take. The end of the input is checked only
    // between operations; one already begun finishes on zeros.
    for (int32_t ops = 0; in.More() && ops < 200; ++ops) {
        uint8_t op = in.Byte();
        // The Bitmap test comes first, so op 8 calls a Bitmap method although 8 % 7 is 1. Op 15
        // takes a Bitmap's shared buffer, and op 3 one of the World's own.
        if (op % 3 == 2) {
            Call(in, w, w.bitmaps[in.Byte() % kBitmaps], kBitmapMethods[in.Byte() % std::size(kBitmapMethods)]);
        } else {
            CUnit* receiver = w.buffers[in.Byte() % kBuffers];
            if (op % 7 == 1) {
                // A buffer shared from a Bitmap of any format.
                CBitmapData* shared = w.bitmaps[in.Byte() % kBitmaps]->GetBitmapData();
                if (shared != nullptr)
                    receiver = shared;
            }
            Call(in, w, receiver, kDataMethods[in.Byte() % std::size(kDataMethods)]);
        }
        // Run after each operation, so objects whose release was put off do not pile up across the
        // sequence.
        ReleaseDeferred();
    }
    for (CBitmap* b : w.bitmaps) ReleaseReference(b);
    for (CBitmapData* d : w.buffers) ReleaseReference(d);
    ForgetModalDialogs();
    // Comes after the World's references are dropped, so releases they put off are done within
    // this input and do not carry over into the next.
    ReleaseDeferred();
    return 0;
}
