// Point: the two-dimensional point of the ActionScript library. Not pooled: deleted when its count
// reaches 0.
#pragma once

#include <cstdint>

#include "values/value_class_members.h"
#include "values/value_units.h"

class CPoint : public TPlanarValue<CDeletedAtZeroUnit> {
public:
    VALUE_CLASS_SCRIPT_MEMBERS;
    const char* AsText(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
};

// A new Point with count 0.
CPoint* NewPointUnit(double x, double y);
