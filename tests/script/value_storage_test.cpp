/*
 * Checks that script values written to an object file come back as they were, that values without
 * a stored form are refused with a message, and that files of older versions still load. Most
 * tests hand RoundTrip a writer and a reader, and the reader has to take the items in the order
 * the writer put them. The later tests store values as properties of an object and use SetValue,
 * LoadObject and PropertyOf to fill it, load it and look inside. Units are reference counted, so a
 * test holds a reference to whatever it still needs and releases it at the end.
 */
#include <filesystem>
#include <functional>

#include "core/object_file.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "script_test_support.h"
#include "support/test_env.h"
#include "values/box3d_value.h"
#include "values/color_value.h"
#include "values/flags.h"
#include "values/rectangle_value.h"
#include "values/value_storage.h"
#include "values/vector_values.h"

using namespace script_test;

namespace {

// Writes a body with the writer, saves the file, opens it again (as a file of the given version when
// one is given) and hands it to the reader. With writtenVersion the file itself is one of that
// (older) version, as the program would have written it then.
void RoundTrip(const std::function<void(CObjectFile&)>& write, const std::function<void(CObjectFile&)>& read,
               uint32_t readAsVersion = 0, uint32_t writtenVersion = 0) {
    // Lives as long as the process, so each call gets a file of its own (v1.object, v2.object and
    // so on) and no round trip reads what another wrote.
    static int counter = 0;
    std::filesystem::create_directories(TestTempDir() + "/values");
    std::string path = TestTempDir() + "/values/v" + std::to_string(++counter) + ".object";
    CObjectFile out;
    out.SetFileName(path.c_str());
    out.InitTrailer();
    // Slot 10 of the trailer holds the version, as the check of in.Version() below confirms. It is
    // set before the writer runs, so the writer already works on a file of that version.
    if (writtenVersion) out.trailer[10] = writtenVersion;
    write(out);
    // A failed ASSERT returns from this function only: the reader is not called and the calling
    // test carries on. Tests that load an object therefore start with a null pointer and check it
    // after the call.
    ASSERT_FALSE(out.failed);
    ASSERT_TRUE(out.Finish());
    ASSERT_TRUE(out.SaveToDisk(true));
    CObjectFile in;
    ASSERT_TRUE(in.Open(path.c_str()));
    in.ReadBody();
    ASSERT_FALSE(in.failed);
    if (writtenVersion) {
        EXPECT_EQ(in.Version(), writtenVersion);
    }
    // Changed only after the file has been opened and its body read, so just the reader's loads
    // see this version. That allows versions older than the ones the file reader would open.
    if (readAsVersion) in.trailer[10] = readAsVersion;
    read(in);
    // Catches a reader that takes more than was written. One that takes too little has to show up
    // in the reader's own checks of the values.
    EXPECT_FALSE(in.Overrun());
}

class ValueStorageTest : public testing::Test {
protected:
    void SetUp() override { InitEngine(); }
};

TEST_F(ValueStorageTest, ScalarValuesRoundTrip) {
    CUnit* saved[] = {NewBooleanUnit(true), NewIntegerUnit(-7),        NewUnsignedUnit(268435455),
                      NewNumberUnit(0.1),   NewStringUnit("text \"q\""), NewCommentUnit("note"),
                      GetNullUnit(),        GetUndefinedUnit()};
    // Writer and reader both use these units, so the references are held until the round trip is
    // over.
    for (CUnit* unit : saved) AddReference(unit);
    RoundTrip(
        [&](CObjectFile& f) {
            for (CUnit* unit : saved) EXPECT_TRUE(unit->Save(f)) << unit->GetClassName();
        },
        [&](CObjectFile& f) {
            for (CUnit* unit : saved) {
                // A shared unit is loaded into itself; the others load into a clone, so that the
                // saved unit is left as the one to compare with.
                CUnit* loaded = unit->IsShared() ? unit : unit->Clone(58);
                AddReference(loaded);
                EXPECT_TRUE(loaded->Load(f)) << unit->GetClassName();
                // Numbers are stored in single precision: 0.1 comes back as the float nearest to
                // it, widened to double, and not as the double 0.1.
                if (unit->IsNumber())
                    EXPECT_EQ(loaded->AsNumber(nullptr), static_cast<double>(0.1f));
                else
                    EXPECT_STREQ(loaded->AsText(nullptr), unit->AsText(nullptr)) << unit->GetClassName();
                ReleaseReference(loaded);
            }
        });
    for (CUnit* unit : saved) ReleaseReference(unit);
}

// Strings read again and again (the labels of many elements) load as the same text; each stays its
// own through edits in place, appends, copies and recycling, and saves as it reads.
TEST_F(ValueStorageTest, RepeatedStringsStayEachUnitsOwn) {
    // Five equal strings, so that four of them can each be changed in a different way while the
    // first stays as it was loaded.
    const char* const texts[] = {"Item", "Item", "Item", "Item", "Item", "Title", "", ""};
    constexpr int kCount = sizeof texts / sizeof texts[0];
    CStringUnit* loaded[kCount];
    RoundTrip(
        [&](CObjectFile& f) {
            for (const char* text : texts) {
                CUnit* unit = NewStringUnit(text);
                AddReference(unit);
                EXPECT_TRUE(unit->Save(f));
                ReleaseReference(unit);
            }
        },
        [&](CObjectFile& f) {
            // The loop variable is a reference to the array slot, so each new unit stays in loaded
            // for the edits after the round trip.
            for (CStringUnit*& unit : loaded) {
                unit = NewStringUnit();
                AddReference(unit);
                EXPECT_TRUE(unit->Load(f));
            }
        });
    for (int i = 0; i < kCount; ++i) EXPECT_STREQ(loaded[i]->AsText(nullptr), texts[i]) << i;
    // The new character is passed as a number, its character code; put at index 0 it turns "Item"
    // into "Jtem".
    CUnit* letter = NewNumberUnit('J');
    AddReference(letter);
    loaded[1]->SetItem(0, letter, nullptr);
    ReleaseReference(letter);
    loaded[2]->AppendText("s", nullptr);
    // The copy is taken before the original is put in upper case, so it has to keep "Item" while
    // loaded[3] becomes "ITEM".
    CUnit* copy = loaded[3]->Clone(0);
    AddReference(copy);
    // Changes the text member directly, without going through a method of the unit.
    loaded[3]->text.MakeUpper();
    loaded[4]->Reset();
    // Nothing edited this unit. If the loaded strings shared one buffer that an edit could reach,
    // it would show here.
    EXPECT_STREQ(loaded[0]->AsText(nullptr), "Item");
    EXPECT_STREQ(loaded[1]->AsText(nullptr), "Jtem");
    EXPECT_STREQ(loaded[2]->AsText(nullptr), "Items");
    EXPECT_STREQ(loaded[3]->AsText(nullptr), "ITEM");
    EXPECT_STREQ(copy->AsText(nullptr), "Item");
    EXPECT_STREQ(loaded[4]->AsText(nullptr), "");
    EXPECT_STREQ(loaded[5]->AsText(nullptr), "Title");
    ReleaseReference(copy);
    for (CStringUnit* unit : loaded) ReleaseReference(unit);
}

TEST_F(ValueStorageTest, UnstorableValuesAreRefused) {
    CUnit* point = FindPrototypeByName("Point")->Clone(58);
    AddReference(point);
    CObjectFile file;
    file.InitTrailer();
    // Saving needs only a file with its trailer set up; nothing goes to disk in this test, and the
    // same file object serves the load below.
    std::string errors = CaptureErrors([&] { EXPECT_FALSE(point->Save(file)); });
    EXPECT_EQ(errors, "'Point' cannot be saved to disk\n");
    errors = CaptureErrors([&] { EXPECT_FALSE(point->Load(file)); });
    EXPECT_EQ(errors, "'Point' cannot be loaded from disk\n");
    ReleaseReference(point);
    // The compiler's own units are never stored either.
    const struct {
        CUnit* unit;
        const char* name;
    } compiler[] = {{NewNamedReference(kResultProperty, nullptr, "x"), "ResultUnit"},
                    {NewDefineVariableUnit("v", "Number"), "DefineVariable"},
                    {NewFunctionUnit(), "Function"},
                    {NewMetaStatement(), "MetaStatement"}};
    // Each unit comes fresh from its New function, so the loop takes a reference before use and
    // drops it afterwards. The expected message is built from the class name in the table.
    for (const auto& c : compiler) {
        AddReference(c.unit);
        errors = CaptureErrors([&] { EXPECT_FALSE(c.unit->Save(file)); });
        EXPECT_EQ(errors, "'" + std::string(c.name) + "' cannot be saved to disk\n");
        ReleaseReference(c.unit);
    }
}

TEST_F(ValueStorageTest, ColoursAndOlderFiles) {
    const uint8_t colour[4] = {10, 20, 30, 40};
    RoundTrip([&](CObjectFile& f) { SaveColorValue(f, colour); },
              [&](CObjectFile& f) {
                  // Alpha starts at 255, so finding 40 afterwards proves that the fourth byte was
                  // read from the file.
                  uint8_t back[4] = {0, 0, 0, 255};
                  LoadColorValue(f, back);
                  EXPECT_EQ(back[3], 40);
                  EXPECT_EQ(back[2], 30);
              });
    // A file of 20000819 holds no alpha: the new value keeps 255.
    RoundTrip([&](CObjectFile& f) { for (int i = 0; i < 3; ++i) f.WriteByte(colour[i]); },
              [&](CObjectFile& f) {
                  // Here the 255 has to survive. A loader that still asked for a fourth byte would
                  // run past the three written ones and fail the Overrun check in RoundTrip.
                  uint8_t back[4] = {0, 0, 0, 255};
                  LoadColorValue(f, back);
                  EXPECT_EQ(back[0], 10);
                  EXPECT_EQ(back[3], 255);
              },
              20000819);
}

TEST_F(ValueStorageTest, VectorsRectanglesAndBoxes) {
    const double vector[3] = {1.5, -2.25, 0.1};
    const float rect[4] = {1, 2, 3, 4};
    const double box[6] = {12.75, 3, 4, 5, 6, 7};
    RoundTrip(
        [&](CObjectFile& f) {
            SaveVectorValue(f, vector, 3);
            // Saved twice on purpose: the reader takes the first copy as four plain numbers, which
            // fixes the order in the file, and passes the second to the loader, which must bring
            // back 1, 2, 3, 4.
            SaveRectangleValue(f, rect);
            SaveRectangleValue(f, rect);
            EXPECT_TRUE(SaveBox3DValue(f, box));
        },
        [&](CObjectFile& f) {
            double v[3];
            LoadVectorValue(f, v, 3);
            // -2.25 has an exact single-precision form and comes back unchanged; 0.1 has none and
            // comes back rounded.
            EXPECT_EQ(v[1], -2.25);
            EXPECT_EQ(v[2], static_cast<double>(0.1f));
            // The rectangle is stored top first.
            for (float expected : {2.0f, 1.0f, 3.0f, 4.0f}) EXPECT_EQ(f.ReadNumber(), expected);
            float r[4];
            LoadRectangleValue(f, r);
            EXPECT_EQ(r[0], 1);
            EXPECT_EQ(r[1], 2);
            EXPECT_EQ(r[3], 4);
            double b[6];
            LoadBox3DValue(f, b);
            // A box is stored as whole numbers, so 12.75 loses its fraction and returns as 12.
            EXPECT_EQ(b[0], 12);
            EXPECT_EQ(b[5], 7);
        });
    // A negative box value cannot be carried by the variable-length integer: the save fails.
    CObjectFile file;
    file.InitTrailer();
    const double negative[6] = {-5, 0, 0, 0, 0, 0};
    std::string errors = CaptureErrors([&] { EXPECT_FALSE(SaveBox3DValue(file, negative)); });
    EXPECT_NE(errors, "");
    // The refusal shows in three places: the return value, the error text and the failed mark on
    // the file, which is the mark RoundTrip looks at before saving.
    EXPECT_TRUE(file.failed);
}

TEST_F(ValueStorageTest, RotationsAndVerticesOfOlderFiles) {
    const double angles[3] = {10, 20, 30};
    RoundTrip([&](CObjectFile& f) { SaveRotate3DValue(f, 2, angles); },
              [&](CObjectFile& f) {
                  int32_t axis = 0;
                  double back[3] = {0, 0, 0};
                  LoadRotate3DValue(f, axis, back);
                  EXPECT_EQ(axis, 2);
                  EXPECT_EQ(back[2], 30);
              });
    RoundTrip(
        [&](CObjectFile& f) {
            // The older form is an axis number and one angle, where the current form holds the
            // axis and three angles.
            f.WriteVarUInt(2);
            f.WriteNumber(45);
        },
        [&](CObjectFile& f) {
            int32_t axis = 7;
            // The start values show which entries the loader leaves alone. Axis 2 means the second
            // entry, so 45 lands in back[1] while 1 and 3 stay.
            double back[3] = {1, 2, 3};
            LoadRotate3DValue(f, axis, back);
            EXPECT_EQ(back[0], 1);
            EXPECT_EQ(back[1], 45);
            EXPECT_EQ(back[2], 3);
        },
        20060617);
    // The fields are x, y, z, the normal, u, v and the flag word. The two vertices differ in that
    // word, 0 against 3, which decides how much of the rest is stored.
    Vertex3DFields plain = {1, 2, 3, {0, 0, 0}, 0, 0, 0};
    Vertex3DFields full = {1, 2, 3, {0, 0, 1}, 0.5f, 0.25f, 3};
    RoundTrip(
        [&](CObjectFile& f) {
            SaveVertex3DValue(f, plain);
            SaveVertex3DValue(f, full);
        },
        [&](CObjectFile& f) {
            // Flag word 0: only x, y, z and the flag word were written.
            int32_t start = f.body.cursor;
            Vertex3DFields a = {};
            LoadVertex3DValue(f, a);
            EXPECT_EQ(f.body.cursor - start, 4);
            // This vertex begins where the first one ended, so it loads correctly only if the
            // first load took exactly what had been written for it.
            Vertex3DFields b = {};
            LoadVertex3DValue(f, b);
            EXPECT_EQ(b.flags, 3);
            EXPECT_EQ(b.normal[2], 1);
            EXPECT_EQ(b.v, 0.25f);
        });
    RoundTrip(
        [&](CObjectFile& f) {
            for (float x : {1.0f, 2.0f, 3.0f, 0.5f, 0.75f}) f.WriteNumber(x);
        },
        [&](CObjectFile& f) {
            Vertex3DFields old = {};
            // A vertex of this older form is x, y, z, u and v without a flag word. The 9 is set
            // beforehand to show that the loader leaves flags untouched.
            old.flags = 9;
            LoadVertex3DValue(f, old);
            EXPECT_EQ(old.u, 0.5f);
            EXPECT_EQ(old.v, 0.75f);
            EXPECT_EQ(old.flags, 9);
        },
        20070720);
}

TEST_F(ValueStorageTest, TokenListsRoundTrip) {
    ScriptRunner runner;
    CCollectionUnit* tokens = NewCollectionUnit();
    AddReference(tokens);
    ASSERT_TRUE(runner.script()->Tokenize("x = trace(a.b, 0x1F) + -2", *tokens, 1, &runner.ctx()));
    CCollectionUnit* loaded = NewCollectionUnit();
    AddReference(loaded);
    RoundTrip([&](CObjectFile& f) { EXPECT_TRUE(tokens->Save(f)); },
              [&](CObjectFile& f) { EXPECT_TRUE(loaded->Load(f)); });
    // An ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(loaded->Count(), tokens->Count());
    for (int32_t i = 0; i < tokens->Count(); ++i) {
        EXPECT_EQ(loaded->At(i)->GetTypeId(), tokens->At(i)->GetTypeId()) << i;
        EXPECT_STREQ(loaded->At(i)->GetClassName(), tokens->At(i)->GetClassName()) << i;
        EXPECT_STREQ(loaded->At(i)->AsText(nullptr), tokens->At(i)->AsText(nullptr)) << i;
    }
    // The built-in call keeps its number and its expected count.
    CExpressionUnit* call = static_cast<CExpressionUnit*>(loaded->At(2));
    EXPECT_EQ(call->kind, kTokenBuiltinCall);
    EXPECT_EQ(call->character, 0);
    EXPECT_EQ(call->value, 1);
    ReleaseReference(loaded);
    ReleaseReference(tokens);
}

// The property of a loaded object, or null.
CUnit* PropertyOf(CObject* object, const char* name) {
    // The pointer is borrowed: no reference is added, so it may be used only while the object
    // still holds the value. FindProperty gives a negative index for an unknown name.
    int32_t i = object->FindProperty(name);
    return i >= 0 ? object->PropertyValue(i) : nullptr;
}

// The reference taken here keeps a fresh unit alive during the call. Once it is released the
// object is what holds the unit, so a test may go on using its own pointer to the value only until
// it releases the object.
void SetValue(CObject* object, const char* name, CUnit* value) {
    AddReference(value);
    object->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}

// A loaded object, or null when its record failed.
CObject* LoadObject(CObjectFile& f) {
    // On success the caller owns the reference taken here and has to release it; on failure it is
    // dropped before null is returned.
    CObject* loaded = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
    AddReference(loaded);
    if (!loaded->Load(f)) {
        ReleaseReference(loaded);
        return nullptr;
    }
    return loaded;
}

// Values with something in them, held by the properties of one object, come back from the object
// file through the object's own records (class name, record length, the value's data).
TEST_F(ValueStorageTest, ObjectPropertiesOfEveryStoredClassRoundTrip) {
    ScriptRunner runner;
    CObject* object = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
    AddReference(object);
    CFlags* flags = NewFlagsUnit();
    flags->Set("first", true);
    flags->Set("second", true);
    CCollectionUnit* tokens = NewCollectionUnit();
    ASSERT_TRUE(runner.script()->Tokenize("a.b = f(1, 'c') + 0x10", *tokens, 1, &runner.ctx()));
    // Puts a shared unit at the end of the list, to check below that loading gives back that very
    // unit and not a copy.
    tokens->Push(GetNullUnit());
    const struct {
        const char* name;
        CUnit* value;
    } values[] = {
        {"truth", NewBooleanUnit(true)},     {"whole", NewIntegerUnit(-70000)},
        {"count", NewUnsignedUnit(200000)},  {"number", NewNumberUnit(2.5)},
        {"text", NewStringUnit("a \"b\"")},  {"note", NewCommentUnit("remark")},
        {"none", GetNullUnit()},             {"undefined", GetUndefinedUnit()},
        {"switches", flags},                 {"tokens", tokens},
        {"name", NewExpressionUnit(kTokenName, -1, 0, "x")},
    };
    for (const auto& v : values) SetValue(object, v.name, v.value);
    // Stays null if the round trip stops before the reader runs or if the object's record fails to
    // load; both end at the ASSERT below.
    CObject* loaded = nullptr;
    RoundTrip([&](CObjectFile& f) { EXPECT_TRUE(object->Save(f)); },
              [&](CObjectFile& f) { loaded = LoadObject(f); });
    ASSERT_NE(loaded, nullptr);
    ErrorSink quiet;  // a token list has no text form
    for (const auto& v : values) {
        CUnit* saved = PropertyOf(object, v.name);
        CUnit* back = PropertyOf(loaded, v.name);
        ASSERT_NE(back, nullptr) << v.name;
        // Compared before the casts further down, which rely on the loaded value having the class
        // that was saved.
        EXPECT_STREQ(back->GetClassName(), saved->GetClassName()) << v.name;
        EXPECT_STREQ(back->AsText(nullptr), saved->AsText(nullptr)) << v.name;
    }
    // Compares pointers and not text: null and undefined are single shared units, so loading must
    // not make new ones.
    EXPECT_EQ(PropertyOf(loaded, "none"), GetNullUnit());
    EXPECT_EQ(PropertyOf(loaded, "undefined"), GetUndefinedUnit());
    CFlags* switches = static_cast<CFlags*>(PropertyOf(loaded, "switches"));
    EXPECT_TRUE(switches->Contains("first") && switches->Contains("second"));
    // The text form joins the set names with commas, here in the order they were set.
    EXPECT_STREQ(switches->AsText(nullptr), "first,second");
    CCollectionUnit* list = static_cast<CCollectionUnit*>(PropertyOf(loaded, "tokens"));
    ASSERT_EQ(list->Count(), tokens->Count());
    for (int32_t i = 0; i < list->Count(); ++i) {
        EXPECT_STREQ(list->At(i)->GetClassName(), tokens->At(i)->GetClassName()) << i;
        EXPECT_STREQ(list->At(i)->AsText(nullptr), tokens->At(i)->AsText(nullptr)) << i;
    }
    EXPECT_EQ(list->Last(), GetNullUnit());
    ReleaseReference(loaded);
    ReleaseReference(object);
}

// Every registered class that is not an object: its fresh value either comes back from a property
// record or, for the classes without a stored form, makes the object's save fail with the message.
TEST_F(ValueStorageTest, EveryRegisteredValueClassIsStoredOrRefused) {
    // Classes that must fail to save, with an error that names the class.
    static const char* const kRefused[] = {
        "Unit", "Math", "Capabilities", "Point", "Matrix", "ColorTransform", "Date", "Mouse",
        "XML", "XMLList", "ExternalInterface",
    };
    // Registered by name but not built yet: their prototypes keep the root's answers for now.
    static const char* const kNotBuiltYet[] = {
        "BrushStroke", "MaskUnit", "PlaceUnit", "RemoveUnit", "LabelUnit", "Polygon", "BitmapData",
    };
    // Taking the list by reference keeps its array type, so one lambda can loop over both tables
    // although they differ in length. Names are compared by their text, not by pointer.
    auto listed = [](const char* name, const auto& list) {
        for (const char* n : list)
            if (strcmp(n, name) == 0) return true;
        return false;
    };
    int32_t stored = 0;
    for (int32_t i = 0; i < RegisteredTypeCount(); ++i) {
        CUnit* prototype = RegisteredPrototypeAt(i);
        const char* name = RegisteredNameAt(i);
        // An entry whose registered name differs from its prototype's own class name is an alias;
        // leaving it out avoids testing the same class twice.
        if (prototype->IsObject() || strcmp(name, prototype->GetClassName()) != 0) continue;  // aliases
        CObject* object = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
        AddReference(object);
        SetValue(object, "value", CreateObjectByName(name, nullptr));
        // A first save into a file object in memory finds out whether the class can be stored.
        // Only then is RoundTrip called, since it treats a failed save as a test failure.
        CObjectFile file;
        file.InitTrailer();
        bool saved = false;
        std::string errors = CaptureErrors([&] { saved = object->Save(file); });
        if (listed(name, kRefused)) {
            EXPECT_FALSE(saved) << name;
            // A list made from the XMLList prototype is an XML value like every other.
            const std::string shown = strcmp(name, "XMLList") == 0 ? "XML" : name;
            EXPECT_EQ(errors, "'" + shown + "' cannot be saved to disk\n");
        } else if (!saved) {
            // A newly registered class that can neither be saved nor be found in one of the two
            // tables fails here, together with its name and the error text.
            EXPECT_TRUE(listed(name, kNotBuiltYet)) << name << ": " << errors;
        } else {
            ++stored;
            // Declared inside the loop, so a round trip that fails cannot leave the object of the
            // previous class to be checked again.
            CObject* loaded = nullptr;
            RoundTrip([&](CObjectFile& f) { EXPECT_TRUE(object->Save(f)); },
                      [&](CObjectFile& f) { loaded = LoadObject(f); });
            ASSERT_NE(loaded, nullptr) << name;
            CUnit* back = PropertyOf(loaded, "value");
            ASSERT_NE(back, nullptr) << name;
            ErrorSink quiet;  // lists have no text form
            EXPECT_STREQ(back->GetClassName(), name);
            EXPECT_STREQ(back->AsText(nullptr), PropertyOf(object, "value")->AsText(nullptr)) << name;
            ReleaseReference(loaded);
        }
        ReleaseReference(object);
    }
    // Keeps the test from passing when hardly anything was stored. It is a lower bound, so further
    // stored classes do not break it.
    EXPECT_GE(stored, 21);
}

// The geometric and colour values keep what they hold through an object's records.
TEST_F(ValueStorageTest, GeometricAndColourValuesRoundTrip) {
    CObject* object = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
    AddReference(object);
    CVertex3D* vertex = NewVertex3DUnit(1, 2, 3);
    // Both flags are set so that the normal as well as u and v are written; together they make the
    // 3 expected at the end.
    vertex->flags = CVertex3D::kFlagNormal | CVertex3D::kFlagTexture;
    vertex->normal[2] = 1;
    vertex->u = 0.5f;
    vertex->v = 0.25f;
    CBounds3D box = {12.75, 1, 2, 30, 40, 50};
    // The text column holds the form expected after loading. The rectangle is made from its edges:
    // 30 - 1.5 = 28.5 shows as w=28, 40 - 2 gives h=38, and the left edge 1.5 shows as x=1.
    const struct {
        const char* name;
        CUnit* value;
        const char* text;
    } values[] = {
        {"colour", NewColorUnit(10, 20, 30, 40), "(red=10, green=20, blue=30)"},
        {"flat", NewVector2DUnit(1.5, -2.25), "(x=1.5, y=-2.25)"},
        {"space", NewVector3DUnit(0.5, 7, -8), "(x=0.5, y=7, z=-8)"},
        {"vertex", vertex, "(x=1, y=2, z=3, u=0.5, v=0.25)"},
        {"turn", NewRotate3DUnit(10, 20, 30, 4), "(x=10, y=20, z=30)"},
        {"area", NewRectangleUnitFromFloatRect(1.5f, 2, 30, 40), "(x=1, y=2, w=28, h=38)"},
        {"box", NewBox3DUnit(&box), "(ax=12, ay=1, az=2, bx=30, by=40, bz=50)"},
    };
    for (const auto& v : values) SetValue(object, v.name, v.value);
    CObject* loaded = nullptr;
    RoundTrip([&](CObjectFile& f) { EXPECT_TRUE(object->Save(f)); },
              [&](CObjectFile& f) { loaded = LoadObject(f); });
    ASSERT_NE(loaded, nullptr);
    for (const auto& v : values) {
        CUnit* back = PropertyOf(loaded, v.name);
        ASSERT_NE(back, nullptr) << v.name;
        EXPECT_STREQ(back->GetClassName(), v.value->GetClassName());
        EXPECT_STREQ(back->AsText(nullptr), v.text) << v.name;
    }
    // Alpha, the rotation order, the vertex flags and the normal do not appear in the text forms
    // above, so they are checked on the units themselves.
    EXPECT_EQ(static_cast<CColorValue*>(PropertyOf(loaded, "colour"))->alpha, 40);
    EXPECT_EQ(static_cast<CRotate3D*>(PropertyOf(loaded, "turn"))->order, 4);
    CVertex3D* vertexBack = static_cast<CVertex3D*>(PropertyOf(loaded, "vertex"));
    EXPECT_EQ(vertexBack->flags, 3);
    EXPECT_EQ(vertexBack->normal[2], 1);
    ReleaseReference(loaded);
    ReleaseReference(object);
}

// Files of 20000819 and older: colours without alpha, rotations about one axis, vertices with u and v
// and no flag word.
TEST_F(ValueStorageTest, GeometricAndColourValuesOfAnOlderFile) {
    CObject* loaded = nullptr;
    RoundTrip(
        [&](CObjectFile& f) {
            f.WriteVarUInt(0);  // state
            f.WriteString("old");
            // The number of properties. Each one follows as its name, its class name and its data
            // with no length between them, so a load that took the wrong number of bytes would
            // look for the next name in the wrong place.
            f.WriteVarUInt(3);
            f.WriteString("colour");
            f.WriteString("ColorValue");
            for (uint8_t b : {1, 2, 3}) f.WriteByte(b);
            f.WriteString("turn");
            f.WriteString("Rotate3D");
            // Axis 2 and a single angle, which must come back as y=45 with x and z at 0.
            f.WriteVarUInt(2);
            f.WriteNumber(45);
            f.WriteString("vertex");
            f.WriteString("Vertex3D");
            for (float x : {1.0f, 2.0f, 3.0f, 0.5f, 0.75f}) f.WriteNumber(x);
        },
        // Written as a file of 20020629 (the oldest the file reader opens), read as one of 20000819.
        [&](CObjectFile& f) { loaded = LoadObject(f); }, 20000819, 20020629);
    ASSERT_NE(loaded, nullptr);
    CColorValue* colour = static_cast<CColorValue*>(PropertyOf(loaded, "colour"));
    // Checks for null and for the class before the members of the cast pointer are used;
    // ASSERT_TRUE ends the test if either fails.
    ASSERT_TRUE(colour && colour->IsColor());
    EXPECT_STREQ(colour->AsText(nullptr), "(red=1, green=2, blue=3)");
    // The file held three colour bytes, so alpha keeps the 255 of a new colour.
    EXPECT_EQ(colour->alpha, 255);
    CUnit* turn = PropertyOf(loaded, "turn");
    ASSERT_NE(turn, nullptr);
    EXPECT_STREQ(turn->AsText(nullptr), "(x=0, y=45, z=0)");
    CUnit* vertex = PropertyOf(loaded, "vertex");
    ASSERT_NE(vertex, nullptr);
    EXPECT_STREQ(vertex->AsText(nullptr), "(x=1, y=2, z=3, u=0.5, v=0.75)");
    // With no flag word in the file the flags stay 0, even though u and v were read.
    EXPECT_EQ(static_cast<CVertex3D*>(vertex)->flags, 0);
    ReleaseReference(loaded);
}

// An object written by an older version: no identity word, records without their length, and a
// script unit that files before 20021024 kept as a plain object.
TEST_F(ValueStorageTest, ObjectOfAnOlderFileLoads) {
    CObject* loaded = nullptr;
    RoundTrip(
        [&](CObjectFile& f) {
            f.WriteVarUInt(0);  // state
            f.WriteString("old");
            f.WriteVarUInt(4);
            f.WriteString("whole");
            f.WriteString("Integer");
            // The integer is written as a plain 32-bit word: -12 goes out as 4294967284 and must
            // be read back as signed.
            f.WriteU32(static_cast<uint32_t>(-12));
            f.WriteString("switches");
            f.WriteString("Flags");
            // The flags are stored as a count followed by that many names.
            f.WriteVarUInt(1);
            f.WriteString("on");
            f.WriteString("script");
            f.WriteString("ActionScript");
            // From here to the text "x = 1;" is the nested object of the script, laid out like the
            // outer one: state, name, property count, then a single String property.
            f.WriteVarUInt(0);
            f.WriteString("");
            f.WriteVarUInt(1);
            f.WriteString("text");
            f.WriteString("String");
            f.WriteString("x = 1;");
            // Comes after the script on purpose: with no record lengths, it is found only if the
            // nested object was read exactly to its end.
            f.WriteString("truth");
            f.WriteString("Boolean");
            // A boolean is stored as one byte, and a value other than 1 still loads as true.
            f.WriteByte(5);
        },
        [&](CObjectFile& f) { loaded = LoadObject(f); }, 0, 20020629);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "old");
    EXPECT_EQ(PropertyOf(loaded, "whole")->AsInteger(nullptr), -12);
    EXPECT_STREQ(PropertyOf(loaded, "switches")->AsText(nullptr), "on");
    EXPECT_STREQ(PropertyOf(loaded, "truth")->AsText(nullptr), "true");
    CUnit* script = PropertyOf(loaded, "script");
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->IsActionScript());
    // The text property of the stored plain object has become the script's own text.
    EXPECT_STREQ(static_cast<CActionScript*>(script)->GetText(), "x = 1;");
    EXPECT_EQ(static_cast<CActionScript*>(script)->Count(), 0);
    ReleaseReference(loaded);
}

// Saving an object fails as soon as one of its saved properties has no stored form.
TEST_F(ValueStorageTest, ObjectHoldingAPointIsNotSaved) {
    CObject* object = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
    AddReference(object);
    // A value that can be stored is set first, so the object holds good data next to the point and
    // must still be refused as a whole.
    SetValue(object, "before", NewIntegerUnit(1));
    SetValue(object, "where", CreateObjectByName("Point", nullptr));
    CObjectFile file;
    file.InitTrailer();
    std::string errors = CaptureErrors([&] { EXPECT_FALSE(object->Save(file)); });
    // The whole text is compared: the refusal names the class of the value, not the property or
    // the object, and is reported once.
    EXPECT_EQ(errors, "'Point' cannot be saved to disk\n");
    ReleaseReference(object);
}

}  // namespace
