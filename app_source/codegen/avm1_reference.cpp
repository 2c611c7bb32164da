// References to AVM1 records: variables, properties with their ActionScript 2 names and scaled
// percentages, globals, items, child elements, calls of methods, functions and built-ins, and the
// _root path of an element named by a script.
#include <cstring>

#include "codegen/avm1_compiler.h"
#include "codegen/avm1_internal.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_ids.h"
#include "script/action_script.h"
#include "script/result_unit.h"
#include "object/unit_messages.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "values/collection_unit.h"

namespace {

Avm1InstancePathQuery g_instancePath = nullptr;

const char* const kPropertyNames[][2] = {
    {"x", "_x"},           {"y", "_y"},           {"rotation", "_rotation"}, {"_alpha_", "alpha"},
    {"visible", "_visible"}, {"width", "_width"},   {"height", "_height"},     {"mouseX", "_xmouse"},
    {"mouseY", "_ymouse"}, {"current_frame", "_currentframe"}, {"parent", "_parent"}, {"root", "_root"},
};

// The AS2 percentage property of a scaled script name, else null.
const char* ScaledName(const char* name) {
    if (name[0] != 's' && name[0] != 'a') return nullptr;
    if (strcmp(name, "scaleX") == 0) return "_xscale";
    if (strcmp(name, "scaleY") == 0) return "_yscale";
    if (strcmp(name, "alpha") == 0) return "_alpha";
    return nullptr;
}

// The register of a name in the current function, 0 when it has none.
int32_t RegisterOf(Avm1Compiler& c, const char* name) {
    if (c.thisRegister != 0 && strcmp(name, "this") == 0) return c.thisRegister;
    if (!c.registers) return 0;
    int32_t slot = c.script->FindLocal(name);
    return slot > 0 ? slot : 0;
}

bool IsMember(Avm1Compiler& c, const char* name) {
    return c.members && c.thisRegister != 0 && c.members->count(name) > 0;
}

bool Target(CResultUnit* r) { return r->useCode == 1; }

// Whether the object of a property is an element whatever the script does: an element named by the
// script, the script's own holder or a child element. Anything else (a variable, an item, a call's
// result, this in a function) may hold a plain object as well.
bool IsKnownElement(CUnit* object) {
    if (object->IsResultUnit()) return static_cast<CResultUnit*>(object)->kind == kResultChild;
    return !IsLiteralValue(object) && !object->IsExpression() && object->GetTypeId() != kTypeFunctionUnit &&
           (object->IsActionScript() || object->IsObject());
}

// The records of one way of reading or targeting a property under the given AS2 name.
void EmitPropertyAccess(const char* as2Name, bool scaled, bool target, ActionList& out) {
    out.Add(PushText(as2Name));
    if (target) {
        if (scaled) out.Add(PushInt(100));
        return;
    }
    out.Add(Code(kActGetMember));
    if (scaled) {
        out.Add(PushInt(100));
        out.Add(Code(kActDivide));
    }
}

// The object is on the stack and may be an element or a plain object: an element (which has a _x)
// takes the AS2 display property, a plain object keeps the script's name and value. In target mode
// both leave the name (kind 3), and for a scaled name the factor of the stored value (kind 9).
void EmitChosenProperty(const char* name, const char* as2Name, bool scaled, bool target, ActionList& out) {
    out.Add(Code(kActPushDuplicate));
    out.Add(PushText("_x"));
    out.Add(Code(kActGetMember));
    out.Add(PushUndefined());
    out.Add(Code(kActStrictEquals));
    ActionList element, plain;
    EmitPropertyAccess(as2Name, scaled, target, element);
    EmitPropertyAccess(name, false, target, plain);
    if (target && scaled) plain.Add(PushInt(1));
    CSwfActionJump* jump = new CSwfActionJump(SumActionSizes(plain, 0, -1));
    out.Add(new CSwfActionIf(SumActionSizes(element, 0, -1) + jump->GetSize()));
    out.TakeAll(element);
    out.Add(jump);
    out.TakeAll(plain);
}

int32_t LowerProperty(Avm1Compiler& c, CResultUnit* r, ActionList& out) {
    const char* name = r->name.data;
    const char* scaled = ScaledName(name);
    if (r->base) {
        const char* mapped = scaled ? scaled : MapAs2PropertyName(r->base, name);
        EmitObject(c, r->base, out, nullptr);
        // Only the display properties (AS2 names starting with "_") depend on what the object is.
        if (mapped[0] == '_' && strcmp(mapped, name) != 0 && !IsKnownElement(r->base)) {
            EmitChosenProperty(name, mapped, scaled != nullptr, Target(r), out);
            return Target(r) ? (scaled ? 9 : 3) : 0;
        }
        if (Target(r)) {
            out.Add(PushText(mapped));
            return scaled ? 8 : 3;
        }
        out.Add(PushText(mapped));
        out.Add(Code(kActGetMember));
        if (scaled) {
            out.Add(PushInt(100));
            out.Add(Code(kActDivide));
        }
        return 0;
    }
    int32_t reg = RegisterOf(c, name);
    if (Target(r)) {
        if (reg > 0) {
            c.pendingStores.push_back(reg);
            return 1;
        }
        if (IsMember(c, name)) {
            out.Add(MakeSwfActionPushRegister(c.thisRegister));
            out.Add(PushText(name));
            return 3;
        }
        if (scaled) {
            out.Add(PushText(scaled));
            return 7;
        }
        out.Add(PushText(MapAs2PropertyName(nullptr, name)));
        return 2;
    }
    if (reg > 0) {
        out.Add(MakeSwfActionPushRegister(reg));
    } else if (IsMember(c, name)) {
        out.Add(MakeSwfActionPushRegister(c.thisRegister));
        out.Add(PushText(name));
        out.Add(Code(kActGetMember));
    } else if (scaled) {
        out.Add(PushText(scaled));
        out.Add(Code(kActGetVariable));
        out.Add(PushInt(100));
        out.Add(Code(kActDivide));
    } else if (strcmp(name, "Capabilities") == 0) {
        out.Add(PushText("System"));
        out.Add(Code(kActGetVariable));
        out.Add(PushText("capabilities"));
        out.Add(Code(kActGetMember));
    } else {
        out.Add(PushText(MapAs2PropertyName(nullptr, name)));
        out.Add(Code(kActGetVariable));
    }
    return 0;
}

// Leaves the call's value when it is wanted, drops it when it is not.
void FinishCall(ActionList& out, bool discard) {
    if (discard) out.Add(Code(kActPop));
}

void LowerFunctionCall(Avm1Compiler& c, CResultUnit* r, ActionList& out, bool discard) {
    const char* name = r->name.data;
    CompileBoundList(c, out, r->arguments);
    out.Add(PushInt(r->argumentCount));
    int32_t reg = RegisterOf(c, name);
    if (reg > 0) {
        // A function held in a register is called as the value itself: CallMethod with no name.
        out.Add(MakeSwfActionPushRegister(reg));
        out.Add(PushUndefined());
        out.Add(Code(kActCallMethod));
    } else if (IsGlobalVariable(c.owner, name, c.ctx)) {
        out.Add(PushText("_global"));
        out.Add(Code(kActGetVariable));
        out.Add(PushText(name));
        out.Add(Code(kActCallMethod));
    } else if (IsMember(c, name)) {
        out.Add(MakeSwfActionPushRegister(c.thisRegister));
        out.Add(PushText(name));
        out.Add(Code(kActCallMethod));
    } else {
        out.Add(PushText(name));
        out.Add(Code(kActCallFunction));
    }
    FinishCall(out, discard);
}

void LowerMethodCall(Avm1Compiler& c, CResultUnit* r, ActionList& out, bool discard) {
    if (!r->base) {
        LowerFunctionCall(c, r, out, discard);
        return;
    }
    bool mouse = r->base->IsResultUnit() && static_cast<CResultUnit*>(r->base)->name == "Mouse";
    if (!mouse && EmitMethodTemplate(c, r, out, discard)) return;
    const char* name = r->name.data;
    if (strcmp(name, "hitTestObject") == 0 || strcmp(name, "collideRect") == 0) name = "hitTest";
    else if (strcmp(name, "restart") == 0) name = "reset";
    else if (strcmp(name, "erase") == 0) name = "clear";
    CompileBoundList(c, out, r->arguments);
    out.Add(PushInt(r->argumentCount));
    EmitObject(c, r->base, out, name);
    out.Add(PushText(name));
    out.Add(Code(kActCallMethod));
    FinishCall(out, discard);
}

}  // namespace

void SetAvm1InstancePathQuery(Avm1InstancePathQuery query) { g_instancePath = query; }

const char* MapAs2PropertyName(CUnit* object, const char* name) {
    if (object && object->IsResultUnit() && static_cast<CResultUnit*>(object)->name == "stage") return name;
    // Most names are none of the rows: their first byte passes over a row without comparing.
    for (const auto& row : kPropertyNames)
        if (row[0][0] == name[0] && strcmp(row[0], name) == 0) return row[1];
    return name;
}

bool EmitElementReference(Avm1Compiler& c, CObject* element, ActionList& out, const char* functionName) {
    if (element->IsA(kTypeScriptElement)) {
        CObject* movie = element->GetSpriteObject();
        if (movie && movie != element) element = movie;
    }
    std::vector<std::string> path;
    bool root = element->IsA(kTypeMovie);
    if (!root && !(g_instancePath && g_instancePath(element, path) && !path.empty())) {
        if (element->IsActionScript() && functionName)
            ReportUnitError(c.ctx, "The function '%s()' is not available for Flash export", functionName);
        else
            ReportUnitError(c.ctx, "The javascript function 'element (\"%s\")' can only be used for elements with properties",
                            element->GetName());
        return false;
    }
    out.Add(PushText("_root"));
    out.Add(Code(kActGetVariable));
    for (const std::string& part : path) {
        out.Add(PushText(part.c_str()));
        out.Add(Code(kActGetMember));
    }
    return true;
}

void EmitObject(Avm1Compiler& c, CUnit* object, ActionList& out, const char* functionName) {
    if (object->IsResultUnit()) {
        CResultUnit* r = static_cast<CResultUnit*>(object);
        int32_t saved = r->useCode;
        r->useCode = 0;
        LowerExpressionForAvm1(c, r, out, false);
        r->useCode = saved;
    } else if (IsLiteralValue(object)) {
        EmitLiteralValue(object, out);
    } else if (object->IsExpression() || object->GetTypeId() == kTypeFunctionUnit) {
        // new C(), a literal or a function value as the object: compiled as a one-item expression.
        CCollectionUnit* one = NewCollectionUnit();
        AddReference(one);
        one->Push(object);
        CompileBoundList(c, out, *one);
        ReleaseReference(one);
    } else if (object->IsActionScript()) {
        out.Add(PushText("this"));
        out.Add(Code(kActGetVariable));
    } else if (object->IsObject()) {
        // An element that cannot be named still leaves one value, so the stack stays as it was.
        if (!EmitElementReference(c, static_cast<CObject*>(object), out, functionName)) out.Add(PushUndefined());
    } else {
        out.Add(PushUndefined());
    }
}

int32_t LowerExpressionForAvm1(Avm1Compiler& c, CResultUnit* r, ActionList& out, bool discard) {
    switch (r->kind) {
        case kResultProperty: {
            int32_t kind = LowerProperty(c, r, out);
            if (discard && !Target(r)) out.Add(Code(kActPop));
            return kind;
        }
        case kResultCodeVariable:
        case kResultCodeThis:
            out.Add(c.thisRegister ? MakeSwfActionPushRegister(c.thisRegister) : PushText("this"));
            if (!c.thisRegister) out.Add(Code(kActGetVariable));
            if (discard) out.Add(Code(kActPop));
            return 0;
        case kResultGlobal:
            out.Add(PushText("_global"));
            out.Add(Code(kActGetVariable));
            out.Add(PushText(r->name.data));
            if (Target(r)) return 3;
            out.Add(Code(kActGetMember));
            if (discard) out.Add(Code(kActPop));
            return 0;
        case kResultMethodCall:
            LowerMethodCall(c, r, out, discard);
            return 0;
        case kResultItem:
            if (r->base) EmitObject(c, r->base, out, nullptr);
            else out.Add(PushUndefined());
            CompileBoundList(c, out, r->arguments);
            if (Target(r)) return 3;
            out.Add(Code(kActGetMember));
            if (discard) out.Add(Code(kActPop));
            return 0;
        case kResultChild: {
            CObject* owner = c.owner;
            CObject* found = owner ? owner->FindUniqueElement(r->name.data, "child", "Element", c.ctx) : nullptr;
            if (!found) {
                if (!Target(r) && !discard) out.Add(PushUndefined());
                return 0;
            }
            if (r->base) EmitObject(c, r->base, out, nullptr);
            else out.Add(PushUndefined());
            out.Add(PushText(found->GetName()));
            if (Target(r)) return 3;
            out.Add(Code(kActGetMember));
            if (discard) out.Add(Code(kActPop));
            return 0;
        }
        case kResultBuiltin:
            CompileBoundList(c, out, r->arguments);
            EmitBuiltinAvm1(c, r, out, discard);
            return 0;
        case kResultSuperMethod:
        case kResultSuperConstructor:
        case kResultSuperAccessor:
            ReportUnitError(c.ctx, "'super' is not available in the Flash 8 export");
            if (!Target(r) && !discard) out.Add(PushUndefined());
            return 0;
        default:
            // Nothing this export can express: the value is undefined, so the stack stays balanced.
            if (!Target(r) && !discard) out.Add(PushUndefined());
            return 0;
    }
}

bool EmitAvm1ElementReference(CObject* element, CSwfRecordList& actions, const char* functionName,
                              CScriptContext* ctx) {
    if (element == nullptr) return false;
    Avm1Compiler c;
    c.ctx = ctx;
    ActionList out;
    if (!EmitElementReference(c, element, out, functionName)) return false;
    out.MoveTo(actions);
    return true;
}
