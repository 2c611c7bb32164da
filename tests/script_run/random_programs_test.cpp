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

// Whole statements, so that most programs compile and run.
const char* const kStatements[] = {
    "x = x + 1\n", "if (x > 2) { y = 1 } else { y = 2 }\n", "for (var i = 0; i < 3; i++) { x += i }\n",
    "function g(a, b = 2, ...r) { return a * b + r.length }\n", "x = g(x)\n", "x = g(x, 1, 2, 3)\n",
    "switch (x) { case 1: x++\n break\n case 2: for (var j = 0; j < 2; j++) x++\n default: x-- }\n",
    "while (x > 100) x--\n", "for each (var v in o) s += v\n", "for (var k in o) s += k\n",
    "o = {a: 1, b: 2}\n", "try { x = 1 } catch (e) { } finally { x = 2 }\n", "with (o) { a = 2 }\n",
    "var s = \"\"\n", "var x = 0\n", "function h(n) { if (n > 0) return h(n - 1) \n return 0 }\n", "h(x)\n",
    "for (;;) { x++ \n if (x > 5) break \n continue }\n", "trace(x)\n", "{ x = 3 }\n", "return\n",
    "if (x) return x\n", "x = [1, 2, 3]\n", "s = s + x\n", "x = -x\n", "h(100)\n",
};

int g_depth = -1;

void RunOne(const std::string& source) {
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
        ASSERT_EQ(ScriptCallDepth(), g_depth) << source;
}

void InitOnce() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterPrototypes();
        InitScriptKeywordTables();
        InitScriptRuntime();
        g_depth = ScriptCallDepth();
        return true;
    }();
    (void)done;
}

template <int N>
void RunRandom(const char* const (&pieces)[N], int programs, int longest, uint32_t seed) {
    InitOnce();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, longest);
    std::uniform_int_distribution<int> piece(0, N - 1);
    for (int n = 0; n < programs; ++n) {
        std::string source;
        for (int k = length(random); k > 0; --k) source += pieces[piece(random)];
        RunOne(source);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(RandomPrograms, FragmentsNeverBreakTheEngine) { RunRandom(kPieces, 3000, 50, 20071210); }

TEST(RandomPrograms, StatementsNeverBreakTheEngine) { RunRandom(kStatements, 500, 20, 20000711); }

}  // namespace
