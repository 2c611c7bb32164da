// Setting one property of an object to a fresh text, number or true/false unit, the way a script
// assignment would: the unit is held across the store and released after it.
#pragma once

#include "object/object.h"
#include "values/value_units.h"

namespace test_support {

inline void SetUnit(CObject* o, const char* name, CUnit* v) {
    AddReference(v);
    o->SetPropertyUnit(name, v, 0, nullptr);
    ReleaseReference(v);
}
inline void SetText(CObject* o, const char* name, const char* text) { SetUnit(o, name, NewStringUnit(text)); }
inline void SetNumber(CObject* o, const char* name, double n) { SetUnit(o, name, NewNumberUnit(n)); }
inline void SetBool(CObject* o, const char* name, bool on) { SetUnit(o, name, NewBooleanUnit(on)); }

}  // namespace test_support
