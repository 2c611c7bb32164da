/*
 * Evaluates B-spline curves by direct recursion: BSplineKnots fills the integer knots,
 * BSplineBasis weighs one control value at a parameter, and BSplinePoint sums the weighted values.
 */
#include "core/bspline.h"

// With n = 3 and order 3 the knots are 0 0 0 1 2 2 2.
void BSplineKnots(int32_t* knots, int32_t n, int32_t order) {
    for (int32_t i = 0; i <= n + order; ++i) {
        if (i < order)
            knots[i] = 0;
        else if (i <= n)
            knots[i] = i - order + 1;
        else
            knots[i] = n - order + 2;
    }
}

double BSplineBasis(int32_t i, int32_t order, const int32_t* knots, double t) {
    if (order <= 1) return knots[i] <= t && t < knots[i + 1] ? 1.0 : 0.0;
    double rise = knots[i + order - 1] - knots[i];
    double fall = knots[i + order] - knots[i + 1];
    double value = 0;
    // Repeated knots give a zero span; its term is left out, which avoids dividing by zero.
    if (rise != 0) value += (t - knots[i]) / rise * BSplineBasis(i, order - 1, knots, t);
    if (fall != 0) value += (knots[i + order] - t) / fall * BSplineBasis(i + 1, order - 1, knots, t);
    return value;
}

double BSplinePoint(const int32_t* knots, int32_t n, int32_t order, double t, const double* values) {
    double sum = 0;
    for (int32_t i = 0; i <= n; ++i) {
        double basis = BSplineBasis(i, order, knots, t);
        if (basis != 0) sum += values[i] * basis;
    }
    return sum;
}
