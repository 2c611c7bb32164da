/*
 * Pins down integer and float rectangles, 3D boxes, colour packing, vector and plane helpers and
 * fixed-point conversion against values worked out by hand. The tests share no state, but inside a
 * test one object often goes through several calls, so a later expectation builds on the earlier
 * steps and their order matters. Edge rules differ between operations, which is why many inputs
 * sit exactly on a border.
 */
#include "core/geometry.h"

#include <cfloat>

#include "support/test_env.h"

static void ExpectRect(const CRect& r, int l, int t, int rt, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

TEST(Rect, PointTestExcludesRightAndBottom) {
    CRect r{0, 0, 10, 10};
    EXPECT_TRUE(r.ContainsPoint(0, 0));
    EXPECT_TRUE(r.ContainsPoint(9, 9));
    EXPECT_FALSE(r.ContainsPoint(10, 5));
    EXPECT_FALSE(r.ContainsPoint(5, 10));
    EXPECT_FALSE(r.ContainsPoint(-1, 5));
}

TEST(Rect, TouchingEdgesIntersectButClipToNothing) {
    CRect a{0, 0, 10, 10};
    CRect b{10, 0, 20, 10};
    EXPECT_TRUE(a.Intersects(b));
    // The shared edge x = 10 satisfies Intersects, but the overlap would be zero wide, so
    // Intersect returns false and must leave a as it was.
    EXPECT_FALSE(a.Intersect(b));
    ExpectRect(a, 0, 0, 10, 10);
    EXPECT_FALSE(a.Intersects(CRect{11, 0, 20, 10}));

    CRect c{0, 0, 10, 10};
    EXPECT_TRUE(c.Intersect(CRect{5, -5, 20, 4}));
    ExpectRect(c, 5, 0, 10, 4);
}

TEST(Rect, ClipTo) {
    CRect r{-5, 10, 120, 60};
    // Clips to the area from the origin to width 100 and height 50: -5 becomes 0, 120 becomes 100,
    // 60 becomes 50, and the top of 10 stays.
    EXPECT_TRUE(r.ClipTo(100, 50));
    ExpectRect(r, 0, 10, 100, 50);

    CRect outside{100, 0, 120, 10};
    EXPECT_FALSE(outside.ClipTo(100, 50));
    ExpectRect(outside, 100, 0, 120, 10);
    CRect above{0, -10, 10, 0};
    EXPECT_FALSE(above.ClipTo(100, 50));
    ExpectRect(above, 0, -10, 10, 0);
}

TEST(Rect, GrowMoveAndCentre) {
    CRect r{0, 0, 10, 10};
    // The result starts one unit before centre minus half the size: 5 - 2 - 1 = 2 here, and -1 - 1
    // - 1 = -3 for the odd case below.
    r.CentreSize(4, 4);
    ExpectRect(r, 2, 2, 6, 6);
    CRect odd{-3, -3, 0, 0};  // (-3 + 0) / 2 truncates towards zero to -1
    odd.CentreSize(2, 2);
    ExpectRect(odd, -3, -3, -1, -1);

    CRect u{0, 0, 5, 5};
    u.Union(CRect{3, -2, 8, 4});
    ExpectRect(u, 0, -2, 8, 5);
    // Works on the union just made: only the left and bottom sides have to move to take in the
    // point (-4, 9).
    u.Extend(-4, 9);
    ExpectRect(u, -4, -2, 8, 9);

    CRect m{5, 5, 8, 9};
    m.MoveTo(1, 2);
    ExpectRect(m, 1, 2, 4, 6);

    CRect n{10, 8, 2, 3};
    n.Normalize();
    ExpectRect(n, 2, 3, 10, 8);
}

TEST(Rect, MoveInsideShiftsThenShrinks) {
    CRect bounds{0, 0, 100, 100};
    CRect r{90, 95, 110, 105};
    // The overshoot of 10 to the right and 5 below is removed by shifting, so the size of 20 by 10
    // survives.
    r.MoveInside(bounds);
    ExpectRect(r, 80, 90, 100, 100);

    CRect big{50, 50, 200, 250};  // wider and taller than the bounds
    // Shifting by 100 and 150 first gives -50 and -100 for left and top, which are then cut to 0.
    big.MoveInside(bounds);
    ExpectRect(big, 0, 0, 100, 100);

    CRect left{-10, 10, 20, 20};
    // A side beyond the left bound is cut, not shifted: right stays 20 and the width drops from 30
    // to 20.
    left.MoveInside(bounds);
    ExpectRect(left, 0, 10, 20, 20);
}

TEST(RectF, IntersectionUnionAndContainment) {
    // out starts with ones so that the zero rectangle below proves a disjoint intersection is
    // written, not skipped.
    CRectF a{0, 0, 10, 10}, b{20, 20, 30, 30}, out{1, 1, 1, 1};
    out.SetIntersection(a, b);
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_TRUE((out == CRectF{0, 0, 0, 0}));
    out.SetIntersection(a, CRectF{5, -5, 15, 5});
    EXPECT_TRUE((out == CRectF{5, 0, 10, 5}));
    out.SetUnion(a, b);
    EXPECT_TRUE((out == CRectF{0, 0, 30, 30}));

    EXPECT_TRUE(a.Contains(CRectF{0, 0, 10, 10}));
    EXPECT_FALSE(a.Contains(CRectF{0, 0, 10.5f, 10}));
    EXPECT_TRUE(a.Intersects(CRectF{10, 10, 12, 12}));
    EXPECT_FALSE(a.Intersects(CRectF{10.5f, 0, 12, 12}));
    EXPECT_TRUE(a.ContainsPoint(0, 9.99f));
    EXPECT_FALSE(a.ContainsPoint(10, 5));
}

TEST(RectF, MovesAndExtends) {
    CRectF r{0, 0, 10, 10};
    r.Offset(2, -3);
    EXPECT_TRUE((r == CRectF{2, -3, 12, 7}));
    r.Inflate(1, 2);
    EXPECT_TRUE((r == CRectF{1, -5, 13, 9}));

    // With the limits inverted, the first extension wins every minimum and maximum, so the circle
    // alone sets the box: 5 - 2 = 3 up to 6 + 2 = 8.
    CRectF e{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};  // empty
    e.ExtendCircle(5, 6, 2);
    EXPECT_TRUE((e == CRectF{3, 4, 7, 8}));
    e.Extend(-1, 10);
    EXPECT_TRUE((e == CRectF{-1, 4, 7, 10}));
}

TEST(RectF, ToRectRoundsOutwards) {
    CRect out;
    // Left and top round down, right and bottom round up: -0.5 gives -1, 1.2 gives 2, and the
    // whole number 2.0 stays.
    CRectF{0.5f, -0.5f, 1.2f, 2.0f}.ToRect(out);
    ExpectRect(out, 0, -1, 2, 2);
    CRectF{-1.5f, 3.0f, -0.5f, 3.01f}.ToRect(out);
    ExpectRect(out, -2, 3, 0, 4);
}

TEST(Bounds3D, StrictContainmentAndExtension) {
    CBounds3D box;
    box.Set(0, 0, 0, 1, 2, 3);
    EXPECT_TRUE(box.ContainsPoint(0.5, 1, 1));
    EXPECT_FALSE(box.ContainsPoint(1.5, 1, 1));
    EXPECT_FALSE(box.ContainsPoint(1, 1, 1));  // on a face
    EXPECT_FALSE(box.ContainsPoint(0.5, 1, 0));

    CBounds3D other;
    other.Set(-1, 1, 1, 0.5, 5, 2);
    box.ExtendBox(other);
    CBounds3D expected;
    expected.Set(-1, 0, 0, 1, 5, 3);
    EXPECT_TRUE(box == expected);
    box.Extend(0, 0, 9);
    EXPECT_EQ(box.Max(2), 9);
    EXPECT_EQ(box.Min(0), -1);
    EXPECT_EQ(box.Min(1), 0);
    EXPECT_EQ(box.Max(1), 5);
    // An axis number just outside 0 to 2 yields 0.
    EXPECT_EQ(box.Min(3), 0);
    EXPECT_EQ(box.Max(-1), 0);
}

TEST(Rgb, ByteOrders) {
    CRgb c;
    // With false, red is the lowest byte; with true, it is the highest of the three.
    c.SetColor(0x123456, false);
    EXPECT_EQ(c.red, 0x56);
    EXPECT_EQ(c.green, 0x34);
    EXPECT_EQ(c.blue, 0x12);
    EXPECT_EQ(c.GetColor(false), 0x123456u);
    EXPECT_EQ(c.GetColor(true), 0x563412u);
    c.SetColor(0xFF123456, true);  // bits above 23 are ignored
    EXPECT_EQ(c.red, 0x12);
    EXPECT_EQ(c.blue, 0x56);
    EXPECT_EQ(c.GetColor(true), 0x123456u);
}

TEST(Vectors, NormalsPlanesAndNormalising) {
    CVector3F a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, n;
    TriangleNormal(n, a, b, c);
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, 0);
    EXPECT_FLOAT_EQ(n.z, 1);

    float verts[3][4] = {{0, 0, 5, 99}, {2, 0, 5, 99}, {0, 3, 5, 99}};  // x, y, z then other fields
    const void* tri[3] = {verts[0], verts[1], verts[2]};
    TriangleNormalOf(n, tri);
    // The normal is not scaled to unit length: edges of 2 and 3 give 2 * 3 = 6. The 99s must not
    // enter the result.
    EXPECT_FLOAT_EQ(n.z, 6);
    CPlane3F plane;
    EXPECT_TRUE(PlaneOfTriangle(plane, tri));
    EXPECT_FLOAT_EQ(plane.d, -30);  // 6 * 5 + d = 0

    CVector3F p{2, 2, 2};
    EXPECT_FALSE(PlaneFromPoints(plane, p, p, p));
    // Three equal points span no plane, yet d is still overwritten: it was -30 before the call.
    EXPECT_EQ(plane.d, 1);

    CVector3F v{3, 0, 4};
    CVector3F out{7, 7, 7};
    NormalizeInto(out, v);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    CVector3F zero{0, 0, 0};
    out = {7, 7, 7};
    NormalizeInto(out, zero);
    EXPECT_EQ(out.x, 7);  // unchanged
    Normalize3(v);
    EXPECT_FLOAT_EQ(Dot3(v, v), 1);
    CVector3F d;
    // The result is the second operand minus the first: c - b = (-1, 1, 0).
    Difference3(d, b, c);
    EXPECT_FLOAT_EQ(d.x, -1);
    EXPECT_FLOAT_EQ(d.y, 1);

    double s, co;
    SinCos(&s, &co, 0.5);
    EXPECT_DOUBLE_EQ(s * s + co * co, 1.0);
}

TEST(Numbers, FixedPointAndIntegers) {
    EXPECT_DOUBLE_EQ(FromFixed16(-1), -1.0 / 65536);
    EXPECT_DOUBLE_EQ(FromFixed16(0x00018000), 1.5);
    EXPECT_DOUBLE_EQ(FromFixed16(static_cast<int32_t>(0xFFFF0000)), -1.0);
    EXPECT_EQ(ToFixed16(-1.5), -98304);
    EXPECT_EQ(ToFixed16(1.0), 65536);
    EXPECT_EQ(ToFixed16(-0.00001), 0);  // truncation towards zero
    // The halved sum truncates towards zero, so -9 / 2 gives -4 and -3 / 2 gives -1; an arithmetic
    // shift would give -5 and -2.
    EXPECT_EQ(Midpoint(3, 6), 4);
    EXPECT_EQ(Midpoint(-3, -6), -4);
    EXPECT_EQ(Midpoint(-3, 0), -1);
    EXPECT_EQ(LargestMagnitude(3, -7, 5, 0), 7);
}
