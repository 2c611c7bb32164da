/*
 * Implements the script value Box3D, a box held as minimum and maximum corners. Scripts reach the
 * six coordinates by name, through the constructor or through the method table; text, property,
 * save and load code all go through one index-to-field mapping, so the name order and the field
 * order must agree.
 */
#include "values/box3d_value.h"

#include "object/method_call.h"
#include "object/method_table.h"
#include "values/value_class_support.h"
#include "values/value_storage.h"

namespace {

// Declared ahead because the class record below needs its address, while the method table it
// registers comes later.
void RegisterBox3DMethods(CUnit* prototype);

const CUnitClass kBox3DClass = {
    kTypeBox3D, "Box3D", nullptr, nullptr, nullptr, nullptr, 6, 6,
    kCapDataValue | kCapValueType, kDefaultDisplayColor, nullptr, &RegisterBox3DMethods,
};

// The position is the field index: "bx" is 3, which Coordinates maps to maxX. The null ends the
// list for name searches.
const char* const kCorners[] = {"ax", "ay", "az", "bx", "by", "bz", nullptr};

// The six coordinates as a field table, in the order of the corner names.
auto Coordinates(CBounds3D& b) {
    // Holds the box by reference, so the result must not outlive it; the index is not checked and
    // must be 0 to 5.
    return [&b](int32_t i) {
        double* coordinates[6] = {&b.minX, &b.minY, &b.minZ, &b.maxX, &b.maxY, &b.maxZ};
        return coordinates[i];
    };
}

CBounds3D& Bounds(CUnit* unit) { return static_cast<CBox3D*>(unit)->bounds; }

// Each coordinate truncated to an integer first.
CUnit* Box3D_set(CUnit* self, CMethodCall& call) {
    double v[6];
    for (int32_t i = 0; i < 6; ++i) v[i] = call.ArgInteger(i);
    Bounds(self).Set(v[0], v[1], v[2], v[3], v[4], v[5]);
    return nullptr;
}

// A plain signed difference: minX 10 and maxX 4 give -6.
CUnit* Box3D_width(CUnit* self, CMethodCall&) { return NewNumberUnit(Bounds(self).maxX - Bounds(self).minX); }
CUnit* Box3D_height(CUnit* self, CMethodCall&) { return NewNumberUnit(Bounds(self).maxY - Bounds(self).minY); }
CUnit* Box3D_depth(CUnit* self, CMethodCall&) { return NewNumberUnit(Bounds(self).maxZ - Bounds(self).minZ); }

CUnit* Box3D_testPoint(CUnit* self, CMethodCall& call) {
    return NewBooleanUnit(Bounds(self).ContainsPoint(call.ArgNumber(0), call.ArgNumber(1), call.ArgNumber(2)));
}

const MethodRow kBox3DMethods[] = {
    {"set", &Box3D_set, 6, 6, "left, top, front, right, bottom, back", -1},
    {"width", &Box3D_width, 0, 0, "", -1},
    {"height", &Box3D_height, 0, 0, "", -1},
    {"depth", &Box3D_depth, 0, 0, "", -1},
    {"testPoint", &Box3D_testPoint, 3, 3, "x, y, z", -1},
};

void RegisterBox3DMethods(CUnit* prototype) { RegisterMethodTable(prototype, kBox3DMethods); }

}  // namespace

const CUnitClass& CBox3D::Class() const { return kBox3DClass; }

CUnit* CBox3D::Clone(uint32_t) { return NewBox3DUnit(&bounds); }

const char* CBox3D::AsText(CScriptContext*) {
    // Shared by all boxes, so a later call overwrites the text returned earlier.
    static CString text;
    double values[6];
    CopyFieldsOut(values, 6, Coordinates(bounds));
    return NamedRealsText(text, kCorners, values, 6);
}

bool CBox3D::Equals(CUnit* other) {
    // The type test has to come first, as the cast is unchecked.
    return other->GetTypeId() == kTypeBox3D && static_cast<CBox3D*>(other)->bounds == bounds;
}

bool CBox3D::HasProperty(const char* name) const { return NameIndex(name, kCorners) >= 0; }

CUnit* CBox3D::GetProperty(const char* name, CScriptContext* ctx) {
    return GetNumberField(this, name, kCorners, ctx, Coordinates(bounds));
}

int32_t CBox3D::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    return SetNumberField(this, name, value, kCorners, ctx, Coordinates(bounds));
}

void CBox3D::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    // With fewer than six arguments the bounds stay untouched.
    if (call.ArgCount() >= 6) FieldsFromArgs(call, 6, Coordinates(bounds));
}

bool CBox3D::Save(CObjectFile& file) {
    double values[6];
    CopyFieldsOut(values, 6, Coordinates(bounds));
    return SaveBox3DValue(file, values);
}

bool CBox3D::Load(CObjectFile& file) {
    double values[6];
    // Starting from the current coordinates means that any value the loader does not write keeps
    // its old content when all six are copied back, which happens even if loading fails.
    CopyFieldsOut(values, 6, Coordinates(bounds));
    bool ok = LoadBox3DValue(file, values);
    CopyFieldsIn(values, 6, Coordinates(bounds));
    return ok;
}

CBox3D* NewBox3DUnit(const CBounds3D* bounds) {
    CBox3D* unit = TakePooledOrNew<CBox3D>(kTypeBox3D);
    // Null leaves the coordinates as TakePooledOrNew delivered them.
    if (bounds != nullptr) unit->bounds = *bounds;
    return unit;
}
