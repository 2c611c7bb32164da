/*
 * Supplies the default behaviour of every unit and the counting that decides when a unit dies.
 * Many defaults answer from the descriptor returned by Class(), or report an error and return a
 * neutral value such as 0, an empty string or the null unit, so a derived class overrides only
 * what it supports. Integer conversions pass through the number ones, and access by key ends in
 * the property or item methods. A count reaching zero leads to ReleaseAtZero, which destroys
 * objects and recycles other units, while a count of -1 keeps a unit out of counting.
 * MatchObjectName stands apart and compares object names.
 */
#include "object/unit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "core/vector.h"
#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/unit_methods.h"
#include "values/value_units.h"

// The initialisers are positional and must follow the field order of CUnitClass. The caps value of
// 0 makes every HasCap test false for the root.
const CUnitClass kUnitClass = {
    1, "Unit", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, kDefaultDisplayColor, nullptr, &RegisterUnitMethods,
};

// ---------------------------------------------------------------------------------------------
// Memory and life

void* CUnit::operator new(size_t size) {
    int bytes = static_cast<int>(size);
    return PoolAlloc(bytes, false);
}

void CUnit::operator delete(void* p) { PoolFree(p, 0); }

CUnit::~CUnit() {
    if (unitBits & kUnitBitDeferred) CancelDeferredRelease(this);
}

const CUnitClass& CUnit::Class() const { return kUnitClass; }

void CUnit::RegisterMethods() {
    const CUnitClass& cls = Class();
    if (cls.registerMethods != nullptr) cls.registerMethods(this);
}

CUnit* CUnit::CallMethod(const char* name, CMethodCall& call) { return DispatchMethod(this, name, call); }

CUnit* CUnit::Clone(uint32_t) {
    OutputMessage("Copying undefined variable");
    return GetNullUnit();
}

// ---------------------------------------------------------------------------------------------
// Identity

int32_t CUnit::GetTypeId() const { return Class().typeId; }

// Only the root's id 1 and the class's own id match. A class that should also answer to a base in
// between has to override this.
bool CUnit::IsA(int32_t typeId) const { return typeId == 1 || typeId == GetTypeId(); }

const char* CUnit::GetClassName() const { return Class().className; }

bool CUnit::IsClassName(const char* name) const {
    // The null test comes first because strcmp must not be given a null pointer.
    return name != nullptr && strcmp(name, GetClassName()) == 0;
}

void CUnit::SetName(const char*, uint32_t) {}

bool CUnit::NameEqualsNoCase(const char*) const { return false; }

const char* CUnit::GetDisplayName() const {
    const char* name = Class().displayName;
    return name != nullptr ? name : GetClassName();
}

const char* CUnit::GetTypeKeyword() const {
    const char* keyword = Class().typeKeyword;
    return keyword != nullptr ? keyword : "inactive";
}

void CUnit::GetConstructorArgRange(int32_t& minimum, int32_t& maximum) const {
    minimum = Class().argMin;
    maximum = Class().argMax;
}

bool CUnit::IsNumberCompatible(bool) const { return HasCap(kCapNumberCompatible); }

bool CUnit::HasProperty(const char*) const { return false; }

// ---------------------------------------------------------------------------------------------
// Conversions and assignments: the root cannot take part and says so.

double CUnit::AsNumber(CScriptContext* ctx) {
    ReportUnitError(ctx, "%s cannot be converted to a number", GetClassName());
    return 0;
}

// Unlike the other conversions this one succeeds silently: a unit counts as true unless its class
// says otherwise.
bool CUnit::AsBoolean(CScriptContext*) { return true; }

const char* CUnit::AsText(CScriptContext* ctx) {
    ReportUnitError(ctx, "%s cannot be converted to a string", GetClassName());
    return "";
}

int32_t CUnit::Length(CScriptContext* ctx) {
    ReportUnitError(ctx, "%s:'%s' does not have a length", GetClassName(), GetName());
    return 0;
}

const char* CUnit::AsLiteral() { return AsText(nullptr); }

// Built on AsNumber, and AsUnsigned is built on this, so a class that overrides only AsNumber gets
// all three. A number of -1 gives the integer -1 and the unsigned value 4294967295.
int32_t CUnit::AsInteger(CScriptContext* ctx) { return TruncateToInt32(AsNumber(ctx)); }

uint32_t CUnit::AsUnsigned(CScriptContext* ctx) { return static_cast<uint32_t>(AsInteger(ctx)); }

void CUnit::AssignNumber(double, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s:'%s' cannot be assigned a number", GetClassName(), GetName());
}

void CUnit::AssignBoolean(bool, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s:'%s' cannot be assigned a boolean", GetClassName(), GetName());
}

void CUnit::AssignText(const char*, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s:'%s' cannot be assigned a string", GetClassName(), GetName());
}

// Forwards to AssignNumber, so a class that accepts numbers need not override the integer form.
void CUnit::AssignInteger(int32_t value, CScriptContext* ctx) { AssignNumber(value, ctx); }

void CUnit::AssignUnsigned(uint32_t value, CScriptContext* ctx) {
    AssignInteger(static_cast<int32_t>(value), ctx);
}

bool CUnit::AssignFrom(CUnit*, bool, CScriptContext*) { return false; }

void CUnit::AppendText(const char*, CScriptContext* ctx) {
    ReportUnitError(ctx, "{%s}%s cannot be converted to a string", GetClassName(), GetName());
}

CUnit* CUnit::Convert(CUnit* source, CScriptContext* ctx) {
    // The prototype stays unchanged, as the source is assigned to the copy. The copy is returned
    // whatever AssignFrom answers.
    CUnit* copy = Clone(58);
    copy->AssignFrom(source, false, ctx);
    return copy;
}

bool CUnit::TextEquals(const char* name, CScriptContext* ctx) {
    // A null name is compared as the empty string.
    return strcmp(AsText(ctx), name != nullptr ? name : "") == 0;
}

bool CUnit::Equals(CUnit*) { return false; }

bool CUnit::StrictEquals(CUnit*) { return false; }

// ---------------------------------------------------------------------------------------------
// Attributes, members and enumeration

void CUnit::SetAttribute(const char* name, CUnit*, CScriptContext* ctx) {
    ReportUnitError(ctx, "Attribute '%s' cannot be assigned to %s", name, GetClassName());
}

CUnit* CUnit::GetAttribute(const char*, CScriptContext* ctx) {
    ReportUnitError(ctx, "Cannot get attribute of type %s", GetClassName());
    return GetNullUnit();
}

CUnit* CUnit::Query(CUnit*, CScriptContext* ctx) {
    ReportUnitError(ctx, "Cannot perform query on %s type", GetClassName());
    return GetNullUnit();
}

// The root answers the range constants of the number classes; everything else is missing.
CUnit* CUnit::GetProperty(const char* name, CScriptContext* ctx) {
    if (IsNumber()) {
        if (strcmp(name, "MAX_VALUE") == 0) return NewNumberUnit(1.7976931348623157e308);
        // For Number this is the smallest positive normal double, not the most negative value; for
        // Integer and Unsigned below, MIN_VALUE is the lowest value.
        if (strcmp(name, "MIN_VALUE") == 0) return NewNumberUnit(2.2250738585072014e-308);
        // Infinities are not represented: all three give the shared NaN.
        if (strcmp(name, "NaN") == 0 || strcmp(name, "NEGATIVE_INFINITY") == 0 ||
            strcmp(name, "POSITIVE_INFINITY") == 0)
            return GetNaNUnit();
    } else if (IsInteger()) {
        if (strcmp(name, "MAX_VALUE") == 0) return NewIntegerUnit(2147483647);
        // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the literal
        // would have a wider type before the minus applied.
        if (strcmp(name, "MIN_VALUE") == 0) return NewIntegerUnit(-2147483647 - 1);
    } else if (IsUnsigned()) {
        if (strcmp(name, "MAX_VALUE") == 0) return NewUnsignedUnit(4294967295u);
        if (strcmp(name, "MIN_VALUE") == 0) return NewUnsignedUnit(0);
    }
    // Also reached by the number classes when the name is none of their constants.
    ReportNoProperty(name, ctx);
    return GetNullUnit();
}

int32_t CUnit::SetProperty(const char* name, CUnit* value, uint32_t, CScriptContext* ctx) {
    ReportUnitError(ctx, "Cannot assign %s to property '%s' of %s",
                    value != nullptr ? value->GetClassName() : "null", name, GetClassName());
    // -1 says that no property was stored; SetMember returns the same after taking the item route.
    return -1;
}

void CUnit::ReportNoProperty(const char* name, CScriptContext* ctx) {
    // Names starting with two underscores are passed over without a report. An empty name is no
    // problem, since the second character is read only after the first has matched.
    if (name[0] == '_' && name[1] == '_') return;
    // A missing context is treated like a strict one and reports the error. In a non-strict
    // context the use is only marked in undeclaredUsed and the script goes on.
    if (ctx == nullptr || ctx->strict) {
        ReportUnitError(ctx, "'%s' is not a property of %s:'%s'", name, GetClassName(), GetName());
        if (ctx != nullptr && ctx->exportMode != -1)
            AddDeclarationNote(ctx);
        return;
    }
    ctx->undeclaredUsed = 1;
}

CUnit* CUnit::GetItem(int32_t, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s is not an array", GetClassName());
    return GetNullUnit();
}

void CUnit::SetItem(int32_t, CUnit*, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s is not an array", GetClassName());
}

CUnit* CUnit::GetMember(CUnit* key, CScriptContext* ctx) {
    // A string key is tried as a property name first. If the unit has no such property, the key is
    // converted to a number and used as an index, so "3" reaches GetItem with 3.
    if (key->IsString()) {
        const char* name = key->AsText(ctx);
        if (HasProperty(name)) return GetProperty(name, ctx);
    }
    return GetItem(TruncateToInt32(key->AsNumber(ctx)), ctx);
}

int32_t CUnit::SetMember(CUnit* key, CUnit* value, CScriptContext* ctx) {
    if (key->IsString()) {
        const char* name = key->AsText(ctx);
        if (HasProperty(name)) return SetProperty(name, value, 0x10000, ctx);
    }
    SetItem(TruncateToInt32(key->AsNumber(ctx)), value, ctx);
    return -1;
}

CUnit* CUnit::EnumHasNext(int32_t, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s cannot be enumerated by a for loop", GetClassName());
    // After the error, false tells the loop that there is nothing more to visit.
    return NewBooleanUnit(false);
}

CUnit* CUnit::EnumValue(int32_t, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s values cannot be enumerated by a for loop", GetClassName());
    return GetNullUnit();
}

CUnit* CUnit::EnumPropertyName(int32_t, CScriptContext* ctx) {
    ReportUnitError(ctx, "%s properties cannot be enumerated by a for loop", GetClassName());
    return GetNullUnit();
}

void CUnit::WriteValueField(CString& page, const char*) { page += AsText(nullptr); }

void CUnit::DebugDump() {
    char line[1024];
    const char* className = GetClassName();
    // The text is cut to fit: snprintf writes at most 1023 characters and the terminator.
    snprintf(line, sizeof line, "type=%s string=%s", className, AsText(nullptr));
    OutputMessage(line);
}

void CUnit::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    if (call.ArgCount() > 0)
        ReportUnitError(ctx, "Class '%s' constructor does not take any arguments", GetClassName());
}

bool CUnit::Save(CObjectFile&) {
    snprintf(MessageBuffer(), 1024, "'%s' cannot be saved to disk", GetClassName());
    // The result is whatever ReportError returns; Load does the same.
    return ReportError(MessageBuffer());
}

bool CUnit::Load(CObjectFile&) {
    snprintf(MessageBuffer(), 1024, "'%s' cannot be loaded from disk", GetClassName());
    return ReportError(MessageBuffer());
}

// ---------------------------------------------------------------------------------------------
// Reference counting

int32_t DropReference(CUnit* unit) {
    // Only counts, and never destroys: a count going from 1 to 0 leaves the unit alive as a
    // temporary, where ReleaseReference would destroy or recycle it. A count already at 0 stays
    // there.
    if (unit == nullptr || unit->refCount == -1) return -1;
    if (unit->refCount > 0) --unit->refCount;
    return unit->refCount;
}

void DestroyUnit(CUnit* unit) {
    // Nothing done during destruction may count the unit back to life or release it a second time.
    unit->refCount = -1;
    if (!(unit->unitBits & CUnit::kUnitBitPreDestroyed)) {
        // The bit is set before the call, so the step does not run a second time if PreDestroy
        // leads back here.
        unit->unitBits |= CUnit::kUnitBitPreDestroyed;
        unit->PreDestroy();
    }
    delete unit;
}

void ReleaseAtZero(CUnit* unit) {
    // Numbers, integers, unsigned numbers and booleans (their kinds are set by their own
    // constructors) are no objects: they go back to their pools without asking the class.
    if (unit->unitKind != CUnit::kUnitKindOther && unit->unitKind != CUnit::kUnitKindObject) {
        RecycleUnit(unit);
        return;
    }
    if (unit->IsObject()) {
        DestroyUnit(unit);
    } else {
        // A buffered unit is still in the cycle collector's candidate list. It must leave that
        // list before it goes back to its pool, or the collector would later look at a recycled
        // unit.
        if (unit->cycleBits & CUnit::kCycleBuffered) ForgetCycleCandidate(unit);
        RecycleUnit(unit);
    }
}


bool ReleaseAndDelete(CUnit* unit) {
    if (unit == nullptr || unit->refCount == -1) return false;
    // A count of 2 drops to 1 and gives false; a count of 1 reaches 0 and the unit is destroyed. A
    // count of 0 also destroys it, which differs from ReleaseReference, where such a unit is left
    // alone.
    if (unit->refCount > 0 && --unit->refCount != 0) return false;
    DestroyUnit(unit);
    return true;
}

void SetNotCounted(CUnit* unit) {
    // The previous count is lost, and from then on adding or releasing references has no effect.
    if (unit != nullptr) unit->refCount = -1;
}

void ReleaseAll(CVector& list) {
    // The vector keeps its pointers, some of which may now refer to destroyed units, so the caller
    // must not use them afterwards.
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        ReleaseReference(static_cast<CUnit*>(list.GetPointer(i)));
}

// ---------------------------------------------------------------------------------------------
// Object names with "[name@tag]" parts

bool MatchObjectName(const char* pattern, const char* name) {
    // Text outside brackets must be identical, case included. A bracketed part matches when either
    // the names or the tags are equal: "[x@1]" matches "[x@2]" and "[y@1]", but not "[y@2]".
    const char* p = pattern;
    const char* n = name;
    while (*p != 0 && *n != 0) {
        if (*p == '[' && *n == '[') {
            ++p;
            ++n;
            // Compare the names up to the "@".
            const char* pn = p;
            const char* nn = n;
            while (*pn != 0 && *pn != '@' && *pn != ']' && *pn == *nn) {
                ++pn;
                ++nn;
            }
            // Both names must end at the same kind of delimiter, so "[ab@1]" and "[a@1]" count as
            // different names, and so do "[x]" and "[x@1]".
            bool namesEqual = (*pn == '@' || *pn == ']') && *nn == *pn;
            if (namesEqual) {
                // Equal names: the tags are not compared.
                while (*pn != 0 && *pn != ']') ++pn;
                while (*nn != 0 && *nn != ']') ++nn;
                // A bracket that is never closed does not match.
                if (*pn != ']' || *nn != ']') return false;
                p = pn + 1;
                n = nn + 1;
                continue;
            }
            // Different names: the parts from the "@" up to and including the "]" must be equal.
            while (*p != 0 && *p != '@' && *p != ']') ++p;
            while (*n != 0 && *n != '@' && *n != ']') ++n;
            // Without an "@" on both sides there is no tag left to compare, so "[x]" and "[y]"
            // fail here.
            if (*p != '@' || *n != '@') return false;
            // Starts on the "@" itself. Stopping anywhere but at "]" on both sides means that the
            // tags differ or one is longer.
            while (*p != 0 && *p != ']' && *p == *n) {
                ++p;
                ++n;
            }
            if (*p != ']' || *n != ']') return false;
            ++p;
            ++n;
            continue;
        }
        if (*p != *n) return false;
        ++p;
        ++n;
    }
    // Both texts must be used up together; a mere prefix is no match, while two empty names are
    // equal.
    return *p == 0 && *n == 0;
}
