// Plain value records shared by the drawing, layout, SWF and 3D code: integer rectangles (platform/rect.h)
// and float ones, a 3D box, a three-byte colour, float 3D vector functions, 16.16 fixed point and two
// integer helpers.
// Nothing here allocates, reports or keeps state; every record is valid when zero-filled.
#pragma once

#include <cstdint>

#include "platform/rect.h"

// Float rectangle.
struct CRectF {
    float left;
    float top;
    float right;
    float bottom;

    bool operator==(const CRectF& other) const;
    // The other rectangle lies inside, edges included.
    bool Contains(const CRectF& other) const;
    bool Intersects(const CRectF& other) const;
    bool ContainsPoint(float x, float y) const;
    void Offset(float dx, float dy);
    void Inflate(float dx, float dy);
    void Extend(float x, float y);
    void ExtendCircle(float x, float y, float r);
    void SetUnion(const CRectF& a, const CRectF& b);
    // The overlap; all four values 0 when there is none.
    void SetIntersection(const CRectF& a, const CRectF& b);
    // Left and top rounded down, right and bottom rounded up.
    void ToRect(CRect& out) const;
};

// Axis-aligned 3D box.
struct CBounds3D {
    double minX;
    double minY;
    double minZ;
    double maxX;
    double maxY;
    double maxZ;

    void Set(double x0, double y0, double z0, double x1, double y1, double z1);
    void Extend(double x, double y, double z);
    void ExtendBox(const CBounds3D& other);
    bool operator==(const CBounds3D& other) const;
    // Strictly inside on every axis.
    bool ContainsPoint(double x, double y, double z) const;
    // Axis 0 x, 1 y, 2 z; 0 for any other axis.
    double Min(int axis) const;
    double Max(int axis) const;
};

// Three colour bytes. Byte 0 is red for both packed forms the program uses: the GDI order
// 0x00BBGGRR (not reversed) and 0x00RRGGBB (reversed).
struct CRgb {
    uint8_t red;    // byte 0
    uint8_t green;  // byte 1
    uint8_t blue;   // byte 2

    void SetColor(uint32_t color, bool reversed);
    uint32_t GetColor(bool reversed) const;
};

// Float 3D vector.
struct CVector3F {
    float x;
    float y;
    float z;
};

// A plane n . p + d = 0.
struct CPlane3F {
    CVector3F normal;
    float d;
};

void SinCos(double* sinOut, double* cosOut, double angle);
float Dot3(const CVector3F& a, const CVector3F& b);
// out = b - a
void Difference3(CVector3F& out, const CVector3F& a, const CVector3F& b);
// out = (b - a) x (c - a), not normalised
void TriangleNormal(CVector3F& out, const CVector3F& a, const CVector3F& b, const CVector3F& c);
// The same for the three vertices of a triangle; each vertex record starts with its x, y, z floats.
void TriangleNormalOf(CVector3F& out, const void* const triangle[3]);
bool PlaneFromPoints(CPlane3F& plane, const CVector3F& a, const CVector3F& b, const CVector3F& c);
bool PlaneOfTriangle(CPlane3F& plane, const void* const triangle[3]);
void NormalizeInto(CVector3F& out, const CVector3F& v);
void Normalize3(CVector3F& v);

// 16.16 fixed point.
int32_t ToFixed16(double x);
double FromFixed16(int32_t v);

int32_t Midpoint(int32_t a, int32_t b);
int32_t LargestMagnitude(int32_t a, int32_t b, int32_t c, int32_t d);
