// The call record a script-method handler receives: the calling context, the evaluated arguments and
// the name being called, with typed accessors that every handler uses.
#pragma once

#include <cstdint>

#include "values/collection_unit.h"

class CUnit;
class CScriptContext;

class CMethodCall {
public:
    explicit CMethodCall(CScriptContext* context);
    virtual ~CMethodCall();
    CMethodCall(const CMethodCall&) = delete;
    CMethodCall& operator=(const CMethodCall&) = delete;

    CScriptContext* ctx;
    CCollectionUnit arguments;   // each argument held with a reference
    const char* methodName;      // set by the dispatcher just before the handler runs

    int32_t ArgCount() const;
    CUnit* Arg(int32_t i) const;
    // Appends an argument, taking a reference on it.
    void AddArgument(CUnit* unit);
    // Takes argument i out of the list; it stays alive until the end of the statement.
    CUnit* TakeArgument(int32_t i);

    bool ArgBoolean(int32_t i) const;
    const char* ArgText(int32_t i) const;
    double ArgNumber(int32_t i) const;
    int32_t ArgInteger(int32_t i) const;
    uint32_t ArgUnsigned(int32_t i) const;

    bool ArgBooleanOr(int32_t i, bool fallback) const;
    const char* ArgTextOr(int32_t i, const char* fallback) const;
    double ArgNumberOr(int32_t i, double fallback) const;
    int32_t ArgIntegerOr(int32_t i, int32_t fallback) const;
    uint32_t ArgUnsignedOr(int32_t i, uint32_t fallback) const;

    CUnit* ArgOfType(int32_t i, int32_t typeId) const;
    CUnit* ArgOfTypeOrDefault(int32_t i, int32_t typeId, CUnit* fallback) const;
    CUnit* ArgOfTypeOr(int32_t i, int32_t typeId, CUnit* fallback, bool& error) const;
    CUnit* ArgFunction(int32_t i) const;
    CUnit* ArgSprite(int32_t i) const;
    CUnit* ArgObject(int32_t i) const;

    bool CheckConstructorArgs(CUnit* cls, const char* className) const;
};
