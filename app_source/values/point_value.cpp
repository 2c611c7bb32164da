/*
 * Gives scripts a point with double coordinates, along with the vector arithmetic on it. Most
 * methods build a new point and leave their operands alone, while normalize and offset change the
 * point in place and return null. Methods that need a Point argument stop with null when they do
 * not get one. The same x and y fields serve property access, construction and text, and length is
 * derived from them.
 */
#include "values/point_value.h"

#include <cmath>

#include "object/method_call.h"
#include "object/method_table.h"
#include "values/value_class_support.h"

namespace {

void RegisterPointMethods(CUnit* prototype);

const CUnitClass kPointClass = {
    kTypePoint, "Point", nullptr, nullptr, nullptr, nullptr, 2, 2,
    kCapDeletedOnRelease | kCapPoint | kCapPlainData, kDefaultDisplayColor, nullptr, &RegisterPointMethods,
};

// Two lists serve different uses: length can be read but has no field, so writes go by the shorter
// list. kLength must stay the index of "length" here.
const char* const kPointNames[] = {"x", "y", "length", nullptr};
const char* const kPointXY[] = {"x", "y", nullptr};
constexpr int32_t kLength = 2;

CPoint* PointArg(CMethodCall& call, int32_t i) { return static_cast<CPoint*>(call.ArgOfType(i, kTypePoint)); }

CUnit* Point_add(CUnit* self, CMethodCall& call) {
    CPoint* p = PointArg(call, 0);
    if (p == nullptr) return nullptr;
    CPoint* me = static_cast<CPoint*>(self);
    return NewPointUnit(me->x + p->x, me->y + p->y);
}

CUnit* Point_clone(CUnit* self, CMethodCall&) {
    CPoint* me = static_cast<CPoint*>(self);
    return NewPointUnit(me->x, me->y);
}

// Works on its two arguments alone and ignores the point it is called on. hypot gives 5 for
// differences of 3 and 4, without overflow from squaring large ones.
CUnit* Point_distance(CUnit*, CMethodCall& call) {
    CPoint* a = PointArg(call, 0);
    if (a == nullptr) return nullptr;
    CPoint* b = PointArg(call, 1);
    if (b == nullptr) return nullptr;
    return NewNumberUnit(std::hypot(a->x - b->x, a->y - b->y));
}

// Takes the argument as it is rather than through PointArg, so a unit of another type compares as
// false.
CUnit* Point_equals(CUnit* self, CMethodCall& call) { return NewBooleanUnit(self->Equals(call.Arg(0))); }

CUnit* Point_interpolate(CUnit*, CMethodCall& call) {
    CPoint* a = PointArg(call, 0);
    if (a == nullptr) return nullptr;
    CPoint* b = PointArg(call, 1);
    if (b == nullptr) return nullptr;
    double ratio = call.ArgNumber(2);
    // The ratio is the weight of the first point: 1 gives a and 0 gives b. For x of 10 and 20 and
    // a ratio of 0.25 the result is 20 * 0.75 + 10 * 0.25 = 17.5. It is not clamped, so other
    // ratios extend the line.
    return NewPointUnit(b->x * (1 - ratio) + a->x * ratio, b->y * (1 - ratio) + a->y * ratio);
}

CUnit* Point_normalize(CUnit* self, CMethodCall& call) {
    CPoint* me = static_cast<CPoint*>(self);
    double thickness = call.ArgNumber(0);
    double length = std::hypot(me->x, me->y);
    // A point at the origin has no direction and would divide by zero, so it is left as it is.
    // Otherwise (3, 4) with thickness 10 has length 5 and becomes (6, 8); a negative thickness
    // turns it round.
    if (length != 0) {
        me->x = me->x * thickness / length;
        me->y = me->y * thickness / length;
    }
    return nullptr;
}

CUnit* Point_offset(CUnit* self, CMethodCall& call) {
    CPoint* me = static_cast<CPoint*>(self);
    me->x += call.ArgNumber(0);
    me->y += call.ArgNumber(1);
    return nullptr;
}

CUnit* Point_polar(CUnit*, CMethodCall& call) {
    double length = call.ArgNumber(0);
    double angle = call.ArgNumber(1);
    // The angle is in radians, as cos and sin take it: length 2 at a quarter turn gives about (0,
    // 2).
    return NewPointUnit(std::cos(angle) * length, std::sin(angle) * length);
}

CUnit* Point_subtract(CUnit* self, CMethodCall& call) {
    CPoint* p = PointArg(call, 0);
    if (p == nullptr) return nullptr;
    CPoint* me = static_cast<CPoint*>(self);
    return NewPointUnit(me->x - p->x, me->y - p->y);
}

CUnit* Point_toString(CUnit* self, CMethodCall& call) { return NewStringUnit(self->AsText(call.ctx)); }

const MethodRow kPointMethods[] = {
    {"add", &Point_add, 1, 1, "point", -1},
    {"clone", &Point_clone, 0, 0, "", -1},
    {"distance", &Point_distance, 2, 2, "point1, point2", -1},
    {"equals", &Point_equals, 1, 1, "point", -1},
    {"interpolate", &Point_interpolate, 3, 3, "point1, point2, ratio", -1},
    {"normalize", &Point_normalize, 1, 1, "thickness", -1},
    {"offset", &Point_offset, 2, 2, "dx, dy", -1},
    {"polar", &Point_polar, 2, 2, "length, angle", -1},
    {"subtract", &Point_subtract, 1, 1, "point", -1},
    {"toString", &Point_toString, 0, 0, "", -1},
};

void RegisterPointMethods(CUnit* prototype) { RegisterMethodTable(prototype, kPointMethods); }

}  // namespace

const CUnitClass& CPoint::Class() const { return kPointClass; }

CUnit* CPoint::Clone(uint32_t) { return NewPointUnit(x, y); }

const char* CPoint::AsText(CScriptContext*) {
    static CString text;
    // Two values are passed although the name list has three entries, so length does not appear in
    // the text. The static string is shared by all points and holds only the latest one.
    const double values[] = {x, y};
    return NamedRealsText(text, kPointNames, values, 2);
}

bool CPoint::Equals(CUnit* other) {
    // The type test must come before the cast. The comparison below is exact, with no tolerance
    // for rounding, and a coordinate that is NaN makes a point unequal even to itself.
    if (!other->IsPoint()) return false;
    CPoint* p = static_cast<CPoint*>(other);
    return p->x == x && p->y == y;
}

bool CPoint::HasProperty(const char* name) const { return NameIndex(name, kPointNames) >= 0; }

CUnit* CPoint::GetProperty(const char* name, CScriptContext* ctx) {
    // Handled ahead of the field lookup because length is computed afresh on each read.
    if (NameIndex(name, kPointNames) == kLength) return NewNumberUnit(std::hypot(x, y));
    return GetNumberField(this, name, kPointNames, ctx, XYFields(this));
}

// Only x and y are set: length is read only.
int32_t CPoint::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    return SetNumberField(this, name, value, kPointXY, ctx, XYFields(this));
}

void CPoint::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    // A lone argument is ignored rather than stored in x, unlike Matrix, which takes as many as it
    // is given.
    if (call.ArgCount() >= 2) FieldsFromArgs(call, 2, XYFields(this));
}

CPoint* NewPointUnit(double x, double y) {
    CPoint* point = new CPoint();
    point->x = x;
    point->y = y;
    return point;
}
