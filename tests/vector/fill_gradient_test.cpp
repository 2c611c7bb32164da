// Fill edges (rim against soft fade) and gradient stops: hard edges and the stop limit by script.
#include "vector/brush.h"
#include "values/matrix_value.h"
#include "vector/gradient.h"
#include "vector_test_support.h"

namespace vector_test {
namespace {

// Red of the row y = 20 from x = 6 to 13, across the left edge of a red square from (10, 10) to (30, 30).
std::vector<int> EdgeProfile(double softWidth) {
    Held<CBrush> b(NewBrush(nullptr));
    b->SetFillColor(255, 0, 0);
    SetNumber(b.get(), "fill_edge_soft_width", softWidth);
    b->PrepareStyle();
    CPaintCore core;
    core.transformPoints = 0;
    Segments sq;
    core.AddOutlineSegment(sq.a, 10.3, 10.3, 30.3, 10.3, 2, 0, 0);
    core.AddOutlineSegment(sq.a, 30.3, 10.3, 30.3, 30.3, 2, 0, 0);
    core.AddOutlineSegment(sq.a, 30.3, 30.3, 10.3, 30.3, 2, 0, 0);
    core.AddOutlineSegment(sq.a, 10.3, 30.3, 10.3, 10.3, 2, 0, 0);
    Canvas c(40, 40);
    core.DrawFills(&c.data, sq.a, 0, sq.Count(), CRect{0, 0, 40, 40}, b.get(), 1, 1, nullptr);
    std::vector<int> greens;
    for (int32_t x = 6; x <= 13; ++x)
        greens.push_back(c.At(x, 20)[1]);
    return greens;
}

TEST_F(Vector, RimAtSoftWidthZeroSoftFadeInsideOtherwise) {
    // The rim gives the pixel the edge crosses its partial coverage and nothing more: the edge at
    // x = 10.25 leaves a quarter of pixel 10's square, [9.5, 10.5), inside.
    EXPECT_EQ(EdgeProfile(0), (std::vector<int>{255, 255, 255, 255, 210, 0, 0, 0}));
    // A soft width of one pixel draws no rim: the fill fades in over the one pixel inside the edge.
    EXPECT_EQ(EdgeProfile(1), (std::vector<int>{255, 255, 255, 255, 255, 63, 0, 0}));
    // Wider soft edges fade in steadily over as many pixels.
    std::vector<int> wide = EdgeProfile(3);
    EXPECT_EQ(wide[4], 255);
    for (size_t i = 5; i < 8; ++i) {
        EXPECT_LT(wide[i], wide[i - 1]) << i;
        EXPECT_GT(wide[i], 0) << i;
    }
}

TEST_F(Vector, GradientHardEdgeAndTheStopLimit) {
    // Two stops at one position: the ramp jumps from one colour to the next between two entries.
    Held<CGradient> g(new CGradient(true));
    g->AddPoint();
    g->AddPoint();
    ASSERT_EQ(g->Colors()->Count(), 4);
    const uint32_t colours[] = {0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF0000};  // packed as blue, green, red
    const double positions[] = {0, 50, 50, 100};
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(g->SetStopColor(i, colours[i]));
        g->SetStopPosition(i, positions[i]);
    }
    g->Build();
    EXPECT_EQ((std::vector<int>(g->ramp[128], g->ramp[128] + 3)), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>(g->ramp[129], g->ramp[129] + 3)), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(g->ramp[64][0], 255);
    EXPECT_EQ(g->ramp[64][1], 128);

    // Nine stops from a script: the ramp is built from the first eight, the ninth colour never shows.
    Held<CGradient> s(new CGradient(true));
    Held<CArray> c(new CArray(true)), a(new CArray(true)), r(new CArray(true));
    for (int32_t i = 0; i < 9; ++i) {
        c->AddUnit(NewNumberUnit(i == 8 ? 0x0000FF : 0x101010 * i), -1, 0);
        a->AddUnit(NewNumberUnit(100), -1, 0);
        r->AddUnit(NewNumberUnit(i * 255.0 / 8), -1, 0);
    }
    Held<CMatrix> box(new CMatrix());
    box->width = 100;
    box->height = 100;
    ASSERT_TRUE(s->SetFromScriptArrays("linear", c.get(), a.get(), r.get(), box.get()));
    EXPECT_EQ(s->stopCount, 8);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_NE(s->ramp[i][2], 255) << i;
    EXPECT_EQ((std::vector<int>(s->ramp[255], s->ramp[255] + 3)), (std::vector<int>{0x70, 0x70, 0x70}));
}

}  // namespace
}  // namespace vector_test
