// Paintings, brushes, stroke streams, gradients, flattening and rendering (app_source/vector/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/bspline.h"
#include "core/object_file.h"
#include "core/record_pool.h"
#include "core/vector.h"
#include "object/model_setup.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/outline.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"
#include "vector/vector_test_support.h"

namespace {

using namespace vector_test;

// ---- stroke streams and brushes ----

TEST_F(Vector, StrokeModeNamesAndFiles) {
    // Mode text is looked up by name and turned into a kind number. Text that matches no kind
    // leaves the last good one, so 12 survives the second write.
    Held<CBrushStroke> s(NewBrushStrokeUnit(0));
    SetText(s.get(), "mode", "FILL OVER");
    EXPECT_EQ(s->kind, 12);
    SetText(s.get(), "mode", "no such kind");
    EXPECT_EQ(s->kind, 12);
    // Not every kind number has a name of its own: 18 reads back as "none". GetProperty may hand
    // over a unit that nobody owns, so the test passes it to RecycleIfFree once the text has been
    // compared.
    s->kind = 18;
    CUnit* name = s->GetProperty("mode", nullptr);
    EXPECT_STREQ(name->AsText(nullptr), "none");
    RecycleIfFree(name);
    s->kind = 21;
    EXPECT_STREQ(s->AsText(nullptr), "curve segment");
    // The file must bring back the exact number for each kind from 0 to 40, including 18, whose
    // name alone could not restore it.
    for (int32_t kind = 0; kind <= 40; ++kind) {
        CObjectFile file;
        s->kind = kind;
        ASSERT_TRUE(s->Save(file));
        // Save leaves the cursor behind what it wrote, and Load reads from the same cursor, so it
        // goes back to the start first. The receiving unit begins at -5, outside the tested range,
        // so a Load that set nothing could not pass.
        file.body.cursor = 0;
        Held<CBrushStroke> back(NewBrushStrokeUnit(-5));
        ASSERT_TRUE(back->Load(file));
        EXPECT_EQ(back->kind, kind);
    }
}

TEST_F(Vector, EmptyPaintingMakesOneDefaultBrush) {
    Held<CPaint> paint(new CPaint(1));
    // Nothing was added to the painting, yet a current brush exists. The painting helpers further
    // down rely on this: they draw through GetCurrentBrush on a new CPaint without creating a
    // brush.
    CBrush* current = paint->GetCurrentBrush();
    EXPECT_EQ(paint->GetFirstBrush(), current);
    EXPECT_EQ(paint->GetLastBrush(), current);
    ASSERT_EQ(paint->GetBrushes()->Count(), 1);
    EXPECT_STREQ(current->GetName(), "Brush 1");
}

TEST_F(Vector, BrushStyles) {
    struct Case {
        // A null property leaves the brush as created. Otherwise the value goes in as text when
        // text is given and as a number when it is null, so number is ignored in the text rows.
        const char* property;
        double number;
        const char* text;
        float halfHard, soft;
        int32_t profile;
        bool oneSided, upper, oppose;
    };
    // The expected values are the prepared ones, not the plain settings: a hard width of 0.2 gives
    // a halfHard of 0.25, not 0.1. The row "Upper" sets none of the three flags and only moves the
    // profile from 1 to 0, while "upper oppose" sets all three.
    const Case cases[] = {
        {nullptr, 0, nullptr, 0.35f, 0.49f, 1, false, false, false},
        {"line_hard_width", 0.2, nullptr, 0.25f, 0.49f, 1, false, false, false},
        {"line_light_effect", 0, "Upper", 0.35f, 0.49f, 0, false, false, false},
        {"line_light_effect", 0, "upper oppose", 0.35f, 0.49f, 5, true, true, true},
    };
    for (const Case& c : cases) {
        Held<CBrush> b(NewBrush(nullptr));
        if (c.property != nullptr && c.text != nullptr)
            SetText(b.get(), c.property, c.text);
        else if (c.property != nullptr)
            SetNumber(b.get(), c.property, c.number);
        // The style fields are derived from the properties here, so this call must follow the
        // property writes. A later change needs another call before drawing, as the button mode
        // and rim tests below do.
        b->PrepareStyle();
        EXPECT_FLOAT_EQ(b->style.halfHard, c.halfHard) << (c.property ? c.property : "new");
        EXPECT_FLOAT_EQ(b->style.soft, c.soft);
        EXPECT_EQ(b->style.lineLightProfile, c.profile);
        EXPECT_EQ(b->style.oneSided, c.oneSided);
        EXPECT_EQ(b->style.upper, c.upper);
        EXPECT_EQ(b->style.oppose, c.oppose);
    }
    Held<CBrush> b(NewBrush(nullptr));
    // The total is not a width of its own but is split into hard and soft parts: 3.5 becomes 2.5
    // hard and 1 soft. A total of 0.5 leaves no room for a hard part, which stops at 0, and the
    // total still reads back as 0.5.
    SetNumber(b.get(), "line_total_width", 3.5);
    EXPECT_DOUBLE_EQ(b->Number(kBrushLineHardWidth), 2.5);
    EXPECT_DOUBLE_EQ(b->Number(kBrushLineSoftWidth), 1);
    SetNumber(b.get(), "line_total_width", 0.5);
    EXPECT_DOUBLE_EQ(b->Number(kBrushLineHardWidth), 0);
    CUnit* total = b->GetProperty("line_total_width", nullptr);
    EXPECT_DOUBLE_EQ(total->AsNumber(nullptr), 0.5);
    RecycleIfFree(total);
    // Out-of-range settings are limited when written, not when drawn: an alpha of 150 is stored as
    // 100 and a width of -2 as 0.
    b->SetLineAlpha(150);
    EXPECT_DOUBLE_EQ(b->Number(kBrushLineAlpha), 100);
    b->SetLineWidth(-2, 1);
    EXPECT_DOUBLE_EQ(b->Number(kBrushLineHardWidth), 0);
    // A shadow pass: hard 2 and shadow soft width 3.
    b->SetLineWidth(2, 0.7);
    // The second argument replaces the brush's soft width of 0.7: 1.49 is half of 3, less 0.01.
    // The first argument ends up as the line alpha, and the hard half width falls to 0 although
    // the hard width is 2.
    b->PrepareForPaint(0.5, 3);
    EXPECT_FLOAT_EQ(b->style.halfHard, 0);
    EXPECT_NEAR(b->style.soft, 1.49, 1e-6);
    EXPECT_FLOAT_EQ(b->style.lineAlpha, 0.5f);
}

// ---- flattening ----

TEST_F(Vector, CurveToFlattensToANineStepBezierThroughTheSharedBSpline) {
    CPaintCore core;
    core.transformPoints = 0;
    Segments seg;
    // Kind 5 is a corner the outline passes through and kind 6 the control point of a curve
    // between two of them. The 7 given to FlattenOutline below ends the outline open, where 8
    // would close it.
    core.PushPoint(0, 0, 5);
    core.PushPoint(50, 100, 6);
    core.PushPoint(100, 0, 5);
    core.FlattenOutline(seg.a, 7, nullptr);
    ASSERT_EQ(seg.Count(), 9);
    EXPECT_EQ(seg[0].x1, 0);
    EXPECT_EQ(seg[0].y1, 0);
    EXPECT_EQ(seg[8].x2, 100);
    EXPECT_EQ(seg[8].y2, 0);
    for (int32_t i = 0; i < 9; ++i) {
        // Pieces of a curve carry only flag 2. The straight outlines in the next test get 14,
        // which is 2, 4 and 8 together.
        EXPECT_EQ(seg[i].flags, 2);
        // Piece i ends at t = (i + 1) / 9, so the last one ends at t = 1, on the end point. For i
        // = 2, t is 1/3 and the expected end is x = 22.22 + 11.11 = 33.33, y = 44.44.
        double t = (i + 1) / 9.0;  // the quadratic Bezier the three control points give
        double bx = 2 * t * (1 - t) * 50 + t * t * 100, by = 2 * t * (1 - t) * 100;
        EXPECT_NEAR(seg[i].x2, bx, 1e-4);
        EXPECT_NEAR(seg[i].y2, by, 1e-4);
    }
    // Flattening uses up the pushed points. That is why a further outline can be pushed into the
    // same core straight away, as the ring in the fill test does.
    EXPECT_EQ(core.PointCount(), 0);
}

TEST_F(Vector, ClosedSquareAndOpenPolylineLinks) {
    CPaintCore core;
    core.transformPoints = 0;
    Segments square;
    core.PushPoint(0, 0, 5), core.PushPoint(10, 0, 5), core.PushPoint(10, 10, 5), core.PushPoint(0, 10, 5);
    core.FlattenOutline(square.a, 8, nullptr);
    ASSERT_EQ(square.Count(), 4);
    // Links are offsets from a segment's own index, not indices. Segment 0 finds its predecessor
    // at 0 + 3 = 3, and segment 3 its successor at 3 - 3 = 0, which closes the ring.
    const int32_t prev[] = {3, -1, -1, -1}, next[] = {1, 1, 1, -3};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(square[i].flags, 14) << i;
        EXPECT_EQ(square[i].prevLink, prev[i]) << i;
        EXPECT_EQ(square[i].nextLink, next[i]) << i;
    }
    Segments open;
    core.PushPoint(0, 0, 5), core.PushPoint(10, 0, 5), core.PushPoint(10, 10, 5);
    core.FlattenOutline(open.a, 7, nullptr);
    ASSERT_EQ(open.Count(), 2);
    EXPECT_EQ(open[0].flags, 14);
    // In an open outline a link of 0 means there is no neighbour: segment 0 has nothing before it
    // and segment 1 nothing after it. An offset of 0 could only point at the segment itself, so
    // the value is free for this.
    EXPECT_EQ(open[0].nextLink, 1);
    EXPECT_EQ(open[0].prevLink, 0);
    EXPECT_EQ(open[1].flags, 14);
    EXPECT_EQ(open[1].prevLink, -1);
    EXPECT_EQ(open[1].nextLink, 0);
}

TEST_F(Vector, QuarterArcCoincidentEndsAndDots) {
    CPaintCore core;
    double ex = 0, ey = 0;
    // The arguments are the start, the centre and the end point, and ex, ey receive the place
    // where the arc really ends.
    core.AddArcPoints(0, 10, 0, 0, -10, 0, false, ex, ey);
    ASSERT_EQ(core.curveX.Count(), 3);
    // The first two curve points lie outside the circle of radius 10. Each is where the tangents
    // of a 45-degree piece meet, at 10 / cos 22.5 degrees = 10.824 from the centre.
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_NEAR(std::hypot(core.curveX.GetDouble(i), core.curveY.GetDouble(i)), 10.824, 1e-3);
    EXPECT_NEAR(ex, -10, 1e-9);
    EXPECT_NEAR(ey, 0, 1e-9);
    core.ClearOutline();
    // Through the flattener, the point after the arc moves onto the arc's end.
    core.transformPoints = 0;
    Segments arc;
    // Kind 22 marks the middle point as the centre of an arc between its two neighbours, so the
    // outline never passes through (0, 0).
    core.PushPoint(0, 10, 5), core.PushPoint(0, 0, 22), core.PushPoint(-10, 0, 5);
    core.FlattenOutline(arc.a, 7, nullptr);
    ASSERT_GT(arc.Count(), 2);
    EXPECT_NEAR(arc[arc.Count() - 1].x2, -10, 1e-4);
    EXPECT_NEAR(arc[arc.Count() - 1].y2, 0, 1e-4);
    Segments seg;
    // A flag 2 segment this short, 0.01 along each axis, is dropped. With flag 1 even a segment of
    // no length is kept, because it stands for a dot that still has to be painted.
    core.AddOutlineSegment(seg.a, 1, 1, 1.01, 1.01, 2, 0, 0);
    EXPECT_EQ(seg.Count(), 0);
    core.AddOutlineSegment(seg.a, 1, 1, 1, 1, 1, 0, 0);
    EXPECT_EQ(seg.Count(), 1);
    core.FlattenOutline(seg.a, 7, nullptr);  // no points: nothing
    EXPECT_EQ(seg.Count(), 1);
    // Far off the canvas: limited before conversion, still in order.
    core.AddOutlineSegment(seg.a, -1e12, 5, 1e12, 5, 2, 0, 0);
    ASSERT_EQ(seg.Count(), 2);
    EXPECT_LT(seg[1].fx1, 0);
    EXPECT_GT(seg[1].fx2, 0);
}

TEST_F(Vector, QuadraticSplineAtEqualsTheFullSum) {
    const double values[] = {3, -7, 12, 0.5, 40, -2, 9};
    // Here n is the index of the last control value, not their count: seven values, n = 6. The
    // knots for order 3 then run from 0 to n + 3, which takes n + 4 entries.
    const int32_t n = 6;
    int32_t knots[n + 4];
    BSplineKnots(knots, n, 3);
    // The step of 1/16 is exact in binary, so t gathers no rounding error and stays below the last
    // knot throughout.
    for (double t = 0; t < knots[n + 3]; t += 0.0625)
        EXPECT_NEAR(QuadraticSplineAt(knots, n, t, values), BSplinePoint(knots, n, 3, t, values), 1e-12) << t;
}

// ---- shapes ----

TEST_F(Vector, ShapeOutlines) {
    Held<CBrush> b(NewBrush(nullptr));
    CPaintCore core;
    // Each call pushes the two corners of a box and lets AppendShapePath turn them into the
    // outline's points. The core is shared between calls, so the outline must be cleared first or
    // the counts below would add up.
    auto shape = [&](int32_t kind, double x1, double y1, double x2, double y2) {
        core.ClearOutline();
        core.PushPoint(x1, y1, kind);
        core.PushPoint(x2, y2, kind);
        core.AppendShapePath(b.get(), kind);
        std::vector<std::pair<double, double>> pts;
        for (int32_t i = 0; i < core.PointCount(); ++i)
            pts.push_back({core.pointX.GetDouble(i), core.pointY.GetDouble(i)});
        return pts;
    };
    // The sheer is split between the two edges: the top moves right by 10 and the bottom left by
    // 10, so the left side runs from x = 20 down to x = 0.
    SetNumber(b.get(), "rect_sheer", 20);
    EXPECT_EQ(shape(3, 10, 10, 110, 60),
              (std::vector<std::pair<double, double>>{{20, 10}, {120, 10}, {100, 60}, {0, 60}, {20, 10}}));
    auto circle = shape(4, 0, 0, 100, 50);
    ASSERT_EQ(circle.size(), 17u);
    EXPECT_EQ(circle.front(), circle.back());
    EXPECT_EQ(shape(2, 1, 2, 3, 4).size(), 2u);  // a line keeps its two points
    EXPECT_EQ(shape(15, 1, 2, 3, 4).size(), 2u);
    EXPECT_EQ(shape(24, 0, 0, 100, 100).size(), 6u);  // five corners and the closing point
    // Fewer than three sides are raised to three, which gives 3 corners and the closing point.
    SetNumber(b.get(), "polygon_sides", 2);
    EXPECT_EQ(shape(24, 0, 0, 100, 100).size(), 4u);  // a triangle
    // Counts that would never end stop at the cap.
    SetNumber(b.get(), "polygon_sides", 1e9);
    // 10001 is the cap of 10000 corners plus the closing point. Infinity has to meet the same cap,
    // since a loop counting up to it would not end.
    EXPECT_EQ(shape(24, 0, 0, 100, 100).size(), 10001u);
    SetNumber(b.get(), "polygon_sides", INFINITY);
    EXPECT_EQ(shape(24, 0, 0, 100, 100).size(), 10001u);
    // polygon_sides is still infinite at this point, and the star and the gear keep their own
    // counts regardless: 1 + 5 x 2 = 11 and 1 + 12 x 6 = 73.
    EXPECT_EQ(shape(25, 0, 0, 100, 100).size(), 11u);  // star: start and 5 x (inner, outer)
    EXPECT_EQ(shape(26, 0, 0, 100, 100).size(), 73u);  // gear: one plus 12 x 6
    // A grid 95 x 52: 6 horizontal and 10 vertical lines.
    EXPECT_EQ(shape(27, 0, 0, 95, 52).size(), 32u);
    // The box holds 10 x 10 cells of 10 pixels. Every other cell is drawn, so 50 closed squares of
    // five points give 250.
    EXPECT_EQ(shape(28, 0, 0, 100, 100).size(), 250u);  // 50 cells of 5 points
    EXPECT_EQ(shape(28, 0, 0, 15, 100).size(), 0u);     // under two cells wide
    // Stepping by a negative amount would move away from the far edge and never reach it, so both
    // grid kinds must give up and leave no points.
    SetNumber(b.get(), "grid_horz_inc", -10);
    EXPECT_EQ(shape(27, 0, 0, 95, 52).size(), 0u);
    EXPECT_EQ(shape(28, 0, 0, 100, 100).size(), 0u);
    SetNumber(b.get(), "grid_horz_inc", 10);
    // Edges of a few pixels keep the lines inside; a negative edge that would spread a billion lines
    // past the box, or a box so far off that a step no longer moves, makes no grid or a bounded one.
    SetNumber(b.get(), "grid_vert_edge", 5);
    // The horizontal lines at 5, 15, 25, 35 and 45 and the ten vertical ones make 15 lines of two
    // points each.
    EXPECT_EQ(shape(27, 0, 0, 95, 52).size(), 30u);  // 5 horizontal lines, from 5 to 45
    SetNumber(b.get(), "grid_vert_edge", -1e9);
    EXPECT_EQ(shape(27, 0, 0, 95, 52).size(), 0u);
    SetNumber(b.get(), "grid_vert_edge", 0);
    // Near 1e17 neighbouring doubles are 16 apart, so a step of 10 cannot be taken exactly. The
    // number of lines then depends on rounding, and only an upper limit is checked.
    EXPECT_LE(shape(27, 1e17, 1e17, 1e17 + 95, 1e17 + 52).size(), 32u);
    auto rounded = shape(16, 0, 0, 100, 40);
    EXPECT_DOUBLE_EQ(rounded[0].first, 13);  // r = floor(20) x 65 / 100
    // Corner 2 is the top right one. Its bevel cuts straight from 13 pixels before the corner on
    // the top edge to 13 pixels below it on the right edge.
    SetText(b.get(), "round_corner2", "bevel");
    auto bevel = shape(16, 0, 0, 100, 40);
    EXPECT_EQ(bevel[1], (std::pair<double, double>{87, 0}));
    EXPECT_EQ(bevel[2], (std::pair<double, double>{100, 13}));
}

// ---- lines ----


TEST_F(Vector, HardLineCoversExactlyThePixelsWithinOnePixel) {
    for (bool rounded : {true, false}) {
        Held<CBrush> b(NewBrush(nullptr));
        b->SetLineWidth(2, 0);
        b->SetBoolean(kBrushLineRounded, rounded);
        b->PrepareStyle();
        CPaintCore core;
        core.transformPoints = 0;
        Segments seg;
        // The flags are those a flattened polyline gives its segments, and both links are 0, so
        // the line has two free ends and each gets its cap.
        core.AddOutlineSegment(seg.a, 10.5, 10.25, 30.5, 10.25, 2 | 4 | 8, 0, 0);
        Canvas canvas(40, 20);
        core.DrawLines(&canvas.data, seg.a, 0, seg.Count(), CRect{0, 0, 40, 20}, b.get(), 1, 1, nullptr);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // The position is split into a part along the line and a distance from it. With
                // half the width at 1, rows 10 and 11 are covered at 0.25 and 0.75 from the line,
                // and row 9 at 1.25 is not. Column 10 lies half a pixel before the start, and its
                // worst case under a round cap is hypot(0.5, 0.75) = 0.90, still inside.
                double along = x - 10.5, perp = std::fabs(y - 10.25);
                bool covered;
                if (along >= 0 && along <= 20)
                    covered = perp < 1;
                else if (rounded)
                    covered = std::hypot(along < 0 ? along : along - 20, perp) < 1;
                else
                    covered = perp < 1 && (along < 0 ? -along : along - 20) < 1;
                EXPECT_EQ(!canvas.White(x, y), covered) << x << "," << y << (rounded ? " round" : " square");
                if (covered) {
                    EXPECT_EQ(canvas.At(x, y), (std::vector<int>{0, 0, 0})) << x << "," << y;
                }
            }
    }
}

TEST_F(Vector, LinesLeaveMasksAndScaleZeroAlone) {
    Held<CBrush> b(NewBrush(nullptr));
    b->SetLineWidth(4, 1);
    b->PrepareStyle();
    CPaintCore core;
    core.transformPoints = 0;
    Segments seg;
    core.AddOutlineSegment(seg.a, 2, 2, 18, 18, 14, 0, 0);
    Canvas mask(20, 20, kPixelMask);
    // The raw bytes are compared rather than pixels, so any write at all to the mask format would
    // show.
    std::vector<uint8_t> before(mask.data.pixels, mask.data.pixels + mask.data.byteSize);
    core.DrawLines(&mask.data, seg.a, 0, 1, CRect{0, 0, 20, 20}, b.get(), 1, 1, nullptr);
    EXPECT_EQ(before, std::vector<uint8_t>(mask.data.pixels, mask.data.pixels + mask.data.byteSize));
    Canvas canvas(20, 20);
    core.DrawLines(&canvas.data, seg.a, 0, 1, CRect{0, 0, 20, 20}, b.get(), 1, 0, nullptr);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_TRUE(canvas.White(x, y));
    // Button mode limits the width to 15 pixels in all.
    SetNumber(b.get(), "line_hard_width", 40);
    // The width changed after the first PrepareStyle, so the style is derived again. Unlimited, a
    // hard width of 40 would reach 20 pixels to each side; in button mode column 30 is painted on
    // rows 16 to 44 only.
    b->PrepareStyle();
    core.buttonMode = 1;
    Canvas wide(60, 60);
    Segments h;
    core.AddOutlineSegment(h.a, 5, 30, 55, 30, 14, 0, 0);
    core.DrawLines(&wide.data, h.a, 0, 1, CRect{0, 0, 60, 60}, b.get(), 1, 1, nullptr);
    // Every touched pixel lies within 15 pixels of the centre line.
    for (int32_t y = 0; y < 60; ++y)
        EXPECT_EQ(!wide.White(30, y), std::abs(y - 30) < 15) << y;
}

// ---- fills ----

TEST_F(Vector, FillsNeedThreeSegmentsAndFillEvenOdd) {
    Held<CBrush> b(NewBrush(nullptr));
    b->SetFillColor(255, 0, 0);
    b->SetBoolean(kBrushFillAntialias, false);
    b->PrepareStyle();
    CPaintCore core;
    core.transformPoints = 0;
    Segments two;
    core.AddOutlineSegment(two.a, 2, 2, 18, 2, 2, 0, 0);
    core.AddOutlineSegment(two.a, 18, 2, 2, 18, 2, 0, 0);
    Canvas c1(20, 20);
    core.DrawFills(&c1.data, two.a, 0, two.Count(), CRect{0, 0, 20, 20}, b.get(), 1, 1, nullptr);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_TRUE(c1.White(x, y));
    // The third segment closes the triangle (2, 2), (18, 2), (2, 18). The canvas can be used again
    // because the two-segment fill left it white. Its slanted side is x + y = 20, so (5, 5) is
    // inside and (15, 15) outside.
    core.AddOutlineSegment(two.a, 2, 18, 2, 2, 2, 0, 0);
    core.DrawFills(&c1.data, two.a, 0, two.Count(), CRect{0, 0, 20, 20}, b.get(), 1, 1, nullptr);
    EXPECT_EQ(c1.At(5, 5), (std::vector<int>{255, 0, 0}));
    EXPECT_TRUE(c1.White(15, 15));
    // Nested squares in one group: a ring.
    Segments ring;
    // Both squares go into one segment array and are filled by one call, so their crossings are
    // counted together. A row through (20, 20) has crossed two edges by then, an even number, and
    // the middle stays white.
    core.PushPoint(2, 2, 5), core.PushPoint(38, 2, 5), core.PushPoint(38, 38, 5), core.PushPoint(2, 38, 5);
    core.FlattenOutline(ring.a, 8, nullptr);
    core.PushPoint(12, 12, 5), core.PushPoint(28, 12, 5), core.PushPoint(28, 28, 5), core.PushPoint(12, 28, 5);
    core.FlattenOutline(ring.a, 8, nullptr);
    Canvas c2(40, 40);
    core.DrawFills(&c2.data, ring.a, 0, ring.Count(), CRect{0, 0, 40, 40}, b.get(), 1, 1, nullptr);
    EXPECT_EQ(c2.At(5, 20), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(c2.At(20, 5), (std::vector<int>{255, 0, 0}));
    EXPECT_TRUE(c2.White(20, 20));
    EXPECT_TRUE(c2.White(0, 0));
    // A lowest point exactly on a row adds no crossing there: the row stays empty beside it.
    Segments vee;
    core.AddOutlineSegment(vee.a, 10, 2, 30, 2, 2, 0, 0);
    core.AddOutlineSegment(vee.a, 30, 2, 20, 20, 2, 0, 0);
    core.AddOutlineSegment(vee.a, 20, 20, 10, 2, 2, 0, 0);
    Canvas c4(40, 30);
    core.DrawFills(&c4.data, vee.a, 0, vee.Count(), CRect{0, 0, 40, 30}, b.get(), 1, 1, nullptr);
    EXPECT_EQ(c4.At(20, 10), (std::vector<int>{255, 0, 0}));
    for (int32_t x = 0; x < 40; ++x)
        EXPECT_TRUE(c4.White(x, 20)) << x;
    // With the rim, boundary pixels get partial coverage.
    b->SetBoolean(kBrushFillAntialias, true);
    b->PrepareStyle();
    Segments tri;
    core.AddOutlineSegment(tri.a, 2.5, 2.5, 30.3, 5.7, 2, 0, 0);
    core.AddOutlineSegment(tri.a, 30.3, 5.7, 10.1, 30.9, 2, 0, 0);
    core.AddOutlineSegment(tri.a, 10.1, 30.9, 2.5, 2.5, 2, 0, 0);
    Canvas c3(40, 40);
    core.DrawFills(&c3.data, tri.a, 0, tri.Count(), CRect{0, 0, 40, 40}, b.get(), 1, 1, nullptr);
    int32_t partial = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Red painted over white keeps red at 255 at any coverage, and only green and blue
            // fall. A green strictly between 0 and 255 therefore marks a partly covered pixel.
            auto p = c3.At(x, y);
            if (p[0] == 255 && p[1] > 0 && p[1] < 255)
                ++partial;
        }
    EXPECT_GT(partial, 20);
}

// ---- gradients ----

TEST_F(Vector, DefaultGradient) {
    Held<CGradient> g(new CGradient(true));
    Canvas canvas(20, 100);
    ASSERT_TRUE(g->DrawIntoCanvas(&canvas.data, nullptr));
    EXPECT_EQ(canvas.At(5, 0), (std::vector<int>{255, 255, 255}));
    // The ramp's last entry lies at 255/256 of the way, one step short of the last stop.
    EXPECT_EQ(canvas.At(5, 99), (std::vector<int>{193, 193, 193}));
    CString ratios, colours, alphas;
    g->WriteRatios(ratios);
    g->WriteColors(colours);
    g->WriteAlphas(alphas);
    // Ratios are written on a scale of 0 to 255, while SetStopPosition takes 0 to 100, so the last
    // stop at 100 is written as 255.
    EXPECT_STREQ(ratios.data, "0,255");
    EXPECT_STREQ(colours.data, "0xFFFFFF,0xC0C0C0");
    EXPECT_STREQ(alphas.data, "1,1");
    // Stops in the order 100, 0 are sorted; two stops at one position make a hard edge.
    g->SetStopPosition(0, 100);
    g->SetStopPosition(1, 0);
    g->Build();
    // After sorting, the ramp starts at 0xC0, which is 192. It rises by 63 over 256 steps, so the
    // last entry would be 192 + 63 x 255 / 256 = 254.75 and holds 254.
    EXPECT_EQ(g->ramp[0][0], 192);
    EXPECT_EQ(g->ramp[255][0], 254);
    for (int i = 0; i < 6; ++i)
        g->AddPoint();
    // The two default stops and six more reach the limit of eight. A further AddPoint changes
    // nothing, and index 8 is refused because the valid ones end at 7.
    EXPECT_EQ(g->Colors()->Count(), 8);
    g->AddPoint();
    EXPECT_EQ(g->Colors()->Count(), 8);
    EXPECT_FALSE(g->SetStopColor(8, 0x0000FF));
}

TEST_F(Vector, RadialGradientEndsAtTheBoxEdge) {
    Held<CGradient> g(new CGradient(true));
    SetText(g.get(), "mode", "radial");
    // The centre of the box is (50, 50) and the radius 50, so the middles of the sides already
    // take the last entry. Points farther out stay on that entry instead of running past the ramp.
    g->PrepareBox(100, 100);
    EXPECT_EQ(g->RampIndexAt(50, 50), 0);
    EXPECT_EQ(g->ColorAtPoint(100, 50), g->ramp[255]);
    EXPECT_EQ(g->ColorAtPoint(50, 0), g->ramp[255]);
    EXPECT_EQ(g->ColorAtPoint(-500, 700), g->ramp[255]);
    // Boxes of no size count as 1, NaN points take the first entry.
    g->PrepareFill(10, 10, 10, 10);
    EXPECT_EQ(g->RampIndexAt(NAN, NAN), 0);
}

// ---- the walk ----

TEST_F(Vector, WalkDrawsFillsAndLinesAndReportsEmptyCases) {
    Held<CPaint> paint(new CPaint(1));
    Held<CBitmap> target(new CBitmap(1));
    CBitmapData* data = target->GetBitmapData();
    data->SetSize(60, 60, kPixelBgr);
    data->AllocatePixels();
    data->SetColor(255, 255, 255, 255);
    data->FillRect(CRect{0, 0, 60, 60});
    EXPECT_FALSE(paint->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0));  // empty bounds
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetFillColor(0, 0, 255);
    // A stroke unit sets the kind and the vectors after it are its points: kind 3 is a rectangle
    // given by two opposite corners. The unit of kind 10 behind them has the collected outline
    // painted.
    brush->AddUnit(NewBrushStrokeUnit(3), -1, 0);
    brush->AddUnit(NewVector2DUnit(10, 10), -1, 0);
    brush->AddUnit(NewVector2DUnit(50, 50), -1, 0);
    brush->AddUnit(NewBrushStrokeUnit(10), -1, 0);
    CRect off{100, 100, 200, 200};
    EXPECT_FALSE(paint->DrawIntoCanvas(target.get(), &off, 0, 0, 0));
    ASSERT_TRUE(paint->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0));
    // PixelAt only moves to the pixel. ReadPixel then loads its colour into the blue and red
    // fields, so the fields hold the previous pixel until both have run.
    data->PixelAt(30, 30);
    data->ReadPixel();
    EXPECT_EQ(data->blue, 255);
    EXPECT_EQ(data->red, 0);
    data->PixelAt(10, 30);
    data->ReadPixel();
    EXPECT_LT(data->blue, 100);  // the black line over the fill
    data->PixelAt(5, 5);
    data->ReadPixel();
    EXPECT_EQ(data->red, 255);
    CRect bounds = paint->GetStrokeBounds(0);
    EXPECT_LE(bounds.left, 8);
    EXPECT_GE(bounds.right, 52);
}

TEST_F(Vector, StrokeBoundsOfOnePoint) {
    Held<CPaint> paint(new CPaint(1));
    CBrush* brush = paint->GetCurrentBrush();
    SetNumber(brush, "line_hard_width", 2);
    brush->AddUnit(NewBrushStrokeUnit(1), -1, 0);
    brush->AddUnit(NewVector2DUnit(10, 10), -1, 0);
    CRect b = paint->GetStrokeBounds(0);
    EXPECT_EQ(b.left, 7);
    EXPECT_EQ(b.top, 7);
    EXPECT_EQ(b.right, 14);
    EXPECT_EQ(b.bottom, 14);
    // Flag 0x10 asks for a tighter box: 1 pixel to the left of the point and 2 to the right, in
    // place of 3 and 4.
    b = paint->GetStrokeBounds(0x10);
    EXPECT_EQ(b.left, 9);
    EXPECT_EQ(b.right, 12);
}


// ---- the collapse test of paintings with items ----

// A painting with discs at (0, 0) and (span, span), hard width 2: each disc reaches 3 left and up
// and 4 right and down, so its own box is (-3, -3, span + 4, span + 4).
CPaint* NewDiscs(double span) {
    CPaint* p = new CPaint(1);
    CBrush* brush = p->GetCurrentBrush();
    SetNumber(brush, "line_hard_width", 2);
    brush->AddUnit(NewBrushStrokeUnit(1), -1, 0);
    brush->AddUnit(NewVector2DUnit(0, 0), -1, 0);
    brush->AddUnit(NewVector2DUnit(span, span), -1, 0);
    return p;
}

// The sides are subtracted as doubles because a box spanning most of the integer range would
// overflow an int32_t. A mirrored scale counts by its size. With a scale that is not a number the
// comparison is false, so that side never collapses the element.
bool CollapsesByBounds(const CRect& r, double sx, double sy) {
    const double w = static_cast<double>(r.right) - r.left, h = static_cast<double>(r.bottom) - r.top;
    return std::fabs(w * sx) < 1 || std::fabs(h * sy) < 1;
}

TEST_F(Vector, CollapseOfAPaintingWeighsItsOwnStrokesAndItsItems) {
    {
        Held<CPaint> p(NewDiscs(121));
        const CRect own = p->GetLocalBounds(9 | 4);
        EXPECT_TRUE(own.left == -3 && own.top == -3 && own.right == 125 && own.bottom == 125);
    }
    // A span of 121 makes a box of 121 + 7 = 128, so a scale of 1/128 gives exactly one pixel
    // without rounding. The next double below it gives a size just under one, which puts the two
    // sides of the limit next to each other.
    const double px = 1.0 / 128, below = std::nextafter(px, 0.0), nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Own boxes 7 (span 0) or 128 (span 121) wide; the item's box is mapped through its own matrix
    // (the identity) and joined.
    const struct {
        const char* what;
        // These are spans for NewDiscs, not widths: 0 gives a box 7 wide and 121 one 128 wide. At
        // px * 2 they come out 0.11 and 2 pixels.
        double own, item;
        bool itemShown;
        double sx, sy;
        int collapsed;
    } rows[] = {
        {"own box tiny, item large", 0, 121, true, px * 2, px * 2, 0},
        {"own box large, item tiny", 121, 0, true, px * 2, px * 2, 0},
        {"own box large but under a pixel, item tiny", 121, 0, true, px / 2, px / 2, 1},
        {"the large item hidden", 0, 121, false, px * 2, px * 2, 1},
        {"one side under a pixel", 121, 121, true, 1, px / 2, 1},
        {"the item makes exactly one pixel", 0, 121, true, px, px, 0},
        {"the item makes just under one pixel", 0, 121, true, below, below, 1},
        {"own box exactly one pixel", 121, 0, true, px, -px, 0},
        {"own box and item just under one pixel", 121, 121, true, below, below, 1},
        {"mirrored", 0, 121, true, -px * 2, px * 2, 0},
        {"scale 0", 121, 121, true, 0, 1, 1},
        {"scale not a number, own box large", 121, 0, true, nan, 1, 0},
        {"scale not a number, own box tiny", 0, 121, true, nan, 1, 0},
        {"infinite scale", 0, 121, true, inf, px * 2, 0},
        {"an item beyond the integers", 0, 3e9, true, 1e-9, 1e-9, 0},
        {"an item beyond the integers, too small", 0, 3e9, true, 1e-10, 1e-10, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Held<CPaint> p(NewDiscs(row.own));
        CPaint* item = NewDiscs(row.item);
        item->visible = row.itemShown;
        p->AddUnit(item, -1, kItemParent);
        // Owners are linked after the item is added and before UpdateMatrix, which works out the
        // collapse flag from the finished tree and the scale.
        p->SetOwners(nullptr, nullptr, nullptr, nullptr);
        p->SetScale(row.sx, row.sy);
        p->UpdateMatrix();
        EXPECT_EQ(p->collapsed, row.collapsed);
        EXPECT_EQ(p->collapsed != 0, CollapsesByBounds(p->GetLocalBounds(9), row.sx, row.sy));
    }
}

TEST_F(Vector, CollapseOfAParentSeesAPaintingsItemsAfterThePaintingsOwnTest) {
    // The painting's own strokes decide its own test without its item; its parent's test still takes
    // the painting's bounds with the item, whichever of them is rebuilt first.
    Held<CImage> root(new CImage(1));
    // With the item at scale 1 the painting is 256 wide, which the root shrinks to 4 pixels. With
    // the item at 0.001 only the painting's 14 count, 0.22 of a pixel, and the root collapses.
    root->SetScale(1.0 / 64, 1.0 / 64);
    CPaint* painting = NewDiscs(0);   // 7 wide, 14 at its scale
    painting->SetScale(2, 2);
    root->AddUnit(painting, -1, kItemParent);
    CPaint* item = NewDiscs(121);     // 128 wide, 256 through the painting
    painting->AddUnit(item, -1, kItemParent);
    root->SetOwners(nullptr, nullptr, nullptr, nullptr);
    const struct {
        double itemScale;
        bool rootFirst;
        int collapsed;
    } steps[] = {{1, false, 0}, {0.001, false, 1}, {1, true, 0}, {0.001, true, 1}, {1, false, 0}};
    // The steps switch the item between large and tiny, so each one needs the opposite answer from
    // the step before, and an answer kept too long fails the next check.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.itemScale);
        item->SetScale(step.itemScale, step.itemScale);
        const std::vector<CImage*> order = step.rootFirst ? std::vector<CImage*>{root.get(), painting, item}
                                                          : std::vector<CImage*>{item, painting, root.get()};
        for (CImage* e : order)
            e->UpdateMatrix();
        EXPECT_EQ(painting->collapsed, 0);
        EXPECT_EQ(root->collapsed, step.collapsed);
        // These bounds go through the painting's own scale of 2 but not the root's 1/64, hence 128
        // x 2 = 256 or 7 x 2 = 14.
        const CRect w = painting->GetWindowBounds(0u);
        EXPECT_EQ(w.right - w.left, step.itemScale == 1 ? 256 : 14);
    }
}

}  // namespace

// ---- the kept collapse answers against a fresh computation ----

// An element that draws a fixed box of its own beside its content.
class OwnBox : public CImage {
public:
    OwnBox(int32_t l, int32_t t, int32_t r, int32_t b) : CImage(1), box_{l, t, r, b} {}
    CRect GetLocalBounds(uint32_t flags) override {
        // The children's box is joined in only when it has an area. Without children the fixed box
        // stands alone.
        CRect bounds = GetContentBounds(flags);
        if (bounds.left < bounds.right && bounds.top < bounds.bottom)
            bounds.Union(box_);
        else
            bounds = box_;
        return bounds;
    }

private:
    CRect box_;
};

// A root holding the elements of one case; "a" and "b" are the elements the case changes.
struct CollapseScene {
    Held<CImage> root{new CImage(1)};
    // These are plain pointers into the tree. A case that removes an element must drop it here
    // too, or the next Pass would still update it.
    std::vector<CImage*> all;   // parents before their children
    CImage* a = nullptr;
    CImage* b = nullptr;
    CImage* Add(CImage* parent, CImage* child) {
        parent->AddUnit(child, -1, kItemParent);
        all.push_back(child);
        return child;
    }
    void Link() { root->SetOwners(nullptr, nullptr, nullptr, nullptr); }
    // Every element rebuilt, parents first or children first; the collapse flags in scene order.
    std::vector<int> Pass(bool parentsFirst) {
        // The flags come back in the order visited, so a children-first result is reversed. Two
        // results can be compared only if both passes ran in the same direction.
        std::vector<CImage*> order{root.get()};
        order.insert(order.end(), all.begin(), all.end());
        if (!parentsFirst)
            std::reverse(order.begin(), order.end());
        for (CImage* e : order)
            e->UpdateMatrix();
        // The flags are read in a second loop, after every element has been rebuilt, so they show
        // the state at the end of the pass.
        std::vector<int> flags;
        for (CImage* e : order)
            flags.push_back(e->collapsed);
        return flags;
    }
};

CPaint* NewDisc() {
    CPaint* p = new CPaint(1);
    CBrush* brush = p->GetCurrentBrush();
    SetNumber(brush, "line_hard_width", 2);
    brush->AddUnit(NewBrushStrokeUnit(1), -1, 0);
    brush->AddUnit(NewVector2DUnit(0, 0), -1, 0);   // 7 wide
    return p;
}

CBitmap* NewCanvas(int32_t w, int32_t h) {
    CBitmap* b = new CBitmap(1);
    b->SetBitmapSize(w, h, kPixelBgra);
    return b;
}

// Each case runs a pass that may use kept answers, then raises the change epoch and runs the same
// pass again. Nothing else happens in between, so the second pass is the reference for the first.
TEST_F(Vector, KeptCollapseAnswersFollowEveryChangeThatCanAlterThem) {
    constexpr double px = 1.0 / 64;   // a 64-pixel side comes out exactly one pixel
    const double below = std::nextafter(px, 0.0);
    const struct {
        const char* what;
        std::function<void(CollapseScene&)> build;
        // Every change starts with a move or turn that leaves the sizes alone and a Pass, so that
        // an answer is kept. Only then comes the step that alters the answer.
        std::function<void(CollapseScene&)> change;
    } cases[] = {
        {"a leaf that moves, then gains a child",
         [](CollapseScene& s) {
             // At 1/64 the box of 10 comes out 0.16 of a pixel and collapses. The child of 100
             // added later makes it 1.56, so the element must show again.
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 10, 10));
             s.a->SetScale(px, px);
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(true);
             s.Add(s.a, new OwnBox(0, 0, 100, 100));
             s.Link();
         }},
        {"a leaf moved by name, then given a child",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 10, 10));
             s.a->SetScale(px, px);
         },
         [](CollapseScene& s) {
             s.a->SetProperty("x", NewNumberUnit(5), 0, nullptr);
             s.Pass(true);
             s.a->SetProperty("y", NewNumberUnit(5), 0, nullptr);
             s.Add(s.a, new OwnBox(0, 0, 100, 100));
             s.Link();
         }},
        {"a plain leaf that moves, then gains a child",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), new CImage(1));
             s.a->SetScale(px, px);
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(false);
             s.Add(s.a, new OwnBox(0, 0, 100, 100));
             s.Link();
         }},
        {"a child added under a parent whose own part does not decide",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 10, 10));
             s.a->SetScale(px, px);
             s.Add(s.a, new OwnBox(0, 0, 10, 10));
         },
         [](CollapseScene& s) {
             s.a->SetY(s.a->GetY() - 3);
             s.Pass(true);
             s.Add(s.a, new OwnBox(-50, -50, 50, 50));
             s.Link();
         }},
        {"a child removed from a parent whose own part does not decide",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 10, 10));
             s.a->SetScale(px, px);
             s.Add(s.a, new OwnBox(0, 0, 10, 10));
             s.Add(s.a, new OwnBox(0, 0, 100, 100));
         },
         [](CollapseScene& s) {
             s.a->SetRotation(90);
             s.Pass(false);
             // Position 1 is the second child, the box of 100. Without it the parent falls from
             // 1.56 pixels to 0.16. The same element is the last in the scene's list, so it is
             // popped there as well.
             s.a->RemovePos(1, false, nullptr);
             s.all.pop_back();
         }},
        {"a child moved under a parent whose own part does not decide",
         [](CollapseScene& s) {
             // Only the width is too small here: 10 / 64 against 100 / 64 for the height. Moving
             // the child to x = 100 stretches the joined box to 110 wide, 1.72 pixels, and the
             // parent no longer collapses.
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 10, 100));
             s.a->SetScale(px, px);
             s.b = s.Add(s.a, new OwnBox(0, 0, 10, 10));
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(true);
             s.b->SetX(100);
         }},
        {"a child scaled under a parent, two levels down",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 10, 10));
             s.a->SetScale(px, px);
             // The inner Add runs first, so the parent enters the list before its child. The box
             // of 100 lies two levels below the element tested, and scaling it to 0.01 must still
             // reach that element's answer.
             s.b = s.Add(s.Add(s.a, new OwnBox(0, 0, 1, 1)), new OwnBox(0, 0, 100, 100));
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(false);
             s.b->SetScale(0.01, 0.01);
         }},
        {"a painting's stroke grows after a move",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), NewDisc());
             s.a->SetScale(px, px);
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(true);
             // The new point widens the stroke from 7 to 128, which is 2 pixels at this scale. The
             // move after it only puts the element back where it began.
             static_cast<CPaint*>(s.a)->GetCurrentBrush()->AddUnit(NewVector2DUnit(121, 121), -1, 0);
             s.a->SetX(s.a->GetX() - 1);
         }},
        {"a painting with an item whose stroke grows after a move",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), NewDisc());
             s.a->SetScale(px, px);
             s.Add(s.a, new OwnBox(0, 0, 10, 10));
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(false);
             static_cast<CPaint*>(s.a)->GetCurrentBrush()->AddUnit(NewVector2DUnit(121, 121), -1, 0);
             // After the stroke grows, only the root is moved. The painting itself gets no new
             // position, so its kept answer has to give way because of the stroke.
             s.root->SetY(1);
         }},
        {"a painting with an item whose stroke shrinks after a move",
         [](CollapseScene& s) {
             CPaint* p = NewDisc();
             p->GetCurrentBrush()->AddUnit(NewVector2DUnit(121, 121), -1, 0);
             s.a = s.Add(s.root.get(), p);
             s.a->SetScale(px, px);
             s.Add(s.a, new OwnBox(0, 0, 10, 10));
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(true);
             CBrush* brush = static_cast<CPaint*>(s.a)->GetCurrentBrush();
             // The last unit in the brush is the point at (121, 121). Removing it takes the stroke
             // from 128 back to 7 wide.
             brush->RemovePos(brush->Count() - 1, false, nullptr);
             s.a->SetX(s.a->GetX() - 1);
         }},
        {"a bitmap grows after a move",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), NewCanvas(10, 10));
             s.a->SetScale(px, px);
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(true);
             // The bitmap grows through ResizeBitmap here and shrinks through SetBitmapSize in the
             // next case, so both ways of changing its size are held to the same rule.
             static_cast<CBitmap*>(s.a)->ResizeBitmap(100, 100, kPixelBgra);
         }},
        {"a bitmap shrinks after a move",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), NewCanvas(100, 100));
             s.a->SetScale(px, px);
             s.Add(s.a, new OwnBox(0, 0, 10, 10));
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(false);
             static_cast<CBitmap*>(s.a)->SetBitmapSize(10, 10, kPixelBgra);
         }},
        {"an element stored in a record after a move",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 10, 10));
             s.a->SetScale(px, px);
         },
         [](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(true);
             Held<CImage> big(new OwnBox(0, 0, 100, 100));
             // The element now carries another image of 100 pixels under a property rather than as
             // a child, and that must count too. The local hold on that image ends with the
             // function, before the final pass.
             s.a->SetProperty("graphics", big.get(), kSetOverrideReadOnly, nullptr);
         }},
        {"scaled to exactly one pixel, then just under it",
         [](CollapseScene& s) {
             s.a = s.Add(s.root.get(), new OwnBox(0, 0, 64, 64));
             s.a->SetScale(px, px);
             s.Add(s.a, new OwnBox(0, 0, 10, 10));
             s.b = s.Add(s.root.get(), new OwnBox(0, 0, 64, 64));
             s.b->SetScale(px, -px);
         },
         [below](CollapseScene& s) {
             s.a->SetX(s.a->GetX() + 1);
             s.Pass(true);
             // Exactly one pixel does not collapse, but the next smaller scale does. One short
             // side is enough: a loses its width and b, which is mirrored, its height.
             s.a->SetScale(below, px);
             s.b->SetScale(px, -below);
         }},
    };
    for (const auto& c : cases)
        for (bool parentsFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (parentsFirst ? ", parents first" : ", children first"));
            CollapseScene s;
            c.build(s);
            s.Link();
            const std::vector<int> before = s.Pass(parentsFirst);
            c.change(s);
            const std::vector<int> kept = s.Pass(parentsFirst);
            // Every kept answer dropped: the same pass again computes each afresh.
            ++g_objectChangeEpoch;
            const std::vector<int> fresh = s.Pass(parentsFirst);
            // A difference here means that an answer was kept past a change that should have
            // dropped it.
            EXPECT_EQ(kept, fresh);
            // Each case changes the answer of the element it changes.
            EXPECT_NE(before, fresh);
        }
}
