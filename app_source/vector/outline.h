// The drawing core of a painting: the per-paint working lists through which every pass turns a
// stroke stream into geometry, the flattened outline records, and the flattener, renderers, shape
// generator and freehand conversions that work on them. The painting element derives from it and
// answers the few questions the core asks of an element (mapping, mask, textures, settings).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/geometry.h"
#include "core/vector.h"

class CBitmapData;
class CBrush;
class CUnit;

// One flattened piece of an outline.
struct OutlineSegment {
    uint8_t flags;                 // 1 dot, 2 path segment, 4 start needs an end piece, 8 end needs one
    float x1, y1, x2, y2;          // element coordinates
    float cx1, cy1, cx2, cy2;      // canvas pixels
    float nx, ny;                  // unit normal (dy / length, -dx / length)
    float length;
    float angle;                   // atan2(dx, dy), radians
    int32_t fx1, fy1, fx2, fy2;    // canvas end points in 1/16 pixel
    int32_t flength;
    int32_t fangle;                // 1/1000 turn
    int32_t spanStart, spanEnd;    // the line renderer's x-span on the current row
    int32_t box[4];                // left, top, right, bottom in 1/16 pixel, grown by 1
    int32_t index;
    int32_t prevLink, nextLink;    // relative indices of the joined segments, 0 none
    uint8_t steep;
};

enum OutlineFlag : uint8_t { kOutlineDot = 1, kOutlinePath = 2, kOutlineStartPiece = 4, kOutlineEndPiece = 8 };

struct OutlineGroup {
    CBrush* brush;
    int32_t first, end;
    int32_t kind;  // 10, 12 or 14 fill, 11 fill point, 13 separator, 0 end of brush
};

class CPaintCore {
public:
    CPaintCore() = default;
    virtual ~CPaintCore() = default;
    CPaintCore(const CPaintCore&) = delete;
    CPaintCore& operator=(const CPaintCore&) = delete;

    int32_t transformPoints = 1;
    float drawOriginX = 0, drawOriginY = 0;
    CVector pointX, pointY, pointKind;  // doubles, doubles, ints
    CVector curveX, curveY;             // doubles
    CVector brushX, brushY;             // doubles
    uint8_t pendingPointOn = 0;
    float pendingX = 0, pendingY = 0;
    int32_t pendingKind = 0;
    uint8_t buttonMode = 0;

    // ---- what the core asks of the element ----
    // An element point to canvas pixels (mapping through the element and its parents, less the draw
    // origin). The core alone maps nothing.
    virtual void MapToCanvas(double x, double y, double& cx, double& cy) { cx = x, cy = y; }
    // A canvas pixel back to element coordinates (the gradient of a fill is placed there).
    virtual void CanvasToElement(double cx, double cy, double& x, double& y) { x = cx, y = cy; }
    // The n pixels from canvas pixel (x, y) rightwards, each as CanvasToElement maps it from the draw
    // origin, into xs and ys.
    virtual void CanvasRunToElement(int32_t x, int32_t y, int32_t n, double* xs, double* ys);
    // The n canvas pixels (px[i], py[i]), each as CanvasToElement maps it from the draw origin.
    virtual void CanvasPixelsToElement(const int32_t* px, const int32_t* py, int32_t n, double* xs, double* ys);
    virtual double CurveQuality() const { return 50; }
    virtual double FreehandOptimize() const { return 10; }
    // n mask bytes from canvas (x, y); false when the element has no mask.
    virtual bool MaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out) {
        (void)x, (void)y, (void)n, (void)out;
        return false;
    }
    // The texel of a texture element at canvas (x, y) (wrapped): false when the unit is no texture with
    // pixels or the texel is its transparency key.
    virtual bool HasTexture(CUnit* texture) { (void)texture; return false; }
    virtual bool TextureAt(CUnit* texture, int32_t x, int32_t y, uint8_t rgba[4]) {
        (void)texture, (void)x, (void)y, (void)rgba;
        return false;
    }

    // ---- working lists ----
    void ClearOutline();
    void PushPoint(double x, double y, int32_t kind);
    int32_t PointCount() const { return pointX.count; }

    // ---- flattening ----
    void FlattenOutline(CStructArray* segments, int32_t endKind, CBrush* brush);
    void AddOutlineSegment(CStructArray* segments, double x1, double y1, double x2, double y2, uint8_t flags,
                           int32_t prevLink, int32_t nextLink);
    void AddCurvePointTangents(double px, double py, double x, double y, double nx, double ny);
    // Returns the arc's end point through endX, endY.
    void AddArcPoints(double sx, double sy, double cx, double cy, double nx, double ny, bool reverse,
                      double& endX, double& endY);
    void BuildBrushOutline();
    void AddCurveSegments(CStructArray* segments, bool closed);
    // Closes the control polygon of the curve lists for periodic sampling.
    void CloseCurvePeriodic();

    // ---- shapes ----
    void AppendShapePath(CBrush* brush, int32_t kind);

    // ---- rendering ----
    void DrawLines(CBitmapData* target, CStructArray* segments, int32_t first, int32_t end, const CRect& clip,
                   CBrush* brush, double alpha, double scale, const uint8_t* tint);
    void DrawFills(CBitmapData* target, CStructArray* segments, int32_t first, int32_t end, const CRect& clip,
                   CBrush* brush, double alpha, double scale, const uint8_t* tint);
    void FillAtPoint(CBitmapData* target, CStructArray* segments, const CRect& clip, int32_t seedX,
                     int32_t seedY, CBrush* brush, double alpha, double scale, const uint8_t* tint);
    virtual void PaintFillSpans(CBitmapData* target, CStructArray* segments, int32_t first, int32_t end,
                                const CRect& clip, int32_t row, CVector& spans, CBrush* brush, double alpha,
                                double scale, const uint8_t* tint);

    // ---- freehand and polylines ----
    // Thin out every run of brush points (rewritten as kind 31) or pencil points (kind 6).
    void SimplifyBrushRuns(CBrush* brush);
    void SimplifyPencilRuns(CBrush* brush);
    void SampleSpline(CVector& xs, CVector& ys, double resolution, bool closed);
    void OrientContour(CVector& xs, CVector& ys, CVector& contourEnds);
    void FlattenToPolyline(CVector& xs, CVector& ys, CVector& contourEnds, CBrush* brush, int32_t endKind,
                           double resolution);

private:
    void SimplifyRuns(CBrush* brush, bool brushRuns);
};

// A renderer's value as an int: NaN gives 0, values beyond the int range stop at its ends.
inline int32_t ToInt32(double v) {
    if (!(v == v))
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// An angle in radians as 1/1000 turn, within one turn.
inline int32_t TurnThousandths(double radians) {
    double v = radians * 1000 / 6.28318530718;
    return v == v && v > -1.0e15 && v < 1.0e15 ? static_cast<int32_t>(v - 1000 * std::trunc(v / 1000)) : 0;
}

// A point of a quadratic (order 3) B-spline on an open uniform knot vector over the control values
// 0 .. n: BSplinePoint over the three control points whose basis functions are not zero at t.
double QuadraticSplineAt(const int32_t* knots, int32_t n, double t, const double* values);

inline OutlineSegment& SegmentAt(CStructArray* segments, int32_t i) {
    return *static_cast<OutlineSegment*>(segments->At(i));
}
