/*
 * Answers a script query about the installation through a one-row method table, and runs method
 * handlers directly, with an empty call where object or call is missing.
 */
#include "object/system_methods.h"

#include "core/process.h"
#include "object/method_call.h"
#include "values/value_units.h"

namespace {

CUnit* IsInternationalVersionMethod(CUnit*, CMethodCall&) {
    return NewBooleanUnit(IsInternationalVersion());
}

const MethodRow kSystemMethods[] = {
    {"isInternationalVersion", IsInternationalVersionMethod, 0, 0, "", -1},
};

}  // namespace

void RegisterSystemMethods(CUnit* applicationPrototype) {
    RegisterMethodTable(applicationPrototype, kSystemMethods);
}

CUnit* InvokeMethodHandler(CUnit* object, MethodHandler handler, CMethodCall* call) {
    if (!handler)
        return nullptr;
    if (object && call)
        return handler(object, *call);
    // A null object drops the call's arguments but keeps its context.
    CMethodCall none(call ? call->ctx : nullptr);
    return handler(object, none);
}
