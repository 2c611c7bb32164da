/*
 * Implements the basic script values, with their conversions, comparisons, creation and reuse. The
 * three numeric classes share one template, and String, Boolean and the shared units follow with
 * their own rules. Factories take a cleared unit from the pool of its type or allocate one;
 * RecycleUnit clears a unit nobody holds and puts it back. The reference count ties this together:
 * 0 means live but unheld, and -1 means lying in a pool. Pools, shared units and several text
 * buffers are global state, so a returned text may last only until the next conversion.
 */
#include "values/value_units.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/number_text.h"
#include "core/pool_alloc.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/script_context.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/runtime/math.h"
#include "values/runtime/string_methods.h"
#include "values/unit_methods.h"

namespace {

// Joining texts: a result past the text length limit is reported where the script is, so that its
// run stops as for any run-time error, and the text stays as it was.
bool TextFits(int64_t length, size_t added, CScriptContext* ctx) {
    // The sum is formed in 64 bits so that it cannot overflow; a text of exactly the maximum
    // length still fits.
    if (length + static_cast<int64_t>(added) <= MaxTextLength()) return true;
    ReportScriptError("String too long", ctx);
    return false;
}

constexpr uint64_t kScalarCaps = kCapSimpleValue | kCapDataValue | kCapValueType;

const CUnitClass kNumberClass = {
    kTypeNumber, "Number", nullptr, nullptr, nullptr, nullptr, 0, 0,
    kScalarCaps | kCapNumeric | kCapDuplicable | kCapNumberCompatible | kCapNumber | kCapInterpolable,
    kDefaultDisplayColor, nullptr, &RegisterNumberMethods,
};
const CUnitClass kIntegerClass = {
    kTypeInteger, "Integer", nullptr, nullptr, nullptr, nullptr, 0, 0,
    kScalarCaps | kCapNumeric | kCapNumberCompatible | kCapIntegerType | kCapInteger,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kUnsignedClass = {
    kTypeUnsigned, "Unsigned", nullptr, nullptr, nullptr, nullptr, 0, 0,
    kScalarCaps | kCapNumberCompatible | kCapIntegerType | kCapUnsigned,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kStringClass = {
    kTypeString, "String", nullptr, nullptr, nullptr, nullptr, 0, 1,
    kScalarCaps | kCapPlainData | kCapString, kDefaultDisplayColor, nullptr, &RegisterStringMethods,
};
const CUnitClass kBooleanClass = {
    kTypeBoolean, "Boolean", nullptr, nullptr, nullptr, nullptr, 0, 0,
    kScalarCaps | kCapNumberCompatible | kCapBoolean, kDefaultDisplayColor, nullptr, nullptr,
};
// kCapShared makes RecycleOtherUnit return without resetting or pooling the unit.
constexpr uint64_t kNullCaps = kCapDataValue | kCapPlainData | kCapShared | kCapNullOrUndefined;
const CUnitClass kNullClass = {
    kTypeNull, "Null", nullptr, nullptr, nullptr, nullptr, 0, 0, kNullCaps, kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kUndefinedClass = {
    kTypeUndefined, "Undefined variable", nullptr, nullptr, nullptr, nullptr, 0, 0, kNullCaps,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kNaNClass = {
    kTypeNaN, "NaN", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kMathClass = {
    kTypeMath, "Math", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapPlainData | kCapShared,
    kDefaultDisplayColor, nullptr, &RegisterMathMethods,
};

}  // namespace

uint64_t g_numbersWrittenInPlace = 0;

CNullUnit g_nullUnit;
CUndefinedUnit g_undefinedUnit;

namespace {

CNaNUnit g_nanUnit;
CMathUnit g_mathUnit;

// One pool per pooled type id, plus the two pools kept by kind.
constexpr int32_t kPooledTypes[] = {
    2,  3,  4,  5,  6,   7,   21,  22,  23,  24,  26,  27,  29,  52,  58,
    59, 70, 71, 190, 191, 193, 210, 211, 212, 213, 214, 215, 260, 266, 287,
};
constexpr int32_t kPooledTypeCount = sizeof kPooledTypes / sizeof kPooledTypes[0];
// Must equal the largest id in kPooledTypes, because it sizes the index table. A larger id added
// without raising it would write past the array in a constant expression, which does not compile.
constexpr int32_t kLastPooledType = 287;

// Maps a type id to its pool number, built at compile time, with -1 for ids that have no pool. Ids
// 2, 3 and 4 get pools 0, 1 and 2, while 8 gets -1. The entries are signed bytes, so at most 128
// pools can be numbered this way.
struct PoolIndexTable {
    int8_t index[kLastPooledType + 1];
    constexpr PoolIndexTable() : index() {
        for (int32_t t = 0; t <= kLastPooledType; ++t) index[t] = -1;
        for (int32_t i = 0; i < kPooledTypeCount; ++i) index[kPooledTypes[i]] = static_cast<int8_t>(i);
    }
};
constexpr PoolIndexTable kPoolIndex;

// The two extra pools at the end hold expression and command units, which are pooled by kind
// instead of by type id.
CPtrStack g_pools[kPooledTypeCount + 2];
constexpr int32_t kExpressionPoolIndex = kPooledTypeCount;
constexpr int32_t kCommandPoolIndex = kPooledTypeCount + 1;

// Does no checking: an id outside the table, or one whose entry is -1, would index outside
// g_pools. Use UnitPool when the id may have no pool.
CPtrStack& PoolOfType(int32_t typeId) { return g_pools[kPoolIndex.index[typeId]]; }

// Pool pop and push without leaving this file on the common path.
inline CUnit* PopUnit(CPtrStack& pool) {
    // count is in entries while used and allocated are in bytes, so both count and used must move
    // together, here and in PushUnit.
    if (pool.count == 0) return nullptr;
    pool.used -= static_cast<int32_t>(sizeof(void*));
    return static_cast<CUnit*>(pool.data[--pool.count]);
}

inline void PushUnit(CPtrStack& pool, CUnit* unit) {
    if (pool.used + static_cast<int32_t>(sizeof(void*)) > pool.allocated) {
        // With no room left for one more pointer the stack's own Push takes over, since the fast
        // path below cannot enlarge the block.
        pool.Push(unit);
        return;
    }
    pool.data[pool.count++] = unit;
    pool.used += static_cast<int32_t>(sizeof(void*));
}

// A unit taken from its pool was last written when it was given back, often a whole document ago,
// and has left the processor's caches since: the first write into it waits for its lines. Asking for
// the lines of the unit the next take will get, one take ahead, lets them arrive meanwhile (loading a
// large document takes thousands of numbers, booleans and texts back from their pools in a row).
// The prefetches stay in this function's body: a helper holding nothing but them counts as free of
// effects, and the compiler drops the call to it.
template <class T>
T* TakeOrMake(int32_t typeId) {
    CPtrStack& pool = PoolOfType(typeId);
    CUnit* unit = PopUnit(pool);
    // Only this path runs a constructor. A unit from the pool keeps its old object, so its fields
    // are whatever the recycling code left in them; that code must do all the clearing.
    if (unit == nullptr) return new T();
    if (pool.count > 0) {
        const char* next = static_cast<const char*>(pool.data[pool.count - 1]);
        __builtin_prefetch(next, 1, 3);
        // Asking for the last byte as well covers a unit that spans two cache lines.
        __builtin_prefetch(next + sizeof(T) - 1, 1, 3);
    }
    // Turns the pool mark -1 back into a live unit without holders; the caller takes the first
    // reference.
    unit->refCount = 0;
    return static_cast<T*>(unit);
}

// Unsigned decimal text in a buffer of its own.
const char* UnsignedToText(uint32_t value) {
    // The next call overwrites the buffer, so callers copy the text if they keep it. The longest
    // value, 4294967295, has ten digits, and to_chars writes no terminating zero, hence the byte
    // held back for it.
    static char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *result.ptr = 0;
    return buffer;
}

void AppendNumberField(CString& page, const char* fieldName, const char* size) {
    page += "<font size=-2><input type=text size=";
    page += size;
    page += " name=\"";
    page += fieldName;
    page += "\"></font>";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Number conversions

int32_t TruncateToInt32(double value) {
    // The negated test also catches NaN, for which both comparisons are false. The bounds allow
    // for truncation toward zero: -2147483648.9 is still accepted and becomes -2147483648, while
    // 2147483648.0 gives INT32_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t TruncateToUint32(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    // The detour through 64 bits keeps the low 32 bits instead of leaving the cast undefined: -1
    // becomes 4294967295 and 4294967301 becomes 5. NaN and values beyond the 64-bit range gave 0
    // above.
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

double TextToNumber(const char* text) { return text != nullptr ? TextToReal(text) : 0; }

// Reads leading white space, one optional sign and then digits, stopping at the first other
// character: " -12px" gives -12 and "abc" gives 0.
int32_t TextToInteger(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Accumulating in an unsigned type makes overflow wrap in a defined way, so "4294967297" gives
    // 1.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// ---------------------------------------------------------------------------------------------
// Number, Integer and Unsigned

namespace {

// Conversions into each representation.
template <class V> V NumberTo(double v);
// These three families of specialisations let one template body serve double, int32_t and
// uint32_t; each picks the conversion that fits the unit's own representation.
template <> double NumberTo<double>(double v) { return v; }
template <> int32_t NumberTo<int32_t>(double v) { return TruncateToInt32(v); }
template <> uint32_t NumberTo<uint32_t>(double v) { return TruncateToUint32(v); }

template <class V> V TextTo(const char* text);
template <> double TextTo<double>(const char* text) { return TextToNumber(text); }
template <> int32_t TextTo<int32_t>(const char* text) { return TextToInteger(text); }
template <> uint32_t TextTo<uint32_t>(const char* text) { return static_cast<uint32_t>(TextToInteger(text)); }

template <class V> V ValueOf(CUnit* unit, CScriptContext* ctx);
template <> double ValueOf<double>(CUnit* unit, CScriptContext* ctx) { return unit->AsNumber(ctx); }
template <> int32_t ValueOf<int32_t>(CUnit* unit, CScriptContext* ctx) { return unit->AsInteger(ctx); }
template <> uint32_t ValueOf<uint32_t>(CUnit* unit, CScriptContext* ctx) { return unit->AsUnsigned(ctx); }

}  // namespace

// The length of a number is that of its text, so Integer -42 has length 3.
template <class V>
int32_t CNumericUnit<V>::Length(CScriptContext* ctx) { return static_cast<int32_t>(strlen(AsText(ctx))); }

// Only a double needs the range check. The integer types convert modulo 2^32, so Unsigned
// 4294967295 reads as -1.
template <class V>
int32_t CNumericUnit<V>::AsInteger(CScriptContext*) {
    if constexpr (std::is_floating_point_v<V>) return TruncateToInt32(value);
    else return static_cast<int32_t>(value);
}

template <class V>
uint32_t CNumericUnit<V>::AsUnsigned(CScriptContext*) {
    if constexpr (std::is_floating_point_v<V>) return TruncateToUint32(value);
    else return static_cast<uint32_t>(value);
}

template <class V>
void CNumericUnit<V>::AssignNumber(double v, CScriptContext*) {
    NoteNumberWrittenInPlace(this);
    value = NumberTo<V>(v);
}

template <class V>
void CNumericUnit<V>::AssignText(const char* text, CScriptContext*) {
    NoteNumberWrittenInPlace(this);
    value = TextTo<V>(text);
}

// Strict assignment refuses Strings, even those holding number text, and leaves the value alone.
// Otherwise the source converts itself, so its own rules decide what a text or Boolean yields.
template <class V>
bool CNumericUnit<V>::AssignFrom(CUnit* source, bool strict, CScriptContext* ctx) {
    if (strict && !source->IsNumberCompatible(true)) return false;
    NoteNumberWrittenInPlace(this);
    value = ValueOf<V>(source, ctx);
    return true;
}

// Appends to the decimal text and reads the result back as a number: Integer 12 with "3" appended
// becomes 123, and with "x" appended stays 12. The text is copied first because AsText may answer
// from a shared buffer.
template <class V>
void CNumericUnit<V>::AppendText(const char* text, CScriptContext* ctx) {
    CString joined(AsText(ctx));
    joined += text;
    NoteNumberWrittenInPlace(this);
    value = TextTo<V>(joined.data);
}

// Forces the sign to minus instead of flipping it: 5 becomes -5 and -5 stays. Testing for value >
// 0 also means INT32_MIN is never negated, which would overflow. The unsigned type falls back to
// the base class.
template <class V>
void CNumericUnit<V>::MakeNegative() {
    if constexpr (std::is_signed_v<V>) {
        NoteNumberWrittenInPlace(this);
        if (value > 0) value = -value;
    } else {
        CUnit::MakeNegative();
    }
}

// The other side is converted to this unit's representation before comparing, so the order of the
// operands matters. Integer 3 asked about Number 3.5 compares 3 with 3, while Number 3.5 asked
// about Integer 3 compares 3.5 with 3.0.
template <class V>
bool CNumericUnit<V>::Equals(CUnit* other) {
    return other->IsNumberCompatible(false) && ValueOf<V>(other, nullptr) == value;
}

// Differs from Equals only in the strict compatibility test, which turns Strings away; an Integer
// and a Number of the same value still match.
template <class V>
bool CNumericUnit<V>::StrictEquals(CUnit* other) {
    return other->IsNumberCompatible(true) && ValueOf<V>(other, nullptr) == value;
}

template <class V>
void CNumericUnit<V>::WriteValueField(CString& page, const char* fieldName) {
    AppendNumberField(page, fieldName, "6");
}

// The member bodies are in this source file, so other files can link only to the representations
// instantiated here. A new one needs a line here and its own NumberTo, TextTo and ValueOf.
template class CNumericUnit<double>;
template class CNumericUnit<int32_t>;
template class CNumericUnit<uint32_t>;

const CUnitClass& CNumberUnit::Class() const { return kNumberClass; }
CUnit* CNumberUnit::Clone(uint32_t) { return NewNumberUnit(value); }
const char* CNumberUnit::AsText(CScriptContext*) { return RealToShortText(value); }

const CUnitClass& CIntegerUnit::Class() const { return kIntegerClass; }
CUnit* CIntegerUnit::Clone(uint32_t) { return NewIntegerUnit(value); }
const char* CIntegerUnit::AsText(CScriptContext*) { return IntToText(value); }

const CUnitClass& CUnsignedUnit::Class() const { return kUnsignedClass; }
CUnit* CUnsignedUnit::Clone(uint32_t) { return NewUnsignedUnit(value); }
const char* CUnsignedUnit::AsText(CScriptContext*) { return UnsignedToText(value); }

const char* CUnsignedUnit::AsLiteral() {
    static char buffer[16];
    // The prefix, at most eight hex digits and the terminating zero take 11 bytes. The buffer is
    // shared by all Unsigned units and lasts until the next call.
    snprintf(buffer, sizeof buffer, "0x%s", IntToHex(static_cast<int32_t>(value)));
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// String

const CUnitClass& CStringUnit::Class() const { return kStringClass; }

CUnit* CStringUnit::Clone(uint32_t) {
    CStringUnit* copy = NewStringUnit();
    // A new unit's text is empty (a recycled one's was emptied when it was given back).
    if (text.length != 0) copy->text.AssignBytes(text.length, text.data);
    return copy;
}

// Runs when the unit is recycled, before it enters the pool. NewStringUnit and Clone rely on the
// text being empty afterwards.
void CStringUnit::Reset() {
    // A small block stays with the unit for its next text; a large one goes back to the allocator.
    if (text.capacity > 256)
        text.Empty();
    else
        text.Truncate(0);
}

// A String counts as a number only in the loose sense, and only if its text reads as one. Strict
// comparisons and assignments between numbers and Strings fail because of this.
bool CStringUnit::IsNumberCompatible(bool strict) const { return !strict && IsNumberText(text.data); }
double CStringUnit::AsNumber(CScriptContext*) { return TextToNumber(text.data); }
// Only the empty text and exactly "false" are false; "0" is true.
bool CStringUnit::AsBoolean(CScriptContext*) { return text.length != 0 && strcmp(text.data, "false") != 0; }
int32_t CStringUnit::AsInteger(CScriptContext*) { return TextToInteger(text.data); }
uint32_t CStringUnit::AsUnsigned(CScriptContext*) { return static_cast<uint32_t>(TextToInteger(text.data)); }

// Written so the script language reads the same bytes back: backslash, double quote, line feed,
// carriage return and tab as two-character escapes, other control bytes as \x and two hex digits.
const char* CStringUnit::AsLiteral() {
    // One buffer serves all Strings, so the result holds only until the next call.
    static CString literal;
    literal.SetLength(0);
    literal += '"';
    // The loop goes by length, not by the terminating zero, so a zero byte inside the text is
    // written as \x00.
    for (int32_t i = 0; i < text.length; ++i) {
        // Unsigned, because a byte above 0x7F held in a signed char would be negative, pass the
        // test for c < 0x20 and be escaped by mistake.
        unsigned char c = static_cast<unsigned char>(text.data[i]);
        switch (c) {
            case '\\': literal += "\\\\"; break;
            case '"': literal += "\\\""; break;
            case '\n': literal += "\\n"; break;
            case '\r': literal += "\\r"; break;
            case '\t': literal += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static const char kHex[] = "0123456789ABCDEF";
                    // The high half of the byte picks the first digit and the low half the second,
                    // so byte 0x1B becomes \x1B.
                    char escape[5] = {'\\', 'x', kHex[c >> 4], kHex[c & 15], 0};
                    literal += escape;
                } else {
                    literal += static_cast<char>(c);
                }
        }
    }
    literal += '"';
    return literal.data;
}

void CStringUnit::AssignNumber(double v, CScriptContext*) { text = RealToShortText(v); }
void CStringUnit::AssignBoolean(bool v, CScriptContext*) { text = v ? "true" : "false"; }
void CStringUnit::AssignInteger(int32_t v, CScriptContext*) { text = IntToText(v); }
void CStringUnit::AssignUnsigned(uint32_t v, CScriptContext*) { text = UnsignedToText(v); }

void CStringUnit::AssignText(const char* t, CScriptContext*) {
    // A pointer to the unit's own text means there is nothing to change, so assigning the block to
    // itself is skipped.
    if (t != text.data) text = t;
}

void CStringUnit::AppendText(const char* t, CScriptContext* ctx) {
    // The limit is checked before anything is written, so a refused append leaves the text whole.
    if (t == nullptr || !TextFits(text.length, strlen(t), ctx)) return;
    if (t >= text.data && t <= text.data + text.length) {
        // Appending (part of) the unit's own text: copy it first, the block may move.
        CString copy(t);
        text += copy;
        return;
    }
    text += t;
}

bool CStringUnit::AssignFrom(CUnit* source, bool strict, CScriptContext* ctx) {
    if (strict && !source->IsString()) return false;
    // A unit assigned to itself already holds the result.
    if (source == this) return true;
    AssignText(source->AsText(ctx), ctx);
    return true;
}

bool CStringUnit::TextEquals(const char* name, CScriptContext*) {
    return strcmp(text.data, name != nullptr ? name : "") == 0;
}

// Compares as text, whatever simple class the other side has: Integer 5 equals "5" but not "5.0".
bool CStringUnit::Equals(CUnit* other) {
    return other->IsSimpleValue() && strcmp(other->AsText(nullptr), text.data) == 0;
}

bool CStringUnit::StrictEquals(CUnit* other) {
    return other->IsString() && strcmp(other->AsText(nullptr), text.data) == 0;
}

CUnit* CStringUnit::GetProperty(const char* name, CScriptContext* ctx) {
    // The length counts bytes, so a character encoded in several bytes counts more than once.
    if (strcmp(name, "length") == 0) return NewNumberUnit(text.length);
    return CUnit::GetProperty(name, ctx);
}

// The index of the length reads the terminating zero.
CUnit* CStringUnit::GetItem(int32_t index, CScriptContext* ctx) {
    if (index < 0 || index > text.length) {
        ReportUnitError(ctx, "String '%s' array index %d out of range", text.data, index);
        return GetNullUnit();
    }
    // Bytes are read as signed, so 0xE9 comes back as -23, not 233.
    return NewNumberUnit(index == text.length ? 0 : static_cast<signed char>(text.data[index]));
}

void CStringUnit::SetItem(int32_t index, CUnit* value, CScriptContext* ctx) {
    // Unlike reading, writing excludes the index of the length, which would overwrite the
    // terminating zero.
    if (index < 0 || index >= text.length) {
        ReportUnitError(ctx, "String '%s' array index %d out of range", text.data, index);
        return;
    }
    // After a load the text may be shown from a lasting copy, so the unit needs bytes of its own
    // before one is changed in place.
    text.Own();
    // Keeps the low eight bits: 321 stores 65, and -23 stores 0xE9, the reverse of what GetItem
    // reads.
    text.data[index] = static_cast<char>(TruncateToInt32(value->AsNumber(nullptr)) & 0xFF);
}

void CStringUnit::WriteValueField(CString& page, const char* fieldName) {
    AppendNumberField(page, fieldName, "8");
}

void CStringUnit::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    if (call.ArgCount() > 0) AssignText(call.Arg(0)->AsText(ctx), ctx);
}

// ---------------------------------------------------------------------------------------------
// Boolean

const CUnitClass& CBooleanUnit::Class() const { return kBooleanClass; }
CUnit* CBooleanUnit::Clone(uint32_t) { return NewBooleanUnit(value != 0); }

bool CBooleanUnit::AssignFrom(CUnit* source, bool strict, CScriptContext* ctx) {
    if (strict && !source->IsNumberCompatible(true)) return false;
    // The source's own truth rule applies, so a loosely assigned String "0" gives true. With
    // strict set, Strings have already been refused.
    value = source->AsBoolean(ctx);
    return true;
}

// Compares truth values with any simple value: false equals the Strings "" and "false", but not
// "0". The strict form below accepts only another Boolean.
bool CBooleanUnit::Equals(CUnit* other) {
    return other->IsSimpleValue() && other->AsBoolean(nullptr) == (value != 0);
}

bool CBooleanUnit::StrictEquals(CUnit* other) {
    return other->IsBoolean() && other->AsBoolean(nullptr) == (value != 0);
}

void CBooleanUnit::WriteValueField(CString& page, const char* fieldName) {
    page += "<input type=checkbox name=\"";
    page += fieldName;
    page += "\">";
}

// ---------------------------------------------------------------------------------------------
// Shared units

const CUnitClass& CNullUnit::Class() const { return kNullClass; }
const CUnitClass& CUndefinedUnit::Class() const { return kUndefinedClass; }
const CUnitClass& CNaNUnit::Class() const { return kNaNClass; }
const CUnitClass& CMathUnit::Class() const { return kMathClass; }

// Reports the error and returns -1 instead of storing; this one unit stands for Null everywhere,
// so a property must not stick to it.
int32_t CNullUnit::SetProperty(const char* name, CUnit*, uint32_t, CScriptContext* ctx) {
    ReportUnitError(ctx, "Cannot assign property '%s' to undefined variable", name);
    return -1;
}

int32_t CUndefinedUnit::SetProperty(const char* name, CUnit*, uint32_t, CScriptContext* ctx) {
    ReportUnitError(ctx, "Cannot assign property '%s' to undefined variable", name);
    return -1;
}

void CNullUnit::DebugDump() { OutputMessage("type=null"); }

CUnit* GetNaNUnit() { return &g_nanUnit; }
CUnit* GetMathUnit() { return &g_mathUnit; }

CUnit* MakeSharedDefault(CUnit* unit) {
    // Far from both 0 and the largest count: its holders come and go without ever reaching either.
    constexpr int32_t kSharedDefaultCount = 1 << 30;
    unit->unitBits |= CUnit::kUnitBitSharedDefault;
    unit->refCount = kSharedDefaultCount;
    return unit;
}

// These four units are static objects and must never be destroyed or pooled, so they are taken out
// of reference counting. This has to happen before they are handed out.
void CreateSharedUnits() {
    SetNotCounted(&g_undefinedUnit);
    SetNotCounted(&g_nullUnit);
    SetNotCounted(&g_mathUnit);
    SetNotCounted(&g_nanUnit);
}

// ---------------------------------------------------------------------------------------------
// Factories and pools

namespace {

template <class T, class V>
T* MakeWithValue(int32_t typeId, V value) {
    // The value is written whether the unit is new or reused, so nothing from its earlier use
    // shows through.
    T* unit = TakeOrMake<T>(typeId);
    unit->value = value;
    return unit;
}

}  // namespace

CNumberUnit* NewNumberUnit(double value) { return MakeWithValue<CNumberUnit>(kTypeNumber, value); }
CIntegerUnit* NewIntegerUnit(int32_t value) { return MakeWithValue<CIntegerUnit>(kTypeInteger, value); }
CUnsignedUnit* NewUnsignedUnit(uint32_t value) { return MakeWithValue<CUnsignedUnit>(kTypeUnsigned, value); }
CBooleanUnit* NewBooleanUnit(bool value) { return MakeWithValue<CBooleanUnit>(kTypeBoolean, value); }

CStringUnit* NewStringUnit(const char* text) {
    CStringUnit* unit = TakeOrMake<CStringUnit>(kTypeString);
    // Without a text the unit stays empty, as a new or recycled one already is.
    if (text != nullptr) unit->text = text;
    return unit;
}

CPtrStack* UnitPool(int32_t typeId) {
    // The two kind ids are tested first because their pools lie outside the type table.
    if (typeId == kPoolExpressionUnits) return &g_pools[kExpressionPoolIndex];
    if (typeId == kPoolCommandUnits) return &g_pools[kCommandPoolIndex];
    if (typeId < 0 || typeId > kLastPooledType || kPoolIndex.index[typeId] < 0) return nullptr;
    return &PoolOfType(typeId);
}

CUnit* TakePooledUnit(int32_t typeId) {
    CPtrStack* pool = UnitPool(typeId);
    // Null can mean that the type has no pool or that its pool is empty; in both cases the caller
    // has to create the unit itself.
    if (pool == nullptr) return nullptr;
    CUnit* unit = PopUnit(*pool);
    // As in TakeOrMake, the pool mark -1 is replaced by 0, and the caller takes the first
    // reference.
    if (unit != nullptr) unit->refCount = 0;
    return unit;
}

void ReleasePooledUnits() {
    for (CPtrStack& pool : g_pools) {
        while (CUnit* unit = PopUnit(pool)) DestroyUnit(unit);
    }
}

namespace {

void RecycleOtherUnit(CUnit* unit);

// A number nobody holds, cleared and back in its pool.
inline void PushNumber(CPtrStack& pool, CUnit* unit) {
    // Clears everything a later taker must not inherit: the value and the element-value bit. The
    // count of -1 also guards against a second recycling, since RecycleUnit and RecycleOtherUnit
    // go on only at 0.
    static_cast<CNumberUnit*>(unit)->value = 0;
    unit->unitBits &= static_cast<uint8_t>(~CUnit::kUnitBitElementValue);
    unit->refCount = -1;
    PushUnit(pool, unit);
}

}  // namespace

void RecycleUnit(CUnit* unit) {
    if (unit == nullptr) return;
    // A plain number nobody holds, recycled most, goes back to its pool before anything else is asked.
    if (unit->unitKind == CUnit::kUnitKindNumber && unit->refCount == 0 && !(unit->unitBits & CUnit::kUnitBitDeferred)) {
        PushNumber(PoolOfType(kTypeNumber), unit);
        return;
    }
    RecycleOtherUnit(unit);
}

namespace {

[[gnu::noinline]] void RecycleOtherUnit(CUnit* unit) {
    // A pending deferred release is cancelled first; left in place, it would later act on a unit
    // that is already pooled, reused or destroyed. The count is tested only after that.
    if (unit->unitBits & CUnit::kUnitBitDeferred) CancelDeferredRelease(unit);
    // A positive count means somebody still holds the unit, and -1 means it is already in a pool.
    if (unit->refCount != 0) return;
    // The plain numbers, recycled most, go back to their pools without asking the class.
    switch (unit->unitKind) {
        case CUnit::kUnitKindNumber:
            PushNumber(PoolOfType(kTypeNumber), unit);
            return;
        case CUnit::kUnitKindInteger:
            static_cast<CIntegerUnit*>(unit)->value = 0;
            unit->refCount = -1;
            PushUnit(PoolOfType(kTypeInteger), unit);
            return;
        case CUnit::kUnitKindBoolean:
            static_cast<CBooleanUnit*>(unit)->value = 0;
            unit->refCount = -1;
            PushUnit(PoolOfType(kTypeBoolean), unit);
            return;
        default:
            break;
    }
    // The class is asked once: everything below is a constant of it.
    const CUnitClass& cls = unit->Class();
    uint64_t caps = cls.caps;
    CPtrStack* pool;
    // The order of these tests matters: objects are destroyed before any pool is considered, and
    // expressions and commands go to their common pools without a look at the remaining
    // capabilities.
    if (caps & kCapObject) {
        DestroyUnit(unit);
        return;
    }
    if (caps & kCapExpression) {
        pool = &g_pools[kExpressionPoolIndex];
    } else if (caps & kCapCommand) {
        pool = &g_pools[kCommandPoolIndex];
    } else {
        if (caps & kCapDeletedOnRelease) {
            DestroyUnit(unit);
            return;
        }
        // Shared units are left exactly as they are, neither reset nor pooled, since others still
        // refer to them.
        if (caps & kCapShared) return;
        pool = UnitPool(cls.typeId);
        if (pool == nullptr) {
            snprintf(MessageBuffer(), 1024, "Unit '%s' not recycled", unit->GetClassName());
            ReportError(MessageBuffer());
        }
    }
    // Resetting comes before the push, because whoever pops the unit next gets it as it is. The
    // class's Reset must therefore clear everything that belongs to the old use.
    unit->Reset();
    unit->refCount = -1;
    if (pool != nullptr) PushUnit(*pool, unit);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Operators

CUnit* AddUnits(CUnit* left, CUnit* right, CScriptContext* ctx) {
    if (left->IsString() || right->IsString() || right->IsXML()) {
        // The left text is copied into the sum before the right side is asked for its text, since
        // AsText may answer from a static buffer that the next conversion overwrites.
        CStringUnit* sum = NewStringUnit(left->AsText(ctx));
        const char* tail = right->AsText(ctx);
        size_t n = strlen(tail);
        // If the joined text would be too long, the error is reported and the sum returned holds
        // just the left text.
        if (TextFits(sum->text.length, n, ctx)) sum->text.AppendBytes(static_cast<int>(n), tail);
        return sum;
    }
    if (left->IsIntegral() && right->IsIntegral()) {
        // Adding as unsigned makes overflow wrap in a defined way: 2147483647 + 1 gives
        // -2147483648. The result is an Integer even when both sides are Unsigned.
        uint32_t a = static_cast<uint32_t>(left->AsInteger(ctx));
        uint32_t b = static_cast<uint32_t>(right->AsInteger(ctx));
        return NewIntegerUnit(static_cast<int32_t>(a + b));
    }
    // All other pairs are added as doubles, so Integer 1 plus Number 0.5 gives Number 1.5.
    return NewNumberUnit(left->AsNumber(ctx) + right->AsNumber(ctx));
}

// The same unit is equal to itself without asking its class, even a Number holding NaN. Otherwise
// the left side's class sets the rule, so swapping the operands can change the answer.
bool UnitsEqual(CUnit* left, CUnit* right) { return left == right || left->Equals(right); }

bool UnitsStrictlyEqual(CUnit* left, CUnit* right) { return left == right || left->StrictEquals(right); }
