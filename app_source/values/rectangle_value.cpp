/*
 * Gives scripts a rectangle stored as four float edges: left, top, right and bottom. Position and
 * size names, text and construction are translated to and from those edges, so width and height
 * exist only as differences. Script methods either change the bounds in place or return a new
 * unit, and the tests return a Boolean. New rectangles come through the pool, and the same four
 * edges in the same order are saved and loaded.
 */
#include "values/rectangle_value.h"

#include <cfloat>

#include "object/method_call.h"
#include "object/method_table.h"
#include "values/point_value.h"
#include "values/value_class_support.h"
#include "values/value_storage.h"

namespace {

void RegisterRectangleMethods(CUnit* prototype);

const CUnitClass kRectangleClass = {
    kTypeRectangle, "Rectangle", nullptr, nullptr, nullptr, nullptr, 4, 4,
    kCapDataValue, kDefaultDisplayColor, nullptr, &RegisterRectangleMethods,
};

// These values are indices into kRectangleNames, so the two lists must change together. Names for
// the same edge have separate values and are joined again in the switches.
enum RectangleProperty {
    kX, kLeft, kXMin, kY, kTop, kYMin, kRight, kXMax, kBottom, kYMax, kWidth, kHeight, kTopLeft, kBottomRight,
};
const char* const kRectangleNames[] = {
    "x", "left", "xMin", "y", "top", "yMin", "right", "xMax", "bottom", "yMax", "width", "height",
    "topLeft", "bottomRight", nullptr,
};
const char* const kSides[] = {"left", "top", "right", "bottom", nullptr};
// Labels for AsText, which prints position and size; kSides names the stored edges instead.
const char* const kTextNames[] = {"x", "y", "w", "h", nullptr};

// Returns a reference, so changes made through it reach the unit itself. The cast is unchecked:
// the unit must be a CRectangle.
CRectF& Bounds(CUnit* unit) { return static_cast<CRectangle*>(unit)->bounds; }

CRectangle* NewRectangleFrom(const CRectF& r) { return NewRectangleUnitFromFloatRect(r.left, r.top, r.right, r.bottom); }

// A Point or Rectangle argument, or null after the conversion error.
CPoint* PointArg(CMethodCall& call, int32_t i) { return static_cast<CPoint*>(call.ArgOfType(i, kTypePoint)); }
CRectangle* RectangleArg(CMethodCall& call, int32_t i) {
    return static_cast<CRectangle*>(call.ArgOfType(i, kTypeRectangle));
}

// Script numbers are doubles and the edges are floats, so precision can be lost: 16777217 becomes
// 16777216.
float ArgFloat(CMethodCall& call, int32_t i) { return static_cast<float>(call.ArgNumber(i)); }

CUnit* Rectangle_clone(CUnit* self, CMethodCall&) { return NewRectangleFrom(Bounds(self)); }

CUnit* Rectangle_contains(CUnit* self, CMethodCall& call) {
    return NewBooleanUnit(Bounds(self).ContainsPoint(ArgFloat(call, 0), ArgFloat(call, 1)));
}

CUnit* Rectangle_containsPoint(CUnit* self, CMethodCall& call) {
    CPoint* p = PointArg(call, 0);
    if (p == nullptr) return nullptr;
    // Narrowed to float just as contains does, so both methods give the same answer for the same
    // coordinates.
    return NewBooleanUnit(Bounds(self).ContainsPoint(static_cast<float>(p->x), static_cast<float>(p->y)));
}

CUnit* Rectangle_containsRect(CUnit* self, CMethodCall& call) {
    CRectangle* r = RectangleArg(call, 0);
    if (r == nullptr) return nullptr;
    return NewBooleanUnit(Bounds(self).Contains(r->bounds));
}

CUnit* Rectangle_equals(CUnit* self, CMethodCall& call) {
    // An argument that is not a Rectangle gives null here, whereas CRectangle::Equals answers
    // false for other types.
    CRectangle* r = RectangleArg(call, 0);
    if (r == nullptr) return nullptr;
    return NewBooleanUnit(Bounds(self) == r->bounds);
}

CUnit* Rectangle_inflate(CUnit* self, CMethodCall& call) {
    Bounds(self).Inflate(ArgFloat(call, 0), ArgFloat(call, 1));
    return nullptr;
}

CUnit* Rectangle_inflatePoint(CUnit* self, CMethodCall& call) {
    CPoint* p = PointArg(call, 0);
    // Without a usable Point the rectangle keeps its bounds.
    if (p != nullptr) Bounds(self).Inflate(static_cast<float>(p->x), static_cast<float>(p->y));
    return nullptr;
}

CUnit* Rectangle_intersection(CUnit* self, CMethodCall& call) {
    CRectangle* r = RectangleArg(call, 0);
    if (r == nullptr) return nullptr;
    // The result is built in a local, so neither operand changes.
    CRectF common;
    common.SetIntersection(Bounds(self), r->bounds);
    return NewRectangleFrom(common);
}

CUnit* Rectangle_intersects(CUnit* self, CMethodCall& call) {
    CRectangle* r = RectangleArg(call, 0);
    if (r == nullptr) return nullptr;
    return NewBooleanUnit(Bounds(self).Intersects(r->bounds));
}

CUnit* Rectangle_isEmpty(CUnit* self, CMethodCall&) {
    const CRectF& b = Bounds(self);
    // Tests for the state setEmpty leaves, not for a lack of area: with all four edges at 5 the
    // width is 0, yet the answer is false.
    return NewBooleanUnit(b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0);
}

CUnit* Rectangle_offset(CUnit* self, CMethodCall& call) {
    Bounds(self).Offset(ArgFloat(call, 0), ArgFloat(call, 1));
    return nullptr;
}

CUnit* Rectangle_offsetPoint(CUnit* self, CMethodCall& call) {
    CPoint* p = PointArg(call, 0);
    if (p != nullptr) Bounds(self).Offset(static_cast<float>(p->x), static_cast<float>(p->y));
    return nullptr;
}

CUnit* Rectangle_setEmpty(CUnit* self, CMethodCall&) {
    CRectF& b = Bounds(self);
    // Zeros, which isEmpty recognises, unlike the reversed extremes that SetEmptyBounds stores.
    b.left = b.top = b.right = b.bottom = 0;
    return nullptr;
}

CUnit* Rectangle_toString(CUnit* self, CMethodCall& call) { return NewStringUnit(self->AsText(call.ctx)); }

CUnit* Rectangle_union(CUnit* self, CMethodCall& call) {
    CRectangle* r = RectangleArg(call, 0);
    if (r == nullptr) return nullptr;
    CRectF both;
    both.SetUnion(Bounds(self), r->bounds);
    return NewRectangleFrom(both);
}

const MethodRow kRectangleMethods[] = {
    {"clone", &Rectangle_clone, 0, 0, "", -1},
    {"contains", &Rectangle_contains, 2, 2, "x, y", -1},
    {"containsPoint", &Rectangle_containsPoint, 1, 1, "point", -1},
    {"containsRect", &Rectangle_containsRect, 1, 1, "rectangle", -1},
    {"equals", &Rectangle_equals, 1, 1, "rectangle", -1},
    {"inflate", &Rectangle_inflate, 2, 2, "dx, dy", -1},
    {"inflatePoint", &Rectangle_inflatePoint, 1, 1, "point", -1},
    {"intersection", &Rectangle_intersection, 1, 1, "rectangle", -1},
    {"intersects", &Rectangle_intersects, 1, 1, "rectangle", -1},
    {"isEmpty", &Rectangle_isEmpty, 0, 0, "", -1},
    {"offset", &Rectangle_offset, 2, 2, "dx, dy", -1},
    {"offsetPoint", &Rectangle_offsetPoint, 1, 1, "point", -1},
    {"setEmpty", &Rectangle_setEmpty, 0, 0, "", -1},
    {"toString", &Rectangle_toString, 0, 0, "", -1},
    {"union", &Rectangle_union, 1, 1, "rectangle", -1},
};

void RegisterRectangleMethods(CUnit* prototype) { RegisterMethodTable(prototype, kRectangleMethods); }

}  // namespace

const CUnitClass& CRectangle::Class() const { return kRectangleClass; }

// The edges are reversed extremes, so growing the bounds by minimum and maximum needs no special
// first case: taking in the point (3, 4) gives 3, 4, 3, 4. Until then right lies below left, so
// code that reads a size must expect a negative one.
void CRectangle::SetEmptyBounds() {
    bounds.left = bounds.top = FLT_MAX;
    bounds.right = bounds.bottom = -FLT_MAX;
}

CUnit* CRectangle::Clone(uint32_t) { return NewRectangleFrom(bounds); }

const char* CRectangle::AsText(CScriptContext*) {
    static CString text;
    // Sizes are subtracted in double, since the extremes from SetEmptyBounds would overflow a
    // float. They are truncated after the subtraction: edges 0.6 and 3.5 give x 0 and w 2, not the
    // 3 that truncated edges would give. The order follows kTextNames.
    const int32_t values[] = {
        TruncateToInt32(bounds.left), TruncateToInt32(bounds.top),
        TruncateToInt32(static_cast<double>(bounds.right) - bounds.left),
        TruncateToInt32(static_cast<double>(bounds.bottom) - bounds.top),
    };
    return NamedIntsText(text, kTextNames, values, 4);
}

bool CRectangle::Equals(CUnit* other) {
    // The type is checked first, so the cast is reached only for a Rectangle.
    return other->GetTypeId() == kTypeRectangle && static_cast<CRectangle*>(other)->bounds == bounds;
}

bool CRectangle::HasProperty(const char* name) const { return NameIndex(name, kRectangleNames) >= 0; }

CUnit* CRectangle::GetProperty(const char* name, CScriptContext* ctx) {
    switch (NameIndex(name, kRectangleNames)) {
        case kX: case kLeft: case kXMin: return NewNumberUnit(bounds.left);
        case kY: case kTop: case kYMin: return NewNumberUnit(bounds.top);
        case kRight: case kXMax: return NewNumberUnit(bounds.right);
        case kBottom: case kYMax: return NewNumberUnit(bounds.bottom);
        // Not clamped: a right edge below the left one gives a negative width.
        case kWidth: return NewNumberUnit(bounds.right - bounds.left);
        case kHeight: return NewNumberUnit(bounds.bottom - bounds.top);
        case kTopLeft: return NewPointUnit(bounds.left, bounds.top);
        case kBottomRight: return NewPointUnit(bounds.right, bounds.bottom);
        // Also takes the -1 that NameIndex gives for an unknown name.
        default: return CUnit::GetProperty(name, ctx);
    }
}

int32_t CRectangle::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    int32_t which = NameIndex(name, kRectangleNames);
    // The corner properties take a Point, so they are dealt with before the value is read as a
    // number. Any other unit is dropped without a change.
    if (which == kTopLeft || which == kBottomRight) {
        if (!value->IsPoint()) return -1;
        CPoint* p = static_cast<CPoint*>(value);
        if (which == kTopLeft) {
            bounds.left = static_cast<float>(p->x);
            bounds.top = static_cast<float>(p->y);
        } else {
            bounds.right = static_cast<float>(p->x);
            bounds.bottom = static_cast<float>(p->y);
        }
        return -1;
    }
    // An unknown name is reported before the value is converted, so AsNumber is not called for it.
    if (which < 0) {
        ReportNoProperty(name, ctx);
        return -1;
    }
    float v = static_cast<float>(value->AsNumber(ctx));
    switch (which) {
        // Setting x moves just the left edge, as left does: with edges 0 and 10, x = 4 leaves
        // right at 10 and the width becomes 6.
        case kX: case kLeft: case kXMin: bounds.left = v; break;
        case kY: case kTop: case kYMin: bounds.top = v; break;
        case kRight: case kXMax: bounds.right = v; break;
        case kBottom: case kYMax: bounds.bottom = v; break;
        // Measured from the current left edge, so the order of assignments matters: with left 10,
        // width 5 puts right at 15, and a later left of 0 makes the width 15.
        case kWidth: bounds.right = bounds.left + v; break;
        case kHeight: bounds.bottom = bounds.top + v; break;
        default: break;
    }
    return -1;
}

void CRectangle::WriteValueField(CString& page, const char* fieldName) {
    AppendComponentFields(page, fieldName, "6", kSides);
}

void CRectangle::ConstructWithArgs(CMethodCall& call, CScriptContext*) {
    // With fewer than four arguments the bounds stay as they were; there is no partial
    // construction.
    if (call.ArgCount() < 4) return;
    int32_t x = call.ArgInteger(0);
    int32_t y = call.ArgInteger(1);
    int32_t width = call.ArgInteger(2);
    int32_t height = call.ArgInteger(3);
    bounds.left = static_cast<float>(x);
    bounds.top = static_cast<float>(y);
    // Arguments are position and size, so 10, 20, 30, 40 gives the edges 10, 20, 40, 60. The sum
    // is made in double because x + width could overflow a 32-bit integer.
    bounds.right = static_cast<float>(static_cast<double>(x) + width);
    bounds.bottom = static_cast<float>(static_cast<double>(y) + height);
}

bool CRectangle::Save(CObjectFile& file) {
    // The edge order here must match the one in Load, or saved rectangles would come back with
    // their sides exchanged.
    const float ltrb[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    SaveRectangleValue(file, ltrb);
    return true;
}

bool CRectangle::Load(CObjectFile& file) {
    // Starts from the present edges, so an entry the loader does not write keeps its value.
    float ltrb[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    bool ok = LoadRectangleValue(file, ltrb);
    // Stored even when loading failed, so the caller must look at the result before relying on the
    // bounds.
    bounds = {ltrb[0], ltrb[1], ltrb[2], ltrb[3]};
    return ok;
}

CRectangle* NewRectangleUnit() { return TakePooledOrNew<CRectangle>(kTypeRectangle); }

CRectangle* NewRectangleUnitFromFloatRect(float left, float top, float right, float bottom) {
    CRectangle* unit = NewRectangleUnit();
    // Sets all four edges, so whatever a unit from the pool held before does not show through.
    unit->bounds = {left, top, right, bottom};
    return unit;
}

// Takes right and bottom edges, not a width and height as the script constructor does.
CRectangle* NewRectangleUnitFromRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return NewRectangleUnitFromFloatRect(static_cast<float>(left), static_cast<float>(top),
                                         static_cast<float>(right), static_cast<float>(bottom));
}
