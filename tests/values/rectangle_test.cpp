// The Rectangle value: construction, properties, text form and methods.
#include "script/script_test_support.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "shell/startup.h"
#include "values/rectangle_value.h"

using namespace script_test;

namespace {

TEST(RectangleValue, ScriptedPropertiesAndText) {
    ScriptRunner runner;
    // The constructor cuts the fractions before it adds: right is 1 + 10 = 11, where 1.7 + 10.5
    // would have given 12. Setting x moves the left edge only, so the width shrinks to 10 - 5 = 5.
    // topLeft works the same way and leaves the bottom right corner at (10, 10). A topLeft that is
    // no Point changes nothing, though the assignment still yields 7.
    RunSteps(runner, {
        {"var r = new Rectangle(1.7, 2.9, 10.5, 20.2)", "(x=1, y=2, w=10, h=20)", ""},
        {"r.right", "11", ""},
        {"r.bottom", "22", ""},
        {"var s = new Rectangle(0, 0, 10, 10)", "(x=0, y=0, w=10, h=10)", ""},
        {"s.x = 5", "5", ""},
        {"s.width", "5", ""},
        {"s.topLeft = new Point(3, 4)", "(x=3, y=4)", ""},
        {"s", "(x=3, y=4, w=7, h=6)", ""},
        {"s.bottomRight", "(x=10, y=10)", ""},
        {"s.height = 2", "2", ""},
        {"s.yMax", "6", ""},
        {"s.topLeft = 7", "7", ""},
        {"s.left", "3", ""},
    });
}

TEST(RectangleValue, Methods) {
    ScriptRunner runner;
    // The right edge lies outside for contains (10 is out), yet rectangles that only touch at a
    // corner do intersect. inflate(1, 2) grows both sides: x = 0 - 1, w = 10 + 2, y = 0 - 2, h =
    // 10 + 4. The two offsets then add up to x = -1 + 1 + 1 = 1 and y = -2 + 2 + 1 = 1. A
    // rectangle of width 0 does not count as empty.
    RunSteps(runner, {
        {"var r = new Rectangle(0, 0, 10, 10)", "(x=0, y=0, w=10, h=10)", ""},
        {"r.contains(10, 5)", "false", ""},
        {"r.contains(0, 9.5)", "true", ""},
        {"r.containsRect(r)", "true", ""},
        {"r.containsPoint(new Point(5, 5))", "true", ""},
        {"r.intersects(new Rectangle(10, 10, 5, 5))", "true", ""},
        {"r.intersection(new Rectangle(5, 5, 10, 10))", "(x=5, y=5, w=5, h=5)", ""},
        {"r.intersection(new Rectangle(20, 20, 1, 1))", "(x=0, y=0, w=0, h=0)", ""},
        {"r.union(new Rectangle(20, 20, 5, 5))", "(x=0, y=0, w=25, h=25)", ""},
        {"r.equals(new Rectangle(0, 0, 10, 10))", "true", ""},
        {"r.inflate(1, 2)", "null", ""},
        {"r", "(x=-1, y=-2, w=12, h=14)", ""},
        {"r.offsetPoint(new Point(1, 2))", "null", ""},
        {"r.offset(1, 1)", "null", ""},
        {"r.toString()", "(x=1, y=1, w=12, h=14)", ""},
        {"r.isEmpty()", "false", ""},
        {"r.setEmpty()", "null", ""},
        {"r.isEmpty()", "true", ""},
        {"new Rectangle(5, 5, 0, 3).isEmpty()", "false", ""},
        {"r.union(5)", "null", "Argument 0 of type Number cannot be converted into a Rectangle"},
    });
}

TEST(RectangleValue, FreshRectangleIsTheUnionIdentity) {
    CreateSharedUnits();
    RegisterAllLayers();
    CRectangle* fresh = NewRectangleUnit();
    CRectangle* other = NewRectangleUnitFromRect(1, 2, 3, 4);
    {
        CMethodCall none(nullptr);
        CUnit* empty = DispatchMethod(fresh, "isEmpty", none);
        // The fresh value has its edges the wrong way round, left far above right, yet isEmpty
        // answers false for it.
        EXPECT_STREQ(empty->AsText(nullptr), "false");
        RecycleUnit(empty);
        CMethodCall call(nullptr);
        call.AddArgument(other);
        CUnit* both = DispatchMethod(fresh, "union", call);
        // With left at a huge positive and right at a huge negative value, the smaller left and
        // the larger right are those of the other rectangle, so the union equals it.
        EXPECT_TRUE(both->Equals(other));
        RecycleUnit(both);
    }
    // Recycled, a rectangle comes back with the empty value.
    fresh->bounds = {0, 0, 1, 1};
    RecycleUnit(fresh);
    CRectangle* again = NewRectangleUnit();
    // Getting the same object back shows that the values below were reset by recycling and are not
    // those of a newly made unit.
    EXPECT_EQ(again, fresh);
    EXPECT_GT(again->bounds.left, 1e38f);
    EXPECT_LT(again->bounds.right, -1e38f);
    CString page;
    again->AppendInputField(page, "r");
    // The prefix and a dot go before each edge name, in the order left, top, right, bottom.
    EXPECT_STREQ(page.data, "<font size=-2><input type=text size=6 name=\"r.left\"><input type=text size=6 "
                            "name=\"r.top\"><input type=text size=6 name=\"r.right\"><input type=text size=6 "
                            "name=\"r.bottom\"></font>");
    RecycleUnit(again);
}

}  // namespace
