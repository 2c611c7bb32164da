// The raster benchmark measures our drawing against pixman's: both sides must draw the same picture.
// Here they run on a small source and their pixels are compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bench/raster_sides.h"
#include "object/model_setup.h"

namespace {

constexpr int32_t kSide = 64;

// The largest difference of a colour channel between the two canvases (alpha too for 32 bits).
int LargestDifference(CBitmapData* a, CBitmapData* b, int32_t w, int32_t h, std::string& where) {
    int largest = 0;
    const int channels = a->bytesPerPixel == 4 ? 4 : 3;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                int d = std::abs(a->PixelAddress(x, y)[c] - b->PixelAddress(x, y)[c]);
                if (d > largest) {
                    largest = d;
                    where = std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c);
                }
            }
    return largest;
}

TEST(RasterBenchSides, BlendingOneToOneGivesPixmansPixels) {
    EnsureTypeRegistry();
    raster_sides::Source source(kSide);
    raster_sides::Place(source.bitmap, 0, 0, 1, 1, 0);
    for (PixelFormat format : {kPixelBgr, kPixelBgra}) {
        raster_sides::Target ours(kSide, kSide, format);
        raster_sides::Target pixman(kSide, kSide, format);
        ASSERT_TRUE(source.bitmap->DrawIntoCanvas(ours.bitmap, nullptr, 0, 0, 0));
        pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, pixman.image, 0, 0, 0, 0, 0, 0, kSide,
                                 kSide);
        std::string where;
        // Rounding apart (straight alpha against premultiplied), the pixels agree.
        EXPECT_LE(LargestDifference(ours.Data(), pixman.Data(), kSide, kSide, where), 2)
            << "format " << format << " at " << where;
    }
}

}  // namespace
