// Element properties by name: the computed names (size, pointer position, current frame, the
// ActionScript 2 names), the refresh around geometry writes, and the conversion of elements loaded
// from older project files.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/object_file.h"
#include "elements/image.h"
#include "object/object_descriptor.h"
#include "object/property_flags.h"
#include "object/save_load.h"
#include "script/action_script.h"
#include "values/runtime/transform.h"
#include "values/value_units.h"

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The geometry properties whose writes by member assignment refresh the element's old and new area.
bool IsGeometryName(const char* name) {
    static const char* const kNames[] = {"x", "y", "centerX", "centerY", "scaleX", "scaleY",
                                         "sheerX", "sheerY", "rotation", "alpha"};
    for (const char* n : kNames)
        if (Is(name, n))
            return true;
    return false;
}

// The ActionScript 2 names of the geometry: the element property and the factor of the name's value.
struct UnderscoreName {
    const char* name;
    int32_t property;
    double factor;
};
constexpr UnderscoreName kUnderscoreNames[] = {
    {"_x", kImageX, 1},           {"_y", kImageY, 1},           {"_xscale", kImageScaleX, 100},
    {"_yscale", kImageScaleY, 100}, {"_xsheer", kImageSheerX, 100}, {"_ysheer", kImageSheerY, 100},
    {"_rotation", kImageRotation, 1}, {"_alpha", kImageAlpha, 100},
};

// The script unit a property holds, or null.
CActionScript* ScriptAt(CObject* object, const char* name) {
    int32_t i = object->FindProperty(name);
    if (i < 0)
        return nullptr;
    CUnit* unit = object->PropertyValue(i);
    return unit->IsActionScript() ? static_cast<CActionScript*>(unit) : nullptr;
}

bool HasStatements(CActionScript* script) {
    return script != nullptr && (script->Count() > 0 || script->HoldsScriptCode());
}

bool BooleanIfPresent(CObject* object, const char* name) {
    return object->FindProperty(name) >= 0 && object->GetBooleanProperty(name);
}

// The declared names by the address of their text. Callers mostly pass the very text the table
// declares (equal literals share one address once linked), which is found here without reading a
// character; any other text is looked up by its characters. The declared texts are also the lasting
// (interned) copies of their names, so a name the loader interned is found by its address too.
// Until the table is filled (while static objects are still being made) every place is empty and
// every name is looked up so.
class DeclaredNameAddresses {
public:
    DeclaredNameAddresses() {
        for (int32_t k = 0; k < kImagePropertyCount; ++k) {
            const char* name = ImagePropertyName(k);
            names_[k] = name;
            InternLastingText(name);
            Add(name, k);
            // A text of the same name interned before this table was made stays the lasting copy:
            // it is known by its address too, so that a lasting text not found here is no declared
            // name.
            const char* lasting = InternedText(name);
            if (lasting != name)
                Add(lasting, k);
        }
    }
    // The declared property whose text is at that address, or -1 (a null name included).
    int32_t SlotAt(const char* name) const {
        for (uint32_t h = Place(name);; h = (h + 1) & kMask) {
            const Entry& e = places_[h];
            if (e.name == name)
                return e.slotPlusOne - 1;
            if (e.name == nullptr)
                return -1;
        }
    }

    // The text the table declares for slot k (ImagePropertyName), read without a call.
    const char* NameOf(int32_t k) const { return names_[k]; }

private:
    struct Entry {
        const char* name;
        int32_t slotPlusOne;   // 0 in an empty place
    };
    static constexpr uint32_t kBits = 8;
    static constexpr uint32_t kMask = (1u << kBits) - 1;
    // A second address of a name is rare; even each name twice leaves half the places empty.
    static_assert(kImagePropertyCount * 2 < kMask + 1, "the table stays sparse");
    void Add(const char* name, int32_t k) {
        uint32_t h = Place(name);
        while (places_[h].name != nullptr)
            h = (h + 1) & kMask;
        places_[h] = {name, k + 1};
    }
    static uint32_t Place(const char* name) {
        return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    }
    Entry places_[kMask + 1] = {};
    const char* names_[kImagePropertyCount] = {};
};

const DeclaredNameAddresses g_declaredNames;

// Names found to be their own lasting (interned) copies, by address. An interned text is never
// freed, so an address found so once stays so: the names of a loaded element's appended records
// are then asked for once, not once per element of a file.
thread_local const char* t_lastingNames[16] = {};

bool IsOwnLastingCopy(const char* name) {
    const char*& known = t_lastingNames[(reinterpret_cast<uintptr_t>(name) >> 3) & 15];
    if (known == name)
        return true;
    if (InternedText(name) != name)
        return false;
    known = name;
    return true;
}

// Whether a name not found by its address can only be that of a record before or after the declared
// block, to be kept interned if one is made for it (a loaded record's name): a name that is its own
// lasting copy is no declared name, since every declared name's lasting copy is known by its address.
// Nor is it a computed name unless it starts as "_x", "width" or "height" do.
[[gnu::always_inline]] inline bool IsPlainLastingName(const char* name) {
    return name[0] != '_' && name[0] != 'w' && name[0] != 'h' && IsOwnLastingCopy(name);
}

// The declared property a name names, or -1: by its address, else by its characters.
int32_t DeclaredSlotOf(const char* name, int32_t byAddress) {
    return byAddress >= 0 ? byAddress : ImagePropertyOfName(name);
}

}  // namespace

CUnit* CImage::GetProperty(const char* name, CScriptContext* ctx) {
    const int32_t byAddress = g_declaredNames.SlotAt(name);
    // An own slot answers with a number made for the caller, and the element keeps its number: a
    // reader gets a value, which nothing else holds. Not-a-number is the one value whose unit's
    // identity shows (it equals itself only as the same unit), so it is answered with the record's
    // unit, as a read of any other record is. (ReadByName answers the same for a name found by its
    // characters.)
    if (static_cast<uint32_t>(byAddress) <= kImageRotation && ((ownSlots_ >> byAddress) & 1)) {
        const double number = geometry_[KeptAt(byAddress)];
        if (number == number)
            return NewNumberUnit(number);
    }
    return ReadByName(name, byAddress, ctx);
}

CUnit* CImage::ReadByName(const char* name, int32_t byAddress, CScriptContext* ctx) {
    const int32_t slot = DeclaredSlotOf(name, byAddress);
    if (slot < 0) {
        // The computed names, none of which is declared.
        if (name == nullptr)
            return CArray::GetProperty(name, ctx);
        switch (name[0]) {
            case 'w':
                if (Is(name, "width"))
                    return NewNumberUnit(GetBoundsWidth());
                break;
            case 'h':
                if (Is(name, "height"))
                    return NewNumberUnit(GetBoundsHeight());
                break;
            case 'm':
                if (Is(name, "mouseX"))
                    return NewNumberUnit(MouseX());
                if (Is(name, "mouseY"))
                    return NewNumberUnit(MouseY());
                break;
            case 's':
                if (Is(name, "stage")) {
                    CObject* project = GetProject(ctx);
                    if (project != nullptr && project != this)
                        return project->GetProperty("stage", ctx);
                }
                break;
            case 'c':
                if (Is(name, "current_frame"))
                    return NewNumberUnit(1 + GetOrCreateBuildArray()->ClampCurrentIndex());
                break;
            case '_':
                for (const UnderscoreName& u : kUnderscoreNames)
                    if (Is(name, u.name))
                        return NewNumberUnit((u.property == kImageAlpha ? GetAlpha() : NumberAt(u.property)) * u.factor);
                if (Is(name, "_width"))
                    return NewNumberUnit(GetBoundsWidth());
                if (Is(name, "_height"))
                    return NewNumberUnit(GetBoundsHeight());
                if (Is(name, "_currentframe"))
                    return NewNumberUnit(1 + GetOrCreateBuildArray()->ClampCurrentIndex());
                break;
            default: break;
        }
        return CArray::GetProperty(name, ctx);
    }
    // A declared property at its kept index, without the scan by name; a geometry number through the
    // kept unit, without the record.
    if (slot <= kImageRotation) {
        if ((ownSlots_ >> slot) & 1) {
            const double number = geometry_[KeptAt(slot)];
            if (number == number)
                return NewNumberUnit(number);
            // The unit is handed out: the value goes into it first.
            ReleaseKeptValue(kDeclaredFirstIndex + slot);
        }
        CUnit* u = KeptGeometryUnit(slot);
        if (u != nullptr && u->unitKind == CUnit::kUnitKindNumber)
            return u;
    }
    int32_t index = PropertyIndexOf(slot);
    if (index >= 0)
        return GetPropertyAt(index, ctx);
    return CArray::GetProperty(name, ctx);
}

inline bool CImage::AssignOwnNumber(int32_t slot, CUnit* value, uint32_t setFlags) {
    // Only a new number nobody holds, into a slot the element keeps as its own (a unit nobody else
    // holds) behind a plain record at its declared index.
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    if (!(ownSlots_ & plainNumberRecords_ & homeRecords_ & bit) || value->refCount != 0 ||
        value->unitKind != CUnit::kUnitKindNumber || !GeometryKept())
        return false;
    const double number = static_cast<CNumberUnit*>(value)->value;
    const int32_t index = kDeclaredFirstIndex + slot;
    // The kept number takes the value.
    NoteElementMove(this);
    RecycleUnit(value);
    if (geometry_[KeptAt(slot)] == number)
        return true;
    const bool notify = !(setFlags & kSetQuiet);
    // A quiet write builds nothing: a build owed for an earlier write is made from the values that
    // write left. A notified one owes the build for both (AfterPropertyChange).
    if (!notify)
        SettleMatrix();
    if (notify)
        BeforePropertyChange(index);
    geometry_[KeptAt(slot)] = number;
    pendingSlots_ |= bit;
    if (slot > kImageY)
        DropShiftOnly();
    if (notify)
        AfterPropertyChange(index);
    else
        MarkQuietGeometryWrite();
    return true;
}

// One call of SetProperty's makes the whole of a loaded record's write (its other writes keep the
// call short).
[[gnu::noinline]] int32_t CImage::WriteHomeRecord(int32_t slot, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    const int32_t index = kDeclaredFirstIndex + slot;
    NoteDefaultSet(slot);
    if (slot <= kImageRotation && ReplaceDefaultNumber(slot, value, setFlags))
        return index;
    if (!ReplaceDefaultQuietly(index, value, setFlags))
        SetPropertyIndex(index, value, setFlags, ctx);
    if (slot == kImageFilters) {
        appearanceChanged = 1;
        InvalidateAfterChange();
    }
    return index;
}

[[gnu::always_inline]] inline bool CImage::ReplaceDefaultNumber(int32_t slot, CUnit* value, uint32_t setFlags) {
    // The slot is kept and its record at home (WriteHomeRecord). What ReplaceDefaultQuietly asks of the
    // record the slot's masks tell: a plain number record (counted, no rule, untyped or typed number)
    // whose unit is nobody's own. A simple value is taken only from a caller who handed it over.
    const int32_t index = kDeclaredFirstIndex + slot;
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    if (!(setFlags & kSetQuiet) || value->unitKind != kUnitKindNumber || !(plainNumberRecords_ & bit) ||
        (ownSlots_ & bit) || ((keptRows_ >> KeptBit(index)) & 1) || value->refCount > HandedOverReferences(value))
        return false;
    // A shared default equal to the number stays (a write of an equal value changes nothing).
    const CUnit* stored = StoredPropertyValue(index);
    const double number = static_cast<CNumberUnit*>(value)->value;
    if (!IsSharedDefault(stored) || stored->unitKind != kUnitKindNumber ||
        static_cast<const CNumberUnit*>(stored)->value == number || PropertyName(index) != g_declaredNames.NameOf(slot))
        return false;
    ExchangeCountedUnit(index, value);
    // What GeometryUnitReplaced makes of it: the slot alone is taken again (KeepGeometrySlot), from a
    // record that stays plain and at home and now holds a number.
    framesKnownOff_ = 0;
    boundsKnownPlain_ = 0;
    value->unitBits |= kUnitBitElementValue;
    geometryUnits_[slot] = value;
    geometry_[KeptAt(slot)] = number;
    slowSlots_ &= static_cast<uint16_t>(~bit);
    matrixBuilt_ = 0;
    matrixUnit_ = nullptr;
    hot_->DropStamp();
    return true;
}

int32_t CImage::SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    const int32_t byAddress = g_declaredNames.SlotAt(name);
    // A loaded record: its common cases in one step.
    if (setFlags == (kSetQuiet | kSetInternName)) {
        const int32_t written = WriteLoadedRecord(name, byAddress, value);
        if (written != kNotWritten)
            return written;
    }
    // A unit somebody holds (a loaded value, held by its loader) into a declared record at its kept
    // index: none of the number writes below takes such a unit, and no test of the name concerns a
    // declared name written without a keyed member access.
    if (byAddress >= 0 && value != nullptr && value->refCount != 0 && !(setFlags & kSetKeyedMember)) {
        const int32_t index = kDeclaredFirstIndex + byAddress;
        const bool home = byAddress <= kImageRotation
                              ? GeometryKept() && ((homeRecords_ >> byAddress) & 1)
                              : propertiesDeclared && index < PropertyCount() &&
                                    PropertyName(index) == g_declaredNames.NameOf(byAddress);
        if (home) {
            const int32_t written = WriteHomeRecord(byAddress, value, setFlags, ctx);
            if (byAddress <= kImageRotation && (setFlags & kSetQuiet))
                MarkQuietGeometryWrite();
            return written;
        }
    }
    // A name not found by its address, to be kept interned if a record is made for it: only the
    // records before and after the declared block can hold it (as WriteByName finds).
    if (byAddress < 0 && (setFlags & kSetInternName) && !(setFlags & kSetKeyedMember) && name != nullptr &&
        value != nullptr && propertiesDeclared && IsPlainLastingName(name))
        return SetLastingPropertyOutside(name, value, setFlags, ctx, kDeclaredFirstIndex,
                                         kDeclaredFirstIndex + kImagePropertyCount);
    // A new number into a number the element keeps, before anything else is asked: no other test
    // below concerns a geometry name written without a keyed member access.
    if (static_cast<uint32_t>(byAddress) <= kImageRotation && !(setFlags & kSetKeyedMember) && value != nullptr)
        return WriteGeometryByName(name, byAddress, value, setFlags, ctx);
    return WriteByName(name, byAddress, value, setFlags, ctx);
}

int32_t CImage::WriteLoadedRecord(const char* name, int32_t slot, CUnit* value) {
    // Each written as the way below in SetProperty writes it, without the steps between.
    constexpr uint32_t kLoaded = kSetQuiet | kSetInternName;
    if (value == nullptr)
        return kNotWritten;
    if (slot >= 0) {
        const int32_t index = kDeclaredFirstIndex + slot;
        if (value->refCount == 0)
            return kNotWritten;
        if (slot <= kImageRotation) {
            if (GeometryKept() && ((homeRecords_ >> slot) & 1))
                return ReplaceDefaultNumber(slot, value, kLoaded) ? index
                                                                  : WriteHomeRecord(slot, value, kLoaded, nullptr);
        } else if (propertiesDeclared && index < PropertyCount() &&
                   PropertyName(index) == g_declaredNames.NameOf(slot)) {
            // A loaded script or "features" array into the null its row holds, as WriteHomeRecord
            // stores it (a row whose replaced record is told otherwise takes that way).
            if (slot != kImageFilters && slot != kImageTransform && TakeObjectForNull(index, value)) {
                NoteDefaultSet(slot);
                OtherRecordReplaced(index);
                return index;
            }
            return WriteHomeRecord(slot, value, kLoaded, nullptr);
        }
    } else if (name != nullptr && propertiesDeclared && IsPlainLastingName(name)) {
        // An appended record (a loaded "label" or "active"), as SetLastingPropertyOutside makes it.
        constexpr int32_t kAfter = kDeclaredFirstIndex + kImagePropertyCount;
        const int32_t index = AppendLastingRecord(name, value, kLoaded, kDeclaredFirstIndex, kAfter);
        if (index >= 0) {
            if (index >= kAfter)
                OtherRecordReplaced(index);
            else
                PropertyUnitReplaced(index);
            return index;
        }
        return SetLastingPropertyOutside(name, value, kLoaded, nullptr, kDeclaredFirstIndex, kAfter);
    }
    return kNotWritten;
}

int32_t CImage::WriteGeometryByName(const char* name, int32_t slot, CUnit* value, uint32_t setFlags,
                                    CScriptContext* ctx) {
    if (AssignOwnNumber(slot, value, setFlags))
        return kDeclaredFirstIndex + slot;
    return WriteByName(name, slot, value, setFlags, ctx);
}

int32_t CImage::WriteByName(const char* name, int32_t byAddress, CUnit* value, uint32_t setFlags,
                            CScriptContext* ctx) {
    if (name == nullptr || value == nullptr)
        return CArray::SetProperty(name, value, setFlags, ctx);
    const int32_t slot = DeclaredSlotOf(name, byAddress);
    int32_t kept = slot < 0 ? -1 : slot <= kImageRotation ? KeptGeometryIndex(slot) : PropertyIndexOf(slot);
    NoteDefaultSet(slot);
    if (setFlags & kSetKeyedMember) {
        int32_t index = kept >= 0 ? kept : FindProperty(name);
        if (index >= 0) {
            if (IsGeometryName(name) && IsDrawable()) {
                InvalidateBeforeChange();
                bool done = SetPropertyIndex(index, value, setFlags, ctx);
                InvalidateAfterChange();
                return done ? index : -1;
            }
            return SetPropertyIndex(index, value, setFlags, ctx) ? index : -1;
        }
    }
    if (name[0] == '_') {
        for (const UnderscoreName& u : kUnderscoreNames) {
            if (!Is(name, u.name))
                continue;
            double number = value->AsNumber(ctx) / u.factor;
            InvalidateBeforeChange();
            if (u.property == kImageAlpha)
                SetAlpha(number);
            else
                AssignNumberAt(u.property, number);
            InvalidateAfterChange();
            return -1;
        }
    } else if (slot < 0 && name[0] == 'w' && Is(name, "width")) {
        SetWidth(value->AsNumber(ctx));
        return -1;
    } else if (slot < 0 && name[0] == 'h' && Is(name, "height")) {
        SetHeight(value->AsNumber(ctx));
        return -1;
    }
    int32_t answer;
    bool filters;
    if (kept >= 0) {
        // A declared property at its kept index, without the scan by name. The record there holds the
        // slot's name, so it is the filters record only when the slot is.
        if (slot > kImageAlpha || !AssignFreshNumber(slot, kept, value, setFlags, ctx))
            SetPropertyIndex(kept, value, setFlags, ctx);
        if (slot <= kImageRotation && (setFlags & kSetQuiet))
            MarkQuietGeometryWrite();
        answer = kept;
        filters = slot == kImageFilters;
    } else if (slot < 0 && propertiesDeclared) {
        // A name of none of the declared rows, which stand in one block at their kept indices: only
        // the records before and after the block can hold it (the array part of an element answers
        // as the object does).
        answer = SetPropertyUnitOutside(name, value, setFlags, ctx, kDeclaredFirstIndex,
                                        kDeclaredFirstIndex + kImagePropertyCount);
        filters = false;
    } else {
        answer = CArray::SetProperty(name, value, setFlags, ctx);
        filters = answer >= 0 && answer == PropertyIndexOf(kImageFilters);
    }
    if (filters) {
        appearanceChanged = 1;
        InvalidateAfterChange();
    }
    return answer;
}

bool CImage::AssignFreshNumber(int32_t slot, int32_t index, CUnit* value, uint32_t setFlags, CScriptContext* ctx) {
    // Only where storing the new unit would change nothing but which unit holds the number: a new
    // number nobody holds, into a number this record alone holds, through a plain record.
    if (value->refCount != 0 || value->unitKind != CUnit::kUnitKindNumber)
        return false;
    const double number = static_cast<CNumberUnit*>(value)->value;
    if (slot > kImageRotation || !IsKeptGeometryRecord(slot, index)) {
        if (!StoreSimpleInPlace(index, kTypeNumber, number, false, setFlags))
            return false;
        RecycleUnit(value);
        return true;
    }
    // A geometry number through the kept unit and what is kept of its record, without the record.
    if (AssignOwnNumber(slot, value, setFlags))
        return true;
    const uint16_t bit = static_cast<uint16_t>(1u << slot);
    CUnit* stored = geometryUnits_[slot];
    if ((plainNumberRecords_ & bit) && IsSharedDefault(stored)) {
        // The new unit takes the place of the shared default, as a write by name stores it, and
        // nobody else holds it: the element keeps its number from now on.
        SetPropertyIndex(index, value, setFlags, ctx);
        TakeOwnSlot(slot, value, number);
        return true;
    }
    if (!(plainNumberRecords_ & bit) || stored->refCount != 1 || stored->unitKind != CUnit::kUnitKindNumber)
        return false;
    SettleMatrix();
    NoteElementMove(this);
    CNumberUnit* held = static_cast<CNumberUnit*>(stored);
    RecycleUnit(value);
    if (held->value == number)
        return true;
    const bool notify = !(setFlags & kSetQuiet);
    if (notify)
        BeforePropertyChange(index);
    held->value = number;
    KeepGeometryNumber(slot, number);
    if (notify)
        AfterPropertyChange(index);
    return true;
}

void CImage::UpgradeLoaded(CObjectFile& file) {
    CArray::UpgradeLoaded(file);
    UpgradeLoadedProperties(file.Version());
}

void CImage::UpgradeLoadedProperties(uint32_t version) {
    if (version < 20070814) {
        int32_t editor = FindProperty("script_editor");
        if (editor >= 0)
            SetPropertyIndex(editor, NewStringUnit("Starting script"), kSetQuiet, nullptr);
        int32_t old = FindProperty("property_script");
        if (old >= 0) {
            CActionScript* propertyScript = ScriptAt(this, "property_script");
            CActionScript* starting = ScriptAt(this, "starting_script");
            if (propertyScript != nullptr && starting != nullptr) {
                CString text(propertyScript->GetText());
                text += "\r\n";
                text += starting->GetText();
                starting->SetText(text.data);
            }
            SetPropertyIndex(old, GetNullUnit(), kSetQuiet, nullptr);
        }
    }
    if (version < 20070115) {
        if (BooleanIfPresent(this, "shadow_on"))
            AddFeature("FeatureDropShadow");
        if (BooleanIfPresent(this, "tile_enable_x") || BooleanIfPresent(this, "tile_enable_y"))
            AddFeature("FeatureScrollTiles");
        if (BooleanIfPresent(this, "enable_physics"))
            AddFeature("FeaturePhysics");
        struct EventPair {
            const char* property;
            const char* event;
            const char* featureClass;
        };
        static constexpr EventPair kEvents[] = {
            {"on_press", "onPress", "FeatureEventMouse"},
            {"on_release", "onRelease", "FeatureEventMouse"},
            {"on_release_outside", "onReleaseOutside", "FeatureEventMouse"},
            {"on_roll_over", "onRollOver", "FeatureEventMouse"},
            {"on_roll_out", "onRollOut", "FeatureEventMouse"},
            {"on_drag_over", "onDragOver", "FeatureEventMouse"},
            {"on_drag_out", "onDragOut", "FeatureEventMouse"},
            {"on_enter_frame", "onEnterFrame", "FeatureEventFrame"},
        };
        for (const EventPair& e : kEvents) {
            CActionScript* actions = ScriptAt(this, e.property);
            if (!HasStatements(actions))
                continue;
            CObject* feature = AddFeature(e.featureClass);
            if (feature == nullptr)
                continue;
            feature->SetProperty("event", NewStringUnit(e.event), kSetQuiet, nullptr);
            feature->SetProperty("actions", actions->Clone(kCloneFull), kSetQuiet, nullptr);
        }
        if (BooleanIfPresent(this, "drag_enable")) {
            if (CObject* feature = AddFeature("FeatureDragDrop")) {
                feature->enabled = 1;
                // A typed truth value takes the value over without holding the unit.
                CUnit* useLimits = NewBooleanUnit(BooleanIfPresent(this, "drag_limits_on"));
                feature->SetProperty("use_limits", useLimits, kSetQuiet, nullptr);
                RecycleIfFree(useLimits);
                int32_t limits = FindProperty("drag_limits");
                if (limits >= 0 && PropertyValue(limits)->GetTypeId() == kTypeRectangle)
                    feature->SetProperty("drag_limits", PropertyValue(limits)->Clone(kCloneFull), kSetQuiet, nullptr);
            }
        }
    }
    // A default not made yet is "project": it stays unmade. That is asked first of the record at
    // its declared index, as PropertyIndexOf looks there first.
    const int32_t home = kDeclaredFirstIndex + kImageExportMode;
    if (!(propertiesDeclared && home < PropertyCount() && DefaultWaitsForRead(home) &&
          PropertyName(home) == g_declaredNames.NameOf(kImageExportMode))) {
        int32_t mode = PropertyIndexOf(kImageExportMode);
        if (mode >= 0 && !DefaultWaitsForRead(mode) && Is(PropertyValue(mode)->AsText(nullptr), "swf"))
            SetPropertyIndex(mode, NewStringUnit("external"), kSetQuiet, nullptr);
    }
    if (!OweLoadedMatrix())
        UpdateMatrix();
}

bool CImage::OweLoadedMatrix() {
    // Only what OweMatrix owes: no matrix put in from outside, no absolute component, no build owed
    // or lagging yet, every geometry record at its declared index holding a number.
    if (matrixHeld_ || HasAbsoluteComponent() || (pendingSlots_ & (kMatrixOwed | kMatrixLags)))
        return false;
    if (!GeometryKept())
        RefreshGeometry();
    if ((homeRecords_ & 0x1FF) != 0x1FF || (slowSlots_ & 0x1FF) != 0)
        return false;
    // UpdateMatrix runs the collapse test after a build whose 2 x 2 part is other than the identity:
    // that build is made now, since the test reads the bounds as they are now. Any other build sets
    // the matrix and its block alone, which the owed build sets the same from the same numbers.
    const double theta = geometry_[KeptAt(kImageRotation)] * 3.14159265359 / 180;
    if (!(geometry_[KeptAt(kImageScaleX)] == 1 && geometry_[KeptAt(kImageScaleY)] == 1 &&
          geometry_[KeptAt(kImageSheerX)] == 0 && geometry_[KeptAt(kImageSheerY)] == 0 && theta == 0))
        return false;
    // Nobody reaches the matrix but through the transform's record: the transform is held by that
    // record alone (and by this element, once found), and its matrix, if made, by the transform alone
    // and never handed out.
    const int32_t t = kDeclaredFirstIndex + kImageTransform;
    if (!propertiesDeclared || t >= PropertyCount() || PropertyName(t) != g_declaredNames.NameOf(kImageTransform) ||
        (PropertyFlags(t) & kPropNoReference))
        return false;
    const CUnit* held = StoredPropertyValue(t);
    // The transform this element found is one.
    const bool found = transform_ != nullptr && held == transform_;
    if (held->refCount != (found ? 2 : 1) || (!found && !IsTransformUnit(held)))
        return false;
    const CTransformUnit* transform = static_cast<const CTransformUnit*>(held);
    if (transform->Lagging() || transform->MatrixHandedOut() ||
        (transform->MadeMatrix() != nullptr && transform->MadeMatrix()->refCount != 1))
        return false;
    // Each value is a number nobody else can change: a shared default, an own slot, or a loaded unit
    // that its plain record alone holds, which becomes the slot's own as a fresh number written by
    // name would (TakeOwnSlot, whose tests the loop makes).
    // Every slot's record is at home and holds a number unit (homeRecords_, slowSlots_): which of
    // them are shared defaults is asked of all nine at once, and the loop sees the others alone.
    uint32_t shared = 0;
#pragma GCC unroll 9
    for (int32_t k = 0; k <= kImageRotation; ++k)
        shared |= (IsSharedDefault(geometryUnits_[k]) ? 1u : 0u) << k;
    // Their records must all be plain number records, asked of the mask at once: a plain record is
    // never one that keeps its unit from being referenced, and a record's flags never change.
    const uint16_t take = static_cast<uint16_t>(~(ownSlots_ | shared) & 0x1FFu);
    if (take & ~plainNumberRecords_)
        return false;
    for (uint32_t rest = take; rest != 0; rest &= rest - 1) {
        CUnit* u = geometryUnits_[std::countr_zero(rest)];
        if (u->unitKind != kUnitKindNumber || u->refCount != 1)
            return false;
        u->unitBits |= kUnitBitElementValue;
    }
    // The kept numbers are the units' values: no slot taken is newer than its unit. Every geometry
    // record and the transform's are kept until the build is made (kOwedMatrixRows).
    ownSlots_ |= take;
    pendingSlots_ = static_cast<uint16_t>((pendingSlots_ & ~take) | kMatrixOwed);
    keptRows_ |= kOwedMatrixRows;
    matrixBuilt_ = 0;
    MarkHotStale();
    return true;
}

bool CImage::OweMatrix() {
    if (!(pendingSlots_ & kMatrixOwed)) {
        // Only while every way to the matrix goes through a record this element keeps (the matrix held
        // by the transform alone, the transform by its record and the element) and every input of the
        // build is a number the element keeps or a shared default, which never changes.
        if (matrixHeld_ || HasAbsoluteComponent() || !GeometryKept() || (homeRecords_ & 0x1FF) != 0x1FF)
            return false;
        // A matrix unit that lags the block is held by the transform alone (matrixUnit_ may have
        // been dropped meanwhile).
        if (!(pendingSlots_ & kMatrixLags) && (matrixUnit_ == nullptr || matrixUnit_->refCount != 1))
            return false;
        if (transform_ == nullptr || transform_->refCount != 2)
            return false;
        const int32_t t = kDeclaredFirstIndex + kImageTransform;
        if (!propertiesDeclared || t >= PropertyCount() || StoredPropertyValue(t) != transform_)
            return false;
        for (int32_t k = 0; k <= kImageRotation; ++k)
            if (!((ownSlots_ >> k) & 1) && !IsSharedDefault(geometryUnits_[k]))
                return false;
        pendingSlots_ |= kMatrixOwed;
        keptRows_ |= kOwedMatrixRows;
    }
    matrixBuilt_ = 0;
    // A block this element already marked stale is left alone: later writes by name do not touch
    // its line.
    MarkHotStale();
    return true;
}

void CImage::BuildOwedMatrix() {
    // BuildMatrix drops the owed state before it reads anything.
    const uint8_t wasCollapsed = collapsed;
    double sx, sy;
    BuildMatrix(sx, sy);
    collapsed = wasCollapsed;
}
