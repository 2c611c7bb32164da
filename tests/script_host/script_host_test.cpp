// Script errors raised while a script runs for an object of a project tree name the object, link to
// its path and give the statement's line; the context reads the project and the line tables.
#include <gtest/gtest.h>

#include <string>

#include "object/array.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "orvo_core_error/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/script_context_host.h"
#include "script/statement_list.h"
#include "script/variables.h"
#include "support/error_sink.h"
#include "shell/startup.h"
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
    CScriptContext ctx;
    ctx.PushObject(ball);
    EXPECT_STREQ(ctx.path.data, "root[Intro@3][Ball@7]");
    EXPECT_EQ(reinterpret_cast<CObject*>(ctx.project), game);
    // Projects have no export settings yet: no export mode, not strict.
    EXPECT_EQ(ctx.exportMode, -1);
    EXPECT_EQ(ctx.strict, 0);
    ctx.PopObject();
    EXPECT_EQ(ctx.object, nullptr);

    ErrorSink sink;
    CActionScript* script = static_cast<CActionScript*>(CreateObjectByName("ActionScript", nullptr));
    AddReference(script);
    script->SetText("var a = 1;\n\nif (a) {\n  a = 2;\n}");
    CScriptContext compile;
    ASSERT_TRUE(CompileScript(script, 2, &compile));
    CScriptUnit* list = &script->statements;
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
