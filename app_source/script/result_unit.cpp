/*
 * Turns the references in bound expressions into current values and stores new values through
 * them. Resolving works from the inside out: ResolveBase first resolves the base, which may be
 * another reference, and ResolveOn then picks the lookup by kind; Assign finds its base the same
 * way. The conversion methods borrow the resolved value through WithValue. Calls collect their
 * arguments in FillCall and leave through the built-in runner or the script call hooks, which have
 * to be installed first, since a call without them gives null. Units come from a pool, so the
 * factories fill in a unit and Reset must undo every trace of its last use.
 */
#include "script/result_unit.h"
#include "script/script_class.h"

#include "object/array.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "script/work_lists.h"
#include "values/value_units.h"

namespace {

const CUnitClass kResultUnitClass = {
    kTypeResultUnit, "ResultUnit", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapResultUnit | kCapExpressionPart,
    kDefaultDisplayColor, nullptr, nullptr,
};

// Shared by all references and empty until SetBuiltinRunner is called, so Resolve tests it before
// each built-in call.
BuiltinRunner g_builtinRunner = nullptr;
// Every hook starts as a null pointer, and each use below tests its own hook first, so a partly
// filled set is fine.
ScriptCallHooks g_hooks;

// The shared null value of scripts. It is a real unit, not a null pointer, so ResolveBase has to
// test for both.
CUnit* Null() { return GetNullUnit(); }


}  // namespace

void SetBuiltinRunner(BuiltinRunner runner) { g_builtinRunner = runner; }
BuiltinRunner GetBuiltinRunner() { return g_builtinRunner; }
void SetScriptCallHooks(const ScriptCallHooks& hooks) { g_hooks = hooks; }

// The argument list is a member and lives exactly as long as this unit, so it is taken out of
// reference counting.
CResultUnit::CResultUnit() { SetNotCounted(&arguments); }

// Lets go of the base reference; the other members clean up after themselves.
CResultUnit::~CResultUnit() { Reset(); }

const CUnitClass& CResultUnit::Class() const { return kResultUnitClass; }

// NewResultUnit sets only kind, slot, name and base on a pooled unit. The use code, the argument
// count, the arguments and the description must therefore be back at their defaults from here, or
// the next reference would start with old arguments.
void CResultUnit::Reset() {
    kind = kResultNone;
    useCode = 0;
    argumentCount = 0;
    slot = -1;
    name.AssignBytes(0, nullptr);  // a pooled reference keeps its name's block for the next name
    description.Empty();
    arguments.Clear();
    if (base) {
        // The field is cleared before the release, so that nothing the release sets off can find
        // the old base here or release it a second time.
        CUnit* old = base;
        base = nullptr;
        ReleaseReference(old);
    }
}

// Copies the chain of references but not what it stands on: for a.b.c the nodes for b and c are
// new, while the object or script at the root is shared and gets one more reference. The argument
// expressions are shared as well; only the list that holds them is new.
CUnit* CResultUnit::Clone(uint32_t flags) {
    CUnit* baseCopy = base;
    if (base && base->IsResultUnit()) baseCopy = base->Clone(flags);
    CResultUnit* copy = NewResultUnit(kind, baseCopy, name.data, slot);
    copy->useCode = useCode;
    copy->argumentCount = argumentCount;
    copy->description = description;
    for (int32_t i = 0; i < arguments.Count(); ++i) copy->arguments.Push(arguments.At(i));
    return copy;
}

// Takes a reference on the base, which Reset gives back. Base and name may both be null, as the
// factories below show.
CResultUnit* NewResultUnit(int32_t kind, CUnit* base, const char* name, int32_t slot) {
    CUnit* pooled = TakePooledUnit(kTypeResultUnit);
    CResultUnit* unit = pooled ? static_cast<CResultUnit*>(pooled) : new CResultUnit();
    unit->kind = kind;
    unit->slot = slot;
    unit->name = name;
    unit->base = base;
    if (base) AddReference(base);
    return unit;
}

// The script unit itself is the base and the slot number picks the variable, so resolving needs no
// lookup by name.
CResultUnit* NewLocalReference(CActionScript* script, int32_t slot) {
    return NewResultUnit(kResultLocal, script, nullptr, slot);
}

CResultUnit* NewNamedReference(int32_t kind, CUnit* base, const char* name) {
    return NewResultUnit(kind, base, name, -1);
}

// The slot field carries the built-in number here. There is no base, which is why Resolve handles
// this kind before it asks for one.
CResultUnit* NewBuiltinReference(const char* name, int32_t builtinNumber) {
    return NewResultUnit(kResultBuiltin, nullptr, name, builtinNumber);
}

// For kinds that need neither name nor slot. A method call made this way has an empty name, which
// ResolveOn takes to mean that the base is itself the function to call.
CResultUnit* NewBaseReference(int32_t kind, CUnit* base) { return NewResultUnit(kind, base, nullptr, -1); }

// Since Resolve falls back to the null unit, a null pointer comes out of here only when one went
// in.
CUnit* ResolveIfReference(CUnit* unit, CActionScript* script, CUnit* thisObject, CScriptContext* ctx) {
    if (unit && unit->IsResultUnit()) return static_cast<CResultUnit*>(unit)->Resolve(script, thisObject, ctx);
    return unit;
}

CUnit* CResultUnit::ResolveBase(CActionScript* script, CUnit* thisObject, CScriptContext* ctx) {
    if (!base) return nullptr;
    CUnit* value = ResolveIfReference(base, script, thisObject, ctx);
    if (!value || value == Null()) return nullptr;
    return value;
}

// Evaluates the bound argument expressions and moves the values into the call record. An empty
// list succeeds even without a script; otherwise a missing script or a failed evaluation gives
// false, and the callers then leave the call out.
bool CResultUnit::FillCall(CMethodCall& call, CActionScript* script, CUnit* thisObject, CScriptContext* ctx) {
    if (arguments.Count() == 0) return true;
    CWorkList values;
    bool ok = script && script->EvaluateBoundExpression(*values, arguments, thisObject, true, ctx);
    if (ok) MoveValuesToArguments(*values, call, script, thisObject, ctx);
    return ok;
}

// Script and this-object may be passed as null and are then taken from the context, which is how
// WithValue calls it.
CUnit* CResultUnit::Resolve(CActionScript* script, CUnit* thisObject, CScriptContext* ctx) {
    if (!script && ctx) script = ctx->script;
    if (!thisObject && ctx) thisObject = ctx->thisObject;
    CUnit* value = nullptr;
    switch (kind) {
        case kResultBuiltin: {
            HeldResult held;
            CMethodCall call(ctx);
            // When the arguments fail or no runner is installed the value stays a null pointer and
            // becomes the null unit below.
            if (FillCall(call, script, thisObject, ctx) && g_builtinRunner)
                value = held.Keep(g_builtinRunner(call, thisObject, slot, call.ArgCount(), ctx));
            break;
        }
        // Placeholders have no value at run time and come out as null.
        case kResultCodeVariable:
        case kResultCodeThis:
            break;
        default:
            if (CUnit* target = ResolveBase(script, thisObject, ctx))
                value = ResolveOn(target, script, thisObject, ctx);
            break;
    }
    if (!value) value = Null();
    // Once the holder of a call's result has let go, a fresh value may have no owner left. The
    // deferred list looks after it, so callers can use the value without releasing it themselves.
    DeferRelease(value);
    return value;
}

// The target comes from ResolveBase and is neither a null pointer nor the null unit. A null
// pointer returned here becomes the null unit in Resolve.
CUnit* CResultUnit::ResolveOn(CUnit* target, CActionScript* script, CUnit* thisObject, CScriptContext* ctx) {
    HeldResult held;
    switch (kind) {
        case kResultLocal:
            // Any other base means the reference was built wrongly, not that the script is at
            // fault, hence an internal error and no script message.
            if (!target->IsActionScript()) InternalError();
            return static_cast<CActionScript*>(target)->GetLocal(slot);
        case kResultProperty: {
            // A static variable hides a property of the same name. Assign tests in the same order,
            // so reading and writing reach the same storage.
            CUnit* found = GetStaticVariable(target, name.data, false, ctx);
            return found ? found : target->GetProperty(name.data, ctx);
        }
        case kResultStatic:
            return GetStaticVariable(target, name.data, true, ctx);
        case kResultGlobal: {
            if (!target->IsObject()) InternalError();
            CUnit* found = GetGlobalVariable(target, name.data, ctx);
            if (!found) ReportUnitError(ctx, "Global variable '%s' not available", name.data);
            return found;
        }
        case kResultAttribute:
            return target->GetAttribute(name.data, ctx);
        case kResultItem:
            // An index pair with nothing in it leaves no key to look up. Otherwise the last
            // expression in the list is the key.
            if (arguments.Count() == 0) return ScriptError("Array index out of bounds", ctx), nullptr;
            return target->GetMember(ResolveIfReference(arguments.Last(), script, thisObject, ctx), ctx);
        case kResultChild: {
            if (!target->IsArray()) InternalError();
            CArray* container = static_cast<CArray*>(target);
            // The first match wins and case is ignored: with children "Box" and "box", asking for
            // "BOX" gives "Box".
            for (int32_t i = 0; i < container->Count(); ++i)
                if (container->ItemAt(i)->NameEqualsNoCase(name.data)) return container->ItemAt(i);
            ReportUnitError(ctx, "%s is not a child element", name.data);
            return nullptr;
        }
        case kResultQuery:
            // The reference passes itself along because its argument list holds the query
            // condition.
            return target->Query(this, ctx);
        case kResultMethodCall: {
            CMethodCall call(ctx);
            if (!FillCall(call, script, thisObject, ctx)) return nullptr;
            // Without a name the base is the function to call (fs[1](2)).
            if (name.length == 0 && target->IsFunction())
                return g_hooks.callFunction ? held.Keep(g_hooks.callFunction(script, target, call, thisObject, ctx))
                                            : nullptr;
            // A script function kept in a local variable of that name is called on the base.
            int32_t local = script ? script->FindLocal(name.data) : -1;
            // Only slots above 0 are considered. A local that holds something other than a
            // function does not hide a method, so with a local size of 3, obj.size() still calls
            // the object's method. The function runs with the target as its this-object, whereas
            // the unnamed call above keeps the caller's.
            CUnit* function = local > 0 ? script->GetLocal(local) : nullptr;
            if (!function || !function->IsFunction()) return held.Keep(CallObjectMethod(target, name.data, call));
            return g_hooks.callFunction ? held.Keep(g_hooks.callFunction(script, function, call, target, ctx))
                                        : nullptr;
        }
        case kResultSuperMethod: {
            CMethodCall call(ctx);
            if (!FillCall(call, script, thisObject, ctx) || !g_hooks.callSuperMethod) return nullptr;
            return held.Keep(g_hooks.callSuperMethod(target, name.data, call, ctx));
        }
        // A constructor call has no value, so the expression gives null whether or not the
        // constructor ran.
        case kResultSuperConstructor: {
            CMethodCall call(ctx);
            if (FillCall(call, script, thisObject, ctx) && g_hooks.callBaseConstructor)
                g_hooks.callBaseConstructor(target, call, ctx);
            return nullptr;
        }
        case kResultSuperAccessor:
            // A getter has no arguments, so there is no call record here whose end could take the
            // result with it.
            return g_hooks.callSuperGetter ? g_hooks.callSuperGetter(target, name.data, ctx) : nullptr;
        default:
            return nullptr;
    }
}

// For a[i] = b the order is b, then a, then i. Kinds that cannot be stored to are sorted out
// before the base is resolved.
void CResultUnit::Assign(CUnit* value, CScriptContext* ctx) {
    CActionScript* script = ctx ? ctx->script : nullptr;
    CUnit* thisObject = ctx ? ctx->thisObject : nullptr;
    // This comes before the test of the kind, so calls on the right-hand side have already run
    // when an assignment is refused.
    value = ResolveIfReference(value, script, thisObject, ctx);
    switch (kind) {
        case kResultBuiltin:
        case kResultMethodCall:
        case kResultSuperMethod:
        case kResultSuperConstructor:
            ScriptError("Cannot assign a value to the result of a function", ctx);
            return;
        // Assignments to these kinds are dropped without a message.
        case kResultCodeVariable:
        case kResultCodeThis:
        case kResultChild:
        case kResultQuery:
        case kResultNone:
            return;
        default:
            break;
    }
    // With no base the assignment is dropped; a message can only have come from resolving the
    // base.
    CUnit* target = ResolveBase(script, thisObject, ctx);
    if (!target) return;
    switch (kind) {
        case kResultLocal:
            if (!target->IsActionScript()) InternalError();
            static_cast<CActionScript*>(target)->SetLocal(slot, value, ctx);
            break;
        case kResultSuperAccessor:
            if (g_hooks.callSuperSetter) {
                CMethodCall call(ctx);
                call.AddArgument(value);
                CUnit* result = g_hooks.callSuperSetter(target, name.data, call, ctx);
                // The setter's return value is of no use here, so it goes back to its pool unless
                // something holds it.
                if (result && result->refCount == 0) RecycleUnit(result);
            }
            break;
        case kResultProperty:
            // The same order as when reading: an existing static variable takes the value, and
            // only otherwise does the property.
            if (HasStaticVariable(target, name.data, ctx))
                SetStaticVariable(target, name.data, value, ctx);
            else
                target->SetProperty(name.data, value, 0x114000, ctx);
            break;
        case kResultGlobal:
            if (target->IsObject()) SetGlobalVariable(target, name.data, value, ctx);
            break;
        case kResultStatic:
            if (target->IsObject()) SetStaticVariable(target, name.data, value, ctx);
            break;
        case kResultAttribute:
            target->SetAttribute(name.data, value, ctx);
            break;
        case kResultItem:
            if (arguments.Count() > 0) {
                CUnit* key = ResolveIfReference(arguments.Last(), script, thisObject, ctx);
                target->SetMember(key, value, ctx);
            }
            break;
        default:
            break;
    }
}

// Built afresh in the description member, so the returned text is good only until the next
// Describe or Reset. Property x of a Box named b, holding a value of class Number, gives "{Box}
// 'b' . {Number} 'x'"; an item of it gives "{Box} 'b'{} [n]". The class in front is left out when
// the base is itself a reference, which is not resolved, so making a message does not run the
// base's calls.
const char* CResultUnit::Describe() {
    description.Empty();
    if (base && !base->IsResultUnit()) {
        description += "{";
        description += base->GetClassName();
        description += "} ";
    }
    if (base) {
        description += "'";
        description += base->GetName();
        description += "'";
    }
    if (kind == kResultLocal && base && base->IsActionScript()) {
        CUnit* value = static_cast<CActionScript*>(base)->GetLocal(slot);
        description += " . {";
        description += value ? value->GetClassName() : "";
        description += "} '";
        description += static_cast<CActionScript*>(base)->LocalName(slot);
        description += "'";
    } else if (kind == kResultProperty) {
        description += " . {";
        // HasProperty is asked first because FindProperty gives a negative index for a missing
        // name.
        CUnit* value =
            base && base->IsObject() && static_cast<CObject*>(base)->HasProperty(name.data)
                ? static_cast<CObject*>(base)->PropertyValue(static_cast<CObject*>(base)->FindProperty(name.data))
                : nullptr;
        description += value ? value->GetClassName() : "";
        description += "} '";
        description += name;
        description += "'";
    } else if (kind == kResultItem) {
        description += "{";
        description += "} [n]";
    }
    return description.data;
}

// The function runs before the value is recycled, so anything it takes from inside the value must
// be copied there, as AsText does. Its answer is kept in a variable, so it has to return
// something; the callers with nothing to say return 0.
template <typename F>
auto CResultUnit::WithValue(CScriptContext* ctx, F&& f) -> decltype(f(static_cast<CUnit*>(nullptr))) {
    CUnit* value = Resolve(nullptr, nullptr, ctx);
    auto answer = f(value);
    RecycleIfFree(value);
    return answer;
}

// Resolving is not a const operation, hence the cast. Without a context there is no script to
// evaluate arguments, so a call that has some counts as null here, while a local variable still
// resolves because its script is the base.
bool CResultUnit::IsDataValue() const {
    return const_cast<CResultUnit*>(this)->WithValue(nullptr, [](CUnit* v) { return v->IsDataValue(); });
}
// The lambdas need no null test: a reference that leads nowhere hands them the null unit, which is
// then converted like other values.
double CResultUnit::AsNumber(CScriptContext* ctx) {
    return WithValue(ctx, [ctx](CUnit* v) { return v->AsNumber(ctx); });
}
bool CResultUnit::AsBoolean(CScriptContext* ctx) {
    return WithValue(ctx, [ctx](CUnit* v) { return v->AsBoolean(ctx); });
}
// One buffer serves all references. The text is copied before its value is recycled, and the next
// AsText on whichever reference overwrites it, so a caller that needs two texts at once must copy
// the first.
const char* CResultUnit::AsText(CScriptContext* ctx) {
    static CString buffer;
    WithValue(ctx, [ctx](CUnit* v) {
        buffer = v->AsText(ctx);
        return 0;
    });
    return buffer.data;
}
int32_t CResultUnit::AsInteger(CScriptContext* ctx) {
    return WithValue(ctx, [ctx](CUnit* v) { return v->AsInteger(ctx); });
}
bool CResultUnit::TextEquals(const char* text, CScriptContext* ctx) {
    return WithValue(ctx, [ctx, text](CUnit* v) { return v->TextEquals(text, ctx); });
}
// Changes the resolved unit itself; nothing is assigned back through the reference afterwards.
void CResultUnit::AppendText(const char* text, CScriptContext* ctx) {
    WithValue(ctx, [ctx, text](CUnit* v) {
        v->AppendText(text, ctx);
        return 0;
    });
}
CUnit* CResultUnit::EnumHasNext(int32_t position, CScriptContext* ctx) {
    return WithValue(ctx, [ctx, position](CUnit* v) { return v->EnumHasNext(position, ctx); });
}
CUnit* CResultUnit::EnumValue(int32_t position, CScriptContext* ctx) {
    return WithValue(ctx, [ctx, position](CUnit* v) { return v->EnumValue(position, ctx); });
}
CUnit* CResultUnit::EnumPropertyName(int32_t position, CScriptContext* ctx) {
    return WithValue(ctx, [ctx, position](CUnit* v) { return v->EnumPropertyName(position, ctx); });
}

namespace {

// Assigns a value made for the assignment; it goes back to its pool when the target did not keep it.
void AssignFresh(CResultUnit* target, CUnit* unit, CScriptContext* ctx) {
    target->Assign(unit, ctx);
    RecycleIfFree(unit);
}

}  // namespace

// These four wrap the plain value in a unit and go through Assign, so its rules hold here too:
// assigning a number to a call's result still gives the message.
void CResultUnit::AssignNumber(double value, CScriptContext* ctx) { AssignFresh(this, NewNumberUnit(value), ctx); }
void CResultUnit::AssignBoolean(bool value, CScriptContext* ctx) { AssignFresh(this, NewBooleanUnit(value), ctx); }
void CResultUnit::AssignText(const char* text, CScriptContext* ctx) { AssignFresh(this, NewStringUnit(text), ctx); }
void CResultUnit::AssignInteger(int32_t value, CScriptContext* ctx) { AssignFresh(this, NewIntegerUnit(value), ctx); }
