// The pooled coordinate values: Vector2D (x, y), Vector3D (x, y, z), Vertex3D (a 3D point with a
// normal and texture coordinates) and Rotate3D (three angles and the order in which the axes turn).
#pragma once

#include <cstdint>

#include "object/unit.h"
#include "values/value_class_members.h"

class CVector2D : public TPlanarValue<CUnit> {
public:
    VALUE_CLASS_SCRIPT_MEMBERS;
    const char* AsText(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    VALUE_CLASS_FILE_MEMBERS;

    // The mix of two vectors at fraction t (no clamping: t outside 0..1 extrapolates).
    void Interpolate(const CVector2D& from, const CVector2D& to, double t);
};

class CVector3D : public CUnit {
public:
    double x = 0;
    double y = 0;
    double z = 0;

    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override { x = y = z = 0; }
    const char* AsText(CScriptContext* ctx) override;
    // Equal to a Vector3D (type 23 only) with the same coordinates.
    bool Equals(CUnit* other) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    VALUE_CLASS_FILE_MEMBERS;

    void CopyFrom(const CVector3D& other) {
        x = other.x;
        y = other.y;
        z = other.z;
    }
    void ToFloatVector(float out[3]) const;
    void Negate() {
        x = -x;
        y = -y;
        z = -z;
    }
    void Interpolate(const CVector3D& from, const CVector3D& to, double t);
};

// x, y, z = 0.
void ClearVector3D(CVector3D& vector);

class CVertex3D : public CVector3D {
public:
    static constexpr int32_t kFlagNormal = 1;
    static constexpr int32_t kFlagTexture = 2;

    float transformed[3] = {0, 0, 0};        // the position after the 3D code's transform
    float normal[3] = {0, 0, 0};
    float transformedNormal[3] = {0, 0, 0};
    float u = 0;
    float v = 0;
    int32_t flags = 0;                       // kFlagNormal, kFlagTexture

    // The constructor takes x, y, z as given and draws u and v into 0.01 .. 0.99.
    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override;
    const char* AsText(CScriptContext* ctx) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    VALUE_CLASS_FILE_MEMBERS;

    // x, y, z, u and v; the rest is not touched.
    void Interpolate(const CVertex3D& from, const CVertex3D& to, double t);
};

class CRotate3D : public CUnit {
public:
    double x = 0;
    double y = 0;
    double z = 0;
    int32_t order = 0;   // 0 "xyz", 1 "xzy", 2 "yxz", 3 "yzx", 4 "zxy", 5 "zyx"

    VALUE_CLASS_SCRIPT_MEMBERS;
    void Reset() override { Clear(); }
    const char* AsText(CScriptContext* ctx) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    VALUE_CLASS_FILE_MEMBERS;

    void Set(double ax, double ay, double az, int32_t axisOrder) {
        x = ax;
        y = ay;
        z = az;
        order = axisOrder;
    }
    void CopyFrom(const CRotate3D& other) { Set(other.x, other.y, other.z, other.order); }
    void Clear() { Set(0, 0, 0, 0); }
    // The angles only; the axis order stays.
    void Interpolate(const CRotate3D& from, const CRotate3D& to, double t);
};

// The text of an axis order, null outside 0-5.
const char* AxisOrderText(int32_t order);

// Factories (count 0, from the pool of the type when one waits there).
CVector2D* NewVector2DUnit(double x, double y);
CVector3D* NewVector3DUnit(double x, double y, double z);
CVector3D* NewVector3DUnitCopy(const CVector3D& source);
CVertex3D* NewVertex3DUnit(double x, double y, double z);
// x, y, z, the transformed position, the normal, u and v; the transformed normal and the flags stay 0.
CVertex3D* NewVertex3DUnitCopy(const CVertex3D& source);
CRotate3D* NewRotate3DUnit(const CRotate3D& source);
CRotate3D* NewRotate3DUnit(double x, double y, double z, int32_t order);
