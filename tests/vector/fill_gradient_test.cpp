// Fill edges (rim against soft fade) and gradient stops: hard edges and the stop limit by script.
#include "vector/brush.h"
#include "object/array.h"
#include "values/color_value.h"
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

// The ramp and its dither steps, as the last draw left them.
std::vector<int> RampOf(CGradient* g) {
    std::vector<int> out;
    for (int32_t i = 0; i < 256; ++i) {
        out.insert(out.end(), g->ramp[i], g->ramp[i] + 4);
        out.push_back(g->rampDither[i]);
    }
    return out;
}

CColorValue* StopColour(CGradient* g, int32_t i) { return static_cast<CColorValue*>(g->Colors()->ItemAt(i)); }

TEST_F(Vector, GradientChangedBetweenDrawsDrawsTheNewColours) {
    // Every way a gradient's stops, colours or kind change: the next draw shows the change, exactly as
    // a gradient changed the same way before its first draw.
    struct Change {
        const char* name;
        void (*apply)(CGradient*);
    };
    const Change changes[] = {
        {"stop colour", [](CGradient* g) { g->SetStopColor(1, 0x0000FF); }},
        {"stop alpha", [](CGradient* g) { g->SetStopAlpha(0, 40); }},
        {"stop position", [](CGradient* g) { g->SetStopPosition(1, 30); }},
        {"colour written in place", [](CGradient* g) { StopColour(g, 0)->SetBytes(0, 128, 0, 255); }},
        {"alpha written in place", [](CGradient* g) { StopColour(g, 1)->alpha = 10; }},
        {"position replaced in the array", [](CGradient* g) { g->Positions()->SetItem(0, NewNumberUnit(60), nullptr); }},
        {"colours reordered", [](CGradient* g) { g->Colors()->MoveItem(0, 1); }},
        {"stop added", [](CGradient* g) { g->SetStopColor(2, 0x00FF00); }},
        {"stops cleared", [](CGradient* g) {
             g->SetStopColor(2, 0x00FF00);
             g->ClearPoints();
             g->SetStopColor(1, 0x000080);
         }},
        {"kind", [](CGradient* g) { SetText(g, "mode", "radial"); }},
        {"dithering", [](CGradient* g) { g->SetDitherEnable(true); }},
        {"script arrays", [](CGradient* g) {
             Held<CArray> c(new CArray(true)), a(new CArray(true)), r(new CArray(true));
             for (int32_t i = 0; i < 2; ++i) {
                 c->AddUnit(NewNumberUnit(i == 0 ? 0x00FF00 : 0x000000), -1, 0);
                 a->AddUnit(NewNumberUnit(100), -1, 0);
                 r->AddUnit(NewNumberUnit(i * 255), -1, 0);
             }
             Held<CMatrix> box(new CMatrix());
             box->width = 20;
             box->height = 20;
             g->SetFromScriptArrays("linear", c.get(), a.get(), r.get(), box.get());
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Held<CGradient> g(new CGradient(true));
        Canvas first(20, 20);
        ASSERT_TRUE(g->DrawIntoCanvas(&first.data, nullptr));
        std::vector<int> before = RampOf(g.get());
        change.apply(g.get());
        Canvas second(20, 20);
        ASSERT_TRUE(g->DrawIntoCanvas(&second.data, nullptr));
        Held<CGradient> fresh(new CGradient(true));
        change.apply(fresh.get());
        Canvas expected(20, 20);
        ASSERT_TRUE(fresh->DrawIntoCanvas(&expected.data, nullptr));
        EXPECT_EQ(RampOf(g.get()), RampOf(fresh.get()));
        if (g->dither) {  // dithered pixels are random: the ramp's dither steps show the change
            EXPECT_NE(RampOf(g.get()), before);
            continue;
        }
        bool changed = false;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                ASSERT_EQ(second.At(x, y), expected.At(x, y)) << x << ", " << y;
                changed = changed || second.At(x, y) != first.At(x, y);
            }
        EXPECT_TRUE(changed);
    }
}

}  // namespace
}  // namespace vector_test
