// Result references: what the binder puts into a bound expression wherever a value is named rather
// than given (a local variable, a global or static variable, a property, an attribute, an array item,
// a child element, a query, or the result of a call). A reference is resolved to the current value
// when an operator needs it, and assignment stores a new value through it.
#pragma once

#include <cstdint>

#include "core/text_string.h"
#include "object/unit.h"
#include "values/collection_unit.h"

class CActionScript;
class CMethodCall;

// A call's result kept alive while the call record goes: a function may hand back one of its
// arguments, which only the record held. Declared before the record, so it lets go after it.
class HeldResult {
public:
    HeldResult() = default;
    ~HeldResult() {
        if (unit_) DropReference(unit_);
    }
    HeldResult(const HeldResult&) = delete;
    HeldResult& operator=(const HeldResult&) = delete;
    CUnit* Keep(CUnit* unit) {
        unit_ = unit;
        AddReference(unit);
        return unit;
    }

private:
    CUnit* unit_ = nullptr;
};

enum ResultKind : int32_t {
    kResultNone = 0,
    kResultLocal = 1,          // local variable slot of the current frame (base: the script unit)
    kResultGlobal = 2,         // global variable of the project (base: an object)
    kResultStatic = 3,         // static variable of an object
    kResultBuiltin = 4,        // built-in function call (slot: the built-in number)
    kResultProperty = 5,       // property (or static variable) of an object
    kResultCodeVariable = 6,   // code-generation variable placeholder
    kResultAttribute = 7,      // attribute of a value
    kResultCodeThis = 8,       // code-generation this placeholder
    kResultMethodCall = 9,     // method call on an object
    kResultItem = 10,          // array item (the index expression in the argument list)
    kResultChild = 11,         // child element by name
    kResultQuery = 12,         // query (filter) on a value
    kResultSuperMethod = 13,   // super method call
    kResultSuperConstructor = 14,
    kResultSuperAccessor = 15, // super getter (resolve) or super setter (assign)
};

class CResultUnit : public CUnit {
public:
    int32_t kind = kResultNone;
    int32_t useCode = 0;       // 1 assignment target, 6 a call whose result is not used
    int32_t argumentCount = 0;
    int32_t slot = -1;
    CString name;
    CString description;
    CCollectionUnit arguments;  // bound argument expressions, index expression or query condition
    CUnit* base = nullptr;      // held with a reference

    CResultUnit();
    ~CResultUnit() override;
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;

    // The current value (never missing: failures give null); it is also put on the deferred-release list.
    CUnit* Resolve(CActionScript* script, CUnit* thisObject, CScriptContext* ctx);
    // Stores the value through the reference.
    void Assign(CUnit* value, CScriptContext* ctx);
    // The text used in messages.
    const char* Describe();

    // Conversions and assignments forwarded to the value.
    bool IsDataValue() const override;
    double AsNumber(CScriptContext* ctx) override;
    bool AsBoolean(CScriptContext* ctx) override;
    const char* AsText(CScriptContext* ctx) override;
    int32_t AsInteger(CScriptContext* ctx) override;
    void AssignNumber(double value, CScriptContext* ctx) override;
    void AssignBoolean(bool value, CScriptContext* ctx) override;
    void AssignText(const char* text, CScriptContext* ctx) override;
    void AssignInteger(int32_t value, CScriptContext* ctx) override;
    void AppendText(const char* text, CScriptContext* ctx) override;
    bool TextEquals(const char* text, CScriptContext* ctx) override;
    CUnit* EnumHasNext(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumValue(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumPropertyName(int32_t position, CScriptContext* ctx) override;

private:
    CUnit* ResolveBase(CActionScript* script, CUnit* thisObject, CScriptContext* ctx);
    // The value the reference names on its resolved base, or null when there is none.
    CUnit* ResolveOn(CUnit* target, CActionScript* script, CUnit* thisObject, CScriptContext* ctx);
    bool FillCall(CMethodCall& call, CActionScript* script, CUnit* thisObject, CScriptContext* ctx);
    // Resolves with the context's script and object, then recycles the value when nobody holds it.
    template <typename F>
    auto WithValue(CScriptContext* ctx, F&& f) -> decltype(f(static_cast<CUnit*>(nullptr)));
};

// Factories, one per shape of reference; each takes a reference on the base.
CResultUnit* NewResultUnit(int32_t kind, CUnit* base, const char* name, int32_t slot);
CResultUnit* NewLocalReference(CActionScript* script, int32_t slot);
CResultUnit* NewNamedReference(int32_t kind, CUnit* base, const char* name);
CResultUnit* NewBuiltinReference(const char* name, int32_t builtinNumber);
CResultUnit* NewBaseReference(int32_t kind, CUnit* base);

// Resolves a unit that may be a reference (other units are returned as they are).
CUnit* ResolveIfReference(CUnit* unit, CActionScript* script, CUnit* thisObject, CScriptContext* ctx);

// Runs a built-in function; installed by the built-in function library. Without one, built-in calls
// give null.
using BuiltinRunner = CUnit* (*)(CMethodCall& call, CUnit* thisObject, int32_t builtinNumber, int32_t argumentCount,
                                 CScriptContext* ctx);
void SetBuiltinRunner(BuiltinRunner runner);
BuiltinRunner GetBuiltinRunner();

// Calls of script functions and of the super class of script-defined classes, installed by the parts
// that run them. A call without its hook gives null.
struct ScriptCallHooks {
    // A script function held in a local variable, called with the base as this-object.
    CUnit* (*callFunction)(CActionScript* script, CUnit* function, CMethodCall& call, CUnit* thisObject,
                           CScriptContext* ctx) = nullptr;
    CUnit* (*callSuperMethod)(CUnit* thisObject, const char* name, CMethodCall& call, CScriptContext* ctx) = nullptr;
    CUnit* (*callSuperGetter)(CUnit* thisObject, const char* name, CScriptContext* ctx) = nullptr;
    CUnit* (*callSuperSetter)(CUnit* thisObject, const char* name, CMethodCall& call, CScriptContext* ctx) = nullptr;
    void (*callBaseConstructor)(CUnit* thisObject, CMethodCall& call, CScriptContext* ctx) = nullptr;
};
void SetScriptCallHooks(const ScriptCallHooks& hooks);
