/*
 * Builds Flash 8 action records for a single element: a stop or play call on it, or its compiled
 * class script followed by the creation of an instance. Both paths go through the hook tables,
 * which supply the class text, the names and the compiler. The call records go to the list the
 * caller passes, the instance record to the movie of the export copy. Until a compiler is
 * installed, both paths return false and add nothing.
 */
#include "codegen/frame_code.h"

#include "codegen/frame_code_hooks.h"
#include "core/text_string.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "values/value_units.h"
#include "swf/swf_action.h"

namespace {

constexpr int32_t kActionSetVariable = 0x1D;
constexpr int32_t kActionNewObject = 0x40;
constexpr int32_t kActionCallMethod = 0x52;
constexpr int32_t kActionPop = 0x17;
constexpr uint32_t kModeFlash8 = 4;

// Push 0, the element, Push method, CallMethod, Pop.
bool AppendElementCall(CObject* element, const char* method, CSwfRecordList& records, CScriptContext* ctx) {
    if (element == nullptr) return false;
    auto* action = new CSwfDoAction;
    // CallMethod pops the method name, then the object, then the argument count, so they are
    // pushed in reverse, with 0 for no arguments.
    action->AddRecord(MakeSwfActionPushInteger(0));
    if (!FrameCodeCompiler().emitElementReference(element, action->actions, nullptr, ctx)) {
        delete action;
        return false;
    }
    action->AddRecord(MakeSwfActionPushString(method));
    action->AddRecord(MakeSwfAction(kActionCallMethod));
    // CallMethod leaves a return value on the stack, which would stay there without this.
    action->AddRecord(MakeSwfAction(kActionPop));
    records.Add(action);
    return true;
}

}  // namespace

bool BuildClassScript(CObject* element, CObject* exportCopy, CScriptContext* ctx) {
    if (element == nullptr) return false;
    CString text;
    ExportWalkHooks().writeClassScript(element, exportCopy, text, kModeFlash8, ctx);
    if (text.length == 0) return false;
    CUnit* unit = CreateObjectByName("ActionScript", nullptr);
    if (unit == nullptr || !unit->IsActionScript()) {
        if (unit != nullptr) RecycleUnit(unit);
        return false;
    }
    CActionScript* script = static_cast<CActionScript*>(unit);
    AddReference(script);
    script->InitFromText(text.data, element);
    // A class the emitter refuses (inheritance) is reported and writes nothing: an error reported
    // while compiling counts as a failed compile.
    CScriptContext local;
    // Without a caller's context a local one does the counting, so the check below works either
    // way.
    CScriptContext* errors = ctx != nullptr ? ctx : &local;
    const int32_t errorsBefore = errors->errorCount;
    // A compile that returns true but raises the count, say from 2 to 3, still fails here.
    bool compiled = FrameCodeCompiler().compileClassScript(script, element, exportCopy, errors) &&
                    errors->errorCount == errorsBefore;
    script->RemoveReferrer(element);
    ReleaseReference(script);
    if (!compiled) return false;
    auto* action = new CSwfDoAction;
    // SetVariable needs the variable name beneath the value, so the name goes first; NewObject
    // then takes the class name and the count 0 and leaves the instance on top.
    action->AddRecord(MakeSwfActionPushString(ExportWalkHooks().exportName(element)));
    action->AddRecord(MakeSwfActionPushInteger(0));
    action->AddRecord(MakeSwfActionPushString(ExportWalkHooks().exportClassName(element)));
    action->AddRecord(MakeSwfAction(kActionNewObject));
    action->AddRecord(MakeSwfAction(kActionSetVariable));
    ExportWalkHooks().addSwfRecord(exportCopy, action);
    return true;
}

bool AppendElementStopRecords(CObject* element, CSwfRecordList& records, CScriptContext* ctx) {
    return AppendElementCall(element, "stop", records, ctx);
}

bool AppendElementPlayRecords(CObject* element, CSwfRecordList& records, CScriptContext* ctx) {
    return AppendElementCall(element, "play", records, ctx);
}
