// Anti-aliased polygon edges: which edges are kept, the coverage bands, crossings, alpha and masks,
// clipping, and edges far from the origin.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/stroke_tables.h"
#include "raster/antialiased_edges.h"
#include "raster/canvas_copy.h"
#include "raster_test_support.h"

using raster_test::Canvas;

namespace {

class AntialiasedEdges : public ::testing::Test {
protected:
    void SetUp() override {
        BuildStrokeTables();
    }
};

// The alpha of a pixel of a format-4 canvas that started fully transparent: the plotted coverage.
uint8_t AlphaAt(Canvas& c, int32_t x, int32_t y) { return c.Get(x, y).a; }

struct HalfMask : CMaskRunSource {
    // 128 left of x = 8, 255 from there on.
    void GetMaskRun(int32_t x, int32_t, int32_t n, uint8_t* out) const override {
        for (int32_t i = 0; i < n; ++i) out[i] = x + i < 8 ? 128 : 255;
    }
};

}  // namespace

TEST_F(AntialiasedEdges, ShortEdgesAreIgnoredAndHalfPixelEdgesKept) {
    struct Case {
        double x0, y0, x1, y1;
        bool kept;
    } cases[] = {
        {0, 0, 0.4, 0.4, false}, {0, 0, 0.5, 0, true}, {0, 0, 0, -0.5, true}, {3, 3, 3, 3, false},
        {0, 0, NAN, 1, false},   {0, 0, INFINITY, 0, false},
    };
    for (const Case& c : cases) {
        CAntialiasedEdgeArray edges;
        EXPECT_EQ(AddAntialiasedEdge(edges, c.x0, c.y0, c.x1, c.y1), c.kept) << c.x0 << "," << c.y0 << " " << c.x1;
        EXPECT_EQ(edges.size(), c.kept ? 1u : 0u);
    }
    CAntialiasedEdgeArray edges;
    ASSERT_TRUE(AddAntialiasedEdge(edges, 1.25, 2, 0, 3.5));
    const CAntialiasedEdge& e = edges[0];
    EXPECT_EQ(e.x0, 20);
    EXPECT_EQ(e.y1, 56);
    EXPECT_EQ(e.length, StrokeLength(-20, 24));
    EXPECT_EQ(e.bounds[0], -1);
    EXPECT_EQ(e.bounds[3], 57);
    EXPECT_TRUE(e.sloped);
}

TEST_F(AntialiasedEdges, CoverageFallsOffWithDistanceFromTheEdge) {
    // A horizontal edge across the canvas; the pixel (5, row) has its top-left corner the given number
    // of sixteenths from it.
    struct Case {
        double edgeY;
        bool thin;
        int32_t row;
        int expected;
    } cases[] = {
        {1.0, false, 1, 255},     // on the edge
        {0.25, false, 0, 255},    // 4/16: inside the inner radius
        {0.75, false, 0, 76},     // 12/16: (15 - 12) x 255 / 10
        {0.5, false, 0, 178},     // 8/16: (15 - 8) x 255 / 10
        {1.0, false, 0, 0},       // 16/16: beyond the outer radius
        {0.9375, false, 0, 0},    // 15/16: on the outer radius
        {0.5, true, 0, 63},       // thin: (9 - 8) x 255 / 4
        {0.75, true, 0, 0},       // thin: nothing beyond 9/16
        {0.5625, true, 0, 0},     // thin: 9/16 itself
    };
    for (const Case& c : cases) {
        Canvas canvas(16, 4, kPixelBgra);
        CAntialiasedEdgeArray edges;
        ASSERT_TRUE(AddAntialiasedEdge(edges, -2, c.edgeY, 20, c.edgeY));
        FillAntialiasedEdges(canvas.get(), edges, CRect{0, 0, 16, 4}, 200, 10, 20, 255, c.thin, nullptr);
        EXPECT_EQ(AlphaAt(canvas, 5, c.row), c.expected) << "edge at " << c.edgeY << (c.thin ? " thin" : "");
        if (c.expected == 255) {
            EXPECT_EQ(canvas.Get(5, c.row), (raster_test::Rgba{200, 10, 20, 255}));
        }
    }
}

TEST_F(AntialiasedEdges, CrossingEdgesTakeTheLargerCoverageAndAlphaAndMaskScaleIt) {
    // Pixel (5, 0) lies 12/16 from both edges: the larger coverage (76), not their sum.
    Canvas crossing(16, 16, kPixelBgra);
    CAntialiasedEdgeArray edges;
    AddAntialiasedEdge(edges, -2, 0.75, 20, 0.75);
    AddAntialiasedEdge(edges, 5.75, -2, 5.75, 20);
    FillAntialiasedEdges(crossing.get(), edges, CRect{0, 0, 16, 16}, 255, 255, 255, 255, false, nullptr);
    EXPECT_EQ(AlphaAt(crossing, 5, 0), 76);
    EXPECT_EQ(AlphaAt(crossing, 6, 1), 255);

    // Alpha 128 with full coverage plots alpha 128; a mask of 128 halves the coverage again.
    Canvas faded(16, 4, kPixelBgra);
    CAntialiasedEdgeArray line;
    AddAntialiasedEdge(line, -2, 1, 20, 1);
    FillAntialiasedEdges(faded.get(), line, CRect{0, 0, 16, 4}, 0, 0, 255, 128, false, nullptr);
    EXPECT_EQ(AlphaAt(faded, 10, 1), 128);
    Canvas masked(16, 4, kPixelBgra);
    HalfMask mask;
    FillAntialiasedEdges(masked.get(), line, CRect{0, 0, 16, 4}, 0, 0, 255, 255, false, &mask);
    EXPECT_EQ(AlphaAt(masked, 3, 1), 128);
    EXPECT_EQ(AlphaAt(masked, 10, 1), 255);
    Canvas maskedFaded(16, 4, kPixelBgra);
    FillAntialiasedEdges(maskedFaded.get(), line, CRect{0, 0, 16, 4}, 0, 0, 255, 128, false, &mask);
    EXPECT_EQ(AlphaAt(maskedFaded, 3, 1), AlphaScale(AlphaScale(255, 128), 128));
}

TEST_F(AntialiasedEdges, ThirtyTwoBitPixelsBlendAsThePixelPlotDoes) {
    // Over pixels of every colour and alpha, a fill without a mask gives the bytes that the plot of
    // each pixel gives (a mask of 255 everywhere keeps the coverage and takes the plot).
    struct Opaque : CMaskRunSource {
        void GetMaskRun(int32_t, int32_t, int32_t n, uint8_t* out) const override {
            for (int32_t i = 0; i < n; ++i) out[i] = 255;
        }
    } opaque;
    Canvas plain(40, 24, kPixelBgra), plotted(40, 24, kPixelBgra);
    for (int32_t i = 0; i < plain->byteSize; ++i)
        plain->pixels[i] = plotted->pixels[i] = static_cast<uint8_t>(i * 73 + (i >> 7));
    CAntialiasedEdgeArray edges;
    const double corners[][2] = {{2.3, 1.6}, {37.1, 5.2}, {20.4, 22.7}};
    for (int i = 0; i < 3; ++i)
        AddAntialiasedEdge(edges, corners[i][0], corners[i][1], corners[(i + 1) % 3][0], corners[(i + 1) % 3][1]);
    for (uint8_t alpha : {255, 180}) {
        FillAntialiasedEdges(plain.get(), edges, CRect{0, 0, 40, 24}, 200, 90, 30, alpha, false, nullptr);
        FillAntialiasedEdges(plotted.get(), edges, CRect{0, 0, 40, 24}, 200, 90, 30, alpha, false, &opaque);
        ASSERT_EQ(std::vector<uint8_t>(plain->pixels, plain->pixels + plain->byteSize),
                  std::vector<uint8_t>(plotted->pixels, plotted->pixels + plotted->byteSize))
            << "alpha " << int{alpha};
    }
}

TEST_F(AntialiasedEdges, OnlyTheClipWithinTheCanvasIsTouched) {
    Canvas canvas(32, 32, kPixelBgra);
    CAntialiasedEdgeArray edges;
    AddAntialiasedEdge(edges, -10, -10, 50, 50);
    AddAntialiasedEdge(edges, 40, -5, -8, 40);
    AddAntialiasedEdge(edges, 3, 16, 29, 16);
    // A clip that sticks out of the canvas on two sides.
    CRect clip{8, -20, 60, 20};
    FillAntialiasedEdges(canvas.get(), edges, clip, 255, 0, 0, 255, false, nullptr);
    int inside = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            uint8_t a = AlphaAt(canvas, x, y);
            if (x < 8 || y >= 20)
                EXPECT_EQ(a, 0) << x << "," << y;
            else
                inside += a != 0;
        }
    EXPECT_GT(inside, 40);
    // An empty clip or one beside the canvas draws nothing.
    Canvas untouched(32, 32, kPixelBgra);
    FillAntialiasedEdges(untouched.get(), edges, CRect{10, 10, 10, 30}, 255, 0, 0, 255, false, nullptr);
    FillAntialiasedEdges(untouched.get(), edges, CRect{40, 0, 90, 30}, 255, 0, 0, 255, false, nullptr);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(AlphaAt(untouched, x, y), 0);
}

TEST_F(AntialiasedEdges, EdgesFarFromTheOriginDrawAsNearIt) {
    // The same triangle outline near the origin and 4,000 pixels to the right.
    Canvas canvas(4100, 24, kPixelBgra);
    const double tri[3][2] = {{10.3, 3.6}, {31.2, 20.1}, {4.7, 17.9}};
    for (double shift : {0.0, 4000.0}) {
        CAntialiasedEdgeArray edges;
        for (int i = 0; i < 3; ++i)
            AddAntialiasedEdge(edges, tri[i][0] + shift, tri[i][1], tri[(i + 1) % 3][0] + shift, tri[(i + 1) % 3][1]);
        FillAntialiasedEdges(canvas.get(), edges, CRect{0, 0, 4100, 24}, 255, 0, 0, 255, false, nullptr);
    }
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(AlphaAt(canvas, x, y), AlphaAt(canvas, x + 4000, y)) << x << "," << y;

    // One long edge across the canvas: its sixteenth products pass 2^31, yet every pixel gets the
    // coverage of its distance to the line.
    Canvas wide(4100, 24, kPixelBgra);
    CAntialiasedEdgeArray edges;
    const double x0 = 2, y0 = 2, x1 = 4095, y1 = 21;
    AddAntialiasedEdge(edges, x0, y0, x1, y1);
    FillAntialiasedEdges(wide.get(), edges, CRect{0, 0, 4100, 24}, 255, 0, 0, 255, false, nullptr);
    const double length = std::hypot(x1 - x0, y1 - y0);
    int full = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 100; x < 4000; ++x) {
            double d = std::fabs((x - x0) * (y1 - y0) - (y - y0) * (x1 - x0)) / length;
            uint8_t a = AlphaAt(wide, x, y);
            if (d < 4.0 / 16) {
                ASSERT_EQ(a, 255) << x << "," << y;
                ++full;
            } else if (d > 16.0 / 16) {
                ASSERT_EQ(a, 0) << x << "," << y;
            }
        }
    EXPECT_GT(full, 500);
}
