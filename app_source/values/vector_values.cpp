/*
 * Implements the vector-like script values: two, three and five component vectors, and a rotation
 * that adds an axis order to its three components. Each class answers a shared class descriptor
 * and matches property names against null-terminated name lists, whose positions must agree with
 * the order of the values or fields passed beside them. Script writes, construction, file records
 * and interpolation all end in the same public fields. Clones go through the factories at the end,
 * which take a pooled unit or a new one and then fill it in.
 */
#include "values/vector_values.h"


#include "core/text_string.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "values/value_class_support.h"
#include "values/value_storage.h"
#include "values/value_units.h"

namespace {

constexpr uint64_t kVectorCaps = kCapDataValue | kCapValueType | kCapInterpolable;

// Declared ahead because the class descriptors below take these addresses, while the definitions
// need the method tables that come later.
void RegisterVector2DMethods(CUnit* prototype);
void RegisterVector3DMethods(CUnit* prototype);
void RegisterVertex3DMethods(CUnit* prototype);

const CUnitClass kVector2DClass = {
    kTypeVector2D, "Vector2D", nullptr, nullptr, nullptr, nullptr, 2, 2,
    kVectorCaps | kCapVector2D, kDefaultDisplayColor, nullptr, &RegisterVector2DMethods,
};
const CUnitClass kVector3DClass = {
    kTypeVector3D, "Vector3D", nullptr, nullptr, nullptr, nullptr, 3, 3,
    kVectorCaps | kCapVector3D, kDefaultDisplayColor, nullptr, &RegisterVector3DMethods,
};
const CUnitClass kVertex3DClass = {
    kTypeVertex3D, "Vertex3D", nullptr, nullptr, nullptr, nullptr, 5, 5,
    kVectorCaps | kCapVector3D | kCapVertex3D, kDefaultDisplayColor, nullptr, &RegisterVertex3DMethods,
};
// The last entry is null: Rotate3D registers no methods, so unlike the other three it gets no
// "set" here.
const CUnitClass kRotate3DClass = {
    kTypeRotate3D, "Rotate3D", nullptr, nullptr, nullptr, nullptr, 3, 3,
    kVectorCaps, kDefaultDisplayColor, nullptr, nullptr,
};

// The null entry ends each list for the lookup. AsText pairs name i with value i, so a new
// component must be added at the same place in both.
const char* const kXY[] = {"x", "y", nullptr};
const char* const kXYZ[] = {"x", "y", "z", nullptr};
const char* const kXYZUV[] = {"x", "y", "z", "u", "v", nullptr};
// Looked up apart from x, y, z because u and v are floats, while the shared number-field helpers
// work on the coordinates.
const char* const kUV[] = {"u", "v", nullptr};
// "order" must stay at index 3: the switches in the Rotate3D property methods rely on these
// positions. AsText and WriteValueField use kXYZ instead, so the axis order does not show up
// there.
const char* const kRotateNames[] = {"x", "y", "z", "order", nullptr};
// A rotation's order is an index into this table: 0 is "xyz", 4 is "zxy". Save hands over that
// number and not the text, so moving entries would change the meaning of existing numbers.
const char* const kAxisOrders[] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};

// Linear blend; t is not clamped. From 10 to 20, t = 0.25 gives 7.5 + 5 = 12.5, and t = 1.5 runs
// past the end to -5 + 30 = 25.
double Mix(double a, double b, double t) { return (1 - t) * a + t * b; }

// Each component is read from both ends before it is written and is not used again, so value may
// be the same object as from or to.
template <class T>
void MixXYZ(T* value, const T& from, const T& to, double t) {
    value->x = Mix(from.x, to.x, t);
    value->y = Mix(from.y, to.y, t);
    value->z = Mix(from.z, to.z, t);
}

// The first count coordinates into a file's vector record, and back.
template <class Fields>
void SaveCoordinates(CObjectFile& file, int32_t count, Fields fields) {
    // Room for three, so count must not exceed 3; the callers pass 2 or 3.
    double values[3];
    CopyFieldsOut(values, count, fields);
    SaveVectorValue(file, values, count);
}

template <class Fields>
bool LoadCoordinates(CObjectFile& file, int32_t count, Fields fields) {
    double values[3];
    // The buffer starts with the current coordinates, so it holds defined values even where the
    // loader writes nothing.
    CopyFieldsOut(values, count, fields);
    bool ok = LoadVectorValue(file, values, count);
    // Copied back whether or not the load succeeded; the caller learns of a failure only from the
    // returned flag.
    CopyFieldsIn(values, count, fields);
    return ok;
}

// Writes only the three coordinates. When T is a vertex, its other fields stay as the pool or the
// constructor left them.
template <class T>
T* NewXYZUnit(int32_t typeId, double x, double y, double z) {
    T* unit = TakePooledOrNew<T>(typeId);
    unit->x = x;
    unit->y = y;
    unit->z = z;
    return unit;
}

// Texture coordinates given to a vertex are drawn into 0.01 .. 0.99.
float TextureCoordinate(double value) { return static_cast<float>(0.98 * value + 0.01); }

// Sets the vertex from the five arguments x, y, z, u, v.
void SetVertexFromArgs(CVertex3D* vertex, CMethodCall& call) {
    vertex->x = call.ArgNumber(0);
    vertex->y = call.ArgNumber(1);
    vertex->z = call.ArgNumber(2);
    // Maps 0 to 0.01, 0.5 to 0.5 and 1 to 0.99, without clamping: 2 becomes 1.97. Only the "set"
    // method and construction with arguments come through here; assigning the u or v property
    // stores the number as given.
    vertex->u = TextureCoordinate(call.ArgNumber(3));
    vertex->v = TextureCoordinate(call.ArgNumber(4));
}

CUnit* Vector2D_set(CUnit* self, CMethodCall& call) {
    FieldsFromArgs(call, 2, XYFields(static_cast<CVector2D*>(self)));
    return nullptr;
}

CUnit* Vector3D_set(CUnit* self, CMethodCall& call) {
    FieldsFromArgs(call, 3, XYZFields(static_cast<CVector3D*>(self)));
    return nullptr;
}

CUnit* Vertex3D_set(CUnit* self, CMethodCall& call) {
    SetVertexFromArgs(static_cast<CVertex3D*>(self), call);
    return nullptr;
}

const MethodRow kVector2DMethods[] = {{"set", &Vector2D_set, 2, 2, "x, y", -1}};
const MethodRow kVector3DMethods[] = {{"set", &Vector3D_set, 3, 3, "x, y, z", -1}};
const MethodRow kVertex3DMethods[] = {{"set", &Vertex3D_set, 5, 5, "x, y, z, u, v", -1}};

void RegisterVector2DMethods(CUnit* prototype) { RegisterMethodTable(prototype, kVector2DMethods); }
void RegisterVector3DMethods(CUnit* prototype) { RegisterMethodTable(prototype, kVector3DMethods); }
void RegisterVertex3DMethods(CUnit* prototype) { RegisterMethodTable(prototype, kVertex3DMethods); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vector2D

const CUnitClass& CVector2D::Class() const { return kVector2DClass; }

CUnit* CVector2D::Clone(uint32_t) { return NewVector2DUnit(x, y); }

const char* CVector2D::AsText(CScriptContext*) {
    // Static so that the text outlives the call. All Vector2D units share this one buffer, so a
    // caller that needs the text beyond the next AsText must copy it.
    static CString text;
    const double values[] = {x, y};
    return NamedRealsText(text, kXY, values, 2);
}

// Compares exactly, with no tolerance; a NaN coordinate makes a vector unequal even to itself. The
// other unit must not be null.
bool CVector2D::Equals(CUnit* other) {
    if (!other->IsVector2D()) return false;
    CVector2D* o = static_cast<CVector2D*>(other);
    return o->x == x && o->y == y;
}

bool CVector2D::HasProperty(const char* name) const { return NameIndex(name, kXY) >= 0; }

CUnit* CVector2D::GetProperty(const char* name, CScriptContext* ctx) {
    return GetNumberField(this, name, kXY, ctx, XYFields(this));
}

int32_t CVector2D::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    return SetNumberField(this, name, value, kXY, ctx, XYFields(this));
}

void CVector2D::WriteValueField(CString& page, const char* fieldName) {
    AppendComponentFields(page, fieldName, "6", kXY);
}

// With fewer than two arguments the coordinates keep what they had; arguments after the second are
// not read.
void CVector2D::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    if (call.ArgCount() >= 2) FieldsFromArgs(call, 2, XYFields(this));
}

bool CVector2D::Save(CObjectFile& file) {
    SaveCoordinates(file, 2, XYFields(this));
    return true;
}

bool CVector2D::Load(CObjectFile& file) { return LoadCoordinates(file, 2, XYFields(this)); }

void CVector2D::Interpolate(const CVector2D& from, const CVector2D& to, double t) {
    x = Mix(from.x, to.x, t);
    y = Mix(from.y, to.y, t);
}

// ---------------------------------------------------------------------------------------------
// Vector3D

const CUnitClass& CVector3D::Class() const { return kVector3DClass; }

CUnit* CVector3D::Clone(uint32_t) { return NewVector3DUnitCopy(*this); }

const char* CVector3D::AsText(CScriptContext*) {
    static CString text;
    const double values[] = {x, y, z};
    return NamedRealsText(text, kXYZ, values, 3);
}

// Tests the exact type id, so a Vertex3D with the same x, y and z does not equal a Vector3D here.
bool CVector3D::Equals(CUnit* other) {
    if (other->GetTypeId() != kTypeVector3D) return false;
    CVector3D* o = static_cast<CVector3D*>(other);
    return o->x == x && o->y == y && o->z == z;
}

bool CVector3D::HasProperty(const char* name) const { return NameIndex(name, kXYZ) >= 0; }

CUnit* CVector3D::GetProperty(const char* name, CScriptContext* ctx) {
    return GetNumberField(this, name, kXYZ, ctx, XYZFields(this));
}

int32_t CVector3D::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    return SetNumberField(this, name, value, kXYZ, ctx, XYZFields(this));
}

void CVector3D::WriteValueField(CString& page, const char* fieldName) {
    AppendComponentFields(page, fieldName, "6", kXYZ);
}

void CVector3D::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    if (call.ArgCount() >= 3) FieldsFromArgs(call, 3, XYZFields(this));
}

bool CVector3D::Save(CObjectFile& file) {
    SaveCoordinates(file, 3, XYZFields(this));
    return true;
}

bool CVector3D::Load(CObjectFile& file) { return LoadCoordinates(file, 3, XYZFields(this)); }

// Narrows each coordinate to single precision; out must have room for three floats.
void CVector3D::ToFloatVector(float out[3]) const {
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(z);
}

void CVector3D::Interpolate(const CVector3D& from, const CVector3D& to, double t) { MixXYZ(this, from, to, t); }

void ClearVector3D(CVector3D& vector) { vector.x = vector.y = vector.z = 0; }

// ---------------------------------------------------------------------------------------------
// Vertex3D

const CUnitClass& CVertex3D::Class() const { return kVertex3DClass; }

CUnit* CVertex3D::Clone(uint32_t) { return NewVertex3DUnitCopy(*this); }

// A recycled vertex is handed out again by NewVertex3DUnit, which sets only x, y and z. Any field
// left uncleared here would carry over into the next vertex.
void CVertex3D::Reset() {
    CVector3D::Reset();
    for (int i = 0; i < 3; ++i) transformed[i] = normal[i] = transformedNormal[i] = 0;
    u = v = 0;
    flags = 0;
}

const char* CVertex3D::AsText(CScriptContext*) {
    static CString text;
    const double values[] = {x, y, z, u, v};
    return NamedRealsText(text, kXYZUV, values, 5);
}

bool CVertex3D::HasProperty(const char* name) const {
    return NameIndex(name, kUV) >= 0 || CVector3D::HasProperty(name);
}

// Handles u and v first and passes other names, including unknown ones, to Vector3D. A float is
// widened on the way out, so a u assigned as 0.1 reads back as about 0.1000000015.
CUnit* CVertex3D::GetProperty(const char* name, CScriptContext* ctx) {
    switch (NameIndex(name, kUV)) {
        case 0: return NewNumberUnit(u);
        case 1: return NewNumberUnit(v);
        default: return CVector3D::GetProperty(name, ctx);
    }
}

int32_t CVertex3D::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    switch (NameIndex(name, kUV)) {
        case 0: u = static_cast<float>(value->AsNumber(ctx)); return -1;
        case 1: v = static_cast<float>(value->AsNumber(ctx)); return -1;
        default: return CVector3D::SetProperty(name, value, setFlags, ctx);
    }
}

void CVertex3D::WriteValueField(CString& page, const char* fieldName) {
    AppendComponentFields(page, fieldName, "6", kXYZUV);
}

// All five arguments or nothing: with three, not even x, y and z are taken.
void CVertex3D::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    if (call.ArgCount() < 5) return;
    SetVertexFromArgs(this, call);
}

bool CVertex3D::Save(CObjectFile& file) {
    // Only the low 16 bits of flags go into the record. The transformed position and transformed
    // normal are not part of it.
    Vertex3DFields fields = {x, y, z, {normal[0], normal[1], normal[2]}, u, v, static_cast<uint16_t>(flags)};
    SaveVertex3DValue(file, fields);
    return true;
}

bool CVertex3D::Load(CObjectFile& file) {
    // Filled from the current state first, as in LoadCoordinates, since all of these fields are
    // copied back below even when the load fails.
    Vertex3DFields fields = {x, y, z, {normal[0], normal[1], normal[2]}, u, v, static_cast<uint16_t>(flags)};
    bool ok = LoadVertex3DValue(file, fields);
    x = fields.x;
    y = fields.y;
    z = fields.z;
    for (int i = 0; i < 3; ++i) normal[i] = fields.normal[i];
    u = fields.u;
    v = fields.v;
    flags = fields.flags;
    return ok;
}

// Blends position and texture coordinates only; the normal, the transformed values and the flags
// of this vertex stay as they are.
void CVertex3D::Interpolate(const CVertex3D& from, const CVertex3D& to, double t) {
    CVector3D::Interpolate(from, to, t);
    u = static_cast<float>(Mix(from.u, to.u, t));
    v = static_cast<float>(Mix(from.v, to.v, t));
}

// ---------------------------------------------------------------------------------------------
// Rotate3D

const char* AxisOrderText(int32_t order) { return order >= 0 && order < 6 ? kAxisOrders[order] : nullptr; }

const CUnitClass& CRotate3D::Class() const { return kRotate3DClass; }

CUnit* CRotate3D::Clone(uint32_t) { return NewRotate3DUnit(*this); }

const char* CRotate3D::AsText(CScriptContext*) {
    static CString text;
    const double values[] = {x, y, z};
    return NamedRealsText(text, kXYZ, values, 3);
}

bool CRotate3D::HasProperty(const char* name) const { return NameIndex(name, kRotateNames) >= 0; }

CUnit* CRotate3D::GetProperty(const char* name, CScriptContext* ctx) {
    switch (NameIndex(name, kRotateNames)) {
        case 0: return NewNumberUnit(x);
        case 1: return NewNumberUnit(y);
        case 2: return NewNumberUnit(z);
        case 3:
            // An order outside 0 to 5 has no text; the lookup then falls through to the root's
            // answer, as for an unknown name.
            if (const char* text = AxisOrderText(order)) return NewStringUnit(text);
            break;
        default: break;
    }
    return CUnit::GetProperty(name, ctx);
}

int32_t CRotate3D::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    switch (NameIndex(name, kRotateNames)) {
        case 0: x = value->AsNumber(ctx); break;
        case 1: y = value->AsNumber(ctx); break;
        case 2: z = value->AsNumber(ctx); break;
        case 3: {
            const char* text = value->AsText(ctx);
            // The comparison ignores case, so "ZXY" sets order 4. Text that matches no entry
            // leaves the order unchanged.
            for (int32_t i = 0; i < 6; ++i)
                if (CompareNoCase(text, kAxisOrders[i]) == 0) order = i;
            break;
        }
        // An unknown name is reported and changes nothing, yet the return value is the same as for
        // a successful write.
        default: ReportNoProperty(name, ctx); break;
    }
    return -1;
}

void CRotate3D::WriteValueField(CString& page, const char* fieldName) {
    AppendComponentFields(page, fieldName, "6", kXYZ);
}

void CRotate3D::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    if (call.ArgCount() < 3) return;
    // Construction with arguments also puts the axis order back to 0, "xyz"; a fourth argument is
    // not read.
    Set(call.ArgNumber(0), call.ArgNumber(1), call.ArgNumber(2), 0);
}

bool CRotate3D::Save(CObjectFile& file) {
    const double xyz[3] = {x, y, z};
    SaveRotate3DValue(file, order, xyz);
    return true;
}

bool CRotate3D::Load(CObjectFile& file) {
    // Only the three components pass through this array; the order is handed to the loader
    // directly.
    double xyz[3] = {x, y, z};
    bool ok = LoadRotate3DValue(file, order, xyz);
    CopyFieldsIn(xyz, 3, XYZFields(this));
    return ok;
}

// The order is not blended or copied: this rotation keeps its own. Components are mixed as plain
// numbers without wrapping, so halfway between 350 and 10 is 180.
void CRotate3D::Interpolate(const CRotate3D& from, const CRotate3D& to, double t) { MixXYZ(this, from, to, t); }

// ---------------------------------------------------------------------------------------------
// Factories

CVector2D* NewVector2DUnit(double x, double y) {
    CVector2D* unit = TakePooledOrNew<CVector2D>(kTypeVector2D);
    unit->x = x;
    unit->y = y;
    return unit;
}

CVector3D* NewVector3DUnit(double x, double y, double z) { return NewXYZUnit<CVector3D>(kTypeVector3D, x, y, z); }

CVector3D* NewVector3DUnitCopy(const CVector3D& source) { return NewVector3DUnit(source.x, source.y, source.z); }

CVertex3D* NewVertex3DUnit(double x, double y, double z) { return NewXYZUnit<CVertex3D>(kTypeVertex3D, x, y, z); }

CVertex3D* NewVertex3DUnitCopy(const CVertex3D& source) {
    CVertex3D* unit = NewVertex3DUnit(source.x, source.y, source.z);
    for (int i = 0; i < 3; ++i) {
        unit->transformed[i] = source.transformed[i];
        unit->normal[i] = source.normal[i];
    }
    // Copied directly and not through TextureCoordinate: the source already holds stored values,
    // and mapping again would turn 0.99 into 0.9802.
    unit->u = source.u;
    unit->v = source.v;
    return unit;
}

CRotate3D* NewRotate3DUnit(double x, double y, double z, int32_t order) {
    CRotate3D* unit = TakePooledOrNew<CRotate3D>(kTypeRotate3D);
    unit->Set(x, y, z, order);
    return unit;
}

// Passes the order along with the components, because the same three numbers under another axis
// order are a different rotation.
CRotate3D* NewRotate3DUnit(const CRotate3D& source) {
    return NewRotate3DUnit(source.x, source.y, source.z, source.order);
}
