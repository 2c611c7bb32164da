// Native glyph outlines as the font engine delivers them: the record layout the font builder, the text
// element and 3D text parse.
//
// A buffer holds one or more contours. Each contour is a CGlyphContourHeader (its byte size, header
// included; type kGlyphContourType; the start point) followed by curve records up to that size. A
// curve record is a CGlyphCurveHeader (kind and point count) directly followed by its points:
//  - kGlyphCurveLine: straight lines from the previous point through each point in turn;
//  - kGlyphCurveQSpline: a quadratic B-spline; every point but the last is a control point, the
//    on-curve points between two control points are their midpoints, and the last point is on the curve.
// The contour closes back to its start point. Every coordinate is 16.16 fixed point (value / 65536),
// in pixels of the font's size, y growing upwards before the caller's matrix is applied.
#pragma once

#include <cstdint>

// 16.16 fixed-point point.
struct CGlyphPoint {
    int32_t x;
    int32_t y;
};

struct CGlyphContourHeader {
    uint32_t byteSize;  // the whole contour, this header included
    uint32_t type;      // kGlyphContourType
    CGlyphPoint start;
};

struct CGlyphCurveHeader {
    uint16_t kind;        // kGlyphCurveLine or kGlyphCurveQSpline
    uint16_t pointCount;  // followed by this many CGlyphPoint
};

constexpr uint32_t kGlyphContourType = 24;
constexpr uint16_t kGlyphCurveLine = 1;
constexpr uint16_t kGlyphCurveQSpline = 2;

static_assert(sizeof(CGlyphPoint) == 8 && sizeof(CGlyphContourHeader) == 16 && sizeof(CGlyphCurveHeader) == 4);

// Receives the pieces of one glyph's outline in the form in which WalkGlyphOutline (core/glyph_outline.h)
// reads them from the records: Start at each contour's start point, Line to a point, Curve with its
// control point and its end (b, or the midpoint of a and b when implied is set), End at the start point.
class CGlyphOutlineVisitor {
public:
    virtual void Start(CGlyphPoint start) = 0;
    virtual void Line(CGlyphPoint point) = 0;
    virtual void Curve(CGlyphPoint control, CGlyphPoint a, CGlyphPoint b, bool implied) = 0;
    virtual void End(CGlyphPoint start) = 0;

protected:
    ~CGlyphOutlineVisitor() = default;
};

// 2x2 transformation in 16.16 fixed point: x' = m11 x + m21 y, y' = m12 x + m22 y.
struct CGlyphMatrix {
    int32_t m11;
    int32_t m12;
    int32_t m21;
    int32_t m22;
};

// Measures of one glyph after the matrix: the ink box size in whole pixels, its upper-left corner
// relative to the glyph origin (y upwards), and the pen movement to the next glyph.
struct CGlyphMetrics {
    uint32_t blackBoxX;
    uint32_t blackBoxY;
    int32_t originX;
    int32_t originY;
    int16_t cellIncX;
    int16_t cellIncY;
};

// Value returned by the outline calls on failure.
constexpr int32_t kGlyphError = -1;
