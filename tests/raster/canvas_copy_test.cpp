// The working rows, the run converters, the row converter and the span sampler.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raster/bitmap_data.h"
#include "raster/canvas_copy.h"
#include "raster/pixel_math.h"
#include "raster/working_rows.h"
#include "raster_test_support.h"

using namespace raster_test;

namespace {

constexpr PixelFormat kAllFormats[] = {kPixelIndexed, kPixel555, kPixelBgr, kPixelBgra,
                                       kPixelRgb,     kPixel565, kPixelMask};

// The style keeps the key's address, so the key must outlive each use of the style.
CSourceStyle StyleOf(const CCanvasKey& key) {
    CSourceStyle style;
    style.key = &key;
    return style;
}

TEST(WorkingRows, ReadAndWriteEveryFormat) {
    // The working rows are shared storage that ReadRow fills and the span writers read, so they
    // must be grown to the widest span before either is called.
    ASSERT_TRUE(GrowWorkingRows(8));
    // 5:6:5 words read and written come back unchanged.
    Canvas words(4, 1, kPixel565);
    // The reader fills the low bits that a 16-bit pixel lacks and the writer cuts them off again,
    // so no value drifts in a round trip.
    const uint16_t w[4] = {0x0000, 0xFFFF, 0x1234, 0xF81F};
    std::memcpy(words->pixels, w, 8);
    words->ReadRow(words->pixels, 4, false);
    std::vector<uint8_t> back(8, 0);
    words->WriteSpanOpaque(back.data(), 4);
    EXPECT_EQ(std::memcmp(back.data(), w, 8), 0);

    // Coverage 0 leaves the target, 255 writes what the opaque writer writes (a mask takes the coverage
    // itself, below).
    for (PixelFormat f : kAllFormats) {
        if (f == kPixelMask) continue;
        Canvas target(4, 1, f);
        target.FillPattern();
        std::vector<uint8_t> before = target.Bytes();
        uint8_t* colors = WorkingColorRow();
        for (int i = 0; i < 12; ++i) colors[i] = static_cast<uint8_t>(40 * i + 7);
        std::memset(WorkingAlphaRow(), 0, 4);
        target->WriteSpanBlended(target->PixelAddress(0, 0), 4);
        EXPECT_EQ(target.Bytes(), before) << f;
        std::memset(WorkingAlphaRow(), 255, 4);
        target->WriteSpanBlended(target->PixelAddress(0, 0), 4);
        std::vector<uint8_t> blended = target.Bytes();
        target->WriteSpanOpaque(target->PixelAddress(0, 0), 4);
        EXPECT_EQ(target.Bytes(), blended) << f;
    }

    // Coverage 128 over alpha 0 gives the row colour at alpha 128; a mask takes the coverage.
    Canvas argb(1, 1, kPixelBgra);
    uint8_t* colors = WorkingColorRow();
    // Working rows hold blue, green, red, so this pixel reads back as red 30, green 20, blue 10. A
    // clear target adds nothing of its own: the colour is kept whole and not halved by coverage
    // 128.
    colors[0] = 10, colors[1] = 20, colors[2] = 30;
    WorkingAlphaRow()[0] = 128;
    argb->WriteSpanBlended(argb->pixels, 1);
    EXPECT_EQ(argb.Get(0, 0), (Rgba{30, 20, 10, 128}));
    Canvas mask(1, 1, kPixelMask);
    mask->WriteSpanBlended(mask->pixels, 1);
    EXPECT_EQ(mask->pixels[0], 128);
}

TEST(WorkingRows, ConvertersAndColorAdjust) {
    // In a zero word the missing low bits come out as ones. Black in 5:5:5 therefore reads as 7 in
    // each channel, and in 5:6:5 green, which lacks two bits rather than three, reads as 3.
    uint8_t zero[2] = {0, 0};
    uint8_t out[3];
    Rgb555ToBgr(zero, out, 1);
    EXPECT_EQ((std::array<int, 3>{out[0], out[1], out[2]}), (std::array<int, 3>{7, 7, 7}));
    Rgb565ToBgr(zero, out, 1);
    EXPECT_EQ((std::array<int, 3>{out[0], out[1], out[2]}), (std::array<int, 3>{7, 3, 7}));
    ASSERT_TRUE(GrowWorkingRows(2));
    uint8_t* colors = WorkingColorRow();
    const uint8_t row[6] = {100, 100, 100, 255, 255, 255};
    std::memcpy(colors, row, 6);
    // The row runs blue, green, red, the reverse of this table, so colors[0] takes the third
    // multiplier and the third offset. Each channel becomes value * multiplier / 255 + offset: the
    // first red is 100 + 10, and the second, 255 + 10 = 265, stops at 255.
    const uint8_t adjust[6] = {255, 128, 0, 10, 0, 5};  // red, green, blue multipliers; then offsets
    ApplyColorAdjust(adjust, 2);
    EXPECT_EQ(colors[0], 5);        // blue * 0 + 5
    EXPECT_EQ(colors[1], 50);       // green * 128 / 255
    EXPECT_EQ(colors[2], 110);      // red + 10
    EXPECT_EQ(colors[5], 255);      // clamped
}

// What copying through the working rows gives: each row read and written opaque.
std::vector<uint8_t> CopiedThroughRows(CBitmapData* source, PixelFormat targetFormat, const Canvas& start) {
    // The target starts as a byte copy of start, so bytes that the writers leave alone compare
    // equal afterwards. The copy length is start's, so start must already have the target format.
    Canvas target(start->width, start->height, targetFormat);
    std::memcpy(target->pixels, start->pixels, start->byteSize);
    for (int32_t y = 0; y < source->height; ++y) {
        if (targetFormat == kPixelMask) {
            std::memset(target->PixelAddress(0, y), 255, target->width);
            continue;
        }
        source->ReadRow(source->PixelAddress(0, y), source->width, false);
        target->WriteSpanOpaque(target->PixelAddress(0, y), source->width);
    }
    return target.Bytes();
}

TEST(CopyRows, EveryFormatPairEqualsTheWorkingRowPath) {
    // Seven pixels leave padding in rows of 1, 2 and 3 bytes per pixel: 7, 14 and 21 bytes become
    // 8, 16 and 24.
    const int32_t w = 7, h = 5;
    ASSERT_TRUE(GrowWorkingRows(w));
    for (PixelFormat s : kAllFormats) {
        Canvas source(w, h, s);
        source.FillPattern();
        source->transparent = false;
        for (PixelFormat t : kAllFormats) {
            Canvas target(w, h, t);
            target.Fill({8, 8, 8, 255});
            std::vector<uint8_t> expected = CopiedThroughRows(source.get(), t, target);
            // The word maps of palette sources stand in for the palette.
            CCanvasKey key;
            uint16_t words[256] = {};
            if (s == kPixelIndexed && (t == kPixel555 || t == kPixel565)) {
                // Each palette entry is three bytes, red first. The map gives the copy one packed
                // word per index, in the layout of the target.
                for (int i = 0; i < 256; ++i) {
                    const uint8_t* e = source->palette + 3 * i;
                    words[i] = t == kPixel555 ? Pack555(e[0], e[1], e[2]) : Pack565(e[0], e[1], e[2]);
                }
                key.paletteWordMap = words;
            }
            CopyCanvasRows(source.get(), target.get(), StyleOf(key), 0, 0, 0, 0, w, h, false, 255);
            EXPECT_EQ(target.Bytes(), expected) << "from format " << s << " to " << t;
            // And the colours survive, within the low bits the 16-bit formats drop.
            if (s == kPixelMask || t == kPixelMask) continue;
            // A five-bit channel loses its low three bits, so a value can be off by up to 7. Masks
            // hold no colour and are left out.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    Rgba got = target.Get(x, y), want = Canvas::Pattern(x, y);
                    EXPECT_NEAR(got.r, want.r, 7) << s << "->" << t << " at " << x << "," << y;
                    EXPECT_NEAR(got.g, want.g, 7) << s << "->" << t << " at " << x << "," << y;
                    EXPECT_NEAR(got.b, want.b, 7) << s << "->" << t << " at " << x << "," << y;
                    EXPECT_EQ(got.a, 255);
                }
        }
    }
}

TEST(CopyRows, TransparencyKeys) {
    ASSERT_TRUE(GrowWorkingRows(16));
    // A palette source keyed on index 5 leaves the target under those pixels, directly and through
    // the working rows.
    for (PixelFormat t : {kPixelBgr, kPixelBgra, kPixelIndexed, kPixel555}) {
        Canvas source(4, 1, kPixelIndexed);
        const uint8_t indices[4] = {5, 1, 5, 2};
        std::memcpy(source->pixels, indices, 4);
        Canvas target(4, 1, t);
        target.Fill({0, 0, 0, 255});
        CCanvasKey key;
        key.transparencyMode = kTransparencyIndex;
        key.keyIndex = 5;
        // The key is resolved against its source before the copy uses it; a false result means
        // that the key cannot apply to this source.
        ASSERT_TRUE(PrepareCanvasKey(key, source.get()));
        CopyCanvasRows(source.get(), target.get(), StyleOf(key), 0, 0, 0, 0, 4, 1, true, 255);
        EXPECT_EQ(target.Get(0, 0), (Rgba{0, 0, 0, 255})) << t;
        EXPECT_EQ(target.Get(1, 0), FixtureColors()[1]) << t;
        EXPECT_EQ(target.Get(2, 0), (Rgba{0, 0, 0, 255})) << t;
    }
    // A colour key tolerates the low bits: (0, 0, 0) and (15, 15, 15) hide the same pixels.
    Canvas source(4, 1, kPixelBgr);
    // 0 and 15 share their top four bits, and 16 is the first value that does not. Either key
    // hides the first two pixels; the third differs in red alone and is still copied.
    source.Put(0, 0, {0, 0, 0, 255});
    source.Put(1, 0, {15, 15, 15, 255});
    source.Put(2, 0, {16, 0, 0, 255});
    source.Put(3, 0, {200, 9, 9, 255});
    std::vector<std::vector<uint8_t>> results;
    for (uint8_t level : {0, 15}) {
        Canvas target(4, 1, kPixelBgr);
        target.Fill({99, 99, 99, 255});
        CCanvasKey key;
        key.transparencyMode = kTransparencyColor;
        key.keyRed = key.keyGreen = key.keyBlue = level;
        ASSERT_TRUE(PrepareCanvasKey(key, source.get()));
        CopyCanvasRows(source.get(), target.get(), StyleOf(key), 0, 0, 0, 0, 4, 1, true, 255);
        EXPECT_EQ(target.Get(1, 0), (Rgba{99, 99, 99, 255}));
        EXPECT_EQ(target.Get(2, 0), (Rgba{16, 0, 0, 255}));
        results.push_back(target.Bytes());
    }
    EXPECT_EQ(results[0], results[1]);
    // A key pixel outside the canvas disables the key; inside it takes that pixel's colour.
    CCanvasKey pixelKey;
    pixelKey.transparencyMode = kTransparencyPixel;
    // Column 4 is one past the last of a canvas 4 wide, while column 3 holds (200, 9, 9). The
    // resolved colour is kept in keyWord as a packed 5:5:5 word.
    pixelKey.keyPixelX = 4;
    EXPECT_FALSE(PrepareCanvasKey(pixelKey, source.get()));
    pixelKey.keyPixelX = 3;
    ASSERT_TRUE(PrepareCanvasKey(pixelKey, source.get()));
    EXPECT_EQ(pixelKey.keyWord, Pack555(200, 9, 9));
    CCanvasKey indexOnColor;
    // An index key needs a palette to refer to, and this source stores colours directly, so
    // preparing it fails.
    indexOnColor.transparencyMode = kTransparencyIndex;
    EXPECT_FALSE(PrepareCanvasKey(indexOnColor, source.get()));
}

TEST(CopyRows, ThirtyTwoBitSourcesBlendOnlyWhenTransparent) {
    ASSERT_TRUE(GrowWorkingRows(2));
    // Both pixels have the same colour and differ in alpha alone. When the source is not marked
    // transparent, alpha 0 is ignored and the colour replaces the target; when it is, that pixel
    // leaves the target as it was.
    Canvas source(2, 1, kPixelBgra);
    source.Put(0, 0, {200, 100, 50, 0});
    source.Put(1, 0, {200, 100, 50, 255});
    for (bool transparent : {false, true}) {
        source->transparent = transparent;
        Canvas target(2, 1, kPixelBgr);
        target.Fill({1, 2, 3, 255});
        CopyCanvasRows(source.get(), target.get(), StyleOf(NoKey()), 0, 0, 0, 0, 2, 1, false, 255);
        EXPECT_EQ(target.Get(0, 0), transparent ? (Rgba{1, 2, 3, 255}) : (Rgba{200, 100, 50, 255}));
        EXPECT_EQ(target.Get(1, 0), (Rgba{200, 100, 50, 255}));
    }
}

TEST(CopyRows, CoverageMaskAndMaskTargets) {
    ASSERT_TRUE(GrowWorkingRows(4));
    struct HalfMask : CMaskRunSource {
        // Coverage depends on the column and not on the index within the run, so a run that starts
        // at an odd x begins with 0. The row number is not used.
        void GetMaskRun(int32_t x, int32_t, int32_t n, uint8_t* out) const override {
            for (int32_t i = 0; i < n; ++i) out[i] = (x + i) % 2 == 0 ? 255 : 0;
        }
    } mask;
    Canvas source(4, 2, kPixelBgr);
    source.Fill({250, 250, 250, 255});
    Canvas target(4, 2, kPixelBgr);
    target.Fill({10, 10, 10, 255});
    CSourceStyle style = StyleOf(NoKey());
    style.mask = &mask;
    CopyCanvasRows(source.get(), target.get(), style, 0, 0, 0, 0, 4, 2, false, 255);
    EXPECT_EQ(target.Get(0, 1), (Rgba{250, 250, 250, 255}));
    EXPECT_EQ(target.Get(1, 1), (Rgba{10, 10, 10, 255}));
    Canvas half(4, 2, kPixelBgr);
    half.Fill({0, 0, 0, 255});
    // Without a mask the final argument covers the whole copy: 128 puts 250 about halfway over
    // black, near 125. The expected value comes from AlphaBlend itself, so both sides round alike.
    CopyCanvasRows(source.get(), half.get(), StyleOf(NoKey()), 0, 0, 0, 0, 4, 2, false, 128);
    EXPECT_EQ(half.Get(3, 1).r, AlphaBlend(0, 250, 128));
    // Every row of a mask target receives the coverage.
    Canvas maskTarget(4, 3, kPixelMask);
    CopyCanvasRows(source.get(), maskTarget.get(), StyleOf(NoKey()), 0, 0, 0, 0, 4, 3, false, 77);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(*maskTarget->PixelAddress(x, y), 77);
}

TEST(SampleSpan, StepsWrapAndLeaveMissingPositions) {
    ASSERT_TRUE(GrowWorkingRows(16));
    Canvas source(6, 1, kPixelBgr);
    // Red is ten times the column, so a result names the column it was sampled from.
    for (int32_t x = 0; x < 6; ++x) source.Put(x, 0, {static_cast<uint8_t>(10 * x), 0, 0, 255});
    for (PixelFormat t : {kPixelBgr, kPixelBgra}) {
        Canvas target(8, 1, t);
        target.Fill({7, 7, 7, 255});
        // Positions and steps are 16.16 fixed point. A step of 0x20000 moves two columns per
        // pixel, so the samples are 0, 2, 4 and then 6, which lies past the 6 columns and writes
        // nothing, because the last argument does not ask for wrapping.
        SampleCanvasSpan(source.get(), target.get(), StyleOf(NoKey()), 0, 0, 8, 0, 0, 0x20000, 0, 0, 0, false, 255,
                         nullptr, false);
        EXPECT_EQ(target.Get(1, 0).r, 20) << t;
        EXPECT_EQ(target.Get(2, 0).r, 40) << t;
        EXPECT_EQ(target.Get(3, 0), (Rgba{7, 7, 7, 255})) << t;  // past the source: left
        // With wrapping, positions are taken modulo the width: 6 becomes 0 and 8 becomes 2.
        SampleCanvasSpan(source.get(), target.get(), StyleOf(NoKey()), 0, 0, 8, 0, 0, 0x20000, 0, 0, 0, false, 255,
                         nullptr, true);
        EXPECT_EQ(target.Get(3, 0).r, 0) << t;  // column 6 wraps to 0
        EXPECT_EQ(target.Get(4, 0).r, 20) << t;
    }
    // Second-order steps: positions 0, 1, 3, 6 (x += dx, dx += ddx).
    Canvas target(4, 1, kPixelBgr);
    // The step is added first and raised afterwards. Raising it first would visit 0, 2, 5 and give
    // red 50 at pixel 2. Position 6 wraps to column 0.
    SampleCanvasSpan(source.get(), target.get(), StyleOf(NoKey()), 0, 0, 4, 0, 0, 0x10000, 0, 0x10000, 0, false, 255,
                     nullptr, true);
    EXPECT_EQ(target.Get(2, 0).r, 30);
    EXPECT_EQ(target.Get(3, 0).r, 0);
}

TEST(SampleSpan, CanvasesBeyondSixteenBitPositions) {
    ASSERT_TRUE(GrowWorkingRows(4));
    // In 16.16 form 39998 is 2621308928, above the 2147483647 that a signed 32-bit value holds, so
    // the positions below are widened to int64_t before the shift.
    Canvas tall(1, 40000, kPixelBgr);
    tall.Put(0, 39999, {1, 2, 3, 255});
    tall.Put(0, 39998, {4, 5, 6, 255});
    Canvas target(2, 1, kPixelBgr);
    SampleCanvasSpan(tall.get(), target.get(), StyleOf(NoKey()), 0, 0, 2, 0, int64_t{39998} << 16, 0, 0x10000, 0, 0,
                     false, 255, nullptr, false);
    EXPECT_EQ(target.Get(0, 0), (Rgba{4, 5, 6, 255}));
    EXPECT_EQ(target.Get(1, 0), (Rgba{1, 2, 3, 255}));
    // One byte per pixel keeps this row at 40000 bytes; at two or more it would exceed the largest
    // stride a canvas accepts.
    Canvas wide(40000, 1, kPixelIndexed);
    wide->pixels[39999] = 2;
    Canvas row(1, 1, kPixelBgr);
    SampleCanvasSpan(wide.get(), row.get(), StyleOf(NoKey()), 0, 0, 1, int64_t{39999} << 16, 0, 0x10000, 0, 0, 0,
                     false, 255, nullptr, false);
    EXPECT_EQ(row.Get(0, 0), FixtureColors()[2]);
}

TEST(SampleSpan, KeysOpacityShadeAndAlpha) {
    ASSERT_TRUE(GrowWorkingRows(4));
    Canvas source(2, 1, kPixelBgr);
    source.Put(0, 0, {0, 255, 0, 255});
    source.Put(1, 0, {100, 100, 100, 255});
    CCanvasKey key;
    key.transparencyMode = kTransparencyColor;
    key.keyGreen = 255;
    ASSERT_TRUE(PrepareCanvasKey(key, source.get()));
    Canvas target(2, 1, kPixelBgr);
    target.Fill({9, 9, 9, 255});
    SampleCanvasSpan(source.get(), target.get(), StyleOf(key), 0, 0, 2, 0, 0, 0x10000, 0, 0, 0, true, 255, nullptr,
                     false);
    EXPECT_EQ(target.Get(0, 0), (Rgba{9, 9, 9, 255}));
    EXPECT_EQ(target.Get(1, 0), (Rgba{100, 100, 100, 255}));
    // Each shade value is an offset from 192, in red, green, blue order: +20, 0 and -50 turn (100,
    // 100, 100) into (120, 100, 50). The keyed pixel is skipped and so gets no shade.
    const uint8_t shade[3] = {192 + 20, 192, 192 - 50};
    SampleCanvasSpan(source.get(), target.get(), StyleOf(key), 0, 0, 2, 0, 0, 0x10000, 0, 0, 0, true, 255, shade,
                     false);
    EXPECT_EQ(target.Get(0, 0), (Rgba{9, 9, 9, 255}));
    EXPECT_EQ(target.Get(1, 0), (Rgba{120, 100, 50, 255}));
    // A 32-bit source blends by its alpha, scaled by the opacity.
    Canvas argb(1, 1, kPixelBgra);
    // Alpha 0 writes nothing even at opacity 255, while alpha 255 at opacity 128 blends like
    // coverage 128.
    argb.Put(0, 0, {250, 250, 250, 0});
    Canvas under(1, 1, kPixelBgr);
    under.Fill({10, 10, 10, 255});
    SampleCanvasSpan(argb.get(), under.get(), StyleOf(NoKey()), 0, 0, 1, 0, 0, 0x10000, 0, 0, 0, false, 255, nullptr,
                     false);
    EXPECT_EQ(under.Get(0, 0), (Rgba{10, 10, 10, 255}));
    argb.Put(0, 0, {250, 250, 250, 255});
    SampleCanvasSpan(argb.get(), under.get(), StyleOf(NoKey()), 0, 0, 1, 0, 0, 0x10000, 0, 0, 0, false, 128, nullptr,
                     false);
    EXPECT_EQ(under.Get(0, 0).r, AlphaBlend(10, 250, 128));
}

}  // namespace

namespace {

// Pseudo-random bytes, the same on every run.
uint8_t NextByte(uint32_t& state) {
    // A linear congruential step; unsigned overflow wraps, as the method needs. The result comes
    // from bits 16 to 23 because the low bits of such a sequence repeat after few steps.
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 16);
}

// The seed is passed by value, so equal seeds and sizes give equal canvases, which lets two copies
// start from the same target. A pick is drawn even when opaque is set, so the colours do not
// depend on that flag.
void FillArgb(CBitmapData* d, uint32_t seed, bool opaque) {
    for (int32_t y = 0; y < d->height; ++y) {
        uint8_t* p = d->PixelAddress(0, y);
        for (int32_t x = 0; x < d->width * d->bytesPerPixel; ++x) p[x] = NextByte(seed);
        if (d->bytesPerPixel != 4) continue;
        for (int32_t x = 0; x < d->width; ++x) {
            // Unless opaque is set, columns 0 to 7 are opaque and 8 to 15 are clear, except that
            // pick 0 makes a pixel opaque. In 16 to 23 pick 0 is opaque, 1 is clear, and 2 or 3
            // keep the random alpha; then the pattern repeats.
            uint8_t pick = NextByte(seed) % 4;
            // Runs of opaque and clear pixels among partial ones, as pictures have them.
            if (opaque || pick == 0 || (x / 8) % 3 == 0) p[x * 4 + 3] = 255;
            else if (pick == 1 || (x / 8) % 3 == 1) p[x * 4 + 3] = 0;
        }
    }
}

TEST(CopyRows, BlendFastPathsEqualTheWorkingRowPath) {
    // An identity colour adjustment sends the same copy through the working rows.
    const uint8_t identity[6] = {255, 255, 255, 0, 0, 0};
    // 37 is prime, so a loop that takes several pixels at a time has some left over: steps of 8
    // leave 5.
    const int32_t w = 37, h = 9;
    ASSERT_TRUE(GrowWorkingRows(2 * w));
    for (PixelFormat t : {kPixelBgra, kPixelBgr})
        for (bool opaqueTarget : {true, false}) {
            Canvas source(w, h, kPixelBgra);
            FillArgb(source.get(), 7, false);
            Canvas fast(w, h, t), slow(w, h, t);
            FillArgb(fast.get(), 99, opaqueTarget);
            FillArgb(slow.get(), 99, opaqueTarget);
            CSourceStyle plain = StyleOf(NoKey()), adjusted = StyleOf(NoKey());
            adjusted.colorAdjust = identity;
            CopyCanvasRows(source.get(), fast.get(), plain, 0, 0, 0, 0, w, h, false, 255);
            CopyCanvasRows(source.get(), slow.get(), adjusted, 0, 0, 0, 0, w, h, false, 255);
            EXPECT_EQ(fast.Bytes(), slow.Bytes()) << "rows into format " << t << (opaqueTarget ? " opaque" : "");
            // Sampled spans along a row and across rows.
            for (int64_t dy : {int64_t{0}, int64_t{0x2000}}) {
                Canvas sampledFast(w, h, t), sampledSlow(w, h, t);
                FillArgb(sampledFast.get(), 5, opaqueTarget);
                FillArgb(sampledSlow.get(), 5, opaqueTarget);
                for (int32_t y = 0; y < h; ++y) {
                    // The span starts at column -3 and moves 0xB000 / 0x10000 = 0.6875 columns per
                    // pixel, so its first five pixels fall left of the source and stay as they
                    // were. With dy 0x2000 it also drops an eighth of a row per pixel, 4.5 rows by
                    // the last one, so the lower spans run off the bottom.
                    SampleCanvasSpan(source.get(), sampledFast.get(), plain, 0, y, w, -0x30000, y << 16, 0xB000, dy, 0,
                                     0, false, 255, nullptr, false);
                    SampleCanvasSpan(source.get(), sampledSlow.get(), adjusted, 0, y, w, -0x30000, y << 16, 0xB000, dy,
                                     0, 0, false, 255, nullptr, false);
                }
                EXPECT_EQ(sampledFast.Bytes(), sampledSlow.Bytes()) << "samples into format " << t << " dy " << dy;
            }
        }
}

}  // namespace
