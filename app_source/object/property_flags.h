// Property flag words, set flags of a change and clone flags: the documented values, named once.
#pragma once

#include <cstdint>

// The flag word of each property.
enum PropertyFlag : uint32_t {
    kPropTyped = 0x1,               // assignments must match or convert to the declared type
    kPropBackLink = 0x2,            // an object value lists this object among its referrers
    kPropSaved = 0x4,               // in the saved-index list: its object value is a child
    kPropSavedInRun = 0x8,          // the same in run mode
    kPropPasteCopy = 0x10,          // copied by copy-for-paste and by clone flag 0x80
    kPropPasteCopy2 = 0x20,         // copied by copy-for-paste
    kPropReadOnly = 0x40,           // assignments fail unless the set flags carry 0x40
    kPropNoReference = 0x80,        // the value is not counted by this object
    kPropNotSaved = 0x100,
    kPropNotCopied = 0x200,         // left out of copies and undo snapshots
    kPropNoNotify = 0x400,          // no notification when the value unit is replaced
    kPropUndoClones = 0x1000,
    kPropUndoThroughHolder = 0x2000,
    kPropInterned = 0x4000,         // the name is a lasting shared copy
    kPropChild = 0x8000,            // an object value the collecting walks look into
    kPropStartState = 0x20000,
    kPropSaveWithLoadFile = 0x40000,
    kPropSharedWithCopies = 0x80000,
    kPropPositionCopy = 0x200000,
    kPropAlwaysSaved = 0x800000,
    kPropSaveObjectValue = 0x1000000,
    kPropSharedOnClone = 0x4000000,
    kPropRunStartVisits = 0x8000000,
    kPropSilentTypeFailure = 0x10000000,  // a typed assignment that cannot convert counts as done
    kPropAccessor = 0x40000000,           // the value is a function with a getter and/or a setter
};

// The set flags of a change.
enum SetFlag : uint32_t {
    kSetOverrideReadOnly = 0x40,
    kSetQuiet = 0x400,              // no before and after notifications
    kSetInternName = 0x4000,        // a property created by the change gets an interned name
    kSetKeyedMember = 0x10000,      // passed by keyed member access
    kSetStrict = 0x100000,          // with a strict context: undeclared names refused, strict conversions
};

// Type codes of typed properties.
enum PropertyTypeCode : int32_t {
    kPropertyUntyped = -1,
    kPropertyNumber = 3,
    kPropertyInteger = 4,
    kPropertyUnsigned = 5,
    kPropertyText = 6,
    kPropertyBoolean = 7,
};

// Clone flags used across the object model.
constexpr uint32_t kCloneFull = 58;      // identity, properties and items
constexpr uint32_t kCloneFresh = 1;      // a fresh object with constructor defaults
constexpr uint32_t kCloneForPaste = 0x100;  // only properties flagged 0x10 or 0x20, duplicated
// What the single clone flags of CObject::CopyPropertiesTo take over.
constexpr uint32_t kCloneIdentity = 0x2;           // name, file texts, state flags, class names
constexpr uint32_t kCloneProperties = 0x8;         // the properties (not those flagged kPropNotCopied)
constexpr uint32_t kCloneItems = 0x10;             // container items; added for cloning property values
constexpr uint32_t kCloneShareShared = 0x40;       // properties flagged kPropSharedOnClone keep their unit
constexpr uint32_t kClonePasteOnly = 0x80;         // only properties flagged kPropPasteCopy, duplicated
constexpr uint32_t kCloneWithoutTexts = 0x200;     // leave out String values
constexpr uint32_t kCloneWithoutObjects = 0x400;   // leave out object values
constexpr uint32_t kCloneMarkCopy = 0x800;         // set the copy flag of the copy
constexpr uint32_t kCloneSavedGeometry = 0x2000;   // an element's saved geometry values
constexpr uint32_t kClonePrototype = 0x4000 | 0x8000 | 0x10000;  // any: the source becomes the prototype
constexpr uint32_t kCloneAppearance = 0x40000;     // plain values, Brush and HTMLElement values only
constexpr uint32_t kCloneSharedWithCopies = 0x80000;  // share the properties flagged kPropSharedWithCopies
constexpr uint32_t kClonePosition = 0x400000;      // only properties flagged kPropPositionCopy, duplicated
constexpr uint32_t kCloneStartState = 0x800000;    // only properties flagged kPropStartState, duplicated
constexpr uint32_t kCloneSharedAsClones = 0x2000000;  // with kCloneShareShared: clone those instead
constexpr uint32_t kCloneSnapshot = 0x1a;          // identity, properties and items: undo's value copies
