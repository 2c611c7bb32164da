/*
 * Gives script-method handlers typed access to the arguments of one call. Units are appended in
 * order and read by position. The plain readers convert through the argument's own methods with
 * the call's context and leave the index unchecked, while the forms with a fallback look at the
 * argument count first. Readers that demand a kind of unit return the argument itself, or report a
 * script error through the shared message buffer and return null, so a handler has to test the
 * result before using it.
 */
#include "object/method_call.h"

#include <cstdio>

#include "object/script_context.h"
#include "object/type_registry.h"
#include "object/unit.h"
#include "orvo_core_error/orvo_core_error.h"

CMethodCall::CMethodCall(CScriptContext* context) : ctx(context), methodName(nullptr) {}

// The context and the name are borrowed, so their pointers are only cleared; the argument list is
// emptied.
CMethodCall::~CMethodCall() {
    ctx = nullptr;
    methodName = nullptr;
    arguments.Clear();
}

int32_t CMethodCall::ArgCount() const { return arguments.Count(); }
CUnit* CMethodCall::Arg(int32_t i) const { return arguments.At(i); }
void CMethodCall::AddArgument(CUnit* unit) { arguments.Push(unit); }
CUnit* CMethodCall::TakeArgument(int32_t i) { return arguments.TakeAt(i); }

bool CMethodCall::ArgBoolean(int32_t i) const { return Arg(i)->AsBoolean(ctx); }
const char* CMethodCall::ArgText(int32_t i) const { return Arg(i)->AsText(ctx); }
double CMethodCall::ArgNumber(int32_t i) const { return Arg(i)->AsNumber(ctx); }
int32_t CMethodCall::ArgInteger(int32_t i) const { return Arg(i)->AsInteger(ctx); }
uint32_t CMethodCall::ArgUnsigned(int32_t i) const { return Arg(i)->AsUnsigned(ctx); }

// The fallback stands in for a missing argument only. An undefined value that was passed
// explicitly is still converted.
bool CMethodCall::ArgBooleanOr(int32_t i, bool fallback) const {
    return i < ArgCount() ? ArgBoolean(i) : fallback;
}
const char* CMethodCall::ArgTextOr(int32_t i, const char* fallback) const {
    return i < ArgCount() ? ArgText(i) : fallback;
}
double CMethodCall::ArgNumberOr(int32_t i, double fallback) const {
    return i < ArgCount() ? ArgNumber(i) : fallback;
}
// With one argument given, index 0 is converted and index 1 yields the fallback.
int32_t CMethodCall::ArgIntegerOr(int32_t i, int32_t fallback) const {
    return i < ArgCount() ? ArgInteger(i) : fallback;
}
uint32_t CMethodCall::ArgUnsignedOr(int32_t i, uint32_t fallback) const {
    return i < ArgCount() ? ArgUnsigned(i) : fallback;
}

namespace {

// Returns null in every case so that callers can return its result directly. The index is printed
// as it is, so the first argument appears as number 0.
CUnit* RefuseArgument(CScriptContext* ctx, int32_t i, CUnit* arg, const char* what) {
    std::snprintf(MessageBuffer(), 1024, "Argument %d of type %s %s", i, arg->GetClassName(), what);
    ReportScriptError(MessageBuffer(), ctx);
    return nullptr;
}

CUnit* RefuseConversion(CScriptContext* ctx, int32_t i, CUnit* arg, int32_t typeId) {
    std::snprintf(MessageBuffer(), 1024, "Argument %d of type %s cannot be converted into a %s", i,
                  arg->GetClassName(), TypeNameFromId(typeId));
    ReportScriptError(MessageBuffer(), ctx);
    return nullptr;
}

}  // namespace

CUnit* CMethodCall::ArgOfType(int32_t i, int32_t typeId) const {
    CUnit* arg = Arg(i);
    if (arg->IsA(typeId))
        return arg;
    return RefuseConversion(ctx, i, arg, typeId);
}

CUnit* CMethodCall::ArgOfTypeOrDefault(int32_t i, int32_t typeId, CUnit* fallback) const {
    if (i >= ArgCount())
        return fallback;
    return ArgOfType(i, typeId);
}

// Treats null and undefined like a missing argument, which ArgOfTypeOrDefault does not. Because
// the fallback may itself be null, error is what tells a refusal apart; it is only ever set to
// true, so the caller must start it at false.
CUnit* CMethodCall::ArgOfTypeOr(int32_t i, int32_t typeId, CUnit* fallback, bool& error) const {
    if (i >= ArgCount())
        return fallback;
    CUnit* arg = Arg(i);
    if (arg->IsNullOrUndefined())
        return fallback;
    if (arg->IsA(typeId))
        return arg;
    error = true;
    return RefuseConversion(ctx, i, arg, typeId);
}

CUnit* CMethodCall::ArgFunction(int32_t i) const {
    CUnit* arg = Arg(i);
    return arg->IsFunction() ? arg : RefuseArgument(ctx, i, arg, "is not a user defined function");
}

CUnit* CMethodCall::ArgSprite(int32_t i) const {
    CUnit* arg = Arg(i);
    return arg->IsSprite() ? arg : RefuseArgument(ctx, i, arg, "cannot be converted into a sprite");
}

CUnit* CMethodCall::ArgObject(int32_t i) const {
    CUnit* arg = Arg(i);
    return arg->IsObject() ? arg : RefuseArgument(ctx, i, arg, "cannot be converted into an object");
}

// A maximum of -1 means no upper limit.
bool CMethodCall::CheckConstructorArgs(CUnit* cls, const char* className) const {
    int32_t minimum = 0, maximum = 0;
    cls->GetConstructorArgRange(minimum, maximum);
    int32_t n = ArgCount();
    if (n >= minimum && (maximum == -1 || n <= maximum))
        return true;
    // Names the bound that was missed: for a range of 1 to 3, no arguments report 1 expected and 5
    // report 3. Without an upper limit only the minimum can be missed, so -1 is not printed.
    std::snprintf(MessageBuffer(), 1024, "'%s' class constructor was given %d arguments when %d were expected.",
                  className, n, n < minimum ? minimum : maximum);
    ReportScriptError(MessageBuffer(), ctx);
    return false;
}
