#include "script/script_report.h"

#include <cstdarg>
#include <cstdio>

#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"

bool ScriptError(const char* text, CScriptContext* context) {
    return ReportScriptError(text, context);
}

bool ScriptErrorF(CScriptContext* context, const char* format, ...) {
    char* buffer = MessageBuffer();
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, 1024, format, args);
    va_end(args);
    return ScriptError(buffer, context);
}
