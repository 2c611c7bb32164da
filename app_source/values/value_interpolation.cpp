#include "values/value_interpolation.h"

#include "values/color_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"

namespace {

template <class T>
void Mix(CUnit* value, CUnit* from, CUnit* to, double t) {
    static_cast<T*>(value)->Interpolate(*static_cast<T*>(from), *static_cast<T*>(to), t);
}

}  // namespace

bool InterpolateGeometricValue(CUnit* value, CUnit* from, CUnit* to, double t) {
    int32_t type = value->GetTypeId();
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
