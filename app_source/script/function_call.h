// Script function calls: a fresh local frame, parameters bound by name, defaults and a rest array,
// and the recursion limit max_recursions, for plain calls, constructors, getters, setters and super
// calls alike (the mode picks the body and words the messages).
#pragma once

#include <cstdint>

#include "script/operators.h"

class CActionScript;
class CCollectionUnit;
class CFunctionUnit;
class CObject;
class CScriptContext;
class CUnit;

// Call modes.
enum : int32_t {
    kCallPlain = 0,
    kCallConstructor = 2,
    kCallGetter = 4,
    kCallSetter = 8,
    kCallSuperMethod = 16,
    kCallBaseConstructor = 32,
    kCallSuperGetter = 64,
    kCallSuperSetter = 128,
};

// Runs the function on its script unit (CActionScript::CallFunction). The result (null when nothing
// was returned or the call failed) lives until the statement ends.
CUnit* CallFunction(CActionScript* script, CFunctionUnit* function, CCollectionUnit* arguments, CUnit* thisObject,
                    CScriptContext* ctx, int32_t mode);
// A plain call of the function with argument values (plain numbers or units) in place of an argument
// list. When `plain` is given and the function returns a plain number, the number goes there and the
// result is null.
CUnit* CallFunctionWithItems(CActionScript* script, CFunctionUnit* function, const ScriptItem* arguments,
                             int32_t count, CUnit* thisObject, CScriptContext* ctx, ScriptItem* plain = nullptr);
// Calls the function with its owning object as this.
CUnit* CallFunctionUnit(CFunctionUnit* function, CCollectionUnit* arguments, CScriptContext* ctx);
// Calls the script function held in the object's property of that name ("Function '%s' not found").
CUnit* CallScriptFunctionByName(const char* name, CCollectionUnit* arguments, CObject* object, CScriptContext* ctx);

// The program-wide depth of active script function calls.
int32_t ScriptCallDepth();

// Bytes of native stack a script call keeps free below itself; a call that would leave less is
// refused like one beyond max_recursions.
constexpr long kScriptStackReserve = 256 * 1024;
