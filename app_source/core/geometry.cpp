/*
 * Does the arithmetic on rectangles, boxes, colours, vectors and fixed-point numbers, changing
 * records in place or filling out parameters. The plane functions build on TriangleNormal, and the
 * forms for raw vertices first read positions through VertexOf. Conversions from floating point to
 * integers go through ClampToInt, so huge values and NaN give a defined result. The containment
 * and overlap tests treat edges differently, so one cannot simply stand in for another.
 */
#include "core/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- CRectF ----

bool CRectF::operator==(const CRectF& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
}

bool CRectF::Contains(const CRectF& other) const {
    return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
}

bool CRectF::Intersects(const CRectF& other) const {
    // Touching edges count as an overlap: 0..10 and 10..20 intersect.
    return !(other.right < left || other.bottom < top || right < other.left || bottom < other.top);
}

bool CRectF::ContainsPoint(float x, float y) const {
    // Right and bottom are left out, so a point on the shared edge of two adjoining rectangles
    // belongs to only one of them.
    return left <= x && x < right && top <= y && y < bottom;
}

void CRectF::Offset(float dx, float dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void CRectF::Inflate(float dx, float dy) {
    left -= dx;
    top -= dy;
    right += dx;
    bottom += dy;
}

void CRectF::Extend(float x, float y) {
    // Growth starts from the current values, so a zero-filled rectangle keeps the point 0, 0
    // inside.
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
}

void CRectF::ExtendCircle(float x, float y, float r) {
    Extend(x + r, y + r);
    Extend(x - r, y - r);
}

void CRectF::SetUnion(const CRectF& a, const CRectF& b) {
    // Each side depends only on the same side of a and b, so this may itself be a or b.
    left = std::min(a.left, b.left);
    top = std::min(a.top, b.top);
    right = std::max(a.right, b.right);
    bottom = std::max(a.bottom, b.bottom);
}

void CRectF::SetIntersection(const CRectF& a, const CRectF& b) {
    left = std::max(a.left, b.left);
    top = std::max(a.top, b.top);
    right = std::min(a.right, b.right);
    bottom = std::min(a.bottom, b.bottom);
    // Only a real gap clears the result. Rectangles that touch keep an empty strip: 0..10 and
    // 10..20 give 10..10.
    if (top > bottom || right < left)
        left = top = right = bottom = 0;
}

static int32_t ClampToInt(double v) {
    // The comparison is negated so that NaN, which fails every comparison, enters this branch and
    // becomes 0. Casting NaN or an out-of-range value to int32_t would be undefined.
    if (!(v >= -2147483648.0))  // also NaN
        return v != v ? 0 : INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

void CRectF::ToRect(CRect& out) const {
    // Rounding outwards makes the integer rectangle cover the float one: -0.5..2.1 becomes -1..3.
    out.left = ClampToInt(std::floor(left));
    out.top = ClampToInt(std::floor(top));
    out.right = ClampToInt(std::ceil(right));
    out.bottom = ClampToInt(std::ceil(bottom));
}

// ---- CBounds3D ----

void CBounds3D::Set(double x0, double y0, double z0, double x1, double y1, double z1) {
    minX = x0;
    minY = y0;
    minZ = z0;
    maxX = x1;
    maxY = y1;
    maxZ = z1;
}

void CBounds3D::Extend(double x, double y, double z) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    minZ = std::min(minZ, z);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

void CBounds3D::ExtendBox(const CBounds3D& other) {
    Extend(other.minX, other.minY, other.minZ);
    Extend(other.maxX, other.maxY, other.maxZ);
}

bool CBounds3D::operator==(const CBounds3D& other) const {
    return minX == other.minX && minY == other.minY && minZ == other.minZ && maxX == other.maxX &&
           maxY == other.maxY && maxZ == other.maxZ;
}

bool CBounds3D::ContainsPoint(double x, double y, double z) const {
    // A box that is flat on any axis, such as a zero-filled one, contains no point.
    return minX < x && x < maxX && minY < y && y < maxY && minZ < z && z < maxZ;
}

double CBounds3D::Min(int axis) const {
    switch (axis) {
    case 0: return minX;
    case 1: return minY;
    case 2: return minZ;
    default: return 0;
    }
}

double CBounds3D::Max(int axis) const {
    switch (axis) {
    case 0: return maxX;
    case 1: return maxY;
    case 2: return maxZ;
    default: return 0;
    }
}

// ---- CRgb ----

void CRgb::SetColor(uint32_t color, bool reversed) {
    // 0x00112233 gives red 0x33, green 0x22, blue 0x11, or with reversed red 0x11, green 0x22,
    // blue 0x33. The top byte is dropped, and GetColor returns it as 0.
    uint8_t low = static_cast<uint8_t>(color);
    uint8_t high = static_cast<uint8_t>(color >> 16);
    red = reversed ? high : low;
    green = static_cast<uint8_t>(color >> 8);
    blue = reversed ? low : high;
}

uint32_t CRgb::GetColor(bool reversed) const {
    if (reversed)
        return blue | (green << 8) | (static_cast<uint32_t>(red) << 16);
    return red | (green << 8) | (static_cast<uint32_t>(blue) << 16);
}

// ---- vectors and numbers ----

void SinCos(double* sinOut, double* cosOut, double angle) {
    *sinOut = std::sin(angle);
    *cosOut = std::cos(angle);
}

float Dot3(const CVector3F& a, const CVector3F& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void Difference3(CVector3F& out, const CVector3F& a, const CVector3F& b) {
    out.x = b.x - a.x;
    out.y = b.y - a.y;
    out.z = b.z - a.z;
}

void TriangleNormal(CVector3F& out, const CVector3F& a, const CVector3F& b, const CVector3F& c) {
    // Working in locals lets out be the same object as a, b or c. The points (0,0,0), (1,0,0),
    // (0,1,0) give (0,0,1); swapping b and c flips the sign.
    CVector3F u, v;
    Difference3(u, a, b);
    Difference3(v, a, c);
    CVector3F n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    out = n;
}

static CVector3F VertexOf(const void* vertex) {
    const float* f = static_cast<const float*>(vertex);
    return {f[0], f[1], f[2]};
}

void TriangleNormalOf(CVector3F& out, const void* const triangle[3]) {
    TriangleNormal(out, VertexOf(triangle[0]), VertexOf(triangle[1]), VertexOf(triangle[2]));
}

bool PlaneFromPoints(CPlane3F& plane, const CVector3F& a, const CVector3F& b, const CVector3F& c) {
    TriangleNormal(plane.normal, a, b, c);
    const CVector3F& n = plane.normal;
    // Points that coincide or lie on one line have no plane. The normal's length is twice the
    // triangle's area, so tiny triangles are refused too.
    if (std::fabs(n.x) < 1e-9 && std::fabs(n.y) < 1e-9 && std::fabs(n.z) < 1e-9) {
        plane.d = 1;
        return false;
    }
    // Solves n . a + d = 0 for d. The normal is not of unit length, so d is scaled with it.
    plane.d = -Dot3(n, a);
    return true;
}

bool PlaneOfTriangle(CPlane3F& plane, const void* const triangle[3]) {
    return PlaneFromPoints(plane, VertexOf(triangle[0]), VertexOf(triangle[1]), VertexOf(triangle[2]));
}

void NormalizeInto(CVector3F& out, const CVector3F& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction, so out keeps its previous value.
    if (length == 0)
        return;
    out = {v.x / length, v.y / length, v.z / length};
}

void Normalize3(CVector3F& v) {
    NormalizeInto(v, v);
}

int32_t ToFixed16(double x) {
    // The fraction beyond 16 bits is cut towards zero, and values outside the range saturate: 1.5
    // gives 98304.
    return ClampToInt(x * 65536.0);
}

double FromFixed16(int32_t v) {
    // The high half is signed and the fraction is always added: -1.5 is stored as 0xFFFE8000,
    // which reads as -2 + 0.5.
    int16_t whole = static_cast<int16_t>(static_cast<uint32_t>(v) >> 16);
    uint16_t fraction = static_cast<uint16_t>(v);
    return whole + fraction / 65536.0;
}

int32_t Midpoint(int32_t a, int32_t b) {
    // The sum is taken in 64 bits so it cannot overflow. Halves round towards zero: -3 and 0 give
    // -1.
    return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
}

int32_t LargestMagnitude(int32_t a, int32_t b, int32_t c, int32_t d) {
    // The magnitude of INT32_MIN does not fit in 32 bits, hence the wider type and the cap.
    int64_t m = std::max({std::llabs(a), std::llabs(b), std::llabs(c), std::llabs(d)});
    return m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
}
