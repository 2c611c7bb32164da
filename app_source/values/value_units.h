// The scalar value units (Number, Integer, Unsigned, String, Boolean), the shared units (Null,
// Undefined, NaN, Math), the per-type pools every factory draws from, and RecycleUnit, which returns a
// unit whose count fell to 0 to the pool of its type.
#pragma once

#include <cstdint>

#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/unit.h"

struct CPtrStack;

// Type ids of the value family.
enum ValueTypeId : int32_t {
    kTypeUnit = 1,
    kTypeFlags = 2,
    kTypeNumber = 3,
    kTypeInteger = 4,
    kTypeUnsigned = 5,
    kTypeString = 6,
    kTypeBoolean = 7,
    kTypeNull = 10,
    kTypeUndefined = 11,
    kTypeNaN = 12,
    kTypePoint = 20,
    kTypeRectangle = 21,
    kTypeVector2D = 22,
    kTypeVector3D = 23,
    kTypeVertex3D = 24,
    kTypeRotate3D = 26,
    kTypeBox3D = 27,
    kTypeMatrix = 28,
    kTypeColorValue = 29,
    kTypeColorTransform = 30,
    kTypeCollectionUnit = 191,
    kTypeMath = 192,
    kTypeDate = 193,
    kTypeXML = 196,
};

// What Number, Integer and Unsigned share: a value kept as V and every conversion and assignment
// written once, each going through the representation's own rules (truncation for the integral
// ones, the C locale for text).
// Counts changes in place, by code that does not tell the holder (the assignments of the number
// classes, curves), of numbers a display element keeps a copy of: the copies are read again after each.
extern uint64_t g_numbersWrittenInPlace;
inline void NoteNumberWrittenInPlace(const CUnit* unit) {
    if (unit->unitBits & CUnit::kUnitBitElementValue) ++g_numbersWrittenInPlace;
}

template <class V>
class CNumericUnit : public CUnit {
public:
    static void* operator new(size_t) { return PoolAllocCompact(); }
    static void operator delete(void* p) { PoolFreeCompact(p); }
    V value = 0;

    void Reset() override { value = 0; }
    double AsNumber(CScriptContext*) override { return value; }
    bool AsBoolean(CScriptContext*) override { return value != 0; }
    int32_t Length(CScriptContext* ctx) override;
    int32_t AsInteger(CScriptContext*) override;
    uint32_t AsUnsigned(CScriptContext*) override;
    void AssignNumber(double v, CScriptContext*) override;
    void AssignBoolean(bool v, CScriptContext*) override {
        NoteNumberWrittenInPlace(this);
        value = v ? 1 : 0;
    }
    void AssignText(const char* text, CScriptContext* ctx) override;
    void AssignInteger(int32_t v, CScriptContext*) override {
        NoteNumberWrittenInPlace(this);
        value = static_cast<V>(v);
    }
    void AssignUnsigned(uint32_t v, CScriptContext*) override {
        NoteNumberWrittenInPlace(this);
        value = static_cast<V>(v);
    }
    bool AssignFrom(CUnit* source, bool strict, CScriptContext* ctx) override;
    // The value's text with the text appended, read back as a number.
    void AppendText(const char* text, CScriptContext* ctx) override;
    // Signed representations only; an Unsigned keeps the root behaviour.
    void MakeNegative() override;
    bool Equals(CUnit* other) override;
    bool StrictEquals(CUnit* other) override;
    void WriteValueField(CString& page, const char* fieldName) override;
};

extern template class CNumericUnit<double>;
extern template class CNumericUnit<int32_t>;
extern template class CNumericUnit<uint32_t>;

class CNumberUnit : public CNumericUnit<double> {
public:
    CNumberUnit() { unitKind = kUnitKindNumber; }
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* AsText(CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;  // value_storage.cpp
    bool Load(CObjectFile& file) override;
};

class CIntegerUnit : public CNumericUnit<int32_t> {
public:
    CIntegerUnit() { unitKind = kUnitKindInteger; }
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* AsText(CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;  // value_storage.cpp
    bool Load(CObjectFile& file) override;
};

class CUnsignedUnit : public CNumericUnit<uint32_t> {
public:
    CUnsignedUnit() { unitKind = kUnitKindUnsigned; }
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* AsText(CScriptContext* ctx) override;
    const char* AsLiteral() override;
    bool Save(CObjectFile& file) override;  // value_storage.cpp
    bool Load(CObjectFile& file) override;
};

class CStringUnit : public CUnit {
public:
    CString text;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    // Keeps the text's block, so a recycled String takes a new text without allocating.
    void Reset() override;
    bool IsNumberCompatible(bool strict) const override;
    double AsNumber(CScriptContext*) override;
    bool AsBoolean(CScriptContext*) override;
    const char* AsText(CScriptContext*) override { return text.data; }
    int32_t Length(CScriptContext*) override { return text.length; }
    const char* AsLiteral() override;
    int32_t AsInteger(CScriptContext*) override;
    uint32_t AsUnsigned(CScriptContext*) override;
    void AssignNumber(double v, CScriptContext*) override;
    void AssignBoolean(bool v, CScriptContext*) override;
    void AssignText(const char* t, CScriptContext*) override;
    void AssignInteger(int32_t v, CScriptContext*) override;
    void AssignUnsigned(uint32_t v, CScriptContext*) override;
    bool AssignFrom(CUnit* source, bool strict, CScriptContext* ctx) override;
    void AppendText(const char* t, CScriptContext*) override;
    bool TextEquals(const char* name, CScriptContext*) override;
    bool Equals(CUnit* other) override;
    bool StrictEquals(CUnit* other) override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    CUnit* GetItem(int32_t index, CScriptContext* ctx) override;
    void SetItem(int32_t index, CUnit* value, CScriptContext* ctx) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    // With an argument the text becomes the argument's text.
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;  // value_storage.cpp
    bool Load(CObjectFile& file) override;
};

class CBooleanUnit : public CUnit {
public:
    uint8_t value = 0;

    static void* operator new(size_t) { return PoolAllocCompact(); }
    static void operator delete(void* p) { PoolFreeCompact(p); }

    CBooleanUnit() { unitKind = kUnitKindBoolean; }
    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override { value = 0; }
    double AsNumber(CScriptContext*) override { return value; }
    bool AsBoolean(CScriptContext*) override { return value != 0; }
    const char* AsText(CScriptContext*) override { return value ? "true" : "false"; }
    int32_t AsInteger(CScriptContext*) override { return value; }
    uint32_t AsUnsigned(CScriptContext*) override { return value; }
    void AssignNumber(double v, CScriptContext*) override { value = v != 0; }
    void AssignBoolean(bool v, CScriptContext*) override { value = v; }
    void AssignInteger(int32_t v, CScriptContext*) override { value = v != 0; }
    void AssignUnsigned(uint32_t v, CScriptContext*) override { value = v != 0; }
    bool AssignFrom(CUnit* source, bool strict, CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    bool StrictEquals(CUnit* other) override;
    void WriteValueField(CString& page, const char* fieldName) override;
    bool Save(CObjectFile& file) override;  // value_storage.cpp
    bool Load(CObjectFile& file) override;
};

// The small value units live in compact blocks.
static_assert(sizeof(CNumberUnit) <= kPoolCompactSize && sizeof(CIntegerUnit) <= kPoolCompactSize &&
              sizeof(CUnsignedUnit) <= kPoolCompactSize && sizeof(CBooleanUnit) <= kPoolCompactSize);

// The shared units: one instance each, never counted, cloned as themselves.
class CSharedUnit : public CUnit {
public:
    CSharedUnit() { refCount = -1; }
    CUnit* Clone(uint32_t) override { return this; }
};

class CNullUnit : public CSharedUnit {
public:
    const CUnitClass& Class() const override;
    bool AsBoolean(CScriptContext*) override { return false; }
    const char* AsText(CScriptContext*) override { return "null"; }
    bool Equals(CUnit* other) override { return other->IsNullOrUndefined(); }
    bool StrictEquals(CUnit* other) override { return other->GetTypeId() == kTypeNull; }
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    void DebugDump() override;
    bool Save(CObjectFile& file) override;  // value_storage.cpp
    bool Load(CObjectFile& file) override;
};

class CUndefinedUnit : public CSharedUnit {
public:
    const CUnitClass& Class() const override;
    bool AsBoolean(CScriptContext*) override { return false; }
    const char* AsText(CScriptContext*) override { return "undefined"; }
    bool Equals(CUnit* other) override { return other->IsNullOrUndefined(); }
    bool StrictEquals(CUnit* other) override { return other->GetTypeId() == kTypeUndefined; }
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;  // value_storage.cpp
    bool Load(CObjectFile& file) override;
};

class CNaNUnit : public CSharedUnit {
public:
    const CUnitClass& Class() const override;
    bool AsBoolean(CScriptContext*) override { return false; }
    const char* AsText(CScriptContext*) override { return "NaN"; }
};

// The Math class's shared unit (its constants and methods belong to the runtime library).
class CMathUnit : public CSharedUnit {
public:
    const CUnitClass& Class() const override;
    // The constants as new Numbers; other names as the root answers them (runtime/math.cpp).
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
};

// Base of the value classes that are deleted when their count reaches 0 instead of being pooled
// (Point, Matrix, ColorTransform, XML). Their memory comes from the pooled allocator.
class CDeletedAtZeroUnit : public CUnit {};

// Shared units. The caller neither adds nor drops a reference.
extern CNullUnit g_nullUnit;
extern CUndefinedUnit g_undefinedUnit;
inline CUnit* GetNullUnit() { return &g_nullUnit; }
inline CUnit* GetUndefinedUnit() { return &g_undefinedUnit; }
CUnit* GetNaNUnit();
CUnit* GetMathUnit();
// Creates Null, Undefined, Math and NaN and marks them never counted; called once at start-up.
void CreateSharedUnits();

// A class's default value that every instance keeping it holds: made once and held for the program's
// life. Its count stays far above 1, so every writer that changes a unit in place only when one holder
// has it copies it first; the writers that do not ask the count go through CObject::OwnValueAt.
CUnit* MakeSharedDefault(CUnit* unit);
inline bool IsSharedDefault(const CUnit* unit) { return (unit->unitBits & CUnit::kUnitBitSharedDefault) != 0; }

// Factories: a unit with count 0, popped from its type's pool when one waits there.
CNumberUnit* NewNumberUnit(double value);
CIntegerUnit* NewIntegerUnit(int32_t value);
CUnsignedUnit* NewUnsignedUnit(uint32_t value);
CBooleanUnit* NewBooleanUnit(bool value);
CStringUnit* NewStringUnit(const char* text = nullptr);

// Pseudo type ids of the two pools kept by kind rather than by type id.
constexpr int32_t kPoolExpressionUnits = -2;
constexpr int32_t kPoolCommandUnits = -3;

// Returns a unit whose count fell to 0 to where it belongs: objects and deleted-at-zero units are
// destroyed, shared units stay, the others are emptied and pushed on the pool of their type.
void RecycleUnit(CUnit* unit);
// A unit nobody took (count 0) goes back to its pool; null and held units are left alone.
inline void RecycleIfFree(CUnit* unit) {
    if (unit && unit->refCount == 0) RecycleUnit(unit);
}
// A value read by name and let go: a value made for the reader (count 0) goes back to its pool.
// Objects are left alone: a document nobody counts is alive at count 0.
inline void RecycleReadValue(CUnit* unit) {
    if (unit && unit->refCount == 0 && !unit->IsObject()) RecycleUnit(unit);
}
// The pool of a pooled type id, null for a type that is not pooled.
CPtrStack* UnitPool(int32_t typeId);
// Pops the most recently pooled unit of the type and sets its count to 0; null when the pool is empty.
CUnit* TakePooledUnit(int32_t typeId);
// Destroys every unit waiting in a pool, with the blocks it keeps for its next use. Which pooled unit
// serves which request follows the order units were given back, so the blocks kept by pooled units
// vary from run to run; counts of the allocator's blocks taken after this call do not.
void ReleasePooledUnits();

// The + operator: text when either side is a String (or the right is XML), Integer when both are
// integral, Number otherwise. The == and === operators ask the left operand. Operands are values:
// the evaluator resolves result references before it calls these.
CUnit* AddUnits(CUnit* left, CUnit* right, CScriptContext* ctx = nullptr);
bool UnitsEqual(CUnit* left, CUnit* right);
bool UnitsStrictlyEqual(CUnit* left, CUnit* right);

// Number conversions with the x86 rules for values out of range (and NaN): the "indefinite" integer.
int32_t TruncateToInt32(double value);
// Truncated to 64 bits, low 32 bits kept.
uint32_t TruncateToUint32(double value);
// Text to number as atof and atoi read it, in the C locale: leading blanks and a sign, then as far
// as the digits go; 0 when nothing fits. The integer keeps the low 32 bits of what it read.
double TextToNumber(const char* text);
int32_t TextToInteger(const char* text);
