/*
 * Walks a tree of objects to prepare, begin, restart, stop, end or update a run, and links display
 * elements to variables on their parent sprite meanwhile. The CObject forms pass a call on through
 * properties, and the CArray forms add the items, or for an update with frames on just the current
 * frame. DeclareElementVariable enters each property it creates in a list shared by the whole
 * process. EndRun empties those properties but keeps the entries of live holders, which is how the
 * next preparation recognises a name it may fill again.
 */
#include "object/child_passes.h"

#include <cstdio>
#include <string>
#include <vector>

#include "object/object_paths.h"
#include "object/passes.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

// Null until SetElementSnippetRunner is called; both snippet functions then report success.
ElementSnippetRunner g_snippetRunner = nullptr;

// A run variable: declared by a run on the parent sprite, never saved, not copied.
constexpr uint32_t kRunVariableFlags = kPropNotSaved | kPropNotCopied;

// The run variables declared so far: the holding sprite and the property name.
struct RunVariable {
    // A plain pointer that holds no reference; the entry goes when ClearRunVariables meets the
    // holder with its pre-destroyed bit set.
    CObject* holder;
    std::string name;
};
std::vector<RunVariable>& RunVariables() {
    // Allocated once and never deleted, so objects destroyed during program exit can still use the
    // list.
    static std::vector<RunVariable>* list = new std::vector<RunVariable>;
    return *list;
}

bool IsRunVariable(CObject* holder, int32_t index) {
    // The flags alone are not proof, since another property may carry the same two; the list entry
    // must match as well.
    if ((holder->PropertyFlags(index) & kRunVariableFlags) != kRunVariableFlags) return false;
    for (const RunVariable& v : RunVariables()) {
        if (v.holder == holder && v.name == holder->PropertyName(index)) return true;
    }
    return false;
}

// Empties the run variables the object holds; a holder that is being destroyed is forgotten.
void ClearRunVariables(CObject* holder) {
    bool destroying = (holder->unitBits & CUnit::kUnitBitPreDestroyed) != 0;
    std::vector<RunVariable>& list = RunVariables();
    // The index advances only when nothing is erased, because an erase moves the next entry into
    // the current slot.
    for (size_t i = 0; i < list.size();) {
        if (list[i].holder != holder) {
            ++i;
            continue;
        }
        int32_t index = holder->FindProperty(list[i].name.c_str());
        // The property itself stays on the holder with a null value, which DeclareElementVariable
        // later accepts as free.
        if (index >= 0 && holder->PropertyValue(index)->IsObject())
            holder->SetPropertyIndex(index, GetNullUnit(), kSetQuiet, nullptr);
        if (destroying)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Whether clearing the run variables of any holder would change anything: a holder that is being
// destroyed leaves the list, a live one only loses a variable that still holds an object. When nothing
// would change, ending a run visits no one, so a dying nest does not walk every level below each of
// its levels again. Asked only where a walk starts: inside it each level is visited as before.
int32_t g_endRunDepth = 0;

bool RunVariablesNeedClearing() {
    if (g_endRunDepth > 0) return true;
    for (const RunVariable& v : RunVariables()) {
        if (v.holder->unitBits & CUnit::kUnitBitPreDestroyed) return true;
        int32_t index = v.holder->FindProperty(v.name.c_str());
        if (index >= 0 && v.holder->PropertyValue(index)->IsObject()) return true;
    }
    return false;
}

}  // namespace

// ---- starting and preparing ----

void CObject::BeginRun() {
    BuildSavedPropertyList(true);
    for (int32_t i = 0; i < PropertyCount(); ++i) {
        if (!(PropertyFlags(i) & kPropRunStartVisits)) continue;
        CUnit* value = VisitedPropertyValue(i);
        if (value->IsObject()) static_cast<CObject*>(value)->BeginRun();
    }
}

void CArray::BeginRun() {
    CObject::BeginRun();
    ForEachObjectItem(this, [](CObject* item) { item->BeginRun(); });
}

bool CObject::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    runMode = (flags & kPrepareLeaveRun) == 0;
    BuildSavedPropertyList(false);
    if (flags & kPrepareChildren) {
        bool ok = true;
        ForEachSavedChild(this, [&ok, flags, target, ctx](CObject* child) {
            // After the first failure the walk still visits the remaining children, but they are
            // no longer prepared.
            if (ok) ok = child->PrepareRun(flags, target, ctx);
        });
        if (!ok) return false;
    }
    return true;
}

bool CArray::PrepareRun(uint32_t flags, int32_t target, CScriptContext* ctx) {
    CObject::PrepareRun(flags, target, ctx);
    if (!(flags & kPrepareChildren)) return true;
    for (int32_t i = 0; i < Count(); ++i) {
        CUnit* item = ItemAt(i);
        if (item->IsObject() && !static_cast<CObject*>(item)->PrepareRun(flags, target, ctx)) return false;
    }
    return true;
}

bool DeclareElementVariable(CObject* element, CScriptContext* ctx) {
    const char* variable = element->GetVariableName();
    if (variable == nullptr || *variable == 0) return true;
    CObject* sprite = element->GetParentSprite();
    if (sprite == nullptr) return true;
    int32_t index = sprite->FindProperty(variable);
    if (index >= 0) {
        CUnit* held = sprite->PropertyValue(index);
        // Free means made by an earlier declaration here and now either empty or already holding
        // this element. If two elements on one sprite are both named "ball", the first creates the
        // property; the second finds it holding another object and is refused.
        bool free = IsRunVariable(sprite, index) && (held == element || held->IsNullOrUndefined());
        if (!free) {
            CString name(EscapePageText(variable));
            CString elementName(EscapePageText(element->GetName()));
            std::snprintf(MessageBuffer(), kMessageBufferSize,
                          "Variable name '%s' is already declared and cannot be used for element '%s'", name.data,
                          elementName.data);
            CScriptContext fresh;
            fresh.PushObject(element);
            ReportScriptError(MessageBuffer(), &fresh);
            fresh.PopObject();
            (void)ctx;
            return false;
        }
        sprite->SetPropertyIndex(index, element, kSetQuiet, nullptr);
        return true;
    }
    // Both parts are needed for a later run: IsRunVariable checks these flags and the list entry
    // added next, and without either the name would count as taken.
    sprite->SetProperty(variable, element, kRunVariableFlags | kSetInternName, nullptr);
    RunVariables().push_back({sprite, variable});
    return true;
}

bool PrepareElementRun(CObject* element, uint32_t flags, int32_t target, CScriptContext* ctx) {
    // The qualified calls bypass virtual dispatch, so an element class can call this from its own
    // PrepareRun override without recursing into itself.
    bool result = element->IsArray() ? static_cast<CArray*>(element)->CArray::PrepareRun(flags, target, ctx)
                                     : element->CObject::PrepareRun(flags, target, ctx);
    if (!(flags & kPrepareLeaveRun) && !DeclareElementVariable(element, ctx)) return false;
    // The snippets stand left of the && so that they run even when the container preparation
    // returned false; a refused variable name has already returned above.
    if (target & kRunTargetEditor) result = RunElementInitSnippets(element, target, ctx) && result;
    return result;
}

void RestoreFlaggedProperties(CObject* element, CObject* startState) {
    if (element == nullptr || startState == nullptr) return;
    // Values are paired by index alone, so both objects must have their properties in the same
    // order; the shorter one sets the limit. The flag is read from the element, not from the copy.
    for (int32_t i = 0; i < element->PropertyCount() && i < startState->PropertyCount(); ++i) {
        if (!(element->PropertyFlags(i) & kPropStartState)) continue;
        CUnit* copy = startState->PropertyValue(i)->Clone(kCloneFull);
        if (copy == nullptr) continue;
        // This reference keeps the new copy alive across the set and is given back right after it.
        AddReference(copy);
        element->SetPropertyIndex(i, copy, kSetQuiet, nullptr);
        ReleaseReference(copy);
    }
}

void SetElementSnippetRunner(ElementSnippetRunner runner) { g_snippetRunner = runner; }

bool RunElementInitSnippets(CObject* element, int32_t target, CScriptContext* ctx) {
    return g_snippetRunner == nullptr || g_snippetRunner(element, 1, target, ctx);
}

bool RunElementStartSnippets(CObject* element, int32_t target, CScriptContext* ctx) {
    // Both event bits go out in one call, as 0xC0.
    return g_snippetRunner == nullptr || g_snippetRunner(element, 0x40 | 0x80, target, ctx);
}

// ---- restarting and ending ----

void CObject::RestartRun() {
    ForEachSavedChild(this, [](CObject* child) { child->RestartRun(); });
}

void CArray::RestartRun() {
    CObject::RestartRun();
    // Runs from the end so that removing a clone shifts only items already handled.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        // Restarting an item may shrink the array further. With five items, if handling index 4
        // leaves two, indexes 3 and 2 are skipped and the loop goes on at 1.
        if (i >= Count()) continue;
        CUnit* item = ItemAt(i);
        if (!item->IsObject()) continue;
        CObject* object = static_cast<CObject*>(item);
        if (object->IsRuntimeClone())
            RemovePos(i, false, nullptr);
        else
            object->RestartRun();
    }
}

void CObject::EndRun() {
    // The variables of elements declared for the run are emptied, so the next run can declare them
    // again.
    if (!RunVariablesNeedClearing()) return;
    // Clearing the first holder can leave nothing more to clear, and the check above would then
    // stop the levels below. A depth above zero makes it answer true until the walk is over.
    ++g_endRunDepth;
    ClearRunVariables(this);
    for (int32_t i = 0; i < PropertyCount(); ++i) {
        if (!(PropertyFlags(i) & kPropBackLink)) continue;
        CUnit* value = VisitedPropertyValue(i);
        if (value->IsObject()) static_cast<CObject*>(value)->EndRun();
    }
    --g_endRunDepth;
}

void CArray::EndRun() {
    if (!RunVariablesNeedClearing()) return;
    // Raised before the items are visited, so the CObject::EndRun call below passes its own check
    // even if the items cleared the last variable.
    ++g_endRunDepth;
    ForEachObjectItem(this, [](CObject* item) { item->EndRun(); });
    CObject::EndRun();
    --g_endRunDepth;
}

// Children stop before their parent. A false stopSelf spares only the object the call started on,
// since everything below it is passed true.
void CObject::StopRun(bool stopSelf) {
    ForEachSavedChild(this, [](CObject* child) { child->StopRun(true); });
    if (stopSelf) Stop();
}

void CArray::StopRun(bool stopSelf) {
    ForEachObjectItem(this, [](CObject* item) { item->StopRun(true); });
    CObject::StopRun(stopSelf);
}

// Works from the deepest level up and leaves the starting object's own enable state alone.
void CObject::DisableSprites() {
    ForEachSavedChild(this, [](CObject* child) {
        child->DisableSprites();
        if (child->IsSprite()) child->SetEnableSprite(false);
    });
}

void CArray::DisableSprites() {
    ForEachObjectItem(this, [](CObject* item) {
        item->DisableSprites();
        if (item->IsSprite()) item->SetEnableSprite(false);
    });
    CObject::DisableSprites();
}

// ---- updating ----

void CObject::Update(uint32_t flags) {
    if (!(flags & kUpdateChildren)) return;
    ForEachSavedChild(this, [flags](CObject* child) {
        if (child->IsVisible()) child->Update(flags);
    });
}

void CArray::Update(uint32_t flags) {
    CObject::Update(flags);
    if (!(flags & kUpdateChildren)) return;
    // With frames on, only the current frame is updated, and without the visibility test the other
    // items get; with no current frame, no item is.
    if (FramesOn()) {
        CUnit* frame = CurrentFrameItem();
        if (frame != nullptr && frame->IsObject()) static_cast<CObject*>(frame)->Update(flags);
        return;
    }
    ForEachObjectItem(this, [flags](CObject* item) {
        if (item->IsVisible()) item->Update(flags);
    });
}
