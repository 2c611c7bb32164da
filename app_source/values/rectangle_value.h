// Rectangle: the pooled axis-aligned rectangle of float bounds that scripts receive for element
// bounds and pass to drawing and hit tests.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "object/unit.h"
#include "values/value_class_members.h"

class CRectangle : public CUnit {
public:
    CRectF bounds;
    CRect integerBounds = {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

    CRectangle() { SetEmptyBounds(); }

    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override { SetEmptyBounds(); }
    const char* AsText(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    VALUE_CLASS_FILE_MEMBERS;

    // The empty value: left and top the largest float, right and bottom its negative, so that a
    // union with it gives the other rectangle.
    void SetEmptyBounds();
};

CRectangle* NewRectangleUnit();
CRectangle* NewRectangleUnitFromFloatRect(float left, float top, float right, float bottom);
CRectangle* NewRectangleUnitFromRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
