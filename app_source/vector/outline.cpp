// Flattening: the points of one stroke in the working lists become outline segments; curve runs are
// sampled as quadratic B-splines, arcs and brush strokes first become B-spline control polygons.

#include "vector/outline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/bspline.h"
#include "vector/stroke_stream.h"

namespace {

// Converts a stroke's recorded points into the segment records the line renderer reads.
// FlattenOutline walks the point lists and either adds straight pieces directly or gathers control
// points in the shared curve lists, which AddCurveSegments samples and empties. Every piece goes
// through AddOutlineSegment, which maps it to the canvas and derives its fixed-point fields. The
// curve and brush lists are working state of the CPaintCore object, so one run must be consumed
// before the next is gathered.
constexpr double kTwoPi = 6.28318530718;
// Canvas coordinates are limited to this many pixels either way before they become sixteenths, so
// every 1/16-pixel value and its differences stay well inside 32 bits.
constexpr double kCanvasLimit = 1.0e6;

// NaN is caught first because clamp would let it through, and converting it to an integer later is
// undefined.
double LimitCanvas(double v) {
    if (!(v == v))
        return 0;
    return std::clamp(v, -kCanvasLimit, kCanvasLimit);
}

int32_t Sixteenths(double v) { return static_cast<int32_t>(std::floor(v * 16)); }

}  // namespace

// Evaluates only the three control points that matter at t, with the six knots around them,
// instead of the whole spline. Here n is the index of the last control point, not the count. At t
// = 1.25 the span s is 3 and values 1 to 3 are used.
double QuadraticSplineAt(const int32_t* knots, int32_t n, double t, const double* values) {
    if (n < 2 || !(t == t))
        return BSplinePoint(knots, n, 3, t, values);
    // Knot s = i - 2 for the interior knots: at t the span s = floor(t) + 2 holds the bases s - 2 .. s.
    double span = std::floor(t) + 2;
    // The limits are tested before the cast, so a huge t cannot overflow the integer, and s - 2 to
    // s stays within 0 to n even at the end of the curve.
    int32_t s = span < 2 ? 2 : span > n ? n : static_cast<int32_t>(span);
    return BSplinePoint(knots + (s - 2), 2, 3, t, values + (s - 2));
}

void CPaintCore::ClearOutline() {
    pointX.Empty();
    pointY.Empty();
    pointKind.Empty();
    curveX.Empty();
    curveY.Empty();
    brushX.Empty();
    brushY.Empty();
}

// The three lists run in parallel and are read with one index, so they must grow and shrink
// together.
void CPaintCore::PushPoint(double x, double y, int32_t kind) {
    pointX.PushDouble(x);
    pointY.PushDouble(y);
    pointKind.PushInt(kind);
}

// Stores each end three ways: as given, on the canvas, and in sixteenths of a canvas pixel.
// Length, angle and normal come from the canvas values, so they include the transform. A path
// piece without extent is dropped, so a call does not guarantee a new segment.
void CPaintCore::AddOutlineSegment(CStructArray* segments, double x1, double y1, double x2, double y2,
                                   uint8_t flags, int32_t prevLink, int32_t nextLink) {
    double cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    if (transformPoints != 0) {
        MapToCanvas(x1, y1, cx1, cy1);
        MapToCanvas(x2, y2, cx2, cy2);
    }
    cx1 = LimitCanvas(cx1), cy1 = LimitCanvas(cy1), cx2 = LimitCanvas(cx2), cy2 = LimitCanvas(cy2);
    OutlineSegment s;
    std::memset(&s, 0, sizeof s);
    s.flags = flags;
    s.x1 = float(x1), s.y1 = float(y1), s.x2 = float(x2), s.y2 = float(y2);
    s.cx1 = float(cx1), s.cy1 = float(cy1), s.cx2 = float(cx2), s.cy2 = float(cy2);
    s.fx1 = Sixteenths(cx1), s.fy1 = Sixteenths(cy1), s.fx2 = Sixteenths(cx2), s.fy2 = Sixteenths(cy2);
    s.box[0] = std::min(s.fx1, s.fx2) - 1;
    s.box[1] = std::min(s.fy1, s.fy2) - 1;
    s.box[2] = std::max(s.fx1, s.fx2) + 1;
    s.box[3] = std::max(s.fy1, s.fy2) + 1;
    // Must be read before Add, when the count equals the position this segment will get; the
    // renderer finds a joined neighbour at index plus link.
    s.index = segments->Count();
    // A dot has no direction, so it is stored before the zero-length test that would discard it,
    // with length, angle and links left at zero.
    if (flags & kOutlineDot) {
        segments->Add(&s);
        return;
    }
    if (s.fx1 == s.fx2 && s.fy1 == s.fy2)
        return;
    double dx = cx2 - cx1, dy = cy2 - cy1;
    double length = std::hypot(dx, dy);
    if (!(length > 0))
        return;
    // With dx as the first argument the angle counts from the downward y axis towards positive x:
    // straight down is 0, and pointing right is a quarter turn, about 250 in fangle's thousandths.
    double angle = std::atan2(dx, dy);
    s.length = float(length);
    s.angle = float(angle);
    s.flength = static_cast<int32_t>(length * 16);
    s.fangle = static_cast<int32_t>(angle * 1000 / kTwoPi);
    s.nx = float(dy / length);
    s.ny = float(-dx / length);
    // Only a piece spanning more than two pixels in height gets its row spans computed from its
    // slope; the renderer uses the whole box for flatter ones.
    s.steep = std::fabs(dy) > 2 ? 1 : 0;
    s.prevLink = prevLink;
    s.nextLink = nextLink;
    segments->Add(&s);
}

// Replaces a corner by two control points on a tangent line through it, so the curve bends
// smoothly there. The tangent is the mean of the unit directions in and out, which makes it
// independent of how long the two sides are.
void CPaintCore::AddCurvePointTangents(double px, double py, double x, double y, double nx, double ny) {
    double ax = x - px, ay = y - py, bx = nx - x, by = ny - y;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (!(la > 0) || !(lb > 0)) {
        curveX.PushDouble(x);
        curveY.PushDouble(y);
        return;
    }
    double sx = ax / la + bx / lb, sy = ay / la + by / lb;
    double ls = std::hypot(sx, sy);
    // The directions cancel when the path doubles straight back; there is no tangent then, and the
    // point itself becomes the control point.
    if (!(ls > 0)) {
        curveX.PushDouble(x);
        curveY.PushDouble(y);
        return;
    }
    double tx = sx / ls, ty = sy / ls;
    double d1 = std::min((ax * tx + ay * ty) / 3.4, la / 3.4);
    double d2 = std::min((bx * tx + by * ty) / 3.4, lb / 3.4);
    // Only the longer arm is shortened, to the mean of both. On a straight run with sides 34 and
    // 17 the arms are 10 and 5, and become 7.5 and 5.
    double mean = (d1 + d2) / 2;
    if (d1 > d2)
        d1 = mean;
    else if (d2 > d1)
        d2 = mean;
    curveX.PushDouble(x - tx * d1);
    curveY.PushDouble(y - ty * d1);
    curveX.PushDouble(x + tx * d2);
    curveY.PushDouble(y + ty * d2);
}

// Appends the control points of an arc around (cx, cy) but not its start, which the caller must
// push first. The third point gives only the end direction: the true end lies at the start's
// radius and is returned through endX and endY, which are set even when the sweep is too small to
// draw.
void CPaintCore::AddArcPoints(double sx, double sy, double cx, double cy, double nx, double ny, bool reverse,
                              double& endX, double& endY) {
    double r = std::hypot(sx - cx, sy - cy);
    double a0 = std::atan2(sx - cx, sy - cy);
    double a1 = std::atan2(nx - cx, ny - cy);
    // Brings a1 to the proper side of a0 for the chosen direction. Equal angles become a full
    // turn, not an empty arc.
    if (reverse) {
        if (a0 >= a1)
            a1 += kTwoPi;
    } else if (a0 <= a1) {
        a1 -= kTwoPi;
    }
    endX = cx + r * std::sin(a1);
    endY = cy + r * std::cos(a1);
    double w = std::fabs(a0 - a1);
    if (!(w >= 0.001))
        return;
    int32_t k = 2;
    // Each step covers at most an eighth of a turn, so a quarter circle takes two.
    while (w / k > 0.7853981633975)
        ++k;
    double f = w / k, h = f / 2;
    // The corners lie outside the circle so that the midpoints between them, where the spline
    // passes, fall at radius r. For a quarter circle h is about 0.393 and the corners sit at 1.082
    // r.
    double radius = r / std::cos(h);
    // The corners sit at the middle of each step; the 0.01 keeps rounding from losing the last
    // one.
    for (double t = h; t <= w - h + 0.01; t += f) {
        double a = reverse ? a0 + t : a0 - t;
        curveX.PushDouble(cx + radius * std::sin(a));
        curveY.PushDouble(cy + radius * std::cos(a));
    }
    curveX.PushDouble(endX);
    curveY.PushDouble(endY);
}

// Builds a closed ribbon reaching 8 units to each side of the brush path and 8 past its ends.
// Points (0,0) and (100,0) give (-8,0), (0,-8), (100,-8), (108,0), (100,8), (0,8). Fewer than two
// points leave the curve lists untouched.
void CPaintCore::BuildBrushOutline() {
    int32_t k = brushX.count;
    if (k < 2)
        return;
    std::vector<double> xs(brushX.Doubles(), brushX.Doubles() + k), ys(brushY.Doubles(), brushY.Doubles() + k);
    double dx = xs[1] - xs[0], dy = ys[1] - ys[0], d = std::hypot(dx, dy);
    if (d > 0) {
        xs.insert(xs.begin(), xs[0] - 8 * dx / d);
        ys.insert(ys.begin(), ys[0] - 8 * dy / d);
    }
    size_t n = xs.size();
    dx = xs[n - 2] - xs[n - 1], dy = ys[n - 2] - ys[n - 1], d = std::hypot(dx, dy);
    if (d > 0) {
        xs.push_back(xs[n - 1] - 8 * dx / d);
        ys.push_back(ys[n - 1] - 8 * dy / d);
    }
    n = xs.size();
    std::vector<double> dirX(n, 0), dirY(n, 0);
    for (size_t i = 1; i + 1 < n; ++i) {
        double nxv = xs[i + 1] - xs[i], nyv = ys[i + 1] - ys[i], ln = std::hypot(nxv, nyv);
        double pxv = xs[i] - xs[i - 1], pyv = ys[i] - ys[i - 1], lp = std::hypot(pxv, pyv);
        if (ln > 0)
            nxv /= ln, nyv /= ln;
        else
            nxv = nyv = 0;
        if (lp > 0)
            pxv /= lp, pyv /= lp;
        else
            pxv = pyv = 0;
        double sx = nxv + pxv, sy = nyv + pyv, ls = std::hypot(sx, sy);
        if (ls > 0)
            sx /= ls, sy /= ls;
        dirX[i] = sx, dirY[i] = sy;
    }
    curveX.PushDouble(xs[0]);
    curveY.PushDouble(ys[0]);
    for (size_t i = 1; i + 1 < n; ++i) {
        curveX.PushDouble(xs[i] + 8 * dirY[i]);
        curveY.PushDouble(ys[i] - 8 * dirX[i]);
    }
    curveX.PushDouble(xs[n - 1]);
    curveY.PushDouble(ys[n - 1]);
    // The second side runs backwards so the polygon goes round once without crossing over.
    for (size_t i = n - 2; i >= 1; --i) {
        curveX.PushDouble(xs[i] - 8 * dirY[i]);
        curveY.PushDouble(ys[i] + 8 * dirX[i]);
    }
}

// Repeats two points at either end so the spline's middle part forms a seamless loop: A B C D
// becomes C D A B C D A B. The values are read before the lists change, because each insertion at
// the front shifts the indices.
void CPaintCore::CloseCurvePeriodic() {
    int32_t m = curveX.count;
    if (m < 2)
        return;
    double x0 = curveX.GetDouble(0), y0 = curveY.GetDouble(0);
    double x1 = curveX.GetDouble(1), y1 = curveY.GetDouble(1);
    double xl = curveX.GetDouble(m - 1), yl = curveY.GetDouble(m - 1);
    double xp = curveX.GetDouble(m - 2), yp = curveY.GetDouble(m - 2);
    curveX.PushDouble(x0);
    curveY.PushDouble(y0);
    curveX.PushDouble(x1);
    curveY.PushDouble(y1);
    curveX.InsertDouble(0, xl);
    curveY.InsertDouble(0, yl);
    curveX.InsertDouble(0, xp);
    curveY.InsertDouble(0, yp);
}

// Samples the gathered control points into path pieces and leaves the curve lists empty, even when
// there is nothing to draw. A closed run must have gone through CloseCurvePeriodic first, since
// the closed branch counts on its four extra points.
void CPaintCore::AddCurveSegments(CStructArray* segments, bool closed) {
    int32_t m = curveX.count;
    int32_t n = m - 1;
    double L = 0;
    for (int32_t i = 0; i + 1 < m; ++i)
        L = std::max(L, std::hypot(curveX.GetDouble(i + 1) - curveX.GetDouble(i),
                                   curveY.GetDouble(i + 1) - curveY.GetDouble(i)));
    if (m < 2 || !(L >= 0.001)) {
        curveX.Empty();
        curveY.Empty();
        return;
    }
    // The longest side sets the steps for every span: if length times quality is 6000, each span
    // gets 6 + 4 = 10.
    double steps = std::floor(L * CurveQuality() / 1000 + 4);
    // A quality that gives fewer than one step samples with one; more than 1000 are not taken.
    int32_t k = !(steps >= 1) ? 1 : steps > 1000 ? 1000 : static_cast<int32_t>(steps);
    std::vector<int32_t> knots(static_cast<size_t>(n) + 4);
    BSplineKnots(knots.data(), n, 3);
    const double* cx = curveX.Doubles();
    const double* cy = curveY.Doubles();
    auto sample = [&](double t, double& x, double& y) {
        x = QuadraticSplineAt(knots.data(), n, t, cx);
        y = QuadraticSplineAt(knots.data(), n, t, cy);
    };
    double px, py;
    if (!closed) {
        px = cx[0], py = cy[0];
        // An open curve has n - 1 spans. Four points at 5 steps give 9 samples plus a last piece
        // to the exact end point, 10 pieces in all; two points give one straight piece.
        int32_t count = (n - 1) * k - 1;
        for (int32_t j = 1; j <= count; ++j) {
            double x, y;
            sample(double(j) / k, x, y);
            AddOutlineSegment(segments, px, py, x, y, kOutlinePath, 0, 0);
            px = x, py = y;
        }
        AddOutlineSegment(segments, px, py, cx[n], cy[n], kOutlinePath, 0, 0);
    } else {
        double fx, fy;
        // The loop starts one step after t = 1, past the span that only leads in. Four original
        // points make n = 7, so 4 spans are walked and the last piece returns to this first
        // sample.
        sample(1 + 1.0 / k, fx, fy);
        px = fx, py = fy;
        int32_t count = (n - 3) * k - 1;
        for (int32_t j = 1; j <= count; ++j) {
            double x, y;
            sample(1 + double(j + 1) / k, x, y);
            AddOutlineSegment(segments, px, py, x, y, kOutlinePath, 0, 0);
            px = x, py = y;
        }
        AddOutlineSegment(segments, px, py, fx, fy, kOutlinePath, 0, 0);
    }
    curveX.Empty();
    curveY.Empty();
}

void CPaintCore::FlattenOutline(CStructArray* segments, int32_t endKind, CBrush*) {
    int32_t n = pointX.count;
    if (n == 0)
        return;
    // Index of this stroke's first joined segment, needed later to link the closing piece back to
    // it.
    int32_t s = segments->Count();
    bool closed = IsClosingKind(endKind);
    auto X = [&](int32_t i) { return pointX.GetDouble(i); };
    auto Y = [&](int32_t i) { return pointY.GetDouble(i); };
    auto K = [&](int32_t i) { return pointKind.GetInt(i); };
    auto pushCurve = [&](int32_t i) {
        curveX.PushDouble(X(i));
        curveY.PushDouble(Y(i));
    };
    if (closed && n > 2) {
        if (IsCurveKind(K(0))) {
            bool all = true;
            for (int32_t i = 0; i < n && all; ++i)
                all = IsCurveKind(K(i));
            if (all) {
                curveX.Empty();
                curveY.Empty();
                for (int32_t j = 0; j < n; ++j) {
                    if (K(j) == kStrokeCurveSegment) {
                        int32_t p = (j + n - 1) % n, q = (j + 1) % n;
                        AddCurvePointTangents(X(p), Y(p), X(j), Y(j), X(q), Y(q));
                    } else {
                        pushCurve(j);
                    }
                }
                CloseCurvePeriodic();
                AddCurveSegments(segments, true);
                ClearOutline();
                return;
            }
            // Rotates the points until a non-curve one comes first, so no curve run is split
            // across the list's ends; the cyclic order is unchanged.
            for (int32_t turns = 0; turns < n && IsCurveKind(K(0)); ++turns) {
                double x = X(0), y = Y(0);
                int32_t k = K(0);
                pointX.RemoveDouble(0);
                pointY.RemoveDouble(0);
                pointKind.RemoveInt(0);
                PushPoint(x, y, k);
            }
        }
        if (IsSegmentKind(K(n - 1))) {
            PushPoint(X(0), Y(0), kStrokeLineSegment);
            ++n;
        }
    }
    auto plain = [](int32_t k) { return IsPencilKind(k) ? int32_t{kStrokeLineSegment} : k; };
    // The kinds of the previous, current and next two points decide each step: g, u, v and b, with
    // 0 standing for a position outside the list.
    for (int32_t i = 0; i < n; ++i) {
        int32_t g = plain(i > 0 ? K(i - 1) : 0);
        int32_t u = plain(K(i));
        int32_t v = plain(i + 1 < n ? K(i + 1) : 0);
        int32_t b = i + 2 < n ? K(i + 2) : 0;
        if (IsBrushPointKind(u)) {
            curveX.Empty();
            curveY.Empty();
            brushX.Empty();
            brushY.Empty();
            int32_t j = i;
            for (; j < n && IsBrushPointKind(K(j)); ++j) {
                brushX.PushDouble(X(j));
                brushY.PushDouble(Y(j));
            }
            BuildBrushOutline();
            if (curveX.count > 1) {
                CloseCurvePeriodic();
                AddCurveSegments(segments, true);
            }
            curveX.Empty();
            curveY.Empty();
            i = j - 1;
            continue;
        }
        switch (u) {
            case kStrokePoint:
                AddOutlineSegment(segments, X(i), Y(i), X(i), Y(i), kOutlineDot, 0, 0);
                break;
            case kStrokeLine:
                if (i + 1 < n) {
                    AddOutlineSegment(segments, X(i), Y(i), X(i + 1), Y(i + 1),
                                      kOutlinePath | kOutlineStartPiece | kOutlineEndPiece, 0, 0);
                    // The standalone line takes two points and stays out of any closing link, so
                    // the first joined segment can only come after it.
                    s = segments->Count();
                    ++i;
                }
                break;
            case kStrokeLineSegment:
            case kStrokeStraight:
                // This point ends the curve run before it, and may also start a line or a new run
                // below.
                if (IsCurveKind(g)) {
                    pushCurve(i);
                    AddCurveSegments(segments, false);
                }
                if (v == kStrokeLineSegment) {
                    uint8_t flags = kOutlinePath;
                    int32_t prev = 0, next = 0;
                    // A start or end flag with a link makes the renderer split a square line at
                    // the mitre, a flag without one gives a square cap, and no flag gives a round
                    // end.
                    if (g == kStrokeLineSegment) {
                        flags |= kOutlineStartPiece;
                        prev = -1;
                    } else if (g != kStrokeBezierSegment) {
                        flags |= kOutlineStartPiece;
                    }
                    if (b == kStrokeLineSegment) {
                        flags |= kOutlineEndPiece;
                        next = 1;
                    } else if (b != kStrokeBezierSegment) {
                        flags |= kOutlineEndPiece;
                    }
                    int32_t count = segments->Count();
                    // The last piece of a closed stroke links to the first and back. With s = 4
                    // and count = 7 this piece becomes index 7, next is -3 and the first segment's
                    // prevLink is 3.
                    if (b == 0 && closed && s < count) {
                        next = s - count;
                        SegmentAt(segments, s).prevLink = count - s;
                    }
                    AddOutlineSegment(segments, X(i), Y(i), X(i + 1), Y(i + 1), flags, prev, next);
                } else if (IsCurveKind(v)) {
                    pushCurve(i);
                }
                break;
            case kStrokeArcSegment:
            case kStrokeAntiArcSegment:
                if (IsSegmentKind(g) && IsSegmentKind(v) && i > 0 && i + 1 < n) {
                    pushCurve(i - 1);
                    double ex = 0, ey = 0;
                    AddArcPoints(X(i - 1), Y(i - 1), X(i), Y(i), X(i + 1), Y(i + 1), u == kStrokeAntiArcSegment,
                                 ex, ey);
                    AddCurveSegments(segments, false);
                    // The following point moves onto the arc's real end, so the next piece starts
                    // where the arc stopped.
                    pointX.SetDouble(i + 1, ex);
                    pointY.SetDouble(i + 1, ey);
                }
                break;
            default:
                if (u == kStrokeCurveSegment && IsSegmentKind(g) && IsSegmentKind(v) && i > 0 && i + 1 < n) {
                    AddCurvePointTangents(X(i - 1), Y(i - 1), X(i), Y(i), X(i + 1), Y(i + 1));
                } else if (IsCurveKind(u)) {
                    pushCurve(i);
                    // Without a segment point after it, nothing later would finish the run, so it
                    // is sampled now.
                    if (!IsSegmentKind(v))
                        AddCurveSegments(segments, false);
                }
                break;
        }
    }
    ClearOutline();
}
