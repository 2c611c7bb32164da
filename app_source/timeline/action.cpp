/*
 * Defines the family of action objects and turns lists of them into script text. A kind is a row
 * number in one constant table, which supplies the type id, names and keyword used by the class
 * records, the constructor and the factories. To produce code, a list is walked in order and each
 * object item writes its own line: built-in actions through a virtual method, instances of
 * script-declared classes by calling their getAction function. Registration connects the factories
 * and the two code writers to the rest of the program, so it must run before either writer is
 * reached through its hook.
 */
#include "timeline/action.h"

#include <cstring>

#include "core/code_string.h"
#include "object/array.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "object/unit_messages.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/function_call.h"
#include "timeline/frame.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

// The family, in the order of the class table.
constexpr CActionKind kActionKinds[] = {
    {kTypeAction, "Action", nullptr, "inactive"},
    {kTypeActionGetURL, "ActionGetURL", "URL", "browser"},
    {kTypeActionOpenEmail, "ActionOpenEmail", "Email", "action_email"},
    {kTypeActionFSCommand, "ActionFSCommand", "FSCommand", "flash"},
    {kTypeActionIECommand, "ActionIECommand", "JavaScript", "browser"},
    {kTypeActionPrint, "ActionPrint", "Print", "printer"},
    {kTypeActionShow, "ActionShow", "Show", "show"},
    {kTypeActionHide, "ActionHide", "Hide", "hide"},
    {kTypeActionPlay, "ActionPlay", "Play", "play_tiny"},
    {kTypeActionStop, "ActionStop", "Stop", "stop_tiny"},
    {kTypeActionStart, "ActionStart", "Start", "start_tiny"},
    {kTypeActionPlaySound, "ActionPlaySound", "Play", "sound_play"},
    {kTypeActionStopSound, "ActionStopSound", "Stop", "sound_stop"},
    {kTypeActionStopAllSound, "ActionStopAllSound", "Stop all sound", "stop_all_sound"},
    {kTypeActionGotoFrame, "ActionGotoFrame", "Goto frame", "frames"},
    {kTypeActionRestart, "ActionRestart", "Restart", "undo"},
    {kTypeActionLet, "ActionLet", "Let", "action_let"},
    {kTypeActionInstruction, "ActionInstruction", "Instruction", "show_place"},
    {kTypeActionGetProperty, "ActionGetProperty", "Get property", "action_get"},
    {kTypeActionSetProperty, "ActionSetProperty", "Set property", "property_set"},
    {kTypeActionBoundary, "ActionBoundary", "Boundary", "boundary"},
    {kTypeActionCall, "ActionCall", "Call function", "action_call"},
    {kTypeActionIf, "ActionIf", "If", "action_if"},
    {kTypeActionElseIf, "ActionElseIf", "Else if", "action_else_if"},
    {kTypeActionElse, "ActionElse", "Else", "action_else"},
    {kTypeActionEnd, "ActionEnd", "End", "action_end"},
    {kTypeActionTrace, "ActionTrace", "Trace", "debug"},
};
// Derived from the table, so valid kinds run from 0 to this count less one.
constexpr int32_t kActionKindCount = static_cast<int32_t>(sizeof(kActionKinds) / sizeof(kActionKinds[0]));

constexpr uint64_t kActionCaps = kCapObject | kCapDataValue | kCapDuplicable;

// The class records are built together on the first call and live in static storage, so the
// returned reference stays valid and actions of one kind share one record. The kind is used as an
// index unchecked.
const CUnitClass& ActionClassOf(int32_t kind) {
    static CUnitClass classes[kActionKindCount];
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (int32_t k = 0; k < kActionKindCount; ++k) {
            const CActionKind& a = kActionKinds[k];
            classes[k] = CUnitClass{a.typeId, a.className, a.displayName, a.keyword, nullptr, nullptr, 0, 0,
                                    kActionCaps, kDefaultDisplayColor, nullptr, nullptr};
        }
    }
    return classes[kind];
}

struct PropertyUpgrade {
    const char* oldName;
    const char* newName;
};
// Names are compared whole and with case, so "X position" is not converted.
constexpr PropertyUpgrade kPropertyUpgrades[] = {
    {"x position", "position.x"},
    {"y position", "position.y"},
    {"x velocity", "velocity.x"},
    {"y velocity", "velocity.y"},
    {"x acceleration", "acceleration.x"},
    {"y acceleration", "acceleration.y"},
    {"angular velocity", "angular_velocity"},
    {"angular acceleration", "angular_acceleration"},
    {"x scale", "scale.x"},
    {"y scale", "scale.y"},
};

// getAction of an instance of a script-declared class, called with the code's language name.
void WriteScriptClassLine(CObject* object, CCodeString& code, CScriptContext* ctx) {
    CScriptContext own;
    // Without a caller's context, errors are reported to the local one, which ends with this call.
    CScriptContext* context = ctx != nullptr ? ctx : &own;
    int32_t index = object->FindProperty("getAction");
    CUnit* value = index >= 0 ? object->PropertyValue(index) : nullptr;
    // A missing property, a value that is not a function and a function without a script all end
    // in the same error, with no text written.
    if (value == nullptr || !value->IsFunction() || static_cast<CFunctionUnit*>(value)->script == nullptr) {
        ReportUnitError(context, "Function '%s' not found", "getAction");
        return;
    }
    CFunctionUnit* function = static_cast<CFunctionUnit*>(value);
    CCollectionUnit arguments;
    arguments.Push(NewStringUnit(code.LanguageName()));
    CUnit* result = CallFunction(function->script, function, &arguments, object, context, kCallPlain);
    // A function that returns null or undefined contributes no text, and this is not reported as
    // an error.
    if (result == nullptr || result->IsNullOrUndefined()) return;
    code.Append(result->AsText(context));
}

}  // namespace

int32_t ActionKindCount() { return kActionKindCount; }
// No range check: the kind must come from a valid row, for example from ActionKindOf after ruling
// out -1.
const CActionKind& ActionKindAt(int32_t kind) { return kActionKinds[kind]; }

// Converts a type id to its row number; the two are not interchangeable. Type id 710, for
// instance, is row 6.
int32_t ActionKindOf(int32_t typeId) {
    for (int32_t k = 0; k < kActionKindCount; ++k)
        if (kActionKinds[k].typeId == typeId) return k;
    return -1;
}

CAction::CAction(uint32_t flags, int32_t kind) : CObject(flags), kind_(kind) {
    const CActionKind& k = kActionKinds[kind];
    // A specific action carries the general Action type and class name as well as its own, with
    // the general one added first. Row 0 is that general type, so the test keeps it from being
    // added twice.
    if (k.typeId != kTypeAction) {
        AddType(kTypeAction);
        AddClassName("Action");
    }
    AddType(k.typeId);
    AddClassName(k.className);
    SetName(k.displayName != nullptr ? k.displayName : "Action", 0);
}

const CUnitClass& CAction::Class() const { return ActionClassOf(kind_); }

// A subclass with its own C++ type has to override this, or its clones would be plain CAction
// objects of the same kind.
CAction* CAction::MakeSame(uint32_t flags) const { return new CAction(flags, kind_); }

CUnit* CAction::Clone(uint32_t flags) {
    // Only the kCloneFresh bit reaches the new object's constructor, while the property copy sees
    // all the flags. The virtual MakeSame keeps the copy in the class of the source.
    CAction* copy = MakeSame(flags & kCloneFresh);
    CopyPropertiesTo(copy, flags);
    return copy;
}

void CAction::AfterPropertyChange(int32_t index) {
    (void)index;
    CObject* root = GetRoot();
    // An action that is not yet attached to a root has no document to mark.
    if (root != nullptr) root->SetModified(this);
}

void CAction::WriteScriptLine(CCodeString& code, CScriptContext* ctx) {
    if (IsScriptClass()) WriteScriptClassLine(this, code, ctx);
}

// The result is either a constant from the table or the very pointer passed in, so it must not be
// freed, and in the second case it lives only as long as the caller's text. Null gives null.
const char* CAction::UpgradeOldPropertyName(const char* name) {
    if (name == nullptr) return name;
    for (const PropertyUpgrade& row : kPropertyUpgrades)
        if (strcmp(name, row.oldName) == 0) return row.newName;
    return name;
}

CObject* CAction::FindLinked(const char* link) {
    if (link == nullptr || *link == 0) return nullptr;
    return FindByPath(link);
}

// Checks before each downcast, so null, non-object units and objects that are not actions all give
// null.
CAction* AsAction(CUnit* unit) {
    if (unit == nullptr || !unit->IsObject() || !static_cast<CObject*>(unit)->IsAction()) return nullptr;
    return static_cast<CAction*>(static_cast<CObject*>(unit));
}

// Offers the kind to the three builders in turn and takes the first object made. A kind none of
// them claims becomes a plain CAction, whose line is empty unless it is an instance of a script
// class. A kind outside the table gives null.
CAction* NewActionOfKind(int32_t kind, uint32_t flags) {
    if (kind < 0 || kind >= kActionKindCount) return nullptr;
    if (CAction* a = NewElementAction(kind, flags)) return a;
    if (CAction* a = NewStatementAction(kind, flags)) return a;
    if (CAction* a = NewBrowserAction(kind, flags)) return a;
    return new CAction(flags, kind);
}

std::string QuotedLiteralText(const char* text) {
    std::string out;
    // Null is treated as an empty text. Working byte by byte is enough for UTF-8, whose multi-byte
    // characters contain none of the escaped bytes.
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
        switch (*p) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += *p;
        }
    }
    return out;
}

void AppendQuotedText(CCodeString& code, const char* text) {
    if (text == nullptr) return;
    // Most texts need no escape: they go in as they are.
    const size_t plain = strcspn(text, "\\\"\r\n");
    // The scan stops at the first byte needing an escape or at the terminator, so a zero here
    // means there was none. The set given to strcspn must match the cases in QuotedLiteralText: a
    // byte added only there would slip through this path unescaped.
    if (text[plain] == 0) {
        AppendCodeBytes(code, text, static_cast<int32_t>(plain));
        return;
    }
    const std::string quoted = QuotedLiteralText(text);
    AppendCodeBytes(code, quoted.data(), static_cast<int32_t>(quoted.size()));
}

// A null path still gives a complete call, link(""), since only the middle piece is left out.
void AppendLinkCall(CCodeString& code, const char* path) {
    AppendCodeLiteral(code, "link(\"");
    AppendQuotedText(code, path);
    AppendCodeLiteral(code, "\")");
}

void WriteItemScriptLine(CObject* item, CCodeString& code, CScriptContext* ctx) {
    if (item->IsAction()) {
        static_cast<CAction*>(item)->WriteScriptLine(code, ctx);
        return;
    }
    if (item->IsScriptClass()) WriteScriptClassLine(item, code, ctx);
}

void WriteItemsCode(CArray* list, CCodeString& code) {
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Count(); ++i) {
        CUnit* item = list->ItemAt(i);
        // Skipped items get no line end either, so they leave no blank line in the code.
        if (item == nullptr || !item->IsObject()) continue;
        // A script-declared item's call makes a context of its own: a failing getAction leaves nothing
        // behind for the next.
        WriteItemScriptLine(static_cast<CObject*>(item), code, nullptr);
        EndCodeLine(code);
    }
}

void WriteScriptItemsCode(CActionScript* script, CString& code) {
    // A code string is written to directly, which keeps its indentation, line state and export
    // mode in force. Any other string gets the text through a temporary one.
    if (CCodeString* text = dynamic_cast<CCodeString*>(&code)) {
        WriteItemsCode(script, *text);
        return;
    }
    CCodeString text;
    WriteItemsCode(script, text);
    code += text.data;
}

void WriteFrameActionCode(CUnit* item, uint32_t exportMode, CString& code) {
    if (item == nullptr || !item->IsObject()) return;
    // The item needs a code string to read the export mode from, so the line is built in a local
    // one and then added to the caller's text.
    CCodeString text;
    text.exportMode = static_cast<int32_t>(exportMode);
    WriteItemScriptLine(static_cast<CObject*>(item), text, nullptr);
    EndCodeLine(text);
    code += text.data;
}

void RegisterActionClasses() {
    // One factory per class: the registry takes a function without state, so each row has its own.
    static constexpr ClassFactory kFactories[kActionKindCount] = {
#define F(k) []() -> CUnit* { return NewActionOfKind(k, 1); }
        F(0),  F(1),  F(2),  F(3),  F(4),  F(5),  F(6),  F(7),  F(8),  F(9),  F(10), F(11), F(12), F(13),
        F(14), F(15), F(16), F(17), F(18), F(19), F(20), F(21), F(22), F(23), F(24), F(25), F(26),
#undef F
    };
    // A row added to the table needs a matching F entry above and a new count here. Without this
    // check a missing entry would leave a null factory, which the loop below would register.
    static_assert(kActionKindCount == 27);
    for (int32_t k = 0; k < kActionKindCount; ++k) RegisterClassFactory(kActionKinds[k].className, kFactories[k]);
    SetWriteItemsCodeHook(WriteScriptItemsCode);
    SetFrameActionCodeWriter(WriteFrameActionCode);
}
