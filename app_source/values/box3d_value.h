// Box3D: the pooled axis-aligned 3D box that the 3D code reports for bounds and scripts test points
// against. The first corner is left, top, front; the second right, bottom, back.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "object/unit.h"
#include "values/value_class_members.h"

class CBox3D : public CUnit {
public:
    CBounds3D bounds = {0, 0, 0, 0, 0, 0};

    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override { bounds = {0, 0, 0, 0, 0, 0}; }
    const char* AsText(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    VALUE_CLASS_FILE_MEMBERS;
};

// A Box3D holding a copy of the bounds, or all zero without them.
CBox3D* NewBox3DUnit(const CBounds3D* bounds = nullptr);
