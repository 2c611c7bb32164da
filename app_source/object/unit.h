// CUnit: the root of every script value, compiled statement, document element and interface object.
//
// A unit carries a 32-bit reference count (0 when new, -1 for units that are never counted: the shared
// units, units embedded in other objects and value units lying in their pool) and answers the virtual
// operations below. What a class says about itself that never changes (type id, class name, display
// name, type keyword, constructor range, class tests) lives in one constant descriptor per class,
// CUnitClass, returned by CUnit::Class; only the answers that depend on the unit's state are virtual.
#pragma once

#include <cstddef>
#include <cstdint>

#include "object/object_forward.h"
#include "object/property_flags.h"

// Class tests answered from the descriptor. A bit set means the class answers true.
enum UnitCap : uint64_t {
    kCapSimpleValue = 1ull << 0,        // Boolean, Integer, Number, String, Unsigned
    kCapDataValue = 1ull << 1,          // objects, the simple values, Null, Undefined
    kCapNumeric = 1ull << 2,            // Number, Integer
    kCapDuplicable = 1ull << 3,         // objects, Number
    kCapValueType = 1ull << 4,          // copied with an object's properties
    kCapPlainData = 1ull << 5,          // Null, Undefined, String, Math and the other shared units
    kCapNumberCompatible = 1ull << 6,   // Boolean, Integer, Number, Unsigned
    kCapIntegerType = 1ull << 7,        // Integer, Unsigned
    kCapDeletedOnRelease = 1ull << 8,   // deleted when the count reaches 0 instead of being pooled
    kCapShared = 1ull << 9,             // one program-wide instance, never counted
    kCapFunction = 1ull << 10,
    kCapExpressionPart = 1ull << 11,
    kCapNullOrUndefined = 1ull << 12,
    kCapNumber = 1ull << 13,
    kCapInteger = 1ull << 14,
    kCapUnsigned = 1ull << 15,
    kCapString = 1ull << 16,
    kCapBoolean = 1ull << 17,
    kCapResultUnit = 1ull << 18,
    kCapColor = 1ull << 19,
    kCapBrushStroke = 1ull << 20,
    kCapVector2D = 1ull << 21,
    kCapVector3D = 1ull << 22,
    kCapVertex3D = 1ull << 23,
    kCapEffect = 1ull << 24,
    kCapComment = 1ull << 25,
    kCapObject = 1ull << 26,
    kCapArray = 1ull << 27,
    kCapSprite = 1ull << 28,
    kCapModel = 1ull << 29,
    kCapPaint = 1ull << 30,
    kCapSound = 1ull << 31,
    kCapActionScript = 1ull << 32,
    kCapBitmap = 1ull << 33,
    kCapProject = 1ull << 34,
    kCapGradient = 1ull << 35,
    kCapFrameChange = 1ull << 36,
    kCapScrollbar = 1ull << 37,
    kCapHTMLScript = 1ull << 38,
    kCapTextField = 1ull << 39,
    kCapScriptUnit = 1ull << 40,
    kCapPoint = 1ull << 41,
    kCapXML = 1ull << 42,
    kCapInterpolable = 1ull << 43,
    kCapEvent = 1ull << 44,
    kCapImage = 1ull << 45,
    kCapHTML = 1ull << 46,
    kCapExpression = 1ull << 47,        // pooled by kind: the expression token
    kCapCommand = 1ull << 48,           // pooled by kind: the statement token
};

// The constant description of one class.
struct CUnitClass {
    int32_t typeId;
    const char* className;        // script class name
    const char* displayName;      // null: the class name
    const char* typeKeyword;      // null: "inactive"
    const char* propertiesPage;   // page name after "properties_", null when none
    const char* scriptBaseClass;  // null: "Object"
    int32_t argMin;               // constructor argument range (-1 as maximum: any number)
    int32_t argMax;
    uint64_t caps;                // UnitCap bits
    uint32_t displayColor;        // 24-bit colour shown for the unit in lists
    CUnit* (*factory)();          // a new instance, null when the registry clones the prototype
    void (*registerMethods)(CUnit* prototype);
};

constexpr uint32_t kDefaultDisplayColor = 0xC0C0C0;

class CUnit {
public:
    int32_t refCount = 0;   // -1: never counted
    // kUnitBitDeferred, kUnitBitPreDestroyed, kUnitBitElement, kUnitBitSharedDefault, kUnitBitElementValue,
    // kUnitBitAssignedLast, kUnitBitItemsWatched
    uint8_t unitBits = 0;
    // What the hottest type tests ask, answered without asking the class: set by the constructors of
    // Number, Integer, Unsigned, Boolean and CObject (every object class derives from it).
    uint8_t unitKind : 5 = kUnitKindOther;
    // kCycleTraced (set by the object base: the unit may hold units in a cycle) and kCycleBuffered
    // (the unit is among the cycle collector's candidates, object/cycle_collector.h). It shares the
    // kind's byte: every object's bytes count.
    uint8_t cycleBits : 3 = 0;
    static constexpr uint8_t kCycleTraced = 1;
    static constexpr uint8_t kCycleBuffered = 2;

    enum : uint8_t {
        kUnitKindOther = 0,
        kUnitKindNumber = 1,
        kUnitKindInteger = 2,
        kUnitKindUnsigned = 3,
        kUnitKindBoolean = 4,
        kUnitKindObject = 5,
    };

    static constexpr uint8_t kUnitBitDeferred = 1;       // on the deferred-release list
    static constexpr uint8_t kUnitBitPreDestroyed = 2;   // the pre-destroy step has run
    static constexpr uint8_t kUnitBitElement = 4;        // a display element (set by the element base)
    static constexpr uint8_t kUnitBitSharedDefault = 8;  // a class's default value, shared (MakeSharedDefault)
    static constexpr uint8_t kUnitBitElementValue = 16;  // a number a display element keeps a copy of
    // An object that has (or once had) a property flagged kPropAlwaysSaved: the loader looks for such
    // properties only in these.
    static constexpr uint8_t kUnitBitAssignedLast = 32;
    // An array whose having no items somebody keeps as known: a change of its items counts
    // g_watchedItemsChanges (object/array.h).
    static constexpr uint8_t kUnitBitItemsWatched = 64;
    // An object whose property records lie in a buffer inside its own block (CObject::UseInlineTable),
    // which is never given back to the pool; a table that outgrows it moves to a pooled block.
    static constexpr uint8_t kUnitBitInlineTable = 128;

    CUnit() = default;
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;
    // Leaves the deferred-release list, so a destroyed unit is never released from it afterwards.
    virtual ~CUnit();

    // Units live in the pooled allocator's size classes, never on the system heap directly.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    // The descriptor of the unit's class.
    virtual const CUnitClass& Class() const;
    // First phase of destruction, run before the destructor while overrides still work.
    virtual void PreDestroy() {}

    // Copies. The root writes "Copying undefined variable" to the message output and gives null.
    virtual CUnit* Clone(uint32_t flags);
    virtual CUnit* Duplicate(uint32_t flags) { return Clone(flags); }
    // A fresh unit of the class (Clone with kCloneFresh) for the loader to fill from a record of the
    // current version; a class may leave out defaults such records nearly always replace and make
    // them in CObject::CompleteLoadedDefaults.
    virtual CUnit* CloneForLoad() { return Clone(kCloneFresh); }
    // Back to the class's empty value before the unit returns to its pool.
    virtual void Reset() {}
    void Clear() { Reset(); }

    // Identity.
    virtual int32_t GetTypeId() const;
    virtual bool IsA(int32_t typeId) const;
    virtual const char* GetClassName() const;
    virtual bool IsClassName(const char* name) const;
    virtual void SetName(const char* name, uint32_t flags);
    virtual const char* GetName() const { return GetClassName(); }
    virtual bool NameEqualsNoCase(const char* name) const;
    const char* GetDisplayName() const;
    const char* GetDefaultName() const { return GetDisplayName(); }
    const char* GetTypeKeyword() const;
    void GetConstructorArgRange(int32_t& minimum, int32_t& maximum) const;
    void GetConstructorArgumentRange(int32_t& minimum, int32_t& maximum) const {
        GetConstructorArgRange(minimum, maximum);
    }
    uint32_t GetDisplayColor() const { return Class().displayColor; }
    // Registers the class's script methods (the registry calls it once per prototype).
    void RegisterMethods();
    // Calls a script method by name: the method table's dispatch on this unit.
    virtual CUnit* CallMethod(const char* name, CMethodCall& call);

    // Class tests that never change for a class.
    bool HasCap(uint64_t cap) const { return (Class().caps & cap) != 0; }
    bool IsScriptUnit() const { return HasCap(kCapScriptUnit); }
    bool IsSimpleValue() const { return HasCap(kCapSimpleValue); }
    bool IsPlainValue() const { return IsSimpleValue(); }
    bool IsNumeric() const { return HasCap(kCapNumeric); }
    bool IsValueType() const { return HasCap(kCapValueType); }
    bool IsCopiedWithProperties() const { return IsValueType(); }
    bool IsIntegerType() const { return HasCap(kCapIntegerType); }
    bool IsIntegral() const { return IsIntegerType(); }
    bool IsDeletedOnRelease() const { return HasCap(kCapDeletedOnRelease); }
    bool IsDeletedAtZero() const { return IsDeletedOnRelease(); }
    bool IsShared() const { return HasCap(kCapShared); }
    bool IsFunction() const { return HasCap(kCapFunction); }
    bool IsExpressionPart() const { return HasCap(kCapExpressionPart); }
    bool IsNullOrUndefined() const { return HasCap(kCapNullOrUndefined); }
    bool IsNumber() const { return HasCap(kCapNumber); }
    bool IsInteger() const { return HasCap(kCapInteger); }
    bool IsUnsigned() const { return HasCap(kCapUnsigned); }
    bool IsString() const { return HasCap(kCapString); }
    bool IsBoolean() const { return HasCap(kCapBoolean); }
    bool IsResultUnit() const { return HasCap(kCapResultUnit); }
    bool IsReference() const { return IsResultUnit(); }
    bool IsColor() const { return HasCap(kCapColor); }
    bool IsBrushStroke() const { return HasCap(kCapBrushStroke); }
    bool IsVector2D() const { return HasCap(kCapVector2D); }
    bool IsVector3D() const { return HasCap(kCapVector3D); }
    bool IsVertex3D() const { return HasCap(kCapVertex3D); }
    bool IsPoint() const { return HasCap(kCapPoint); }
    bool IsXML() const { return HasCap(kCapXML); }
    bool IsInterpolable() const { return HasCap(kCapInterpolable); }
    bool IsEffect() const { return HasCap(kCapEffect); }
    bool IsComment() const { return HasCap(kCapComment); }
    bool IsEvent() const { return HasCap(kCapEvent); }
    bool IsObject() const { return HasCap(kCapObject); }
    bool IsArray() const { return HasCap(kCapArray); }
    bool IsImage() const { return HasCap(kCapImage); }
    bool IsHTML() const { return HasCap(kCapHTML); }
    bool IsModel() const { return HasCap(kCapModel); }
    bool IsPaint() const { return HasCap(kCapPaint); }
    bool IsSound() const { return HasCap(kCapSound); }
    bool IsActionScript() const { return HasCap(kCapActionScript); }
    bool IsScript() const { return IsActionScript(); }
    bool IsBitmap() const { return HasCap(kCapBitmap); }
    bool IsProject() const { return HasCap(kCapProject); }
    bool IsGradient() const { return HasCap(kCapGradient); }
    bool IsFrameChange() const { return HasCap(kCapFrameChange); }
    bool IsScrollbar() const { return HasCap(kCapScrollbar); }
    bool IsHTMLScript() const { return HasCap(kCapHTMLScript); }
    bool IsTextField() const { return HasCap(kCapTextField); }
    bool IsExpression() const { return HasCap(kCapExpression); }
    bool IsCommand() const { return HasCap(kCapCommand); }

    // Class tests whose answer depends on the unit.
    virtual bool IsDataValue() const { return HasCap(kCapDataValue); }
    virtual bool IsDuplicable() const { return HasCap(kCapDuplicable); }
    virtual bool IsPlainData() const { return HasCap(kCapPlainData); }
    virtual bool IsNumberCompatible(bool strict) const;
    bool IsNumeric(bool strict) const { return IsNumberCompatible(strict); }
    virtual bool IsSelectable() const { return false; }
    virtual bool IsScriptClass() const { return false; }
    virtual bool IsSprite() const { return HasCap(kCapSprite); }
    virtual bool HasProperty(const char* name) const;

    // Conversions. Text results live in the unit or in a buffer of the operation, valid until its next call.
    virtual double AsNumber(CScriptContext* ctx);
    virtual bool AsBoolean(CScriptContext* ctx);
    virtual const char* AsText(CScriptContext* ctx);
    virtual int32_t Length(CScriptContext* ctx);
    // The unit written as a literal of the script language.
    virtual const char* AsLiteral();
    const char* AsSourceText() { return AsLiteral(); }
    virtual int32_t AsInteger(CScriptContext* ctx);
    virtual uint32_t AsUnsigned(CScriptContext* ctx);

    // Assignments.
    virtual void AssignNumber(double value, CScriptContext* ctx);
    virtual void AssignBoolean(bool value, CScriptContext* ctx);
    virtual void AssignText(const char* text, CScriptContext* ctx);
    virtual void AssignInteger(int32_t value, CScriptContext* ctx);
    virtual void AssignUnsigned(uint32_t value, CScriptContext* ctx);
    virtual bool AssignFrom(CUnit* source, bool strict, CScriptContext* ctx);
    virtual void AppendText(const char* text, CScriptContext* ctx);
    virtual void MakeNegative() {}
    // The class called as a function with one argument: a copy of this prototype given the source.
    CUnit* Convert(CUnit* source, CScriptContext* ctx);

    // Comparisons.
    virtual bool TextEquals(const char* name, CScriptContext* ctx);
    virtual bool Equals(CUnit* other);
    virtual bool StrictEquals(CUnit* other);

    // Attributes (XML).
    virtual void SetAttribute(const char* name, CUnit* value, CScriptContext* ctx);
    virtual CUnit* GetAttribute(const char* name, CScriptContext* ctx);
    // The filter query base.(condition): the condition is the script engine's code for it.
    virtual CUnit* Query(CUnit* condition, CScriptContext* ctx);

    // Members by name, index and key.
    virtual CUnit* GetProperty(const char* name, CScriptContext* ctx);
    virtual int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx);
    void ReportNoProperty(const char* name, CScriptContext* ctx);
    virtual CUnit* GetItem(int32_t index, CScriptContext* ctx);
    virtual void SetItem(int32_t index, CUnit* value, CScriptContext* ctx);
    CUnit* GetMember(CUnit* key, CScriptContext* ctx);
    int32_t SetMember(CUnit* key, CUnit* value, CScriptContext* ctx);

    // Enumeration by for-in and for-each loops.
    virtual CUnit* EnumHasNext(int32_t position, CScriptContext* ctx);
    virtual CUnit* EnumValue(int32_t position, CScriptContext* ctx);
    virtual CUnit* EnumPropertyName(int32_t position, CScriptContext* ctx);

    virtual void RequestRename() {}
    // The properties-page input for a property holding this unit.
    virtual void WriteValueField(CString& page, const char* fieldName);
    void AppendInputField(CString& page, const char* fieldName) { WriteValueField(page, fieldName); }
    virtual void DebugDump();
    virtual void IdleTick() {}
    // A script construction with arguments: the root takes none and says so when given some.
    virtual void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx);
    void ConstructWithArguments(CMethodCall& call, CScriptContext* ctx) { ConstructWithArgs(call, ctx); }

    // Object files.
    virtual bool Save(CObjectFile& file);
    virtual bool Load(CObjectFile& file);

    // The cycle collector's view of the unit. VisitHeldUnits calls visit once for every unit the
    // unit holds a counted reference on (a unit held twice, twice) and answers true; a unit whose
    // references the collector must not follow answers false and visits nothing (visit may be null
    // to ask only that). ReleaseHeldUnits lets go of every such reference; the unit stays usable.
    virtual bool VisitHeldUnits(void (*visit)(CUnit* held, void* arg), void* arg) {
        (void)visit;
        (void)arg;
        return false;
    }
    virtual void ReleaseHeldUnits() {}
};

// The descriptor of the root class "Unit" (type id 1).
extern const CUnitClass kUnitClass;

// Reference counting. A count of -1 is left alone by every operation, which then returns -1.
inline int32_t AddReference(CUnit* unit) {
    if (unit == nullptr || unit->refCount == -1) return -1;
    return ++unit->refCount;
}
int32_t DropReference(CUnit* unit);
// The count has just reached 0: objects are destroyed, other units go to RecycleUnit.
void ReleaseAtZero(CUnit* unit);
// A traced unit whose count drops to a value other than 0 may have been left holding only a cycle:
// it becomes a candidate of the cycle collector (object/cycle_collector.cpp).
void NoteCycleCandidate(CUnit* unit);
// At zero an object is destroyed (pre-destroy step, then destructor); any other unit goes to RecycleUnit.
// A unit nobody holds (count 0) cannot be released again and stays a temporary.
inline int32_t ReleaseReference(CUnit* unit) {
    if (unit == nullptr) return -1;
    if (unit->refCount <= 0) return unit->refCount;
    if (--unit->refCount != 0) {
        if ((unit->cycleBits & (CUnit::kCycleTraced | CUnit::kCycleBuffered)) == CUnit::kCycleTraced)
            NoteCycleCandidate(unit);
        return unit->refCount;
    }
    ReleaseAtZero(unit);
    return 0;
}
// At zero deletes the unit whatever its kind; true only when it deleted.
bool ReleaseAndDelete(CUnit* unit);
void SetNotCounted(CUnit* unit);
// Releases every unit of a vector of unit pointers, last first.
void ReleaseAll(CVector& list);
// The same with a tag naming the caller; the tag has no effect.
inline int32_t AddReferenceTagged(CUnit* unit, const char*) { return AddReference(unit); }
inline int32_t DropReferenceTagged(CUnit* unit, const char*) { return DropReference(unit); }
inline int32_t ReleaseReferenceTagged(CUnit* unit, const char*) { return ReleaseReference(unit); }

// Both phases of destruction: the virtual pre-destroy step, then the destructor and the memory.
void DestroyUnit(CUnit* unit);

// Compares two object names that may carry bracketed "[name@tag]" parts.
bool MatchObjectName(const char* pattern, const char* name);
