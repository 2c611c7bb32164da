// The Matrix value: the script convention of its methods and the element convention of its point
// operations.
#include <cmath>

#include "script/script_test_support.h"
#include "shell/startup.h"
#include "values/matrix_value.h"

using namespace script_test;

namespace {

TEST(MatrixValue, ScriptMethods) {
    ScriptRunner runner;
    // The steps share one runner, so each sees the matrices the earlier ones left. The quarter
    // turn with scales 2 and 3 gives b = 3 and c = -2, and (1, 0) lands on y = b = 3. Inverting
    // (2, 4, 10, 20) gives 1/2, 1/4, -10/2 = -5 and -20/4 = -5. For z the determinant is 1*4 - 2*2
    // = 0, so invert resets it to the identity. The delta transform leaves out the translation:
    // (2, 3) against (3, 4).
    RunSteps(runner, {
        {"var m = new Matrix()", "(a=1, b=0, c=0, d=1, tx=0, ty=0)", ""},
        {"m.createGradientBox(1638.4, 1638.4)", "null", ""},
        {"m", "(a=1, b=0, c=0, d=1, tx=819.2, ty=819.2)", ""},
        {"m.createBox(2, 3, 1.5707963267948966)", "null", ""},
        {"m.b", "3", ""},
        {"m.c", "-2", ""},
        {"m.transformPoint(new Point(1, 0)).y", "3", ""},
        {"var n = new Matrix(2, 0, 0, 4, 10, 20)", "(a=2, b=0, c=0, d=4, tx=10, ty=20)", ""},
        {"n.invert()", "null", ""},
        {"n", "(a=0.5, b=0, c=0, d=0.25, tx=-5, ty=-5)", ""},
        {"var z = new Matrix(1, 2, 2, 4, 5, 6)", "(a=1, b=2, c=2, d=4, tx=5, ty=6)", ""},
        {"z.invert()", "null", ""},
        {"z", "(a=1, b=0, c=0, d=1, tx=0, ty=0)", ""},
        {"var r = new Matrix()", "(a=1, b=0, c=0, d=1, tx=0, ty=0)", ""},
        {"r.rotate(3.141592653589793)", "null", ""},
        {"r.transformPoint(new Point(1, 0)).x", "-1", ""},
        {"r.identity()", "null", ""},
        {"r.scale(2, 3)", "null", ""},
        {"r.translate(1, 1)", "null", ""},
        {"r.deltaTransformPoint(new Point(1, 1))", "(x=2, y=3)", ""},
        {"r.transformPoint(new Point(1, 1))", "(x=3, y=4)", ""},
        {"r.concat(new Matrix(1, 0, 0, 1, 5, 0))", "null", ""},
        {"r.tx", "6", ""},
        {"new Matrix(1, 2, 3)", "(a=1, b=2, c=3, d=1, tx=0, ty=0)", ""},
        {"r.createBox(1)", "null", "Method 'createBox ()' was given 1 parameters when between 2 and 5 were expected"},
        {"r.concat(new Point(1, 1))", "null", "Argument 0 of type Point cannot be converted into a Matrix"},
    });
}

TEST(MatrixValue, ElementConventionAndClone) {
    CreateSharedUnits();
    RegisterAllLayers();
    CMatrix* m = NewMatrixUnit();
    AddReference(m);
    // Here b carries y into x: (0, 1) becomes x = 0 + 2*1 = 2. In the script convention b would
    // carry x into y, and x would stay 0.
    m->b = 2;
    double x = 0, y = 1;
    m->TransformPoint(x, y, false);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    // Around a centre, and back through the inverse.
    m->centreX = 5;
    m->centreY = 7;
    m->tx = 3;
    m->width = 9;
    x = 10, y = 20;
    m->TransformPoint(x, y, true);
    m->InverseTransformPoint(x, y, true);
    // The way there and back goes through floating-point division, so the point is compared with a
    // tolerance.
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, 20, 1e-9);
    CMatrix* copy = static_cast<CMatrix*>(m->Clone(58));
    EXPECT_EQ(copy->b, 2);
    EXPECT_EQ(copy->tx, 3);
    // A clone takes over the matrix entries, but width and centre start again at their defaults
    // although the original holds 9 and (5, 7).
    EXPECT_EQ(copy->width, 1);
    EXPECT_EQ(copy->centreX, 0);
    EXPECT_EQ(copy->refCount, 0);
    RecycleUnit(copy);  // deleted, not pooled
    EXPECT_EQ(UnitPool(kTypeMatrix), nullptr);
    // A singular matrix cannot be inverted: it is reset, and the point maps to (0, 0).
    m->a = m->b = m->c = m->d = 0;
    x = 4, y = 4;
    m->InverseTransformPoint(x, y, true);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(m->IsNotIdentity());
    float fx = 1, fy = 1;
    m->tx = 2;
    // The reset left an identity matrix, so only the new tx counts: 1 + 2 = 3.
    m->TransformPointF(fx, fy, false);
    EXPECT_EQ(fx, 3.0f);
    ReleaseReference(m);
}

}  // namespace
