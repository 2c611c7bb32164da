// The anti-aliased edge benchmark measures our edge drawing against cairo's strokes: both sides must
// draw the same picture. Here they run on a small scene and their pixels are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "bench/aa_edges_sides.h"

namespace {

constexpr int32_t kSide = 160;

TEST(AntialiasedEdgeBenchSides, OutlinesMatchCairosStrokes) {
    const std::vector<aa_edges::Triangle> scene = aa_edges::MakeScene(kSide, 24, 5);
    aa_edges::OursSide ours(kSide);
    aa_edges::CairoSide cairo(kSide);
    ours.Run(scene);
    cairo.Run(scene);
    // Ink: how far each channel moved from the white start, summed over the canvas.
    int64_t oursInk[3] = {0, 0, 0}, cairoInk[3] = {0, 0, 0};
    int64_t differenceSum = 0, farApart = 0, painted = 0;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const uint8_t* a = ours.Pixel(x, y);
            const uint8_t* b = cairo.Pixel(x, y);
            EXPECT_EQ(a[3], 255);
            int largest = 0;
            for (int c = 0; c < 3; ++c) {
                oursInk[c] += 255 - a[c];
                cairoInk[c] += 255 - b[c];
                largest = std::max(largest, std::abs(a[c] - b[c]));
            }
            if (a[2] != 255 || b[2] != 255) ++painted;
            differenceSum += largest;
            if (largest > 96) ++farApart;
        }
    }
    ASSERT_GT(painted, 1000);
    for (int c = 0; c < 3; ++c) {
        const double ratio = static_cast<double>(oursInk[c]) / static_cast<double>(cairoInk[c]);
        EXPECT_GT(ratio, 0.9) << "channel " << c;
        EXPECT_LT(ratio, 1.1) << "channel " << c;
    }
    // Anti-aliasing apart, the same pixels are painted with the same colour.
    EXPECT_LT(static_cast<double>(differenceSum) / static_cast<double>(painted), 24.0);
    EXPECT_LT(static_cast<double>(farApart) / static_cast<double>(painted), 0.02);
}

}  // namespace
