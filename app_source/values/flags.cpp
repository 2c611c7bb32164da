/*
 * Implements a set of named switches in which a name's presence in a string list means on.
 * Property reads and writes take any name and end in Contains and Set, so a name not in the list
 * reads as false and is no error.
 */
#include "values/flags.h"

#include <cstring>

#include "object/property_flags.h"
#include "values/value_units.h"

namespace {

const CUnitClass kFlagsClass = {
    kTypeFlags, "Flags", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, kDefaultDisplayColor, nullptr, nullptr,
};

}  // namespace

const CUnitClass& CFlags::Class() const { return kFlagsClass; }

CUnit* CFlags::Clone(uint32_t flags) {
    CFlags* copy = NewFlagsUnit();
    if (flags & kCloneIdentity) names.AppendTo(copy->names);  // a fresh copy starts with no names
    return copy;
}

const char* CFlags::AsText(CScriptContext*) {
    if (names.Count() == 0) return "none";
    return names.Join(",", nullptr);
}

bool CFlags::Equals(CUnit* other) {
    if (other->GetTypeId() != kTypeFlags) return false;
    const CStringList& theirs = static_cast<CFlags*>(other)->names;
    // Only the shared length is compared, so an empty set equals any Flags, while "a,b" and "b,a"
    // differ.
    int32_t common = names.Count() < theirs.Count() ? names.Count() : theirs.Count();
    for (int32_t i = 0; i < common; ++i) {
        if (strcmp(names.GetAt(i), theirs.GetAt(i)) != 0) return false;
    }
    return true;
}

CUnit* CFlags::GetProperty(const char* name, CScriptContext*) { return NewBooleanUnit(Contains(name)); }

int32_t CFlags::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext*) {
    Set(name, value->AsBoolean(nullptr));
    return -1;
}

void CFlags::Set(const char* name, bool on) {
    // Looking the name up first keeps it from being listed twice and makes repeated switching
    // harmless.
    int32_t index = names.Find(name);
    if (on && index == -1)
        names.Add(name);
    else if (!on && index != -1)
        names.RemoveAt(index);
}

CFlags* NewFlagsUnit() {
    auto* unit = static_cast<CFlags*>(TakePooledUnit(kTypeFlags));
    return unit != nullptr ? unit : new CFlags();
}
