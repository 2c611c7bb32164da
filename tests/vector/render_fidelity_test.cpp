// Where the renderers put their pixels: fill edges against the exact outline, concave outlines,
// mitred joins of square lines, and linear gradients against the colour at each pixel.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector_test_support.h"

namespace vector_test {
namespace {

using Contour = std::vector<std::pair<double, double>>;

// Whether segment a-b meets the square of half side `half` around (cx, cy).
bool SegmentMeetsSquare(double ax, double ay, double bx, double by, double cx, double cy, double half) {
    double t0 = 0, t1 = 1;
    const double d[2] = {bx - ax, by - ay}, p[2] = {ax, ay}, lo[2] = {cx - half, cy - half},
                 hi[2] = {cx + half, cy + half};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        double a = (lo[k] - p[k]) / d[k], b = (hi[k] - p[k]) / d[k];
        t0 = std::max(t0, std::min(a, b)), t1 = std::min(t1, std::max(a, b));
    }
    return t0 <= t1;
}

bool InsideEvenOdd(const std::vector<Contour>& shape, double x, double y) {
    bool in = false;
    for (const Contour& c : shape)
        for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
            auto [xi, yi] = c[i];
            auto [xj, yj] = c[j];
            if ((yi > y) != (yj > y) && x < xi + (xj - xi) * (y - yi) / (yj - yi))
                in = !in;
        }
    return in;
}

// The closed outlines of a shape, as straight fill segments.
void AddContours(CPaintCore& core, Segments& seg, const std::vector<Contour>& shape) {
    for (const Contour& c : shape)
        for (size_t i = 0; i < c.size(); ++i) {
            auto [x1, y1] = c[i];
            auto [x2, y2] = c[(i + 1) % c.size()];
            core.AddOutlineSegment(seg.a, x1, y1, x2, y2, 2, 0, 0);
        }
}

// The coverage the fill gave each pixel of a white canvas filled in pure red: 255 less the green.
struct FilledShape {
    Canvas canvas{64, 48};
    explicit FilledShape(const std::vector<Contour>& shape) {
        Held<CBrush> b(NewBrush(nullptr));
        b->SetFillColor(255, 0, 0);
        b->PrepareStyle();
        CPaintCore core;
        core.transformPoints = 0;
        Segments seg;
        AddContours(core, seg, shape);
        core.DrawFills(&canvas.data, seg.a, 0, seg.Count(), CRect{0, 0, 64, 48}, b.get(), 1, 1, nullptr);
    }
    int Coverage(int32_t x, int32_t y) { return 255 - canvas.At(x, y)[1]; }
};

// A pixel stands for the square of one pixel around its sample point (x, y): a square the outline
// keeps clear of by more than a sixteenth is painted whole when inside and left alone outside.
TEST_F(Vector, FillPaintsEveryPixelInsideWholeAndNoneOutside) {
    const struct {
        const char* name;
        std::vector<Contour> shape;
    } cases[] = {
        {"right edge at 50.5", {{{10, 10}, {50.5, 10}, {50.5, 30}, {10, 30}}}},
        {"left edge at 10.25", {{{10.25, 10.5}, {40, 10.5}, {40, 30.5}, {10.25, 30.5}}}},
        {"integer-aligned rectangle", {{{10, 10}, {20, 10}, {20, 20}, {10, 20}}}},
        {"shallow top edge", {{{4, 12.25}, {60, 4.5}, {58, 40}, {6, 38}}}},
        {"right-facing slope", {{{8, 6}, {30, 6}, {52.3, 42}, {8, 42}}}},
        // An arrow whose head starts on the row of the shaft's top edge, and a notched tail.
        {"arrow", {{{2, 15}, {30, 15}, {30, 4}, {60, 24}, {30, 44}, {30, 33}, {2, 33}, {10, 24}}}},
        {"nested squares (even-odd)", {{{4, 4}, {44, 4}, {44, 44}, {4, 44}}, {{14, 14}, {34, 14}, {34, 34}, {14, 34}}}},
        {"star (even-odd)", {{{32, 2}, {44, 44}, {6, 16}, {58, 16}, {20, 44}}}},
    };
    for (const auto& c : cases) {
        FilledShape f(c.shape);
        int32_t wrongInside = 0, wrongOutside = 0;
        std::string first;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                bool clear = true;
                for (const Contour& k : c.shape)
                    for (size_t i = 0; i < k.size() && clear; ++i) {
                        auto [x1, y1] = k[i];
                        auto [x2, y2] = k[(i + 1) % k.size()];
                        clear = !SegmentMeetsSquare(x1, y1, x2, y2, x, y, 0.5 + 1.0 / 16);
                    }
                if (!clear)
                    continue;
                bool inside = InsideEvenOdd(c.shape, x, y);
                int got = f.Coverage(x, y);
                if (got != (inside ? 255 : 0)) {
                    ++(inside ? wrongInside : wrongOutside);
                    if (first.empty())
                        first = std::to_string(x) + "," + std::to_string(y) + " gets " + std::to_string(got);
                }
            }
        EXPECT_EQ(wrongInside, 0) << c.name << ", first at " << first;
        EXPECT_EQ(wrongOutside, 0) << c.name << ", first at " << first;
    }
}

// Both ends of a row share one rule: a pixel is covered as far as the inside reaches across its
// square, so an edge halfway through a pixel weighs the same on either side of a shape.
TEST_F(Vector, FillEdgesCoverTheShareOfThePixelInside) {
    const double rim = 255.0 / 256 * 181 / 255;  // the rim's alpha at full fill alpha
    FilledShape right({{{10, 10}, {50.5, 10}, {50.5, 30}, {10, 30}}});
    EXPECT_EQ(right.Coverage(49, 20), 255);
    EXPECT_EQ(right.Coverage(50, 20), 255);
    EXPECT_EQ(right.Coverage(51, 20), 0);
    const struct {
        double left, right;
        int32_t pixel;
        double share;
    } cases[] = {{10.25, 40, 10, 0.25}, {10.75, 40, 10, 0}, {10.75, 40, 11, 0.75}, {10, 40.25, 40, 0.75},
                 {10, 40.75, 41, 0.25}, {10, 20, 10, 0.5}, {10, 20, 20, 0.5}};
    for (const auto& c : cases) {
        FilledShape f({{{c.left, 10}, {c.right, 10}, {c.right, 30}, {c.left, 30}}});
        EXPECT_NEAR(f.Coverage(c.pixel, 20), c.share * 256 * rim, 2) << c.left << ".." << c.right << " pixel " << c.pixel;
    }
}

// Every row of a concave outline between its crossings is filled through: the rows through its
// vertices as well.
TEST_F(Vector, ConcaveOutlinesFillEveryRowThrough) {
    FilledShape arrow({{{2, 15}, {30, 15}, {30, 4}, {60, 24}, {30, 44}, {30, 33}, {2, 33}, {10, 24}}});
    // The row of the shaft's top edge and the head's back corner runs from the shaft into the head.
    for (int32_t x = 4; x <= 45; ++x)
        EXPECT_EQ(arrow.Coverage(x, 16), 255) << x;
    for (int32_t x = 31; x <= 45; ++x)
        EXPECT_EQ(arrow.Coverage(x, 15), 255) << x;
    // The notch's tip lies on row 24: the row fills from the tip to the head's point.
    for (int32_t x = 11; x <= 58; ++x)
        EXPECT_EQ(arrow.Coverage(x, 24), 255) << x;
    EXPECT_EQ(arrow.Coverage(5, 24), 0);
}

// A square line with hard width `width` along a polyline: every sample nearer than half the width
// to the centre line is covered whole, whatever the joins, and nothing lies beyond the mitres.
struct StrokedPolyline {
    Canvas canvas{64, 64};
    StrokedPolyline(const Contour& points, bool closed, double width) {
        Held<CBrush> b(NewBrush(nullptr));
        b->SetLineWidth(width, 0);
        b->SetBoolean(kBrushLineRounded, false);
        b->PrepareStyle();
        CPaintCore core;
        core.transformPoints = 0;
        Segments seg;
        for (auto [x, y] : points)
            core.PushPoint(x, y, 5);
        core.FlattenOutline(seg.a, closed ? 8 : 7, nullptr);
        core.DrawLines(&canvas.data, seg.a, 0, seg.Count(), CRect{0, 0, 64, 64}, b.get(), 1, 1, nullptr);
    }
};

double DistanceToPolyline(const Contour& points, bool closed, double x, double y) {
    double best = 1e9;
    size_t n = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        auto [ax, ay] = points[i];
        auto [bx, by] = points[(i + 1) % points.size()];
        double dx = bx - ax, dy = by - ay, t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

TEST_F(Vector, SquareJoinsCoverTheirCorners) {
    const struct {
        const char* name;
        Contour points;
        bool closed;
    } cases[] = {
        {"closed 12-pixel square", {{20, 20}, {32, 20}, {32, 32}, {20, 32}}, true},
        {"right angle", {{10, 50}, {10, 10}, {50, 10}}, false},
        {"acute", {{20, 58}, {32, 8}, {44, 58}}, false},
        {"obtuse", {{4, 40}, {30, 20}, {60, 36}}, false},
    };
    for (const auto& c : cases) {
        StrokedPolyline s(c.points, c.closed, 4);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                double d = DistanceToPolyline(c.points, c.closed, x, y);
                if (d < 1.9) {
                    EXPECT_EQ(s.canvas.At(x, y), (std::vector<int>{0, 0, 0})) << c.name << " at " << x << "," << y;
                } else if (d > 2 * 1.42) {
                    EXPECT_TRUE(s.canvas.White(x, y)) << c.name << " at " << x << "," << y;
                }
            }
    }
    // The closed square is exactly the band between two squares: its corners are square.
    StrokedPolyline square({{20, 20}, {32, 20}, {32, 32}, {20, 32}}, true, 4);
    for (int32_t y = 14; y < 38; ++y)
        for (int32_t x = 14; x < 38; ++x) {
            int32_t d = std::max(std::abs(x - 26), std::abs(y - 26));
            EXPECT_EQ(!square.canvas.White(x, y), d > 4 && d < 8) << x << "," << y;
        }
}

// A linear gradient's spans give each pixel the colour at the pixel, also where a span starts before
// the gradient does.
TEST_F(Vector, LinearGradientSpansFollowTheColourAtEachPixel) {
    for (double angle : {0.0, 30.0, 45.0, 90.0, 135.0}) {
        Held<CGradient> g(new CGradient(true));
        g->SetStopColor(0, 0x000000);
        g->SetStopColor(1, 0xFFFFFF);
        SetNumber(g.get(), "angle", angle);
        SetNumber(g.get(), "scale_x", 60);
        SetNumber(g.get(), "scale_y", 60);
        g->PrepareFill(0, 0, 80, 80);
        Canvas canvas(80, 80);
        int32_t off = 0;
        for (int32_t y = 0; y < 80; ++y) {
            g->FillSpan(&canvas.data, 0, y, 0, y, 80, y, 80, 255, nullptr, nullptr);
            for (int32_t x = 0; x < 80; ++x)
                if (std::abs(canvas.At(x, y)[0] - g->ColorAtPoint(x, y)[0]) > 1)
                    ++off;
        }
        EXPECT_EQ(off, 0) << angle << " degrees";

        // Filled by a brush: the spans of a triangle, short ones at its tip, follow the same colours.
        Held<CBrush> b(NewBrush(nullptr));
        b->SetFillGradient(g.get());
        b->SetBoolean(kBrushFill, false);
        b->SetBoolean(kBrushFillAntialias, false);
        b->PrepareStyle();
        CPaintCore core;
        core.transformPoints = 0;
        Segments tri;
        AddContours(core, tri, {{{2, 2}, {78, 2}, {2, 78}}});
        Canvas filled(80, 80);
        core.DrawFills(&filled.data, tri.a, 0, tri.Count(), CRect{0, 0, 80, 80}, b.get(), 1, 1, nullptr);
        int32_t filledOff = 0;
        for (int32_t y = 3; y < 77; ++y)
            for (int32_t x = 3; x + y < 79; ++x)
                if (std::abs(filled.At(x, y)[0] - g->ColorAtPoint(x, y)[0]) > 1)
                    ++filledOff;
        EXPECT_EQ(filledOff, 0) << angle << " degrees, filled";

        // Drawn into a whole canvas, row by row.
        Canvas whole(80, 80);
        ASSERT_TRUE(g->DrawIntoCanvas(&whole.data, nullptr));
        int32_t wholeOff = 0;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (std::abs(whole.At(x, y)[0] - g->ColorAtPoint(x, y)[0]) > 1)
                    ++wholeOff;
        EXPECT_EQ(wholeOff, 0) << angle << " degrees, whole canvas";
    }
}

}  // namespace
}  // namespace vector_test
