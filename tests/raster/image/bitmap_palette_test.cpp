// Palettes and colour histograms of Bitmap elements: the default palette, automatic palettes of palette
// canvases and the tables that translate palette pictures drawn into them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap_test_support.h"
#include "core/resources.h"
#include "raster/palette_lookup.h"

using namespace bitmap_test;

namespace {

std::vector<int> Entry(CBitmap* b, int i) {
    // The canvas must have a palette. On other formats the pointer is null, as the 24-bit case
    // below shows.
    const uint8_t* p = b->GetBitmapData()->palette + i * 3;
    return {p[0], p[1], p[2]};
}

TEST(BitmapPalette, TheDefaultPaletteIsTheColourCube) {
    // The index is 36 * red + 6 * green + blue with six levels per channel, 0 to 5, in steps of
    // 51. So 6 is (0, 51, 0), 36 is (51, 0, 0) and 215 = 180 + 30 + 5 is white. The 40 entries
    // after the cube are black.
    Held b(NewSizedBitmap(2, 2, kPixelIndexed));
    b->LoadDefaultPalette();
    EXPECT_EQ(b->paletteCode, 2);
    EXPECT_EQ(Entry(b.get(), 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Entry(b.get(), 5), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(Entry(b.get(), 6), (std::vector<int>{0, 51, 0}));
    EXPECT_EQ(Entry(b.get(), 36), (std::vector<int>{51, 0, 0}));
    EXPECT_EQ(Entry(b.get(), 215), (std::vector<int>{255, 255, 255}));
    for (int i = 216; i < 256; ++i) EXPECT_EQ(Entry(b.get(), i), (std::vector<int>{0, 0, 0})) << i;
}

TEST(BitmapPalette, WithoutThePaletteTheCodeIsStillSet) {
    Held b(NewSizedBitmap(2, 2, kPixelIndexed));
    // The filler of 77 shows whether the load touched the palette: it must still be there
    // afterwards.
    std::memset(b->GetBitmapData()->palette, 77, kPaletteBytes);
    HideBinaryResource(kDefaultPaletteResource, true);
    b->paletteCode = 0;
    b->LoadDefaultPalette();
    // The resource is shown again before the checks, so that later tests which need the default
    // palette find it whatever happens here.
    HideBinaryResource(kDefaultPaletteResource, false);
    EXPECT_EQ(b->paletteCode, 2);
    EXPECT_EQ(Entry(b.get(), 5), (std::vector<int>{77, 77, 77}));
    // "internet" on a 24-bit Bitmap writes no palette and sets the code.
    Held color(NewSizedBitmap(2, 2, kPixelBgr));
    SetText(color.get(), "palette_mode", "internet");
    color->ApplySettings();
    EXPECT_EQ(color->paletteCode, 2);
    EXPECT_EQ(color->GetBitmapData()->palette, nullptr);
    SetText(color.get(), "palette_mode", "bitmap");
    color->ApplySettings();
    EXPECT_EQ(color->paletteCode, 3);
}

TEST(BitmapPalette, EqualPalettesCopyIndices) {
    Held canvas(NewSizedBitmap(6, 1, kPixelIndexed));
    CBitmap* child = NewSizedBitmap(3, 1, kPixelIndexed);
    canvas->AddUnit(child, -1, kItemParent);
    const uint8_t indices[3] = {5, 215, 17};
    std::memcpy(child->GetBitmapData()->pixels, indices, 3);
    // Equal palettes need no table. The map is not stale, and building it leaves paletteMapValid
    // false, so the indices can be copied as they are.
    EXPECT_FALSE(child->PaletteMapStale(canvas.get()));
    child->BuildPaletteMap(canvas.get());
    EXPECT_FALSE(child->paletteMapValid);
    // The automatic palette would reorder the entries by use, and the copied indices would no
    // longer match, so it is turned off before the render.
    SetText(canvas.get(), "palette_mode", "none");
    canvas->Redraw(false);
    canvas->Render(kRenderNoWindows);
    EXPECT_EQ(std::memcmp(canvas->GetBitmapData()->pixels, indices, 3), 0);
}

TEST(BitmapPalette, AChangedTargetEntryRebuildsTheAutomaticPalette) {
    Held canvas(NewSizedBitmap(4, 1, kPixelIndexed));
    CBitmap* child = NewSizedBitmap(4, 1, kPixelIndexed);
    canvas->AddUnit(child, -1, kItemParent);
    const uint8_t indices[4] = {5, 5, 5, 30};  // blue three times, (0, 255, 0) once
    std::memcpy(child->GetBitmapData()->pixels, indices, 4);
    CBitmapData* target = canvas->GetBitmapData();
    // One changed byte is enough to make the palettes unequal, although the child does not use
    // entry 0.
    target->palette[0] = 1;  // the target's palette changes
    EXPECT_TRUE(child->PaletteMapStale(canvas.get()));
    canvas->UpdateAutoPalette(false);
    // Entries are placed by falling count: blue with three pixels gets 0, green with one pixel
    // gets 1, and the unused rest is black.
    EXPECT_EQ(Entry(canvas.get(), 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(Entry(canvas.get(), 1), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(Entry(canvas.get(), 2), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(child->paletteMapValid);
    // The table leads from the child's old index to the new entry of the target, 5 to 0 and 30 to
    // 1.
    EXPECT_EQ(child->paletteIndexMap[5], 0);
    EXPECT_EQ(child->paletteIndexMap[30], 1);
    EXPECT_FALSE(child->PaletteMapStale(canvas.get()));
    // The render draws the child through its table.
    canvas->Redraw(false);
    canvas->Render(kRenderNoWindows);
    EXPECT_EQ(target->pixels[0], 0);
    EXPECT_EQ(target->pixels[3], 1);

    // With the background colour on, entry 255 is that colour whatever the counts say.
    canvas->SetBackgroundColorOn(true);
    canvas->UpdateAutoPalette(true);
    EXPECT_EQ(Entry(canvas.get(), 255), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(Entry(canvas.get(), 0), (std::vector<int>{0, 0, 255}));
}

TEST(BitmapPalette, SixteenBitTargetsTranslateThroughWords) {
    Held canvas(NewSizedBitmap(2, 1, kPixel555));
    CBitmap* child = NewSizedBitmap(2, 1, kPixelIndexed);
    canvas->AddUnit(child, -1, kItemParent);
    child->GetBitmapData()->pixels[0] = 5;
    child->GetBitmapData()->pixels[1] = 180;  // (255, 0, 0)
    // A 16-bit target has no palette to compare with, so the child needs a table of words and
    // counts as stale until a render has built it.
    EXPECT_TRUE(child->PaletteMapStale(canvas.get()));
    canvas->Redraw(false);
    canvas->Render(kRenderNoWindows);
    ASSERT_NE(child->paletteWordMap, nullptr);
    // In the 555 layout blue takes the lowest five bits, so full blue is 0x001F.
    EXPECT_EQ(child->paletteWordMap[5], 0x001F);
    EXPECT_FALSE(child->PaletteMapStale(canvas.get()));
    EXPECT_EQ(ColorAt(canvas.get(), 0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(ColorAt(canvas.get(), 1, 0), (std::vector<int>{255, 0, 0}));
}

TEST(BitmapPalette, HistogramsAreCountedOnceAndCached) {
    Held b(NewSizedBitmap(3, 2, kPixelBgr));
    FillCanvas(b.get(), 255, 0, 0);
    // There is one counter for each packed 555 colour, so Pack555 gives the index.
    std::vector<int32_t> counts(kColorBins, 0);
    // The result is the number of different colours, 1, while the counter holds the 3 * 2 = 6
    // pixels.
    EXPECT_EQ(b->CountColors(counts.data()), 1);
    EXPECT_EQ(counts[Pack555(255, 0, 0)], 6);
    EXPECT_TRUE(b->histogramValid);
    FillCanvas(b.get(), 0, 255, 0);  // not counted again until the cache is cleared
    b->AddToHistogram(counts.data());
    // AddToHistogram adds to the caller's counters. The cached 6 red pixels are added again, 6 + 6
    // = 12, although the canvas is green by now.
    EXPECT_EQ(counts[Pack555(255, 0, 0)], 12);
    // Drawing does not clear the flag here, so code that changes pixels has to do it before the
    // counts are used again.
    b->histogramValid = false;
    b->AddToHistogram(counts.data());
    EXPECT_EQ(counts[Pack555(0, 255, 0)], 6);
    // Palette canvases count per index and add through their palette.
    Held indexed(NewSizedBitmap(2, 2, kPixelIndexed));
    std::memset(indexed->GetBitmapData()->pixels, 5, indexed->GetBitmapData()->byteSize);
    std::vector<int32_t> fresh(kColorBins, 0);
    indexed->AddToHistogram(fresh.data());
    indexed->AddToHistogram(fresh.data());
    // Index 5 is blue in the default palette. Four pixels added twice make 8, and the cache holds
    // 256 counters, one for each index.
    EXPECT_EQ(fresh[Pack555(0, 0, 255)], 8);
    EXPECT_EQ(indexed->histogramCount, 256);
}

}  // namespace
