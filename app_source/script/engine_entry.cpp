/*
 * Holds the one table of engine functions and forwards compile, lower and run calls to it, turning
 * an absent function into a reported error and a false result.
 */
#include "script/engine_entry.h"

#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

CScriptEngineEntry g_entry;

// Returns false so that each wrapper can pass the result straight on as its own failure.
bool Missing(CScriptContext* ctx) {
    ReportScriptError("No script compiler", ctx);
    return false;
}

}  // namespace

// Replaces the whole table by copy: a function left null in the new entry reports an error again.
void SetScriptEngineEntry(const CScriptEngineEntry& entry) { g_entry = entry; }
const CScriptEngineEntry& GetScriptEngineEntry() { return g_entry; }

bool EngineCompile(CActionScript* script, int32_t exportMode, CScriptContext* ctx) {
    return g_entry.compile ? g_entry.compile(script, exportMode, ctx) : Missing(ctx);
}

bool EngineLower(CActionScript* script, int32_t exportMode, CScriptContext* ctx) {
    return g_entry.lower ? g_entry.lower(script, exportMode, ctx) : Missing(ctx);
}

bool EngineExecute(CActionScript* script, CObject* thisObject, CScriptContext* ctx) {
    return g_entry.execute ? g_entry.execute(script, thisObject, ctx) : Missing(ctx);
}
