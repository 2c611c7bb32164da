// Script errors raised while a script runs for an object of a project tree name the object, link to
// its path and give the statement's line; the context reads the project and the line tables.
#include <gtest/gtest.h>

#include <string>

#include "core/object_file.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/document_file.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/script_context_host.h"
#include "script/statement_list.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// The results page: collects the tagged text the error output appends.
class ResultPage : public ErrorOutputHost {
public:
    ResultPage() : saved_(GetErrorOutputHost()) { SetErrorOutputHost(this); }
    ~ResultPage() override { SetErrorOutputHost(saved_); }
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(&tag_); }
    void AppendMessage(CResultWindow*, const char* text) override { page += text; }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override { page.clear(); }
    void* GetMainWindowHandle() override { return nullptr; }
    std::string page;

private:
    ErrorOutputHost* saved_;
    int tag_ = 0;
};

CArray* NewArrayOf(const char* className, const char* name) {
    CUnit* unit = CreateObjectByName(className, nullptr);
    EXPECT_TRUE(unit && unit->IsObject() && static_cast<CObject*>(unit)->IsArray()) << className;
    CArray* array = static_cast<CArray*>(unit);
    array->SetName(name, 0);
    return array;
}

// Project "Game" holding movie "Intro" (tag 3) holding sprite "Ball" (tag 7).
struct GameTree : ::testing::Test {
    CArray* game = nullptr;
    CArray* intro = nullptr;
    CArray* ball = nullptr;

    void SetUp() override {
        static bool done = [] {
            CreateSharedUnits();
            RegisterAllLayers();
            InitScriptKeywordTables();
            InitScriptRuntime();
            return true;
        }();
        (void)done;
        game = NewArrayOf("Project", "Game");
        AddReference(game);
        intro = NewArrayOf("Movie", "Intro");
        game->AddUnit(intro, 3, kItemParent);
        ball = NewArrayOf("Sprite", "Ball");
        intro->AddUnit(ball, 7, kItemParent);
    }
    void TearDown() override {
        ReleaseReference(game);
        ReleaseDeferred();
    }
};

TEST_F(GameTree, RuntimeErrorNamesObjectPathAndLine) {
    ErrorSink sink;
    CActionScript* script = static_cast<CActionScript*>(CreateObjectByName("ActionScript", nullptr));
    AddReference(script);
    script->SetText("function one(x) { return x; }\nvar a = 1;\none();\na = 2;");
    CScriptContext ctx;
    EXPECT_FALSE(RunScript(script, ball, ball, 1, &ctx));
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Last(), "Function 'one' was given 0 parameters when 1 was expected in 'Ball' on line 3  one()\n");
    EXPECT_EQ(ctx.errorCount, 1);
    // The run left the context as it found it.
    EXPECT_EQ(ctx.object, nullptr);
    EXPECT_EQ(ctx.path.length, 0);

    // With a results window the same report is tagged page text linking to the object's root path.
    ResultPage results;
    ResetErrorCount(false);
    CScriptContext again;
    EXPECT_FALSE(RunScript(script, ball, ball, 1, &again));
    EXPECT_EQ(results.page,
              "<~><a onclick=\"openLink('root[Intro@3][Ball@7]')\"><font color=#800000></~>"
              "Function 'one' was given 0 parameters when 1 was expected in 'Ball' on line 3"
              "<~></font></~><~><font color=#000080></~>  one()<~></a></font></~>\n");
    ReleaseReference(script);
}

TEST_F(GameTree, ContextTakesProjectPathAndLineTables) {
    // The project's export settings give the export mode: a SWF 9 target is Flash 9 (128). Not strict.
    game->SetPropertyUnit("export_extension", NewStringUnit("swf"), 0, nullptr);
    game->SetPropertyUnit("swf_version", NewNumberUnit(9), 0, nullptr);
    CScriptContext ctx;
    ctx.PushObject(ball);
    EXPECT_STREQ(ctx.path.data, "root[Intro@3][Ball@7]");
    EXPECT_EQ(reinterpret_cast<CObject*>(ctx.project), game);
    EXPECT_EQ(ctx.exportMode, 128);
    EXPECT_EQ(ctx.strict, 0);
    ctx.PopObject();
    EXPECT_EQ(ctx.object, nullptr);

    ErrorSink sink;
    CActionScript* script = static_cast<CActionScript*>(CreateObjectByName("ActionScript", nullptr));
    AddReference(script);
    script->SetText("var a = 1;\n\nif (a) {\n  a = 2;\n}");
    CScriptContext compile;
    ASSERT_TRUE(CompileScript(script, 2, &compile));
    CScriptUnit* list = &script->Runtime().statements;
    ASSERT_GE(list->StatementCount(), 2);
    // Compiled tables: entry 1 is the if statement on the third line (counted from 0).
    EXPECT_STREQ(ctx.SetElementLine(LineTables(list), 1), list->statementTexts.GetAt(1));
    EXPECT_EQ(ctx.line, list->lines.GetInt(1));
    EXPECT_EQ(ctx.line, 2);
    // Past the tables nothing changes; the statement-list form reads the lowered tables.
    EXPECT_STREQ(ctx.SetElementLine(LineTables(list), list->StatementCount()), "");
    EXPECT_EQ(ctx.line, 2);
    EXPECT_STREQ(ctx.SetScriptLine(LineTables(list), 0), "");
    ASSERT_TRUE(LowerStatements(script, nullptr, 0, -1, 2, script, &compile));
    ASSERT_GT(list->loweredStatements.Count(), 0);
    EXPECT_STREQ(ctx.SetScriptLine(LineTables(list), 0), list->loweredTexts.GetAt(0));
    EXPECT_EQ(ctx.line, list->loweredLines.GetInt(0));

    // A noted lowered statement is read when asked, the link kept; a later note or statement replaces it.
    ASSERT_GE(list->loweredStatements.Count(), 2);
    CScriptContext noted;
    noted.link = "kept";
    noted.NoteLoweredStatement(LineTables(list), 0, list->loweredTexts.GetAt(0), list->loweredLines.GetInt(0));
    noted.NoteLoweredStatement(LineTables(list), 1, list->loweredTexts.GetAt(1), list->loweredLines.GetInt(1));
    noted.ResolveNotedLine();
    EXPECT_STREQ(noted.statement.data, list->loweredTexts.GetAt(1));
    EXPECT_EQ(noted.line, list->loweredLines.GetInt(1));
    EXPECT_STREQ(noted.link.data, "kept");
    noted.NoteLoweredStatement(LineTables(list), 0, list->loweredTexts.GetAt(0), list->loweredLines.GetInt(0));
    noted.SetStatement("b = 3;", 7);
    noted.ResolveNotedLine();
    EXPECT_STREQ(noted.statement.data, "b = 3;");
    EXPECT_EQ(noted.line, 7);
    // An entry of the compiled tables reads those, also when a location is pushed and popped over it.
    noted.NoteCompiledStatement(LineTables(list), 1, list->statementTexts.GetAt(1), list->lines.GetInt(1));
    noted.PushLocation(nullptr, nullptr);
    noted.SetStatement("c = 4;", 9);
    noted.PopLocation();
    noted.ResolveNotedLine();
    EXPECT_STREQ(noted.statement.data, list->statementTexts.GetAt(1));
    EXPECT_EQ(noted.line, list->lines.GetInt(1));
    // Without a host the statement is taken at once.
    ScriptContextHost* host = GetScriptContextHost();
    SetScriptContextHost(nullptr);
    CScriptContext plain;
    plain.NoteLoweredStatement(LineTables(list), 1, list->loweredTexts.GetAt(1), list->loweredLines.GetInt(1));
    SetScriptContextHost(host);
    EXPECT_STREQ(plain.statement.data, list->loweredTexts.GetAt(1));
    EXPECT_EQ(plain.line, list->loweredLines.GetInt(1));
    EXPECT_TRUE(sink.Empty());
    ReleaseReference(script);
}

}  // namespace

// A project's globals and statics go with the project: a project made later (the pool may hand it
// the same address) starts without them, and nothing is left behind for leak checkers.
TEST_F(GameTree, ScriptVariablesGoWithTheirProject) {
    CScriptContext ctx;
    ASSERT_TRUE(DeclareGlobalVariable(ball, "score", NewNumberUnit(5), &ctx));
    EXPECT_TRUE(IsGlobalVariable(ball, "score", &ctx));
    ReleaseReference(game);
    ReleaseDeferred();

    game = NewArrayOf("Project", "Game");
    AddReference(game);
    intro = NewArrayOf("Movie", "Intro");
    game->AddUnit(intro, 3, kItemParent);
    ball = NewArrayOf("Sprite", "Ball");
    intro->AddUnit(ball, 7, kItemParent);
    CScriptContext fresh;
    EXPECT_FALSE(IsGlobalVariable(ball, "score", &fresh));
}

namespace {

// Runs the text for the ball (this is the ball); true when it ran without an error.
bool RunForBall(CArray* ball, const char* text) {
    CActionScript* script = static_cast<CActionScript*>(CreateObjectByName("ActionScript", nullptr));
    AddReference(script);
    script->SetText(text);
    CScriptContext ctx;
    bool ok = RunScript(script, ball, ball, 1, &ctx);
    ReleaseReference(script);
    return ok;
}

CUnit* BallProperty(CArray* ball, const char* name) {
    int32_t index = ball->FindProperty(name);
    return index < 0 ? nullptr : ball->PropertyValue(index);
}

}  // namespace

// What the script engine installs at start-up for the object model: a script-declared class answers
// type tests through its own isType, and a function copied with an object's properties belongs to
// the copy.
TEST_F(GameTree, ScriptClassesAnswerTypeTestsAndCopiedFunctionsTakeTheirCopy) {
    ErrorSink sink;
    ASSERT_TRUE(RunForBall(ball,
                           "class Shape {\n"
                           "  function isType(t) { return t == \"Round\"; }\n"
                           "}\n"
                           "this.shape = new Shape();\n"
                           "this.round = this.shape.isObjectType(\"Round\");\n"
                           "this.square = this.shape.isObjectType(\"Square\");\n"
                           "this.named = this.shape.isObjectType(\"Shape\");\n"));
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    ASSERT_NE(BallProperty(ball, "round"), nullptr);
    EXPECT_STREQ(BallProperty(ball, "round")->AsText(nullptr), "true");
    EXPECT_STREQ(BallProperty(ball, "square")->AsText(nullptr), "false");
    EXPECT_STREQ(BallProperty(ball, "named")->AsText(nullptr), "true");  // its own class name still counts
    CUnit* shape = BallProperty(ball, "shape");
    ASSERT_TRUE(shape != nullptr && shape->IsObject());
    EXPECT_TRUE(static_cast<CObject*>(shape)->IsType("Round", nullptr));

    ASSERT_TRUE(RunForBall(ball, "this.f = function() { return 1; };"));
    CUnit* original = BallProperty(ball, "f");
    ASSERT_TRUE(original != nullptr && original->IsFunction());
    CObject* holder = new CObject(1);
    AddReference(holder);
    holder->SetPropertyUnit("f", original, 0, nullptr);
    CObject* copy = static_cast<CObject*>(holder->Clone(8));
    AddReference(copy);
    int32_t index = copy->FindProperty("f");
    ASSERT_GE(index, 0);
    CUnit* copied = copy->PropertyValue(index);
    ASSERT_TRUE(copied->IsFunction());
    EXPECT_NE(copied, original);
    EXPECT_EQ(static_cast<CFunctionUnit*>(copied)->owner, copy);
    ReleaseReference(copy);
    ReleaseReference(holder);
}

// The loadFile built-in reads a document through the program's loader.
TEST_F(GameTree, LoadFileReadsADocument) {
    std::string path = TestTempDir() + "/loaded.vorp";
    CObject* document = static_cast<CObject*>(CreateObjectByName("Object", nullptr));
    AddReference(document);
    document->SetName("Saved", 0);
    document->DeclareNumber("answer", 42, 0);
    CObjectFile file;
    ASSERT_TRUE(BuildObjectFile(file, document, path.c_str(), false));
    ASSERT_TRUE(WriteObjectFileSafely(file, path.c_str()));
    ReleaseReference(document);

    ErrorSink sink;
    ASSERT_TRUE(RunForBall(ball, ("this.doc = loadFile(\"" + path + "\");\n"
                                  "this.answer = this.doc.answer;").c_str()));
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    CUnit* loaded = BallProperty(ball, "doc");
    ASSERT_TRUE(loaded != nullptr && loaded->IsObject());
    EXPECT_STREQ(static_cast<CObject*>(loaded)->GetName(), "Saved");
    EXPECT_STREQ(BallProperty(ball, "answer")->AsText(nullptr), "42");

    // A file that is not there gives null after the loader's report.
    ASSERT_TRUE(RunForBall(ball, ("this.missing = loadFile(\"" + TestTempDir() + "/none.vorp\");").c_str()));
    EXPECT_FALSE(sink.Empty());
    EXPECT_EQ(BallProperty(ball, "missing"), GetNullUnit());
}
