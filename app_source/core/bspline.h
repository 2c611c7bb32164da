// B-spline curves on open uniform integer knot vectors (Cox-de Boor). A curve of order k (degree
// k - 1) through the control points 0 .. n has n + k + 1 knots; its parameter runs from 0 to the last
// knot, n - k + 2, and at the last knot itself every basis function is 0 (the intervals are half-open).
#pragma once

#include <cstdint>

// Fills knots[0 .. n + order]: 0 for the first order knots, then 1, 2, ... up to n - order + 2, which
// the last order knots repeat.
void BSplineKnots(int32_t* knots, int32_t n, int32_t order);
// The basis function i of the given order at t.
double BSplineBasis(int32_t i, int32_t order, const int32_t* knots, double t);
// The sum over i = 0 .. n of values[i] times basis function i at t. Each coordinate of a point is
// evaluated by a call of its own.
double BSplinePoint(const int32_t* knots, int32_t n, int32_t order, double t, const double* values);
