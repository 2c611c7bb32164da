// The one loop that copies an object's properties into another object, for clones and for undo
// snapshots: properties flagged kPropNotCopied are never copied; for each other property the caller
// chooses the unit to store (or none) and its flags.
#pragma once

#include <cstdint>

#include "object/object.h"
#include "object/property_flags.h"

// The caller's choice for one property: the unit to store (null: the property is not copied),
// whether it is a unit made for the copy, and the property flags it is stored with.
struct PropertyCopy {
    CUnit* unit = nullptr;
    bool made = true;
    uint32_t flags = 0;
};

// choose(index, value, flags, PropertyCopy&) fills the choice (flags start as the source's);
// stored(index) is called after each property that was stored. A unit made for the copy is held
// across the store, so a copy that the target refuses or takes in place goes away.
template <class Choose, class Stored>
void CopyEachProperty(const CObject* from, CObject* to, Choose choose, Stored stored) {
    for (int32_t i = 0; i < from->PropertyCount(); ++i) {
        uint32_t flags = from->PropertyFlags(i);
        if (flags & kPropNotCopied) continue;
        PropertyCopy copy;
        copy.flags = flags;
        choose(i, from->PropertyValue(i), flags, copy);
        if (copy.unit == nullptr) continue;
        if (copy.made) AddReference(copy.unit);
        to->SetProperty(from->PropertyName(i), copy.unit, copy.flags, nullptr);
        if (copy.made) ReleaseReference(copy.unit);
        stored(i);
    }
}
