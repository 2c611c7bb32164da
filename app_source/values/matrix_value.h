// Matrix: the 2D affine matrix of the ActionScript library, also the matrix of an element's
// "transform" unit. Not pooled: deleted when its count reaches 0.
//
// The script methods read it as x' = a x + c y + tx, y' = b x + d y + ty; the point operations of the
// element code (TransformPoint, TransformPointF, InverseTransformPoint) read it with b and c
// exchanged, x' = a x + b y + tx, y' = c x + d y + ty, optionally around the centre.
#pragma once

#include <cstdint>

#include "values/value_class_members.h"
#include "values/value_units.h"

class CMatrix : public CDeletedAtZeroUnit {
public:
    double a = 1, b = 0, c = 0, d = 1;
    double tx = 0, ty = 0;
    double centreX = 0, centreY = 0;
    double width = 1, height = 1;   // the size given to createGradientBox
    double rotation = 0;            // the angle given to createBox or createGradientBox (radians)

    // Clone copies a, b, c, d, tx and ty; the other fields keep their empty values.
    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override { SetIdentity(); }
    const char* AsText(CScriptContext* ctx) override;

    // All eleven fields to their empty values.
    void SetIdentity();
    // a = d = 1, b = c = 0; nothing else changes.
    void ResetLinear();
    bool IsNotIdentity() const;
    // This matrix followed by m (script convention).
    void Concat(const CMatrix& m);
    // Inverts into target (which may be this matrix). With keepCentre the translation and the centre
    // change places, so that the target's TransformPoint undoes this matrix's. A matrix whose
    // determinant is 0 is reset to its empty value and false is returned.
    bool Invert(CMatrix& target, bool keepCentre);
    void TransformPoint(double& x, double& y, bool subtractCentre) const;
    void TransformPointF(float& x, float& y, bool subtractCentre) const;
    void InverseTransformPoint(double& x, double& y, bool subtractCentre);
};

// Counts changes made to Matrix values by scripts (fields, methods) and matrices put into a
// transform, so that a copy kept of a matrix knows when to read it again.
extern uint64_t g_matrixChangeEpoch;

// A new identity Matrix with count 0.
CMatrix* NewMatrixUnit();
