// Curves through key values (values/value_interpolation.cpp) and the object walk that tweens
// properties along them (object/passes.cpp).
#include "values/value_interpolation.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/bspline.h"
#include "object/object.h"
#include "script/script_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/collection_unit.h"
#include "values/color_value.h"
#include "values/vector_values.h"

using namespace script_test;

namespace {

// A quadratic curve (order 3) needs keys + 3 knots, so 3 keys give 6. BSplineKnots is passed the
// index of the last key, not the number of keys.
std::vector<int32_t> KnotsFor(int32_t keys) {
    std::vector<int32_t> knots(static_cast<size_t>(keys + 3));
    BSplineKnots(knots.data(), keys - 1, 3);
    return knots;
}

// A list holding the units (the list takes its references).
CCollectionUnit* ListOf(const std::vector<CUnit*>& units) {
    CCollectionUnit* list = NewCollectionUnit();
    // This reference belongs to the caller, who must give it back with ReleaseReference.
    AddReference(list);
    for (CUnit* u : units) list->Push(u);
    return list;
}

std::string PythonList(const std::vector<double>& values) {
    std::string text = "[";
    char number[64];
    for (double v : values) {
        // Seventeen significant digits carry a double through text unchanged, so Python evaluates
        // the curve at exactly the same t. The comma after the last number is legal in a Python
        // list.
        snprintf(number, sizeof number, "%.17g,", v);
        text += number;
    }
    return text + "]";
}

// One set of curves. It is walked twice, first to write the Python program and then to check the
// results, and both walks must take cases, axes and parameters in the same order.
struct CurveCase {
    int32_t keys;
    std::vector<double> controls[3];  // x (Number, red), y (green), blue
    std::vector<double> ts;
};

// One Python run computes the expected points of all curves with SciPy; the same control values
// then go through InterpolateValueCurve as Number, 2D vector and colour keys.
TEST(ValueCurveInterop, NumberVectorAndColourCurvesEqualScipy) {
    InitEngine();
    std::vector<CurveCase> cases;
    // The fixed seed gives the same cases on every run, so a failure can be repeated.
    uint32_t state = 7;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, and dividing by 2^24 gives a value from 0 up to but
        // not including 1.
        return (state >> 8) / 16777216.0;
    };
    for (int32_t keys = 3; keys <= 8; ++keys) {
        CurveCase c;
        c.keys = keys;
        for (int32_t i = 0; i < keys; ++i) {
            // Whole numbers from 0 to 255, so the casts to uint8_t further down lose nothing and
            // all three kinds of key share exact controls.
            c.controls[0].push_back(std::floor(next() * 256));
            c.controls[1].push_back(std::floor(next() * 256));
            c.controls[2].push_back(std::floor(next() * 256));
        }
        double last = KnotsFor(keys).back();
        // Each t lies in the first half of its twentieth of the range. With last = 1, j = 19 gives
        // 0.95 up to 0.975, so no t reaches the final knot.
        for (int32_t j = 0; j < 20; ++j) c.ts.push_back(last * j / 20.0 + next() * last / 40.0);
        cases.push_back(c);
    }
    std::string program = "from scipy.interpolate import BSpline\n";
    for (const CurveCase& c : cases) {
        std::vector<int32_t> knots = KnotsFor(c.keys);
        program += "k = [";
        for (int32_t k : knots) program += std::to_string(k) + ",";
        program += "]\n";
        for (int axis = 0; axis < 3; ++axis) {
            // The 2 is the degree, matching order 3 in KnotsFor. Each value is printed on its own
            // line with repr, which reads back as the same double.
            program += "s = BSpline(k, " + PythonList(c.controls[axis]) + ", 2)\n";
            program += "for t in " + PythonList(c.ts) + ": print(repr(float(s(t))))\n";
        }
    }
    std::string path = TestTempDir() + "/curves.py";
    PutFile(path, program);
    std::string out;
    ASSERT_EQ(RunCommand(std::string(kSystemPython) + " " + path, &out), 0) << program;
    std::istringstream lines(out);

    for (const CurveCase& c : cases) {
        std::vector<int32_t> knots = KnotsFor(c.keys);
        std::vector<CUnit*> numbers, vectors, colours;
        for (int32_t i = 0; i < c.keys; ++i) {
            numbers.push_back(NewNumberUnit(c.controls[0][i]));
            vectors.push_back(NewVector2DUnit(c.controls[0][i], c.controls[1][i]));
            colours.push_back(NewColorUnit(static_cast<uint8_t>(c.controls[0][i]), static_cast<uint8_t>(c.controls[1][i]),
                                           static_cast<uint8_t>(c.controls[2][i]), 255));
        }
        CCollectionUnit* numberList = ListOf(numbers);
        CCollectionUnit* vectorList = ListOf(vectors);
        CCollectionUnit* colourList = ListOf(colours);
        std::vector<double> expected[3];
        // Reads the lines back in the order they were printed: all t of one axis, then the next
        // axis. Output that ends early stops the test here.
        for (auto& axis : expected)
            for (size_t j = 0; j < c.ts.size(); ++j) {
                double v = 0;
                ASSERT_TRUE(lines >> v);
                axis.push_back(v);
            }
        CNumberUnit* number = NewNumberUnit(0);
        CVector2D* vector = NewVector2DUnit(0, 0);
        // The keys have alpha 255, so the odd 77 shows below that the curve leaves the target's
        // alpha alone.
        CColorValue* colour = NewColorUnit(0, 0, 0, 77);
        for (size_t j = 0; j < c.ts.size(); ++j) {
            double t = c.ts[j];
            ASSERT_TRUE(InterpolateValueCurve(number, numberList, knots.data(), t));
            ASSERT_TRUE(InterpolateValueCurve(vector, vectorList, knots.data(), t));
            ASSERT_TRUE(InterpolateValueCurve(colour, colourList, knots.data(), t));
            // Doubles just below 256 are about 2.8e-14 apart, so this leaves room for some 35
            // steps of rounding and no more.
            EXPECT_NEAR(number->value, expected[0][j], 1e-12) << c.keys << " keys, t=" << t;
            EXPECT_NEAR(vector->x, expected[0][j], 1e-12);
            EXPECT_NEAR(vector->y, expected[1][j], 1e-12);
            // A channel is the byte floor(r * 255.9) of the curve through the channels divided by 255.
            uint8_t channels[3] = {colour->red, colour->green, colour->blue};
            for (int axis = 0; axis < 3; ++axis) {
                // A curve value of 51 gives 51.18 and so byte 51; 255 gives 255.9 and so 255.
                double r = expected[axis][j] / 255.0 * 255.9;
                // Next to a whole number, a difference in the last bits between the two
                // computations could move floor by one.
                if (std::fabs(r - std::round(r)) < 1e-9) continue;  // too close to a step to call
                EXPECT_EQ(channels[axis], static_cast<int>(std::floor(r))) << axis;
            }
            EXPECT_EQ(colour->alpha, 77);
        }
        // The three targets never got a reference and are recycled directly, while the lists hold
        // the one taken in ListOf.
        for (CUnit* u : {static_cast<CUnit*>(number), static_cast<CUnit*>(vector), static_cast<CUnit*>(colour)})
            RecycleUnit(u);
        for (CCollectionUnit* list : {numberList, vectorList, colourList}) ReleaseReference(list);
    }
}

TEST(ValueCurve, ClassesWithoutACurveKeepTheirValue) {
    InitEngine();
    std::vector<int32_t> knots = KnotsFor(3);
    CCollectionUnit* vectors =
        ListOf({NewVector3DUnit(1, 2, 3), NewVector3DUnit(4, 5, 6), NewVector3DUnit(7, 8, 9)});
    CVector3D* v = NewVector3DUnit(-1, -2, -3);
    // A 3D vector has no curve: the call returns false and must leave the target as it was.
    EXPECT_FALSE(InterpolateValueCurve(v, vectors, knots.data(), 0.5));
    EXPECT_EQ(v->x, -1);
    EXPECT_EQ(v->z, -3);
    // A single red key whose basis is 1 gives 255.
    CCollectionUnit* red = ListOf({NewColorUnit(255, 0, 0, 255)});
    // One key with order 3 needs four knots. At t = 0 the only basis function, (1 - t)^2, is 1, so
    // red is floor(1 * 255.9) = 255.
    int32_t one[] = {0, 0, 0, 1};
    CColorValue* c = NewColorUnit(0, 0, 0, 255);
    EXPECT_TRUE(InterpolateValueCurve(c, red, one, 0.0));
    EXPECT_EQ(c->red, 255);
    // Keys of another class are not followed.
    CNumberUnit* n = NewNumberUnit(5);
    EXPECT_FALSE(InterpolateValueCurve(n, vectors, knots.data(), 0.5));
    EXPECT_EQ(n->value, 5);
    for (CUnit* u : {static_cast<CUnit*>(v), static_cast<CUnit*>(c), static_cast<CUnit*>(n)}) RecycleUnit(u);
    ReleaseReference(vectors);
    ReleaseReference(red);
}

TEST(ValueCurve, TheObjectWalkTweensPlainValuedProperties) {
    InitEngine();
    // Builds an object with one property of each kind: three that follow a curve and depth, a 3D
    // vector, that does not.
    auto state = [](double x, double px, uint8_t red) {
        CObject* o = new CObject(0);
        o->SetPropertyUnit("x", NewNumberUnit(x), 0, nullptr);
        o->SetPropertyUnit("position", NewVector2DUnit(px, -px), 0, nullptr);
        o->SetPropertyUnit("color", NewColorUnit(red, 0, 0, 255), 0, nullptr);
        o->SetPropertyUnit("depth", NewVector3DUnit(x, x, x), 0, nullptr);
        return o;
    };
    CCollectionUnit* states = ListOf({state(0, 0, 0), state(10, 20, 255), state(20, 40, 0)});
    // The starting values differ from every expected result, so a property the walk skipped would
    // show.
    CObject* target = state(-1, -1, 9);
    AddReference(target);
    std::vector<int32_t> knots = KnotsFor(3);  // 0 0 0 1 1 1: a quadratic Bezier through three keys
    // At t = 0.5 the three keys weigh 0.25, 0.5 and 0.25. For x that is 0.5 * 10 + 0.25 * 20 = 10,
    // for position.x 0.5 * 20 + 0.25 * 40 = 20, and red is half of full.
    target->InterpolateCurve(states, knots.data(), 0.5, 0);
    EXPECT_DOUBLE_EQ(target->GetNumberProperty("x"), 10);
    auto* position = static_cast<CVector2D*>(target->PropertyValue(target->FindProperty("position")));
    EXPECT_DOUBLE_EQ(position->x, 20);
    EXPECT_DOUBLE_EQ(position->y, -20);
    auto* color = static_cast<CColorValue*>(target->PropertyValue(target->FindProperty("color")));
    EXPECT_EQ(color->red, 127);  // floor(0.5 * 255.9)
    auto* depth = static_cast<CVector3D*>(target->PropertyValue(target->FindProperty("depth")));
    // The keys would have given 10, so -1 proves that the walk passed over depth.
    EXPECT_EQ(depth->x, -1);
    ReleaseReference(target);
    ReleaseReference(states);
}

}  // namespace
