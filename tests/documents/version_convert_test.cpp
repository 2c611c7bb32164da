/*
 * Exercises the conversion that properties from older project files go through: a property may be
 * renamed, dropped, scaled from percent or split into separate numbers, depending on the version,
 * the object and the name. Two tests hand values made in memory straight to ConvertLoadedProperty
 * and look at the resulting name and at the numbers left on the object. The others load a fixture
 * chosen by its version number into a project with no declared properties and inspect what
 * arrived. An ErrorSink gathers the messages of a load and keeps them until cleared, so a
 * comparison of its whole list needs a Clear before the load. Loaded projects belong to the test
 * and are destroyed at the end of each block.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "documents_support.h"
#include "object/object_names.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/type_registry.h"
#include "object/version_convert.h"
#include "support/error_sink.h"
#include "values/value_units.h"
#include "values/vector_values.h"

namespace {

// A two-dimensional vector value as the conversions see one.
class TestVector : public CUnit {
public:
    double x = 0;
    double y = 0;
    // The tests make these as locals, so they must not be given to RecycleUnit or DestroyUnit as
    // the units from NewNumberUnit and NewObjectOf are.
    TestVector(double ax, double ay) : x(ax), y(ay) { refCount = -1; }
    const CUnitClass& Class() const override {
        // One descriptor serves all instances and is built on the first call. Its class name and
        // capability flags are what present the value as a two-dimensional vector.
        static const CUnitClass kClass{22,       "Vector2D", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                       kCapVector2D | kCapValueType, kDefaultDisplayColor, nullptr, nullptr};
        return kClass;
    }
    CUnit* GetProperty(const char* name, CScriptContext*) override {
        // A name other than "x" yields y. The unit is new on each call, so changing it does not
        // change the vector.
        return NewNumberUnit(std::strcmp(name, "x") == 0 ? x : y);
    }
    // Writes into the members themselves, which lets a test see a conversion that scales the
    // vector in place: x is 1 before the call and 100 after it. The value is dereferenced at once
    // and so must not be null.
    int32_t SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext*) override {
        (std::strcmp(name, "x") == 0 ? x : y) = value->AsNumber(nullptr);
        return 0;
    }
};

// SetUp runs before each test of this fixture, so window positions start switched off and
// "window_rect" is dropped unless a test turns them on.
struct ConvertTest : ::testing::Test {
    void SetUp() override {
        EnsureDocumentsSetup();
        SetWindowPositionsEnabled(false);
    }
};

// Runs one property through the conversions; the name it is set under, or "" when not set.
std::string Convert(CObject* o, const char* name, CUnit* value, uint32_t version) {
    // The converter renames through this local string, which is read after the call has returned.
    // An empty result covers both a dropped property and one that was replaced by separate
    // numbers, so the tests check those numbers on the object.
    CString n(name);
    return ConvertLoadedProperty(o, n, value, version) ? std::string(n.data) : std::string();
}

// Version 20070115 gives the file documents/v20070115.project below the fixtures folder.
std::string FixturePath(uint32_t version) {
    return std::string(VORP_FIXTURES_DIR) + "/documents/v" + std::to_string(version) + ".project";
}

// A project record with nothing declared, so that every property a fixture holds is the file's own
// (a real project declares its settings and the element's properties).
constexpr int32_t kProjectRow = 50;
class BareProject final : public CArray {
public:
    // The chain is built from the same row that Class() reports, so the two have to be changed
    // together.
    BareProject() : CArray(true) { AddStandInChain(this, kProjectRow); }
    const CUnitClass& Class() const override { return StandInClassOfRow(kProjectRow); }
};

// Returns the project even when the load fails, with a test failure recorded; the caller owns it
// and ends with DestroyUnit. EXPECT is used because an ASSERT macro cannot return from a function
// with a result. The sink is read here for the failure message alone, so the caller must have
// created it before the load.
CArray* LoadFixture(uint32_t version, ErrorSink& sink) {
    CArray* project = new BareProject;
    EXPECT_TRUE(project->LoadFile(FixturePath(version).c_str())) << version << ": " << sink.Last();
    return project;
}

// The cast is unchecked and the index must exist, which is why the tests assert Count() before
// they reach for items.
CObject* Item(CArray* a, int32_t i) { return static_cast<CObject*>(a->ItemAt(i)); }

// The value stored under the name, or null when the object has no such property.
CUnit* Stored(CObject* o, const char* name) {
    // Zero is a valid position, so just a negative result means not found. The value stays with
    // the object: it must not be recycled by the caller and is gone once the object is destroyed.
    int32_t i = o->FindProperty(name);
    return i < 0 ? nullptr : o->PropertyValue(i);
}

CObject* StoredObject(CObject* o, const char* name) {
    CUnit* u = Stored(o, name);
    // Records a failure but carries on and returns null, so a caller has to assert on the pointer
    // before using it.
    EXPECT_TRUE(u != nullptr && u->IsObject()) << name;
    return u != nullptr && u->IsObject() ? static_cast<CObject*>(u) : nullptr;
}

// "x,y" of a stored Vector2D, "x,y,z" of a Vector3D or Vertex3D, "x,y,z" of a Rotate3D, or a note of
// what was found instead.
std::string VectorText(CObject* o, const char* name) {
    CUnit* u = Stored(o, name);
    if (u == nullptr) return "missing";
    char text[128];
    // The class name is compared before each cast, since the static_cast itself checks nothing.
    if (std::strcmp(u->GetClassName(), "Vector2D") == 0) {
        auto* v = static_cast<CVector2D*>(u);
        // The %g format drops trailing zeros and keeps six significant digits, so 100 prints as
        // "100", and small rounding differences do not show in the expected texts.
        std::snprintf(text, sizeof text, "%g,%g", v->x, v->y);
    } else if (std::strcmp(u->GetClassName(), "Vector3D") == 0 || std::strcmp(u->GetClassName(), "Vertex3D") == 0) {
        // A Vertex3D is read here as its three coordinates. Its texture coordinates and flags are
        // left out of the text, and the tests that need them read the fields directly.
        auto* v = static_cast<CVector3D*>(u);
        std::snprintf(text, sizeof text, "%g,%g,%g", v->x, v->y, v->z);
    } else if (std::strcmp(u->GetClassName(), "Rotate3D") == 0) {
        auto* v = static_cast<CRotate3D*>(u);
        std::snprintf(text, sizeof text, "%g,%g,%g", v->x, v->y, v->z);
    } else {
        // Naming the class found makes a mismatch readable in the failure message, where an empty
        // text would not tell a wrong type from a wrong value.
        return std::string("a ") + u->GetClassName();
    }
    return text;
}

struct NumberCase {
    const char* name;
    double value;
};

void ExpectNumbers(CObject* o, std::initializer_list<NumberCase> cases) {
    for (const NumberCase& c : cases) {
        // Tells a missing property from one that holds 0. A failed ASSERT leaves this helper and
        // skips its remaining cases, but the calling test goes on.
        ASSERT_TRUE(o->HasProperty(c.name)) << o->GetName() << "." << c.name;
        // Compared as floats, so a value kept in single precision still matches a double literal
        // such as 0.8.
        EXPECT_FLOAT_EQ(o->GetNumberProperty(c.name), c.value) << o->GetName() << "." << c.name;
    }
}

void ExpectAbsent(CObject* o, std::initializer_list<const char*> names) {
    for (const char* name : names) EXPECT_FALSE(o->HasProperty(name)) << o->GetName() << "." << name;
}

}  // namespace

TEST_F(ConvertTest, PercentScaleAndSplitIntoNumbers) {
    CArray* image = NewArrayOf("Image");
    TestVector scale(1, 1);
    // The name comes back unchanged, yet two things have happened: the vector itself went from 1
    // to 100 percent, and scaleX and scaleY were set to 100 / 100 = 1.
    EXPECT_EQ(Convert(image, "scale", &scale, 20030212), "scale");
    EXPECT_DOUBLE_EQ(scale.x, 100);  // percent of the first releases
    EXPECT_DOUBLE_EQ(image->GetNumberProperty("scaleX"), 1);
    EXPECT_DOUBLE_EQ(image->GetNumberProperty("scaleY"), 1);

    TestVector velocity(3, 4);
    // An empty name here does not mean the value is lost: velocity is replaced by two numbers.
    // From version 20070601 the same vector is kept whole under its own name.
    EXPECT_EQ(Convert(image, "velocity", &velocity, 20070115), "");
    EXPECT_DOUBLE_EQ(image->GetNumberProperty("velocity_x"), 3);
    EXPECT_DOUBLE_EQ(image->GetNumberProperty("velocity_y"), 4);
    TestVector later(3, 4);
    EXPECT_EQ(Convert(image, "velocity", &later, 20070601), "velocity");

    TestVector position(10, 20);
    // Unlike velocity, position is kept as a vector on an image and also copied into x and y.
    EXPECT_EQ(Convert(image, "position", &position, 20070101), "position");
    EXPECT_DOUBLE_EQ(image->GetNumberProperty("x"), 10);
    EXPECT_DOUBLE_EQ(image->GetNumberProperty("y"), 20);
    TestVector limit(5, 6);
    // Renamed and split in one step: velocity_limit turns into maximum_velocity_x and
    // maximum_velocity_y.
    EXPECT_EQ(Convert(image, "velocity_limit", &limit, 20070115), "");
    EXPECT_DOUBLE_EQ(image->GetNumberProperty("maximum_velocity_y"), 6);

    CObject* effect = NewObjectOf("Effect");
    TestVector move(7, 8);
    // On an effect the position is not kept beside its numbers, and they are called position_x and
    // position_y where an image has x and y.
    EXPECT_EQ(Convert(effect, "position", &move, 20070115), "");
    EXPECT_DOUBLE_EQ(effect->GetNumberProperty("position_x"), 7);
    CUnit* text = NewStringUnit("position.x");
    // The text of an effect's "property" names another property, so it has to follow the split:
    // the dot in "position.x" becomes an underscore, in place, to match the number position_x.
    EXPECT_EQ(Convert(effect, "property", text, 20070101), "property");
    EXPECT_STREQ(text->AsText(nullptr), "position_x");
    RecycleUnit(text);

    CObject* gradient = NewObjectOf("Gradient");
    TestVector offset(2, 3);
    EXPECT_EQ(Convert(gradient, "offset", &offset, 20070115), "");
    EXPECT_DOUBLE_EQ(gradient->GetNumberProperty("offset_y"), 3);
    CObject* transform = NewObjectOf("Object");
    // The object is a plain Object, and its name is what sets it apart as a transform, so the name
    // must be given before the conversion runs.
    transform->SetName("Transform 2", 0);
    TestVector sheer(4, 5);
    EXPECT_EQ(Convert(transform, "sheer", &sheer, 20070115), "");
    EXPECT_DOUBLE_EQ(transform->GetNumberProperty("sheer_x"), 4);
    // A braced list in a range-for needs a single element type. The cast turns the CArray pointer
    // into the CObject pointer that the others already are.
    for (CObject* o : {static_cast<CObject*>(image), effect, gradient, transform}) DestroyUnit(o);
}

TEST_F(ConvertTest, RenamesAndDrops) {
    CObject* bitmap = NewObjectOf("Bitmap");
    CObject* plain = NewObjectOf("Object");
    CObject* project = NewObjectOf("Project");
    CObject* button = NewObjectOf("Button");
    CObject* model = NewObjectOf("Model");
    // One number is passed in all the rows and recycled once after them, so no conversion listed
    // here may take it over or free it.
    CUnit* n = NewNumberUnit(1);
    struct Case {
        CObject* object;
        const char* name;
        uint32_t version;
        const char* expected;
    };
    // Rows come in pairs that pin down a rule. Some change the version across a limit: "draggable"
    // is renamed at 20061231 and kept at 20070101, "stage" is dropped at 20071022 and kept at
    // 20071023. Others change the object: "width" is renamed on a bitmap but not on a plain
    // object, and "selection" is dropped on a button alone.
    const Case cases[] = {
        {bitmap, "width", 20021024, "bitmap_width"}, {plain, "width", 20021024, "width"},
        {plain, "_rotation", 20021024, "rotation"},  {plain, "angle", 20021024, "rotation"},
        {plain, "trans_index", 20030212, "trans_index"}, {plain, "mouse_drag_event", 20060505, "on_drag_over"},
        {plain, "draggable", 20061231, "drag_enable"}, {plain, "draggable", 20070101, "draggable"},
        {plain, "scrollbars", 20060606, ""},         {button, "selection", 20060606, ""},
        {plain, "selection", 20060606, "selection"}, {plain, "window_rect", 20060606, ""},
        {project, "sound_compression", 20070101, "swf_sound_compression"},
        {plain, "sound_compression", 20070101, "sound_compression"},
        {model, "velocity", 20070115, "velocity3D"}, {model, "angular_velocity", 20070115, "angular_velocity3D"},
        {plain, "stage", 20071022, ""},              {plain, "stage", 20071023, "stage"},
        {plain, "filters", 20071112, ""},            {plain, "filters", 20071201, "filters"},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.object, c.name, n, c.version), c.expected) << c.name << " " << c.version;
    SetWindowPositionsEnabled(true);
    // Same object, name and version as the table row that expected an empty result, so the
    // difference comes from the switch alone.
    EXPECT_EQ(Convert(plain, "window_rect", n, 20060606), "window_rect");
    // SetUp resets this for tests of this fixture, but other tests in the same process would
    // otherwise inherit the changed setting.
    SetWindowPositionsEnabled(false);
    RecycleUnit(n);
    for (CObject* o : {bitmap, plain, project, button, model}) DestroyUnit(o);
}

TEST_F(ConvertTest, FilesOfTheFirstReleases) {
    ErrorSink sink;
    CArray* p = LoadFixture(20021024, sink);
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    EXPECT_FLOAT_EQ(p->GetNumberProperty("alpha"), 0.5f);  // opacity 50 % became alpha 0.5
    EXPECT_FLOAT_EQ(p->GetNumberProperty("rotation"), 30);
    EXPECT_STREQ(p->GetTextProperty("on_press"), "go");
    EXPECT_FALSE(p->HasProperty("length"));
    EXPECT_FALSE(p->HasProperty("script"));  // the old script record is passed over
    EXPECT_FLOAT_EQ(p->GetNumberProperty("transparency_index"), 3);
    EXPECT_TRUE(p->GetBooleanProperty("drag_enable"));
    EXPECT_FALSE(p->HasProperty("draggable"));
    EXPECT_FLOAT_EQ(p->GetNumberProperty("fill_alpha"), 40);  // renamed, not scaled
    ASSERT_EQ(p->Count(), 5);
    EXPECT_STREQ(Item(p, 0)->GetClassName(), "Bitmap");
    // The requested canvas size, which a Bitmap keeps with its canvas (each read makes a new value).
    for (auto [name, size] : {std::pair{"bitmap_width", 320}, {"bitmap_height", 200}}) {
        // Read through GetProperty and not Stored, because the size is not among the values that
        // the property list holds.
        CUnit* value = Item(p, 0)->GetProperty(name, nullptr);
        EXPECT_FLOAT_EQ(value->AsNumber(nullptr), size) << name;
        RecycleIfFree(value);
    }
    EXPECT_STREQ(Item(p, 1)->GetClassName(), "HTMLElement");
    EXPECT_STREQ(Item(p, 1)->GetTextProperty("init_text"), "Hi");
    EXPECT_STREQ(Item(p, 2)->GetClassName(), "Image");
    // The third item, at index 2, has tag 3, and with five items the next tag to hand out is 6,
    // which fits tags counted from 1.
    EXPECT_EQ(p->TagAt(2), 3);
    EXPECT_STREQ(Item(p, 3)->GetClassName(), "SlideShow");
    EXPECT_STREQ(Item(p, 4)->GetClassName(), "ExplosionElement");
    EXPECT_EQ(Item(p, 4)->startPlayFlag, 1);  // taken from the start-show flag
    EXPECT_EQ(p->nextTag, 6);
    DestroyUnit(p);

    p = LoadFixture(20030212, sink);
    // Here an unknown class does not end the load: LoadFixture still expects success, the "gadget"
    // property is left out and the properties and the item checked below are read as usual.
    EXPECT_EQ(sink.Last(), "Unknown type 'Gadget' cannot be created");
    EXPECT_FALSE(p->HasProperty("scroll"));
    EXPECT_FALSE(p->HasProperty("gadget"));
    EXPECT_FLOAT_EQ(p->GetNumberProperty("trans_color"), 7);
    EXPECT_STREQ(p->GetTextProperty("on_release"), "up");
    EXPECT_STREQ(p->GetTextProperty("export_fonts_as"), "device");
    ASSERT_EQ(p->Count(), 1);
    EXPECT_STREQ(Item(p, 0)->GetClassName(), "Button");
    EXPECT_FALSE(Item(p, 0)->HasProperty("selection"));  // given up on buttons
    EXPECT_FLOAT_EQ(Item(p, 0)->GetNumberProperty("selected"), 2);
    DestroyUnit(p);
}

TEST_F(ConvertTest, FilesOf2007) {
    ErrorSink sink;
    CArray* p = LoadFixture(20070101, sink);
    EXPECT_TRUE(p->GetBooleanProperty("click_through"));
    EXPECT_TRUE(p->HasProperty("sprite"));
    EXPECT_FLOAT_EQ(p->GetNumberProperty("alpha"), 0.8f);
    EXPECT_TRUE(p->GetBooleanProperty("draggable"));  // renamed only in older files
    ASSERT_EQ(p->Count(), 4);
    EXPECT_STREQ(Item(p, 0)->GetClassName(), "CheckButton");
    EXPECT_STREQ(Item(p, 1)->GetClassName(), "MouseElement");
    EXPECT_STREQ(Item(p, 2)->GetClassName(), "Effect");
    // The same rewriting as in the direct test, this time reached through a real load.
    EXPECT_STREQ(Item(p, 2)->GetTextProperty("property"), "position_x");
    EXPECT_STREQ(Item(p, 3)->GetClassName(), "TextElement");
    // The identity stays 0 for this version, while the 20070115 fixture below brings a value of
    // its own.
    EXPECT_EQ(p->identityWords[0], 0);
    DestroyUnit(p);

    // The next check compares the complete list of messages, so one left over from the load above
    // would make it fail.
    sink.Clear();
    p = LoadFixture(20070115, sink);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Unknown type 'Title' cannot be created"});
    EXPECT_EQ(p->identityWords[0], 7);
    EXPECT_FALSE(p->HasProperty("stage"));
    EXPECT_TRUE(p->GetBooleanProperty("maximum_velocity_enable"));
    EXPECT_FLOAT_EQ(p->GetNumberProperty("maximum_angular_velocity"), 9);
    ASSERT_EQ(p->Count(), 4);
    EXPECT_STREQ(Item(p, 0)->GetClassName(), "RadioCheckButton");
    EXPECT_STREQ(Item(p, 1)->GetClassName(), "Sound");
    EXPECT_EQ(Item(p, 1)->startPlayFlag, 1);  // taken from the start-show flag
    EXPECT_STREQ(Item(p, 2)->GetClassName(), "Model");
    EXPECT_FLOAT_EQ(Item(p, 2)->GetNumberProperty("velocity3D"), 2);
    EXPECT_FLOAT_EQ(Item(p, 2)->GetNumberProperty("angular_velocity3D"), 3);
    EXPECT_FALSE(Item(p, 2)->HasProperty("velocity"));
    // The named item is still read although an unknown 'Title' was reported, which shows that the
    // reader found its place again after skipping.
    EXPECT_STREQ(Item(p, 3)->GetName(), "After");
    DestroyUnit(p);

    p = LoadFixture(20070601, sink);
    EXPECT_FALSE(p->HasProperty("filters"));
    EXPECT_FALSE(p->HasProperty("stage"));
    ASSERT_EQ(p->Count(), 2);
    EXPECT_STREQ(Item(p, 0)->GetClassName(), "AnimateFrames");
    EXPECT_STREQ(Item(p, 1)->GetClassName(), "FeaturePosition3D");
    DestroyUnit(p);

    sink.Clear();
    p = LoadFixture(20071112, sink);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Unknown type 'Animation' cannot be created"});
    EXPECT_FALSE(p->HasProperty("filters"));
    ASSERT_EQ(p->Count(), 1);
    EXPECT_EQ(Item(p, 0)->startPlayFlag, 0);
    DestroyUnit(p);

    sink.Clear();
    p = LoadFixture(20071201, sink);
    EXPECT_STREQ(p->GetTextProperty("filters"), "blur");
    EXPECT_EQ(sink.Last(), "Unknown type 'Gizmo' cannot be created");
    ASSERT_EQ(p->Count(), 1);
    // Another load that goes on past an unknown class: 'Gizmo' leaves no item behind, and the
    // named one is what remains.
    EXPECT_STREQ(Item(p, p->Count() - 1)->GetName(), "After");
    DestroyUnit(p);
}

// Vector values read from files of every version, then renamed, scaled from percent and split into
// numbers by the version they come from.
TEST_F(ConvertTest, VectorValuesOfOldFiles) {
    ErrorSink sink;
    CArray* p = LoadFixture(20021024, sink);
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    CObject* fill = StoredObject(p, "fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_STREQ(fill->GetClassName(), "Gradient");
    // A gradient takes its scale as percent in scale_x and scale_y, with no division by 100 as
    // there is for an element's scaleX. Its "angle" also keeps that name, although a plain
    // object's "angle" becomes "rotation" in this version.
    ExpectNumbers(fill, {{"scale_x", 100}, {"scale_y", 200}, {"offset_x", 5}, {"offset_y", 6}, {"angle", 45}});
    ExpectAbsent(fill, {"scale", "offset", "rotation"});
    EXPECT_EQ(VectorText(p, "spin"), "0,45,0");  // one axis and its angle
    ASSERT_EQ(p->Count(), 5);
    CObject* picture = Item(p, 0);
    EXPECT_EQ(VectorText(picture, "position"), "10,20");
    ExpectNumbers(picture, {{"x", 10}, {"y", 20}});
    CObject* caption = Item(p, 1);
    EXPECT_EQ(VectorText(caption, "scale"), "1,1,1");  // only two-dimensional vectors are percent
    // An element's own defaults: the three-dimensional vector is not split into them.
    ExpectNumbers(caption, {{"scaleX", 1}, {"scaleY", 1}});
    CObject* menu = Item(p, 2);
    EXPECT_EQ(VectorText(menu, "scale"), "100,100");
    EXPECT_EQ(VectorText(menu, "sheer"), "50,25");
    // Scale and sheer are divided by 100 on the way into the numbers, so a sheer of 50,25 gives
    // 0.5 and 0.25. Velocity is copied as it is, and its vector is removed.
    ExpectNumbers(menu, {{"scaleX", 1}, {"scaleY", 1}, {"sheerX", 0.5}, {"sheerY", 0.25},
                         {"velocity_x", 3}, {"velocity_y", 4}});
    ExpectAbsent(menu, {"velocity"});
    EXPECT_EQ(VectorText(menu, "offset"), "2,3");  // not a percent value
    DestroyUnit(p);

    p = LoadFixture(20030212, sink);
    CObject* icon = StoredObject(p, "icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(VectorText(icon, "scale"), "100,100");
    ExpectNumbers(icon, {{"scaleX", 1}, {"scaleY", 1}});
    CObject* mover = StoredObject(p, "mover");
    ASSERT_NE(mover, nullptr);
    ExpectNumbers(mover, {{"scale_x", 100}, {"scale_y", 200}, {"position_x", 7}, {"position_y", 8}});
    ExpectAbsent(mover, {"scale", "position"});
    CObject* turn = StoredObject(p, "turn");
    ASSERT_NE(turn, nullptr);
    // The names with an underscore keep percent: sheer_x is 50 here, where an element with the
    // same sheer has a sheerX of 0.5.
    ExpectNumbers(turn, {{"sheer_x", 50}, {"sheer_y", 25}, {"scale_x", 300}, {"scale_y", 400}});
    ExpectAbsent(turn, {"sheer", "scale"});
    EXPECT_EQ(VectorText(p, "spin"), "0,0,90");
    DestroyUnit(p);

    p = LoadFixture(20070101, sink);
    EXPECT_EQ(VectorText(p, "scale"), "50,200");  // no longer percent
    // The vector is no longer scaled up while loading, but it is still divided for the numbers: 50
    // / 100 = 0.5 and 200 / 100 = 2.
    ExpectNumbers(p, {{"scaleX", 0.5}, {"scaleY", 2}});
    ASSERT_EQ(p->Count(), 4);
    // The pointer still refers to an object of the project destroyed above, so it has to be set
    // again before use. The same goes for fill, ball and corner further down.
    mover = Item(p, 2);
    ExpectNumbers(mover, {{"position_x", 7}, {"position_y", 8}, {"velocity_x", 1}, {"velocity_y", 2},
                          {"sheer_x", 3}, {"sheer_y", 4}});
    ExpectAbsent(mover, {"position", "velocity", "sheer"});
    EXPECT_EQ(VectorText(Item(p, 3), "center"), "5,6");
    // The centre is kept as a vector and copied without the division by 100 that scale gets.
    ExpectNumbers(Item(p, 3), {{"centerX", 5}, {"centerY", 6}});
    DestroyUnit(p);

    sink.Clear();
    p = LoadFixture(20070115, sink);
    CObject* ball = StoredObject(p, "ball");
    ASSERT_NE(ball, nullptr);
    ExpectNumbers(ball, {{"velocity_x", 3}, {"velocity_y", 4}, {"acceleration_x", 1}, {"acceleration_y", 2},
                         {"relative_acceleration_x", 5}, {"relative_acceleration_y", 6},
                         {"maximum_velocity_x", 7}, {"maximum_velocity_y", 8}, {"scale_rate_x", 0.5},
                         {"scale_rate_y", 0.25}, {"friction_x", 0.75}, {"friction_y", 0.125},
                         {"sheerX", 0.5}, {"sheerY", 0.25}, {"alpha", 0.8}});
    ExpectAbsent(ball, {"velocity", "acceleration", "relative_acceleration", "velocity_limit", "scale_rate",
                        "friction"});
    // Sheer is missing from the absent names above because it stays as a percent vector next to
    // its numbers, 50 / 100 = 0.5 and 25 / 100 = 0.25.
    EXPECT_EQ(VectorText(ball, "sheer"), "50,25");
    fill = StoredObject(p, "fill");
    ASSERT_NE(fill, nullptr);
    // These gradient scales are small factors and not hundreds: a file of this version is past the
    // step that multiplies by 100.
    ExpectNumbers(fill, {{"scale_x", 2}, {"scale_y", 3}, {"offset_x", 4}, {"offset_y", 5}});
    ExpectAbsent(fill, {"scale", "offset"});
    DestroyUnit(p);

    p = LoadFixture(20070601, sink);
    ball = StoredObject(p, "ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(VectorText(ball, "velocity"), "3,4");
    EXPECT_EQ(VectorText(ball, "scale"), "1,1");
    EXPECT_EQ(VectorText(ball, "position"), "10,20");
    // An element's own defaults: the vectors of newer files are not split into them.
    ExpectNumbers(ball, {{"velocity_x", 0}, {"scaleX", 1}, {"x", 0}});
    EXPECT_EQ(VectorText(p, "corner"), "1,2,3");
    auto* corner = static_cast<CVertex3D*>(Stored(p, "corner"));
    EXPECT_FLOAT_EQ(corner->u, 0.25f);  // texture coordinates without a flag word
    EXPECT_FLOAT_EQ(corner->v, 0.75f);
    DestroyUnit(p);

    sink.Clear();
    p = LoadFixture(20071112, sink);
    EXPECT_EQ(VectorText(p, "center"), "5,6");
    // The project declares no properties, so a centerX could only come from a split. On an element
    // such as the ball above, the defaults exist anyway and just their values can be tested.
    ExpectAbsent(p, {"centerX", "centerY"});
    DestroyUnit(p);

    sink.Clear();
    p = LoadFixture(20071201, sink);
    EXPECT_EQ(VectorText(p, "scale"), "1,1");
    ExpectAbsent(p, {"scaleX", "scaleY"});
    corner = static_cast<CVertex3D*>(Stored(p, "corner"));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(VectorText(p, "corner"), "1,2,3");
    // The comparison is exact and not a bit test, so a further flag on the vertex would fail too.
    EXPECT_EQ(corner->flags, CVertex3D::kFlagTexture);
    EXPECT_FLOAT_EQ(corner->u, 0.25f);
    EXPECT_FLOAT_EQ(corner->v, 0.75f);
    DestroyUnit(p);
}

// Files of the first releases carry no record lengths: a value or an item of an unknown class ends
// the load, and what was read before it stays.
TEST_F(ConvertTest, UnknownClassEndsTheLoadOfTheFirstReleases) {
    ErrorSink sink;
    CArray* p = new BareProject;
    std::string path = std::string(VORP_FIXTURES_DIR) + "/documents/v20021024-unknown-value.project";
    // Called directly because LoadFixture would count the expected failure as an error.
    EXPECT_FALSE(p->LoadFile(path.c_str()));
    // The order matters: the unknown class is reported first, and then the file as a whole is
    // given up.
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Unknown type 'Gadget' cannot be created", "Corrupted file: " + path}));
    EXPECT_FLOAT_EQ(p->GetNumberProperty("alpha"), 0.5f);
    // Both the old and the new name are checked, so a property that was read after all would be
    // noticed with or without its conversion.
    ExpectAbsent(p, {"gadget", "rotation", "angle"});
    // The properties are read before the items, so a load that stops at a property value leaves no
    // items.
    EXPECT_EQ(p->Count(), 0);
    DestroyUnit(p);

    sink.Clear();
    p = new BareProject;
    path = std::string(VORP_FIXTURES_DIR) + "/documents/v20021024-unknown-item.project";
    EXPECT_FALSE(p->LoadFile(path.c_str()));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Unknown type 'Gadget' cannot be created", "Corrupted file: " + path}));
    EXPECT_FLOAT_EQ(p->GetNumberProperty("alpha"), 0.5f);
    // This load got through the properties and one item before the unknown class, and that item
    // must survive the failure.
    ASSERT_EQ(p->Count(), 1);
    EXPECT_STREQ(Item(p, 0)->GetName(), "Picture");
    DestroyUnit(p);
}
