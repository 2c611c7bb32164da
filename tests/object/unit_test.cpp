// Units: reference rules for shared, pooled, deleted-at-zero and object units; the root defaults and
// their messages; member access by key; object names with bracketed parts.
#include "object/unit.h"

#include <string>
#include <vector>

#include "core/object_file.h"
#include "core/vector.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A value class of the kind deleted when its count reaches 0 (as Point, Matrix and ColorTransform).
int g_deletedUnits = 0;
struct TestPoint : CDeletedAtZeroUnit {
    const CUnitClass& Class() const override {
        static const CUnitClass cls = {20, "Point", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                       kCapDeletedOnRelease | kCapPoint, kDefaultDisplayColor, nullptr, nullptr};
        return cls;
    }
    ~TestPoint() override { ++g_deletedUnits; }
};

// An object that records its two phases of destruction.
std::vector<std::string> g_events;
struct DyingObject : CObject {
    std::string label;
    explicit DyingObject(const char* text) : label(text) {}
    void PreDestroy() override {
        g_events.push_back("pre-destroy " + label + " count " + std::to_string(refCount));
        CObject::PreDestroy();
    }
    void Deactivate() override {
        g_events.push_back("deactivate " + label);
        CObject::Deactivate();
    }
    ~DyingObject() override { g_events.push_back("destroyed " + label); }
};

}  // namespace

TEST(References, SharedUnitsStayNeverCounted) {
    CreateSharedUnits();
    for (CUnit* unit : {GetNullUnit(), GetUndefinedUnit(), GetNaNUnit(), GetMathUnit()}) {
        EXPECT_EQ(AddReference(unit), -1) << unit->GetClassName();
        EXPECT_EQ(AddReference(unit), -1);
        EXPECT_EQ(ReleaseReference(unit), -1);
        EXPECT_EQ(DropReference(unit), -1);
        EXPECT_FALSE(ReleaseAndDelete(unit));
        RecycleUnit(unit);
        EXPECT_EQ(unit->refCount, -1) << unit->GetClassName();
    }
    EXPECT_EQ(ReleaseReference(nullptr), -1);
}

TEST(References, CountsGoUpAndDown) {
    CUnit* n = NewIntegerUnit(5);
    EXPECT_EQ(n->refCount, 0);
    EXPECT_EQ(AddReference(n), 1);
    EXPECT_EQ(AddReference(n), 2);
    EXPECT_EQ(DropReference(n), 1);
    EXPECT_EQ(AddReferenceTagged(n, "test"), 2);
    EXPECT_EQ(ReleaseReferenceTagged(n, "test"), 1);
    // DropReference never frees: the unit stays live at 0.
    EXPECT_EQ(DropReference(n), 0);
    EXPECT_EQ(n->AsInteger(nullptr), 5);
    // Releasing a unit nobody holds changes nothing.
    EXPECT_EQ(ReleaseReference(n), 0);
    EXPECT_EQ(n->AsInteger(nullptr), 5);
    RecycleUnit(n);
    EXPECT_EQ(n->refCount, -1);
    // Counts are 32-bit: far more holders than a 16-bit count allows.
    CUnit* held = NewNumberUnit(1);
    for (int i = 0; i < 70000; ++i) AddReference(held);
    EXPECT_EQ(held->refCount, 70000);
    for (int i = 0; i < 69999; ++i) ReleaseReference(held);
    EXPECT_EQ(held->refCount, 1);
    EXPECT_EQ(held->AsNumber(nullptr), 1);
    ReleaseReference(held);
}

TEST(References, ReleasedValueReturnsToItsPoolAtTheSameAddress) {
    CUnit* s = NewStringUnit("abc");
    AddReference(s);
    AddReference(s);
    EXPECT_EQ(ReleaseReference(s), 1);
    EXPECT_EQ(ReleaseReference(s), 0);
    EXPECT_EQ(s->refCount, -1);
    CStringUnit* again = NewStringUnit("xyz");
    EXPECT_EQ(again, s);
    EXPECT_EQ(again->refCount, 0);
    RecycleUnit(again);
}

TEST(References, DeletedAtZeroUnitsAreDestroyed) {
    g_deletedUnits = 0;
    auto* point = new TestPoint();
    AddReference(point);
    EXPECT_EQ(ReleaseReference(point), 0);
    EXPECT_EQ(g_deletedUnits, 1);
    // A temporary nobody took is deleted by RecycleUnit as well.
    RecycleUnit(new TestPoint());
    EXPECT_EQ(g_deletedUnits, 2);
}

TEST(References, ObjectReleasedToZeroIsDestroyedOnceWithItsPreDestroyStep) {
    g_events.clear();
    auto* object = new DyingObject("a");
    AddReference(object);
    AddReference(object);
    EXPECT_EQ(ReleaseReference(object), 1);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(ReleaseReference(object), 0);
    // The override of the first phase ran (and saw an object that can no longer be counted), the
    // virtual deactivate of the base's first phase reached the override, then the destructor, once.
    EXPECT_EQ(g_events, (std::vector<std::string>{"pre-destroy a count -1", "deactivate a", "destroyed a"}));

    g_events.clear();
    auto* direct = new DyingObject("b");
    AddReference(direct);
    EXPECT_TRUE(ReleaseAndDelete(direct));
    EXPECT_EQ(g_events.size(), 3u);

    // A temporary object recycled at count 0 goes the same way.
    g_events.clear();
    RecycleUnit(new DyingObject("c"));
    EXPECT_EQ(g_events, (std::vector<std::string>{"pre-destroy c count -1", "deactivate c", "destroyed c"}));
}

TEST(References, ReleaseAllReleasesLastFirst) {
    g_events.clear();
    CVector list;
    for (const char* label : {"x", "y"}) {
        auto* object = new DyingObject(label);
        AddReference(object);
        list.PushPointer(object);
    }
    ReleaseAll(list);
    ASSERT_EQ(g_events.size(), 6u);
    EXPECT_EQ(g_events[0], "pre-destroy y count -1");
    EXPECT_EQ(g_events[3], "pre-destroy x count -1");
}

TEST(References, DestroyedUnitLeavesTheDeferredList) {
    auto* object = new DyingObject("d");
    CUnit* number = NewNumberUnit(3);
    DeferRelease(object);
    DeferRelease(number);
    DeferRelease(number);
    EXPECT_EQ(DeferredReleaseCount(), 2);
    AddReference(object);
    ReleaseReference(object);
    EXPECT_EQ(DeferredReleaseCount(), 1);
    ReleaseDeferred();
    EXPECT_EQ(DeferredReleaseCount(), 0);
    EXPECT_EQ(number->refCount, -1);  // recycled to its pool
}

// ---------------------------------------------------------------------------------------------
// Root defaults

TEST(UnitDefaults, RootAnswersAndMessages) {
    ErrorSink sink;
    CScriptContext ctx;
    ctx.strict = 1;
    CUnit unit;
    EXPECT_STREQ(unit.GetClassName(), "Unit");
    EXPECT_STREQ(unit.GetName(), "Unit");
    EXPECT_STREQ(unit.GetDisplayName(), "Unit");
    EXPECT_STREQ(unit.GetTypeKeyword(), "inactive");
    EXPECT_EQ(unit.GetTypeId(), 1);
    EXPECT_EQ(unit.GetDisplayColor(), 0xC0C0C0u);
    EXPECT_TRUE(unit.IsA(1));
    EXPECT_FALSE(unit.IsA(3));
    EXPECT_TRUE(unit.IsClassName("Unit"));
    EXPECT_FALSE(unit.IsClassName("unit"));
    EXPECT_TRUE(unit.AsBoolean(nullptr));
    EXPECT_EQ(unit.Clone(58), GetNullUnit());

    EXPECT_EQ(unit.AsNumber(nullptr), 0);
    EXPECT_STREQ(unit.AsText(nullptr), "");
    EXPECT_EQ(unit.Length(nullptr), 0);
    unit.AssignNumber(1, nullptr);
    unit.AssignBoolean(true, nullptr);
    unit.AssignText("a", nullptr);
    unit.AssignInteger(1, nullptr);
    unit.AppendText("a", nullptr);
    EXPECT_EQ(unit.GetItem(0, nullptr), GetNullUnit());
    unit.SetAttribute("id", nullptr, nullptr);
    EXPECT_EQ(unit.GetAttribute("id", nullptr), GetNullUnit());
    EXPECT_EQ(unit.Query(nullptr, nullptr), GetNullUnit());
    CUnit* hasNext = unit.EnumHasNext(0, nullptr);
    EXPECT_FALSE(hasNext->AsBoolean(nullptr));
    RecycleUnit(hasNext);
    EXPECT_EQ(unit.EnumValue(0, nullptr), GetNullUnit());
    EXPECT_EQ(unit.EnumPropertyName(0, nullptr), GetNullUnit());
    CUnit* number = NewNumberUnit(1);
    EXPECT_EQ(unit.SetProperty("x", number, 0, nullptr), -1);
    RecycleUnit(number);
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{
                                "Unit cannot be converted to a number",
                                "Unit cannot be converted to a string",
                                "Unit:'Unit' does not have a length",
                                "Unit:'Unit' cannot be assigned a number",
                                "Unit:'Unit' cannot be assigned a boolean",
                                "Unit:'Unit' cannot be assigned a string",
                                "Unit:'Unit' cannot be assigned a number",
                                "{Unit}Unit cannot be converted to a string",
                                "Unit is not an array",
                                "Attribute 'id' cannot be assigned to Unit",
                                "Cannot get attribute of type Unit",
                                "Cannot perform query on Unit type",
                                "Unit cannot be enumerated by a for loop",
                                "Unit values cannot be enumerated by a for loop",
                                "Unit properties cannot be enumerated by a for loop",
                                "Cannot assign Number to property 'x' of Unit",
                            }));
    sink.Clear();
    // With a context the message is tied to its location and counted there too.
    unit.AsNumber(&ctx);
    EXPECT_EQ(Trimmed(sink.Last()), "Unit cannot be converted to a number");
    EXPECT_EQ(ctx.errorCount, 1);
    // A class that cannot be stored says so.
    sink.Clear();
    CObjectFile file;
    EXPECT_FALSE(unit.Save(file));
    EXPECT_FALSE(unit.Load(file));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"'Unit' cannot be saved to disk",
                                                      "'Unit' cannot be loaded from disk"}));
}

TEST(UnitDefaults, MissingPropertyReports) {
    ErrorSink sink;
    CUnit* n = NewNumberUnit(2);
    // Names beginning with two underscores are never reported.
    EXPECT_EQ(n->GetProperty("__proto__", nullptr), GetNullUnit());
    EXPECT_TRUE(sink.Empty());
    // A lenient context only records that a member was missing.
    CScriptContext lenient;
    EXPECT_EQ(n->GetProperty("x", &lenient), GetNullUnit());
    EXPECT_TRUE(sink.Empty());
    EXPECT_EQ(lenient.undeclaredUsed, 1);
    // A strict context reports.
    CScriptContext strict;
    strict.strict = 1;
    n->GetProperty("x", &strict);
    EXPECT_EQ(Trimmed(sink.Last()), "'x' is not a property of Number:'Number'");
    RecycleUnit(n);
}

TEST(UnitDefaults, MemberAccessByKey) {
    ErrorSink sink;
    auto* object = new CObject();
    AddReference(object);
    object->DeclareNumber("x", 4, 0);
    CUnit* keyX = NewStringUnit("x");
    CUnit* key3 = NewStringUnit("3");
    CUnit* seven = NewNumberUnit(7);
    // A text key naming a property reads and writes the property.
    EXPECT_EQ(object->GetMember(keyX, nullptr)->AsNumber(nullptr), 4);
    EXPECT_EQ(object->SetMember(keyX, seven, nullptr), 0);
    EXPECT_EQ(object->GetNumberProperty("x"), 7);
    EXPECT_TRUE(sink.Empty());
    // Any other key is an item index.
    EXPECT_EQ(object->GetMember(key3, nullptr), GetNullUnit());
    EXPECT_EQ(sink.Last(), "Object is not an array");
    // A container reads its item at the index the text names.
    auto* array = new CArray(false);
    AddReference(array);
    for (int i = 0; i < 4; ++i) array->AddUnit(NewIntegerUnit(i * 10), -1, 0);
    CUnit* item3 = array->GetMember(key3, nullptr);
    EXPECT_EQ(item3->AsInteger(nullptr), 30);
    ReleaseReference(array);
    CStringUnit* text = NewStringUnit("abc");
    CUnit* index0 = NewNumberUnit(0);
    CUnit* item = text->GetMember(index0, nullptr);
    EXPECT_EQ(item->AsNumber(nullptr), 97);
    for (CUnit* unit : {item, index0, static_cast<CUnit*>(text), keyX, key3}) RecycleUnit(unit);
    ReleaseReference(object);
}

TEST(UnitDefaults, MatchObjectName) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"root.a", "root.a", true},
        {"root.a", "root.b", false},
        {"root[item@3]", "root[item@3]", true},
        {"root[item@3]", "root[item@7]", true},     // same name: tags not compared
        {"root[other@3]", "root[item@3]", true},    // different names: same tag
        {"root[other@3]", "root[item@4]", false},
        {"root[a@1].x", "root[a@2].x", true},
        {"root[a@1].x", "root[a@2].y", false},
        {"root[a@1]", "root[a@1]b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchObjectName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
