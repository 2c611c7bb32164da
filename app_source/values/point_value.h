// Point: the two-dimensional point of the ActionScript library. Not pooled: deleted when its count
// reaches 0.
#pragma once

#include <cstdint>

#include "values/value_units.h"

class CPoint : public CDeletedAtZeroUnit {
public:
    double x = 0;
    double y = 0;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { x = y = 0; }
    const char* AsText(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    bool HasProperty(const char* name) const override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
};

// A new Point with count 0.
CPoint* NewPointUnit(double x, double y);
