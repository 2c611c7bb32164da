// What objects need of parts of the program that sit above them: the window framework and shell
// (idle and job lists, windows, window updates), the script engine (accessor functions) and the type
// registry (prototypes by type id). Those parts install their own functions; until then the defaults
// below stand in: no windows, no lists, functions without getter or setter. Prototypes come from the
// type registry, or for the scalar value classes from a stand-in while the registry is empty.
#pragma once

#include <cstdint>

#include "object/object_forward.h"

struct CObjectHooks {
    // Takes a dying object off the idle-object and pending-job lists and closes its content archive.
    void (*LeaveIdleLists)(CObject* object);
    // Destroys a window the object owns.
    void (*DestroyWindow)(void* window);
    // Queues updates of the windows that show the object or an object above it.
    void (*UpdateWindowsOfTree)(CObject* object, uint32_t flags);

    // Accessor properties hold a user-defined function with a getter and/or a setter.
    bool (*HasGetter)(CUnit* function);
    bool (*HasSetter)(CUnit* function);
    CUnit* (*RunGetter)(CUnit* function, CObject* self, CScriptContext* ctx);
    void (*RunSetter)(CUnit* function, CObject* self, CUnit* value, CScriptContext* ctx);
    // Forgets the object that owns a function held under a back-linked property.
    void (*ClearFunctionOwner)(CUnit* function);
    // Frees the static and global script variables kept for a dying project.
    void (*ForgetScriptVariables)(CObject* project);

    // The registry's prototype of a type id (never counted), or null.
    CUnit* (*FindPrototype)(int32_t typeId);
};

CObjectHooks& ObjectHooks();
// The class name of a type id as messages give it ("Unit" when no prototype is known).
const char* TypeIdClassName(int32_t typeId);
