// The Point value: properties, methods and its life outside the pools.
#include "script/script_test_support.h"
#include "shell/startup.h"
#include "values/point_value.h"

using namespace script_test;

namespace {

TEST(PointValue, ScriptedPropertiesAndMethods) {
    ScriptRunner runner;
    // The point (3, 4) has length 5, so normalize(10) doubles it to (6, 8); a point of length zero
    // has no direction and stays as it is. The factor of interpolate weighs the first point: 0.25
    // * 10 = 2.5. interpolate, polar, add and subtract return new values and leave p alone, while
    // offset changes p itself.
    RunSteps(runner, {
        {"var p = new Point(3, 4)", "(x=3, y=4)", ""},
        {"p.length", "5", ""},
        {"p.normalize(10)", "null", ""},
        {"p", "(x=6, y=8)", ""},
        {"var z = new Point(0, 0)", "(x=0, y=0)", ""},
        {"z.normalize(10)", "null", ""},
        {"z", "(x=0, y=0)", ""},
        {"p.interpolate(new Point(10, 0), new Point(0, 0), 0.25)", "(x=2.5, y=0)", ""},
        {"p.polar(2, 0)", "(x=2, y=0)", ""},
        {"p.add(new Point(1, 1))", "(x=7, y=9)", ""},
        {"p.subtract(new Point(1, 1))", "(x=5, y=7)", ""},
        {"p.distance(new Point(0, 0), new Point(3, 4))", "5", ""},
        {"p.equals(new Point(6, 8))", "true", ""},
        {"p.equals(6)", "false", ""},
        {"p.offset(1, -1)", "null", ""},
        {"p.toString()", "(x=7, y=7)", ""},
        {"p.x = 2", "2", ""},
        {"p.clone()", "(x=2, y=7)", ""},
    });
}

TEST(PointValue, ErrorsOfArgumentsAndNames) {
    ScriptRunner runner;
    // A refused argument makes the method return null, but a constructor with the wrong number of
    // arguments still gives a point, at (0, 0).
    RunSteps(runner, {
        {"var p = new Point(1, 2)", "(x=1, y=2)", ""},
        {"p.add(5)", "null", "Argument 0 of type Number cannot be converted into a Point"},
        {"new Point(1)", "(x=0, y=0)", "'Point' class constructor was given 1 arguments when 2 were expected."},
    });
}

TEST(PointValue, DestroyedAtZeroNotPooled) {
    CreateSharedUnits();
    RegisterAllLayers();
    CPoint* point = NewPointUnit(1, 2);
    EXPECT_TRUE(point->IsDeletedAtZero());
    EXPECT_TRUE(point->IsPoint());
    // No pool exists for this type, in keeping with a point being deleted once its last reference
    // goes.
    EXPECT_EQ(UnitPool(kTypePoint), nullptr);
    AddReference(point);
    ReleaseReference(point);  // destroyed; the sanitizer and valgrind runs catch a leak or a re-use
    CUnit* copy = FindPrototypeByName("Point")->Clone(1);
    EXPECT_STREQ(copy->GetClassName(), "Point");
    // The clone was never counted, so it is recycled directly.
    RecycleUnit(copy);
}

}  // namespace
