// The transform value an element's "transform" property holds: the element's Matrix and ColorTransform,
// both reached by scripts as the units themselves (element.transform.matrix.tx = 10 changes the
// element's matrix). It answers the root class name "Unit" and is deleted, with its two values, when
// its last reference goes.
#pragma once

#include "object/unit.h"

class CMatrix;
class CColorTransform;

class CTransformUnit : public CUnit {
public:
    // Holds an identity matrix and a neutral colour transform, each made when first asked for.
    CTransformUnit();
    ~CTransformUnit() override;

    const CUnitClass& Class() const override;
    // A transform holding clones (with the same flags) of this one's matrix and colour transform.
    CUnit* Clone(uint32_t flags) override;
    const char* AsText(CScriptContext*) override { return ""; }
    // "matrix" and "colorTransform" give the held units; other names as the root answers them.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    // "matrix" takes a Matrix and "colorTransform" a ColorTransform; a value of another class is
    // reported and changes nothing, as does any other name.
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;

    CMatrix* GetMatrix() const { return matrix_ != nullptr ? matrix_ : MakeMatrix(); }
    CColorTransform* GetColorTransform() const {
        return colorTransform_ != nullptr ? colorTransform_ : MakeColorTransform();
    }
    // Holds the unit itself (not a copy), releasing the one held before.
    void SetMatrix(CMatrix* matrix);
    void SetColorTransform(CColorTransform* colorTransform);

private:
    CMatrix* MakeMatrix() const;
    CColorTransform* MakeColorTransform() const;

    // Null until first asked for.
    mutable CMatrix* matrix_ = nullptr;
    mutable CColorTransform* colorTransform_ = nullptr;
};

// A new transform (count 0).
CTransformUnit* NewTransformUnit();
