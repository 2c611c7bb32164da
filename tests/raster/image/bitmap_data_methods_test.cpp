// BitmapData as scripts use it: the pixel methods, compare, copies with alpha, colour transforms,
// noise, disposal, the argument counts of all 28 methods, buffers shared from Bitmaps of other formats,
// and drawing elements into a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_test_support.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "raster/bitmap_data.h"
#include "raster/bitmap_filter.h"
#include "script/script_test_support.h"
#include "values/color_transform.h"
#include "values/matrix_value.h"
#include "values/point_value.h"
#include "values/rectangle_value.h"

using namespace script_test;
using namespace bitmap_test;

namespace {

// Exercises pixel buffers both through script steps and through direct C++ calls, then reads the
// stored pixels back to judge the result. Expected values come from arithmetic done by hand, from
// a second buffer that cannot overlap the first, or from drawing the same element into an ordinary
// canvas. Buffers with four bytes per pixel are read as words laid out 0xAARRGGBB, so alpha is the
// top byte. Where a buffer has three bytes per pixel, the tests compare its whole byte array,
// because a four-byte read would run into the neighbouring pixel.
uint32_t Word(const CBitmapData* d, int32_t x, int32_t y) {
    uint32_t w;
    std::memcpy(&w, d->PixelAddress(x, y), 4);
    return w;
}
void PutWord(CBitmapData* d, int32_t x, int32_t y, uint32_t w) { std::memcpy(d->PixelAddress(x, y), &w, 4); }

// A held 32-bit buffer whose words all differ.
struct Buffer {
    // Holds one reference, taken in the constructor and given back in the destructor, so the
    // pointer is good only while this Buffer lives.
    CBitmapData* d;
    // The contents depend only on size and seed: two Buffers built with the same arguments start
    // out equal, which the tests on overlapping copies rely on.
    Buffer(int32_t w, int32_t h, uint32_t seed = 1) : d(NewBitmapData()) {
        AddReference(d);
        // Size and format come before AllocatePixels, and the pixels must exist before PutWord can
        // take an address in them.
        d->SetSize(w, h, kPixelBgra);
        d->AllocatePixels();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) PutWord(d, x, y, (seed * 0x9E3779B1u) ^ static_cast<uint32_t>(y * 977 + x * 131 + 7) * 0x01010101u);
    }
    ~Buffer() { ReleaseReference(d); }
    // Row by row from the top, so pixel (x, y) is element y * width + x; callers index the result
    // that way.
    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < d->height; ++y)
            for (int32_t x = 0; x < d->width; ++x) out.push_back(Word(d, x, y));
        return out;
    }
};

TEST(BitmapDataScript, PixelsCompareCopiesBoundsNoiseAndDispose) {
    EnsureTypeRegistry();
    ScriptRunner runner;
    // Steps share one runner, so a variable made in one step serves the later ones. For compare,
    // equal colours with alphas 0x40 and 0x50 give the alpha difference over white, 0x10FFFFFF;
    // differing colours give opaque absolute differences, so 0x102030 against 0x152010 is
    // 0xFF050020. For copyPixels, the source rectangle (-2, -3, 4, 4) clips to two columns and one
    // row, and the target point shifts by the same 2 and 3, so just (2, 3) and (3, 3) are written.
    RunSteps(runner, {
        {"var d = new BitmapData(1, 1, true, 0x80FF0000)", "(width=1, height=1, depth=4)", ""},
        {"d.getPixel32(0, 0) == 0x80FF0000", "true", ""},
        {"d.getPixel(0, 0) == 0xFF0000", "true", ""},
        {"d.getPixel32(1, 0) + d.getPixel32(0, -1)", "0", ""},
        {"d.setPixel(0, 0, 0x123456)", "null", ""},
        {"d.getPixel32(0, 0) == 0x80123456", "true", ""},
        {"d.setPixel32(5, 5, 0)", "null", ""},
        // compare: widths first, then heights, then the pixels.
        {"new BitmapData(2, 3).compare(new BitmapData(3, 4))", "-3", ""},
        {"new BitmapData(2, 3).compare(new BitmapData(2, 4))", "-4", ""},
        {"var a = new BitmapData(2, 2, true, 0x40102030)", "(width=2, height=2, depth=4)", ""},
        {"var b = a.clone()", "(width=2, height=2, depth=4)", ""},
        {"a.compare(b)", "0", ""},
        {"b.setPixel32(1, 0, 0x50102030)", "null", ""},
        {"var c = a.compare(b)", "(width=2, height=2, depth=4)", ""},
        {"c.getPixel32(1, 0) == 0x10FFFFFF && c.getPixel32(0, 0) == 0x00FFFFFF", "true", ""},
        {"b.setPixel32(0, 1, 0x40152010)", "null", ""},
        {"a.compare(b).getPixel32(0, 1) == 0xFF050020", "true", ""},
        // copyPixels from a rectangle starting at (-2, -3) writes from (2, 3).
        {"var e = new BitmapData(6, 6, true, 0)", "(width=6, height=6, depth=4)", ""},
        {"var s = new BitmapData(4, 4, true, 0xFF00FF00)", "(width=4, height=4, depth=4)", ""},
        {"e.copyPixels(s, new Rectangle(-2, -3, 4, 4), new Point(0, 0))", "null", ""},
        {"e.getPixel32(1, 3) + e.getPixel32(2, 2)", "0", ""},
        {"e.getPixel32(2, 3) == 0xFF00FF00 && e.getPixel32(3, 3) == 0xFF00FF00 && e.getPixel32(4, 3) == 0", "true",
         ""},
        // fillRect clips; a rectangle wholly outside changes nothing.
        {"e.fillRect(new Rectangle(4, 4, 10, 10), 0x11223344)", "null", ""},
        {"e.getPixel32(5, 5) == 0x11223344 && e.getPixel32(3, 5) == 0", "true", ""},
        {"e.fillRect(new Rectangle(-9, 0, 5, 5), 0x55)", "null", ""},
        {"e.getPixel32(0, 0)", "0", ""},
        // Bounds without a match: left = width, top = height, right = bottom = 1.
        {"var r = e.getColorBoundsRect(0xFFFFFFFF, 0x12345678, true)", "(x=6, y=6, w=-5, h=-5)", ""},
        {"e.getColorBoundsRect(0xFFFFFFFF, 0x11223344)", "(x=4, y=4, w=2, h=2)", ""},
        {"e.getColorBoundsRect(0xFF000000, 0, false)", "(x=2, y=3, w=4, h=3)", ""},
        // noise on red only keeps blue and green, sets alpha 255 and repeats with its seed.
        {"var n = new BitmapData(8, 8, true, 0x00345678)", "(width=8, height=8, depth=4)", ""},
        {"n.noise(1, 0, 255, 1)", "null", ""},
        {"var first = n.clone()", "(width=8, height=8, depth=4)", ""},
        {"n.noise(1, 0, 255, 1)", "null", ""},
        {"n.compare(first)", "0", ""},
    });
    // Reads the script's own variable, so the words checked below are the stored ones and not
    // values passed through getPixel32.
    auto* noisy = static_cast<CBitmapData*>(runner.script()->GetLocal(runner.script()->FindLocal("n")));
    uint32_t reds = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // The mask drops red, the one channel that noise may vary here; alpha must be 255
            // while green 0x56 and blue 0x78 stay from the fill colour.
            EXPECT_EQ(Word(noisy, x, y) & 0xFF00FFFF, 0xFF005678u) << x << "," << y;
            reds |= Word(noisy, x, y);
        }
    // The red values are OR-ed together over the buffer. A result above 0x10000 means some red was
    // larger than 1, so the channel was really filled with noise and not left at its starting 0.
    EXPECT_GT(reds & 0xFF0000, 0x10000u);
    // Uses the same runner, so d and e still exist. In the last two steps e itself is valid and d
    // is only the argument: a disposed buffer is refused in that role too.
    RunSteps(runner, {
        // After dispose every method reports the buffer.
        {"d.dispose()", "null", ""},
        {"d.getPixel(0, 0)", "null", "Invalid BitmapData"},
        {"d.lock()", "null", "Invalid BitmapData"},
        {"e.compare(d)", "null", "Invalid BitmapData"},
        {"e.copyPixels(d, new Rectangle(0, 0, 1, 1), new Point(0, 0))", "null", "Invalid BitmapData"},
    });
}

// Reads the limits straight from the method table, so a changed minimum or maximum shows up here
// without running the method.
TEST(BitmapDataScript, EveryMethodHasItsArgumentRange) {
    EnsureTypeRegistry();
    struct Range {
        const char* name;
        int32_t minimum, maximum;
    };
    const Range ranges[] = {
        {"applyFilter", 4, 4},   {"clone", 0, 0},         {"colorTransform", 2, 2},     {"compare", 1, 1},
        {"copyChannel", 5, 5},   {"copyPixels", 3, 6},    {"dispose", 0, 0},            {"draw", 1, 6},
        {"fillRect", 2, 2},      {"floodFill", 3, 3},     {"generateFilterRect", 2, 2}, {"getColorBoundsRect", 2, 3},
        {"getPixel", 2, 2},      {"getPixel32", 2, 2},    {"getPixels", 1, 1},          {"hitTest", 3, 5},
        {"lock", 0, 0},          {"merge", 7, 7},         {"noise", 1, 5},              {"paletteMap", 3, 7},
        {"perlinNoise", 6, 9},   {"pixelDissolve", 3, 6}, {"scroll", 2, 2},             {"setPixel", 3, 3},
        {"setPixel32", 3, 3},    {"setPixels", 2, 2},     {"threshold", 5, 8},          {"unlock", 0, 1},
    };
    // The prototype is found through the type registry, which is why EnsureTypeRegistry has to run
    // first.
    CUnit* prototype = FindPrototypeByName("BitmapData");
    for (const Range& r : ranges) {
        const MethodEntry* entry = FindMethodEntry(r.name, prototype);
        // Asserted, not expected: the two lines below read through the pointer, so a missing name
        // must end the test here.
        ASSERT_NE(entry, nullptr) << r.name;
        EXPECT_EQ(entry->minimum, r.minimum) << r.name;
        EXPECT_EQ(entry->maximum, r.maximum) << r.name;
    }
    // The stubs and the argument-checking methods only look at their buffer and arguments.
    ScriptRunner runner;
    // The sum 14 is 7 + 7, so both corner pixels still hold their starting value after the five
    // calls before it. Argument numbers in the messages count from 0, which makes the rectangle of
    // copyChannel argument 1. The last step falls short of the minimum of 2 listed above for
    // getPixel.
    RunSteps(runner, {
        {"var d = new BitmapData(2, 2, true, 7)", "(width=2, height=2, depth=4)", ""},
        {"d.floodFill(0, 0, 1)", "null", ""},
        {"d.scroll(1, 1)", "null", ""},
        {"d.threshold(d, d.rect, new Point(0, 0), \"==\", 7)", "null", ""},
        {"d.copyChannel(d, d.rect, new Point(1, 1), 1, 2)", "null", ""},
        {"d.pixelDissolve(d, d.rect, new Point(0, 0))", "null", ""},
        {"d.getPixel32(0, 0) + d.getPixel32(1, 1)", "14", ""},
        {"d.copyChannel(d, 5, new Point(1, 1), 1, 2)", "null",
         "Argument 1 of type Number cannot be converted into a Rectangle"},
        {"d.getPixel(1)", "null", "Method 'getPixel ()' was given 1 parameters when 2 were expected"},
    });
}

TEST(BitmapDataScript, ThirtyTwoBitMethodsRefuseBuffersOfOtherFormats) {
    // The bitmap is held for the whole test because the script reaches it as "this" and shares its
    // buffer instead of making a new one.
    Held bitmap(NewSizedBitmap(3, 2, kPixelBgr));
    ScriptRunner runner(1, bitmap.get());
    RunSteps(runner, {{"var d = this.bitmapData", "(width=3, height=2, depth=3)", ""}});
    // The three-byte buffer appears both as the receiver and as the source argument of copyPixels,
    // since either role has to be refused.
    const char* refused[] = {
        "d.getPixel(0, 0)",
        "d.getPixel32(2, 1)",
        "d.setPixel(0, 0, 1)",
        "d.setPixel32(2, 1, 1)",
        "d.fillRect(d.rect, 0xFFFFFFFF)",
        "d.copyPixels(new BitmapData(3, 2), d.rect, new Point(0, 0))",
        "new BitmapData(3, 2).copyPixels(d, d.rect, new Point(0, 0))",
        "d.colorTransform(d.rect, new ColorTransform(2, 2, 2, 2))",
        "d.compare(new BitmapData(3, 2))",
        "d.getColorBoundsRect(0, 0, true)",
        "d.noise(3)",
    };
    CBitmapData* data =
        static_cast<CBitmapData*>(runner.script()->GetLocal(runner.script()->FindLocal("d")));
    // These conditions make the refusals meaningful: the buffer has pixels and a valid size, so
    // its format is the only reason left for the error.
    ASSERT_EQ(data->format, kPixelBgr);
    ASSERT_TRUE(data->HasPixels());
    // Taken before the first refused call, to be compared with the same bytes after the last one.
    std::vector<uint8_t> before(data->pixels, data->pixels + data->byteSize);
    for (const char* text : refused) {
        runner.Run(text);
        // The whole error text is compared, so a call must report exactly once, and a report left
        // over from the run before would fail it.
        EXPECT_EQ(runner.errors, "Invalid BitmapData") << text;
    }
    EXPECT_EQ(std::vector<uint8_t>(data->pixels, data->pixels + data->byteSize), before);
    // Cloning and disposal do not depend on the pixel format, so they still work on this buffer.
    // Disposal comes last because it drops the pixels compared above; the width then reads 0.
    RunSteps(runner, {
        {"d.clone()", "(width=3, height=2, depth=3)", ""},
        {"d.dispose()", "null", ""},
        {"d.width", "0", ""},
    });
}

// Copies with mergeAlpha and through an alpha buffer, and colour transforms, worked out by hand from the
// alpha tables: share = c * 255 / t and alpha t = (255 - c) * r / 255 + c, blends src * s / 255 +
// dst * (255 - s) / 255, each term truncated.
TEST(BitmapDataOps, MergesAndColourTransformsByHand) {
    EnsureTypeRegistry();
    // Translucent on purpose: with an opaque target, the resulting alpha would be 255 whatever the
    // source, and the alpha formula would go untested.
    const uint32_t dst = 0x80C83264;  // alpha 128, red 200, green 50, blue 100
    struct Case {
        const char* what;
        uint32_t source;
        bool merge;
        int32_t alphaMask;  // -1: no alpha buffer
        uint32_t expected;
    };
    // Merge with alpha 64: t = 191 * 128 / 255 + 64 = 95 + 64 = 159 (0x9F) and share = 64 * 255 /
    // 159 = 102. Red is then 102 * 10 / 255 + 153 * 200 / 255 = 4 + 120 = 124 (0x7C). With the
    // alpha buffer, the source alpha is scaled first: 200 * 128 / 255 = 100, giving t = 77 + 100 =
    // 177 (0xB1) and share 144.
    const Case cases[] = {
        {"plain copy", 0x400AF014, false, -1, 0x400AF014},
        {"merge, alpha 64", 0x400AF014, true, -1, 0x9F7C7E44},
        {"merge, alpha 0 keeps", 0x000AF014, true, -1, dst},
        {"merge, alpha 255 copies", 0xFF0AF014, true, -1, 0xFF0AF014},
        {"alpha buffer 128 on alpha 200", 0xC80AF014, false, 128, 0xB15C9C36},
        {"alpha buffer ignores mergeAlpha", 0xC80AF014, true, 128, 0xB15C9C36},
        {"alpha buffer 0 keeps", 0xFF0AF014, false, 0, dst},
    };
    for (const Case& c : cases) {
        Buffer target(1, 1), source(1, 1), mask(1, 1);
        PutWord(target.d, 0, 0, dst);
        PutWord(source.d, 0, 0, c.source);
        // Only the top byte matters as the mask value. For -1 the shift leaves 0xFF000000, but
        // that buffer is then not passed to the copy.
        PutWord(mask.d, 0, 0, static_cast<uint32_t>(c.alphaMask) << 24);
        const int32_t at[2] = {0, 0};
        // The null area stands for the whole source, and the same point (0, 0) serves as the
        // target place and as the place in the alpha buffer.
        CBitmapData::CopyPixels(source.d, nullptr, target.d, at, c.merge, c.alphaMask >= 0 ? mask.d : nullptr, at);
        EXPECT_EQ(Word(target.d, 0, 0), c.expected) << c.what << std::hex << " got " << Word(target.d, 0, 0);
    }
    // Each channel of 0x03C86410 (alpha 3, red 200, green 100, blue 16) through one transform for all.
    struct Transform {
        const char* what;
        int32_t multiplier, offset;
        uint32_t expected;
    };
    // A transform takes the table path when multiplier and offset are not negative and add up to
    // at most 255, as 128 + 100 = 228 does; the product is then divided by 255. Otherwise the
    // product is shifted right by 8 and the sum clamped. The identity row depends on this choice:
    // 200 * 255 / 255 is 200, whereas 200 * 255 >> 8 would be 199.
    const Transform transforms[] = {
        {"table path", 128, 100, 0x65C8966C},  // 3 -> 1 + 100; 200 -> 100 + 100; 100 -> 50 + 100; 16 -> 8 + 100
        {"clamped path", 512, -10, 0x00FFBE16},  // (c * 512 >> 8) - 10: -4 -> 0, 390 -> 255, 190, 22
        {"negative multiplier", -1, 0, 0x00000000},
        {"identity", 255, 0, 0x03C86410},
    };
    for (const Transform& t : transforms) {
        Buffer b(2, 1);
        PutWord(b.d, 0, 0, 0x03C86410);
        PutWord(b.d, 1, 0, 0x03C86410);
        CColorTransform* transform = NewColorTransformUnit();
        // Keeps the transform alive across the call that reads it; the matching release follows
        // directly after.
        AddReference(transform);
        transform->redMultiplier = transform->greenMultiplier = transform->blueMultiplier =
            transform->alphaMultiplier = t.multiplier;
        transform->redOffset = transform->greenOffset = transform->blueOffset = transform->alphaOffset = t.offset;
        // Right and bottom are exclusive, so this covers the first pixel only and leaves the
        // second as a check that nothing outside is touched.
        CRect first{0, 0, 1, 1};
        b.d->ApplyColorTransform(*transform, &first);
        ReleaseReference(transform);
        EXPECT_EQ(Word(b.d, 0, 0), t.expected) << t.what << std::hex << " got " << Word(b.d, 0, 0);
        EXPECT_EQ(Word(b.d, 1, 0), 0x03C86410u) << t.what;  // outside the rectangle
    }
}

// Merging and colour transforms over wide rows, whatever loop the processor takes, equal the per-pixel
// arithmetic worked out directly: every pair of source and destination alpha, blocks of one alpha
// (clear, opaque, partial), row ends of any length, and transforms with and without clamping.
uint32_t MergedByHand(uint32_t d, uint32_t s) {
    uint32_t a = s >> 24, da = d >> 24;
    // Besides keeping the target, this avoids a division by zero: with both alphas 0, t would be
    // 0. From here on a is at least 1, and t is at least a.
    if (a == 0)
        return d;
    uint32_t t = (255 - a) * da / 255 + a;
    uint32_t share = std::min<uint32_t>(255, a * 255 / t);
    uint32_t out = std::min<uint32_t>(255, t) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        // Shifts 0, 8 and 16 are blue, green and red; alpha is already in place. The two products
        // are truncated separately before adding, and joining them under one division would give
        // results that are off by one.
        uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        out |= (share * sc / 255 + (255 - share) * dc / 255) << shift;
    }
    return out;
}

TEST(BitmapDataOps, WideMergesAndColourTransformsEqualThePixelArithmetic) {
    EnsureTypeRegistry();
    // Rows 0-255: source alpha x, destination alpha y; rows 256-511: source alpha y - 256 across the
    // row, destination alpha x. Three columns more than 256 leave a row end of 3.
    const int32_t w = 259, h = 512;
    // Different seeds give the two buffers unrelated colours, so a mix-up of source and target
    // cannot pass unnoticed.
    Buffer target(w, h, 3), source(w, h, 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // In the upper half the source alpha changes from pixel to pixel. In the lower half it
            // is constant along a row: row 256 is wholly clear, row 511 wholly opaque, and the
            // rows between are evenly translucent.
            uint32_t sa = static_cast<uint32_t>(y < 256 ? x & 0xFF : y - 256);
            uint32_t da = static_cast<uint32_t>(y < 256 ? y : x & 0xFF);
            // Only the alpha byte is replaced; the colours keep the Buffer pattern.
            PutWord(source.d, x, y, (Word(source.d, x, y) & 0xFFFFFF) | sa << 24);
            PutWord(target.d, x, y, (Word(target.d, x, y) & 0xFFFFFF) | da << 24);
        }
    // Both pictures are saved before the merge overwrites the target, because the expected value
    // needs the old target pixel.
    std::vector<uint32_t> before = target.Words(), from = source.Words();
    const int32_t at[2] = {0, 0};
    CBitmapData::CopyPixels(source.d, nullptr, target.d, at, true, nullptr, nullptr);
    std::vector<uint32_t> after = target.Words();
    // Asserting stops at the first wrong pixel, which keeps a broken loop from printing up to 259
    // * 512 = 132608 failures.
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], MergedByHand(before[i], from[i]))
            << "pixel " << i % w << "," << i / w << std::hex << " over " << before[i] << " of " << from[i];

    struct Transform {
        const char* what;
        // The order follows the bytes of a word from the lowest up, so channel i sits at shift 8 *
        // i in the check below.
        int32_t m[4], o[4];  // blue, green, red, alpha
    };
    // The values sit on the borders of the arithmetic. In "table at the limit", multiplier and
    // offset add up to exactly 255 in each channel, the last sum the table path takes. In the
    // final row 255 * (1 << 24) is 4278190080, beyond a signed 32-bit product, and INT32_MAX as an
    // offset overflows 32 bits as soon as a positive product is added.
    const Transform transforms[] = {
        {"table", {200, 128, 64, 255}, {20, 40, 60, 0}},
        {"table at the limit", {0, 255, 1, 100}, {255, 0, 254, 155}},
        {"clamped", {512, 255, 300, 256}, {-10, 1, -300, 0}},
        {"negative", {-1, -256, -70000, 3}, {0, 300, 200000, -2}},
        {"large offsets", {256, 256, 256, 256}, {INT32_MAX, INT32_MIN, 1 << 25, -(1 << 25)}},
        {"multipliers beyond 32-bit products", {1 << 24, -(1 << 24), INT32_MAX, INT32_MIN}, {0, 255, -5, 7}},
    };
    for (const Transform& t : transforms) {
        // Each row holds every value in every channel.
        const int32_t rows = 4;
        Buffer b(w, rows, 5);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < w; ++x) PutWord(b.d, x, y, static_cast<uint32_t>(x + 3 * y) * 0x01010101u + 0x00326496u);
        std::vector<uint32_t> original = b.Words();
        CColorTransform* transform = NewColorTransformUnit();
        AddReference(transform);
        transform->blueMultiplier = t.m[0], transform->greenMultiplier = t.m[1];
        transform->redMultiplier = t.m[2], transform->alphaMultiplier = t.m[3];
        transform->blueOffset = t.o[0], transform->greenOffset = t.o[1];
        transform->redOffset = t.o[2], transform->alphaOffset = t.o[3];
        // Leaves row 0, three columns on the left and one on the right untouched, so a loop that
        // writes past either end of a row is caught. The 255 columns in between do not start at
        // the row's beginning.
        const CRect area{3, 1, w - 1, rows};
        b.d->ApplyColorTransform(*transform, &area);
        ReleaseReference(transform);
        bool table = true;
        // The choice is made for the transform as a whole: one channel outside the limits sends
        // all four down the clamped path. The sum is taken in 64 bits because INT32_MAX plus a
        // positive offset would overflow.
        for (int i = 0; i < 4; ++i)
            table = table && t.m[i] >= 0 && t.o[i] >= 0 && int64_t{t.m[i]} + t.o[i] <= 255;
        std::vector<uint32_t> result = b.Words();
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t in = original[static_cast<size_t>(y) * w + x], expected = in;
                // No test against the bottom is needed, since area.bottom equals the number of
                // rows.
                if (x >= area.left && x < area.right && y >= area.top) {
                    expected = 0;
                    for (int i = 0; i < 4; ++i) {
                        int64_t c = (in >> (8 * i)) & 0xFF;
                        // The two formulas round differently, so they cannot stand in for each
                        // other. The shift rounds down, also below zero: with multiplier -1, a
                        // channel of 3 gives -3 >> 8 = -1 before the offset is added and the sum
                        // clamped.
                        int64_t v = table ? c * t.m[i] / 255 + t.o[i] : std::clamp<int64_t>(((c * t.m[i]) >> 8) + t.o[i], 0, 255);
                        expected |= static_cast<uint32_t>(v) << (8 * i);
                    }
                }
                ASSERT_EQ(result[static_cast<size_t>(y) * w + x], expected)
                    << t.what << " at " << x << "," << y << std::hex << " from " << in;
            }
    }
}

// A copy within one buffer gives what the copy through a second buffer gives, in every direction and
// on every path.
TEST(BitmapDataOps, CopiesWithinOneBufferEqualCopiesThroughAnother) {
    EnsureTypeRegistry();
    struct Move {
        int32_t dx, dy;
    };
    // The signs decide the safe copying order. Moving down by one row from the top would carry row
    // 0 into each row below, so such a move must start at the bottom; moving up needs the reverse,
    // and moves to the side raise the same question within a row.
    for (Move m : {Move{0, 1}, Move{0, -1}, Move{1, 0}, Move{-1, 0}, Move{2, 1}, Move{-1, -2}}) {
        for (int path = 0; path < 3; ++path) {
            // inPlace and expected share size and seed, so they start out equal; the third buffer
            // differs and supplies varied alpha values for path 2.
            Buffer inPlace(5, 6, 3), expected(5, 6, 3), alpha(5, 6, 9);
            // Taken before any copy, this is the untouched source for the reference result.
            // Reading from it cannot be disturbed by writes to expected.
            CBitmapData* copy = expected.d->Clone(0x3A);
            AddReference(copy);
            CRect area{0, 0, 5, 6};
            const int32_t at[2] = {m.dx, m.dy};
            const int32_t alphaAt[2] = {0, 0};
            // Path 0 is the plain copy, path 1 merges by the source's alpha, and path 2 goes
            // through the alpha buffer.
            bool merge = path == 1;
            CBitmapData* mask = path == 2 ? alpha.d : nullptr;
            CBitmapData::CopyPixels(copy, &area, expected.d, at, merge, mask, alphaAt);
            // Source and target are the same buffer here. The shifted area also sticks out past
            // the edge, so clipping and overlap are tested together.
            CBitmapData::CopyPixels(inPlace.d, &area, inPlace.d, at, merge, mask, alphaAt);
            EXPECT_EQ(inPlace.Words(), expected.Words()) << m.dx << "," << m.dy << " path " << path;
            ReleaseReference(copy);
        }
    }
}

TEST(BitmapDataOps, FillsAndWholeRowCopiesCoverTheirRowsOnly) {
    EnsureTypeRegistry();
    // In turn: whole rows in the middle, a rectangle reaching past three edges, a single column
    // over the full height, and the whole buffer.
    const CRect rects[] = {{0, 1, 3, 3}, {-5, 2, 9, 9}, {1, 0, 2, 4}, {0, 0, 3, 4}};
    for (const CRect& r : rects) {
        Buffer b(3, 4), copy(3, 4, 5), target(3, 4);
        std::vector<uint32_t> before = b.Words(), source = copy.Words();
        b.d->Fill32Rect(r, 0xA1B2C3D4);
        const int32_t at[2] = {0, r.top};
        // Spans the full width whatever the columns of r, so the copy moves complete rows. For the
        // second rectangle the bottom of 9 lies below the buffer and must be clipped to 4.
        CRect rows{0, r.top, 3, r.bottom};
        CBitmapData::CopyPixels(copy.d, &rows, target.d, at, false, nullptr, nullptr);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                // The unclipped rectangle is enough here, because x and y only run over pixels
                // that exist.
                bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                EXPECT_EQ(Word(b.d, x, y), inside ? 0xA1B2C3D4u : before[y * 3 + x]) << x << "," << y;
                if (r.top >= 0 && y >= r.top && y < std::min(r.bottom, 4)) {
                    EXPECT_EQ(Word(target.d, x, y), source[y * 3 + x]) << x << "," << y;
                }
            }
    }
}

// A filter of fixed reach that records its runs.
class ReachFilter : public CBitmapFilter {
public:
    ReachFilter() : CBitmapFilter(0) {}
    // Three pixels on each side, so a rectangle grows by 6 in width and in height; the expected
    // text of the generateFilterRect result follows from this.
    void InflateBounds(CRect& rect) override { rect.left -= 3, rect.top -= 3, rect.right += 3, rect.bottom += 3; }
    void Apply(CBitmapData* from, CBitmapData* to, const CRect* clip, int32_t dx, int32_t dy) override {
        ++runs;
        // A missing clip is recorded as an empty rectangle. The pointers are plain copies without
        // a reference, good only for comparing while the test holds the buffers.
        source = from, target = to, area = clip != nullptr ? *clip : CRect{}, offsetX = dx, offsetY = dy;
    }
    // Counts Apply alone, which lets the test show that asking for the grown rectangle renders
    // nothing.
    int runs = 0;
    CBitmapData* source = nullptr;
    CBitmapData* target = nullptr;
    CRect area{};
    int32_t offsetX = 0, offsetY = 0;
};

TEST(BitmapDataOps, FiltersRenderAndGrowRectanglesThroughTheirOperations) {
    EnsureTypeRegistry();
    Buffer from(8, 8), to(10, 10);
    auto* filter = new ReachFilter();
    AddReference(filter);
    CMethodCall apply(nullptr);
    apply.AddArgument(from.d);
    // The four numbers are left, top, right and bottom, so the rectangle is 4 wide and 2 high.
    apply.AddArgument(NewRectangleUnitFromRect(1, 2, 5, 4));
    apply.AddArgument(NewPointUnit(6, 7));
    apply.AddArgument(filter);
    DispatchMethod(to.d, "applyFilter", apply);
    EXPECT_EQ(filter->runs, 1);
    EXPECT_EQ(filter->source, from.d);
    EXPECT_EQ(filter->target, to.d);
    const CRect& a = filter->area;
    // The clip is in target coordinates: the 4 x 2 source rectangle placed at the point (6, 7)
    // runs to (10, 9).
    EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}), (std::vector<int32_t>{6, 7, 10, 9}));
    // The offset leads from source to target coordinates: 6 - 1 = 5 across and 7 - 2 = 5 down.
    EXPECT_EQ(filter->offsetX, 5);
    EXPECT_EQ(filter->offsetY, 5);
    CMethodCall grow(nullptr);
    grow.AddArgument(NewRectangleUnitFromRect(1, 2, 5, 4));
    grow.AddArgument(filter);
    CUnit* grown = DispatchMethod(to.d, "generateFilterRect", grow);
    ASSERT_NE(grown, nullptr);
    AddReference(grown);
    // Growing (1, 2, 5, 4) by 3 on each side gives (-2, -1, 8, 7), which is 10 wide and 8 high.
    EXPECT_STREQ(grown->AsText(nullptr), "(x=-2, y=-1, w=10, h=8)");
    ReleaseReference(grown);
    EXPECT_EQ(filter->runs, 1);
    ReleaseReference(filter);
}

// The source's canvas drawn into a fresh 30 x 24 format-4 canvas through its own matrix.
std::vector<uint32_t> DrawnIntoCanvas(CBitmap* source) {
    Held canvas(NewSizedBitmap(30, 24, kPixelBgra));
    // Cleared to zero in colour and alpha alike, as DrawnByScript does with its buffer, so pixels
    // that neither drawing touches compare equal.
    std::memset(canvas->GetBitmapData()->pixels, 0, static_cast<size_t>(canvas->GetBitmapData()->byteSize));
    EXPECT_TRUE(source->DrawIntoCanvas(canvas.get(), nullptr, 0, 0, 0));
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 30; ++x) out.push_back(Word(canvas->GetBitmapData(), x, y));
    return out;
}

// "draw" of the source into a cleared 30 x 24 buffer, with the matrix when one is given.
std::vector<uint32_t> DrawnByScript(CBitmap* source, CMatrix* matrix) {
    // Has the same size as the canvas in DrawnIntoCanvas, so the two word lists can be compared
    // directly.
    Buffer buffer(30, 24);
    std::memset(buffer.d->pixels, 0, static_cast<size_t>(buffer.d->byteSize));
    CMethodCall call(nullptr);
    call.AddArgument(source);
    if (matrix != nullptr)
        call.AddArgument(matrix);
    DispatchMethod(buffer.d, "draw", call);
    return buffer.Words();
}

TEST(BitmapDataOps, DrawingABitmapThroughAMatrixEqualsDrawingItTransformedIntoAThirtyTwoBitCanvas) {
    Held source(NewSizedBitmap(12, 8, kPixel555));
    CBitmapData* pixels = source->GetBitmapData();
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // SetColor chooses the colour that FillSpan then writes over a span of one pixel,
            // which leaves the conversion to 16 bits to the buffer.
            pixels->SetColor(static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 30), 200, 255);
            pixels->FillSpan(x, y, 1);
        }
    // Expected pictures: the element placed by its properties, rotated and moved, then plain.
    source->SetPosition(10, 4);
    source->SetRotation(30);
    std::vector<uint32_t> rotated = DrawnIntoCanvas(source.get());
    CMatrix* turn = NewMatrixUnit();
    AddReference(turn);
    // Brings the matrix up to date with position and rotation before its numbers are read.
    source->UpdateMatrix();
    const CMatrix* m = source->GetMatrix();
    // Copied number by number, since the element's own matrix changes with the property calls that
    // follow and turn has to keep the rotated state.
    turn->a = m->a, turn->b = m->b, turn->c = m->c, turn->d = m->d, turn->tx = m->tx, turn->ty = m->ty;
    source->SetPosition(0, 0);
    source->SetRotation(0);
    std::vector<uint32_t> unturned = DrawnIntoCanvas(source.get());
    // Guards the comparisons below: were the two pictures equal, a draw that ignored its matrix
    // would pass. The next line likewise rules out an empty rotated picture.
    ASSERT_NE(rotated, unturned);
    ASSERT_NE(std::count(rotated.begin(), rotated.end(), 0u), static_cast<long>(rotated.size()));

    // Now placed elsewhere by its properties, the element draws through the matrix it is given, and
    // through the identity when none is given.
    source->SetPosition(3, 2);
    source->SetRotation(-45);
    source->UpdateMatrix();
    CMatrix* ownMatrix = source->GetMatrix();
    // Saved as numbers because ownMatrix points at the live matrix, and comparing that with itself
    // later would prove nothing.
    const double a = ownMatrix->a, b = ownMatrix->b, tx = ownMatrix->tx;
    EXPECT_EQ(DrawnByScript(source.get(), turn), rotated);
    EXPECT_EQ(DrawnByScript(source.get(), nullptr), unturned);
    // It keeps its own matrix, still built from its properties.
    EXPECT_EQ(source->GetMatrix(), ownMatrix);
    // Rebuilds the matrix from the properties, so a position or rotation altered by the script
    // draws would show in the numbers compared next.
    source->UpdateMatrix();
    const CMatrix* after = source->GetMatrix();
    EXPECT_EQ(after->a, a);
    EXPECT_EQ(after->b, b);
    EXPECT_EQ(after->tx, tx);
    source->SetPosition(10, 4);
    source->SetRotation(30);
    EXPECT_EQ(DrawnIntoCanvas(source.get()), rotated);
    ReleaseReference(turn);

    // A Bitmap drawn into its own buffer at its own place leaves the pixels as they were.
    Held plain(NewSizedBitmap(5, 4, kPixelBgr));
    CBitmapData* own = plain->GetBitmapData();
    // A pattern of differing bytes, so a pixel copied to the wrong place changes the buffer and is
    // noticed.
    for (int32_t i = 0; i < own->byteSize; ++i) own->pixels[i] = static_cast<uint8_t>(i * 37);
    std::vector<uint8_t> before(own->pixels, own->pixels + own->byteSize);
    CMethodCall self(nullptr);
    self.AddArgument(plain.get());
    DispatchMethod(own, "draw", self);
    EXPECT_EQ(std::vector<uint8_t>(own->pixels, own->pixels + own->byteSize), before);
    // A clip rectangle of another type draws nothing.
    ScriptRunner runner;
    // The clip is the sixth argument and is reported as argument 5, counting from 0.
    RunSteps(runner, {
        {"var t = new BitmapData(2, 2)", "(width=2, height=2, depth=4)", ""},
        {"t.draw(new Bitmap(), null, null, null, null, 5)", "null",
         "Argument 5 of type Number cannot be converted into a Rectangle"},
        {"t.draw(3)", "null", "Argument 0 of type Number cannot be converted into a Image"},
    });
}

TEST(BitmapDataOps, DrawingATreeThatHoldsTheTargetsOwnBitmapReadsThePixelsAsTheyWere) {
    // The Bitmap sits below an element, moved right and down (copied row by row) or also turned
    // (sampled): its pixels land over pixels of its own not yet read. Drawn into its own buffer it must
    // give what drawing into a copy of the buffer gives.
    struct Case {
        PixelFormat format;
        double rotation;
    };
    for (const Case& c : {Case{kPixelBgr, 0}, Case{kPixelBgra, 0}, Case{kPixelBgr, 20}}) {
        const PixelFormat format = c.format;
        SCOPED_TRACE(format + c.rotation);
        CImage* holder = new CImage(1);
        AddReference(holder);
        // The test takes no reference of its own to inner, which stays in use through holder;
        // hence holder is released last.
        CBitmap* inner = NewSizedBitmap(9, 7, format);
        holder->AddUnit(inner, -1, kItemParent);
        inner->SetPosition(2, 1);
        inner->SetRotation(c.rotation);
        CBitmapData* own = inner->GetBitmapData();
        for (int32_t i = 0; i < own->byteSize; ++i) own->pixels[i] = static_cast<uint8_t>(i * 37 + 11);
        // Makes the four-byte picture opaque. The byte pattern would otherwise leave varying alpha
        // values in it.
        if (format == kPixelBgra)
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 9; ++x) own->PixelAddress(x, y)[3] = 255;
        CBitmapData* copy = own->Clone(0x3A);
        AddReference(copy);
        ASSERT_EQ(copy->byteSize, own->byteSize);
        CMethodCall intoCopy(nullptr);
        intoCopy.AddArgument(holder);
        // Runs before the draw into own, because that one changes the pixels inner shows. Here
        // source and target are separate buffers, which makes this the reference result.
        DispatchMethod(copy, "draw", intoCopy);
        // The drawing must change something; otherwise the final comparison would also pass if
        // neither draw did anything.
        ASSERT_NE(std::vector<uint8_t>(copy->pixels, copy->pixels + copy->byteSize),
                  std::vector<uint8_t>(own->pixels, own->pixels + own->byteSize));
        CMethodCall intoOwn(nullptr);
        intoOwn.AddArgument(holder);
        DispatchMethod(own, "draw", intoOwn);
        EXPECT_EQ(std::vector<uint8_t>(own->pixels, own->pixels + own->byteSize),
                  std::vector<uint8_t>(copy->pixels, copy->pixels + copy->byteSize));
        ReleaseReference(copy);
        ReleaseReference(holder);
    }
}

}  // namespace
