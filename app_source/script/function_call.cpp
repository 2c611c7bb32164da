#include "script/function_call.h"

#include "object/array.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/memory.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/interpreter.h"
#include "script/name_intern.h"
#include "script/result_unit.h"
#include "script/script_report.h"
#include "values/value_units.h"

namespace {

int32_t g_depth = 0;
// Set when a call passed the recursion limit: every script call still open returns at once, and
// calls made while they unwind (a second call in the same expression, say) do not start, until the
// outermost call has returned. Without it each level would still make its other calls, and a
// function that calls itself twice would take 2^limit calls to give up.
bool g_breakingOut = false;

const char* CallKindName(int32_t mode) {
    switch (mode) {
        case kCallConstructor: return "Constructor";
        case kCallSuperMethod: return "Base class method";
        case kCallBaseConstructor: return "Base class constructor";
        default: return "Function";
    }
}

CUnit* ArgumentAt(CCollectionUnit* arguments, int32_t i, CActionScript* script, CUnit* thisObject,
                  CScriptContext* ctx) {
    return ResolveIfReference(arguments->At(i), script, thisObject, ctx);
}

// The parameter names interned once per function, so binding a parameter finds it by pointer.
const char* const* InternParameterNames(CFunctionUnit* function);

inline const char* const* InternedParameterNames(CFunctionUnit* function) {
    if (function->internedParameterNames.Count() == function->parameterNames.Count())
        return reinterpret_cast<const char* const*>(function->internedParameterNames.Pointers());
    return InternParameterNames(function);
}

const char* const* InternParameterNames(CFunctionUnit* function) {
    int32_t n = function->parameterNames.Count();
    function->internedParameterNames.Resize(0);
    uint32_t shape = 0;
    bool distinct = true;
    for (int32_t i = 0; i < n; ++i) {
        const char* name = InternScriptName(function->parameterNames.GetAt(i));
        for (int32_t k = 0; k < i; ++k)
            if (function->internedParameterNames.GetPointer(k) == name) distinct = false;
        function->internedParameterNames.PushPointer(const_cast<char*>(name));
        shape = NextFrameShape(shape, name);
    }
    function->parameterShape = shape;
    function->parametersDistinct = distinct ? 1 : 0;
    return reinterpret_cast<const char* const*>(function->internedParameterNames.Pointers());
}

// The call's result; a plain number goes to `plain` when the caller takes one (the result is then
// null), else it becomes a unit.
CUnit* Finish(CActionScript* script, ScriptItem* plain) {
    CUnit* result = script->result ? script->result : GetNullUnit();
    script->result = GetNullUnit();
    script->runState = kRunRunning;
    script->PopFrame(0);
    if (--g_depth == 0) g_breakingOut = false;
    if (script->hasPlainResult) {
        // Only a made runtime holds a plain result.
        const ScriptItem& plainResult = script->RuntimeIfMade()->plainResult;
        script->hasPlainResult = 0;
        if (plain) {
            *plain = plainResult;
            return nullptr;
        }
        result = BoxScalar(plainResult);
    }
    DropReference(result);
    DeferRelease(result);
    return result;
}

}  // namespace

int32_t ScriptCallDepth() { return g_depth; }

namespace {

// The arguments of a call kept in a list, references resolved as each parameter takes its value.
struct ListArguments {
    CCollectionUnit* list;
    CActionScript* script;
    CUnit* thisObject;
    CScriptContext* ctx;

    int32_t Count() const { return list->Count(); }
    bool Plain(int32_t, ScriptItem&) const { return false; }
    CUnit* Take(int32_t i) { return ArgumentAt(list, i, script, thisObject, ctx); }
    void Bound(CUnit*) {}
};

// The arguments of a call as values: a plain number becomes a unit for its parameter, which goes
// back to its pool when the parameter did not take it.
struct ItemArguments {
    const ScriptItem* items;
    int32_t count;
    bool made = false;

    int32_t Count() const { return count; }
    // A plain number a new untyped local takes as it is.
    bool Plain(int32_t i, ScriptItem& item) const {
        item = items[i];
        return item.IsScalar();
    }
    CUnit* Take(int32_t i) {
        const ScriptItem& item = items[i];
        made = item.IsScalar();
        return made ? BoxScalar(item) : item.unit;
    }
    void Bound(CUnit* value) {
        if (made && value->refCount == 0) RecycleUnit(value);
    }
};

// The body of every call: a frame, the parameters, the limits, the run and the result.
template <class Arguments>
CUnit* CallWith(CActionScript* script, CFunctionUnit* function, Arguments& arguments, CUnit* thisObject,
                CScriptContext* ctx, int32_t mode, ScriptItem* plain) {
    if (g_breakingOut) [[unlikely]]
        return GetNullUnit();
    DoWorkBeforeScript();
    int32_t given = arguments.Count();
    script->PushFrame(function);
    if (mode == kCallPlain) {
        // A function written at a script's top level belongs to the object that top level runs on.
        CUnit* scope = function->owner == script ? script->TopLevelThis() : function->owner;
        if (scope && scope != thisObject && !scope->IsScriptClass()) script->currentFrame->scopeObject = scope;
    }
    CUnit* body = nullptr;
    if (mode == kCallGetter || mode == kCallSuperGetter) {
        body = function->getterBody;
    } else if (mode == kCallSetter || mode == kCallSuperSetter) {
        body = function->setterBody;
        if (function->parameterNames.Count() != 1) InternalError();
        CUnit* value = given > 0 ? arguments.Take(0) : GetUndefinedUnit();
        script->SetLocalByName(function->parameterNames.GetAt(0), value, ctx);
        if (given > 0) arguments.Bound(value);
    } else {
        body = function->body;
        int32_t parameters = function->parameterNames.Count();
        int32_t optional = function->defaultValues.Count();
        bool hasRest = function->restName.length > 0;
        if (!hasRest || given < parameters) {
            if (given < parameters - optional || given > parameters) {
                if (optional == 0) {
                    if (parameters == 1)
                        ReportUnitError(ctx, "%s '%s' was given %d parameters when 1 was expected", CallKindName(mode),
                                     function->name.data, given);
                    else
                        ReportUnitError(ctx, "%s '%s' was given %d parameters when %d were expected", CallKindName(mode),
                                     function->name.data, given, parameters);
                } else {
                    ReportUnitError(ctx, "Function '%s' was given %d parameters when between %d and %d were expected",
                                 function->name.data, given, parameters - optional, parameters);
                }
                script->PopFrame(0);
                return GetNullUnit();
            }
        }
        // The rest parameter is always there, empty when no argument is left for it.
        CArray* rest = nullptr;
        if (hasRest) {
            rest = new CArray(false);
            script->SetLocalByName(function->restName.data, rest, ctx);
        }
        const char* const* names = InternedParameterNames(function);
        CLocalFrame* frame = script->currentFrame;
        if (!hasRest && given == parameters && function->parametersDistinct && frame->Count() == 0) {
            // Each parameter is a new untyped local of the fresh frame, as BindParameter makes it.
            for (int32_t i = 0; i < given; ++i) {
                ScriptItem plainValue;
                if (arguments.Plain(i, plainValue)) {
                    frame->AppendPlain(names[i], plainValue, false);
                    continue;
                }
                CUnit* value = arguments.Take(i);
                frame->AppendTaking(names[i], value, false);
                arguments.Bound(value);
            }
            frame->shape = function->parameterShape;
        } else {
            for (int32_t i = 0; i < parameters || i < given; ++i) {
                CUnit* value;
                if (i < given) {
                    value = arguments.Take(i);
                } else {
                    value = function->defaultValues.At(i - (parameters - optional));
                    if (value) value = value->Clone(58);
                }
                if (!value) value = GetUndefinedUnit();
                if (i < parameters) {
                    script->BindParameter(names[i], value, ctx);
                } else if (rest) {
                    rest->AddUnit(value, 0, 2);
                }
                if (i < given) arguments.Bound(value);
            }
        }
    }
    ++g_depth;
    if (g_depth > ctx->maxRecursions || NativeStackLeft() < kScriptStackReserve) {
        ReportUnitError(ctx, "Breaking out of possible infinite recursion after %d calls to function '%s'",
                     g_depth > ctx->maxRecursions ? ctx->maxRecursions : g_depth - 1, function->name.data);
        g_breakingOut = --g_depth > 0;
        script->PopFrame(0);
        return GetNullUnit();
    }
    if (!script->result) script->result = GetNullUnit();
    if (body && body->IsScriptUnit())
        ExecuteBlock(script, static_cast<CScriptUnit*>(body), 0, thisObject, 1, kEnclosingNone, nullptr, ctx);
    return Finish(script, plain);
}

}  // namespace

CUnit* CallFunction(CActionScript* script, CFunctionUnit* function, CCollectionUnit* arguments, CUnit* thisObject,
                    CScriptContext* ctx, int32_t mode) {
    CCollectionUnit empty;
    ListArguments list{arguments ? arguments : &empty, script, thisObject, ctx};
    return CallWith(script, function, list, thisObject, ctx, mode, nullptr);
}

CUnit* CallFunctionWithItems(CActionScript* script, CFunctionUnit* function, const ScriptItem* arguments,
                             int32_t count, CUnit* thisObject, CScriptContext* ctx, ScriptItem* plain) {
    ItemArguments items{arguments, count};
    return CallWith(script, function, items, thisObject, ctx, kCallPlain, plain);
}

CUnit* CallFunctionUnit(CFunctionUnit* function, CCollectionUnit* arguments, CScriptContext* ctx) {
    if (!function->script) return GetNullUnit();
    if (!ctx->script) ctx->script = function->script;
    CObject* owner = function->owner && function->owner->IsObject() ? static_cast<CObject*>(function->owner) : nullptr;
    if (!ctx->object) ctx->object = owner;
    return CallFunction(function->script, function, arguments, function->owner, ctx, kCallPlain);
}

CUnit* CallScriptFunctionByName(const char* name, CCollectionUnit* arguments, CObject* object, CScriptContext* ctx) {
    int32_t index = object ? object->FindProperty(name) : -1;
    CUnit* value = index >= 0 ? object->PropertyValue(index) : nullptr;
    if (value && value->IsFunction()) return CallFunctionUnit(static_cast<CFunctionUnit*>(value), arguments, ctx);
    ReportUnitError(ctx, "Function '%s' not found", name);
    return GetNullUnit();
}
