#include "object/unit_messages.h"

#include <cstdarg>
#include <cstdio>

#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/threads.h"

namespace {

// The product or player an export mode targets, as messages name it.
const char* ExportModeText(int32_t mode) {
    if (mode & 4) return "Flash 8";
    if (mode & 0xA0) return "Flash 9";
    if (mode & 3) return "Vorpmotion";
    return "";
}

}  // namespace

bool ReportUnitError(CScriptContext* ctx, const char* format, ...) {
    char* buffer = MessageBuffer();
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, 1024, format, args);
    va_end(args);
    return ReportScriptError(buffer, ctx);
}

bool CheckMadeOnMainThread(const char* className) {
    if (OnMainThread()) return true;
    // Not the shared message buffer: the main thread may be using it.
    char text[160];
    snprintf(text, sizeof text, "%s made outside the main thread", className);
    return ReportError(text);
}

void AddDeclarationNote(CScriptContext* ctx) {
    if (ctx == nullptr || ctx->exportMode == -1) return;
    ctx->AddProjectNote("All variables need to be declared before being used when exporting to ",
                        ExportModeText(ctx->exportMode));
}
