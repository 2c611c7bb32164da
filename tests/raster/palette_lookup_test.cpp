// Popular-colour palettes and the nearest-entry lookup with its cache.
#include <gtest/gtest.h>

#include <vector>

#include "raster/bitmap_data.h"
#include "raster/palette_lookup.h"
#include "raster/pixel_math.h"
#include "raster_test_support.h"

using namespace raster_test;

namespace {

TEST(PopularColors, KeepsTheMostCountedInOrder) {
    struct Case {
        std::vector<std::pair<int, int>> bins;  // colour, count
        int n;
        std::vector<std::pair<int, int>> kept;  // count, colour
    };
    // When no more than n colours occur, they stay in colour order and are not sorted by count: 7,
    // 300, 9000. When there are more, the highest counts come first and ties go to the lower
    // colour, so 20 precedes 30 and, with n = 3, colour 40 is dropped.
    const Case cases[] = {
        {{{300, 1}, {7, 4}, {9000, 2}}, 256, {{4, 7}, {1, 300}, {2, 9000}}},
        {{{10, 5}, {20, 9}, {30, 9}, {40, 2}}, 2, {{9, 20}, {9, 30}}},
        {{{10, 5}, {20, 9}, {30, 9}, {40, 2}}, 3, {{9, 20}, {9, 30}, {5, 10}}},
        {{}, 4, {}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> counts(kColorBins, 0);
        std::vector<uint16_t> colors(kColorBins, 0);
        for (auto [color, count] : c.bins) counts[color] = count;
        // The counts array is also an output: its first entries are overwritten with the counts of
        // the kept colours, so each case needs fresh arrays.
        int32_t kept = SelectPopularColors(counts.data(), colors.data(), c.n);
        ASSERT_EQ(kept, static_cast<int32_t>(c.kept.size()));
        for (int32_t i = 0; i < kept; ++i) {
            EXPECT_EQ(counts[i], c.kept[i].first) << i;
            EXPECT_EQ(colors[i], c.kept[i].second) << i;
        }
    }
}

TEST(PopularColors, BuildsAPaletteOfUnpackedColors) {
    std::vector<int32_t> counts(kColorBins, 0);
    counts[Pack555(255, 0, 0)] = 3;
    counts[Pack555(0, 0, 0)] = 1;
    uint8_t palette[kPaletteBytes];
    // A filler other than zero makes it visible that the unused entries are cleared.
    std::fill(palette, palette + kPaletteBytes, 99);
    EXPECT_EQ(BuildPaletteFromHistogram(palette, counts.data(), 256), 2);
    // Two colours are fewer than 256, so they keep colour order: black is entry 0 although red is
    // counted more often, and red starts at byte 3.
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[3], 255);
    EXPECT_EQ(palette[4], 0);
    EXPECT_EQ(palette[6], 0);  // the rest cleared
}

TEST(NearestPaletteIndex, LowestIndexAndUpperBitsDecide) {
    Canvas canvas(1, 1, kPixelIndexed);
    std::fill(canvas->palette, canvas->palette + kPaletteBytes, 0);
    EXPECT_EQ(canvas->NearestPaletteIndex(200, 100, 50), 0);  // all black: entry 0
    for (int i : {3, 17}) {
        canvas->palette[i * 3] = 200;
        canvas->palette[i * 3 + 1] = 100;
        canvas->palette[i * 3 + 2] = 50;
    }
    // 200 and 207 both give 25 when shifted right by three, so entries 3 and 17 are equal to the
    // lookup and the lower index wins, even for an exact 207.
    canvas->palette[17 * 3] = 207;  // the same upper five bits
    EXPECT_EQ(canvas->NearestPaletteIndex(201, 103, 55), 3);
    EXPECT_EQ(canvas->NearestPaletteIndex(207, 100, 50), 3);
    EXPECT_EQ(canvas->CachedPaletteIndex(200, 100, 50), 3);
    // A changed palette keeps answering from the cache until it is invalidated.
    canvas->palette[3 * 3] = 0;
    EXPECT_EQ(canvas->CachedPaletteIndex(200, 100, 50), 3);
    canvas->InvalidatePaletteCache();
    // Entry 3 has lost its red, so once the cache is dropped the search finds entry 17.
    EXPECT_EQ(canvas->CachedPaletteIndex(200, 100, 50), 17);
    // Without a palette both lookups answer 0.
    CBitmapData noPalette;
    EXPECT_EQ(noPalette.NearestPaletteIndex(1, 2, 3), 0);
    EXPECT_EQ(noPalette.CachedPaletteIndex(1, 2, 3), 0);
}

}  // namespace
