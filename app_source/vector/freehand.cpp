// Freehand simplification of pencil and brush runs, and the flattening of strokes into closed
// polylines (the outlines that extruded 3D shapes are built from).

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/bspline.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/outline.h"
#include "vector/stroke_stream.h"

namespace {

// The two angles serve OrientContour, which uses them to bring each heading within half a turn of
// the one before.
constexpr double kTwoPi = 6.28318530718;
constexpr double kPi = 3.14159265359;

}  // namespace

void CPaintCore::SimplifyBrushRuns(CBrush* brush) { SimplifyRuns(brush, true); }
void CPaintCore::SimplifyPencilRuns(CBrush* brush) { SimplifyRuns(brush, false); }

// The brush holds strokes as pairs of a kind unit and a Vector2D unit. Each run is lifted out into
// xs and ys, thinned there, then put back at the same place as pairs of outKind.
void CPaintCore::SimplifyRuns(CBrush* brush, bool brushRuns) {
    if (brush == nullptr)
        return;
    double optimize = FreehandOptimize();
    // Written as a negated test so that NaN also becomes 1.
    if (!(optimize >= 1))
        optimize = 1;
    // The setting maps to a distance of 0.1 to 10: 25 gives 2.5, and 500 is capped at 100 and
    // gives 10.
    const double tolerance = std::min(optimize, 100.0) / 10;
    const int32_t startKind = brushRuns ? kStrokeBrush1 : kStrokePencil1;
    const int32_t outKind = brushRuns ? kStrokeBrush2 : kStrokeBezierSegment;
    auto inFamily = [&](int32_t k) { return brushRuns ? IsBrushPointKind(k) : IsPencilKind(k); };
    for (int32_t q = 0; q < brush->Count(); ++q) {
        if (StrokeKindOf(brush->ItemAt(q)) != startKind)
            continue;
        std::vector<double> xs, ys;
        while (q < brush->Count() && inFamily(StrokeKindOf(brush->ItemAt(q)))) {
            // Removal shifts the next unit down to q, so q stays put while the run is consumed.
            // The coordinates are copied before their unit is removed in turn.
            brush->RemovePos(q, false, nullptr);
            if (q >= brush->Count() || !brush->ItemAt(q)->IsVector2D())
                break;
            CVector2D* p = static_cast<CVector2D*>(brush->ItemAt(q));
            xs.push_back(p->x);
            ys.push_back(p->y);
            brush->RemovePos(q, false, nullptr);
        }
        for (size_t i = 0; i + 2 < xs.size(); ++i) {
            // Tries the farthest end point first, so the longest stretch that fits one straight
            // chord is replaced at once. After the erase the old point j sits at i + 1 and becomes
            // the next start.
            for (size_t j = xs.size() - 1; j >= i + 2; --j) {
                double ax = xs[i], ay = ys[i], bx = xs[j], by = ys[j];
                double len = std::hypot(bx - ax, by - ay);
                // A chord of zero length fails here, which also keeps the divisions by len below
                // from dividing by zero.
                bool ok = len > 0;
                for (size_t k = i + 1; k < j && ok; ++k) {
                    double px = xs[k] - ax, py = ys[k] - ay;
                    double along = (px * (bx - ax) + py * (by - ay)) / len;
                    double dist = std::fabs((ax - bx) * py - (ay - by) * px) / len;
                    // A point must project between the chord's ends as well as lie close to it.
                    // For a chord from (0,0) to (10,0) and a tolerance of 1, (4,0.3) may go, but
                    // (12,0) blocks the chord because the stroke overshoots and turns back.
                    ok = along >= 0 && along <= len && dist <= tolerance;
                }
                if (ok) {
                    xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(i + 1), xs.begin() + static_cast<std::ptrdiff_t>(j));
                    ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(i + 1), ys.begin() + static_cast<std::ptrdiff_t>(j));
                    break;
                }
            }
        }
        for (size_t i = 0; i < xs.size(); ++i) {
            brush->InsertUnit(q++, NewBrushStrokeUnit(outKind), -1);
            brush->InsertUnit(q++, NewVector2DUnit(xs[i], ys[i]), -1);
        }
        // q now stands one past the reinserted run; stepping back cancels the outer loop's
        // increment, so the unit after the run is still examined.
        --q;
    }
}

// Samples curveX and curveY as control points of a quadratic B-spline and appends the results to
// xs and ys. The control points are emptied at the end even if nothing was sampled, so the next
// curve starts fresh.
void CPaintCore::SampleSpline(CVector& xs, CVector& ys, double resolution, bool closed) {
    int32_t m = curveX.count, n = m - 1;
    double L = 0;
    for (int32_t i = 0; i + 1 < m; ++i)
        L = std::max(L, std::hypot(curveX.GetDouble(i + 1) - curveX.GetDouble(i),
                                   curveY.GetDouble(i + 1) - curveY.GetDouble(i)));
    if (m >= 2 && L >= 0.001) {
        double steps = std::ceil(L * resolution / 32) + 2;
        // The longest control span sets the density for the whole curve: a span of 64 at
        // resolution 16 gives 32 + 2 = 34 steps per unit of t. NaN gives 1, and the cap is tested
        // before the cast.
        int32_t k = !(steps >= 1) ? 1 : steps > 1000 ? 1000 : static_cast<int32_t>(steps);
        // A quadratic spline of n + 1 control points needs n + 4 knots.
        std::vector<int32_t> knots(static_cast<size_t>(n) + 4);
        BSplineKnots(knots.data(), n, 3);
        auto push = [&](double t) {
            xs.PushDouble(QuadraticSplineAt(knots.data(), n, t, curveX.Doubles()));
            ys.PushDouble(QuadraticSplineAt(knots.data(), n, t, curveY.Doubles()));
        };
        if (closed) {
            // With n = 6 and k = 10 this makes 30 samples, from t = 1.2 to t = 4.1.
            for (int32_t j = 0; j < (n - 3) * k; ++j)
                push(1 + double(j + 2) / k);
        } else {
            // Runs strictly between t = 0 and t = n - 1; neither end of the range is pushed.
            for (int32_t j = 1; j <= (n - 1) * k - 1; ++j)
                push(double(j) / k);
        }
    }
    curveX.Empty();
    curveY.Empty();
}

// Works on the points added since the last entry of contourEnds, so it must run before the new end
// is pushed. The summed change of heading tells the direction of travel.
void CPaintCore::OrientContour(CVector& xs, CVector& ys, CVector& contourEnds) {
    int32_t start = contourEnds.count > 0 ? contourEnds.GetInt(contourEnds.count - 1) : 0;
    int32_t end = xs.count;
    double sum = 0, previous = 0;
    for (int32_t i = start; i + 1 < end; ++i) {
        double a = std::atan2(xs.GetDouble(i + 1) - xs.GetDouble(i), ys.GetDouble(i + 1) - ys.GetDouble(i));
        // Unwraps the heading: going from 3.0 to -3.0 becomes 3.0 to 3.283, a small turn of 0.283
        // instead of a jump of -6.
        while (a > previous + kPi)
            a -= kTwoPi;
        while (a < previous - kPi)
            a += kTwoPi;
        if (i > 1)
            sum += a - previous;
        previous = a;
    }
    int32_t c = contourEnds.count;
    // Contours alternate in direction by their index: even ones are reversed on a negative sum,
    // odd ones on a positive sum.
    if ((c % 2 == 0 && sum < 0) || (c % 2 == 1 && sum > 0)) {
        for (int32_t i = start, j = end - 1; i < j; ++i, --j) {
            double tx = xs.GetDouble(i), ty = ys.GetDouble(i);
            xs.SetDouble(i, xs.GetDouble(j));
            ys.SetDouble(i, ys.GetDouble(j));
            xs.SetDouble(j, tx);
            ys.SetDouble(j, ty);
        }
    }
}

// Turns the collected outline points into one contour appended to xs and ys, with its end index in
// contourEnds. Each way out clears the outline.
void CPaintCore::FlattenToPolyline(CVector& xs, CVector& ys, CVector& contourEnds, CBrush*, int32_t endKind,
                                   double resolution) {
    int32_t n = pointX.count;
    if (n == 0) {
        ClearOutline();
        return;
    }
    const int32_t before = xs.count;
    auto X = [&](int32_t i) { return pointX.GetDouble(i); };
    auto Y = [&](int32_t i) { return pointY.GetDouble(i); };
    auto K = [&](int32_t i) { return pointKind.GetInt(i); };
    auto toCurve = [&](int32_t i) {
        curveX.PushDouble(X(i));
        curveY.PushDouble(Y(i));
    };
    auto toOutput = [&](int32_t i) {
        xs.PushDouble(X(i));
        ys.PushDouble(Y(i));
    };
    if (endKind == kStrokeCloseLine && n > 2) {
        bool all = true;
        for (int32_t i = 0; i < n && all; ++i)
            all = IsCurveKind(K(i));
        if (all) {
            curveX.Empty();
            curveY.Empty();
            for (int32_t i = 0; i < n; ++i)
                toCurve(i);
            CloseCurvePeriodic();
            SampleSpline(xs, ys, resolution, true);
            OrientContour(xs, ys, contourEnds);
            contourEnds.PushInt(xs.count);
            ClearOutline();
            return;
        }
        // Starts a closed outline at a point that is not a Bezier segment, so a curve is not cut
        // at the seam. The turn count guarantees an end.
        for (int32_t turns = 0; turns < n && K(0) == kStrokeBezierSegment; ++turns) {
            double x = X(0), y = Y(0);
            pointX.RemoveDouble(0);
            pointY.RemoveDouble(0);
            pointKind.RemoveInt(0);
            PushPoint(x, y, kStrokeBezierSegment);
        }
        if (IsSegmentKind(K(n - 1))) {
            PushPoint(X(0), Y(0), kStrokeLineSegment);
            // n was read before the closing point was added, so it must grow for the walk to reach
            // that point.
            ++n;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t g = i > 0 ? K(i - 1) : 0, u = K(i), v = i + 1 < n ? K(i + 1) : 0;
        if (u == kStrokeLine) {
            toOutput(i);
            if (i + 1 < n)
                toOutput(++i);
        } else if (u == kStrokeStraight) {
            toOutput(i);
        } else if (u == kStrokeLineSegment) {
            // A line point next to a curve serves as its control point: it ends the curve before
            // it, begins the one after it, or both. With no curve on either side it is output as
            // it is.
            bool used = false;
            if (IsCurveKind(g)) {
                toCurve(i);
                SampleSpline(xs, ys, resolution, false);
                used = true;
            }
            if (IsCurveKind(v)) {
                toCurve(i);
                used = true;
            }
            if (!used)
                toOutput(i);
        } else if (u == kStrokeCurveSegment && IsSegmentKind(g) && IsSegmentKind(v) && i > 0 && i + 1 < n) {
            AddCurvePointTangents(X(i - 1), Y(i - 1), X(i), Y(i), X(i + 1), Y(i + 1));
        } else if (IsCurveKind(u)) {
            if (IsSegmentKind(g))
                toCurve(i);
            else
                toOutput(i);
            if (!IsSegmentKind(v))
                SampleSpline(xs, ys, resolution, false);
        }
    }
    // A stroke that yielded no points adds no contour, which would otherwise shift the even and
    // odd order of those that follow.
    if (xs.count > before) {
        OrientContour(xs, ys, contourEnds);
        contourEnds.PushInt(xs.count);
    }
    ClearOutline();
}
