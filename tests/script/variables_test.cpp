/*
 * Runs short scripts and direct engine calls against the variable and name-binding code, and
 * compares printed results and reported errors with expected text. A ScriptRunner carries one
 * script and one context, so rows passed to RunSteps see the locals that earlier rows left; a row
 * holds the source, the printed value and the error. TestProject fills the context's project slot,
 * and Held keeps units alive until a test ends. One test inspects bound lists without evaluating
 * them, using BoundText to print them. Call hooks, the element lookup and the default store of
 * statics outlive a runner, so tests that set them clear them again.
 */
#include "object/method_call.h"
#include "object/array.h"
#include "object/object.h"
#include "script/script_report.h"
#include "script/variables.h"
#include "script_test_support.h"

using namespace script_test;

namespace {

// A project document as far as the variables need one.
struct TestProject : CObject {
    // The record is a function-local static, so it is built on the first call and the returned
    // reference stays valid after the object is gone.
    const CUnitClass& Class() const override {
        static const CUnitClass cls = {9001, "TestProject", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                       kCapObject | kCapProject | kCapDataValue, kDefaultDisplayColor, nullptr,
                                       nullptr};
        return cls;
    }
    // Variables are stored per project pointer, so they must go while that pointer still
    // identifies this project. Otherwise a later project at the same address could find them.
    ~TestProject() override { ReleaseProjectVariables(this); }
};

// Objects held for one test and released at its end.
class Held {
public:
    // Takes the test's own reference and hands the same pointer back typed, so creation and use
    // fit in one line. A new object goes from a count of 0 to 1 here.
    template <typename T>
    T* Make(T* unit) {
        AddReference(unit);
        units_.push_back(unit);
        return unit;
    }
    // Releases in reverse order of creation, so a unit made later, which may refer to an earlier
    // one, lets go first.
    ~Held() {
        for (auto it = units_.rbegin(); it != units_.rend(); ++it) ReleaseReference(*it);
    }

private:
    // Holds one counted reference per entry; the destructor gives back exactly these.
    std::vector<CUnit*> units_;
};

// A typed variable keeps its type: "5" becomes the number 5, while {} is refused with an error and
// n stays 5. A refused assignment can still print its right-hand side, as t = 12 prints 12
// although t remains "ok". An untyped variable takes the type of whatever is assigned.
TEST(Variables, TypedLocalsConvertOrRefuse) {
    ScriptRunner runner(1);
    RunSteps(runner, {
                         {"var n:Number = 1", "1", ""},
                         {"n = \"5\"", "5", ""},
                         {"typeof n", "number", ""},
                         {"n = {}", "", "Object cannot be assigned to variable n:Number"},
                         {"n", "5", ""},
                         {"var t:String", "<none>", ""},
                         {"t = \"ok\"", "ok", ""},
                         {"t = 12", "12", "Number cannot be assigned to variable t:String"},
                         {"t", "ok", ""},
                         {"var u = \"text\"", "text", ""},
                         {"u = 3", "3", ""},
                         {"typeof u", "number", ""},
                     });
}

// Compound assignment must not reach a value stored elsewhere. After s += "y" the list still shows
// "x", and kept holds "xy" and 2 although s has become "xyz" and b has become 3. The push rows
// print the new length, 1 and then 2.
TEST(Variables, ValuesAreCopiedIntoListsAndArguments) {
    ScriptRunner runner(1);
    RunSteps(runner, {
                         {"var a = 1", "1", ""},
                         {"var list = [a, 2]", "1,2", ""},
                         {"a = 5", "5", ""},
                         {"list[0]", "1", ""},
                         {"var s = \"x\"", "x", ""},
                         {"var texts = [s]", "x", ""},
                         {"s += \"y\"", "xy", ""},
                         {"texts[0]", "x", ""},
                         {"var b = 2", "2", ""},
                         {"var c = b", "2", ""},
                         {"c += 1", "3", ""},
                         {"b", "2", ""},
                         // An argument a method keeps is a copy, too.
                         {"var kept = []", "", ""},
                         {"kept.push(s)", "1", ""},
                         {"s += \"z\"", "xyz", ""},
                         {"kept.push(b)", "2", ""},
                         {"b += 1", "3", ""},
                         {"kept", "xy,2", ""},
                     });
}

// The condition has to take in the comparison to its left. With a = 5 and b = 3, binding only b to
// the question mark would turn the first conditional into 5 > 10 and print false instead of 10.
// The list row checks that commas end a branch correctly.
TEST(Variables, ConditionalComparesItsWholeCondition) {
    ScriptRunner runner(1);
    RunSteps(runner, {
                         {"var a = 5", "5", ""},
                         {"var b = 3", "3", ""},
                         {"a > b ? 10 : 20", "10", ""},
                         {"a < b ? 10 : 20", "20", ""},
                         {"var r = a > b ? a - b : b - a", "2", ""},
                         {"a == 5 || b == 5 ? 1 : 0", "1", ""},
                         {"var list = [a > b ? 1 : 2, 3, a < b ? 4 : 5]", "1,3,5", ""},
                     });
}

// Gives one name several possible sources and checks which one wins for reading and for writing:
// static or global first, then local, then a property of the this-object.
TEST(Variables, BindingOrder) {
    Held held;
    TestProject* project = held.Make(new TestProject());
    CObject* self = held.Make(new CObject(0));
    self->DeclareNumber("p", 10, 0);
    self->DeclareNumber("q", 11, 0);
    self->DeclareNumber("s", 12, 0);
    ScriptRunner runner(1, self);
    // The context field is a CProject pointer while TestProject derives from CObject, so the
    // pointer has to be cast. It is set before the first static or global is declared, because the
    // store is chosen through it.
    runner.ctx().project = reinterpret_cast<CProject*>(project);
    // A local hides a plain property of the this-object; a property without a local is found.
    RunSteps(runner, {{"var p = 1", "1", ""}, {"p", "1", ""}, {"q", "11", ""}, {"this.p", "10", ""}});
    // Static and global variables win over locals of the same name.
    DeclareStaticVariable(self, "s", -1, &runner.ctx());
    // One unit serves both the static and the global. The extra reference keeps it alive across
    // the two calls, whatever the first one does with its own.
    CUnit* seven = NewNumberUnit(7);
    AddReference(seven);
    EXPECT_TRUE(SetStaticVariable(self, "s", seven, &runner.ctx()));
    ASSERT_TRUE(DeclareGlobalVariable(self, "g", seven, &runner.ctx()));
    ReleaseReference(seven);
    CUnit* one = NewNumberUnit(1);
    AddReference(one);
    // From here s exists as property 12, static 7 and local 1, and g as global 7 and local 1. The
    // differing numbers let a printed 7 identify the winner.
    runner.script()->SetLocalByName("s", one, &runner.ctx());
    runner.script()->SetLocalByName("g", one, &runner.ctx());
    ReleaseReference(one);
    RunSteps(runner, {
                         {"s", "7", ""},
                         {"g", "7", ""},
                         {"g = 8", "8", ""},
                         {"g", "8", ""},
                         {"s = 9", "9", ""},
                     });
    // The script's writes must land where its reads came from: the static becomes 9 and the global
    // 8, while the local s still holds 1.
    EXPECT_EQ(GetStaticVariable(self, "s", false, &runner.ctx())->AsNumber(nullptr), 9);
    EXPECT_EQ(runner.script()->GetLocal(runner.script()->FindLocal("s"))->AsNumber(nullptr), 1);
    EXPECT_EQ(GetGlobalVariable(self, "g", &runner.ctx())->AsNumber(nullptr), 8);
    // Inside with, a name that the object has binds to it.
    CObject* other = held.Make(new CObject(0));
    other->DeclareNumber("w", 42, 0);
    // The assignment to w has to change the object's property, not create a local, which is why
    // the property is read back directly afterwards.
    runner.script()->PushWithObject(other);
    RunSteps(runner, {{"w", "42", ""}, {"w = 43", "43", ""}});
    EXPECT_EQ(other->GetNumberProperty("w"), 43);
    runner.script()->ClearWithObjects();
}

// Without a project there is no place for globals: setting one reports an error, and declaring one
// also returns false. The messages are compared in call order.
TEST(Variables, GlobalsNeedAProject) {
    Held held;
    CObject* self = held.Make(new CObject(0));
    CScriptContext ctx;
    std::string errors = CaptureErrors([&] {
        CUnit* one = NewNumberUnit(1);
        SetGlobalVariable(self, "zz", one, &ctx);
        EXPECT_FALSE(DeclareGlobalVariable(self, "zz", one, &ctx));
        // No reference was ever taken on this unit and both calls failed to store it, so it is
        // handed back directly instead of being released.
        RecycleUnit(one);
    });
    EXPECT_EQ(errors, "Global variable 'zz' not available\nGlobal variable 'zz' cannot be declared\n");
    TestProject* project = held.Make(new TestProject());
    ctx.project = reinterpret_cast<CProject*>(project);
    ScriptRunner runner(1, self);
    runner.ctx().project = ctx.project;
    // Declaring with a null value still makes the name known; being declared does not depend on
    // having a value.
    DeclareGlobalVariable(self, "known", nullptr, &ctx);
    EXPECT_TRUE(IsGlobalVariable(self, "known", &ctx));
    CResultUnit* missing = NewNamedReference(kResultGlobal, self, "nothing");
    AddReference(missing);
    // Resolving an undeclared global reports it and yields the shared null unit, compared here by
    // pointer, so callers get a unit rather than a null pointer.
    errors = CaptureErrors([&] { EXPECT_EQ(missing->Resolve(runner.script(), self, &runner.ctx()), GetNullUnit()); });
    EXPECT_EQ(errors, "Global variable 'nothing' not available\n");
    ReleaseReference(missing);
}

// The store of a project's statics does not keep alive the project that declared one of them.
TEST(Variables, AProjectThatDeclaresAStaticOfItsOwnStillDies) {
    struct DyingProject : TestProject {
        bool* died = nullptr;
        // This body runs before ~TestProject, so the flag shows that destruction began, and the
        // inherited destructor then drops the variables.
        ~DyingProject() override { *died = true; }
    };
    bool died = false;
    // Kept out of Held on purpose of the check: the test must give up the last reference itself,
    // inside its own body.
    DyingProject* project = new DyingProject();
    project->died = &died;
    AddReference(project);
    CScriptContext ctx;
    ctx.project = reinterpret_cast<CProject*>(project);
    // The project is both the owner of the static and the key of the store. A counted reference
    // from store to project would form a cycle, leaving the count at 1 after the release below and
    // died at false.
    DeclareStaticVariable(project, "mine", -1, &ctx);
    EXPECT_TRUE(HasStaticVariable(project, "mine", &ctx));
    ReleaseReference(project);
    // Releases may be postponed, so the queue is emptied before the flag is read.
    ReleaseDeferred();
    EXPECT_TRUE(died);
}

// A project starts from the value in the default store and then goes its own way. The default is
// 5; writing 9 through the first project leaves the second project and the default store at 5.
TEST(Variables, StaticsLiveInOneStorePerProject) {
    Held held;
    CObject* self = held.Make(new CObject(0));
    // Declared before any project existed: the default store keeps the value.
    DeclareStaticVariable(self, "count", -1, nullptr);
    CUnit* five = NewNumberUnit(5);
    AddReference(five);
    EXPECT_TRUE(SetStaticVariable(self, "count", five, nullptr));
    ReleaseReference(five);
    TestProject* first = held.Make(new TestProject());
    TestProject* second = held.Make(new TestProject());
    CScriptContext inFirst, inSecond;
    inFirst.project = reinterpret_cast<CProject*>(first);
    inSecond.project = reinterpret_cast<CProject*>(second);
    EXPECT_EQ(GetStaticVariable(self, "count", false, &inFirst)->AsNumber(nullptr), 5);
    CUnit* nine = NewNumberUnit(9);
    AddReference(nine);
    EXPECT_TRUE(SetStaticVariable(self, "count", nine, &inFirst));
    ReleaseReference(nine);
    EXPECT_EQ(GetStaticVariable(self, "count", false, &inFirst)->AsNumber(nullptr), 9);
    EXPECT_EQ(GetStaticVariable(self, "count", false, &inSecond)->AsNumber(nullptr), 5);
    EXPECT_EQ(GetStaticVariable(self, "count", false, nullptr)->AsNumber(nullptr), 5);
    // Passing true as the third argument asks for a report when the name is not declared. The
    // result is a null pointer here, not the null unit.
    std::string errors = CaptureErrors([&] { EXPECT_EQ(GetStaticVariable(self, "other", true, nullptr), nullptr); });
    EXPECT_EQ(errors, "other is not a static variable of Object\n");
    // Setting does not declare: an unknown name gives false and no static is made.
    EXPECT_FALSE(SetStaticVariable(self, "other", GetNullUnit(), nullptr));
    // The default store was filled without a project, so it is emptied here to keep count out of
    // later tests. The two projects are destroyed after this call, when held goes out of scope.
    ReleaseAllScriptVariables();
}

// An empty index is an error when read but accepted as an assignment target. The remaining rows
// cover faulty calls and a number used as a target.
TEST(Variables, ReferenceMessages) {
    ScriptRunner runner(1);
    RunSteps(runner, {
                         {"var list = [1, 2]", "1,2", ""},
                         {"list[]", "null", "Array index out of bounds"},
                         {"list[] = 3", "3", ""},
                         {"trace(1, 2)", "<error>", "Function 'trace' was given 2 parameters when 1 were expected"},
                         {"f(1, , 2)", "<error>", "Missing parameter before comma"},
                         {"x = 5 = 3", "null", "Number cannot be assigned a value"},
                     });
    // Built by hand so that Assign is reached directly, without the parser; a method-call
    // reference has no place to store a value.
    CResultUnit* call = NewNamedReference(kResultMethodCall, runner.script(), "f");
    AddReference(call);
    std::string message = CaptureErrors([&] { call->Assign(GetNullUnit(), &runner.ctx()); });
    EXPECT_EQ(message, "Cannot assign a value to the result of a function\n");
    ReleaseReference(call);
    CCollectionUnit* values = NewCollectionUnit();
    CCollectionUnit* bound = NewCollectionUnit();
    AddReference(values);
    AddReference(bound);
    bound->Push(NewNumberUnit(1));
    bound->Push(NewNumberUnit(2));
    // The list is already in bound order, operands before their operator. Evaluation must fail
    // with a plain false and one general message.
    bound->Push(NewOperatorUnit(17, 3, 2));
    std::string errors = CaptureErrors(
        [&] { EXPECT_FALSE(runner.script()->EvaluateOrReport(*values, *bound, nullptr, true, &runner.ctx())); });
    EXPECT_EQ(errors, "Expression could not be evaluated\n");
    ReleaseReference(values);
    ReleaseReference(bound);
}

// Cloning a reference copies the link, not the object it points to, and each reference counts its
// base. The count goes from 1 to 2 with the reference, to 3 with the clone, and back to 1 once
// both are released.
TEST(Variables, CopiedReferenceSharesItsBase) {
    Held held;
    CObject* object = held.Make(new CObject(0));
    CResultUnit* reference = NewNamedReference(kResultProperty, object, "x");
    AddReference(reference);
    EXPECT_EQ(object->refCount, 2);
    CUnit* copy = reference->Clone(0);
    AddReference(copy);
    EXPECT_EQ(static_cast<CResultUnit*>(copy)->base, object);
    EXPECT_EQ(object->refCount, 3);
    ReleaseReference(copy);
    ReleaseReference(reference);
    EXPECT_EQ(object->refCount, 1);
}

}  // namespace

namespace {

// Bitwise results have a type of their own: 5 & 3 is an integer while 5 is a number, and both
// still multiply, (5 & 7) * (3 | 0) being 5 * 3 = 15. A failed as gives null, whereas an unknown
// class in new is an error.
TEST(Binding, LiteralsNewAndTypes) {
    ScriptRunner runner(1);
    RunSteps(runner, {
                         {"var o = {a: 1, b: \"x\"}", "", ""},
                         {"o.a + 1", "2", ""},
                         {"o.b", "x", ""},
                         // State switches in a literal take the value's truth and leave no unit behind.
                         {"var s = {visible: false, enabled: true, a: 2}", "", ""},
                         {"s.visible", "false", ""},
                         {"s.a", "2", ""},
                         {"typeof o", "object", ""},
                         {"typeof (5 & 3)", "integer", ""},
                         {"typeof 5", "number", ""},
                         {"(5 & 7) * (3 | 0)", "15", ""},
                         {"var list = new Array()", "", ""},
                         {"list is Array", "true", ""},
                         {"o is Array", "false", ""},
                         {"(o as Array) == null", "true", ""},
                         {"\"a\" in o", "true", ""},
                         {"\"z\" in o", "false", ""},
                         {"x = new NoSuchClass()", "<error>", "Unknown type 'NoSuchClass' cannot be created"},
                     });
}

TEST(Binding, ArgumentsResolveInReverseForFlash8) {
    ScriptRunner runner(1);
    runner.Run("var i = 1");
    CCollectionUnit* values = NewCollectionUnit();
    AddReference(values);
    values->Push(NewLocalReference(runner.script(), runner.script()->FindLocal("i")));
    values->Push(NewNumberUnit(2));
    // Both export modes must deliver the arguments in source order, 1 and then 2, whatever order
    // they are resolved in.
    for (int32_t mode : {kExportPlayer, kExportFlash8}) {
        runner.ctx().exportMode = mode;
        // Moving the arguments empties the list, so each pass works on a fresh copy. It lives on
        // the stack and is therefore marked as not counted, since a release must not free it.
        CCollectionUnit copy;
        SetNotCounted(&copy);
        copy.AppendAll(*values);
        CMethodCall call(&runner.ctx());
        MoveValuesToArguments(copy, call, runner.script(), nullptr, &runner.ctx());
        ASSERT_EQ(call.ArgCount(), 2);
        EXPECT_EQ(call.Arg(0)->AsNumber(nullptr), 1);
        EXPECT_EQ(call.Arg(1)->AsNumber(nullptr), 2);
        EXPECT_EQ(copy.Count(), 0);
    }
    ReleaseReference(values);
    ReleaseDeferred();
}

TEST(Binding, ReferenceDescriptions) {
    Held held;
    CObject* object = held.Make(new CObject(0));
    object->SetName("box", 0);
    object->DeclareNumber("width", 3, 0);
    CResultUnit* reference = NewNamedReference(kResultProperty, object, "width");
    AddReference(reference);
    // The text gives class and name of the base, then type and name of the property. Number comes
    // from the declared value 3.
    EXPECT_STREQ(reference->Describe(), "{Object} 'box' . {Number} 'width'");
    ReleaseReference(reference);
}

}  // namespace

namespace {

// Packs two counts into one number so a single printed value checks both: one parameter and two
// arguments give 1 * 100 + 2 = 102.
CUnit* FakeCallFunction(CActionScript*, CUnit* function, CMethodCall& call, CUnit*, CScriptContext*) {
    return NewNumberUnit(static_cast<CFunctionUnit*>(function)->parameterNames.Count() * 100 + call.ArgCount());
}
// Joins the method name and the argument count, so super.draw(1) prints draw1.
CUnit* FakeSuperMethod(CUnit*, const char* name, CMethodCall& call, CScriptContext*) {
    return NewStringUnit((std::string(name) + std::to_string(call.ArgCount())).c_str());
}

TEST(Binding, CallsThroughTheInstalledHooks) {
    Held held;
    CObject* self = held.Make(new CObject(0));
    ScriptRunner runner(1, self);
    CFunctionUnit* function = NewFunctionUnit();
    function->parameterNames.Add("a");
    AddReference(function);
    runner.script()->SetLocalByName("f", function, &runner.ctx());
    ReleaseReference(function);
    // With no hook installed the call yields null, which shows that the later 102 comes from the
    // hook.
    EXPECT_EQ(runner.Run("f(1, 2)"), "null");
    ScriptCallHooks hooks;
    hooks.callFunction = FakeCallFunction;
    hooks.callSuperMethod = FakeSuperMethod;
    SetScriptCallHooks(hooks);
    EXPECT_EQ(runner.Run("f(1, 2)"), "102");
    EXPECT_EQ(runner.Run("super.draw(1)"), "draw1");
    // Default hooks go back in because the setting is not tied to this runner; the fakes would
    // otherwise answer calls in later tests.
    SetScriptCallHooks(ScriptCallHooks());
}

}  // namespace

namespace {

// Arguments reach Array and String, but Number accepts none: the surplus is reported and the
// variable still gets 0.
TEST(Binding, ConstructorArguments) {
    ScriptRunner runner(1);
    RunSteps(runner, {
                         {"var list = new Array(1, 2, 3)", "1,2,3", ""},
                         {"var text = new String(\"abc\")", "abc", ""},
                         {"var n = new Number(1, 2)", "0",
                          "'Number' class constructor was given 2 arguments when 0 were expected."},
                     });
}

}  // namespace

namespace {

// The items of a bound list: references by kind and name, operators by id, other tokens by kind.
std::string BoundText(CCollectionUnit& bound) {
    std::string out;
    for (int32_t i = 0; i < bound.Count(); ++i) {
        CUnit* unit = bound.At(i);
        if (!out.empty()) out += ' ';
        if (unit->IsResultUnit()) {
            CResultUnit* reference = static_cast<CResultUnit*>(unit);
            // Only a base that is itself a reference is printed, so root.f gives two parts joined
            // by a dot while an object as base leaves no trace. The base is wrapped in a temporary
            // list to reuse this function.
            if (reference->base && reference->base->IsResultUnit()) {
                CCollectionUnit inner;
                SetNotCounted(&inner);
                inner.Push(reference->base);
                out += BoundText(inner) + ".";
            }
            out += "ref" + std::to_string(reference->kind) + ":" + reference->name.data;
            // The mark shows up on assignment targets. In a += 2 the name appears twice, first
            // marked as the target and then unmarked as the value to add to.
            if (reference->useCode) out += "!";
        } else if (IsOperatorToken(unit)) {
            out += "op" + std::to_string(static_cast<COperatorUnit*>(unit)->id);
        } else if (unit->IsExpression()) {
            CExpressionUnit* token = static_cast<CExpressionUnit*>(unit);
            // Prints the token's first list only, recursively, so nested literals appear inside
            // the brackets.
            out += std::to_string(token->kind) + "[" + BoundText(token->firstList) + "]";
        } else if (unit->GetTypeId() == 191) {
            out += "(" + BoundText(*static_cast<CCollectionUnit*>(unit)) + ")";
        } else {
            out += Printed(unit);
        }
    }
    return out;
}

// Binds for code generation without evaluating, so names such as b and y need not exist. Operators
// follow their operands: a += 2 becomes target, value, 2, op6, op40. Call arguments do not appear,
// because BoundText prints a reference by kind and name alone.
TEST(Binding, CodeGenerationModes) {
    ScriptRunner runner(0);
    const struct {
        const char* text;
        const char* bound;
    } cases[] = {
        {"a += 2", "ref5:a! ref5:a 2 op6 op40"},
        {"a = b", "ref5:a! ref5:b op40"},
        {"x = {k: 1, j: y + 1}", "ref5:x! 165[k (1) j (ref5:y 1 op6)] op40"},
        // For the Flash 8 code an array's elements go last first (InitArray takes the first from the top).
        {"x = [1, y]", "ref5:x! 166[ref5:y 1] op40"},
        // A call by name is a method call without a base; a built-in keeps its arguments in order.
        {"f(1, 2)", "ref9:f"},
        {"trace(1)", "ref4:trace"},
        {"root.f", "ref5:_root.ref5:f"},
        {"this", "ref5:this"},
    };
    for (const auto& c : cases) {
        CCollectionUnit* tokens = NewCollectionUnit();
        CCollectionUnit* bound = NewCollectionUnit();
        AddReference(tokens);
        AddReference(bound);
        ASSERT_TRUE(runner.script()->Tokenize(c.text, *tokens, kExportFlash8, &runner.ctx()));
        int32_t index = 0;
        EXPECT_GE(runner.script()->BindExpression(*tokens, *bound, nullptr, index, kBindSource, 0, 0, &runner.ctx()), 0);
        EXPECT_EQ(BoundText(*bound), c.bound) << c.text;
        ReleaseReference(bound);
        ReleaseReference(tokens);
    }
}

}  // namespace

namespace {

// Shape is both a local class and a number property. Shape.sides can give 4 only through the
// class; once the local classes are cleared, the same name falls back to the property, 1.
TEST(Binding, LocalClassesComeFirst) {
    Held held;
    CObject* self = held.Make(new CObject(0));
    CObject* prototype = held.Make(new CObject(0));
    prototype->SetName("Shape", 0);
    prototype->DeclareNumber("sides", 4, 0);
    self->AddLocalClass("Shape", prototype, nullptr, nullptr);
    self->DeclareNumber("Shape", 1, 0);
    ScriptRunner runner(1, self);
    EXPECT_EQ(runner.Run("Shape.sides"), "4");
    self->ClearLocalClasses();
    EXPECT_EQ(runner.Run("Shape"), "1");
}

}  // namespace

namespace {

// The lookup is a plain function with no data of its own, so the object reaches it through this
// variable. It owns nothing; Held has the reference.
CObject* g_box = nullptr;
CObject* FakeElementLookup(CUnit*, int32_t kind, const char* name, CScriptContext* ctx) {
    if ((kind == kTokenElement && strcmp(name, "box") == 0) || (kind == kTokenLink && strcmp(name, "a/box") == 0))
        return g_box;
    // This object has no w, so if m.element("item") asked the lookup instead of the container, the
    // row expecting 7 would fail.
    if (kind == kTokenElement && strcmp(name, "item") == 0) return g_box;
    // The lookup reports its own failure before returning null, and that message is what the last
    // row of the test expects.
    ReportUnitError(ctx, "no element %s", name);
    return nullptr;
}

TEST(Binding, ElementsByNameAndPath) {
    Held held;
    g_box = held.Make(new CObject(0));
    g_box->DeclareNumber("x", 5, 0);
    CArray* container = held.Make(new CArray(false));
    CObject* item = new CObject(0);
    // The script asks for "item" in lower case, so the container's search has to ignore letter
    // case.
    item->SetName("Item", 0);
    item->DeclareNumber("w", 7, 0);
    container->AddUnit(item, 0, 0);
    SetElementLookup(FakeElementLookup);
    ScriptRunner runner(1);
    runner.script()->SetLocalByName("m", container, &runner.ctx());
    RunSteps(runner, {
                         {"element(\"box\").x", "5", ""},
                         {"link(\"a/box\").x + 1", "6", ""},
                         {"m.element(\"item\").w", "7", ""},
                         {"element(\"none\")", "<error>", "no element none"},
                     });
    // The hook and the pointer are cleared before held releases the object, so no later lookup can
    // reach it.
    SetElementLookup(nullptr);
    g_box = nullptr;
}

}  // namespace

namespace {

// A reference through a.b must look b up again on each use. After a.b is replaced, a.b.c + 1 has
// to be 3; an object kept from the first lookup would give 2. The write of 5 must reach the new
// object as well.
TEST(Binding, NestedReferencesResolveOnEveryUse) {
    ScriptRunner runner(1);
    RunSteps(runner, {
                         {"var a = {b: 0}", "", ""},
                         {"a.b = {c: 1}", "", ""},
                         {"a.b.c", "1", ""},
                         {"a.b = {c: 2}", "", ""},
                         {"a.b.c + 1", "3", ""},
                         {"a.b.c = 5", "5", ""},
                         {"a.b.c", "5", ""},
                     });
}

}  // namespace
