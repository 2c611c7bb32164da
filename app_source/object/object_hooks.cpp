#include "object/object_hooks.h"

#include "object/type_registry.h"
#include "values/value_units.h"

namespace {

void NoIdleLists(CObject*) {}
void NoWindow(void*) {}
void NoWindowUpdate(CObject*, uint32_t) {}
bool NoAccessor(CUnit*) { return false; }
CUnit* NoGetter(CUnit*, CObject*, CScriptContext*) { return GetNullUnit(); }
void NoSetter(CUnit*, CObject*, CUnit*, CScriptContext*) {}
void NoOwner(CUnit*) {}
void NoScriptVariables(CObject*) {}

// The scalar value classes, made once and never counted: used before the registry exists.
CUnit* ScalarPrototype(int32_t typeId) {
    // Slots are indexed by the type id itself, so kTypeBoolean must stay below 8.
    static CUnit* prototypes[8] = {};
    if (typeId < kTypeNumber || typeId > kTypeBoolean) return nullptr;
    CUnit*& prototype = prototypes[typeId];
    if (prototype == nullptr) {
        switch (typeId) {
            case kTypeNumber: prototype = NewNumberUnit(0); break;
            case kTypeInteger: prototype = NewIntegerUnit(0); break;
            case kTypeUnsigned: prototype = NewUnsignedUnit(0); break;
            case kTypeString: prototype = NewStringUnit(); break;
            default: prototype = NewBooleanUnit(false); break;
        }
        SetNotCounted(prototype);
    }
    return prototype;
}

CUnit* RegisteredPrototype(int32_t typeId) {
    CUnit* prototype = FindPrototypeById(typeId, 0);
    return prototype != nullptr ? prototype : ScalarPrototype(typeId);
}

CObjectHooks g_hooks = {
    NoIdleLists, NoWindow, NoWindowUpdate, NoAccessor, NoAccessor, NoGetter, NoSetter, NoOwner, NoScriptVariables,
    RegisteredPrototype,
};

}  // namespace

CObjectHooks& ObjectHooks() { return g_hooks; }

const char* TypeIdClassName(int32_t typeId) {
    // Asks through the hook, so a replaced FindPrototype also decides these names.
    CUnit* prototype = g_hooks.FindPrototype(typeId);
    return prototype != nullptr ? prototype->GetClassName() : "Unit";
}
