/*
 * Compiles generated ActionScript into DoAction records and assembles the Flash 8 records built
 * around them. Compile is the common route for element code: it makes a temporary script, runs the
 * installed frame code compiler over it and returns the action, or null if no record came out.
 * WriteInitGlobals instead compiles two texts into one DoInitAction and passes its records to the
 * export walk hooks, while the handler and click-through writers append to a list the caller
 * supplies. The compiler, event script and walk hooks must therefore be installed first.
 */
#include "codegen/element_export.h"

#include <cstring>

#include "codegen/frame_code_hooks.h"
#include "core/code_string.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "platform/rect.h"
#include "script/action_script.h"
#include "swf/swf_action.h"
#include "swf/swf_fields.h"
#include "swf/swf_tags.h"
#include "timeline/project.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kActionGetVariable = 0x1C;
constexpr int32_t kActionSetMember = 0x4F;
constexpr uint32_t kEventGlobals = 0x40;
constexpr uint32_t kEventClassDefinitions = 0x80;
constexpr uint32_t kEventHandlerMember = 0x10000;
constexpr int32_t kModeNoMovie = 6;
constexpr int32_t kModeInMovie = 7;
constexpr int32_t kModeInitGlobals = 8;
constexpr int32_t kCallModeHandler = 1;
constexpr int32_t kCallModeInitGlobals = 5;
// SWF coordinates count twips, twenty to a pixel.
constexpr int32_t kTwips = 20;

// The script comes back with one reference taken for the caller, who ends its use with
// ReleaseReference. A unit of another kind is recycled and null returned.
CActionScript* NewScript() {
    CUnit* unit = CreateObjectByName("ActionScript", nullptr);
    if (unit != nullptr && unit->IsActionScript()) {
        AddReference(unit);
        return static_cast<CActionScript*>(unit);
    }
    if (unit != nullptr) RecycleUnit(unit);
    return nullptr;
}

CSwfDoAction* Compile(CObject* owner, const char* text, int32_t mode, int32_t callMode) {
    if (text == nullptr || text[0] == 0) return nullptr;
    CActionScript* script = NewScript();
    if (script == nullptr) return nullptr;
    script->SetText(text);
    CScriptContext ctx;
    auto* action = new CSwfDoAction;
    FrameCodeCompiler().compileStatements(script, action->actions, owner, mode, callMode, &ctx);
    ReleaseReference(script);
    // The record count decides, not the compiler's return value, so callers never receive an empty
    // action.
    if (action->actions.Count() == 0) {
        delete action;
        return nullptr;
    }
    return action;
}

// Compiles the code into the action list through the script, which is emptied first.
void CompileInto(CActionScript* script, const CCodeString& code, CSwfRecordList& actions, CProject* project,
                 CScriptContext* ctx) {
    if (code.length == 0) return;
    script->Reset();
    script->SetText(code.data);
    FrameCodeCompiler().compileStatements(script, actions, project, kModeInitGlobals, kCallModeInitGlobals, ctx);
}

}  // namespace

CSwfDoAction* CompileElementActions(const char* text, int32_t callMode) {
    return Compile(nullptr, text, kModeNoMovie, callMode);
}

CSwfDoAction* CompileElementActionsAt(CObject* element, const char* text, int32_t callMode) {
    // A null element still compiles in the in-movie mode, only without an owner.
    return Compile(element != nullptr ? element->GetMovie() : nullptr, text, kModeInMovie, callMode);
}

bool WriteScriptedHandlerFunction(CObject* element, CSwfRecordList& records, const char* code,
                                  const char* handlerName) {
    CSwfDoAction* body = CompileElementActionsAt(element, code, kCallModeHandler);
    if (body == nullptr) return false;
    auto* function = new CSwfActionDefineFunction("");
    // Measured while the list holds nothing but the compiled body. Taken after the inserts below,
    // the size would also cover the function record and the pushes, and the function would swallow
    // code that belongs after it.
    function->bodySize = body->GetSize();
    // Each insert goes to the front, so the records end up in reverse order of these calls: push
    // element name, GetVariable, push handler name, DefineFunction, body. For an element "box" and
    // a handler "onPress" the result, with the SetMember appended last, acts as box.onPress =
    // function () { body }.
    body->actions.Insert(0, function);
    body->actions.Insert(0, MakeSwfActionPushString(handlerName != nullptr ? handlerName : ""));
    body->actions.Insert(0, MakeSwfAction(kActionGetVariable));
    body->actions.Insert(0, MakeSwfActionPushString(ExportWalkHooks().exportName(element)));
    body->AddRecord(MakeSwfAction(kActionSetMember));
    records.Add(body);
    return true;
}

void ExportScriptedHandlers(CObject* element, CSwfRecordList& records) {
    if (element == nullptr) return;
    // The callback is a plain function pointer and cannot capture, so the element and the list
    // travel through the user pointer. The struct lives on this stack frame and serves only during
    // the call.
    struct Visit {
        CObject* element;
        CSwfRecordList* records;
    } visit{element, &records};
    EventScriptHooks().forEachEventScript(
        element, kEventHandlerMember,
        [](void* user, const char* code, const char* handlerName) {
            auto* v = static_cast<Visit*>(user);
            WriteScriptedHandlerFunction(v->element, *v->records, code, handlerName);
        },
        &visit);
}

void WriteInitGlobals(CProject* project) {
    if (project == nullptr) return;
    CCodeString globals;
    globals.exportMode = 4;
    EventScriptHooks().writeEventScripts(project, globals, kEventGlobals);
    CCodeString classes;
    classes.exportMode = 4;
    EventScriptHooks().writeEventScripts(project, classes, kEventClassDefinitions);

    // The sprite, its export name and the init action share one character id, which is what ties
    // the action to the sprite.
    auto* sprite = new CSwfSprite;
    auto* assets = new CSwfExportAssets(sprite->characterId, "_init_globals");
    auto* init = new CSwfDoInitAction(sprite->characterId);
    CScriptContext ctx;
    ctx.project = project;
    if (CActionScript* script = NewScript()) {
        // Both texts go into the same action list, globals first, so the class code runs when the
        // globals have been set up.
        CompileInto(script, globals, init->actions, project, &ctx);
        CompileInto(script, classes, init->actions, project, &ctx);
        ReleaseReference(script);
    }
    // The globals declare the list of polled objects on the root timeline, where the frame loop that
    // polls them looks; pollObject and pollRemove reach it through _global: both must name one array.
    if (globals.data != nullptr && std::strstr(globals.data, "poll_objects") != nullptr) {
        // The stack holds the _global object, the member name and then the variable's value, the
        // order SetMember expects: _global.poll_objects = poll_objects. This has to follow the
        // compiled globals, since the array must exist when it is read.
        init->actions.Add(MakeSwfActionPushString("_global"));
        init->actions.Add(MakeSwfAction(kActionGetVariable));
        init->actions.Add(MakeSwfActionPushString("poll_objects"));
        init->actions.Add(MakeSwfActionPushString("poll_objects"));
        init->actions.Add(MakeSwfAction(kActionGetVariable));
        init->actions.Add(MakeSwfAction(kActionSetMember));
    }
    // The array methods the compiled calls reach (poll_objects.removeValue among them) are installed
    // once, on Array.prototype.
    FrameCodeCompiler().appendMethodTemplates(init->actions, &ctx);
    const CExportWalkHooks& walk = ExportWalkHooks();
    // The sprite goes first because the two records after it refer to its character id.
    walk.addSwfRecord(project, sprite);
    walk.addSwfRecord(project, assets);
    walk.addSwfRecord(project, init);

    const CEventScriptHooks& registry = EventScriptHooks();
    const int32_t n = registry.usedAddonClassCount(project);
    for (int32_t i = 0; i < n; ++i) {
        CAddonClassRecords addon = registry.usedAddonClassAt(project, i);
        if (addon.sprite == nullptr || addon.exportAssets == nullptr || addon.initAction == nullptr) continue;
        // One new id goes to all three records, keeping them tied together and apart from the ids
        // already used in this movie.
        const int32_t id = TakeSwfCharacterId();
        addon.sprite->characterId = id;
        addon.exportAssets->characterId = id;
        addon.initAction->spriteId = id;
        // Set before the hand-over, as the add-on classes keep these records beyond this export.
        addon.sprite->shared = 1;
        addon.exportAssets->shared = 1;
        addon.initAction->shared = 1;
        walk.addSwfRecord(project, addon.sprite);
        walk.addSwfRecord(project, addon.exportAssets);
        walk.addSwfRecord(project, addon.initAction);
    }
}

void WriteClickThrough(CProject* project, CSwfRecordList& records) {
    if (project == nullptr) return;
    uint8_t rgba[4] = {0, 0, 0, 255};
    project->GetBackgroundColorBytes(rgba);
    CSwfRgba colour;
    colour.red = rgba[0];
    colour.green = rgba[1];
    colour.blue = rgba[2];
    // The SetBackgroundColor tag stores red, green and blue only, so the fourth byte is left out.
    colour.hasAlpha = false;
    records.Add(MakeSwfSetBackgroundColor(colour));
    if (project->GetBooleanProperty("click_through")) WriteClickThroughButton(project, records);
}

void WriteClickThroughButton(CProject* project, CSwfRecordList& records) {
    if (project == nullptr) return;
    const CRect bounds = project->GetLocalBounds(128);
    const CString url(project->GetTextProperty("click_through_url"));
    const CString target(project->GetTextProperty("click_through_target"));
    const int32_t id = ExportWalkHooks().exportSwfGetUrl(project, bounds.right - bounds.left,
                                                         bounds.bottom - bounds.top, url.data, target.data);
    // No button was made, so there is no character to place.
    if (id < 0) return;
    // The button's size was passed in pixels, but the placement is in twips: a left edge of 10
    // becomes 200. The offset puts the button over the stage even when the bounds do not start at
    // zero.
    CSwfMatrix matrix(false, 0, 0, false, 0, 0, bounds.left * kTwips, bounds.top * kTwips);
    records.Add(MakeSwfPlaceObject2(false, false, true, false, kClickThroughDepth, id, &matrix, nullptr, 0, nullptr, 0));
}
