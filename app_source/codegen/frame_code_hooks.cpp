/*
 * Holds three global tables of function pointers through which frame code reaches the event
 * scripts, the export walk and the compiler. Each table starts out filled with defaults that do
 * nothing or report failure. An installer copies just the members that are set, so a provider can
 * fill part of a table and callers need no null check. The getters return references to the tables
 * themselves, so a later install or reset shows through a reference already held.
 */
#include "codegen/frame_code_hooks.h"

#include "swf/swf_record.h"

namespace {

CEventScriptHooks PlainEventScripts() {
    CEventScriptHooks hooks{};
    hooks.writeEventScripts = [](CObject*, CCodeString&, uint32_t) {};
    hooks.addEventScript = [](CObject*, CObject*, CObject*, uint32_t, uint32_t, const char*, const char*, uint32_t) {};
    hooks.forEachEventScript = [](CObject*, uint32_t, EventScriptVisitor, void*) {};
    hooks.usedAddonClassCount = [](CObject*) { return 0; };
    hooks.usedAddonClassAt = [](CObject*, int32_t) { return CAddonClassRecords{}; };
    return hooks;
}

CExportWalkHooks PlainExportWalk() {
    CExportWalkHooks hooks{};
    // Empty text and not null, so that callers can pass the name on without a check.
    hooks.exportName = [](CObject*) { return ""; };
    hooks.exportClassName = [](CObject*) { return ""; };
    // The hook takes ownership of the record, so with no movie to receive it the record is
    // deleted; callers must not use it after the call.
    hooks.addSwfRecord = [](CObject*, CSwfRecord* record) { delete record; };
    hooks.writeClassScript = [](CObject*, CObject*, CString&, uint32_t, CScriptContext*) {};
    hooks.exportSwfGetUrl = [](CObject*, int32_t, int32_t, const char*, const char*) { return -1; };
    return hooks;
}

// Without a compiler nothing compiles.
CFrameCodeCompiler PlainCompiler() {
    CFrameCodeCompiler compiler{};
    // Returns false without reporting an error, so the context's error count stays as it was.
    compiler.compileStatements = [](CActionScript*, CSwfRecordList&, CObject*, int32_t, int32_t, CScriptContext*) {
        return false;
    };
    compiler.compileClassScript = [](CActionScript*, CObject*, CObject*, CScriptContext*) { return false; };
    compiler.emitElementReference = [](CObject*, CSwfRecordList&, const char*, CScriptContext*) { return false; };
    compiler.appendMethodTemplates = [](CSwfRecordList&, CScriptContext*) {};
    return compiler;
}

CEventScriptHooks g_eventScripts = PlainEventScripts();
CExportWalkHooks g_exportWalk = PlainExportWalk();
CFrameCodeCompiler g_compiler = PlainCompiler();

template <class F>
void Take(F& slot, F value) {
    // A null keeps the function already in the slot, which is what keeps every slot callable.
    if (value != nullptr) slot = value;
}

}  // namespace

void SetEventScriptHooks(const CEventScriptHooks& hooks) {
    Take(g_eventScripts.writeEventScripts, hooks.writeEventScripts);
    Take(g_eventScripts.addEventScript, hooks.addEventScript);
    Take(g_eventScripts.forEachEventScript, hooks.forEachEventScript);
    Take(g_eventScripts.usedAddonClassCount, hooks.usedAddonClassCount);
    Take(g_eventScripts.usedAddonClassAt, hooks.usedAddonClassAt);
}

const CEventScriptHooks& EventScriptHooks() { return g_eventScripts; }

void SetExportWalkHooks(const CExportWalkHooks& hooks) {
    Take(g_exportWalk.exportName, hooks.exportName);
    Take(g_exportWalk.exportClassName, hooks.exportClassName);
    Take(g_exportWalk.addSwfRecord, hooks.addSwfRecord);
    Take(g_exportWalk.writeClassScript, hooks.writeClassScript);
    Take(g_exportWalk.exportSwfGetUrl, hooks.exportSwfGetUrl);
}

const CExportWalkHooks& ExportWalkHooks() { return g_exportWalk; }

void SetFrameCodeCompiler(const CFrameCodeCompiler& compiler) {
    Take(g_compiler.compileStatements, compiler.compileStatements);
    Take(g_compiler.compileClassScript, compiler.compileClassScript);
    Take(g_compiler.emitElementReference, compiler.emitElementReference);
    Take(g_compiler.appendMethodTemplates, compiler.appendMethodTemplates);
}

const CFrameCodeCompiler& FrameCodeCompiler() { return g_compiler; }

// Replaces whole tables where the installers merge member by member, so functions set earlier are
// dropped.
void ResetFrameCodeHooks() {
    g_eventScripts = PlainEventScripts();
    g_exportWalk = PlainExportWalk();
    g_compiler = PlainCompiler();
}
