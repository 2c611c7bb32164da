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

    // The matrix, handed to the caller, who may keep its address from now on.
    CMatrix* GetMatrix() const {
        if (!matrixHandedOut_) [[unlikely]]
            HandOutMatrix();
        return matrix_ != nullptr ? matrix_ : MakeMatrix();
    }
    // The matrix for the element whose transform this is, to build into or copy from: not handed out.
    CMatrix* HolderMatrix() const {
        if (lagHolder_ != nullptr) [[unlikely]]
            WriteLaggingMatrix();
        return matrix_ != nullptr ? matrix_ : MakeMatrix();
    }
    // Whether the matrix was ever handed out or put in from outside (its address may be kept anywhere).
    bool MatrixHandedOut() const { return matrixHandedOut_ != 0; }
    // The matrix if it was made (null: still the identity nobody asked for), without making it.
    const CMatrix* MadeMatrix() const { return matrix_; }
    // Whether a numbers' lag is running (see SetLagHolder).
    bool Lagging() const { return lagHolder_ != nullptr; }
    CColorTransform* GetColorTransform() const {
        return colorTransform_ != nullptr ? colorTransform_ : MakeColorTransform();
    }
    // Holds the unit itself (not a copy), releasing the one held before.
    void SetMatrix(CMatrix* matrix);
    void SetColorTransform(CColorTransform* colorTransform);

    // An element may keep the numbers of its matrix newer in a copy of its own, leaving the matrix
    // behind them while nobody can see it (never a matrix handed out). From SetLagHolder(element) to
    // SetLagHolder(nullptr), whatever reads, copies or replaces the matrix first has the writer the
    // element's layer installed write the numbers in; the writer ends the lag.
    using LagWriter = void (*)(CUnit* holder);
    static void InstallLagWriter(LagWriter writer) { lagWriter_ = writer; }
    void SetLagHolder(CUnit* holder) { lagHolder_ = holder; }

private:
    CMatrix* MakeMatrix() const;
    CColorTransform* MakeColorTransform() const;
    // Marks the matrix handed out, its lagging numbers written in first.
    void HandOutMatrix() const;
    void WriteLaggingMatrix() const;
    // Holds the matrix (a clone's fresh one, or one from outside) as SetMatrix does, not handed out.
    void HoldMatrix(CMatrix* matrix);

    mutable uint8_t matrixHandedOut_ = 0;
    // Null until first asked for.
    mutable CMatrix* matrix_ = nullptr;
    mutable CColorTransform* colorTransform_ = nullptr;
    // The element whose numbers the matrix lags, or null.
    mutable CUnit* lagHolder_ = nullptr;
    static LagWriter lagWriter_;
};

// A new transform (count 0).
CTransformUnit* NewTransformUnit();
// Whether unit is a transform.
bool IsTransformUnit(const CUnit* unit);
