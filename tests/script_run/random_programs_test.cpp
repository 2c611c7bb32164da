// Random sequences of script fragments: whatever they report, compiling and running them never breaks
// the engine and leaves no temporaries behind, and statements bound the quick way report exactly what
// the general binder reports.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/function_call.h"
#include "script/interpreter.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "script/statement_plan.h"
#include "shell/startup.h"
#include "support/error_sink.h"
#include "support/shown_text.h"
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

// Whole statements, so that most programs compile and run. Among them: locals and parameters in
// loops, members read and stored, names that come into being after a statement first ran, recursion
// beyond the limit, errors in the middle of expressions.
const char* const kStatements[] = {
    "x = x + 1\n", "if (x > 2) { y = 1 } else { y = 2 }\n", "for (i = 0; i < 3; i++) { x += i }\n",
    "x = g(x)\n", "x = g(x, 1, 2, 3)\n",
    "switch (x) {\n case 1:\n x++\n break\n case 2:\n for (i = 0; i < 2; i++) x++\n default:\n x--\n}\n",
    "while (x > 100) x--\n", "for each (var v in o) s += v\n", "for (var k in o) s += k\n",
    "o = {a: 1, b: 2}\n", "o.a = o.a + x\n", "o.b += 1\n", "trace(o.a + \" \" + o.b)\n",
    "try { x = 1 } catch (e) { } finally { x = 2 }\n", "with (o) { a = a + 2 }\n",
    "trace(h(x))\n", "h(100)\n", "x = m(x) - m(1)\n",
    "for (;;) { x++\n if (x > 5) break\n continue }\n", "trace(x)\n", "trace(s)\n", "if (x != 3) { x = 3 }\n",
    "return\n", "if (x) return x\n", "x = [1, 2, 3]\n", "s = s + x\n", "x = -x\n", "x = x % 7 + (x > 3 ? 1 : 2)\n",
    "x = \"5\" * 2\n", "x = !x\n", "x = missing + 1\n", "trace(z)\n", "z = x\n",
    "for (i = 0; i < 2; i++) { trace(w)\n w = i }\n",
};

// Every statement program starts with these.
const char kOpening[] =
    "var x = 0, s = \"\", i = 0, o = {a: 1, b: 2}\n"
    "function g(a, b = 2, ...r) { var t = a * b\n for (var k = 0; k < r.length; k++) t += r[k]\n return t }\n"
    "function h(n) { if (n > 0) return h(n - 1) + 1\n return 0 }\n"
    "function m(p) { var q = p\n q = q * 2 + 1\n return q }\n";

int g_depth = -1;

// Runs a program and gives back everything it showed.
std::string RunOne(const std::string& source) {
    ErrorSink sink;
    ShownText shown;
    SetErrorOutputHost(&shown);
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
    SetErrorOutputHost(nullptr);
    EXPECT_EQ(DeferredReleaseCount(), 0) << source;
    EXPECT_EQ(ScriptCallDepth(), g_depth) << source;
    return shown.text;
}

void InitOnce() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        InitScriptRuntime();
        g_depth = ScriptCallDepth();
        return true;
    }();
    (void)done;
}

// Blocks of every size class of the pooled allocator that are handed out: the unit pools, the
// objects and every buffer the engine keeps.
std::vector<int64_t> BlocksInUse() {
    std::vector<int64_t> counts;
    for (int c = 0; c < kPoolClassCount; ++c) counts.push_back(PoolBlocksInUse(c));
    return counts;
}

template <int N>
void RunRandom(const char* const (&pieces)[N], int programs, int longest, uint32_t seed, const char* opening = "") {
    InitOnce();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, longest);
    std::uniform_int_distribution<int> piece(0, N - 1);
    for (int n = 0; n < programs; ++n) {
        std::string source = opening;
        for (int k = length(random); k > 0; --k) source += pieces[piece(random)];
        std::string planned = RunOne(source);
        // The first run leaves the pools filled for what the program needs; the same run again
        // must give back everything it takes, so every pool is back where the first run left it.
        // Units waiting in a pool keep blocks for their next use, and which of them serves which
        // request changes from run to run: the unit pools are emptied before both counts.
        ReleasePooledUnits();
        std::vector<int64_t> baseline = BlocksInUse();
        RunOne(source);
        ReleasePooledUnits();
        EXPECT_EQ(BlocksInUse(), baseline) << "a second run kept memory: " << source;
        SetStatementPlansEnabled(false);
        std::string general = RunOne(source);
        SetStatementPlansEnabled(true);
        EXPECT_EQ(planned, general) << source;
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(RandomPrograms, FragmentsNeverBreakTheEngine) { RunRandom(kPieces, 3000, 50, 20071210); }

TEST(RandomPrograms, StatementsNeverBreakTheEngine) { RunRandom(kStatements, 1000, 20, 20000711, kOpening);
}

}  // namespace
