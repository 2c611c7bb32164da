// Vector2D, Vector3D, Vertex3D and Rotate3D: script forms, equality, pools and input fields.
#include "script/script_test_support.h"
#include "object/object.h"
#include "shell/startup.h"
#include "values/color_value.h"
#include "values/vector_values.h"

using namespace script_test;

namespace {

TEST(VectorValues, ScriptedConstructionPropertiesAndSet) {
    ScriptRunner runner;
    // Each step gives the script, its result as text and the expected error. Steps share
    // variables, so their order matters. Texture coordinates are held within bounds, so 0 and 1
    // become 0.01 and 0.99 while 0.5 stays. An order name is accepted in either case and stored in
    // lower case; an unknown one leaves the order alone, though the assignment still yields the
    // text 'abc'.
    RunSteps(runner, {
        {"var v = new Vector2D(1.5, -2)", "(x=1.5, y=-2)", ""},
        {"v.set(3, 4)", "null", ""},
        {"v.y", "4", ""},
        {"var w = new Vector3D(1, 2, 3)", "(x=1, y=2, z=3)", ""},
        {"w.z = 7", "7", ""},
        {"w", "(x=1, y=2, z=7)", ""},
        {"var t = new Vertex3D(0, 0, 0, 0, 1)", "(x=0, y=0, z=0, u=0.01, v=0.99)", ""},
        {"t.set(1, 2, 3, 0.5, 0.5)", "null", ""},
        {"t.u", "0.5", ""},
        {"var r = new Rotate3D(10, 20, 30)", "(x=10, y=20, z=30)", ""},
        {"r.order", "xyz", ""},
        {"r.order = 'ZYX'", "ZYX", ""},
        {"r.order", "zyx", ""},
        {"r.order = 'abc'", "abc", ""},
        {"r.order", "zyx", ""},
        {"new Rotate3D()", "(x=0, y=0, z=0)",
         "'Rotate3D' class constructor was given 0 arguments when 3 were expected."},
        {"v.set(1)", "null", "Method 'set (x, y)' was given 1 parameters when 2 were expected"},
    });
}

TEST(VectorValues, EqualityFollowsTheTypeId) {
    CreateSharedUnits();
    RegisterAllLayers();
    CVector3D* vector = NewVector3DUnit(1, 2, 3);
    CVertex3D* vertex = NewVertex3DUnit(1, 2, 3);
    CVertex3D* other = NewVertex3DUnit(1, 2, 3);
    CVector2D* flat = NewVector2DUnit(1, 2);
    CUnit* units[] = {vector, vertex, other, flat};
    for (CUnit* unit : units) AddReference(unit);
    // Equals is one-sided: a vertex accepts a plain vector with the same coordinates, but the
    // vector does not accept the vertex, and two vertices with equal coordinates differ.
    EXPECT_TRUE(vertex->Equals(vector));
    EXPECT_FALSE(vector->Equals(vertex));
    EXPECT_FALSE(vertex->Equals(other));
    CVector2D* same = NewVector2DUnit(1, 2);
    EXPECT_TRUE(flat->Equals(same));
    // This unit never got a reference, so it is recycled directly; the four in the array are
    // released at the end.
    RecycleUnit(same);
    EXPECT_FALSE(flat->Equals(vector));
    EXPECT_TRUE(vertex->IsVector3D() && vertex->IsVertex3D() && !vector->IsVertex3D());
    for (CUnit* unit : units) ReleaseReference(unit);
}

TEST(VectorValues, PooledLastInFirstOutWithTheEmptyValue) {
    CreateSharedUnits();
    RegisterAllLayers();
    CVertex3D* vertex = NewVertex3DUnit(1, 2, 3);
    // Sets members that the factory arguments do not cover, so the checks after reuse show whether
    // the pool round trip cleared them.
    vertex->flags = 3;
    vertex->normal[2] = 1;
    AddReference(vertex);
    ReleaseReference(vertex);
    CVertex3D* again = NewVertex3DUnit(4, 5, 6);
    EXPECT_EQ(again, vertex);
    EXPECT_EQ(again->refCount, 0);
    EXPECT_EQ(again->flags, 0);
    EXPECT_EQ(again->normal[2], 0);
    // A copy keeps the normal and texture coordinates, not the flags.
    again->normal[1] = 0.5f;
    again->u = 0.25f;
    again->flags = 1;
    // Clone returns the base type, and the cast is needed to reach the members that belong to
    // vertices.
    CVertex3D* copy = static_cast<CVertex3D*>(again->Clone(1));
    EXPECT_EQ(copy->normal[1], 0.5f);
    EXPECT_EQ(copy->u, 0.25f);
    EXPECT_EQ(copy->flags, 0);
    RecycleUnit(copy);
    RecycleUnit(again);
    CRotate3D* rotation = NewRotate3DUnit(1, 2, 3, 5);
    CRotate3D* rotationCopy = static_cast<CRotate3D*>(rotation->Clone(1));
    // An order of 5 survives the copy, whereas a vertex's flags do not.
    EXPECT_EQ(rotationCopy->order, 5);
    RecycleUnit(rotationCopy);
    RecycleUnit(rotation);
}

TEST(VectorValues, InputFieldsAndMissingProperties) {
    CreateSharedUnits();
    RegisterAllLayers();
    CString page;
    CUnit* vector = NewVector2DUnit(0, 0);
    vector->AppendInputField(page, "pos");
    EXPECT_STREQ(page.data,
                 "<font size=-2><input type=text size=6 name=\"pos.x\"><input type=text size=6 name=\"pos.y\"></font>");
    // Empties the page, since AppendInputField adds to what is already there.
    page.SetLength(0);
    CUnit* vertex = NewVertex3DUnit(0, 0, 0);
    vertex->AppendInputField(page, "p");
    EXPECT_NE(strstr(page.data, "name=\"p.z\"><input type=text size=6 name=\"p.u\"><input type=text size=6 name=\"p.v\"></font>"),
              nullptr);
    // The lookup's result is recycled inside the lambda, so both calls are covered by the capture.
    // The captured text ends with a newline.
    std::string errors = CaptureErrors([&] { RecycleUnit(vector->GetProperty("w", nullptr)); });
    EXPECT_EQ(errors, "'w' is not a property of Vector2D:'Vector2D'\n");
    RecycleUnit(vector);
    RecycleUnit(vertex);
}

TEST(VectorValues, LinearMix) {
    CreateSharedUnits();
    CRotate3D a, b, mixed;
    a.Set(0, 10, 20, 1);
    b.Set(10, 20, 40, 4);
    mixed.order = 2;
    // A factor above 1 runs past the second state: x is 0 + 10 * 1.5 = 15 and z is 20 + 20 * 1.5 =
    // 50. The order is not mixed but stays the target's own 2.
    mixed.Interpolate(a, b, 1.5);
    EXPECT_EQ(mixed.x, 15);
    EXPECT_EQ(mixed.z, 50);
    EXPECT_EQ(mixed.order, 2);
    CVertex3D from, to, vertex;
    to.x = 4;
    to.u = 1;
    vertex.flags = 2;
    // Relies on a new vertex starting at zero: x is 4 * 0.25 = 1 and u is 1 * 0.25. The flags keep
    // their 2.
    vertex.Interpolate(from, to, 0.25);
    EXPECT_EQ(vertex.x, 1);
    EXPECT_EQ(vertex.u, 0.25f);
    EXPECT_EQ(vertex.flags, 2);
}

}  // namespace

namespace {

// Tweening an object between two states mixes its vector and colour properties.
TEST(VectorValues, ObjectStatesMixTheirValues) {
    CreateSharedUnits();
    RegisterAllLayers();
    // Builds one state with three properties. y is twice x, so a mix-up of the two coordinates
    // would show in the result.
    auto make = [](double x, uint8_t red, int32_t order) {
        CObject* object = new CObject(0);
        AddReference(object);
        const struct {
            const char* name;
            CUnit* value;
        } values[] = {{"pos", NewVector2DUnit(x, 2 * x)}, {"tint", NewColorUnit(red, 0, 0, 9)},
                      {"turn", NewRotate3DUnit(x, 0, 0, order)}};
        for (const auto& v : values) {
            // The value is held while SetProperty runs and let go afterwards, which leaves the
            // object's property as its holder.
            AddReference(v.value);
            object->SetProperty(v.name, v.value, 0, nullptr);
            ReleaseReference(v.value);
        }
        return object;
    };
    CObject* from = make(0, 0, 1);
    CObject* to = make(10, 255, 2);
    CObject* now = make(0, 0, 3);
    now->Interpolate(from, to, 0.5, 0);
    EXPECT_STREQ(now->PropertyValue(now->FindProperty("pos"))->AsText(nullptr), "(x=5, y=10)");
    CColorValue* tint = static_cast<CColorValue*>(now->PropertyValue(now->FindProperty("tint")));
    // Halfway from 0 to 255 is 127.5, and the colour channel drops the fraction.
    EXPECT_EQ(tint->red, 127);
    EXPECT_EQ(tint->alpha, 9);
    CRotate3D* turn = static_cast<CRotate3D*>(now->PropertyValue(now->FindProperty("turn")));
    EXPECT_EQ(turn->x, 5);
    // Neither 1 nor 2 from the two states: the object being changed keeps its own order.
    EXPECT_EQ(turn->order, 3);
    for (CObject* object : {from, to, now}) ReleaseReference(object);
}

}  // namespace
