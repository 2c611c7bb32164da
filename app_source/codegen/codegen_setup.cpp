/*
 * Connects the AVM1 compiler and the element exporters to the SWF walk and the frame code, which
 * reach them only through tables of function pointers. The local functions are adapters that bring
 * those routines to the hooks' signatures; the ones that need an element's exported state look it
 * up through SwfExportOf and have a fallback result when there is none. RegisterCodegen fills the
 * tables and hands them over, so it has to run before anything is exported.
 */
#include "codegen/codegen_setup.h"

#include <string>
#include <vector>

#include "codegen/avm1_compiler.h"
#include "codegen/button_export.h"
#include "codegen/class_scripts.h"
#include "codegen/edit_box_export.h"
#include "codegen/element_export.h"
#include "codegen/frame_code_hooks.h"
#include "codegen/html_element_export.h"
#include "codegen/scroll_element_export.h"
#include "codegen/timeline_passes.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/statement_list.h"
#include "swf/edit_text_export.h"
#include "swf/frame_export.h"
#include "swf/swf_action.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"

namespace {

constexpr int32_t kModeFlash8 = 4;

bool CompileStatements(CActionScript* script, CSwfRecordList& actions, CObject* owner, int32_t mode,
                       int32_t callMode, CScriptContext* ctx) {
    return CompileStatementsToAvm1(script, nullptr, 0, 0, actions, owner, mode, callMode, kAvm1AllBranches, ctx);
}

// The class statements of the script become AS2 classes in the export copy's movie; the script's
// other top-level code is not kept. The class emitter is the lowering's only while an export's class
// script compiles: other scripts compiled in the Flash 8 mode (add-ons) keep their classes.
bool CompileClassScript(CActionScript* script, CObject* owner, CObject* exportCopy, CScriptContext* ctx) {
    // Receives the records of the script's top-level code and is never read, which is how that
    // code gets dropped.
    CSwfRecordList discarded;
    InstallAvm1ClassCompiler();
    bool ok = CompileStatementsToAvm1(script, nullptr, 0, 0, discarded, owner, kModeFlash8, 0, kAvm1AllBranches,
                                      ctx);
    // Runs whatever the compile returned, so a failed class script cannot leave the emitter
    // installed for the scripts after it.
    SetActionScript2ClassCompiler(nullptr);
    CSwfExport* ex = SwfExportOf(exportCopy);
    if (ex != nullptr) {
        TakeAs2ClassRecords(ex->movie->list);
    } else {
        // With no movie to hold them the class records are still taken out, so that they do not
        // wait for the next class script's export.
        CSwfRecordList orphans;
        TakeAs2ClassRecords(orphans);
    }
    return ok;
}

// The pointer refers to the string inside the element's export state, so it must not outlive that
// state. An element without state gives "", not null.
const char* ExportNameOfElement(CObject* element) {
    CSwfExport* ex = SwfExportOf(element);
    const CSwfElementState* st = ex != nullptr ? ex->Find(element) : nullptr;
    return st != nullptr ? st->exportName.c_str() : "";
}

// Without an export the record is deleted here, so a caller must be done with it before the call.
void AddRecordToExport(CObject* exportCopy, CSwfRecord* record) {
    CSwfExport* ex = SwfExportOf(exportCopy);
    if (ex != nullptr)
        ex->AddSwfRecord(record);
    else
        delete record;
}

// The click-through button of the export copy, written into its export's movie.
int32_t ExportGetUrlButton(CObject* exportCopy, int32_t width, int32_t height, const char* url, const char* target) {
    CSwfExport* ex = SwfExportOf(exportCopy);
    if (ex == nullptr) return -1;
    const int32_t id = ExportSwfGetUrl(*ex, width, height, url, target);
    // Zero also becomes -1, because WriteClickThroughButton skips the placement only for negative
    // ids.
    return id > 0 ? id : -1;
}

// Leaves the path untouched when the element has no export state; otherwise replaces it, and
// reports false for an empty component list.
bool InstancePathOf(CObject* element, std::vector<std::string>& path) {
    CSwfExport* ex = SwfExportOf(element);
    const CSwfElementState* st = ex != nullptr ? ex->Find(element) : nullptr;
    if (st == nullptr) return false;
    path = st->components;
    return !path.empty();
}

// A frame script of the walk, compiled with the frame's sprite as its owner.
bool CompileFrameScript(CUnit* script, CObject* owner, CSwfRecordList& actions) {
    if (script == nullptr || !script->IsActionScript()) return false;
    CScriptContext ctx;
    return CompileStatementsToAvm1(static_cast<CActionScript*>(script), nullptr, 0, 0, actions, owner, kModeFlash8,
                                   0, kAvm1AllBranches, &ctx);
}

}  // namespace

void RegisterCodegen() {
    InstallTimelinePasses();
    InstallAddonAs2ClassCompiler();
    InstallClassScripts();

    CFrameCodeCompiler compiler{};
    compiler.compileStatements = CompileStatements;
    compiler.compileClassScript = CompileClassScript;
    compiler.emitElementReference = EmitAvm1ElementReference;
    compiler.appendMethodTemplates = AppendAvm1MethodTemplates;
    SetFrameCodeCompiler(compiler);

    CExportWalkHooks walk{};
    walk.exportName = ExportNameOfElement;
    walk.addSwfRecord = AddRecordToExport;
    walk.exportSwfGetUrl = ExportGetUrlButton;
    SetExportWalkHooks(walk);

    SetAvm1InstancePathQuery(InstancePathOf);

    CSwfFrameHooks frames{};
    frames.compileScript = CompileFrameScript;
    frames.exportScriptedHandlers = [](CSwfExport&, CObject* element, CSwfRecordList& records) {
        ExportScriptedHandlers(element, records);
    };
    SetSwfFrameHooks(frames);

    // Call mode 1 is the one element_export.cpp uses for handler bodies.
    SetEditTextCodeCompiler([](CObject* element, const char* text) -> CSwfRecord* {
        return CompileElementActionsAt(element, text, 1);
    });
    RegisterHtmlElementExport();
    RegisterEditBoxExport();
    RegisterScrollElementExport();
}
