// Script methods of every unit, the class tests of objects and the Number methods, called by name.
#include "shell/startup.h"
#include "values/unit_methods.h"

#include <initializer_list>
#include <string>

#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// The lambda behind the function-local static runs on the first call only, so each test can start
// with this line whatever ran before it, and the units and layers are set up once per process.
void RegistryReady() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}

// Calls a method with the given arguments and returns the result's text ("<null>" for the null unit).
std::string Call(CUnit* self, const char* method, std::initializer_list<CUnit*> args = {}) {
    CMethodCall call(nullptr);
    for (CUnit* arg : args) call.AddArgument(arg);
    // The result may be self, a shared unit or a fresh one, and the lines below treat these
    // differently: null is recognised by identity, not by its text.
    CUnit* result = DispatchMethod(self, method, call);
    if (result == GetNullUnit()) return "<null>";
    // Texts may hold zero bytes: a String's own length counts.
    std::string text = result->IsString() ? std::string(result->AsText(nullptr), static_cast<size_t>(result->Length(nullptr)))
                                          : std::string(result->AsText(nullptr));
    // A count of zero means nobody holds the result, so it goes back here, after its text was
    // copied. A method may also return self, as valueOf does, and that unit belongs to the caller.
    if (result != self && result->refCount == 0) RecycleUnit(result);
    return text;
}

// Holds one reference for the length of a scope. A new unit thus stays alive across several Calls,
// and the reference is given back even when a test leaves early.
struct Held {
    CUnit* unit;
    explicit Held(CUnit* u) : unit(u) { AddReference(u); }
    ~Held() { ReleaseReference(unit); }
};

}  // namespace

TEST(UnitMethods, NumberMethodsTable) {
    RegistryReady();
    struct Case {
        double value;
        const char* method;
        // A std::string rather than a C string, because toChar of 0 must give a text of length one
        // whose only byte is zero.
        std::string expected;
    };
    // toHex pads to 2, 4 or 8 digits: 10 gives 0A, 4095 (FFF) gives 0FFF, 1048575 (FFFFF) gives
    // 000FFFFF, and -1 shows its 32-bit two's complement. toChar drops the fraction (65.7 becomes
    // 65) and keeps the low byte (0x141 becomes 0x41, A). The toUTF8 rows cover one to four bytes,
    // and a negative code gives the replacement character U+FFFD.
    const Case cases[] = {
        {255, "toHex", "FF"},
        {4095, "toHex", "0FFF"},
        {65535, "toHex", "FFFF"},
        {1048575, "toHex", "000FFFFF"},
        {-1, "toHex", "FFFFFFFF"},
        {10, "toHex", "0A"},
        {0, "toHex", "00"},
        {65.7, "toChar", "A"},
        {0x141, "toChar", "A"},
        {0, "toChar", std::string(1, '\0')},
        {233, "toUTF8", "\xC3\xA9"},
        {8364, "toUTF8", "\xE2\x82\xAC"},
        {65, "toUTF8", "A"},
        {0x1F600, "toUTF8", "\xF0\x9F\x98\x80"},
        {-5, "toUTF8", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Held n(NewNumberUnit(c.value));
        EXPECT_EQ(Call(n.unit, c.method), c.expected) << c.method << " of " << c.value;
    }
}

TEST(UnitMethods, ToStringWithRadix) {
    RegistryReady();
    Held n(NewNumberUnit(255));
    Held sixteen(NewNumberUnit(16));
    Held ten(NewNumberUnit(10));
    Held two(NewNumberUnit(2));
    // 255 is 15 * 16 + 15, hence ff: lower case and unpadded, unlike toHex.
    EXPECT_EQ(Call(n.unit, "toString", {sixteen.unit}), "ff");
    EXPECT_EQ(Call(n.unit, "toString", {ten.unit}), "255");
    EXPECT_EQ(Call(n.unit, "toString"), "255");
    Held negative(NewIntegerUnit(-1));
    // A negative integer is written as its unsigned 32-bit pattern, without a minus sign.
    EXPECT_EQ(Call(negative.unit, "toString", {sixteen.unit}), "ffffffff");
    Held yes(NewBooleanUnit(true));
    EXPECT_EQ(Call(yes.unit, "toString", {two.unit}), "1");
    // A String is not numeric in the strict sense: its text comes back.
    Held five(NewStringUnit("5"));
    EXPECT_EQ(Call(five.unit, "toString", {two.unit}), "5");
    Held forty(NewNumberUnit(40));
    // Ten digits and 26 letters reach base 36 at most, so a radix of 40 is expected to fall back
    // to decimal.
    EXPECT_EQ(Call(n.unit, "toString", {forty.unit}), "255");
    Held third(NewNumberUnit(1.0 / 3));
    EXPECT_EQ(Call(third.unit, "toString"), "0.3333333");
}

TEST(UnitMethods, EveryUnitAnswersTheRootMethods) {
    RegistryReady();
    // Stands before the calls so that the check at the end covers the whole test.
    ErrorSink sink;
    Held n(NewNumberUnit(2.5));
    Held s(NewStringUnit("text"));
    Held toHex(NewStringUnit("toHex"));
    Held typeName(NewStringUnit("Number"));
    EXPECT_EQ(Call(n.unit, "getType"), "Number");
    EXPECT_EQ(Call(GetUndefinedUnit(), "getType"), "Undefined variable");
    EXPECT_EQ(Call(n.unit, "isType", {typeName.unit}), "true");
    EXPECT_EQ(Call(s.unit, "isType", {typeName.unit}), "false");
    EXPECT_EQ(Call(n.unit, "getName"), "Number");
    // isMethod answers 1 or 0 while isType and isString answer true or false; scripts can see the
    // difference, so both forms are pinned.
    EXPECT_EQ(Call(n.unit, "isMethod", {toHex.unit}), "1");
    EXPECT_EQ(Call(s.unit, "isMethod", {toHex.unit}), "0");
    EXPECT_EQ(Call(s.unit, "isString"), "true");
    EXPECT_EQ(Call(n.unit, "isString"), "false");
    EXPECT_EQ(Call(n.unit, "isObject"), "false");
    // toHex is a method of Number, but a method does not count as an own property.
    EXPECT_EQ(Call(n.unit, "hasOwnProperty", {toHex.unit}), "false");
    EXPECT_EQ(Call(n.unit, "getIconName"), "image:small_inactive.bitmap");
    EXPECT_EQ(Call(n.unit, "getLargeIconName"), "large_inactive.bitmap");
    EXPECT_EQ(Call(n.unit, "getDefaultName"), "Number");
    // copy of a Number is a different unit with the same value; copy of null is null itself.
    CMethodCall call(nullptr);
    // Dispatched directly, since Call would return only the text and recycle the copy before its
    // identity and value could be compared.
    CUnit* copy = DispatchMethod(n.unit, "copy", call);
    EXPECT_NE(copy, n.unit);
    EXPECT_EQ(copy->AsNumber(nullptr), 2.5);
    RecycleUnit(copy);
    EXPECT_EQ(DispatchMethod(GetNullUnit(), "copy", call), GetNullUnit());
    EXPECT_EQ(DispatchMethod(n.unit, "valueOf", call), n.unit);
    EXPECT_EQ(n.unit->CallMethod("valueOf", call), n.unit);
    // copyTo with a plain value copies nothing and reports nothing.
    EXPECT_EQ(Call(n.unit, "copyTo", {s.unit}), "<null>");
    EXPECT_STREQ(s.unit->AsText(nullptr), "text");
    EXPECT_TRUE(sink.Empty()) << sink.Last();
}

TEST(UnitMethods, CopyToCopiesPropertiesBetweenObjects) {
    RegistryReady();
    auto* from = new CObject();
    auto* to = new CObject();
    Held a(from), b(to);
    from->DeclareNumber("speed", 3, 0);
    // The result is null either way; the effect shows in the target, which had no speed before.
    EXPECT_EQ(Call(from, "copyTo", {to}), "<null>");
    EXPECT_EQ(to->GetNumberProperty("speed"), 3);
    EXPECT_EQ(Call(from, "hasOwnProperty", {NewStringUnit("speed")}), "true");
}

TEST(UnitMethods, ObjectClassTests) {
    RegistryReady();
    auto* object = new CObject();
    Held held(object);
    for (const char* method : {"isSprite", "canBeDragged", "isElement", "isLayer", "isMovie", "isBitmap", "isSoftClass"})
        EXPECT_EQ(Call(object, method), "false") << method;
    EXPECT_EQ(Call(object, "isObject"), "true");
    EXPECT_EQ(Call(object, "isArray"), "false");
    // The object tests are the Object class's methods: a Number does not have them.
    ErrorSink sink;
    Held n(NewNumberUnit(1));
    // An unknown method still yields the null unit, and the failure shows only in the reported
    // message.
    EXPECT_EQ(Call(n.unit, "isSprite"), "<null>");
    EXPECT_EQ(sink.Last(), "isSprite() is not a method of 'Number'");
}

TEST(UnitMethods, ConstructorArguments) {
    RegistryReady();
    ErrorSink sink;
    CMethodCall call(nullptr);
    // The same one-argument call serves both constructors below: String takes over the argument's
    // text in place of its own, Number refuses it with a report.
    call.AddArgument(NewNumberUnit(12.5));
    CStringUnit* s = NewStringUnit("old");
    s->ConstructWithArgs(call, nullptr);
    EXPECT_STREQ(s->text.data, "12.5");
    RecycleUnit(s);
    CUnit* n = NewNumberUnit(0);
    n->ConstructWithArgs(call, nullptr);
    EXPECT_EQ(sink.Last(), "Class 'Number' constructor does not take any arguments");
    RecycleUnit(n);
}
