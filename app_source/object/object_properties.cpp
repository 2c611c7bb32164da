// The properties of CObject: declaration, lookup, the checked change of one property and the
// pseudo-properties served from the object's own fields.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/pool_alloc.h"
#include "object/object.h"
#include "object/object_hooks.h"
#include "object/object_names.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "object/script_context.h"
#include "object/selection.h"
#include "object/type_ids.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

// Names mostly differ in their first letter: that is looked at before the whole text is compared.
inline bool SameName(const char* a, const char* b) { return a == b || (a[0] == b[0] && strcmp(a, b) == 0); }

// Pseudo-properties, in the order they are compared.
enum Pseudo {
    kPseudoName,
    kPseudoFlags,
    kPseudoParent,
    kPseudoVisible,
    kPseudoEnabled,
    kPseudoDelayFlag,
    kPseudoStartShowFlag,
    kPseudoStartPlayFlag,
    kPseudoKeepPlaceFlag,
    kPseudoSelectableFlag,
    kPseudoRenameFlag,
    kPseudoPrototype,
    kPseudoConstructor,
    kPseudoCount,
};

const char* const kPseudoNames[kPseudoCount] = {
    "name",           "flags",           "parent",          "visible",         "enabled",
    "delay_flag",     "start_show_flag", "start_play_flag", "keep_place_flag", "selectable_flag",
    "rename_flag",    "prototype",       "constructor",
};

// The writable ones, in the order a write compares them.
const Pseudo kWritablePseudo[] = {
    kPseudoName,          kPseudoVisible,       kPseudoEnabled,        kPseudoDelayFlag,
    kPseudoSelectableFlag, kPseudoStartShowFlag, kPseudoStartPlayFlag, kPseudoKeepPlaceFlag,
};

// Whether a pseudo-property may have the name: false for most ordinary names, by their first letter.
inline bool MayBePseudo(const char* name) {
    switch (name[0]) {
        case 'n': case 'f': case 'p': case 'v': case 'e': case 'd': case 's': case 'k': case 'r': case 'c':
            return true;
        default:
            return false;
    }
}

int FindPseudo(const char* name) {
    // Most names are ordinary: reject by the first letter before comparing texts.
    if (!MayBePseudo(name)) return -1;
    for (int i = 0; i < kPseudoCount; ++i) {
        if (name[0] == kPseudoNames[i][0] && strcmp(name, kPseudoNames[i]) == 0) return i;
    }
    return -1;
}

}  // namespace

// Tells a display element that one of its records holds another unit.
static inline void NoteUnitReplaced(CObject* object, int32_t index) {
    if (object->unitBits & CUnit::kUnitBitElement) object->PropertyUnitReplaced(index);
}

// Tells a display element that the unit of one of its records changed its value in place.
static inline void NoteWrittenInPlace(CObject* object, int32_t index) {
    if (object->unitBits & CUnit::kUnitBitElement) object->PropertyWrittenInPlace(index);
}

// ---------------------------------------------------------------------------------------------
// Storage

void CObject::ReleaseKeptRow(int32_t i) const {
    if (i >= 0) const_cast<CObject*>(this)->ReleaseKeptValue(i);
}

constinit CDefaultOnRead g_defaultOnRead;

const CUnitClass& CDefaultOnRead::Class() const { return GetNullUnit()->Class(); }

CUnit* CObject::MakeDefaultOnRead(int32_t) { return GetNullUnit(); }

CUnit* CObject::StoreDefaultOnRead(int32_t i) const {
    CObject* self = const_cast<CObject*>(this);
    CUnit* unit = self->MakeDefaultOnRead(i);
    CPropertyRecord& record = self->properties[i];
    record.value = unit;
    if ((record.flags & kPropBackLink) && unit->IsObject()) {
        // As a declared row links its object, without counting a change of name scopes: the new
        // object was nowhere before, so no name was ever looked up through it.
        CObject* child = static_cast<CObject*>(unit);
        child->referrers.Push(self);
        child->NoteHeldBy(self);
    }
    if (!(record.flags & kPropNoReference)) AddReference(unit);
    // What was kept of the record (an element's "filters" known to hold no array) is taken again.
    CountObjectChange(self);
    NoteUnitReplaced(self, i);
    return unit;
}

const char* CObject::InternName(const char* propertyName) { return InternedText(propertyName); }

int32_t CObject::AppendProperty(const char* propertyName, CUnit* unit, uint32_t flags, int32_t typeCode) {
    int32_t needed = (propertyCount + 1) * static_cast<int32_t>(sizeof(CPropertyRecord));
    if (needed > propertyCapacity) {
        // Most script objects have one or two properties; the next step makes room for a typical
        // element's declared ones.
        constexpr int kRecord = static_cast<int>(sizeof(CPropertyRecord));
        int grown = propertyCapacity == 0            ? 2 * kRecord
                    : propertyCapacity < 8 * kRecord ? 8 * kRecord
                                                     : propertyCapacity * 2;
        GrowTable(grown);
    }
    CPropertyRecord& record = properties[propertyCount];
    record.name = (flags & kPropInterned) ? InternName(propertyName) : propertyName;
    record.value = unit;
    record.flags = flags;
    record.typeCode = typeCode;
    if (flags & kPropAlwaysSaved) unitBits |= kUnitBitAssignedLast;
    int32_t index = propertyCount++;
    NoteUnitReplaced(this, index);
    return index;
}

void CObject::GrowTable(int32_t bytes) {
    int size = bytes;
    if (properties == nullptr) {
        properties = static_cast<CPropertyRecord*>(PoolAlloc(size, false));
    } else if (unitBits & kUnitBitInlineTable) {
        // The buffer in the object's block stays where it is: the records move to a pooled block.
        auto* moved = static_cast<CPropertyRecord*>(PoolAlloc(size, false));
        if (propertyCount > 0)
            std::memcpy(static_cast<void*>(moved), properties,
                        static_cast<size_t>(propertyCount) * sizeof(CPropertyRecord));
        properties = moved;
        unitBits &= static_cast<uint8_t>(~kUnitBitInlineTable);
    } else {
        properties = static_cast<CPropertyRecord*>(PoolRealloc(properties, propertyCapacity, size));
    }
    propertyCapacity = size;
}

void CObject::UseInlineTable(CPropertyRecord* records, int32_t n) {
    if (properties != nullptr) return;
    properties = records;
    propertyCapacity = n * static_cast<int32_t>(sizeof(CPropertyRecord));
    unitBits |= kUnitBitInlineTable;
}

void CObject::ReserveProperties(int32_t n) {
    int needed = n * static_cast<int>(sizeof(CPropertyRecord));
    if (needed <= propertyCapacity) return;
    GrowTable(needed);
}

// ---- the index by name ----
// A table of kIndexedFrom records or more (an object holding many script variables, such as the
// variables of a long URL reply) is looked up through an index by name, which the first lookup makes
// and later lookups bring up to date with the records appended since: records are only ever appended,
// or all cleared at once. Smaller tables are scanned, starting at the last match, and cost nothing more.
// The bound lies above an element's declared rows: a loaded element reads its rows in order, where
// the scan from the last match is quickest, and an index per element would double a document's load.

constexpr int32_t kIndexedFrom = 512;

struct CPropertyNameIndex {
    struct Slot {
        uint32_t hash;
        int32_t record;  // -1: empty
    };
    std::vector<Slot> slots;  // a power of two in size, at most half full
    int32_t filled = 0;
    int32_t covered = 0;  // the records [0, covered) are entered
};

void CPropertyNameIndexDeleter::operator()(CPropertyNameIndex* index) const { delete index; }

namespace {

inline uint32_t NameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash ^ (hash >> 15);
}

void PlaceSlot(std::vector<CPropertyNameIndex::Slot>& slots, CPropertyNameIndex::Slot slot) {
    const size_t mask = slots.size() - 1;
    size_t at = slot.hash & mask;
    while (slots[at].record >= 0) at = (at + 1) & mask;
    slots[at] = slot;
}

// Makes room for n entries at most half full.
void ReserveSlots(CPropertyNameIndex& index, int32_t n) {
    size_t size = index.slots.empty() ? 128 : index.slots.size();
    while (size < static_cast<size_t>(n) * 2) size *= 2;
    if (size == index.slots.size()) return;
    std::vector<CPropertyNameIndex::Slot> old(size, CPropertyNameIndex::Slot{0, -1});
    old.swap(index.slots);
    for (const CPropertyNameIndex::Slot& slot : old) {
        if (slot.record >= 0) PlaceSlot(index.slots, slot);
    }
}

// Enters record i, unless an earlier record has its name: the first match is the one found.
void EnterRecord(CPropertyNameIndex& index, const CPropertyRecord* records, int32_t i) {
    const char* name = records[i].name;
    const uint32_t hash = NameHash(name);
    const size_t mask = index.slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        CPropertyNameIndex::Slot& slot = index.slots[at];
        if (slot.record < 0) {
            slot = {hash, i};
            ++index.filled;
            return;
        }
        if (slot.hash == hash && SameName(records[slot.record].name, name)) return;
    }
}

}  // namespace

int32_t CObject::FindIndexed(const char* propertyName) const {
    CObject* self = const_cast<CObject*>(this);
    auto& owned = self->EditSide().nameIndex;
    if (!owned || owned->covered > propertyCount) owned.reset(new CPropertyNameIndex);
    CPropertyNameIndex& index = *owned;
    if (index.covered < propertyCount) {
        ReserveSlots(index, propertyCount);
        for (int32_t i = index.covered; i < propertyCount; ++i) EnterRecord(index, properties, i);
        index.covered = propertyCount;
    }
    const uint32_t hash = NameHash(propertyName);
    const size_t mask = index.slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const CPropertyNameIndex::Slot& slot = index.slots[at];
        if (slot.record < 0) return -1;
        if (slot.hash == hash && SameName(properties[slot.record].name, propertyName)) return slot.record;
    }
}

int32_t CObject::FindProperty(const char* propertyName) const {
    int32_t n = propertyCount;
    if (n == 0 || propertyName == nullptr) return -1;
    int32_t start = findHint < n ? findHint : 0;
    auto found = [this](int32_t i) {
        findHint = static_cast<uint16_t>(i);
        return i;
    };
    if (n >= kIndexedFrom) {
        // The last match first: a class's own code reads its records in the same order again and again.
        if (SameName(properties[start].name, propertyName)) return start;
        const int32_t i = FindIndexed(propertyName);
        return i >= 0 ? found(i) : -1;
    }
    for (int32_t i = start; i < n; ++i) {
        if (SameName(properties[i].name, propertyName)) return found(i);
    }
    for (int32_t i = 0; i < start; ++i) {
        if (SameName(properties[i].name, propertyName)) return found(i);
    }
    return -1;
}

// The record of the name among the n records before from and from to on, or -1.
static inline int32_t FindNameOutside(const CPropertyRecord* records, int32_t n, const char* propertyName,
                                      int32_t from, int32_t to) {
    const int32_t before = from < n ? from : n;
    for (int32_t i = 0; i < before; ++i) {
        if (SameName(records[i].name, propertyName)) return i;
    }
    for (int32_t i = to; i < n; ++i) {
        if (SameName(records[i].name, propertyName)) return i;
    }
    return -1;
}

int32_t CObject::FindPropertyOutside(const char* propertyName, int32_t from, int32_t to) const {
    if (propertyName == nullptr) return -1;
    if (propertyCount >= kIndexedFrom) {
        // The first record of the name, when it lies outside [from, to); one inside means a second
        // record of the name may lie outside, which the scan finds.
        const int32_t i = FindIndexed(propertyName);
        if (i < 0 || i < from || i >= to) return i;
    }
    return FindNameOutside(properties, propertyCount, propertyName, from, to);
}

// ---------------------------------------------------------------------------------------------
// Declaration

int32_t CObject::DeclareValue(const char* propertyName, CUnit* fresh, uint32_t flags, int32_t typeCode) {
    int32_t index = AppendProperty(propertyName, fresh, flags, (flags & kPropTyped) ? typeCode : kPropertyUntyped);
    AddReference(fresh);
    return index;
}

// An existing property keeps its flags: a null value is replaced by a new unit, any other value is
// assigned in place (a default made on first read is made first).
#define DECLARE_EXISTING(propertyName, makeFresh, assign)                         \
    int32_t index = FindProperty(propertyName);                                   \
    if (index != -1) {                                                            \
        if (DefaultWaitsForRead(index)) PropertyValue(index);                     \
        CPropertyRecord& record = properties[index];                              \
        if (record.value->GetTypeId() == kTypeNull) {                             \
            CountObjectChange(this);                                               \
            record.value = makeFresh;                                             \
            AddReference(record.value);                                           \
            NoteUnitReplaced(this, index);                                        \
        } else {                                                                  \
            OwnValueAt(index)->assign;                                            \
        }                                                                         \
        return index;                                                             \
    }

int32_t CObject::DeclareBoolean(const char* propertyName, bool value, uint32_t flags) {
    DECLARE_EXISTING(propertyName, NewBooleanUnit(value), AssignBoolean(value, nullptr))
    return DeclareValue(propertyName, NewBooleanUnit(value), flags, kPropertyBoolean);
}

int32_t CObject::DeclareText(const char* propertyName, const char* text, uint32_t flags) {
    DECLARE_EXISTING(propertyName, NewStringUnit(text), AssignText(text, nullptr))
    return DeclareValue(propertyName, NewStringUnit(text), flags, kPropertyText);
}

int32_t CObject::DeclareNumber(const char* propertyName, double value, uint32_t flags) {
    DECLARE_EXISTING(propertyName, NewNumberUnit(value), AssignNumber(value, nullptr))
    return DeclareValue(propertyName, NewNumberUnit(value), flags, kPropertyNumber);
}

int32_t CObject::DeclareUnsigned(const char* propertyName, uint32_t value, uint32_t flags) {
    DECLARE_EXISTING(propertyName, NewUnsignedUnit(value), AssignInteger(static_cast<int32_t>(value), nullptr))
    return DeclareValue(propertyName, NewUnsignedUnit(value), flags, kPropertyUnsigned);
}

int32_t CObject::DeclareInteger(const char* propertyName, int32_t value, uint32_t flags) {
    DECLARE_EXISTING(propertyName, NewIntegerUnit(value), AssignInteger(value, nullptr))
    return DeclareValue(propertyName, NewIntegerUnit(value), flags, kPropertyInteger);
}

#undef DECLARE_EXISTING

bool CObject::DeclareScriptProperty(const char* propertyName, int32_t typeCode, CScriptContext* ctx) {
    if (FindProperty(propertyName) != -1)
        return ReportUnitError(ctx, "Cannot declare existing property '%s'", propertyName);
    AppendProperty(InternName(propertyName), GetUndefinedUnit(),
                   typeCode != kPropertyUntyped ? static_cast<uint32_t>(kPropTyped) : 0u, typeCode);
    return true;
}

void CObject::DeclareVariable(const char* propertyName, CUnit* unit) {
    int32_t index = FindProperty(propertyName);
    if (index == -1) {
        AppendProperty(propertyName, unit, kPropInterned, kPropertyUntyped);
        AddReference(unit);
        return;
    }
    SetPropertyIndex(index, unit, 0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Typed reads

bool CObject::GetBooleanProperty(const char* propertyName) const {
    int32_t i = FindProperty(propertyName);
    return i != -1 && PropertyValue(i)->AsBoolean(nullptr);
}

const char* CObject::GetTextProperty(const char* propertyName) const {
    int32_t i = FindProperty(propertyName);
    return i != -1 ? PropertyValue(i)->AsText(nullptr) : "";
}

double CObject::GetNumberProperty(const char* propertyName) const {
    int32_t i = FindProperty(propertyName);
    return i != -1 ? PropertyValue(i)->AsNumber(nullptr) : 0;
}

uint32_t CObject::GetUnsignedProperty(const char* propertyName) const {
    int32_t i = FindProperty(propertyName);
    return i != -1 ? PropertyValue(i)->AsUnsigned(nullptr) : 0;
}

bool CObject::IsPropertyUndefined(const char* propertyName) const {
    int32_t i = FindProperty(propertyName);
    return i == -1 || PropertyValue(i)->IsNullOrUndefined();
}

bool CObject::IsPropertyFunction(const char* propertyName) const {
    int32_t i = FindProperty(propertyName);
    return i != -1 && PropertyValue(i)->IsFunction();
}

double CObject::GetNumberPropertyClamped(int32_t index, double minimum, double maximum) const {
    double value = PropertyValue(index)->AsNumber(nullptr);
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    return value;
}

void CObject::CopyPropertyTo(const char* propertyName, CObject* other) {
    CUnit* read = GetProperty(propertyName, nullptr);
    CUnit* copy = read->Clone(kCloneFull);
    if (read != copy)
        RecycleReadValue(read);
    other->SetProperty(propertyName, copy, 0, nullptr);
    // A copy that was not stored (a pseudo-property, a refused change) is not kept either.
    if (copy->refCount == 0) RecycleUnit(copy);
}

// ---------------------------------------------------------------------------------------------
// Reads and writes by name

bool CObject::IsOrdinaryProperty(const char* propertyName) const {
    if (!MayHoldOrdinaryNames(*this)) return false;
    if (IsScriptClass()) return true;
    if (strcmp(propertyName, "name") == 0 || strcmp(propertyName, "flags") == 0)
        return (GetHolderPropertyFlags() & kPropTyped) == 0;
    // "parent" cannot be written as a pseudo-property: a value a script stored under it ({parent: 1},
    // o.parent = x) is the one read back.
    if (strcmp(propertyName, "parent") == 0) return FindProperty(propertyName) >= 0;
    return false;
}

CUnit* CObject::GetPseudoProperty(const char* propertyName, bool& found) {
    found = true;
    switch (FindPseudo(propertyName)) {
        case kPseudoName: return NewStringUnit(name.data);
        case kPseudoFlags: return &Flags();
        case kPseudoParent: {
            CObject* parent = GetParent();
            return parent != nullptr ? static_cast<CUnit*>(parent) : GetNullUnit();
        }
        case kPseudoVisible: return NewBooleanUnit(visible != 0);
        case kPseudoEnabled: return NewBooleanUnit(enabled != 0);
        case kPseudoDelayFlag: return NewBooleanUnit(GetDelayFlag());
        case kPseudoStartShowFlag: return NewBooleanUnit(GetStartShowFlag());
        case kPseudoStartPlayFlag: return NewBooleanUnit(GetStartPlayFlag());
        case kPseudoKeepPlaceFlag: return NewBooleanUnit(GetKeepPlaceFlag());
        case kPseudoSelectableFlag: return NewBooleanUnit(IsSelectable());
        case kPseudoRenameFlag: {
            bool wasSet = renameFlag != 0;
            renameFlag = 0;
            return NewBooleanUnit(wasSet);
        }
        case kPseudoPrototype: return prototype != nullptr ? prototype : this;
        case kPseudoConstructor: return constructorObject != nullptr ? constructorObject : this;
        default: found = false; return nullptr;
    }
}

CUnit* CObject::GetProperty(const char* propertyName, CScriptContext* ctx) {
    if (!IsOrdinaryProperty(propertyName)) {
        bool found;
        CUnit* pseudo = GetPseudoProperty(propertyName, found);
        if (found) return pseudo;
    }
    int32_t index = FindProperty(propertyName);
    if (index == -1) {
        ReportNoProperty(propertyName, ctx);
        return GetNullUnit();
    }
    return GetPropertyAt(index, ctx);
}

CUnit* CObject::GetPropertyAt(int32_t index, CScriptContext* ctx) {
    PropertyValue(index);
    CPropertyRecord& record = properties[index];
    if (record.flags & kPropAccessor) {
        CUnit* function = record.value;
        if (!function->IsFunction()) InternalError();
        if (ObjectHooks().HasGetter(function)) return ObjectHooks().RunGetter(function, this, ctx);
        ReportUnitError(ctx, "%s is a setter function without a getter", record.name);
        return GetNullUnit();
    }
    return record.value;
}

bool CObject::IsPseudoPropertyName(const char* propertyName) { return FindPseudo(propertyName) >= 0; }

bool CObject::StoreSimpleInPlace(int32_t index, int32_t typeId, double value, bool held, uint32_t setFlags) {
    CUnit* stored = PropertyValue(index);
    CPropertyRecord& record = properties[index];
    if (record.flags & (kPropReadOnly | kPropAccessor | kPropBackLink | kPropTyped | kPropNoReference)) return false;
    if (stored->refCount != 1 || stored->GetTypeId() != typeId) return false;
    // A unit nobody else holds replaces the stored one, and is notified as a replacement.
    if (!held && (record.flags & kPropNoNotify)) return false;
    bool equal;
    switch (typeId) {
        case kTypeNumber: equal = static_cast<CNumberUnit*>(stored)->value == value; break;
        case kTypeInteger: equal = static_cast<CIntegerUnit*>(stored)->value == static_cast<int32_t>(value); break;
        case kTypeUnsigned: equal = static_cast<CUnsignedUnit*>(stored)->value == static_cast<uint32_t>(value); break;
        case kTypeBoolean: equal = (static_cast<CBooleanUnit*>(stored)->value != 0) == (value != 0); break;
        default: return false;
    }
    // An equal value of the same type changes nothing and notifies nobody.
    if (equal) return true;
    CountObjectChange(this);
    bool quiet = (setFlags & kSetQuiet) != 0;
    if (!quiet) BeforePropertyChange(index);
    switch (typeId) {
        case kTypeNumber: static_cast<CNumberUnit*>(stored)->value = value; break;
        case kTypeInteger: static_cast<CIntegerUnit*>(stored)->value = static_cast<int32_t>(value); break;
        case kTypeUnsigned: static_cast<CUnsignedUnit*>(stored)->value = static_cast<uint32_t>(value); break;
        default: static_cast<CBooleanUnit*>(stored)->value = value != 0 ? 1 : 0; break;
    }
    NoteWrittenInPlace(this, index);
    if (!quiet) AfterPropertyChange(index);
    return true;
}

CUnit* CObject::OwnValueAt(int32_t index) {
    CUnit* stored = PropertyValue(index);
    CPropertyRecord& record = properties[index];
    if (!IsSharedDefault(stored)) return stored;
    CUnit* own = stored->Clone(kCloneFull);
    CountObjectChange(this);
    record.value = own;
    if (!(record.flags & kPropNoReference)) {
        AddReference(own);
        ReleaseReference(stored);
    }
    NoteUnitReplaced(this, index);
    return own;
}

bool CObject::SetPseudoProperty(const char* propertyName, CUnit* value) {
    int pseudo = FindPseudo(propertyName);
    if (pseudo < 0) return false;
    bool writable = false;
    for (Pseudo candidate : kWritablePseudo) writable = writable || pseudo == candidate;
    if (!writable) return false;
    switch (pseudo) {
        case kPseudoName: SetName(value->AsText(nullptr), 1); break;
        case kPseudoVisible:
            if (value->AsBoolean(nullptr))
                Show(1);
            else
                Hide(2);
            break;
        case kPseudoEnabled: enabled = value->AsBoolean(nullptr); break;
        case kPseudoDelayFlag: delayFlag = value->AsBoolean(nullptr); break;
        case kPseudoSelectableFlag:
            selectableFlag = value->AsBoolean(nullptr);
            if (!selectableFlag) RemoveFromSelection(this, true);
            break;
        case kPseudoStartShowFlag: startShowFlag = value->AsBoolean(nullptr); break;
        case kPseudoStartPlayFlag: startPlayFlag = value->AsBoolean(nullptr); break;
        case kPseudoKeepPlaceFlag: keepPlaceFlag = value->AsBoolean(nullptr); break;
        default: break;
    }
    return true;
}

int32_t CObject::SetPropertyUnit(const char* propertyName, CUnit* unit, uint32_t flags, CScriptContext* ctx) {
    if (unit == nullptr) unit = GetNullUnit();
    // A name no pseudo-property has is an ordinary property whatever the object.
    if (MayBePseudo(propertyName) && !IsOrdinaryProperty(propertyName) && SetPseudoProperty(propertyName, unit))
        return -1;
    return SetFoundPropertyUnit(FindProperty(propertyName), propertyName, unit, flags, ctx);
}

int32_t CObject::SetPropertyUnitOutside(const char* propertyName, CUnit* unit, uint32_t flags, CScriptContext* ctx,
                                        int32_t from, int32_t to) {
    if (unit == nullptr) unit = GetNullUnit();
    // A name no pseudo-property has is an ordinary property whatever the object.
    if (MayBePseudo(propertyName) && !IsOrdinaryProperty(propertyName) && SetPseudoProperty(propertyName, unit))
        return -1;
    return SetFoundPropertyUnit(FindPropertyOutside(propertyName, from, to), propertyName, unit, flags, ctx);
}

int32_t CObject::SetLastingPropertyOutside(const char* lastingName, CUnit* unit, uint32_t flags, CScriptContext* ctx,
                                           int32_t from, int32_t to) {
    const int32_t index = AppendLastingRecord(lastingName, unit, flags, from, to);
    if (index < 0)
        return SetPropertyUnitOutside(lastingName, unit, flags, ctx, from, to);
    NoteUnitReplaced(this, index);
    return index;
}

int32_t CObject::AppendLastingRecord(const char* lastingName, CUnit* unit, uint32_t flags, int32_t from, int32_t to) {
    // The common case in one step: a new record for a unit stored as it is, under a name no
    // pseudo-property has and no record holds, with none of the rules the set flags can make of a new
    // record (a link, a type, a record assigned last, an uncounted unit, a strict context), and with
    // room for it in the table. A record made so keeps the name itself: it is its own interned copy.
    // A simple value that somebody else holds would be stored as a copy (AppendNewUnit).
    constexpr uint32_t kRuled = kPropBackLink | kPropTyped | kPropNoReference | kPropAlwaysSaved | kSetStrict;
    if (unit == nullptr || (flags & kRuled) || MayBePseudo(lastingName) ||
        (propertyCount + 1) * static_cast<int32_t>(sizeof(CPropertyRecord)) > propertyCapacity ||
        FindPropertyOutside(lastingName, from, to) >= 0 ||
        (unit->refCount > HandedOverReferences(unit) && unit->IsSimpleValue()))
        return -1;
    const int32_t index = propertyCount++;
    properties[index] = {lastingName, unit, flags, kPropertyUntyped};
    AddReference(unit);
    return index;
}

bool CObject::TakeObjectForNull(int32_t i, CUnit* unit) {
    // The null unit equals no object, and an object is never null, undefined or a simple value.
    CPropertyRecord& record = properties[i];
    const uint32_t flags = record.flags;
    if (unit->unitKind != kUnitKindObject || record.value != GetNullUnit() || ((keptRows_ >> KeptBit(i)) & 1) ||
        (flags & (kPropReadOnly | kPropAccessor | kPropNoReference)))
        return false;
    if ((unit->Class().caps & (kCapObject | kCapNullOrUndefined | kCapSimpleValue)) != kCapObject)
        return false;
    const bool typed = (flags & kPropTyped) != 0;
    const int32_t typeId = static_cast<CObject*>(unit)->Descriptor()->TypeId();
    if (typed && record.typeCode != kPropertyUntyped && record.typeCode != typeId)
        return false;
    // Only the object itself or one of its ancestors would be refused.
    const bool linked = (flags & kPropBackLink) != 0;
    if (linked && (unit == this || ReferrerCount() != 0 || ContainerCount() != 0))
        return false;
    CountObjectChange(this);
    if (typed)
        record.typeCode = typeId;
    record.value = unit;
    if (linked)
        static_cast<CObject*>(unit)->AddReferrer(this);
    AddReference(unit);
    return true;
}

int32_t CObject::SetFoundPropertyUnit(int32_t index, const char* propertyName, CUnit* unit, uint32_t flags,
                                      CScriptContext* ctx) {
    if (index != -1) {
        SetPropertyIndex(index, unit, flags, ctx);
        return index;
    }
    if ((flags & kSetStrict) && ctx != nullptr && ctx->strict) {
        ReportUnitError(ctx, "Property '%s' used without first being declared in strict mode", propertyName);
        AddDeclarationNote(ctx);
        return -1;
    }
    return AppendNewUnit(propertyName, unit, flags);
}

int32_t CObject::DeclareNewUnit(const char* propertyName, CUnit* unit, uint32_t flags) {
    return AppendNewUnit(propertyName, unit != nullptr ? unit : GetNullUnit(), flags);
}

int32_t CObject::AppendNewUnit(const char* propertyName, CUnit* unit, uint32_t flags) {
    // A simple value that somebody already holds is stored as a copy, as a change would store it:
    // the two holders never share one unit that an in-place assignment would change for both.
    if ((flags & kPropBackLink) && RefusesHolding(unit)) return -1;
    if (unit->IsSimpleValue() && unit->refCount > HandedOverReferences(unit)) unit = unit->Clone(kCloneFull);
    int32_t typeCode = ((flags & kPropTyped) && !unit->IsNullOrUndefined()) ? unit->GetTypeId() : kPropertyUntyped;
    int32_t index = AppendProperty(propertyName, unit, flags, typeCode);
    if ((flags & kPropBackLink) && unit->IsObject()) static_cast<CObject*>(unit)->AddReferrer(this);
    if (!(flags & kPropNoReference)) AddReferenceTagged(unit, "CObject::SetPropertyUnit");
    return index;
}

void CObject::DeclareNewRows(const CNewPropertyRow* rows, int32_t n) {
    ReserveProperties(propertyCount + n);
    CPropertyRecord* out = properties + propertyCount;
    int32_t stored = 0;
    for (int32_t k = 0; k < n; ++k) {
        const CNewPropertyRow& row = rows[k];
        CUnit* unit = row.unit;
        const uint32_t flags = row.flags;
        if (flags & kPropAlwaysSaved) unitBits |= kUnitBitAssignedLast;
        if (row.typeCode != CNewPropertyRow::kRowAsNewUnit) {
            // As DeclareNew stores it.
            out[stored++] = {(flags & kPropInterned) ? InternName(row.name) : row.name, unit, flags,
                             (flags & kPropTyped) ? row.typeCode : kPropertyUntyped};
            AddReference(unit);
            continue;
        }
        // As DeclareNewUnit stores it.
        if (unit == nullptr) unit = GetNullUnit();
        if ((flags & kPropBackLink) && RefusesHolding(unit)) continue;
        if (unit->IsSimpleValue() && unit->refCount != 0) unit = unit->Clone(kCloneFull);
        int32_t typeCode = ((flags & kPropTyped) && !unit->IsNullOrUndefined()) ? unit->GetTypeId() : kPropertyUntyped;
        out[stored++] = {(flags & kPropInterned) ? InternName(row.name) : row.name, unit, flags, typeCode};
        if ((flags & kPropBackLink) && unit->IsObject()) static_cast<CObject*>(unit)->AddReferrer(this);
        if (!(flags & kPropNoReference)) AddReference(unit);
    }
    propertyCount += stored;
    NoteUnitReplaced(this, -1);
}

CPreparedRows CObject::PrepareRows(const CNewPropertyRow* rows, int32_t n) {
    CPreparedRows prepared;
    prepared.records.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const CNewPropertyRow& row = rows[k];
        const uint32_t flags = row.flags;
        if (flags & kPropAlwaysSaved) prepared.assignedLast = true;
        const char* name = (flags & kPropInterned) ? InternedText(row.name) : row.name;
        CUnit* unit = row.unit;
        int32_t typeCode = kPropertyUntyped;
        // Whether the row counts its unit: DeclareNew always does, DeclareNewUnit unless the flags say
        // otherwise.
        bool counted = true;
        if (row.typeCode != CNewPropertyRow::kRowAsNewUnit) {
            if (flags & kPropTyped) typeCode = row.typeCode;
        } else if (unit == nullptr) {
            // As DeclareNewUnit stores the unit the object brings: a fresh one, neither refused nor copied.
            typeCode = CPreparedRows::kTypeOfUnit;
        } else {
            // No object (nothing to refuse, no back link) and no simple value (which would be copied).
            if (unit->IsSimpleValue()) InternalError();
            if ((flags & kPropTyped) && !unit->IsNullOrUndefined()) typeCode = unit->GetTypeId();
            counted = !(flags & kPropNoReference);
        }
        if (unit != nullptr && unit->IsObject()) InternalError();
        prepared.records.push_back({name, unit, flags, typeCode});
        // A unit that is never counted (the null unit, a default made on first read) needs no
        // reference per object.
        if (unit == nullptr || !counted || unit->refCount == -1) continue;
        bool found = false;
        for (CPreparedRows::Shared& s : prepared.shared) {
            if (s.unit == unit) {
                ++s.rows;
                found = true;
                break;
            }
        }
        if (!found) prepared.shared.push_back({unit, 1});
    }
    // The shared defaults first: DeclarePreparedRows counts them a batch of objects at a time.
    std::stable_partition(prepared.shared.begin(), prepared.shared.end(),
                          [](const CPreparedRows::Shared& s) { return IsSharedDefault(s.unit); });
    for (const CPreparedRows::Shared& s : prepared.shared) prepared.sharedDefaults += IsSharedDefault(s.unit) ? 1 : 0;
    return prepared;
}

void CObject::DeclarePreparedRows(const CPreparedRows& prepared, const COwnRowUnit* own, int32_t ownCount) {
    StorePreparedRows(prepared, own, ownCount);
    NoteUnitReplaced(this, -1);
}

void CObject::StorePreparedRows(const CPreparedRows& prepared, const COwnRowUnit* own, int32_t ownCount) {
    const int32_t n = static_cast<int32_t>(prepared.records.size());
    const int32_t needed = (propertyCount + n) * static_cast<int32_t>(sizeof(CPropertyRecord));
    if (needed > propertyCapacity) {
        if (properties == nullptr) [[likely]] {
            // A new object's first rows (most often the only ones it will have): a block of their size.
            int size = needed;
            properties = static_cast<CPropertyRecord*>(PoolAlloc(size, false));
            propertyCapacity = size;
        } else {
            GrowTable(needed);
        }
    }
    CPropertyRecord* out = properties + propertyCount;
    const CPropertyRecord* in = prepared.records.data();
    // The few rows of most classes (an array's three) without a loop.
    switch (n) {
        case 4: out[3] = in[3]; [[fallthrough]];
        case 3: out[2] = in[2]; [[fallthrough]];
        case 2: out[1] = in[1]; [[fallthrough]];
        case 1: out[0] = in[0]; [[fallthrough]];
        case 0: break;
        default: std::memcpy(static_cast<void*>(out), in, static_cast<size_t>(n) * sizeof(CPropertyRecord));
    }
    if (prepared.assignedLast) unitBits |= kUnitBitAssignedLast;
    // One reference per counting row, added per unit: a count of -1 stays as it is. A shared default
    // is counted ahead for kSharedDefaultBatch objects whenever the last batch is used up, so that
    // most objects touch none of them: its count then exceeds its holders by what the batch has
    // left, and never falls to them.
    const CPreparedRows::Shared* shared = prepared.shared.data();
    const int32_t sharedCount = static_cast<int32_t>(prepared.shared.size());
    const int32_t sharedDefaults = prepared.sharedDefaults;
    if (sharedDefaults > 0 && StartsSharedDefaultBatch(prepared.countedAhead)) [[unlikely]] {
        for (int32_t k = 0; k < sharedDefaults; ++k) shared[k].unit->refCount += shared[k].rows * kSharedDefaultBatch;
    }
    for (int32_t k = sharedDefaults; k < sharedCount; ++k) {
        if (shared[k].unit->refCount != -1) shared[k].unit->refCount += shared[k].rows;
    }
    for (int32_t k = 0; k < ownCount; ++k) {
        CPropertyRecord& record = out[own[k].row];
        CUnit* unit = own[k].unit;
        record.value = unit;
        if (record.typeCode != CPreparedRows::kTypeOfUnit) {
            // As DeclareNew stores it.
            AddReference(unit);
            continue;
        }
        // As DeclareNewUnit stores it. An object is never null or undefined, and its type is its
        // descriptor's.
        const uint32_t flags = record.flags;
        if (!(flags & kPropTyped))
            record.typeCode = kPropertyUntyped;
        else if (unit->unitKind == kUnitKindObject)
            record.typeCode = static_cast<CObject*>(unit)->Descriptor()->TypeId();
        else
            record.typeCode = unit->IsNullOrUndefined() ? kPropertyUntyped : unit->GetTypeId();
        if ((flags & kPropBackLink) && unit->IsObject()) static_cast<CObject*>(unit)->AddReferrer(this);
        if (!(flags & kPropNoReference)) AddReference(unit);
    }
    propertyCount += n;
}

bool CObject::SetPropertyIndex(int32_t index, CUnit* unit, uint32_t setFlags, CScriptContext* ctx) {
    CountObjectChange(this);
    if (unit == nullptr) unit = GetNullUnit();
    CUnit* stored = PropertyValue(index);
    if (unit == stored) return true;
    // An equal value of the same type changes nothing and notifies nobody.
    if (stored->StrictEquals(unit)) {
        RecycleUnit(unit);
        return true;
    }
    uint32_t flags = properties[index].flags;
    if ((flags & kPropReadOnly) && !(setFlags & kSetOverrideReadOnly))
        return ReportUnitError(ctx, "Property '%s' is read only in '%s'", properties[index].name, GetClassName());
    if (flags & kPropAccessor) {
        if (!stored->IsFunction()) InternalError();
        if (ObjectHooks().HasSetter(stored)) {
            ObjectHooks().RunSetter(stored, this, unit, ctx);
            return true;
        }
        return ReportUnitError(ctx, "%s is a getter function without a setter", properties[index].name);
    }
    if ((flags & kPropBackLink) && RefusesHolding(unit)) return false;
    bool quiet = (setFlags & kSetQuiet) != 0;
    if ((flags & kPropTyped) && !unit->IsNullOrUndefined()) {
        int32_t declared = properties[index].typeCode;
        if (declared == kPropertyUntyped) {
            properties[index].typeCode = unit->GetTypeId();
        } else if (declared != unit->GetTypeId() && !unit->IsA(declared)) {
            // Convert into the stored unit, first made a value of the declared type when it holds none.
            if (stored->IsNullOrUndefined()) {
                CUnit* prototype = ObjectHooks().FindPrototype(declared);
                if (prototype != nullptr && prototype->IsSimpleValue()) {
                    CUnit* fresh = prototype->Clone(kCloneFresh);
                    AddReference(fresh);
                    properties[index].value = fresh;
                    ReleaseReference(stored);
                    NoteUnitReplaced(this, index);
                    stored = fresh;
                }
            }
            bool assigned = false;
            if (!stored->IsNullOrUndefined()) {
                stored = OwnValueAt(index);
                bool strict = (setFlags & kSetStrict) && ctx != nullptr && ctx->strict;
                if (!quiet) BeforePropertyChange(index);
                assigned = stored->AssignFrom(unit, strict, ctx);
                if (!quiet) AfterPropertyChange(index);
            }
            if (assigned) {
                RecycleUnit(unit);
                return true;
            }
            if (properties[index].flags & kPropSilentTypeFailure) return true;
            return ReportUnitError(ctx, "%s cannot be assigned to property %s:%s of %s", unit->GetClassName(),
                                   properties[index].name, TypeIdClassName(declared), GetClassName());
        }
    }
    if (unit->IsSimpleValue() && unit->refCount != 0) {
        // The value is held elsewhere: change the stored unit in place when this property alone holds
        // one of the same type, else store a copy, so the two holders never share one unit.
        if (stored->refCount == 1 && stored->GetTypeId() == unit->GetTypeId()) {
            if (!quiet) BeforePropertyChange(index);
            stored->AssignFrom(unit, false, ctx);
            if (!quiet) AfterPropertyChange(index);
            RecycleUnit(unit);
            return true;
        }
        if (unit->refCount > HandedOverReferences(unit)) unit = unit->Clone(kCloneFull);
    }
    bool notify = !quiet && !(flags & kPropNoNotify);
    if (notify) BeforePropertyChange(index);
    CPropertyRecord& record = properties[index];
    CUnit* old = record.value;
    record.value = unit;
    if (record.flags & kPropBackLink) {
        if (old->IsObject()) static_cast<CObject*>(old)->RemoveReferrer(this);
        if (unit->IsObject()) static_cast<CObject*>(unit)->AddReferrer(this);
    }
    if (!(record.flags & kPropNoReference)) {
        AddReferenceTagged(unit, "CObject::SetPropertyIndex");
        ReleaseReferenceTagged(old, "CObject::SetPropertyIndex");
    }
    NoteUnitReplaced(this, index);
    if (notify) AfterPropertyChange(index);
    return true;
}

bool CObject::ReplaceDefaultQuietly(int32_t index, CUnit* unit, uint32_t setFlags) {
    if (!(setFlags & kSetQuiet) || unit == nullptr || ((keptRows_ >> KeptBit(index)) & 1)) return false;
    CPropertyRecord& record = properties[index];
    CUnit* stored = record.value;
    const uint32_t flags = record.flags;
    if ((flags & (kPropReadOnly | kPropAccessor | kPropNoReference)) || unit == stored) return false;
    // The class of the unit is asked once.
    const uint64_t caps = unit->Class().caps;
    if (caps & kCapNullOrUndefined) return false;
    // A simple value somebody else holds would be copied.
    if ((caps & kCapSimpleValue) && unit->refCount > HandedOverReferences(unit)) return false;
    // The null unit equals no other value; a shared default is asked.
    if (stored != GetNullUnit() && !(IsSharedDefault(stored) && !stored->StrictEquals(unit))) return false;
    const bool typed = (flags & kPropTyped) != 0;
    // An object's type is its descriptor's, read without a call.
    const int32_t typeId = !typed                               ? kPropertyUntyped
                           : unit->unitKind == kUnitKindObject ? static_cast<CObject*>(unit)->Descriptor()->TypeId()
                                                               : unit->GetTypeId();
    if (typed && record.typeCode != kPropertyUntyped && record.typeCode != typeId) return false;
    CountObjectChange(this);
    // Only the object itself or one of its ancestors is refused, and an object without parents (one
    // being loaded) has no ancestors to look through.
    const bool linked = (flags & kPropBackLink) && (caps & kCapObject);
    if (linked && (unit == this || ReferrerCount() != 0 || ContainerCount() != 0) && RefusesHolding(unit))
        return true;
    if (typed && record.typeCode == kPropertyUntyped) record.typeCode = typeId;
    record.value = unit;
    // Neither the null unit nor a shared default is an object that lists this one as a referrer.
    if (linked) static_cast<CObject*>(unit)->AddReferrer(this);
    AddReference(unit);
    ReleaseReference(stored);
    NoteUnitReplaced(this, index);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Enumeration and lists

CUnit* CObject::EnumHasNext(int32_t position, CScriptContext*) {
    return NewBooleanUnit(position >= 0 && position < propertyCount);
}

CUnit* CObject::EnumValue(int32_t position, CScriptContext*) {
    if (position < 0 || position >= propertyCount) return GetNullUnit();
    return PropertyValue(position);
}

CUnit* CObject::EnumPropertyName(int32_t position, CScriptContext*) {
    if (position < 0 || position >= propertyCount) return GetNullUnit();
    return NewStringUnit(properties[position].name);
}

uint32_t CObject::SavedPropertyMask(bool runModeList) const {
    return (runModeList || runMode) ? kPropSavedInRun : kPropSaved;
}

void CObject::BuildSavedPropertyList(bool runModeList) {
    const uint32_t mask = SavedPropertyMask(runModeList);
    savedIndices.Empty();
    const CPropertyRecord* records = properties;
    const int32_t count = propertyCount;
    for (int32_t i = 0; i < count; ++i) {
        if (records[i].flags & mask) savedIndices.Push(i);
    }
}

void CObject::ClearProperties() {
    CountObjectChange(this);
    // The arrays are taken away first: releasing a value may run code that looks at this object.
    CPropertyRecord* records = properties;
    int32_t count = propertyCount;
    int32_t capacity = propertyCapacity;
    const bool pooled = !(unitBits & kUnitBitInlineTable);
    properties = nullptr;
    propertyCount = 0;
    propertyCapacity = 0;
    unitBits &= static_cast<uint8_t>(~kUnitBitInlineTable);
    findHint = 0;
    if (side_) side_->nameIndex.reset();
    savedIndices.Empty();
    NoteUnitReplaced(this, -1);
    for (int32_t i = count - 1; i >= 0; --i) {
        CPropertyRecord& record = records[i];
        if (record.flags & kPropBackLink) {
            if (record.value->IsObject())
                static_cast<CObject*>(record.value)->RemoveReferrer(this);
            else if (record.value->IsFunction())
                ObjectHooks().ClearFunctionOwner(record.value);
        }
        if (!(record.flags & kPropNoReference)) ReleaseReferenceTagged(record.value, "ClearProperties");
    }
    if (records != nullptr && pooled) PoolFree(records, capacity);
}
