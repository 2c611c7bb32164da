// Script-method tables and their dispatch (object/method_table.cpp, object/method_call.cpp).

#include <gtest/gtest.h>

#include <string>

#include "model_setup.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/script_context.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

// Two small classes of their own type ids, the second derived from the first.
int g_lastHandler = 0;

// Each of the "who" handlers leaves its own number in g_lastHandler and returns the same number,
// so a test can tell which registration ran.
CUnit* BaseWho(CUnit*, CMethodCall&) { g_lastHandler = 1; return NewIntegerUnit(1); }
CUnit* BaseWhoSecond(CUnit*, CMethodCall&) { g_lastHandler = 3; return NewIntegerUnit(3); }
CUnit* DerivedWho(CUnit*, CMethodCall&) { g_lastHandler = 2; return NewIntegerUnit(2); }
// Returns a null pointer on purpose: the dispatcher has to turn it into the null unit. The 9
// proves that the handler did run.
CUnit* Nothing(CUnit*, CMethodCall&) { g_lastHandler = 9; return nullptr; }
// Echoes the argument count, so an accepted call gives back exactly the number of arguments the
// test passed.
CUnit* CountArgs(CUnit*, CMethodCall& call) { return NewIntegerUnit(call.ArgCount()); }

// Covers the forms of a parameter count: an exact number, a range, -1 for any number, and -2 as an
// upper end for an open range. The last argument is the export mode mask, where -1 sets no limit
// and 4 is the mode that "flash8" asks for.
void RegisterBase(CUnit* prototype) {
    RegisterMethod(prototype, "who", &BaseWho, 0, "", -1);
    RegisterMethod(prototype, "who", &BaseWhoSecond, 2, "a, b", -1);  // ignored: the first one wins
    RegisterMethod(prototype, "none", &Nothing, 0, "", -1);
    RegisterMethod(prototype, "one", &CountArgs, 1, "x", -1);
    RegisterMethod(prototype, "two", &CountArgs, 2, "x, y", -1);
    RegisterMethodRange(prototype, "range", &CountArgs, 1, 3, "a[, b[, c]]", -1);
    RegisterMethod(prototype, "any", &CountArgs, -1, "value, ...", -1);
    RegisterMethodRange(prototype, "atLeastOne", &CountArgs, 0, -2, "value, ...", -1);
    RegisterMethod(prototype, "flash8", &CountArgs, 0, "", 4);
}

// Registers only "who", so the other names called on a derived object have to be found in the base
// class's table.
void RegisterDerived(CUnit* prototype) { RegisterMethod(prototype, "who", &DerivedWho, 0, "", -1); }

// The id and name repeat what the CTestBase constructor adds, and the last field is the function
// that fills the method table. The name is also what error messages print.
const CUnitClass kTestBaseClass = {9001, "TestBase", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                   kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr,
                                   &RegisterBase};
const CUnitClass kTestDerivedClass = {9002, "TestDerived", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                      kCapObject | kCapDataValue | kCapDuplicable, kDefaultDisplayColor,
                                      nullptr, &RegisterDerived};

class CTestBase : public CObject {
public:
    CTestBase() : CObject(0) {
        AddType(9001);
        AddClassName("TestBase");
    }
    const CUnitClass& Class() const override { return kTestBaseClass; }
};

// The base constructor runs first, so such an object has both types added, 9001 and then 9002,
// while Class() answers the derived row alone.
class CTestDerived : public CTestBase {
public:
    CTestDerived() {
        AddType(9002);
        AddClassName("TestDerived");
    }
    const CUnitClass& Class() const override { return kTestDerivedClass; }
};

class Dispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureTypeRegistry();
        // The static local runs the lambda once per process, so the tables are not filled again if
        // the suite is set up a second time. The two objects inside serve only to reach
        // RegisterMethods.
        static bool registered = [] {
            // Base classes register before derived ones, as the registry does.
            CTestBase base;
            base.RegisterMethods();
            CTestDerived derived;
            derived.RegisterMethods();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override {
        base = new CTestBase;
        derived = new CTestDerived;
        AddReference(base);
        AddReference(derived);
    }
    void TearDown() override {
        ReleaseReference(base);
        ReleaseReference(derived);
        ReleaseDeferred();  // the end of the statement
    }

    // Calls a method with n Number arguments and returns the result's integer (-1 for null).
    int32_t Call(CUnit* unit, const char* name, int n, CScriptContext* ctx = nullptr) {
        // Arguments are the Numbers 0 to n-1; most tests care only about how many there are. As -1
        // stands for the null unit, a handler used through this helper should not return -1
        // itself.
        CMethodCall call(ctx);
        for (int i = 0; i < n; ++i)
            call.AddArgument(NewNumberUnit(i));
        CUnit* result = DispatchMethod(unit, name, call);
        if (result == GetNullUnit())
            return -1;
        int32_t value = result->AsInteger(nullptr);
        // The result arrives without a reference of its own, so adding one and releasing it frees
        // the unit. The integer is read beforehand, and the null unit has already returned above.
        AddReference(result);
        ReleaseReference(result);
        return value;
    }

    CTestBase* base = nullptr;
    CTestDerived* derived = nullptr;
};

TEST_F(Dispatch, EachClassRunsItsOwnRegistrationOfAName) {
    EXPECT_EQ(Call(base, "who", 0), 1);
    EXPECT_EQ(Call(derived, "who", 0), 2);
    // The base registration is still found for the derived object's other names.
    EXPECT_EQ(Call(derived, "one", 1), 1);
    EXPECT_TRUE(HasMethod("who", base));
    EXPECT_FALSE(HasMethod("who", GetNullUnit()));
}

TEST_F(Dispatch, TheFirstRegistrationOfAClassWins) {
    ErrorSink sink;
    EXPECT_EQ(Call(base, "who", 0), 1);
    // A 3 here would mean that the second registration of "who" had replaced the first.
    EXPECT_EQ(g_lastHandler, 1);
    // The ignored second registration had two parameters: two arguments are refused.
    EXPECT_EQ(Call(base, "who", 2), -1);
    EXPECT_EQ(sink.Last(), "Method 'who ( )' was given 2 parameters when none were expected");
}

// The wording follows the expected count: "1 was", "2 were", "between 1 and 3 were". The parameter
// text is printed for "two" and "range", while "one" shows empty brackets.
TEST_F(Dispatch, ParameterCountMessages) {
    struct Case {
        const char* name;
        int given;
        const char* message;  // null: accepted
    } cases[] = {
        {"one", 0, "Method 'one ( )' was given 0 parameters when 1 was expected"},
        {"one", 1, nullptr},
        {"two", 3, "Method 'two (x, y)' was given 3 parameters when 2 were expected"},
        {"range", 4, "Method 'range (a[, b[, c]])' was given 4 parameters when between 1 and 3 were expected"},
        {"range", 0, "Method 'range (a[, b[, c]])' was given 0 parameters when between 1 and 3 were expected"},
        {"range", 3, nullptr},
        {"any", 0, nullptr},
        {"any", 7, nullptr},
        {"atLeastOne", 1, nullptr},
    };
    for (const Case& c : cases) {
        // A new sink for each case keeps the message of one case from satisfying or spoiling the
        // next.
        ErrorSink sink;
        int32_t result = Call(base, c.name, c.given);
        if (c.message == nullptr) {
            EXPECT_TRUE(sink.Empty()) << c.name << " " << c.given;
            // The handler is CountArgs for every name in the table, so the result of an accepted
            // call equals the count given.
            EXPECT_EQ(result, c.given) << c.name;
        } else {
            EXPECT_EQ(sink.Last(), c.message);
            EXPECT_EQ(result, -1);
        }
    }
}

TEST_F(Dispatch, OpenEndedMethodWithTooFewIsNotRunAndSaysNothing) {
    ErrorSink sink;
    // "atLeastOne" is registered with the range 0 to -2. One argument passes in the table above;
    // none gives the null unit without a message.
    EXPECT_EQ(Call(base, "atLeastOne", 0), -1);
    EXPECT_TRUE(sink.Empty());
}

TEST_F(Dispatch, MissingMethodAndEmptyName) {
    ErrorSink sink;
    EXPECT_EQ(Call(derived, "fly", 0), -1);
    // The message names the object's own class, not the base class whose table was searched as
    // well.
    EXPECT_EQ(sink.Last(), "fly() is not a method of 'TestDerived'");
    sink.Clear();
    EXPECT_EQ(Call(derived, "", 0), -1);
    EXPECT_TRUE(sink.Empty());
}

TEST_F(Dispatch, HandlerWithoutResultGivesNull) {
    CMethodCall call(nullptr);
    EXPECT_EQ(DispatchMethod(base, "none", call), GetNullUnit());
    EXPECT_EQ(g_lastHandler, 9);
}

TEST_F(Dispatch, ExportModeIsCheckedOnlyWithAContext) {
    EXPECT_EQ(Call(base, "flash8", 0), 0);  // no context: runs
    CScriptContext ctx;
    // Mode 0x20 has no bit in common with the 4 that "flash8" was registered with, so the call is
    // refused.
    ctx.exportMode = 0x20;
    {
        ErrorSink sink;
        g_lastHandler = 0;
        EXPECT_EQ(Call(base, "flash8", 1, &ctx), -1);  // the mode is tested before the count
        // The call is wrong twice, in its mode and in its count of one argument. Exactly one
        // message shows that the check stops at the mode.
        ASSERT_EQ(sink.Texts().size(), 1u);
        EXPECT_NE(sink.Last().find("Method 'flash8 ( )' requires Flash 8 export mode"), std::string::npos)
            << sink.Last();
    }
    ctx.exportMode = 4;
    EXPECT_EQ(Call(base, "flash8", 0, &ctx), 0);
    // As a mode, -1 has every bit set, the 4 included, and the call runs.
    ctx.exportMode = -1;
    EXPECT_EQ(Call(base, "flash8", 0, &ctx), 0);
}

// A page script unit passes calls it does not answer to the main window.
const CUnitClass kPageScriptClass = {9003, "HTMLScript", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                     kCapHTMLScript, kDefaultDisplayColor, nullptr, nullptr};
class CPageScript : public CUnit {
public:
    const CUnitClass& Class() const override { return kPageScriptClass; }
};

// Kept at namespace scope so that the lookup lambda can read it without a capture.
CTestDerived* g_mainWindow = nullptr;

TEST_F(Dispatch, PageScriptsFallBackToTheMainWindow) {
    CPageScript page;
    // The page lives on the stack, so reference counting must not try to delete it when a count
    // drops to zero.
    SetNotCounted(&page);
    {
        ErrorSink sink;
        EXPECT_EQ(Call(&page, "who", 0), -1);
        EXPECT_EQ(sink.Last(), "who() is not a method of 'HTMLScript'");
    }
    // With the lookup in place, "who" runs the derived handler and gives 2. A name the window
    // lacks too is reported under the window's class, since that was the last object asked.
    g_mainWindow = derived;
    SetMainWindowLookup([]() -> CUnit* { return g_mainWindow; });
    EXPECT_EQ(Call(&page, "who", 0), 2);
    {
        ErrorSink sink;
        EXPECT_EQ(Call(&page, "fly", 0), -1);
        EXPECT_EQ(sink.Last(), "fly() is not a method of 'TestDerived'");
    }
    // TearDown releases the derived object, so the lookup has to go first or a later test could
    // reach a freed window.
    SetMainWindowLookup(nullptr);
}

// Two masks, 0x20 and 0x80, share one name, so a name cannot be turned back into its mask.
TEST_F(Dispatch, ExportModeNames) {
    EXPECT_STREQ(ExportModeMaskName(4), "Flash 8");
    EXPECT_STREQ(ExportModeMaskName(0x20), "Flash 9");
    EXPECT_STREQ(ExportModeMaskName(0x80), "Flash 9");
    EXPECT_STREQ(ExportModeMaskName(2), "Vorpmotion");
}

TEST_F(Dispatch, AClassNameCalledWithOneArgumentConverts) {
    CMethodCall call(nullptr);
    call.AddArgument(NewNumberUnit(5));
    // TestBase registers no method "String"; the name is taken as a class name and the Number 5
    // becomes the text "5".
    CUnit* result = DispatchMethod(base, "String", call);
    ASSERT_TRUE(result->IsString());
    EXPECT_STREQ(result->AsText(nullptr), "5");
    AddReference(result);
    ReleaseReference(result);
}

TEST_F(Dispatch, ArgumentAccessors) {
    ErrorSink sink;
    CMethodCall call(nullptr);
    call.AddArgument(NewNumberUnit(7.9));
    call.AddArgument(NewStringUnit("abc"));
    // The fraction is cut, so 7.9 gives 7. Index 5 is past the two arguments, so the default 3
    // comes back, and neither case reports an error.
    EXPECT_EQ(call.ArgIntegerOr(0, 3), 7);
    EXPECT_EQ(call.ArgIntegerOr(5, 3), 3);
    EXPECT_STREQ(call.ArgTextOr(1, "x"), "abc");
    EXPECT_STREQ(call.ArgTextOr(2, "x"), "x");
    EXPECT_TRUE(sink.Empty());

    // Type 221 is Array, as the message shows. A Number is not converted into one, so the answer
    // is a null pointer and an error.
    EXPECT_EQ(call.ArgOfType(0, 221), nullptr);
    EXPECT_EQ(sink.Last(), "Argument 0 of type Number cannot be converted into a Array");
    EXPECT_EQ(call.ArgObject(1), nullptr);
    EXPECT_EQ(sink.Last(), "Argument 1 of type String cannot be converted into an object");
    EXPECT_EQ(call.ArgFunction(1), nullptr);
    EXPECT_EQ(sink.Last(), "Argument 1 of type String is not a user defined function");
    // Type 3 matches the Number, and the very same unit comes back rather than a converted copy.
    EXPECT_EQ(call.ArgOfType(0, 3), call.Arg(0));

    bool error = false;
    CUnit* fallback = GetUndefinedUnit();
    // A missing argument gives the fallback and leaves error false. An argument that is there but
    // of the wrong type gives a null pointer and sets error, so callers have to test the flag and
    // not just the pointer.
    EXPECT_EQ(call.ArgOfTypeOr(4, 221, fallback, error), fallback);
    EXPECT_FALSE(error);
    EXPECT_EQ(call.ArgOfTypeOr(0, 221, fallback, error), nullptr);
    EXPECT_TRUE(error);
}

TEST_F(Dispatch, ConstructorArgumentCheck) {
    ErrorSink sink;
    CMethodCall call(nullptr);
    call.AddArgument(NewNumberUnit(1));
    EXPECT_FALSE(call.CheckConstructorArgs(base, "TestBase"));  // range 0..0
    EXPECT_EQ(sink.Last(), "'TestBase' class constructor was given 1 arguments when 0 were expected.");
}

}  // namespace
