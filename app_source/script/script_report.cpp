/*
 * Passes text and context straight to ReportScriptError, returning its result.
 */
#include "script/script_report.h"

#include "object/script_context.h"

bool ScriptError(const char* text, CScriptContext* context) {
    return ReportScriptError(text, context);
}
