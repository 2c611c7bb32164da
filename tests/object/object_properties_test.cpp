// Properties of objects: declaration, typed, read-only, accessor and saved properties, the messages,
// the notifications around changes, reference handling and the pseudo-properties.
#include <functional>
#include <string>
#include <vector>

#include "object/object.h"
#include "object/object_hooks.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/type_ids.h"
#include "object/script_context.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// Drives an object's property store through its declare, set, read and list calls and checks
// indexes, flag words, type codes, reference counts and messages after the steps. Watched logs the
// notices around a change, while TestFunction and the hooks put in by AccessorHooks play the part
// of script functions. Tests take a first reference with Held and give it back at the end; an
// ErrorSink made at the start gathers the messages, from which Trimmed cuts closing line ends. Two
// later tests store the same values by two routes, a plain one and a quicker one, and require the
// same outcome.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Records the notifications it receives, with the value seen at each.
struct Watched : CObject {
    std::vector<std::string> log;
    // Runs while the old value is still in the record, so changing x from 1 to 2 logs "before
    // x=1".
    void BeforePropertyChange(int32_t index) override {
        log.push_back(std::string("before ") + PropertyName(index) + "=" + PropertyValue(index)->AsText(nullptr));
    }
    // Reads the record again after the store, which also shows a change made inside the same unit,
    // where the pointer alone would look unchanged.
    void AfterPropertyChange(int32_t index) override {
        log.push_back(std::string("after ") + PropertyName(index) + "=" + PropertyValue(index)->AsText(nullptr));
    }
};

// A new unit starts with a count of zero. The reference taken here makes the matching
// ReleaseReference at the end of a test the one that can let it go.
template <class T>
T* Held(T* object) {
    AddReference(object);
    return object;
}

// A user-defined function stand-in: a getter returns its number, a setter stores into it.
struct TestFunction : CUnit {
    // The HasGetter and HasSetter hooks answer from these two flags, so a test chooses the kind of
    // accessor by setting them.
    bool getter = false;
    bool setter = false;
    double stored = 0;
    const CUnitClass& Class() const override {
        // One static record serves every instance, so the returned reference stays valid after the
        // unit is gone.
        static const CUnitClass cls = {71, "Function", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapFunction,
                                       kDefaultDisplayColor, nullptr, nullptr};
        return cls;
    }
};

struct AccessorHooks {
    // The member initialiser runs before the constructor body, so this copy holds the hooks as
    // they were before the four replacements.
    CObjectHooks saved = ObjectHooks();
    AccessorHooks() {
        // The casts in these hooks are unchecked: while they are installed, every function unit
        // that reaches them must be a TestFunction.
        ObjectHooks().HasGetter = [](CUnit* f) { return static_cast<TestFunction*>(f)->getter; };
        ObjectHooks().HasSetter = [](CUnit* f) { return static_cast<TestFunction*>(f)->setter; };
        ObjectHooks().RunGetter = [](CUnit* f, CObject*, CScriptContext*) -> CUnit* {
            // Makes a new unit on each read, so whoever reads an accessor property has to recycle
            // the result.
            return NewNumberUnit(static_cast<TestFunction*>(f)->stored);
        };
        ObjectHooks().RunSetter = [](CUnit* f, CObject*, CUnit* value, CScriptContext*) {
            static_cast<TestFunction*>(f)->stored = value->AsNumber(nullptr);
        };
    }
    // Puts the whole set of hooks back, also when a failed ASSERT leaves the test early, so later
    // tests do not run with these replacements.
    ~AccessorHooks() { ObjectHooks() = saved; }
};

}  // namespace

TEST(Properties, DeclarationsKeepTheirIndexAndType) {
    CObject* object = Held(new CObject());
    EXPECT_EQ(object->DeclareNumber("x", 1.5, kPropTyped), 0);
    EXPECT_EQ(object->DeclareText("label", "hi", 0), 1);
    EXPECT_EQ(object->DeclareBoolean("on", true, kPropTyped | kPropReadOnly), 2);
    EXPECT_EQ(object->DeclareInteger("count", -3, kPropTyped), 3);
    EXPECT_EQ(object->DeclareUnsigned("color", 0xFF00FF, kPropTyped), 4);
    EXPECT_EQ(object->PropertyTypeCode(0), 3);
    // The label was declared without kPropTyped, so it has no fixed type and its code is -1,
    // although it holds a text.
    EXPECT_EQ(object->PropertyTypeCode(1), -1);
    EXPECT_EQ(object->PropertyTypeCode(2), 7);
    EXPECT_EQ(object->PropertyTypeCode(3), 4);
    EXPECT_EQ(object->PropertyTypeCode(4), 5);
    EXPECT_EQ(object->PropertyValue(0)->refCount, 1);
    EXPECT_FALSE(object->IsPlainData());
    // Declaring an existing name assigns in place and keeps the flags.
    CUnit* unit = object->PropertyValue(0);
    // The flags argument 0 is ignored for a name that exists: the number 9 is written into the
    // same unit and the flag word stays kPropTyped.
    EXPECT_EQ(object->DeclareNumber("x", 9, 0), 0);
    EXPECT_EQ(object->PropertyValue(0), unit);
    EXPECT_EQ(object->GetNumberProperty("x"), 9);
    EXPECT_EQ(object->PropertyFlags(0), kPropTyped);
    // A null value is replaced by a new unit.
    object->SetPropertyUnit("x", GetNullUnit(), 0, nullptr);
    EXPECT_EQ(object->DeclareNumber("x", 4, 0), 0);
    // The null unit is shared and cannot take a number, so the declaration has to put a new Number
    // in its place.
    EXPECT_EQ(object->PropertyValue(0)->GetTypeId(), 3);
    EXPECT_EQ(object->GetNumberProperty("x"), 4);
    // Typed reads with their defaults.
    EXPECT_STREQ(object->GetTextProperty("label"), "hi");
    EXPECT_STREQ(object->GetTextProperty("nothing"), "");
    EXPECT_TRUE(object->GetBooleanProperty("on"));
    EXPECT_EQ(object->GetUnsignedProperty("color"), 0xFF00FFu);
    EXPECT_EQ(object->GetNumberProperty("nothing"), 0);
    // The first argument is the property's index. Index 3 is count with -3, raised to 0; index 4
    // is color with 0xFF00FF, cut to 10.
    EXPECT_EQ(object->GetNumberPropertyClamped(3, 0, 10), 0);
    EXPECT_EQ(object->GetNumberPropertyClamped(4, 0, 10), 10);
    EXPECT_TRUE(object->IsPropertyUndefined("nothing"));
    EXPECT_FALSE(object->IsPropertyUndefined("x"));
    EXPECT_EQ(object->FindProperty("count"), 3);
    // Names are compared with their case, so "Count" is not "count".
    EXPECT_EQ(object->FindProperty("Count"), -1);
    ReleaseReference(object);
}

TEST(Properties, ReadOnly) {
    ErrorSink sink;
    CObject* object = Held(new CObject());
    object->DeclareNumber("x", 1, kPropReadOnly);
    CUnit* two = NewNumberUnit(2);
    // A refusal must leave the unit usable and with the caller, since the same one is offered
    // again below.
    EXPECT_FALSE(object->SetPropertyIndex(0, two, 0, nullptr));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Property 'x' is read only in 'Object'"});
    EXPECT_EQ(object->GetNumberProperty("x"), 1);
    // The override belongs to this one call; the property keeps its read-only flag.
    EXPECT_TRUE(object->SetPropertyIndex(0, two, kSetOverrideReadOnly, nullptr));
    EXPECT_EQ(object->GetNumberProperty("x"), 2);
    EXPECT_EQ(sink.Texts().size(), 1u);
    ReleaseReference(object);
}

TEST(Properties, UndeclaredNamesInStrictMode) {
    ErrorSink sink;
    CScriptContext strict;
    strict.strict = 1;
    CObject* object = Held(new CObject());
    CUnit* value = NewNumberUnit(5);
    // Strictness takes both the context and kSetStrict. The call further down passes the same
    // strict context without the flag and makes the property.
    EXPECT_EQ(object->SetPropertyUnit("y", value, kSetStrict, &strict), -1);
    EXPECT_EQ(Trimmed(sink.Last()), "Property 'y' used without first being declared in strict mode");
    EXPECT_FALSE(object->HasProperty("y"));
    // Without the strict flag the property is made, with the flags given as its flag word.
    EXPECT_EQ(object->SetPropertyUnit("y", value, kPropTyped, &strict), 0);
    EXPECT_EQ(object->PropertyFlags(0), kPropTyped);
    // With kPropTyped the new property takes its type code from the value it was made with, here a
    // Number.
    EXPECT_EQ(object->PropertyTypeCode(0), 3);
    // The unit itself was stored, not a copy: its count went from 0 to 1.
    EXPECT_EQ(value->refCount, 1);
    EXPECT_EQ(sink.Texts().size(), 1u);
    ReleaseReference(object);
}

TEST(Properties, NoNotificationWithoutAChange) {
    Watched* object = Held(new Watched());
    object->DeclareNumber("x", 1, 0);
    CUnit* stored = object->PropertyValue(0);
    // Two ways to change nothing: storing the very unit the record already holds, and storing
    // another unit of equal value. Both report success without a notice.
    EXPECT_TRUE(object->SetPropertyIndex(0, stored, 0, nullptr));
    CUnit* equal = NewNumberUnit(1);
    EXPECT_TRUE(object->SetPropertyIndex(0, equal, 0, nullptr));
    EXPECT_TRUE(object->log.empty());
    EXPECT_EQ(object->PropertyValue(0), stored);
    // The count can still be read because a pooled unit keeps its memory, with -1 as its mark.
    EXPECT_EQ(equal->refCount, -1);  // the unused temporary went back to its pool
    ReleaseReference(object);
}

TEST(Properties, ReplacingNotifiesBeforeAndAfter) {
    Watched* object = Held(new Watched());
    object->DeclareNumber("x", 1, 0);
    CUnit* old = object->PropertyValue(0);
    CUnit* two = NewNumberUnit(2);
    // Nobody holds this unit and the property is untyped, so the record takes the unit over and
    // its pointer changes. A held unit of the same type would have its value written into the old
    // one.
    EXPECT_TRUE(object->SetPropertyIndex(0, two, 0, nullptr));
    EXPECT_EQ(object->log, (std::vector<std::string>{"before x=1", "after x=2"}));
    EXPECT_EQ(object->PropertyValue(0), two);
    EXPECT_EQ(two->refCount, 1);
    EXPECT_EQ(old->refCount, -1);  // released to its pool
    // Quiet changes and properties flagged 0x400 do not notify.
    object->log.clear();
    object->SetPropertyIndex(0, NewNumberUnit(3), kSetQuiet, nullptr);
    object->DeclareNumber("y", 1, kPropNoNotify);
    object->SetPropertyIndex(1, NewNumberUnit(3), 0, nullptr);
    EXPECT_TRUE(object->log.empty());
    ReleaseReference(object);
}

TEST(Properties, TypedPropertyConvertsInPlace) {
    Watched* object = Held(new Watched());
    object->DeclareText("s", "a", kPropTyped);
    CUnit* stored = object->PropertyValue(0);
    CUnit* number = NewNumberUnit(0.5);
    // The typed property keeps its String unit and takes the number as text. That is why the
    // stored pointer is the same and the passed number goes back to its pool.
    EXPECT_TRUE(object->SetPropertyIndex(0, number, 0, nullptr));
    EXPECT_EQ(object->PropertyValue(0), stored);
    EXPECT_STREQ(object->GetTextProperty("s"), "0.5");
    EXPECT_EQ(object->log, (std::vector<std::string>{"before s=a", "after s=0.5"}));
    EXPECT_EQ(number->refCount, -1);
    // A typed property holding null becomes a value of its declared type.
    object->DeclareNumber("n", 1, kPropTyped);
    // Null is not converted to the declared type: the record holds the null unit itself, while its
    // type code stays.
    object->SetPropertyIndex(1, GetNullUnit(), 0, nullptr);
    EXPECT_EQ(object->PropertyValue(1), GetNullUnit());
    CUnit* text = NewStringUnit("12abc");
    // There is no Number to convert into, so a new one is made from the declared type. The text
    // "12abc" gives its leading digits, 12.
    EXPECT_TRUE(object->SetPropertyIndex(1, text, 0, nullptr));
    EXPECT_EQ(object->PropertyValue(1)->GetTypeId(), 3);
    EXPECT_EQ(object->GetNumberProperty("n"), 12);
    ReleaseReference(object);
}

// A typed property made from undefined has no type yet, and the first real value settles it for
// good.
TEST(Properties, UntypedDeclaredTypedPropertyAdoptsTheFirstType) {
    CObject* object = Held(new CObject());
    object->SetPropertyUnit("v", GetUndefinedUnit(), kPropTyped, nullptr);
    // Undefined gives no type to adopt, so the code stays -1 until a value comes.
    EXPECT_EQ(object->PropertyTypeCode(0), -1);
    object->SetPropertyIndex(0, NewIntegerUnit(3), 0, nullptr);
    EXPECT_EQ(object->PropertyTypeCode(0), 4);
    // From now on a Number converts into the Integer.
    object->SetPropertyIndex(0, NewNumberUnit(7.8), 0, nullptr);
    // The Number 7.8 does not replace the Integer; it is written into it and cut to 7, not rounded
    // to 8.
    EXPECT_EQ(object->PropertyValue(0)->GetTypeId(), 4);
    EXPECT_EQ(object->PropertyValue(0)->AsInteger(nullptr), 7);
    ReleaseReference(object);
}

TEST(Properties, FailedTypedAssignment) {
    ErrorSink sink;
    CScriptContext strict;
    strict.strict = 1;
    CObject* object = Held(new CObject());
    CObject* other = Held(new CObject());
    object->DeclareNumber("n", 1, kPropTyped);
    // Strict conversions refuse what is not numeric.
    EXPECT_FALSE(object->SetPropertyIndex(0, other, kSetStrict, &strict));
    EXPECT_EQ(Trimmed(sink.Last()), "Object cannot be assigned to property n:Number of Object");
    CUnit* text = NewStringUnit("5");
    // Under strict rules the type decides, not the content: "5" reads as a number and is still
    // refused.
    EXPECT_FALSE(object->SetPropertyIndex(0, text, kSetStrict, &strict));
    EXPECT_EQ(Trimmed(sink.Last()), "String cannot be assigned to property n:Number of Object");
    EXPECT_EQ(object->GetNumberProperty("n"), 1);
    EXPECT_EQ(sink.Texts().size(), 2u);
    // Not strict, anything converts, with the source's own complaint when it has no number.
    EXPECT_TRUE(object->SetPropertyIndex(0, text, 0, &strict));
    EXPECT_EQ(object->GetNumberProperty("n"), 5);
    // Reports success although the source has no number: the complaint comes from the conversion,
    // and the property ends up as 0.
    EXPECT_TRUE(object->SetPropertyIndex(0, other, 0, nullptr));
    EXPECT_EQ(sink.Last(), "Object cannot be converted to a number");
    EXPECT_EQ(object->GetNumberProperty("n"), 0);
    // With 0x10000000 a failure is silent and counts as done.
    object->DeclareNumber("quiet", 1, kPropTyped | kPropSilentTypeFailure);
    size_t reported = sink.Texts().size();
    // True here does not mean the value was stored. The property still holds 1, and callers that
    // need to know must read it back.
    EXPECT_TRUE(object->SetPropertyIndex(1, other, kSetStrict, &strict));
    EXPECT_EQ(sink.Texts().size(), reported);
    EXPECT_EQ(object->GetNumberProperty("quiet"), 1);
    // None of the refused or converted assignments kept a reference to the object.
    EXPECT_EQ(other->refCount, 1);
    ReleaseReference(other);
    ReleaseReference(object);
}

TEST(Properties, HeldSimpleValuesAreNeverShared) {
    Watched* object = Held(new Watched());
    object->DeclareNumber("a", 1, 0);
    object->DeclareNumber("b", 2, 0);
    CUnit* a = object->PropertyValue(0);
    CUnit* b = object->PropertyValue(1);
    // Assigning the Number that "a" holds to "b": same type, so "b" takes the value in place.
    EXPECT_TRUE(object->SetPropertyIndex(1, a, 0, nullptr));
    EXPECT_EQ(object->PropertyValue(1), b);
    EXPECT_EQ(object->log, (std::vector<std::string>{"before b=2", "after b=1"}));
    // The count of 1 shows that "b" took only the value and no reference to the unit of "a".
    EXPECT_EQ(a->refCount, 1);
    // A held value of another type is stored as a copy.
    object->DeclareText("t", "x", 0);
    EXPECT_TRUE(object->SetPropertyIndex(2, a, 0, nullptr));
    EXPECT_NE(object->PropertyValue(2), a);
    EXPECT_EQ(object->GetNumberProperty("t"), 1);
    // Writing into the unit "a" holds would show through any property sharing it; "t" and "b"
    // staying at 1 proves they do not.
    a->AssignNumber(42, nullptr);
    EXPECT_EQ(object->GetNumberProperty("t"), 1);
    EXPECT_EQ(object->GetNumberProperty("b"), 1);
    // A new property made from a held value holds a copy as well.
    object->SetPropertyUnit("c", a, 0, nullptr);
    EXPECT_NE(object->PropertyValue(3), a);
    a->AssignNumber(43, nullptr);
    EXPECT_EQ(object->GetNumberProperty("c"), 42);
    ReleaseReference(object);
}

// One function has both sides, one only a getter and one only a setter, so the two missing-side
// messages can be told apart.
TEST(Properties, AccessorProperties) {
    ErrorSink sink;
    AccessorHooks hooks;
    CObject* object = Held(new CObject());
    auto* both = new TestFunction();
    both->getter = both->setter = true;
    both->stored = 3;
    auto* getterOnly = new TestFunction();
    getterOnly->getter = true;
    auto* setterOnly = new TestFunction();
    setterOnly->setter = true;
    object->SetPropertyUnit("both", both, kPropAccessor, nullptr);
    object->SetPropertyUnit("getter", getterOnly, kPropAccessor, nullptr);
    object->SetPropertyUnit("setter", setterOnly, kPropAccessor, nullptr);
    // Reading runs the getter, so the result is a new unit nobody holds and the test has to
    // recycle it.
    CUnit* read = object->GetProperty("both", nullptr);
    EXPECT_EQ(read->AsNumber(nullptr), 3);
    RecycleUnit(read);
    CUnit* five = NewNumberUnit(5);
    // The write runs the setter: 5 lands in stored and the record keeps the function. Nothing
    // takes the unit itself, so it can be used again below and is recycled by the test.
    EXPECT_EQ(object->SetPropertyUnit("both", five, 0, nullptr), 0);
    EXPECT_EQ(both->stored, 5);
    EXPECT_EQ(object->PropertyValue(0), both);
    EXPECT_TRUE(sink.Empty());
    EXPECT_FALSE(object->SetPropertyIndex(1, five, 0, nullptr));
    EXPECT_EQ(sink.Last(), "getter is a getter function without a setter");
    // Reading a property that has only a setter gives the null unit along with the message, so
    // callers get a usable unit.
    EXPECT_EQ(object->GetProperty("setter", nullptr), GetNullUnit());
    EXPECT_EQ(sink.Last(), "setter is a setter function without a getter");
    RecycleUnit(five);
    ReleaseReference(object);
    for (CUnit* f : {both, getterOnly, setterOnly}) delete f;
}

TEST(Properties, ScriptDeclarationsAndVariables) {
    ErrorSink sink;
    CObject* object = Held(new CObject());
    // A writable array rather than a literal, so the test can change the caller's buffer after the
    // declaration.
    char name[] = "speed";
    EXPECT_TRUE(object->DeclareScriptProperty(name, 3, nullptr));
    name[0] = 'S';  // the object keeps its own copy of a script-declared name
    EXPECT_EQ(object->FindProperty("speed"), 0);
    // The type is fixed at declaration, but the value stays undefined until something is assigned.
    EXPECT_EQ(object->PropertyValue(0), GetUndefinedUnit());
    EXPECT_EQ(object->PropertyFlags(0), kPropTyped);
    // Declaring a name twice is an error here, while DeclareVariable below simply replaces the
    // value of a name that exists.
    EXPECT_FALSE(object->DeclareScriptProperty("speed", -1, nullptr));
    EXPECT_EQ(sink.Last(), "Cannot declare existing property 'speed'");
    CUnit* one = NewNumberUnit(1);
    object->DeclareVariable("v", one);
    EXPECT_EQ(object->PropertyFlags(1), kPropInterned);
    EXPECT_EQ(one->refCount, 1);
    CUnit* two = NewStringUnit("two");
    object->DeclareVariable("v", two);
    EXPECT_EQ(object->PropertyValue(1), two);
    // Interned names through the set flags.
    char other[] = "dyn";
    // The flag makes the property's name independent of the caller's buffer: after the buffer
    // turns into "xyn", "dyn" is still found.
    object->SetPropertyUnit(other, NewNumberUnit(1), kSetInternName, nullptr);
    other[0] = 'x';
    EXPECT_EQ(object->FindProperty("dyn"), 2);
    ReleaseReference(object);
}

// An object with many properties finds each by name wherever it lies, keeps them in the order they
// were made, finds those added after a lookup, answers the first record of a name held twice, and
// starts afresh after its properties are cleared.
TEST(Properties, ManyPropertiesAreFoundByNameInTheirOrder) {
    CObject* object = Held(new CObject());
    // The modulus is prime, so numbers this small give no name twice, and the names do not come in
    // sorted order: 1 gives v7919, 12 gives v95028, 13 gives v2944. Position and name order
    // therefore cannot stand in for each other.
    auto nameOf = [](int i) { return "v" + std::to_string(i * 7919 % 100003); };
    auto addNames = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            CUnit* value = NewNumberUnit(i);
            // The string from nameOf dies at the end of this statement, so the property needs its
            // own interned copy of the name.
            object->SetPropertyUnit(nameOf(i).c_str(), value, kSetInternName, nullptr);
        }
    };
    // The counts lie on both sides of the limit: 5 stays below it even after 70 more, 511 crosses
    // it while they are added, and 512 starts on it.
    for (const int count : {5, 511, 512, 3000}) {  // the index serves tables of 512 records or more
        object->ClearProperties();
        addNames(0, count);
        ASSERT_EQ(object->PropertyCount(), count);
        // The step grows with the position. From 2999 it is 1 + 59 = 60, and below 50 it is 1, so
        // the early records are all checked without looking up every one of the 3000.
        for (int i = count - 1; i >= 0; i -= 1 + i / 50) {
            const std::string name = nameOf(i);  // a copy: found by its text, not its address
            EXPECT_EQ(object->FindProperty(name.c_str()), i) << count << " " << name;
            EXPECT_STREQ(object->PropertyName(i), name.c_str());
        }
        EXPECT_EQ(object->FindProperty("v"), -1);
        EXPECT_EQ(object->FindProperty("absent"), -1);
        // Added after the lookups, and assigned again: found, the count unchanged by the assignment.
        addNames(count, count + 70);
        // An existing name takes the new value in its own record, though the type changes from
        // Number to String.
        object->SetPropertyUnit(nameOf(count / 2).c_str(), NewStringUnit("again"), kSetInternName, nullptr);
        EXPECT_EQ(object->PropertyCount(), count + 70);
        EXPECT_EQ(object->FindProperty(nameOf(count + 69).c_str()), count + 69);
        EXPECT_STREQ(object->GetTextProperty(nameOf(count / 2).c_str()), "again");
        // Outside a range of records: a name only inside it is not found.
        EXPECT_EQ(object->FindPropertyOutside(nameOf(count + 10).c_str(), count, count + 70), -1);
        EXPECT_EQ(object->FindPropertyOutside(nameOf(1).c_str(), count, count + 70), 1);
        // A name held twice (appended without a lookup) is found at its first record.
        const int32_t first = object->DeclareNew("twice", NewNumberUnit(1), 0, -1);
        object->DeclareNew("twice", NewNumberUnit(2), 0, -1);
        EXPECT_EQ(object->FindProperty(nameOf(0).c_str()), 0);
        EXPECT_EQ(object->FindProperty("twice"), first);
    }
    object->ClearProperties();
    // A lookup index left over from the cleared table would still answer 1 here.
    EXPECT_EQ(object->FindProperty(nameOf(1).c_str()), -1);
    addNames(0, 3);
    EXPECT_EQ(object->FindProperty(nameOf(2).c_str()), 2);
    ReleaseReference(object);
}

TEST(Properties, EnumerationAndSavedList) {
    CObject* object = Held(new CObject());
    CObject* child = Held(new CObject());
    object->DeclareNumber("a", 1, kPropSaved);
    object->DeclareNumber("b", 2, kPropSavedInRun);
    object->SetPropertyUnit("c", child, kPropSaved | kPropSavedInRun | kPropBackLink, nullptr);
    object->BuildSavedPropertyList(false);
    ASSERT_EQ(object->SavedPropertyCount(), 2);
    // The list holds property indexes, not values: a normal save lists records 0 and 2, a save in
    // a run lists 1 and 2.
    EXPECT_EQ(object->SavedPropertyAt(0), 0);
    EXPECT_EQ(object->SavedPropertyAt(1), 2);
    // Building again replaces the list rather than adding to it, so the count stays 2 instead of
    // becoming 4.
    object->BuildSavedPropertyList(true);
    EXPECT_EQ(object->SavedPropertyCount(), 2);
    EXPECT_EQ(object->SavedPropertyAt(0), 1);
    std::string names;
    // The loop has no bound of its own. EnumHasNext(i) tells whether record i itself exists, so it
    // answers true for 0 to 2 and ends the loop at 3.
    for (int32_t i = 0;; ++i) {
        CUnit* next = object->EnumHasNext(i, nullptr);
        bool more = next->AsBoolean(nullptr);
        // The answers of EnumHasNext and EnumPropertyName are units made for the caller, so they
        // are recycled on every round.
        RecycleUnit(next);
        if (!more) break;
        CUnit* name = object->EnumPropertyName(i, nullptr);
        names += name->AsText(nullptr);
        RecycleUnit(name);
    }
    EXPECT_EQ(names, "abc");
    // The value is the stored unit itself, which belongs to the property and must not be recycled.
    EXPECT_EQ(object->EnumValue(2, nullptr), child);
    ReleaseReference(child);
    ReleaseReference(object);
}

// A class's rows prepared once and stored into each object store what declaring the rows one by one
// stores: names, units, flags, type codes, references (a unit shared by several rows included), back
// links and the mark of a row assigned last.
TEST(Properties, PreparedRowsStoreWhatDeclaredRowsStore) {
    // The test's own references keep both units alive after the objects are gone, so their counts
    // can be compared at the end.
    CUnit* shared = Held(NewNumberUnit(3));
    CUnit* sharedText = Held(NewStringUnit("fixed"));
    // The units that one object brings for itself; the other rows are the same for every object.
    struct Own {
        CUnit* text;
        CObject* child;
        CObject* loose;
    };
    // Both routes build their rows here, so they differ only in the units of Own. The positions
    // matter, because the own units are later matched to rows 4, 5 and 6 by number.
    auto rowsWith = [&](const Own& own) {
        return std::vector<CNewPropertyRow>{
            {"n", shared, kPropSaved | kPropTyped, kPropertyNumber},
            {"m", shared, kPropSaved, kPropertyNumber},
            {"fixed", sharedText, kPropInterned | kPropTyped, kPropertyText},
            {"z", GetNullUnit(), kPropSaved | kPropBackLink | kPropTyped, CNewPropertyRow::kRowAsNewUnit},
            {"t", own.text, kPropTyped, kPropertyText},
            {"child", own.child, kPropSaved | kPropBackLink | kPropTyped, CNewPropertyRow::kRowAsNewUnit},
            {"loose", own.loose, kPropNoReference, CNewPropertyRow::kRowAsNewUnit},
            {"last", shared, kPropAlwaysSaved, kPropertyNumber},
        };
    };
    const int32_t sharedBefore = shared->refCount;
    const int32_t textBefore = sharedText->refCount;

    CObject* declared = Held(new CObject());
    Own a{NewStringUnit("a"), new CObject(), new CObject()};
    std::vector<CNewPropertyRow> rows = rowsWith(a);
    declared->DeclareNewRows(rows.data(), static_cast<int32_t>(rows.size()));
    // The growth caused by one object, with the shared number in three rows. The prepared route
    // must add the same amount again.
    const int32_t sharedAfterOne = shared->refCount;

    // Prepared from the rows without the units each object brings.
    std::vector<CNewPropertyRow> table = rowsWith(Own{nullptr, nullptr, nullptr});
    const CPreparedRows prepared = CObject::PrepareRows(table.data(), static_cast<int32_t>(table.size()));
    CObject* fromTable = Held(new CObject());
    Own b{NewStringUnit("b"), new CObject(), new CObject()};
    // These rows were prepared with null pointers, so each of them needs its unit here: 4 is "t",
    // 5 is "child" and 6 is "loose".
    const COwnRowUnit own[] = {{4, b.text}, {5, b.child}, {6, b.loose}};
    fromTable->DeclarePreparedRows(prepared, own, 3);

    EXPECT_EQ(shared->refCount - sharedAfterOne, sharedAfterOne - sharedBefore);
    // One row in each of the two objects holds the text, which makes two more references.
    EXPECT_EQ(sharedText->refCount, textBefore + 2);
    ASSERT_EQ(fromTable->PropertyCount(), declared->PropertyCount());
    for (int32_t i = 0; i < declared->PropertyCount(); ++i) {
        SCOPED_TRACE(declared->PropertyName(i));
        EXPECT_STREQ(fromTable->PropertyName(i), declared->PropertyName(i));
        EXPECT_EQ(fromTable->PropertyFlags(i), declared->PropertyFlags(i));
        EXPECT_EQ(fromTable->PropertyTypeCode(i), declared->PropertyTypeCode(i));
        EXPECT_EQ(fromTable->StoredPropertyValue(i)->GetTypeId(), declared->StoredPropertyValue(i)->GetTypeId());
    }
    // Compares addresses, not texts: the interned name is one copy shared by both routes.
    EXPECT_EQ(fromTable->PropertyName(2), declared->PropertyName(2));  // the same interned copy
    EXPECT_EQ(fromTable->StoredPropertyValue(0), shared);
    EXPECT_EQ(fromTable->StoredPropertyValue(3), GetNullUnit());
    EXPECT_EQ(fromTable->StoredPropertyValue(4), b.text);
    for (const Own* o : {&a, &b}) {
        CObject* holder = o == &a ? declared : fromTable;
        EXPECT_EQ(o->text->refCount, 1);
        EXPECT_EQ(o->child->refCount, 1);
        ASSERT_EQ(o->child->ReferrerCount(), 1);
        EXPECT_EQ(o->child->ReferrerAt(0), holder);
        // The row is marked kPropNoReference, so the object is stored but neither counted nor
        // back-linked.
        EXPECT_EQ(o->loose->refCount, 0);
        EXPECT_EQ(o->loose->ReferrerCount(), 0);
        EXPECT_NE(holder->unitBits & CUnit::kUnitBitAssignedLast, 0);
    }

    ReleaseReference(declared);
    ReleaseReference(fromTable);
    // Back at the starting counts: releasing an object gives back exactly what its rows took,
    // whichever route filled them.
    EXPECT_EQ(shared->refCount, sharedBefore);
    EXPECT_EQ(sharedText->refCount, textBefore);
    // No record counted these two, so releasing the holders did not free them and the test has to.
    DestroyUnit(a.loose);
    DestroyUnit(b.loose);
    ReleaseReference(shared);
    ReleaseReference(sharedText);
}

// A shared default that prepared rows hold is counted for many objects at once: however many objects
// take the rows and go again, its count stays at least its holders above where it started and never
// runs far ahead of them, while any other fixed unit is counted per object.
TEST(Properties, PreparedRowsKeepSharedDefaultsCountedForEveryHolder) {
    CUnit* zero = MakeSharedDefault(NewNumberUnit(0));
    CUnit* plain = Held(NewNumberUnit(5));
    const CNewPropertyRow rows[] = {
        {"a", zero, kPropSaved, kPropertyNumber},
        {"b", plain, kPropSaved, kPropertyNumber},
        {"c", zero, kPropTyped, kPropertyNumber},
    };
    const CPreparedRows prepared = CObject::PrepareRows(rows, 3);
    // Kept in 64 bits, so that the differences below are formed in 64 bits as well.
    const int64_t zeroStart = zero->refCount;
    const int32_t plainStart = plain->refCount;
    std::vector<CObject*> alive;
    // Counts by hand the records that still hold the shared default, rows 0 and 2, and compares.
    // That count may run ahead by less than 2^20, but it must not fall behind, or the unit could
    // be let go while in use; the plain unit has to match exactly.
    auto expectCounted = [&](const char* when) {
        SCOPED_TRACE(when);
        int64_t holders = 0;
        for (CObject* o : alive)
            holders += (o->StoredPropertyValue(0) == zero ? 1 : 0) + (o->StoredPropertyValue(2) == zero ? 1 : 0);
        EXPECT_GE(zero->refCount - zeroStart, holders);
        EXPECT_LT(zero->refCount - zeroStart, holders + (1 << 20));
        EXPECT_EQ(plain->refCount, plainStart + static_cast<int32_t>(alive.size()));
    };
    // Survivors carry over, so fresh and written objects mix. The first round makes 5000 objects
    // with 10000 holding records and ends with 2500 of each; the second then starts from 2500 +
    // 10000 = 12500 records.
    for (int32_t round = 0; round < 3; ++round) {
        for (int32_t i = 0; i < 5000; ++i) {
            CObject* o = Held(new CObject());
            o->DeclarePreparedRows(prepared, nullptr, 0);
            alive.push_back(o);
        }
        expectCounted("made");
        // Every other object goes, and the rest drop their first row.
        std::vector<CObject*> kept;
        for (size_t i = 0; i < alive.size(); ++i) {
            if (i % 2 == 0) {
                ReleaseReference(alive[i]);
                continue;
            }
            // Survivors of an earlier round have already lost the default in row 0, so only the
            // newer ones are written.
            if (alive[i]->StoredPropertyValue(0) == zero) alive[i]->SetPropertyIndex(0, NewNumberUnit(1), 0, nullptr);
            kept.push_back(alive[i]);
        }
        alive = kept;
        expectCounted("half released, the rest written");
    }
    for (CObject* o : alive) {
        EXPECT_EQ(o->StoredPropertyValue(2), zero);
        ReleaseReference(o);
    }
    alive.clear();
    // No holder is left, so the shared count may not lie below its start, and the plain unit is
    // back at exactly its own.
    expectCounted("all released");
    ReleaseReference(plain);
    // The test's own shared default goes back to its pool.
    zero->unitBits &= static_cast<uint8_t>(~CUnit::kUnitBitSharedDefault);
    // Its count stands far above the real holders, so releasing a reference would not bring it to
    // zero. Mark and count are cleared by hand to give RecycleUnit an ordinary unheld unit.
    zero->refCount = 0;
    RecycleUnit(zero);
}

// The quiet replacement of a record's null or shared default stores exactly what SetPropertyIndex
// stores, and declines, changing nothing, wherever the change has more to do: compare, convert, copy,
// refuse, notify.
TEST(Properties, QuietReplacementOfADefaultStoresWhatAChangeStores) {
    CUnit* sharedZero = MakeSharedDefault(NewNumberUnit(0));
    // Who holds the new unit: nobody, with a count of 0; a loader that gives its one reference
    // away; or someone who keeps using it. The last two have the same count of 1 and differ only
    // in the hand-over object.
    enum Holders { kNobody, kHandedOver, kHeldElsewhere };
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t typeCode;
        bool storesNull;  // else the shared zero
        // Gets the holder, because one case stores the holder in its own property.
        std::function<CUnit*(CObject* holder)> make;
        Holders holders;
        uint32_t setFlags;
        bool replaced;  // the quick store applies
    };
    auto number = [](double n) { return [n](CObject*) -> CUnit* { return NewNumberUnit(n); }; };
    auto text = [](CObject*) -> CUnit* { return NewStringUnit("abc"); };
    auto child = [](CObject*) -> CUnit* { return new CObject(); };
    auto itself = [](CObject* holder) -> CUnit* { return holder; };
    auto null = [](CObject*) -> CUnit* { return GetNullUnit(); };
    const uint32_t quiet = kSetQuiet | kSetInternName;
    const Case cases[] = {
        {"loaded number", kPropTyped, kPropertyNumber, false, number(5), kHandedOver, quiet, true},
        {"number nobody holds", kPropTyped, kPropertyNumber, false, number(5), kNobody, quiet, true},
        {"number held elsewhere", kPropTyped, kPropertyNumber, false, number(5), kHeldElsewhere, quiet, false},
        {"number equal to the default", kPropTyped, kPropertyNumber, false, number(0), kHandedOver, quiet, false},
        {"text into a number row", kPropTyped, kPropertyNumber, false, text, kHandedOver, quiet, false},
        {"text into an untyped row", 0, kPropertyUntyped, true, text, kHandedOver, quiet, true},
        {"text into a row typed by its first value", kPropTyped, kPropertyUntyped, true, text, kHandedOver, quiet,
         true},
        {"object into a linking row", kPropBackLink | kPropTyped, kTypeObject, true, child, kNobody, quiet, true},
        {"object into a row of another type", kPropBackLink | kPropTyped, kTypeArray, true, child, kNobody, quiet,
         false},
        {"the holder into its own linking row", kPropBackLink, kPropertyUntyped, true, itself, kNobody, quiet,
         true},
        {"null over a default", kPropTyped, kPropertyNumber, false, null, kNobody, quiet, false},
        {"read-only row", kPropReadOnly, kPropertyUntyped, true, text, kHandedOver, quiet, false},
        {"uncounted row", kPropNoReference, kPropertyUntyped, true, text, kHandedOver, quiet, false},
        {"notified change", kPropTyped, kPropertyNumber, false, number(5), kHandedOver, 0, false},
    };
    // Everything the two routes are compared on. It is filled before the holder goes, because the
    // stored value cannot be read afterwards.
    struct Outcome {
        int32_t typeId, typeCode, unitCount, referrers, defaultCount;
        std::string value;
        bool storedTheUnit;
        uint64_t changes;
        std::vector<std::string> errors;
        std::vector<std::string> log;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs one case on a fresh holder with a fresh unit. The quick route falls back to
        // SetPropertyIndex when it declines, so a refusal that had already changed something would
        // show as a difference.
        auto write = [&](bool quick) {
            ErrorSink errors;
            Watched* holder = Held(new Watched());
            CUnit* initial = c.storesNull ? GetNullUnit() : sharedZero;
            const CNewPropertyRow row = {"p", initial, c.flags, c.typeCode};
            holder->DeclareNewRows(&row, 1);
            CUnit* unit = c.make(holder);
            if (c.holders != kNobody) AddReference(unit);
            // Both starting points are taken after the row was declared, so the differences count
            // only the store itself.
            const int32_t defaultBefore = sharedZero->refCount;
            const uint64_t epoch = g_objectChangeEpoch;
            bool applied = false;
            {
                // The hand-over is in force only inside this block. With nullptr the unit counts
                // as held by someone else, which for a number means a copy and so no quick store.
                CLoadedValueHandOver handOver(c.holders == kHandedOver ? unit : nullptr);
                applied = quick && holder->ReplaceDefaultQuietly(0, unit, c.setFlags);
                if (!applied) holder->SetPropertyIndex(0, unit, c.setFlags, nullptr);
            }
            if (quick) {
                EXPECT_EQ(applied, c.replaced);
            }
            CUnit* stored = holder->PropertyValue(0);
            Outcome out{stored->GetTypeId(), holder->PropertyTypeCode(0), 0, 0, sharedZero->refCount - defaultBefore,
                        stored->AsText(nullptr), stored == unit, g_objectChangeEpoch - epoch, errors.Texts(),
                        holder->log};
            // Tells whether the passed unit's count can be compared. A text put into a number row
            // is converted and may already lie in its pool, so its count is left at 0 in both
            // outcomes.
            const bool kept = stored == unit || unit == holder || unit == GetNullUnit();
            if (unit->IsObject() && unit != holder) out.referrers = static_cast<CObject*>(unit)->ReferrerCount();
            if (kept) out.unitCount = unit->refCount;
            // Gives back the reference taken above. A unit nobody held and nothing stored is
            // recycled instead, unless the store has already done so.
            if (c.holders != kNobody && unit != holder) ReleaseReference(unit);
            else if (!kept && unit->refCount == 0) RecycleUnit(unit);
            ReleaseReference(holder);
            return out;
        };
        // The two runs use different units, so addresses cannot be compared between them;
        // storedTheUnit says for each run whether its own unit went in.
        const Outcome changed = write(false);
        const Outcome quick = write(true);
        EXPECT_EQ(quick.typeId, changed.typeId);
        EXPECT_EQ(quick.typeCode, changed.typeCode);
        EXPECT_EQ(quick.value, changed.value);
        EXPECT_EQ(quick.storedTheUnit, changed.storedTheUnit);
        EXPECT_EQ(quick.unitCount, changed.unitCount);
        EXPECT_EQ(quick.referrers, changed.referrers);
        EXPECT_EQ(quick.defaultCount, changed.defaultCount);
        EXPECT_EQ(quick.changes, changed.changes);
        EXPECT_EQ(quick.errors, changed.errors);
        EXPECT_EQ(quick.log, changed.log);
    }
    // All holders are gone, so the count must be exactly where a shared default starts; a
    // reference lost or left over by either route would show here.
    EXPECT_EQ(sharedZero->refCount, 1 << 30);
    // The test's own shared default goes back to its pool.
    sharedZero->unitBits &= static_cast<uint8_t>(~CUnit::kUnitBitSharedDefault);
    sharedZero->refCount = 0;
    RecycleUnit(sharedZero);
}

TEST(Properties, PseudoProperties) {
    ErrorSink sink;
    CObject* object = Held(new CObject());
    object->SetName("Ball", 0);
    // Writing "visible" false hides the object and makes no property.
    CUnit* no = NewBooleanUnit(false);
    // The answer -1 is no failure here: the write went to the object's visible state, so there is
    // no property index to return.
    EXPECT_EQ(object->SetPropertyUnit("visible", no, 0, nullptr), -1);
    EXPECT_FALSE(object->IsVisible());
    EXPECT_FALSE(object->HasProperty("visible"));
    CUnit* visible = object->GetProperty("visible", nullptr);
    EXPECT_FALSE(visible->AsBoolean(nullptr));
    RecycleUnit(visible);
    // "parent" of an object without parents is null.
    EXPECT_EQ(object->GetProperty("parent", nullptr), GetNullUnit());
    // "rename_flag" reads true once after a rename request.
    object->RequestRename();
    // Reading has a side effect: the first read uses up the request. The order of these two calls
    // is therefore part of the check.
    CUnit* first = object->GetProperty("rename_flag", nullptr);
    CUnit* second = object->GetProperty("rename_flag", nullptr);
    EXPECT_TRUE(first->AsBoolean(nullptr));
    EXPECT_FALSE(second->AsBoolean(nullptr));
    RecycleUnit(first);
    RecycleUnit(second);
    EXPECT_EQ(object->GetProperty("prototype", nullptr), object);
    EXPECT_EQ(object->GetProperty("constructor", nullptr), object);
    CUnit* yes = NewBooleanUnit(true);
    // The same unit is written to two pseudo-properties and recycled later, since only its truth
    // value is taken.
    object->SetPropertyUnit("selectable_flag", yes, 0, nullptr);
    EXPECT_TRUE(object->IsSelectable());
    object->SetPropertyUnit("start_show_flag", yes, 0, nullptr);
    EXPECT_TRUE(object->GetStartShowFlag());
    RecycleUnit(yes);
    RecycleUnit(no);
    EXPECT_TRUE(sink.Empty());

    // On a plain Object "name" lives in the arrays; on other classes it is the object's name.
    CUnit* label = NewStringUnit("Other");
    // On a plain Object this makes an ordinary property that holds the unit itself, so the label
    // goes with the object and is not recycled here.
    object->SetPropertyUnit("name", label, 0, nullptr);
    EXPECT_STREQ(object->GetName(), "Other");  // GetName answers the ordinary property
    EXPECT_EQ(object->GetProperty("name", nullptr), label);
    // With another type added the object is no longer a plain Object, and "name" now means the
    // object's own name. "Ball" comes back because the write above did not touch it.
    object->AddType(230);
    // Answers the object's own flags unit by address, so unlike the name read below it must not be
    // recycled.
    EXPECT_EQ(object->GetProperty("flags", nullptr), &object->Flags());
    CUnit* name = object->GetProperty("name", nullptr);
    EXPECT_STREQ(name->AsText(nullptr), "Ball");
    RecycleUnit(name);
    CUnit* renamed = NewStringUnit("Renamed");
    object->SetPropertyUnit("name", renamed, 0, nullptr);
    EXPECT_STREQ(object->GetName(), "Renamed");
    RecycleUnit(renamed);
    ReleaseReference(object);
}

TEST(Properties, CopyPropertyTo) {
    CObject* from = Held(new CObject());
    CObject* to = Held(new CObject());
    from->DeclareText("label", "abc", 0);
    from->CopyPropertyTo("label", to);
    EXPECT_STREQ(to->GetTextProperty("label"), "abc");
    // The target gets a unit of its own; with a shared one, a later change in place would show in
    // both objects.
    EXPECT_NE(to->PropertyValue(0), from->PropertyValue(0));
    ReleaseReference(to);
    ReleaseReference(from);
}
