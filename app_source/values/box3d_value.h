// Box3D: the pooled axis-aligned 3D box that the 3D code reports for bounds and scripts test points
// against. The first corner is left, top, front; the second right, bottom, back.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "object/unit.h"

class CBox3D : public CUnit {
public:
    CBounds3D bounds = {0, 0, 0, 0, 0, 0};

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { bounds = {0, 0, 0, 0, 0, 0}; }
    const char* AsText(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    bool HasProperty(const char* name) const override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
};

// A Box3D holding a copy of the bounds, or all zero without them.
CBox3D* NewBox3DUnit(const CBounds3D* bounds = nullptr);
