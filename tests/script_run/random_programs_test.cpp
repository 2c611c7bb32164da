// Random sequences of script fragments: whatever they report, compiling and running them never breaks
// the engine and leaves no temporaries behind.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "object/deferred_release.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "orvo_core_error/script_context.h"
#include "script/action_script.h"
#include "script/function_call.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "values/value_units.h"

namespace {

const char* const kPieces[] = {
    "if (x) ", "else ", "{", "}", "(", ")", "for (", "var i = 0", ";", "i < 3", "i++", "while (", "switch (",
    "case 1:", "default:", "break", "continue", "function f(a, b = 1, ...r) ", "return ", "class C", " extends ",
    "D ", "super(", "super.x", "new C(", "trace(", "\"s\"", "#if A\n", "#else\n", "#endif\n", "#define A\n",
    "#replace K 1\n", "/*", "*/", "//", "\n", " ", "x", "=", "+", "1", ",", "[", "]", "o = {a: 1}", "with (o) ",
    "try ", "catch (e) ", "finally ", "for each (var k in o) ", "for (var k in o) ", "get ", "set ", "override ",
    "static ", "var ", "package ", "interface I ", "<a>b</a>", "``", ".", "?", ":", "!", "delete ", "f(1, 2)",
};

TEST(RandomPrograms, NeverBreakTheEngine) {
    CreateSharedUnits();
    RegisterPrototypes();
    InitScriptKeywordTables();
    InitScriptRuntime();
    std::mt19937 random(20071210);
    std::uniform_int_distribution<int> length(1, 50);
    std::uniform_int_distribution<int> piece(0, static_cast<int>(sizeof kPieces / sizeof kPieces[0]) - 1);
    int depth = ScriptCallDepth();
    for (int n = 0; n < 300; ++n) {
        std::string source;
        for (int k = length(random); k > 0; --k) source += kPieces[piece(random)];
        ErrorSink sink;
        CActionScript* script = new CActionScript(1);
        AddReference(script);
        script->SetText(source.c_str());
        CObject* root = new CObject(0);
        AddReference(root);
        {
            CScriptContext ctx;
            ctx.maxIterations = 1000;
            ctx.maxRecursions = 50;
            RunScript(script, root, root, 0, &ctx);
        }
        ReleaseDeferred();
        ReleaseReference(root);
        ReleaseReference(script);
        ReleaseDeferred();
        ASSERT_EQ(DeferredReleaseCount(), 0) << source;
        ASSERT_EQ(ScriptCallDepth(), depth) << source;
    }
}

}  // namespace
