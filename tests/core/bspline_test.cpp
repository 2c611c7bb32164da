// The B-spline routines (core/bspline.cpp).
#include "core/bspline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Here the second argument is the index of the last control point, so n = 4 and order 3 need n +
// order + 1 = 8 knots. Each end value is repeated order times.
TEST(BSpline, OpenUniformKnots) {
    std::vector<int32_t> knots(8);
    BSplineKnots(knots.data(), 4, 3);  // five control points, order 3
    EXPECT_EQ(knots, (std::vector<int32_t>{0, 0, 0, 1, 2, 3, 3, 3}));
    std::vector<int32_t> cubic(8);
    BSplineKnots(cubic.data(), 3, 4);  // four control points, order 4: one Bezier span
    EXPECT_EQ(cubic, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST(BSpline, BasisSumsToOneInsideAndIsZeroAtTheLastKnot) {
    std::vector<int32_t> knots(9);
    BSplineKnots(knots.data(), 5, 3);
    // The step 0.125 is exact in binary, so the loop stops at 3.875 and never reaches the last
    // knot, 4.
    for (double t = 0; t < knots.back(); t += 0.125) {
        double sum = 0;
        for (int32_t i = 0; i <= 5; ++i) sum += BSplineBasis(i, 3, knots.data(), t);
        EXPECT_NEAR(sum, 1.0, 1e-15) << t;
    }
    for (int32_t i = 0; i <= 5; ++i) EXPECT_EQ(BSplineBasis(i, 3, knots.data(), knots.back()), 0.0);
}

TEST(BSpline, ThreeKeysMakeAQuadraticBezier) {
    std::vector<int32_t> knots(6);
    BSplineKnots(knots.data(), 2, 3);
    const double xs[] = {0, 50, 100};
    const double ys[] = {0, 100, 0};
    EXPECT_DOUBLE_EQ(BSplinePoint(knots.data(), 2, 3, 0.0, xs), 0);
    EXPECT_DOUBLE_EQ(BSplinePoint(knots.data(), 2, 3, 0.5, xs), 50);
    EXPECT_DOUBLE_EQ(BSplinePoint(knots.data(), 2, 3, 0.5, ys), 50);
    // The knots 0 0 0 1 1 1 leave the Bezier weight 2t(1-t) on the middle key: 2 * 0.25 * 0.75 *
    // 100 = 37.5.
    EXPECT_DOUBLE_EQ(BSplinePoint(knots.data(), 2, 3, 0.25, ys), 37.5);
    EXPECT_DOUBLE_EQ(BSplinePoint(knots.data(), 2, 3, 1.0, ys), 0);  // half-open: every basis is 0
}

}  // namespace
