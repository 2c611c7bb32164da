// The Date class (type id 193): a pooled value holding one point in time as whole seconds since 1970,
// read and changed field by field in local time, with the C run time's text form.
#pragma once

#include <cstdint>

#include "object/unit.h"

class CDate : public CUnit {
public:
    // Seconds since 1970-01-01 00:00:00 UTC; kInvalidTime after a conversion that failed.
    int64_t time = 0;

    static constexpr int64_t kInvalidTime = INT64_MAX;

    const CUnitClass& Class() const override;
    // A fresh instance (flags 1, as the type registry makes one) holds the current time; any other copy
    // keeps this date.
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { time = 0; }
    // "Wed Jul  1 12:00:00 2008\n", or "" when the time has no local form; one buffer for all dates.
    const char* AsText(CScriptContext* ctx) override;
    // new Date(year, month, day, hours, minutes, seconds); with no argument the date stays as made.
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;

    void SetNow();
};

// A Date holding the current time (count 0, from the pool when one waits there).
CDate* NewDateUnit();
// Registers the Date rows on the prototype (the class descriptor calls it).
void RegisterDateMethods(CUnit* prototype);
