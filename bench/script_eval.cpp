// The script engine's three steps for one statement: scanning into tokens, binding the tokens into a
// postfix list and evaluating it (the interpreter binds every statement again each time it runs).
#include <benchmark/benchmark.h>

#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/keyword_tables.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace {

// The names read here, total, a and b, are the locals that Engine's constructor defines; a name
// added to this text needs a local there too.
const char* kStatement = "total = total + (a * 3 - b / 2) % 7 + (a > b ? 1 : 0)";

// The constructor body sets up the pool, shared units, layers and keyword tables before it creates
// the script. The reference taken on the script is kept for the rest of the process.
struct Engine {
    CActionScript* script;
    CScriptContext ctx;
    Engine() {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        script = new CActionScript(1);
        AddReference(script);
        ctx.script = script;
        CUnit* values[] = {NewNumberUnit(0), NewNumberUnit(17), NewNumberUnit(5)};
        const char* names[] = {"total", "a", "b"};
        for (int i = 0; i < 3; ++i) {
            // Our own reference holds the unit across the call and is dropped right after it.
            AddReference(values[i]);
            script->SetLocalByName(names[i], values[i], &ctx);
            ReleaseReference(values[i]);
        }
    }
};

// Built on the first call and then shared, so setup runs once, before the timed loops, and both
// benchmarks use the same script and locals.
Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void BM_Tokenize(benchmark::State& state) {
    Engine& e = TheEngine();
    CCollectionUnit* tokens = NewCollectionUnit();
    AddReference(tokens);
    for (auto _ : state) {
        e.script->Tokenize(kStatement, *tokens, kExportPlayer, &e.ctx);
        // Emptied in each pass so that tokens don't pile up; this cost is part of the measured
        // time.
        tokens->Clear();
    }
    ReleaseReference(tokens);
}
BENCHMARK(BM_Tokenize);

void BM_BindAndEvaluate(benchmark::State& state) {
    Engine& e = TheEngine();
    CCollectionUnit* tokens = NewCollectionUnit();
    CCollectionUnit* bound = NewCollectionUnit();
    CCollectionUnit* values = NewCollectionUnit();
    AddReference(tokens);
    AddReference(bound);
    AddReference(values);
    // Scanned once, ahead of the loop: the same tokens serve each pass, so they are not cleared
    // below.
    e.script->Tokenize(kStatement, *tokens, kExportPlayer, &e.ctx);
    for (auto _ : state) {
        // Starts at 0 in each pass so that binding begins at the first token again.
        int32_t index = 0;
        e.script->BindExpression(*tokens, *bound, nullptr, index, kBindStatement, 1, kBindWholeStatement, &e.ctx);
        e.script->EvaluateBoundExpression(*values, *bound, nullptr, false, &e.ctx);
        bound->Clear();
        values->Clear();
        // Run in each pass, so deferred releases don't build up over the run; its time is measured
        // too.
        ReleaseDeferred();
    }
    ReleaseReference(values);
    ReleaseReference(bound);
    ReleaseReference(tokens);
}
BENCHMARK(BM_BindAndEvaluate);

}  // namespace
