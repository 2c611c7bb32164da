// Rectangle: the pooled axis-aligned rectangle of float bounds that scripts receive for element
// bounds and pass to drawing and hit tests.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "object/unit.h"

class CRectangle : public CUnit {
public:
    CRectF bounds;
    CRect integerBounds = {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

    CRectangle() { SetEmptyBounds(); }

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { SetEmptyBounds(); }
    const char* AsText(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    bool HasProperty(const char* name) const override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;

    // The empty value: left and top the largest float, right and bottom its negative, so that a
    // union with it gives the other rectangle.
    void SetEmptyBounds();
};

CRectangle* NewRectangleUnit();
CRectangle* NewRectangleUnitFromFloatRect(float left, float top, float right, float bottom);
CRectangle* NewRectangleUnitFromRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
