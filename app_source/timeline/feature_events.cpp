// The event features: frame, mouse, keyboard and text-box events whose actions run in preview
// (through the element's input routing and tick) and become event handlers in exported movies.

#include <cstring>

#include "core/code_string.h"
#include "core/export_mode.h"
#include "core/text_string.h"
#include "elements/image.h"
#include "object/property_flags.h"
#include "script/action_script.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "timeline/feature.h"
#include "values/value_units.h"

namespace {

// These classes turn an event name and a list of actions into a handler in the exported movie.
// CEventFeature::AssembleScript holds the sequence: it picks the target from "scope", has
// WriteHandlerCode build the body, and registers it under the bit from GetEventFlags with the name
// from GetHandlerName. The subclasses replace only single steps, mainly the event bit and what
// surrounds the body, so a change to the sequence reaches all of them. The base GetEventFlags
// returns -1, which is no single event bit, so a class meant for export has to override it.
constexpr int32_t kModesFlash9 = kExportFlash9Source | kExportFlash9Abc;                 // 0xa0
constexpr int32_t kModesFlash = kExportFlash8 | kModesFlash9;                           // 0xa4

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

class CFeatureEventFrame : public CEventFeature {
public:
    CFeatureEventFrame(uint32_t flags, int32_t kind) : CEventFeature(flags, kind, "onEnterFrame") {}
    int32_t GetEventFlags() const override {
        const char* event = GetEvent();
        // The two creation events run once, from constructor code; any other name, even an empty
        // one, is treated as a per-frame event.
        return Is(event, "onCreation") || Is(event, "onFirstFrame") ? kEventConstructorSecond : kEventEnterFrameHandler;
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureEventFrame(flags, kind_); }
};

class CFeatureEventMouse : public CEventFeature {
public:
    CFeatureEventMouse(uint32_t flags, int32_t kind) : CEventFeature(flags, kind, "onPress") {}
    int32_t GetEventFlags() const override { return kEventMouseHandlers; }
    void WriteHandlerCode(const CFeatureExport& out, std::string& code) override {
        if (out.mode & kModesFlash9) AddScriptImport(out.registry->Lists(), "flash.events.MouseEvent");
        CEventFeature::WriteHandlerCode(out, code);
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureEventMouse(flags, kind_); }
};

class CFeatureEventKeyboard : public CEventFeature {
public:
    CFeatureEventKeyboard(uint32_t flags, int32_t kind) : CEventFeature(flags, kind, "onKeyDown") {
        // Declared under the same flag as the base properties, after them.
        if (flags & 1) DeclareNumber("key", 0, kPropTyped);
    }
    int32_t GetEventFlags() const override { return kEventKeyHandlers; }
    void WriteHandlerCode(const CFeatureExport& out, std::string& code) override {
        // Wraps the actions in a key test, because the event fires for any key. With key 65 Flash
        // 9 gets "if (_e.keyCode == 65){", the actions and "}", while Flash 8 asks Key.getCode().
        // Other modes return before the brace is opened, so no unbalanced text is left.
        if (out.mode & kExportFlash8) {
            code += "if (Key.getCode() == ";
        } else if (out.mode & kModesFlash9) {
            AddScriptImport(out.registry->Lists(), "flash.events.KeyboardEvent");
            code += "if (_e.keyCode == ";
        } else {
            return;
        }
        CString key;
        // A feature without the property compares with key code 0.
        key.AppendReal(HasProperty("key") ? GetNumberProperty("key") : 0);
        code.append(key.data != nullptr ? key.data : "0", static_cast<size_t>(key.length));
        code += "){";
        code += NewLine();
        CEventFeature::WriteHandlerCode(out, code);
        code += "}";
        code += NewLine();
    }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureEventKeyboard(flags, kind_); }
};

class CFeatureEventTextbox : public CEventFeature {
public:
    CFeatureEventTextbox(uint32_t flags, int32_t kind) : CEventFeature(flags, kind, "none") {}
    int32_t GetEventFlags() const override { return kEventMemberHandler; }

protected:
    CFeature* MakeSame(uint32_t flags) const override { return new CFeatureEventTextbox(flags, kind_); }
};

}  // namespace

CFeature* NewEventFeature(uint32_t flags, int32_t kind) {
    switch (FeatureKindAt(kind).typeId) {
        case kTypeFeatureEventFrame: return new CFeatureEventFrame(flags, kind);
        case kTypeFeatureEventMouse: return new CFeatureEventMouse(flags, kind);
        case kTypeFeatureEventKeyboard: return new CFeatureEventKeyboard(flags, kind);
        // Any kind not listed above becomes a text-box feature, so callers must pass event kinds
        // only.
        default: return new CFeatureEventTextbox(flags, kind);
    }
}

CEventFeature::CEventFeature(uint32_t flags, int32_t kind, const char* event) : CFeature(flags, kind) {
    if (!(flags & 1)) return;
    DeclareText("event", event, kPropTyped);
    CActionScript* actions = new CActionScript(1);
    actions->SetName("Event actions", 0);
    DeclareNewUnit("actions", actions, kPropBackLink | kPropSaveWithLoadFile);
    // With "image" the handler is registered on the element itself. AssembleScript also knows
    // "root" and "project".
    DeclareText("scope", "image", kPropTyped);
}

CFeature* CEventFeature::MakeSame(uint32_t flags) const { return new CEventFeature(flags, kind_, ""); }

int32_t CEventFeature::GetEventFlags() const { return -1; }

void CEventFeature::WriteHandlerCode(const CFeatureExport&, std::string& code) {
    code += ActionItemsCode(FeatureActions(this));
}

const char* CEventFeature::GetEvent() const {
    // Both a missing property and a null text end as "", so callers can pass the result to strcmp,
    // which does not accept null.
    const char* event = HasProperty("event") ? GetTextProperty("event") : nullptr;
    return event != nullptr ? event : "";
}

void CEventFeature::SetEvent(const char* name, CActionScript* actions) {
    SetProperty("event", NewStringUnit(name != nullptr ? name : ""), 0, nullptr);
    // The list is cloned so that the caller's unit and this feature's do not share later edits. A
    // null list leaves the present actions in place.
    if (actions != nullptr) SetProperty("actions", actions->Clone(kCloneFull), 0, nullptr);
}

std::string CEventFeature::GetHandlerName(int32_t mode, int32_t& outFlags) const {
    std::string name = GetEvent();
    // Outside Flash 9 the event name is already the handler name, and outFlags is left untouched.
    if (!(mode & kModesFlash9)) return name;
    static const struct {
        const char* event;
        const char* handler;
        int32_t flags;
    } kRules[] = {
        {"onPress", "mouseDown", 0},       {"onRelease", "mouseUp", 0},
        {"onRollOver", "rollOver", 0},     {"onRollOut", "rollOut", 0},
        {"onMouseDown", "mouseDown", kScriptStageListener}, {"onMouseUp", "mouseUp", kScriptStageListener},
        {"onKeyDown", "keyDown", kScriptStageListener},     {"onKeyUp", "keyUp", kScriptStageListener},
        {"onEnterFrame", "enterFrame", 0},
        // No AS3 event says that a press ended away from the object: a stage listener added at the press.
        {"onReleaseOutside", "releaseOutside", kScriptStageListener | kScriptReleaseOutside},
    };
    // Each rule applies to what the rules before it made.
    for (const auto& rule : kRules) {
        // "onPress" and "onMouseDown" both become "mouseDown"; only the stage-listener flag
        // separates a press on the object from one anywhere. A name without a rule, such as
        // "none", passes through unchanged. Flags are added to what the caller passed, so the
        // caller must set outFlags first.
        if (name != rule.event) continue;
        name = rule.handler;
        outFlags |= rule.flags;
    }
    return name;
}

void CEventFeature::AssembleScript(const CFeatureExport& out, CImage* element) {
    // A disabled feature does nothing in preview, and writes nothing either.
    if (!(out.mode & kModesFlash) || !enabled || out.registry == nullptr) return;
    AddScriptImport(out.registry->Lists(), "flash.events.Event");
    const char* scope = HasProperty("scope") ? GetTextProperty("scope") : "";
    CObject* target = nullptr;
    // The outermost movie above the feature is the one above its element.
    if (scope != nullptr && Is(scope, "root"))
        target = element->GetProject(out.ctx);
    else if (scope != nullptr && Is(scope, "project"))
        target = out.exportCopy;
    else if (scope != nullptr && Is(scope, "image"))
        target = element;
    // An unknown or missing scope, or a root scope without a project, writes no handler. Returning
    // before WriteHandlerCode also keeps out the mouse and keyboard imports it would add.
    if (target == nullptr) return;
    std::string code;
    WriteHandlerCode(out, code);
    // Handled before GetHandlerName in every Flash mode, with the event name left out: the
    // registry call receives target, element and body and has a method of its own for this event.
    if (std::strcmp(GetEvent(), "onReleaseOutside") == 0) {
        out.registry->AddReleaseOutsideScript(target, element, GetEventFlags(), out.mode, code, kScriptTranslate);
        return;
    }
    // Must start at 0, because GetHandlerName only adds bits.
    int32_t flags = 0;
    const std::string handler = GetHandlerName(out.mode, flags);
    out.registry->AddEventScript(target, element, GetEventFlags(), out.mode, code.c_str(), handler.c_str(),
                                 flags | kScriptTranslate);
}
