// The type registry: start-up prototypes and aliases, lookups and creation (object/type_registry.cpp,
// object/prototype_table.cpp).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_setup.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// Exercises the type registry after the fixture has made sure it is filled: entries are read by
// index, name and id, units are created from prototypes, and base and local classes are resolved.
// Tests add a script class and an alias of their own, so checks on the table use a lower bound or
// its first 300 entries, not an exact size. Created units start with a count of 0 and go to Drop,
// while prototypes stay at -1. Failing lookups are checked through the last message an ErrorSink
// in the same scope has received.
class Registry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTypeRegistry(); }

    // A new unit by name, its chain as text ("1,220,221,...") and its class name.
    static std::string Chain(CUnit* unit) {
        std::string out;
        // The cast is unchecked, so the caller must pass a unit that really is a CObject, not a
        // number or string unit.
        CObject* o = static_cast<CObject*>(unit);
        for (int32_t i = 0; i < o->TypeChainCount(); ++i) {
            // The comma goes in front of each id but the first, so the ids 1, 220 and 221 give
            // "1,220,221" with nothing trailing.
            if (i)
                out += ",";
            out += std::to_string(o->TypeChainAt(i));
        }
        return out;
    }
    // A unit fresh from creation has a count of 0, and releasing at 0 changes nothing. Raising it
    // to 1 first makes the release reach 0, which is what frees it. On a prototype, whose count is
    // -1, both calls have no effect.
    static void Drop(CUnit* unit) {
        AddReference(unit);
        ReleaseReference(unit);
    }
};

TEST_F(Registry, ThreeHundredNamesAfterStartUp) {
    int32_t start = 0;
    // Script classes compiled later append; the start-up entries are the first 300.
    ASSERT_GE(RegisteredTypeCount(), 300);
    // The checks pin positions 0, 6, 7 and 299, so a start-up entry inserted before one of them
    // shifts it and fails here.
    EXPECT_STREQ(RegisteredNameAt(start), "Null");
    EXPECT_STREQ(RegisteredNameAt(6), "float");  // aliases follow their class
    EXPECT_STREQ(RegisteredNameAt(7), "double");
    EXPECT_STREQ(RegisteredNameAt(299), "MouseActions");
    // A count of -1 marks a unit that is not counted: adding and releasing references leave it as
    // it is, so no holder can destroy a prototype.
    for (int32_t i = 0; i < 300; ++i)
        EXPECT_EQ(RegisteredPrototypeAt(i)->refCount, -1) << RegisteredNameAt(i);
}

TEST_F(Registry, NameAndIdLookups) {
    // Not found is -1 rather than 0, because 0 is a real id: ExpressionUnit has it.
    EXPECT_EQ(TypeIdFromName(""), -1);
    EXPECT_EQ(TypeIdFromName("*"), -1);
    // Ids are not unique to a name, so the mapping does not round trip: "Sprite" gives 253, but
    // 253 gives back "DisplayObjectContainer".
    EXPECT_EQ(TypeIdFromName("Sprite"), 253);
    EXPECT_STREQ(TypeNameFromId(253), "DisplayObjectContainer");
    EXPECT_EQ(TypeIdFromName("ExpressionUnit"), 0);
    EXPECT_EQ(FindPrototypeById(0, 0), FindPrototypeByName("ExpressionUnit"));
    EXPECT_EQ(TypeIdFromName("Undefined variable"), 11);
    EXPECT_EQ(TypeIdFromName("undefined"), -1);
    EXPECT_EQ(TypeIdFromName("int"), 4);
    EXPECT_TRUE(IsTypeName("Color"));
    EXPECT_FALSE(IsTypeName("color"));
    EXPECT_EQ(FindClassPrototype("Number"), nullptr);  // a value class
    EXPECT_NE(FindClassPrototype("Frame"), nullptr);
    EXPECT_EQ(FindPrototypeByName("Null"), GetNullUnit());
    EXPECT_EQ(FindPrototypeByName("Math"), GetMathUnit());
    EXPECT_EQ(CreateObjectByName("Math", nullptr), GetMathUnit());  // a shared class is its own copy
}

TEST_F(Registry, CreationThroughPrototypesAndAliases) {
    struct Case {
        // The name asked for and the class name the new unit reports can differ. "Keyboard" gives
        // a unit of type 220 that calls itself "Object", and "JavaScript" one of type 320 that
        // calls itself "ActionScript".
        const char* name;
        int32_t typeId;
        const char* className;
    } cases[] = {
        {"Class", 220, "Object"},        {"Keyboard", 220, "Object"}, {"HideEvent", 221, "Array"},
        {"Color", 29, "ColorValue"},     {"Date", 193, "Date"},       {"float", 3, "Number"},
        {"JavaScript", 320, "ActionScript"}, {"EventStop", 520, "EventStopMovie"},
        {"Sprite", 253, "Sprite"},       {"MovieClip", 225, "MovieClip"},
        {"Editor", 907, "Editor"},       {"Video", 1016, "Video"},
    };
    for (const Case& c : cases) {
        CUnit* unit = CreateObjectByName(c.name, nullptr);
        ASSERT_NE(unit, nullptr) << c.name;
        // Nobody holds the new unit yet, and it is distinct from the prototype it came from,
        // unlike the shared Math unit that creation hands back as itself.
        EXPECT_EQ(unit->refCount, 0);
        EXPECT_EQ(unit->GetTypeId(), c.typeId) << c.name;
        EXPECT_STREQ(unit->GetClassName(), c.className) << c.name;
        EXPECT_NE(unit, FindPrototypeByName(c.name));
        Drop(unit);
    }
}

TEST_F(Registry, ImageByIdHasTheElementChain) {
    CUnit* image = CreateObjectById(224);
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->GetClassName(), "Image");
    // The chain starts at the root id 1 and ends with the unit's own id. It follows descent, not
    // numeric order, which is why 250 stands before 224.
    EXPECT_EQ(Chain(image), "1,220,221,250,224");
    EXPECT_TRUE(image->IsArray());
    EXPECT_TRUE(image->IsImage());
    Drop(image);

    CUnit* sprite = CreateObjectByName("Sprite", nullptr);
    // The whole Image chain is a prefix of this one, so code that tests for 224 or 221 in the
    // chain also matches a Sprite.
    EXPECT_EQ(Chain(sprite), "1,220,221,250,224,251,252,253");
    Drop(sprite);
    CUnit* movie = CreateObjectByName("Movie", nullptr);
    EXPECT_TRUE(movie->IsProject());
    EXPECT_TRUE(movie->IsBitmap());
    EXPECT_EQ(Chain(movie), "1,220,221,250,224,226,240,241");
    Drop(movie);
    CUnit* editor = CreateObjectByName("Editor", nullptr);
    // This chain has no 221, the id of Array, unlike the three above it.
    EXPECT_EQ(Chain(editor), "1,220,902,906,907");
    Drop(editor);
}

TEST_F(Registry, UnknownNamesAndIds) {
    ErrorSink sink;
    EXPECT_EQ(CreateObjectByName("Nonesuch", nullptr), nullptr);
    EXPECT_EQ(sink.Last(), "Unknown type 'Nonesuch' cannot be created");
    EXPECT_EQ(CreateObjectById(4242), nullptr);
    EXPECT_EQ(sink.Last(), "Type 4242 cannot be created");
    // The failed creations left messages behind; clearing them lets the next check prove that the
    // lookup itself was silent.
    sink.Clear();
    // The second argument chooses whether a miss is reported. The result is null both times, with
    // a message only when it is 1.
    EXPECT_EQ(FindPrototypeById(4242, 0), nullptr);
    EXPECT_TRUE(sink.Empty());
    EXPECT_EQ(FindPrototypeById(4242, 1), nullptr);
    EXPECT_EQ(sink.Last(), "Type 4242 cannot be found");
}

TEST_F(Registry, BaseClasses) {
    ErrorSink sink;
    EXPECT_EQ(FindBaseClass("Number", nullptr, nullptr), nullptr);
    // A name that exists but is a value class gets another message than an unknown name, so both
    // failures return null but can be told apart.
    EXPECT_EQ(sink.Last(), "Type 'Number' cannot be used as a base class");
    EXPECT_EQ(FindBaseClass("Nonesuch", nullptr, nullptr), nullptr);
    EXPECT_EQ(sink.Last(), "Unknown base class 'Nonesuch'");
    // An accepted base class comes back as the registered prototype itself, not as a copy.
    EXPECT_EQ(FindBaseClass("Sprite", nullptr, nullptr), FindPrototypeByName("Sprite"));
}

TEST_F(Registry, UsableInActionScript3OnlyWhenBuiltIn) {
    EXPECT_TRUE(IsTypeUsable("Sprite", 0x20));
    EXPECT_TRUE(IsTypeUsable("Sprite", 4));
    EXPECT_FALSE(IsTypeUsable("Nonesuch", 0));

    // A class declared by a script at global scope: appended, created as a full copy.
    static bool added = false;
    // Nothing here takes the class out of the registry again, so the static flag keeps a repeated
    // run in the same process from appending the name twice.
    if (!added) {
        added = true;
        CObject* declared = new CObject(0);
        declared->AddClassName("ScriptedThing");
        declared->classInstance = 1;
        declared->DeclareNumber("speed", 3, 1);
        RegisterTypeWithoutMethods(declared);
    }
    EXPECT_TRUE(IsTypeUsable("ScriptedThing", 0));
    EXPECT_TRUE(IsTypeUsable("ScriptedThing", 4));
    // Flag 0x80 is what turns the script class down; the same name passes with 0 and with 4.
    EXPECT_FALSE(IsTypeUsable("ScriptedThing", 0x80));
    CUnit* made = CreateObjectByName("ScriptedThing", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CObject*>(made)->GetNumberProperty("speed"), 3);  // flags 58: properties too
    EXPECT_TRUE(made->IsScriptClass());
    Drop(made);
}

TEST_F(Registry, LocalClassesOfADocumentComeFirstAndStayInIt) {
    CUnit* a = CreateObjectByName("Project", nullptr);
    CUnit* b = CreateObjectByName("Project", nullptr);
    AddReference(a);
    AddReference(b);
    CObject* pa = static_cast<CObject*>(a);
    CObject* pb = static_cast<CObject*>(b);
    CArray* frame = new CArray(false);
    pa->SetProperty("frame", frame, 2, nullptr);  // back-linked: the project is the frame's parent

    CObject* classA = new CObject(0);
    // The names "A" and "B" are markers that later show which of the two "Ball" classes an
    // instance was made from.
    classA->SetName("A", 0);
    CObject* classB = new CObject(0);
    classB->SetName("B", 0);
    frame->AddLocalClass("Ball", classA, nullptr, nullptr);  // goes to the project's table
    pb->AddLocalClass("Ball", classB, nullptr, nullptr);
    EXPECT_EQ(pa->Side().localClasses.Count(), 1);
    EXPECT_EQ(frame->Side().localClasses.Count(), 0);
    // The search starts at the frame, whose own table is empty, and finds the class in the project
    // above it. The same name asked from the other project gives that project's class.
    EXPECT_EQ(FindClass("Ball", frame, nullptr), classA);
    EXPECT_EQ(FindClass("Ball", pb, nullptr), classB);
    EXPECT_EQ(FindClass("ball", frame, nullptr), nullptr);

    CUnit* instance = CreateLocalClassInstance("Ball", frame, nullptr);
    ASSERT_NE(instance, nullptr);
    // The instance carries the name of classA, so it was built from the class the lookup from the
    // frame finds.
    EXPECT_STREQ(instance->GetName(), "A");
    Drop(instance);

    // With no project above it, an object still finds a class added to it directly. classB is now
    // known to two owners at once, this object and the second project.
    CObject* loose = new CObject(0);
    AddReference(loose);
    loose->AddLocalClass("Ball", classB, nullptr, nullptr);
    EXPECT_EQ(loose->FindLocalClass("Ball", nullptr), classB);
    ReleaseReference(loose);
    ReleaseReference(a);
    ReleaseReference(b);
}

TEST_F(Registry, TypesWithAProperty) {
    CMethodCall call(nullptr);
    call.AddArgument(NewStringUnit("frames_on"));
    CUnit* list = Interface_getTypesWithProperty(nullptr, call);
    ASSERT_TRUE(list->IsArray());
    CArray* array = static_cast<CArray*>(list);
    // The Array prototype (declared), its six fresh alias prototypes, and every declaring container.
    int arrays = 0;
    // Counting by type id rather than by name catches the alias prototypes too, since they share
    // id 221: one for Array plus six aliases makes 7.
    for (int32_t i = 0; i < array->Count(); ++i)
        if (array->ItemAt(i)->GetTypeId() == 221)
            ++arrays;
    EXPECT_EQ(arrays, 7);
    Drop(list);

    CMethodCall master(nullptr);
    master.AddArgument(NewStringUnit("Color"));
    CUnit* color = Interface_getMasterClass(nullptr, master);
    // Although creating "Color" yields a unit whose class name is "ColorValue", the master class
    // is the prototype registered under the name asked for.
    EXPECT_EQ(color, FindPrototypeByName("Color"));
    EXPECT_NE(color, FindPrototypeByName("ColorValue"));
    Drop(color);  // a prototype is never counted: still alive
    EXPECT_EQ(color->refCount, -1);
}

// A name that stands more than once (a class and a later alias, "Image" twice) names its first entry;
// every entry's name leads back to that first entry, and the answers follow the entry found.
TEST_F(Registry, NamesFindTheirFirstEntry) {
    int32_t repeated = 0;
    for (int32_t i = 0; i < RegisteredTypeCount(); ++i) {
        const char* name = RegisteredNameAt(i);
        // A plain scan from index 0 gives the expected answer independently of the registry's own
        // lookup. It stops at i at the latest, since entry i matches its own name.
        int32_t first = 0;
        while (std::strcmp(RegisteredNameAt(first), name) != 0) ++first;
        if (first != i) ++repeated;
        EXPECT_EQ(FindPrototypeByName(name), RegisteredPrototypeAt(first)) << name;
        EXPECT_EQ(TypeIdFromName(name), RegisteredTypeIdAt(first)) << name;
        EXPECT_TRUE(IsTypeName(name)) << name;
    }
    // Without a repeated name the loop could not tell first entry from last, so the test insists
    // that there was at least one.
    EXPECT_GT(repeated, 0);
    EXPECT_EQ(FindPrototypeByName("image"), nullptr);  // names are compared exactly
    EXPECT_EQ(FindPrototypeByName("Imag"), nullptr);
    EXPECT_FALSE(IsTypeName(""));
}

// Names are looked up by their first byte and length before any hashing; lookalikes that share
// both, and long names whose lengths that test does not tell apart, are still told apart.
TEST_F(Registry, LookalikeAndLongNamesAreToldApart) {
    CUnit* color = FindPrototypeByName("Color");
    ASSERT_NE(color, nullptr);
    const std::string longAlias = "ColorAliasWithANameWellBeyondThirtyOneBytes";
    // An alias adds a name, not a new prototype: the lookup below must return the very same
    // pointer as "Color".
    RegisterTypeAlias(color, longAlias.c_str());
    EXPECT_EQ(FindPrototypeByName(longAlias.c_str()), color);
    // The absent names are near misses. "Colar" has the first byte and length of "Color"; the name
    // ending in z has the alias's 43 bytes and differs in the last one; the one ending in
    // "ThirtyOne" is the alias cut to 38 bytes.
    const char* absent[] = {"Colour", "Colar", "ColorAliasWithANameWellBeyondThirtyOneBytez",
                            "ColorAliasWithANameWellBeyondThirtyOne", "Z", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"};
    for (const char* name : absent) EXPECT_FALSE(IsTypeName(name)) << name;
}

}  // namespace
