// ColorTransform: per channel a multiplier (255 stands for 1.0) and an offset. Not pooled: deleted
// when its count reaches 0.
#pragma once

#include <cstdint>

#include "values/value_class_members.h"
#include "values/value_units.h"

class CObject;

class CColorTransform : public CDeletedAtZeroUnit {
public:
    int32_t redOffset = 0;
    int32_t greenOffset = 0;
    int32_t blueOffset = 0;
    int32_t alphaOffset = 0;
    int32_t redMultiplier = 255;
    int32_t greenMultiplier = 255;
    int32_t blueMultiplier = 255;
    int32_t alphaMultiplier = 255;

    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override { SetIdentity(); }

    // Offsets 0, multipliers 255.
    void SetIdentity();
    bool IsNotIdentity() const;
    // Applying the transform to a colour channel 0..255 cannot leave that range.
    bool StaysInByteRange() const;
};

// A new identity ColorTransform with count 0.
CColorTransform* NewColorTransformUnit();

// The colour part of a transform from the number settings of a colour-transform feature (brightness,
// redoff, greenoff, blueoff, contrast, redmul, greenmul, bluemul, tintmul and the ColorValue tintcol);
// the alpha offset and multiplier are left as they are.
void ColorTransformFromSettings(CObject* feature, CColorTransform& transform);
