// Drawing Bitmap elements into canvases: plain, rotated, stretched, tiled, with grids and zoomed views.
// The stretched and tiled results are judged by ImageMagick against its own sampling and tiling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/color_value.h"

using namespace bitmap_test;

namespace {

// Draws elements into fresh canvases and reads single pixels back, using source pictures whose
// colour tells which pixel arrived where. Expected places are worked out from position, scroll,
// clip or scale; for stretching and tiling, ImageMagick also makes the same picture from the
// exported source and counts the differing pixels. New canvases start black, so black in a target
// means that nothing was drawn there. Grids are judged by counting the pixels in the grid's
// colour.
const std::vector<int> kBlack{0, 0, 0};

// A canvas whose pixels all differ: red and green from the position, blue from the row.
CBitmap* Pattern(int32_t w, int32_t h) {
    CBitmap* b = NewSizedBitmap(w, h, kPixelBgr);
    CBitmapData* d = b->GetBitmapData();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The casts keep the low 8 bits, so wide canvases wrap: red in column 13 is 265 - 256
            // = 9.
            d->SetColor(static_cast<uint8_t>(x * 20 + 5), static_cast<uint8_t>(y * 25 + 3),
                        static_cast<uint8_t>((x + y) * 7), 255);
            d->FillSpan(x, y, 1);
        }
    return b;
}

TEST(DrawBitmap, PlainCopiesTakeKeyOpacityScrollAndClip) {
    Held source(Pattern(4, 3));
    Held target(NewSizedBitmap(10, 10, kPixelBgr));
    source->SetPosition(2, 5);
    // The scroll offset is subtracted from the position: (2, 5) less (1, 2) puts the picture's
    // first pixel at (1, 3) and its last at (4, 5).
    EXPECT_TRUE(source->DrawIntoCanvas(target.get(), nullptr, 1, 2, 0));
    EXPECT_EQ(ColorAt(target.get(), 1, 3), ColorAt(source.get(), 0, 0));
    EXPECT_EQ(ColorAt(target.get(), 4, 5), ColorAt(source.get(), 3, 2));
    EXPECT_EQ(ColorAt(target.get(), 5, 5), kBlack);
    FillCanvas(target.get(), 0, 0, 0);
    // Lets only column 2 through. With the picture starting at column 1, that column shows source
    // column 1.
    CRect clip{2, 0, 3, 10};
    EXPECT_TRUE(source->DrawIntoCanvas(target.get(), &clip, 1, 2, 0));
    EXPECT_EQ(ColorAt(target.get(), 1, 3), kBlack);
    EXPECT_EQ(ColorAt(target.get(), 2, 3), ColorAt(source.get(), 1, 0));
    // The picture covers columns 1 to 4 and rows 3 to 5, so this clip misses it and the call
    // reports that nothing was drawn.
    CRect away{8, 8, 9, 9};
    EXPECT_FALSE(source->DrawIntoCanvas(target.get(), &away, 1, 2, 0));
    // Half opacity blends; the key hides its colour.
    FillCanvas(target.get(), 0, 0, 0);
    source->SetAlpha(0.5);
    source->SetTransparencyMode("color");
    // The key is the colour of source pixel (1, 1), which without scrolling lands on (3, 6); that
    // place must stay black.
    std::vector<int> key = ColorAt(source.get(), 1, 1);
    source->SetTransparencyColor(static_cast<uint8_t>(key[0]), static_cast<uint8_t>(key[1]),
                                 static_cast<uint8_t>(key[2]));
    source->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0);
    EXPECT_EQ(ColorAt(target.get(), 3, 6), kBlack);
    // Opacity 0.5 becomes 127 of 255, and the black target adds nothing: red 5 gives 5 * 127 / 255
    // = 2.
    EXPECT_EQ(ColorAt(target.get(), 2, 5)[0], ColorAt(source.get(), 0, 0)[0] * 127 / 255);
}

TEST(DrawBitmap, FortyFiveDegreesDrawADiamond) {
    Held source(NewSizedBitmap(20, 20, kPixelBgr));
    FillCanvas(source.get(), 255, 0, 0);
    // The centre is the middle of the 20 x 20 square, so the position below says where the middle
    // lands and the square turns about it.
    source->SetCenterX(10);
    source->SetCenterY(10);
    source->SetPosition(30, 30);
    source->SetRotation(45);
    Held target(NewSizedBitmap(60, 60, kPixelBgr));
    EXPECT_TRUE(source->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0));
    const std::vector<int> red{255, 0, 0};
    // Half the diagonal is 10 * 1.414 = 14.1, so the diamond reaches from about 15.9 to 44.1 in
    // both directions, and row 15 lies just above it.
    for (int32_t x = 0; x < 60; ++x) EXPECT_EQ(ColorAt(target.get(), x, 15), kBlack) << x;  // above the top corner
    for (int32_t x = 17; x < 43; ++x) EXPECT_EQ(ColorAt(target.get(), x, 30), red) << x;    // the widest row
    EXPECT_EQ(ColorAt(target.get(), 30, 17), red);
    EXPECT_EQ(ColorAt(target.get(), 30, 42), red);
    // The first four points lie within the diamond's bounding box but outside its slanted edges,
    // so an unrotated square would fail here; the last three lie just beyond its corners.
    for (auto [x, y] : {std::pair{17, 17}, {42, 17}, {17, 42}, {42, 42}, {30, 45}, {14, 30}, {46, 30}})
        EXPECT_EQ(ColorAt(target.get(), x, y), kBlack) << x << "," << y;
}

TEST(DrawBitmap, RotatedPaletteCanvasIntoSixteenBits) {
    Held source(NewSizedBitmap(4, 4, kPixelIndexed));
    CBitmapData* d = source->GetBitmapData();
    std::fill(d->pixels, d->pixels + d->byteSize, uint8_t{5});  // blue in the default palette
    // Turned by 90 degrees about its corner, the square swings to the left of x = 6 and covers
    // columns 2 to 5 and rows 1 to 4.
    source->SetRotation(90);
    source->SetPosition(6, 1);
    Held target(NewSizedBitmap(10, 10, kPixel565));
    EXPECT_TRUE(source->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0));
    // Blue has 5 bits in this format: 255 is stored as 31 and read back as 31 * 8 = 248.
    EXPECT_EQ(ColorAt(target.get(), 3, 2), (std::vector<int>{0, 0, 248}));
    EXPECT_EQ(ColorAt(target.get(), 6, 2), kBlack);
}

void WritePpm(const std::string& path, CBitmap* b) { PutFile(path, AsPpm(b)); }

// Pixels that differ between two pictures, by ImageMagick's compare.
std::string DifferingPixels(const std::string& a, const std::string& b) {
    std::string output;
    // The compare tool writes its count to the error stream, hence the redirection; "null:"
    // discards the difference picture.
    RunCommand("compare -metric AE '" + a + "' '" + b + "' null: 2>&1", &output);
    return output;
}

TEST(DrawBitmapInterop, StretchingEqualsImageMagickSampling) {
    Held source(Pattern(10, 10));
    Held target(NewSizedBitmap(20, 20, kPixelBgr));
    source->DrawStretched(target.get(), nullptr);
    std::string dir = TestTempDir();
    WritePpm(dir + "/stretch_in.ppm", source.get());
    WritePpm(dir + "/stretch_ours.ppm", target.get());
    // The -sample option picks existing pixels without mixing colours, so the two pictures can be
    // required to match exactly.
    ASSERT_EQ(RunCommand("convert '" + dir + "/stretch_in.ppm' -sample 200% '" + dir + "/stretch_im.ppm'"), 0);
    EXPECT_EQ(DifferingPixels(dir + "/stretch_ours.ppm", dir + "/stretch_im.ppm"), "0");
    EXPECT_EQ(ColorAt(target.get(), 19, 19), ColorAt(source.get(), 9, 9));
}

TEST(DrawBitmap, StretchingTakesTheCanvasPixelUnderEachTargetPixel) {
    // Ratios that are not whole: each target pixel takes canvas pixel floor(i x size / target size),
    // also far along a wide row and inside a clip.
    struct Case {
        int32_t width, height, targetWidth, targetHeight;
        CRect clip;
    };
    // Covers enlarging, shrinking, long rows and clips that start inside the target. Shrinking 12
    // columns to 5 takes columns 0, 2, 4, 7 and 9.
    const Case cases[] = {
        {4, 4, 12, 12, CRect{0, 0, 12, 12}},     {3, 2, 7, 5, CRect{0, 0, 7, 5}},
        {7, 3, 1000, 9, CRect{0, 0, 1000, 9}},   {700, 2, 999, 3, CRect{0, 0, 999, 3}},
        {5, 7, 13, 11, CRect{3, 2, 11, 9}},      {12, 9, 5, 4, CRect{0, 0, 5, 4}},
        {511, 3, 1920, 7, CRect{0, 0, 1920, 7}}, {1913, 2, 1920, 3, CRect{17, 0, 1903, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " over " +
                     std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight));
        Held source(Pattern(c.width, c.height));
        Held target(NewSizedBitmap(c.targetWidth, c.targetHeight, kPixelBgr));
        source->DrawStretched(target.get(), &c.clip);
        for (int32_t y = 0; y < c.targetHeight; ++y)
            for (int32_t x = 0; x < c.targetWidth; ++x) {
                // Target pixels outside the clip must still be black, so a stretch that ignores
                // its clip fails as well.
                bool inside = c.clip.left <= x && x < c.clip.right && c.clip.top <= y && y < c.clip.bottom;
                ASSERT_EQ(ColorAt(target.get(), x, y),
                          inside ? ColorAt(source.get(), static_cast<int32_t>(int64_t{x} * c.width / c.targetWidth),
                                           static_cast<int32_t>(int64_t{y} * c.height / c.targetHeight))
                                 : kBlack)
                    << x << "," << y;
            }
    }
}

TEST(DrawBitmapInterop, TilingEqualsImageMagickTiles) {
    Held source(Pattern(7, 5));
    Held target(NewSizedBitmap(50, 30, kPixelBgr));
    source->DrawTiled(target.get(), nullptr);
    std::string dir = TestTempDir();
    WritePpm(dir + "/tile_in.ppm", source.get());
    WritePpm(dir + "/tile_ours.ppm", target.get());
    ASSERT_EQ(RunCommand("convert -size 50x30 'tile:" + dir + "/tile_in.ppm' '" + dir + "/tile_im.ppm'"), 0);
    EXPECT_EQ(DifferingPixels(dir + "/tile_ours.ppm", dir + "/tile_im.ppm"), "0");
    // The element keeps the last tile's place.
    EXPECT_EQ(source->GetX(), 49 + 3.5);
    // The last tile starts at column 49 (7 * 7, below 50) and row 25 (below 30). The position read
    // back lies half a tile further on: 3.5 across and 2.5 down.
    EXPECT_EQ(source->GetY(), 25 + 2.5);
}

TEST(DrawBitmap, NothingTilesWithoutACanvas) {
    EnsureTypeRegistry();
    // Without a canvas there is no tile width to step by, so DrawTiled has to return with the
    // target untouched.
    Held empty(new CBitmap(1));
    Held target(NewSizedBitmap(5, 5, kPixelBgr));
    empty->DrawTiled(target.get(), nullptr);
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(ColorAt(target.get(), x, x), kBlack);
}

int GridPixels(CBitmap* b) {
    int n = 0;
    // Counts by colour alone, so it suits only pictures that do not contain this grey themselves.
    for (int32_t y = 0; y < b->CanvasHeight(); ++y)
        for (int32_t x = 0; x < b->CanvasWidth(); ++x) n += ColorAt(b, x, y) == std::vector<int>{220, 220, 220};
    return n;
}

TEST(DrawBitmap, GridsOfFourPixelsAndMore) {
    for (int width : {3, 4, 5}) {
        Held canvas(NewSizedBitmap(12, 12, kPixelBgr));
        SetNumber(canvas.get(), "grid_width", width);
        canvas->DrawGrid(canvas.get(), CRect{0, 0, 12, 12}, CRect{0, 0, 12, 12}, 0, 0);
        // Lines fall on the multiples of the width from 1 to 11: 4 and 8, or 5 and 10, so two in
        // each direction. Each is 12 pixels long, and the 2 * 2 crossings would be counted twice:
        // 2 * 2 * 12 - 4 = 44. Below a width of 4 no grid is drawn.
        int lines = width < 4 ? 0 : (11 / width);
        EXPECT_EQ(GridPixels(canvas.get()), lines == 0 ? 0 : 2 * lines * 12 - lines * lines) << width;
        if (width >= 4) {
            EXPECT_EQ(ColorAt(canvas.get(), width, 0), (std::vector<int>{220, 220, 220}));
        }
    }
    // A grid under the content is drawn by the render when shown.
    Held shown(NewSizedBitmap(12, 12, kPixelBgr));
    SetNumber(shown.get(), "grid_width", 4);
    shown->SetProperty("grid_on", NewBooleanUnit(true), 0, nullptr);
    shown->Redraw(false);
    shown->Render(kRenderNoWindows);
    EXPECT_EQ(GridPixels(shown.get()), 2 * 2 * 12 - 4);
}

TEST(DrawBitmap, ZoomedViewsShowAPixelGridFromFactorFour) {
    for (int factor : {3, 4}) {
        Held shown(NewSizedBitmap(10, 10, kPixelBgr));
        SetText(shown.get(), "zoom_mode", "in");
        SetNumber(shown.get(), "zoom_factor", factor);
        // Comes after both zoom properties are set and before the view is drawn.
        shown->ApplySettings();
        Held viewer(NewSizedBitmap(10 * factor, 10 * factor, kPixelBgr));
        // A colour that is neither black nor the grid's, so black at (1, 1) shows that the view
        // really painted the viewer.
        FillCanvas(viewer.get(), 9, 9, 9);
        shown->UpdateView(viewer.get(), CRect{0, 0, 10, 10}, false, false, true);
        EXPECT_EQ(ColorAt(viewer.get(), 1, 1), kBlack) << factor;
        // At factor 4 the viewer is 40 x 40, with lines at 4, 8 and on to 36: nine in each
        // direction, 9 * 40 * 2 less 81 crossings, or 639 pixels.
        EXPECT_EQ(GridPixels(viewer.get()), factor == 4 ? 9 * 40 * 2 - 81 : 0) << factor;
    }
    // Unzoomed, a view copies the element at the viewer's scroll offset.
    Held shown(Pattern(6, 6));
    Held viewer(NewSizedBitmap(4, 4, kPixelBgr));
    shown->UpdateView(viewer.get(), CRect{0, 0, 4, 4}, false, false, true);
    EXPECT_EQ(ColorAt(viewer.get(), 3, 3), ColorAt(shown.get(), 3, 3));
}

}  // namespace
