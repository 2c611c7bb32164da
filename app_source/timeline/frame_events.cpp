// The scene events that act on the timeline itself (frame label, goto frame or scene, stop, set
// property), the play and stop events of clips and sounds, and the script holders.
#include <string>

#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/engine_entry.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/scene_event.h"
#include "values/frame_keys.h"

// Records the event into frame s and returns the index at which recording goes on. A stop returns
// s + 1, so what is recorded next lands behind the frame that halts; label, goto and set-property
// events return s and share their frame with what follows. With no frame at s, or with a type id
// not handled here, nothing is recorded and s comes back unchanged.
int32_t CSceneEvent::RecordFrameEvent(CArray* frames, int32_t s) {
    CFrame* frame = BehaviourFrameAt(frames, s);
    if (frame == nullptr) return s;
    const int32_t typeId = GetTypeId();
    // Turns a missing property into an empty text, because appending a null pointer to the
    // std::string below is undefined.
    auto text = [this](const char* name) {
        const char* value = GetTextProperty(name);
        return value != nullptr ? value : "";
    };
    std::string script;
    switch (typeId) {
        case kTypeEventFrameLabel:
            // The frame also takes the label as its name, as a scene's first frame does, so that a goto
            // in the preview finds it as the exported movie finds its frame label.
            frame->SetName(text("label"), 0);
            frame->AddEffect(NewLabelUnit(text("label")));
            return s;
        case kTypeEventStopMovie: frame->AddScriptText("stop();"); return s + 1;
        case kTypeEventGotoFrame:
        case kTypeEventGotoScene:
            script = "this.gotoAndPlay(\"";
            AppendQuotedScriptText(script, text(typeId == kTypeEventGotoFrame ? "frame" : "scene"));
            script += "\");";
            break;
        case kTypeEventSetProperty:
            // Link "ball", property "alpha" and value "50" give link("ball").alpha = 50; where
            // only the link name is quoted and escaped. Property and value go in as script text,
            // so a value may be an expression and a text value has to bring its own quotes.
            script = "link(\"";
            AppendQuotedScriptText(script, text("link"));
            script += "\").";
            script += text("property");
            script += " = ";
            script += text("value");
            script += ";";
            break;
        default: return s;
    }
    frame->AddScriptText(script.c_str());
    return s;
}

int32_t CSceneEvent::RecordPlayEvent(CArray* frames, int32_t s, double frameRate) {
    const int32_t typeId = GetTypeId();
    const std::vector<CObject*> linked = GetLinkedElements();
    // Parallel to linked: names[i] has to name linked[i], as the loop below is bounded by linked
    // alone.
    const std::vector<std::string> names = LinkedNames();
    CFrame* frame = BehaviourFrameAt(frames, s);
    if (frame == nullptr) return s;
    const bool play = typeId == kTypeEventPlayElement || typeId == kTypeEventPlaySound;
    const bool wait = typeId == kTypeEventPlaySound && GetBooleanProperty("wait");
    // The check sits two frames after the play record so that prevFrame() lands between them. With
    // s = 4 the sound starts in frame 4 and frame 6 sends the playhead back to 5 while the
    // position is below 10; frame 4 is not entered again, so the sound is not restarted.
    CFrame* waitFrame = wait ? BehaviourFrameAt(frames, s + 2) : nullptr;
    for (size_t i = 0; i < linked.size(); ++i) {
        CFrameKey* key = play ? static_cast<CFrameKey*>(NewPlayUnit()) : static_cast<CFrameKey*>(NewStopUnit());
        key->SetElement(linked[i]);
        frame->AddEffect(key);
        if (waitFrame != nullptr) {
            std::string script = "if (link(\"";
            AppendQuotedScriptText(script, names[i].c_str());
            script += "\").position < 10) prevFrame();";
            waitFrame->AddScriptText(script.c_str());
        }
    }
    // A sound with the delay flag pushes later events behind it: 48 frames long and recorded at s
    // = 10, it returns 58. Other events leave s where it was.
    if (typeId == kTypeEventPlaySound && GetDelayFlag()) return s + GetDurationFrames(frameRate);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Script holders

namespace {

// The ids and class names in these two tables are repeated by the constructor's AddType and
// AddClassName calls and have to stay equal to them.
const CUnitClass kScriptObjectClass = {322, "ScriptObject", "Script", "script", "script_object", nullptr, 0, -1,
                                       kCapObject | kCapArray | kCapDataValue | kCapDuplicable,
                                       kDefaultDisplayColor, nullptr, nullptr};
const CUnitClass kActionsObjectClass = {326, "ActionsObject", "Actions", "actions", "event_actions", nullptr, 0, -1,
                                        kCapObject | kCapArray | kCapDataValue | kCapDuplicable,
                                        kDefaultDisplayColor, nullptr, nullptr};

CActionScript* HolderScript(CObject* holder) {
    int32_t i = holder->FindProperty("script");
    CUnit* value = i >= 0 ? holder->PropertyValue(i) : nullptr;
    return value != nullptr && value->IsActionScript() ? static_cast<CActionScript*>(value) : nullptr;
}

}  // namespace

// One class serves both script holders. The actions variant takes the ScriptObject type first and
// its own on top, so it answers to 322 as well as 326.
CScriptObject::CScriptObject(uint32_t flags, bool actions) : CArray(flags != 0, 4), actions_(actions) {
    AddType(322);
    AddClassName("ScriptObject");
    if (actions) {
        AddType(326);
        AddClassName("ActionsObject");
    }
    SetName(actions ? "Actions" : "Script", 0);
    // With flags 0 the object stays without a "script" row, and HolderScript then finds nothing
    // until one is copied in.
    if (flags == 0) return;
    CUnit* script = CreateObjectByName("ActionScript", nullptr);
    if (script != nullptr) DeclareNewUnit("script", script, kPropTyped | kPropBackLink | kPropSaveWithLoadFile);
    modified = 0;
}

const CUnitClass& CScriptObject::Class() const { return actions_ ? kActionsObjectClass : kScriptObjectClass; }

CUnit* CScriptObject::Clone(uint32_t flags) {
    // Only the kCloneFresh bit reaches the constructor, so other clone flags do not make a default
    // script; the copying below still gets them all.
    CScriptObject* copy = new CScriptObject(flags & kCloneFresh, actions_);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    return copy;
}

CScriptObject* AsScriptObject(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !unit->IsArray()) return nullptr;
    return dynamic_cast<CScriptObject*>(unit);
}

int32_t CScriptObject::RecordFrameStateAt(CArray* frames, int32_t s, double frameRate, uint32_t exportMode) {
    (void)frameRate;
    CFrame* frame = BehaviourFrameAt(frames, s);
    CActionScript* script = HolderScript(this);
    // The result is s + 1 on every path, so a holder without a script, or one whose script fails
    // to compile, still takes up its frame.
    if (frame == nullptr || script == nullptr) return s + 1;
    CScriptContext context;
    context.PushObject(this);
    // The compile gathers the items' lines and then the script's own text; a script compiled for
    // another mode before starts again.
    script->Reset();
    const int32_t mode = static_cast<int32_t>(exportMode);
    // EngineLower runs only after a successful compile, and the frame gets the script only when
    // both succeed. The holder stays the context's current object until both are done.
    if (EngineCompile(script, mode, &context) && EngineLower(script, mode, &context)) frame->AddScript(script);
    context.PopObject();
    return s + 1;
}

// ---------------------------------------------------------------------------------------------
// Registration

void RegisterSceneEventClasses() {
    // A lambda without captures is needed to convert to a plain function pointer, so each kind
    // number is written in as a constant. Entry k must build kind k, since the loop pairs it with
    // SceneEventKindAt(k); a new kind needs its own entry here.
    static constexpr ClassFactory kFactories[] = {
#define F(k) []() -> CUnit* { return new CSceneEvent(1, k); }
        F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), F(14), F(15), F(16), F(17),
#undef F
    };
    static_assert(sizeof(kFactories) / sizeof(kFactories[0]) == 18);
    for (int32_t k = 0; k < SceneEventKindCount(); ++k)
        RegisterClassFactory(SceneEventKindAt(k).className, kFactories[k]);
    RegisterClassFactory("ScriptObject", []() -> CUnit* { return new CScriptObject(1, false); });
    RegisterClassFactory("ActionsObject", []() -> CUnit* { return new CScriptObject(1, true); });
}
