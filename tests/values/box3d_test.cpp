// The Box3D value.
#include "script/script_test_support.h"
#include "shell/startup.h"
#include "values/box3d_value.h"
#include "values/rectangle_value.h"

using namespace script_test;

namespace {

// Checks the 3-D box in two ways: script statements run in order on one variable, each paired with
// its printed result and its error text, then direct calls compare, copy and recycle units.
TEST(Box3DValue, ConstructionSetAndMeasures) {
    ScriptRunner runner;
    // The constructor keeps 0.9 and 10.9, while set cuts them to 0 and 10. A point on the low face
    // x = 0 counts as outside.
    RunSteps(runner, {
        {"var b = new Box3D(0.9, 0, 0, 10.9, 10, 10)", "(ax=0.9, ay=0, az=0, bx=10.9, by=10, bz=10)", ""},
        {"b.set(0.9, 0, 0, 10.9, 10, 10)", "null", ""},
        {"b", "(ax=0, ay=0, az=0, bx=10, by=10, bz=10)", ""},
        {"b.set(0, 0, 0, 10, 20, 30)", "null", ""},
        {"b.width()", "10", ""},
        {"b.height()", "20", ""},
        {"b.depth()", "30", ""},
        {"b.testPoint(5, 5, 5)", "true", ""},
        {"b.testPoint(0, 5, 5)", "false", ""},
        {"b.az = -4", "-4", ""},
        {"b.az", "-4", ""},
    });
}

TEST(Box3DValue, EqualityAndPool) {
    CreateSharedUnits();
    RegisterAllLayers();
    CBounds3D bounds = {1, 2, 3, 4, 5, 6};
    CBox3D* box = NewBox3DUnit(&bounds);
    CBox3D* same = static_cast<CBox3D*>(box->Clone(1));
    CRectangle* rectangle = NewRectangleUnitFromRect(1, 2, 4, 5);
    EXPECT_TRUE(box->Equals(same));
    EXPECT_FALSE(box->Equals(rectangle));
    EXPECT_TRUE(box->IsCopiedWithProperties());
    RecycleUnit(rectangle);
    RecycleUnit(same);
    // The clone was recycled last, so it is handed out first, and its old maxZ of 6 must be
    // cleared.
    CBox3D* again = NewBox3DUnit();
    EXPECT_EQ(again, same);
    EXPECT_EQ(again->bounds.maxZ, 0);
    RecycleUnit(again);
    RecycleUnit(box);
}

}  // namespace
