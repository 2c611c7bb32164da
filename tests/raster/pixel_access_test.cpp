// The alpha tables, colour words, the cursor, plotting and runs of the raster buffer.
#include <gtest/gtest.h>

#include <vector>

#include "core/geometry.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"
#include "raster_test_support.h"

using namespace raster_test;

namespace {

// The expected values pin the rounding. Weight 128 moves 0 towards 255 to 128 and 255 towards 0 to
// 127, so the two blends add up to 255.
TEST(AlphaTables, Lookups) {
    EXPECT_EQ(AlphaBlend(0, 255, 128), 128);
    EXPECT_EQ(AlphaBlend(255, 0, 128), 127);
    EXPECT_EQ(CompositeAlpha(0, 128), 128);
    EXPECT_EQ(CompositeAlpha(128, 0), 128);
    EXPECT_EQ(CompositeAlpha(255, 1), 255);
    EXPECT_EQ(AlphaScale(256, 255), 255);
    // Scaling 200 by 255 keeps 200, and adding 100 gives 300, which has to stop at 255 instead of
    // wrapping to 44.
    EXPECT_EQ(AlphaScaleAdd(200, 255, 100), 255);
    // 100 * 128 / 255 is 50 in whole numbers, so the result is 53: the product is cut down before
    // the 3 is added.
    EXPECT_EQ(AlphaScaleAdd(100, 128, 3), 100 * 128 / 255 + 3);
    // The bound is 256 inclusive because these tables also take 256 as an index. The column uses x
    // % 256, which brings the last step back to 0.
    for (int x = 0; x <= 256; ++x) {
        EXPECT_EQ(SourceShare(x, 0), 0);
        EXPECT_EQ(g_alphaTables.inverseProduct[256][x % 256], 0);
    }
    // Zero is left out because the loop above already fixes SourceShare(0, 0) at 0, while every
    // other c gives the full share.
    for (int c = 1; c < 256; ++c) EXPECT_EQ(SourceShare(0, c), 255) << c;
}

TEST(ColorWords, PackAndUnpack) {
    uint8_t r, g, b;
    // Five-bit components widen so that 31 gives 255 and 0 stays 0. The value 1 gives 15, which
    // shows that the low three bits are filled.
    Unpack555(0x7FFF, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 255, 255}));
    Unpack555(0, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 0, 0}));
    Unpack555(1, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 0, 15}));
    // Here the low bits stay empty: 31 shifted by three is 248 and the six-bit 63 shifted by two
    // is 252, so white does not come back as 255.
    Unpack565(0xFFFF, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{248, 252, 248}));
    EXPECT_EQ(Rgb565To555(0xF800), 0x7C00);
    EXPECT_EQ(Pack555(255, 0, 0), 0x7C00);
    EXPECT_EQ(Pack565(0, 255, 0), 0x07E0);
    // 0x7BDE is 0x7FFF with bits 0, 5 and 10 cleared, so colours that differ only in the lowest
    // bit of a component give the same key.
    EXPECT_EQ(KeyBits555(0x7FFF), 0x7BDE);
}

// Runs of three-byte pixels of every length around the point where filling turns to copying: each
// pixel holds the colour and the byte after the run is untouched.
TEST(ColorWords, ThreeBytePixelRuns) {
    for (int32_t n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 48, 100, 1023}) {
        // The extra byte is the guard for the run's end. At length 0 it is the only byte, so the
        // fill must write nothing at all.
        std::vector<uint8_t> row(static_cast<size_t>(n) * 3 + 1, 0xEE);
        Fill24(row.data(), 1, 2, 3, n);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_TRUE(row[3 * i] == 1 && row[3 * i + 1] == 2 && row[3 * i + 2] == 3) << n << " at " << i;
        EXPECT_EQ(row.back(), 0xEE) << n;
    }
}

TEST(PixelCursor, SeeksWrapsAndWalksRows) {
    Canvas canvas(5, 3, kPixelBgr);
    EXPECT_EQ(canvas->SeekPixel(-1, 0), nullptr);
    EXPECT_EQ(canvas->SeekPixel(5, 0), nullptr);
    EXPECT_EQ(canvas->SeekPixel(0, 3), nullptr);
    // Wrapping works for negative positions too: on a 5 by 3 canvas, -1 becomes column 4 and row
    // 2. In the next check 11 becomes 1 and 7 becomes 1.
    EXPECT_EQ(canvas->PixelAtWrapped(-1, -1, true), canvas->PixelAddress(4, 2));
    EXPECT_EQ(canvas->PixelAtWrapped(11, 7, true), canvas->PixelAddress(1, 1));
    EXPECT_EQ(canvas->PixelAtWrapped(-1, -1, false), nullptr);
    // This seek sets the cursor from which RowDown and RowUp then step, so the order of these
    // three checks matters.
    EXPECT_EQ(canvas->SeekPixel(2, 1), canvas->PixelAddress(2, 1));
    EXPECT_EQ(canvas->RowDown(), canvas->PixelAddress(2, 2));
    EXPECT_EQ(canvas->RowUp(), canvas->PixelAddress(2, 1));
    // The bottom row lies at the start of the pixel memory, so rows are stored from the bottom up.
    EXPECT_EQ(canvas->BottomRow(), canvas->pixels);
    // A buffer without pixels has no address anywhere.
    CBitmapData sized;
    sized.SetSize(5, 3, kPixelBgr);
    EXPECT_EQ(sized.SeekPixel(0, 0), nullptr);
    EXPECT_EQ(sized.PixelAtWrapped(1, 1, true), nullptr);
    CBitmapData empty;
    EXPECT_EQ(empty.PixelAtWrapped(1, 1, true), nullptr);
}

TEST(PixelCursor, PlottingWithAlphaZeroChangesNothing) {
    for (PixelFormat f = kPixelIndexed; f <= kPixelMask; ++f) {
        Canvas canvas(3, 1, f);
        canvas.FillPattern();
        std::vector<uint8_t> before = canvas.Bytes();
        // The colour is set after FillPattern because Canvas::Put overwrites the buffer's current
        // colour and alpha.
        canvas->SetColor(10, 200, 30, 0);
        canvas->SeekPixel(1, 0);
        canvas->PlotPixel();
        canvas->BlendColumn(2, 0, 1);
        if (f != kPixelMask) canvas->BlendSpan(0, 0, 3);  // a mask span is filled with the alpha itself
        EXPECT_EQ(canvas.Bytes(), before) << "format " << f;
    }
}

TEST(PixelCursor, BlendingAndCoverage) {
    Canvas argb(1, 1, kPixelBgra);
    argb.Put(0, 0, {0, 0, 0, 0});
    argb->SetColor(255, 255, 255, 128);
    argb->SeekPixel(0, 0);
    argb->PlotPixel();
    // Over a fully transparent pixel the source colour comes through undimmed, and the result
    // takes the source's alpha of 128.
    EXPECT_EQ(argb.Get(0, 0), (Rgba{255, 255, 255, 128}));

    Canvas mask(1, 1, kPixelMask);
    mask->SetColor(0, 0, 0, 128);
    mask->SeekPixel(0, 0);
    mask->PlotPixel();
    EXPECT_EQ(mask->pixels[0], 128);
    mask->PlotPixel();
    // Coverage builds up towards 255: 128 plus 128 * 127 / 255, about 63, gives 191, not 256.
    EXPECT_EQ(mask->pixels[0], 191);

    // Half white over black in each colour format lands in the middle.
    for (PixelFormat f : {kPixelIndexed, kPixel555, kPixelBgr, kPixelRgb, kPixel565}) {
        Canvas canvas(2, 1, f);
        if (f == kPixelIndexed) {
            // Entry 12 is the first after the fixture colours. Without it the nearest grey would
            // be 87, far outside the tolerance of 8 checked below.
            canvas->palette[12 * 3] = canvas->palette[12 * 3 + 1] = canvas->palette[12 * 3 + 2] = 127;
            // The palette was written directly, so the buffer has to be told to drop what it has
            // cached about the old entries.
            canvas->InvalidatePaletteCache();
        }
        canvas.Fill({0, 0, 0, 255});
        canvas->SetColor(255, 255, 255, 128);
        canvas->BlendSpan(0, 0, 2);
        Rgba got = canvas.Get(1, 0);
        // The tolerance leaves room for formats that keep only five or six bits of a component.
        EXPECT_NEAR(got.r, 127, 8) << "format " << f;
        EXPECT_EQ(got.r, got.g) << "format " << f;
    }
}

TEST(PixelCursor, FillsRunsAndRectangles) {
    Canvas canvas(6, 4, kPixelBgra);
    canvas->SetColor(1, 2, 3, 40);
    canvas->FillSpan(4, 1, 2);
    EXPECT_EQ(canvas.Get(4, 1), (Rgba{1, 2, 3, 40}));
    EXPECT_EQ(canvas.Get(5, 1), (Rgba{1, 2, 3, 40}));
    EXPECT_EQ(canvas.Get(3, 1), (Rgba{0, 0, 0, 0}));
    canvas->SetColorRgb(0x00302010);  // red in the low byte
    // The rectangle is clipped to the canvas: columns 0 and 1, rows 2 and 3. Its right edge is
    // exclusive, so column 2 keeps its zeros.
    canvas->FillRect(CRect{-3, 2, 2, 99});
    EXPECT_EQ(canvas.Get(0, 3), (Rgba{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(canvas.Get(1, 2), (Rgba{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(canvas.Get(2, 2), (Rgba{0, 0, 0, 0}));
    canvas->FillRect(CRect{10, 10, 20, 20});  // outside: nothing
    canvas->SetColor(9, 9, 9, 255);
    // A shade of 192 leaves a component as it is and 0 makes it black. At 255 the 63 steps above
    // 192 are added, so 9 becomes 72.
    canvas->ShadeColor(std::array<uint8_t, 3>{192, 0, 255}.data());
    EXPECT_EQ(canvas->red, 9);
    EXPECT_EQ(canvas->green, 0);
    EXPECT_EQ(canvas->blue, 72);
}

TEST(PixelCursor, AverageDividesByTheRequestedCount) {
    Canvas canvas(2, 1, kPixelBgr);
    canvas.Put(0, 0, {100, 40, 8, 255});
    canvas.Put(1, 0, {100, 40, 8, 255});
    uint32_t out = 1;
    canvas->AveragePixels(0, 0, 4, &out);
    // Two pixels are summed but the sum is divided by the requested 4: 200 / 4 is 50, 80 / 4 is 20
    // and 16 / 4 is 4, packed with red in the low byte. A count of 0 must give 0 instead of
    // dividing.
    EXPECT_EQ(out, 50u | 20u << 8 | 4u << 16);
    canvas->AveragePixels(0, 0, 0, &out);
    EXPECT_EQ(out, 0u);
}

TEST(PixelCursor, ReadingOutsideThePixelMemoryFails) {
    Canvas canvas(1, 1, kPixelBgr);
    canvas->SetColor(1, 2, 3, 4);
    canvas->cursor = canvas->pixels + canvas->byteSize;
    EXPECT_EQ(canvas->ReadPixel(), nullptr);
    // A failed read leaves the current colour alone, so red is still the 1 set above.
    EXPECT_EQ(canvas->red, 1);
    canvas->cursor = canvas->pixels + 3;  // the last three bytes would run past the row's end
    EXPECT_EQ(canvas->ReadPixel(), nullptr);
}

}  // namespace
