/*
 * Computes in-between values and writes them into an existing unit. One entry point requires three
 * units of the same type id and leaves the mix to that class's own Interpolate. The other switches
 * on the target's class, copies the key values into one control list per coordinate, and evaluates
 * each list over the same knot vector. All keys are checked before the target is written, so a
 * false result leaves it as it was.
 */
#include "values/value_interpolation.h"

#include <cmath>
#include <vector>

#include "core/bspline.h"
#include "values/collection_unit.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"

namespace {

template <class T>
void Mix(CUnit* value, CUnit* from, CUnit* to, double t) {
    // The casts are unchecked, so the caller must already have matched the type ids of all three
    // units.
    static_cast<T*>(value)->Interpolate(*static_cast<T*>(from), *static_cast<T*>(to), t);
}

// The curves are of order 3 (quadratic).
constexpr int32_t kCurveOrder = 3;

// The control numbers of one coordinate, kept from call to call (main thread only, not re-entrant).
std::vector<double>& Controls(int32_t which) {
    // The lists still hold the numbers of the previous call, so each user clears them first;
    // clearing instead of rebuilding lets their storage be reused.
    static std::vector<double> lists[3];
    return lists[which];
}

double Curve(const int32_t* knots, const std::vector<double>& controls, double t) {
    // BSplinePoint is given the index of the last control value, not the count: 4 controls pass 3
    // and need 4 + 3 = 7 knots. An empty list would pass -1, which InterpolateValueCurve rules out
    // by refusing an empty collection.
    return BSplinePoint(knots, static_cast<int32_t>(controls.size()) - 1, kCurveOrder, t, controls.data());
}

bool AllOfType(CCollectionUnit* values, int32_t typeId) {
    for (int32_t i = 0; i < values->Count(); ++i)
        if (values->At(i) == nullptr || values->At(i)->GetTypeId() != typeId) return false;
    return true;
}

bool NumberCurve(CUnit* value, CCollectionUnit* values, const int32_t* knots, double t) {
    std::vector<double>& c = Controls(0);
    c.clear();
    for (int32_t i = 0; i < values->Count(); ++i) {
        CUnit* item = values->At(i);
        // The loose test also accepts a String whose text reads as a number.
        if (item == nullptr || !item->IsNumberCompatible(false)) return false;
        c.push_back(item->AsNumber(nullptr));
    }
    NoteNumberWrittenInPlace(value);
    static_cast<CNumberUnit*>(value)->value = Curve(knots, c, t);
    return true;
}

bool Vector2DCurve(CUnit* value, CCollectionUnit* values, const int32_t* knots, double t) {
    if (!AllOfType(values, kTypeVector2D)) return false;
    std::vector<double>& xs = Controls(0);
    std::vector<double>& ys = Controls(1);
    xs.clear();
    ys.clear();
    for (int32_t i = 0; i < values->Count(); ++i) {
        auto* item = static_cast<CVector2D*>(values->At(i));
        xs.push_back(item->x);
        ys.push_back(item->y);
    }
    // Both lists are complete before either coordinate is written, so the target may itself be one
    // of the keys.
    auto* vector = static_cast<CVector2D*>(value);
    vector->x = Curve(knots, xs, t);
    vector->y = Curve(knots, ys, t);
    return true;
}

// The factor 255.9 makes a key's byte survive the trip through 0..1: 128 / 255 * 255.9 is about
// 128.45, and floor gives 128 again, while 1.0 gives 255.
uint8_t ChannelByte(double r) { return static_cast<uint8_t>(static_cast<int32_t>(std::floor(r * 255.9)) & 0xFF); }

bool ColorCurve(CUnit* value, CCollectionUnit* values, const int32_t* knots, double t) {
    if (!AllOfType(values, kTypeColorValue)) return false;
    std::vector<double>* channels[3] = {&Controls(0), &Controls(1), &Controls(2)};
    for (std::vector<double>* c : channels) c->clear();
    for (int32_t i = 0; i < values->Count(); ++i) {
        auto* item = static_cast<CColorValue*>(values->At(i));
        channels[0]->push_back(item->red / 255.0);
        channels[1]->push_back(item->green / 255.0);
        channels[2]->push_back(item->blue / 255.0);
    }
    auto* color = static_cast<CColorValue*>(value);
    color->red = ChannelByte(Curve(knots, *channels[0], t));
    color->green = ChannelByte(Curve(knots, *channels[1], t));
    color->blue = ChannelByte(Curve(knots, *channels[2], t));
    return true;
}

}  // namespace

bool InterpolateGeometricValue(CUnit* value, CUnit* from, CUnit* to, double t) {
    int32_t type = value->GetTypeId();
    // All three pointers are used without a null test here, unlike in InterpolateValueCurve.
    if (from->GetTypeId() != type || to->GetTypeId() != type) return false;
    switch (type) {
        case kTypeVector2D: Mix<CVector2D>(value, from, to, t); return true;
        case kTypeVector3D: Mix<CVector3D>(value, from, to, t); return true;
        case kTypeVertex3D: Mix<CVertex3D>(value, from, to, t); return true;
        case kTypeRotate3D: Mix<CRotate3D>(value, from, to, t); return true;
        case kTypeColorValue: Mix<CColorValue>(value, from, to, t); return true;
        default: return false;
    }
}

bool InterpolateValueCurve(CUnit* value, CCollectionUnit* values, const int32_t* knots, double t) {
    if (value == nullptr || values == nullptr || knots == nullptr || values->Count() == 0) return false;
    switch (value->GetTypeId()) {
        case kTypeNumber: return NumberCurve(value, values, knots, t);
        case kTypeVector2D: return Vector2DCurve(value, values, knots, t);
        case kTypeColorValue: return ColorCurve(value, values, knots, t);
        default: return false;  // Vector3D and Vertex3D keep their value, as every other class
    }
}
