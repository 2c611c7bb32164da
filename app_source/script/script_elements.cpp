/*
 * Implements elements that carry a script with run mode, delay and period settings, and turns them
 * into event code at export. The constructor declares the properties when its flag is nonzero and
 * records some of their indices in file-wide variables, which the getters try first. After
 * loading, UpgradeLoaded converts old settings and then stamps the current data version.
 * AssembleScript gathers the source, reserves a handler name and gives the registry a function
 * together with its call. The actions element builds on this and adds a step that moves its array
 * items into the script.
 */
#include "script/script_elements.h"

#include <cmath>
#include <cstring>

#include "core/code_string.h"
#include "core/object_file.h"
#include "core/string_list.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "values/value_units.h"

namespace {

constexpr uint32_t kVersionItemsInScript = 20021024;
constexpr uint32_t kVersionPeriodProperty = 20070115;

// Event flags of the handlers by run mode.
constexpr int32_t kEventStart = 4;
constexpr int32_t kEventSecond = 0x100;
constexpr int32_t kEventEnterFrame = 0x200;

CUnit* GetIndicator(CUnit* self, CMethodCall&) {
    // The name is built from the run mode: "start" gives "small_start_frame.bitmap".
    CString text = "small_";
    text += static_cast<CObject*>(self)->GetTextProperty("run_mode");
    text += "_frame.bitmap";
    return NewStringUnit(text.data);
}

void RegisterScriptElementMethods(CUnit* prototype) {
    RegisterMethod(prototype, "getIndicator", GetIndicator, 0, "", -1);
}

const CUnitClass kScriptElementClass = {
    kTypeScriptElement, "ScriptElement", "Script", "script", "element_script", "Object", 0, -1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr,
    RegisterScriptElementMethods,
};

const CUnitClass kActionsElementClass = {
    kTypeActionsElement, "ActionsElement", "Actions", "actions", "element_actions", "Object", 0, -1,
    kCapObject | kCapArray | kCapDataValue | kCapDuplicable, kDefaultDisplayColor, nullptr, nullptr,
};

// Shared by all elements and rewritten whenever one is constructed with a nonzero flag, so an
// index is only a hint; GetScript and GetPeriod check the property name before using theirs.
int32_t g_runModeIndex = -1;
int32_t g_periodIndex = -1;
int32_t g_scriptIndex = -1;

// A duration object in the mode ("seconds" or "frames") with the value.
CObject* NewDelay(const char* mode, double value, uint32_t flag) {
    // Falls back to a plain CObject when the id yields no object. Such an object may lack "mode"
    // and "value", so each is declared if missing and assigned if present.
    CUnit* made = CreateObjectById(501);
    CObject* delay = made && made->IsObject() ? static_cast<CObject*>(made) : new CObject(flag);
    int32_t index = delay->FindProperty("mode");
    if (index < 0) delay->DeclareText("mode", mode, 1);
    else delay->PropertyValue(index)->AssignText(mode, nullptr);
    index = delay->FindProperty("value");
    if (index < 0) delay->DeclareNumber("value", value, 1);
    else delay->PropertyValue(index)->AssignNumber(value, nullptr);
    return delay;
}

void SetRunMode(CObject* element, const char* mode) {
    int32_t index = element->FindProperty("run_mode");
    if (index < 0) element->DeclareText("run_mode", mode, 1);
    else element->PropertyValue(index)->AssignText(mode, nullptr);
}

}  // namespace

CScriptElement::CScriptElement(uint32_t flag) : CArray(flag != 0) {
    AddType(kTypeScriptElement);
    AddClassName("ScriptElement");
    startShowFlag = 1;
    identityWords[0] = kDataVersion;  // the object's data version
    // With flag 0 none of these properties is declared here, so code that reads them has to allow
    // for their absence.
    if (flag != 0) {
        g_runModeIndex = DeclareText("run_mode", "start", 1);
        DeclareBoolean("delay_enable", false, 1);
        DeclareBoolean("period_enable", false, 1);
        CObject* delay = NewDelay("seconds", 0, flag);
        SetPropertyUnit("delay", delay, 0x1003, nullptr);
        CObject* period = NewDelay("frames", 1, flag);
        g_periodIndex = SetPropertyUnit("period", period, 0x1003, nullptr);
        g_scriptIndex = SetPropertyUnit("script", new CActionScript(1), 3, nullptr);
    }
}

const CUnitClass& CScriptElement::Class() const { return kScriptElementClass; }

CUnit* CScriptElement::Clone(uint32_t flags) {
    // The flags also go to the constructor, so a nonzero value first declares the defaults, which
    // the property copy then works on. Items are copied separately because the element is an array
    // as well as an object.
    CScriptElement* copy = new CScriptElement(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    return copy;
}

CUnit* CScriptElement::CallMethod(const char* name, CMethodCall& call) {
    if (IsRunMode()) {
        CObject* sprite = GetSpriteObject();
        // The comparison with this prevents endless recursion when the element is its own sprite
        // object. Without another sprite, the call takes the ordinary array path.
        if (sprite && sprite != this) return sprite->CallMethod(name, call);
    }
    return CArray::CallMethod(name, call);
}

CActionScript* CScriptElement::GetScript() const {
    // The remembered index counts only if it is in range and still names "script"; otherwise the
    // property is searched by name. The result is null when the property is missing or holds
    // another type, so callers must check it.
    int32_t index = g_scriptIndex >= 0 && g_scriptIndex < PropertyCount() &&
                            !strcmp(PropertyName(g_scriptIndex), "script")
                        ? g_scriptIndex
                        : FindProperty("script");
    if (index < 0) return nullptr;
    CUnit* value = PropertyValue(index);
    return value && value->IsA(kTypeActionScript) ? static_cast<CActionScript*>(value) : nullptr;
}

CObject* CScriptElement::GetPeriod() const {
    int32_t index = g_periodIndex >= 0 && g_periodIndex < PropertyCount() &&
                            !strcmp(PropertyName(g_periodIndex), "period")
                        ? g_periodIndex
                        : FindProperty("period");
    if (index < 0) return nullptr;
    CUnit* value = PropertyValue(index);
    return value && value->IsObject() ? static_cast<CObject*>(value) : nullptr;
}

void CScriptElement::UpgradeLoaded(CObjectFile& file) {
    CArray::UpgradeLoaded(file);
    // The loaded data version has to be read here, before the assignment below overwrites it.
    UpgradeFromFile(file.Version(), static_cast<uint32_t>(identityWords[0]));
    // Upgraded once: saved again, the element must not be converted a second time.
    identityWords[0] = kDataVersion;
}

void CScriptElement::UpgradeFromFile(uint32_t fileVersion, uint32_t loadedDataVersion) {
    // Data version 1 or later skips both conversions below, whatever the file version is.
    if (loadedDataVersion >= 1) return;
    if (fileVersion < kVersionPeriodProperty) {
        // The old "frames" number becomes the period's value, cut toward zero: 2.7 gives 2, and a
        // missing property gives 1.
        double frames = HasProperty("frames") ? std::trunc(GetNumberProperty("frames")) : 1;
        CObject* period = GetPeriod();
        if (period) {
            int32_t index = period->FindProperty("value");
            if (index < 0) period->DeclareNumber("value", frames, 1);
            else period->PropertyValue(index)->AssignNumber(frames, nullptr);
        }
        modified = 0;
    }
    if (HasProperty("mode")) {
        CString mode = GetTextProperty("mode");
        // "start" and "first" both become "start", "frame" becomes "every", and any other text is
        // kept as it is.
        if (mode == "start" || mode == "first") SetRunMode(this, "start");
        else if (mode == "frame") SetRunMode(this, "every");
        else SetRunMode(this, mode.data);
        modified = 0;
    } else {
        // Without an old "mode" the element runs as "every", replacing the "start" that the
        // constructor declares.
        SetRunMode(this, "every");
    }
}

// Returns a pointer into a static string, so the caller must copy it before the next call. A taken
// name gets the first free number from 1 up: with Foo and Foo1 in use, Foo becomes Foo2. The
// result is added to usedNames, so each call reserves a name.
const char* MakeHandlerName(const char* elementName, CStringList& usedNames) {
    static CString name;
    name = elementName ? elementName : "";
    name += "ElementHandler";
    name.MakeClassName();
    if (usedNames.Find(name.data) >= 0) {
        CString base = name;
        for (int32_t n = 1;; ++n) {
            name = base;
            name.AppendInt(n);
            if (usedNames.Find(name.data) < 0) break;
        }
    }
    usedNames.Add(name.data);
    return name.data;
}

void CScriptElement::AssembleScript(CEventScriptRegistry& registry, int32_t exportMode, CScriptContext*) {
    if (!enabled) return;
    CString runMode = GetTextProperty("run_mode");
    CActionScript* script = GetScript();
    CCodeString code;
    code.exportMode = exportMode;
    // The code of the actions, one per line, then the text.
    if (script) GatherSource(script, code);
    // The name is reserved before the empty-code test, so an enabled element without code still
    // uses one up; swapping the two steps could change the numbers of later handlers.
    CString handler = MakeHandlerName(GetName(), registry.UsedNames());
    if (code.length == 0) return;
    if (runMode == "start") {
        CCodeString translation;
        translation.exportMode = exportMode;
        if (exportMode & (kExportFlash9Abc | kExportFlash8 | kExportEditor))
            registry.AppendElementLink(this, translation);
        registry.ExportScriptParts(this, exportMode, translation, code.data, 0x410);
        // In this mode the emitted body is the translation, not the gathered code, so an empty
        // translation registers nothing even if the script has text.
        if (translation.length == 0) return;
        // The call can precede the function because ActionScript hoists named function
        // declarations.
        CString text = handler;
        text += "();\n";
        text += "function ";
        text += handler;
        text += "()\n{\n";
        text += translation;
        text += "}\n";
        registry.AddEventScript(this, kEventStart, exportMode, text.data, 0, 8);
        return;
    }
    // "first" shares the start event's flag with "start" but arrives here, where the gathered code
    // is wrapped untranslated. An unknown mode gives 0 and registers nothing.
    int32_t eventFlags = runMode == "first" ? kEventStart
                         : runMode == "second" ? kEventSecond
                         : runMode == "every" ? kEventEnterFrame
                                              : 0;
    if (eventFlags == 0) return;
    CString text = "public function ";
    text += handler;
    text += "():void\n{\n";
    CString body = code;
    body.SetTrailingNewlines(1);
    text += body;
    text += "}\n";
    text += handler;
    text += "();\n";
    registry.AddEventScript(this, eventFlags, exportMode, text.data, 0, 8);
}

// ---------------------------------------------------------------------------------------------

CActionsElement::CActionsElement(uint32_t flag) : CScriptElement(flag) {
    AddType(kTypeActionsElement);
    AddClassName("ActionsElement");
}

const CUnitClass& CActionsElement::Class() const { return kActionsElementClass; }

CUnit* CActionsElement::Clone(uint32_t flags) {
    CActionsElement* copy = new CActionsElement(flags);
    CopyPropertiesTo(copy, flags);
    CopyItemsTo(copy, flags);
    return copy;
}

void CActionsElement::UpgradeFromFile(uint32_t fileVersion, uint32_t loadedDataVersion) {
    // Files older than this version keep the actions as items of the element itself. They are
    // copied into the script before the array is cleared, since clearing first would lose them;
    // without a script they stay where they are. This step depends on the file version alone, so
    // it runs even where the base conversion returns early.
    if (fileVersion < kVersionItemsInScript) {
        CActionScript* script = GetScript();
        if (script) {
            CopyItemsTo(script, 58);
            ClearArray(0);
        }
        modified = 0;
    }
    CScriptElement::UpgradeFromFile(fileVersion, loadedDataVersion);
}
