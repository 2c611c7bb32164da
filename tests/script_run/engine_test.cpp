// Lowering, compile entry points, expression entry points and the call limits, checked on the units
// the compiler makes.
#include <gtest/gtest.h>

#include <algorithm>

#include <pthread.h>

#include <string>
#include <vector>

#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/expression_entry.h"
#include "script/function_call.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/statement_list.h"
#include "script/statement_plan.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

void InitOnce() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)done;
}

// A script unit compiled and lowered from a text.
struct Compiled {
    CActionScript* script;
    CScriptContext ctx;
    bool ok = false;
    explicit Compiled(const char* text) {
        InitOnce();
        script = new CActionScript(1);
        AddReference(script);
        script->SetText(text);
        CObject* owner = new CObject(0);
        AddReference(owner);
        ok = CompileScript(script, 2, &ctx) && LowerStatements(script, nullptr, 0, -1, 2, owner, &ctx);
        ReleaseReference(owner);
    }
    ~Compiled() {
        ReleaseReference(script);
        ReleaseDeferred();
    }
    CScriptUnit& Top() { return script->Runtime().statements; }
};

CCollectionUnit* Lowered(CScriptUnit& list, int i) { return static_cast<CCollectionUnit*>(list.loweredStatements.At(i)); }

// A compact form of a token list: statement ids, names, operators and brackets.
std::string Shape(CCollectionUnit* statement) {
    std::string out;
    for (int i = 0; i < statement->Count(); ++i) {
        CUnit* t = statement->At(i);
        if (!out.empty()) out += " ";
        if (IsStatementToken(t)) out += "st" + std::to_string(t->GetTypeId());
        else if (t->IsScriptUnit()) out += "{}";
        else if (t->GetTypeId() == kTypeDefineVariable) out += "var " + std::string(static_cast<CDefineVariable*>(t)->variableName.data);
        else if (IsOperatorToken(t)) out += "op" + std::to_string(static_cast<COperatorUnit*>(t)->id);
        else if (t->IsExpression()) {
            CExpressionUnit* e = static_cast<CExpressionUnit*>(t);
            if (e->name.length) out += e->name.data;
            else if (e->character > 32) out += static_cast<char>(e->character);
            else out += "k" + std::to_string(e->kind);
        } else out += t->AsText(nullptr);
    }
    return out;
}

TEST(Lowering, ForLoopBecomesDeclarationConditionLoopAndMarkedStep) {
    ErrorSink sink;
    Compiled c("for (var i = 0; i < 3; i++) {\n  trace(i)\n}\nfor (;;) {\n  break\n}\n");
    ASSERT_TRUE(c.ok);
    CScriptUnit& top = c.Top();
    ASSERT_GE(top.loweredStatements.Count(), 4);
    EXPECT_EQ(Shape(Lowered(top, 0)), "var i op40 0");
    EXPECT_EQ(Shape(Lowered(top, 1)), "st102 ( i op11 3 ) {}");
    CScriptUnit* body = static_cast<CScriptUnit*>(Lowered(top, 1)->Last());
    CCollectionUnit* step = Lowered(*body, body->loweredStatements.Count() - 1);
    EXPECT_EQ(step->tag, kLoopStepMark);
    EXPECT_EQ(Shape(step), "i op1 )");
    EXPECT_EQ(Shape(Lowered(top, 2)), "");
    EXPECT_EQ(Shape(Lowered(top, 3)), "st102 ( ) {}");
    CScriptUnit* empty = static_cast<CScriptUnit*>(Lowered(top, 3)->Last());
    EXPECT_EQ(Shape(Lowered(*empty, empty->loweredStatements.Count() - 1)), ")");
}

TEST(Lowering, DeclarationsInBodiesAreLocalAndPlainInitialisersMarked) {
    ErrorSink sink;
    Compiled c("var top = 1\nfunction f(x) {\n  var n = 5\n  var m = f(1)\n  return n\n}\n");
    ASSERT_TRUE(c.ok);
    CScriptUnit& top = c.Top();
    // The function declaration was hoisted ahead of the top-level variable.
    EXPECT_TRUE(IsStatementToken(top.StatementAt(0)->At(0), kStatementFunction));
    CDefineVariable* topVar = static_cast<CDefineVariable*>(top.StatementAt(1)->At(0));
    EXPECT_EQ(topVar->scopeBits, 0);
    EXPECT_EQ(topVar->hasInitialValue, 2);
    CScriptUnit* body = static_cast<CScriptUnit*>(top.StatementAt(0)->Last());
    CDefineVariable* n = static_cast<CDefineVariable*>(body->StatementAt(0)->At(0));
    CDefineVariable* m = static_cast<CDefineVariable*>(body->StatementAt(1)->At(0));
    EXPECT_EQ(n->scopeBits, kScopeLocal);
    EXPECT_EQ(n->hasInitialValue, 2);
    EXPECT_EQ(m->scopeBits, kScopeLocal);
    EXPECT_EQ(m->hasInitialValue, 1);
}

TEST(Lowering, ParameterListsWithDefaultsRestAndAccessorRules) {
    struct Case {
        const char* source;
        const char* message;  // empty: none
        int parameters;
        int optional;
        const char* rest;
    } cases[] = {
        {"function f(a, b:Number = 5, ...r):void {\n}\n", "", 2, 1, "r"},
        {"function f(a = 1, b) {\n}\n", "Expected default values for end parameters", 2, 1, ""},
        {"function get x(v) {\n}\n", "Getter function 'x' must have no parameters", 1, 0, ""},
        {"function set x(a, b) {\n}\n", "Setter function 'x' must have one parameter", 2, 0, ""},
    };
    for (const Case& cs : cases) {
        ErrorSink sink;
        Compiled c(cs.source);
        CCollectionUnit* pair = Lowered(c.Top(), 0);
        ASSERT_EQ(pair->Count(), 2) << cs.source;
        ASSERT_TRUE(pair->At(1)->IsFunction()) << cs.source;
        CFunctionUnit* f = static_cast<CFunctionUnit*>(pair->At(1));
        EXPECT_EQ(f->parameterNames.Count(), cs.parameters) << cs.source;
        EXPECT_EQ(f->defaultValues.Count(), cs.optional) << cs.source;
        EXPECT_STREQ(f->restName.data, cs.rest) << cs.source;
        if (*cs.message) {
            ASSERT_EQ(sink.Texts().size(), 1u) << cs.source;
            EXPECT_EQ(sink.Last().rfind(cs.message, 0), 0u) << sink.Last();
        } else {
            EXPECT_TRUE(sink.Texts().empty()) << cs.source;
        }
    }
}

TEST(Lowering, CaseIndexesArePositionsInTheLoweredList) {
    ErrorSink sink;
    Compiled c("switch (1) {\n case 1:\n  for (var i = 0; i < 2; i++) trace(i)\n  break\n case 2:\n  break\n}\n");
    ASSERT_TRUE(c.ok);
    CScriptUnit* block = static_cast<CScriptUnit*>(Lowered(c.Top(), 0)->Last());
    ASSERT_EQ(block->caseIndexes.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        int32_t position = block->caseIndexes.GetInt(i);
        EXPECT_TRUE(IsStatementToken(Lowered(*block, position)->At(0), kStatementCase)) << position;
    }
    // The loop before the second case became two statements: the case sits one further on.
    EXPECT_EQ(block->caseIndexes.GetInt(1), 4);
}

CUnit* CallScriptMethod(CActionScript* script, const char* name, std::vector<CUnit*> arguments) {
    CScriptContext ctx;
    CMethodCall call(&ctx);
    for (CUnit* a : arguments) call.AddArgument(a);
    CUnit* result = DispatchMethod(script, name, call);
    // The result lives until the end of the statement, as the evaluator keeps it.
    if (result && result->refCount == 0) DeferRelease(result);
    return result;
}

// A project document as far as the script variables need one.
struct TestProject : CObject {
    const CUnitClass& Class() const override {
        static const CUnitClass cls = {9001, "TestProject", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                       kCapObject | kCapProject | kCapDataValue, kDefaultDisplayColor, nullptr,
                                       nullptr};
        return cls;
    }
    ~TestProject() override { ReleaseProjectVariables(this); }
};

void RunIn(CObject* self, const char* text) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(text);
    {
        CScriptContext ctx;
        EXPECT_TRUE(RunScript(script, self, self, 0, &ctx)) << text;
    }
    ReleaseDeferred();
    ReleaseReference(script);
    ReleaseDeferred();
}

// Runs the program in a fresh project that declares "out" and gives the text "out" holds after it;
// the first error reported, if any, goes to error.
std::string OutAfter(const std::string& program, std::string& error) {
    ErrorSink sink;
    TestProject* project = new TestProject();
    AddReference(project);
    project->DeclareVariable("out", NewStringUnit(""));
    RunIn(project, program.c_str());
    CScriptContext ctx;
    std::string out = project->GetProperty("out", &ctx)->AsText(&ctx);
    error = sink.Texts().empty() ? "" : sink.Texts()[0];
    ReleaseReference(project);
    ReleaseDeferred();
    return out;
}

// A class compiled for a run in a project keeps its statics in that project's store, also when the
// store was made by an earlier run, so later scripts of the project read and assign them.
TEST(ClassDeclarations, StaticsLiveInTheStoreOfTheProjectTheClassRunsIn) {
    InitOnce();
    ErrorSink sink;
    TestProject* project = new TestProject();
    AddReference(project);
    RunIn(project, "var earlier = 1\nearlier = 2\n");
    RunIn(project, "class Tally {\n  static var r:int = 1\n  static var seen = 0\n"
                   "  static function show() { seen = r }\n}\n");
    RunIn(project, "Tally.r = 5\nTally.show()\n");
    CUnit* prototype = FindPrototypeByName("Tally");
    ASSERT_NE(prototype, nullptr);
    CScriptContext inProject;
    inProject.project = reinterpret_cast<CProject*>(project);
    CUnit* r = GetStaticVariable(prototype, "r", false, &inProject);
    CUnit* seen = GetStaticVariable(prototype, "seen", false, &inProject);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(r->AsNumber(nullptr), 5);
    EXPECT_EQ(seen->AsNumber(nullptr), 5);
    EXPECT_TRUE(sink.Texts().empty());
    ReleaseReference(project);
    ReleaseDeferred();
}

// A script run again after a static, a global or a local class of a name it reads came into being
// reads the new meaning, whether its statements keep their bindings between runs or bind each time.
TEST(StatementPlans, NamesDeclaredBetweenRunsChangeWhatTheKeptStatementsRead) {
    InitOnce();
    for (bool plans : {true, false}) {
        SetStatementPlansEnabled(plans);
        ErrorSink sink;
        TestProject* project = new TestProject();
        AddReference(project);
        project->DeclareNumber("s", 1, 0);
        project->DeclareNumber("g", 2, 0);
        project->DeclareNumber("out", 0, 0);
        CObject* plain = new CObject(0);
        plain->DeclareNumber("x", 0, 0);
        project->DeclareVariable("k", plain);
        CActionScript* script = new CActionScript(1);
        AddReference(script);
        script->SetText("function f() {\n  var t = 0\n  for (var i = 0; i < 3; i++) t = s * 10 + g + k.x\n"
                        "  return t\n}\nout = f()\n");
        auto run = [&] {
            CScriptContext ctx;
            EXPECT_TRUE(RunScript(script, project, project, 0, &ctx));
            ReleaseDeferred();
            return project->GetNumberProperty("out");
        };
        EXPECT_EQ(run(), 12) << plans;
        CScriptContext ctx;
        ctx.project = reinterpret_cast<CProject*>(project);
        CUnit* seven = NewNumberUnit(7);
        AddReference(seven);
        DeclareStaticVariable(project, "s", -1, &ctx);
        EXPECT_TRUE(SetStaticVariable(project, "s", seven, &ctx));
        EXPECT_EQ(run(), 72) << plans;
        CUnit* five = NewNumberUnit(5);
        AddReference(five);
        ASSERT_TRUE(DeclareGlobalVariable(project, "g", five, &ctx));
        EXPECT_EQ(run(), 75) << plans;
        CObject* prototype = new CObject(0);
        AddReference(prototype);
        prototype->DeclareNumber("x", 3, 0);
        project->AddLocalClass("k", prototype, nullptr, nullptr);
        EXPECT_EQ(run(), 78) << plans;
        project->ClearLocalClasses();
        EXPECT_TRUE(sink.Texts().empty()) << plans;
        ReleaseReference(prototype);
        ReleaseReference(five);
        ReleaseReference(seven);
        ReleaseReference(script);
        ReleaseReference(project);
        ReleaseDeferred();
    }
    SetStatementPlansEnabled(true);
}

// "s = s + x" appends to the text in place where the variable alone holds it; whoever else holds the
// text, or the sum given to another variable, keeps its own text. Both ways of running statements.
TEST(StatementPlans, AppendingToATextByPlusLeavesOtherHoldersTheirText) {
    InitOnce();
    struct Case {
        const char* body;
        const char* result;
    } cases[] = {
        {"var s = \"\"\nfor (var i = 0; i < 4; i++) s = s + \"ab\"\nreturn s", "abababab"},
        {"var s = \"a\"\nvar u = s\ns = s + \"b\"\nreturn u + \",\" + s", "a,ab"},
        {"var s = \"a\"\nvar u = s + \"b\"\nreturn s + \",\" + u", "a,ab"},
        {"var s = \"ab\"\ns = s + s\nreturn s", "abab"},
        {"var s = \"x\"\nvar n = 1.5\ns = s + n\ns = s + 2\ns = s + true\nreturn s", "x1.52true"},
        {"var s = 1\ns = s + 2\nreturn s", "3"},
        {"var s = \"\"\nvar kept = []\nfor (var i = 0; i < 3; i++) {\n  s = s + \"x\"\n  kept.push(s)\n}\n"
         "return kept.join(\",\")",
         "x,xx,xxx"},
        // The left operand is read when the sum is made, after the assignment in the right one.
        {"var s = \"a\"\nvar o = {t: \"b\"}\ns = s + o.t\nreturn s + (s = s + \"c\")", "abcabc"},
    };
    // The same at the top of a script, where the variables are properties of the object it runs in.
    const char* topLevel[] = {
        "var s = \"\"\nfor (var i = 0; i < 3; i++) s = s + \"ab\"\nvar u = s\ns = s + \"c\"\nout = u + \",\" + s",
        "var s = \"ab\"\nvar t = \"c\"\ns = s + t\nvar w = s + t\ns = s + s\nout = w + \",\" + s",
    };
    const char* topLevelResults[] = {"ababab,abababc", "abcc,abcabc"};
    for (bool plans : {true, false}) {
        SetStatementPlansEnabled(plans);
        for (int i = 0; i < 2; ++i) {
            std::string error;
            EXPECT_EQ(OutAfter(topLevel[i], error), topLevelResults[i]) << topLevel[i];
            EXPECT_EQ(error, "");
        }
        for (const Case& c : cases) {
            std::string error;
            std::string text = std::string("function f() {\n") + c.body + "\n}\nout = f()\n";
            EXPECT_EQ(OutAfter(text, error), c.result) << c.body << " plans " << plans;
            EXPECT_EQ(error, "") << c.body;
        }
    }
    SetStatementPlansEnabled(true);
}

// A program and what it leaves in out.
struct ProgramOut {
    const char* program;
    const char* result;
};

// Each program gives its result without an error, with statement plans and without.
template <size_t N>
void ExpectOutBothWays(const ProgramOut (&cases)[N]) {
    for (bool plans : {true, false}) {
        SetStatementPlansEnabled(plans);
        for (const ProgramOut& c : cases) {
            std::string error;
            EXPECT_EQ(OutAfter(c.program, error), c.result) << c.program << " plans " << plans;
            EXPECT_EQ(error, "") << c.program;
        }
    }
    SetStatementPlansEnabled(true);
}

// Object and array literals where a value stands: after a conditional's "?" and ":", over several
// lines while they are open, holding functions written as values, with any word as a key. Both ways of
// running statements, at the top of a script.
TEST(Literals, ProgramsGiveTheirValues) {
    InitOnce();
    const ProgramOut cases[] = {
        {"var c = true\nvar o = c ? {a: 1} : {b: 2}\nout = o.a", "1"},
        {"var c = false\nvar o = c ? {a: 1} : {b: 2}\nout = o.b", "2"},
        {"var t = true ? {k: false ? 1 : 2, j: 5} : {k: 3}\nout = t.k + t.j", "7"},
        {"var r = true ? [1] : [2, 3]\nout = r.length", "1"},
        {"var r = false ? [1] : [2, 3]\nout = r[1]", "3"},
        {"out = true ? {v: 8}.v : 0", "8"},
        {"var o = {a: 1,\n  b: 2}\nout = o.a + o.b", "3"},
        {"var o = {\n  a: [1,\n    2],\n  b: {c:\n    3\n  }\n}\nout = o.a[1] + o.b.c", "5"},
        {"var a = [1\n  , 2]\nout = a[1]", "2"},
        {"function f() {\n  var o = {\n    a: 4\n  }\n  return o.a\n}\nout = f()", "4"},
        {"var o = {f: function(a) { return a + 1; }}\nout = o.f(2)", "3"},
        // Calls after a function value stay calls.
        {"function h(v) { return v * 10 }\nvar o = {f: function(a) { return a + 1 }, g: h(2), n: Math.max(1, 4)}\n"
         "out = o.f(o.g) + o.n",
         "25"},
        {"var o = {\n  add: function(a, b) {\n    return a + b\n  },\n  n: 5\n}\nout = o.add(o.n, 2)", "7"},
        {"var fs = [function(x) { return x * 2 }, function(x) { return x * 3 }]\nvar f1 = fs[1]\nout = f1(4)", "12"},
        // A key named parent is an ordinary property; a plain object without one has no parent.
        {"out = {parent: 1}.parent", "1"},
        {"var o = {parent: 5, q: 1}\no.parent = o.parent + 1\nout = o.parent + o.q", "7"},
        {"var o = {parent: 5}\nvar s = \"\"\nfor (var k in o) s = s + k + o[k]\nout = s", "parent5"},
        {"var o = new Object()\nout = o.parent == null", "true"},
    };
    ExpectOutBothWays(cases);
}

// Function values with names of their own, labels with their statement on the same line, items called
// as functions, and functions called on an object other than the one they were written in, which see
// the names that object lacks.
TEST(Grammar, ProgramsGiveTheirValues) {
    InitOnce();
    const ProgramOut cases[] = {
        {"var f = function twice(a) { return a * 2 }\nout = f(4)", "8"},
        {"var o = {f: function inc(a) { return a + 1 }, n: 2}\nout = o.f(o.n)", "3"},
        {"var k = 2\nvar s = \"\"\nswitch (k) { case 1: s = \"one\"; break; case 2: { s = \"two\"; break; } "
         "default: s = \"other\" }\nout = s",
         "two"},
        {"var s = \"\"\nswitch (3) {\ncase 3: s = s + \"a\"\ncase \"x:y\": s = s + \"b\"; break\ndefault: s = \"c\"\n}\nout = s",
         "ab"},
        {"var s = 5\nvar o = {v: function() { return s }}\nout = o.v()", "5"},
        {"var n = 0\nvar o = {add: function(k) { n = n + k; return n }}\no.add(2)\nout = o.add(3) + n", "10"},
        {"function helper(x) { return x + 1 }\nvar o = {v: function() { return helper(1) }}\nout = o.v()", "2"},
        // The object's own name wins, also once it has one.
        {"var s = 5\nvar o = {s: 1, v: function() { return s }}\nout = o.v()", "1"},
        {"var s = 5\nvar o = {v: function() { return s }}\nvar a = o.v()\no.s = 7\nout = a + o.v()", "12"},
        // An item called as a function.
        {"var fs = [function(a) { return a + 1 }, function(a) { return a * 10 }]\nout = fs[1](2) + fs[0](1)", "22"},
        {"var o = {k: [function(t) { return t + \"!\" }]}\nvar i = 0\nout = o.k[i](\"a\")", "a!"},
    };
    ExpectOutBothWays(cases);
}

// The text a variable alone holds takes the sum in place: the variable keeps its unit (so that a long
// run of sums copies nothing), while a copy or an array item keeps the text it had.
TEST(StatementPlans, ASumAssignedToItsOwnTextKeepsTheUnitUnlessShared) {
    InitOnce();
    ErrorSink sink;
    TestProject* project = new TestProject();
    AddReference(project);
    CScriptContext ctx;
    RunIn(project, "var s = \"ab\"\nvar t = \"x\"\n");
    CUnit* before = project->GetProperty("s", &ctx);
    RunIn(project, "s = s + \"c\"\ns = s + t\n");
    CUnit* after = project->GetProperty("s", &ctx);
    EXPECT_EQ(after, before);
    EXPECT_STREQ(after->AsText(&ctx), "abcx");
    RunIn(project, "var u = s\nvar kept = [s]\ns = s + \"d\"\nvar k = kept[0]\n");
    EXPECT_STREQ(project->GetProperty("s", &ctx)->AsText(&ctx), "abcxd");
    EXPECT_STREQ(project->GetProperty("u", &ctx)->AsText(&ctx), "abcx");
    EXPECT_STREQ(project->GetProperty("k", &ctx)->AsText(&ctx), "abcx");
    EXPECT_TRUE(sink.Texts().empty());
    ReleaseReference(project);
    ReleaseDeferred();
}

// A class statement whose name is a statement word: the class compiler refuses the name with the
// vocabulary message and its own. (A script never gets that far: the syntax check refuses it first.)
TEST(ClassDeclarations, ARefusedNameGivesTheVocabularyMessageAndTheClassMessage) {
    InitOnce();
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    CCollectionUnit* statement = NewCollectionUnit();
    AddReference(statement);
    statement->Push(NewCommandUnit(kStatementClass, "class", 0, 0));
    statement->Push(NewCommandUnit(kStatementIf, "if", 0, 0));
    statement->Push(NewScriptUnit());
    CScriptContext ctx;
    EXPECT_FALSE(CompileScriptClass(script, statement, 2, nullptr, &ctx));
    std::vector<std::string> texts = sink.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("'if' is an actionscript command", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1].rfind("'if' is a reserved word and cannot be used as a class name", 0), 0u) << texts[1];
    EXPECT_EQ(FindPrototypeByName("if"), nullptr);
    ReleaseReference(statement);
    ReleaseReference(script);
    ReleaseDeferred();
}

TEST(CompileEntryPoints, ScriptMethodsAndTextAccessors) {
    InitOnce();
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    AppendScriptText(script, "trace(1)");
    EXPECT_STREQ(script->GetText(), "\r\ntrace(1)");
    EXPECT_EQ(ScriptTextLength(script), 10);

    CScriptContext ctx;
    EXPECT_TRUE(CompileScript(script, 2, &ctx));
    int32_t statements = script->Runtime().statements.StatementCount();
    EXPECT_TRUE(CompileScript(script, 2, &ctx));  // compiled once until a reset
    EXPECT_EQ(script->Runtime().statements.StatementCount(), statements);

    EXPECT_EQ(CallScriptMethod(script, "compile", {})->AsNumber(nullptr), 0);
    EXPECT_TRUE(script->compiled && script->lowered);
    EXPECT_EQ(CallScriptMethod(script, "compileText", {NewStringUnit("x = (1")})->AsNumber(nullptr) > 0, true);
    EXPECT_EQ(CallScriptMethod(script, "compileText", {NewStringUnit("x = 1")})->AsNumber(nullptr), 0);
    CUnit* source = CallScriptMethod(script, "getActionScript", {});
    EXPECT_STREQ(source->AsText(nullptr), "\r\ntrace(1)");
    CallScriptMethod(script, "clearScript", {});
    EXPECT_FALSE(script->compiled);
    ReleaseReference(script);
    ReleaseDeferred();
}

// A script whose compile failed is compiled again on its next run: what the failed compile left (its
// statements and the blocks of the statements it never finished) goes first, so nothing piles up and
// no later compile meets a block of an earlier one.
TEST(CompileEntryPoints, CompilingAgainAfterAnErrorStartsAfresh) {
    InitOnce();
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText("trace(1)\nif (true) {\n  trace(2)\n  x = (\n");
    CScriptContext ctx;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(CompileScript(script, 2, &ctx));
        EXPECT_EQ(script->Runtime().statements.StatementCount(), 1) << i;
        EXPECT_EQ(script->Runtime().blockMarkers.Count(), 1) << i;
    }
    // A block stands in its statement's text as byte 6, a number and byte 7; typed, the same bytes
    // are refused on every compile instead of naming the block an earlier compile left.
    script->SetText("\x06" "1\x07\nif (true) {\n  trace(2)\n  x = (\n");
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> before = sink.Texts();
        EXPECT_FALSE(CompileScript(script, 2, &ctx));
        std::vector<std::string> texts = sink.Texts();
        ASSERT_GT(texts.size(), before.size()) << i;
        EXPECT_NE(texts[before.size()].find("Character syntax error"), std::string::npos) << texts[before.size()];
        EXPECT_NE(texts[before.size()].find("line 1"), std::string::npos) << texts[before.size()];
    }
    script->SetText("trace(1)");
    EXPECT_TRUE(CompileScript(script, 2, &ctx));
    EXPECT_EQ(script->Runtime().blockMarkers.Count(), 0);
    ReleaseReference(script);
    ReleaseDeferred();
}

TEST(CompileEntryPoints, ConditionNamesFollowTheExportMode) {
    InitOnce();
    ErrorSink sink;
    const char* source = "#if as2\ntrace(2)\n#endif\n#if as3\ntrace(3)\n#endif\n#if native\ntrace(0)\n#endif\n";
    struct Case {
        int32_t mode;
        const char* kept;
    } cases[] = {{2, "trace(0)"}, {4, "trace(2)"}, {0x20, "trace(3)"}, {0x80, "trace(3)"}};
    for (const Case& cs : cases) {
        CActionScript* script = new CActionScript(1);
        AddReference(script);
        script->SetText(source);
        CScriptContext ctx;
        EXPECT_TRUE(CompileScript(script, cs.mode, &ctx)) << cs.mode;
        ASSERT_EQ(script->Runtime().statements.StatementCount(), 2) << cs.mode;
        EXPECT_STREQ(script->Runtime().statements.statementTexts.GetAt(0), cs.kept) << cs.mode;
        ReleaseReference(script);
    }
    EXPECT_TRUE(sink.Texts().empty());
}

TEST(CompileEntryPoints, ChangingTheTextMarksTheDocumentModified) {
    InitOnce();
    CObject* holder = new CObject(0);
    AddReference(holder);
    CActionScript* script = new CActionScript(1);
    holder->SetPropertyUnit("script", script, 0x2 | 0x4, nullptr);
    holder->modified = 0;
    script->SetPropertyUnit("text", NewStringUnit("trace(1)"), 0, nullptr);
    EXPECT_EQ(holder->modified, 1);
    ReleaseReference(holder);
    ReleaseDeferred();
}

TEST(ExpressionEntryPoints, ValuesEmptyTextsAndTheBoundObject) {
    InitOnce();
    ErrorSink sink;
    CObject* page = new CObject(0);
    AddReference(page);
    page->DeclareNumber("width", 40, 0);
    EXPECT_EQ(EvaluateExpressionText(page, "width * 2 + 1", page, 0)->AsNumber(nullptr), 81);
    EXPECT_EQ(EvaluateExpressionText(page, "", page, 0), GetNullUnit());
    EXPECT_EQ(ResolveExpression(page, nullptr, "page", 0, 1), GetNullUnit());
    EXPECT_TRUE(sink.Texts().empty());

    CObject* previous = new CObject(0);
    previous->SetName("previous", 0);
    page->SetPropertyUnit("object", previous, 0, nullptr);
    CObject* bound = new CObject(0);
    AddReference(bound);
    bound->DeclareText("label", "bound", 0);
    int32_t boundCount = bound->refCount;
    CUnit* name = ResolveExpressionFor(page, "object.label", bound, "page", 3);
    EXPECT_STREQ(name->AsText(nullptr), "bound");
    EXPECT_EQ(page->GetProperty("object", nullptr), previous);
    EXPECT_EQ(bound->refCount, boundCount);
    ReleaseDeferred();
    ReleaseReference(bound);
    ReleaseReference(page);
}

// Runs a source on a thread with the given stack size and gives the errors it reported.
struct ThreadRun {
    const char* source;
    int maxRecursions;
    std::vector<std::string> errors;
    int depthAfter = -1;
};

void* RunOnThread(void* argument) {
    auto* run = static_cast<ThreadRun*>(argument);
    ErrorSink sink;
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText(run->source);
    CObject* root = new CObject(0);
    AddReference(root);
    {
        CScriptContext ctx;
        ctx.maxRecursions = run->maxRecursions;
        RunScript(script, root, root, 0, &ctx);
    }
    ReleaseDeferred();
    ReleaseReference(root);
    ReleaseReference(script);
    ReleaseDeferred();
    run->errors = sink.Texts();
    run->depthAfter = ScriptCallDepth();
    return nullptr;
}

void RunWithStack(ThreadRun& run, size_t stack) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, RunOnThread, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(CallLimits, RecursionStopsAtTheLimitOrAtTheStackAndTheDepthComesBack) {
    InitOnce();
    int depthBefore = ScriptCallDepth();
    // A function that calls itself twice in one expression breaks out whole at the first pass of the
    // limit: no call starts while the calls unwind (else 2^20 calls, each level reporting the limit
    // again). Each level still reports its sum of two nulls once.
    ThreadRun twice{"function twice(n) {\n  return twice(n + 1) + twice(n + 1)\n}\ntwice(0)\n", 20, {}, -1};
    RunWithStack(twice, 64u << 20);
    ASSERT_FALSE(twice.errors.empty());
    EXPECT_LE(twice.errors.size(), 22u);
    EXPECT_EQ(std::count_if(twice.errors.begin(), twice.errors.end(),
                            [](const std::string& e) { return e.find("infinite recursion") != std::string::npos; }),
              1);
    EXPECT_EQ(twice.errors[0].rfind("Breaking out of possible infinite recursion after 20 calls to function 'twice'", 0), 0u)
        << twice.errors[0];
    EXPECT_EQ(twice.depthAfter, depthBefore);

    // The next run has the whole depth again.
    ThreadRun limited{"function down(n) {\n  return down(n + 1)\n}\ndown(0)\n", 50, {}, -1};
    RunWithStack(limited, 64u << 20);
    ASSERT_EQ(limited.errors.size(), 1u);
    EXPECT_EQ(limited.errors[0].rfind("Breaking out of possible infinite recursion after 50 calls to function 'down'", 0), 0u)
        << limited.errors[0];
    EXPECT_EQ(limited.depthAfter, depthBefore);

    // A limit far above what the stack holds: the stack headroom stops the recursion instead of a crash.
    ThreadRun deep{"function down(n) {\n  return down(n + 1)\n}\ndown(0)\n", 100000000, {}, -1};
    RunWithStack(deep, 2u << 20);
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors[0].rfind("Breaking out of possible infinite recursion after ", 0), 0u) << deep.errors[0];
    EXPECT_EQ(deep.depthAfter, depthBefore);
}

// Cycles a script leaves behind: the collector frees what no holder outside reaches after the run, and
// what a holder reaches keeps working in later runs.
struct Root {
    CObject* object;
    Root() {
        InitOnce();
        CollectCycles();
        object = new CObject(0);
        AddReference(object);
        object->SetName("root", 0);
    }
    ~Root() {
        ReleaseReference(object);
        ReleaseDeferred();
        CollectCycles();
    }
};

TEST(ScriptCycles, CyclesNobodyHoldsGoAfterTheRun) {
    struct Case {
        const char* script;
        int freed;
    } cases[] = {
        {"var o = {}; o.self = o; o = null;", 1},
        {"var a = [true]; a.x = a; a = null;", 1},
        {"var p = {}; var k = []; var c = {}; p.kids = k; c.parent = p; k.push(c); p = null; k = null; c = null;", 3},
        {"class Node { var next; var name; function Node(n) { name = n; } }\n"
         "var n = new Node('a'); var m = new Node('b'); n.next = m; m.next = n; n = null; m = null;",
         2},
        // Through a function held in a property: the function goes with its object.
        {"var o = {}; o.self = o; o.f = function() { return this; }; o = null;", 1},
        // No cycle: counting alone frees it, nothing is left for the collector.
        {"var a = {}; var b = a; b = null; a = null;", 0},
    };
    for (const Case& c : cases) {
        Root root;
        RunIn(root.object, c.script);
        EXPECT_EQ(CollectCycles(), c.freed) << c.script;
    }
}

TEST(ScriptCycles, ACycleAHolderReachesStaysAndKeepsWorking) {
    Root root;
    RunIn(root.object, "var keep = {}; keep.self = keep; keep.n = 42; keep.list = [keep];\n"
                       "keep.f = function() { return this.n; };\n"
                       "this.held = keep; keep = null;");
    EXPECT_EQ(CollectCycles(), 0);
    RunIn(root.object, "this.result = this.held.self.self.list[0].f() + 1;");
    EXPECT_EQ(root.object->GetNumberProperty("result"), 43);
    // The function kept outside the object outlives it and still runs.
    RunIn(root.object, "this.g = this.held.f; this.held = null;");
    EXPECT_EQ(CollectCycles(), 2);
    RunIn(root.object, "this.r = this.g();");
}

TEST(ScriptCycles, ABigGraphMadeByAScriptGoesWhole) {
    Root root;
    RunIn(root.object, "var first = {}; var cur = first;\n"
                       "for (var i = 0; i < 3000; i++) {\n"
                       "  var n = {}; n.prev = cur; cur.next = n; n.list = [cur, first]; cur = n;\n"
                       "}\n"
                       "cur.next = first; this.middle = first.next.next;\n"
                       "first = null; cur = null; n = null;");
    EXPECT_EQ(CollectCycles(), 0);
    RunIn(root.object, "this.ok = this.middle.next.prev == this.middle; this.middle = null;");
    EXPECT_TRUE(root.object->GetBooleanProperty("ok"));
    EXPECT_EQ(CollectCycles(), 3001 + 3000);
}

}  // namespace
