/*
 * Builds, copies and empties statement lists and script functions, and turns numbers and function
 * headers back into source text. A statement list keeps parallel tables, where one index names a
 * statement's tokens, text, file and line, so entries are added to all of them together. Pending
 * jumps are held the same way, as a key and a code position, until the target is known and the
 * distance can be written into the generated bytes. Functions share their bodies by reference
 * count, so each pointer copied here is matched by a release when the function is reset. New units
 * come from a pool when it has one to give.
 */
#include "script/compiled_units.h"
#include "script/statement_plan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/keyword_tables.h"
#include "script/token_units.h"
#include "values/value_units.h"

namespace {

const CUnitClass kScriptUnitClass = {
    kTypeScriptUnit, "ScriptUnit", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapScriptUnit,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kFunctionUnitClass = {
    kTypeFunctionUnit, "Function", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapFunction,
    kDefaultDisplayColor, nullptr, nullptr,
};

// The field is emptied before the reference goes, so code that runs during the release and comes
// back to this function finds no body rather than one that is being destroyed.
void ReleaseBody(CUnit*& body) {
    if (!body) return;
    CUnit* old = body;
    body = nullptr;
    ReleaseReference(old);
}

// Each pointer leaves the list before its reference is given up, so the list never holds a
// released body. This is the counterpart of CopyBodies, which takes one reference per entry.
void ReleaseBodies(CVector& bodies) {
    while (bodies.Count() > 0) ReleaseReference(static_cast<CUnit*>(bodies.PopPointer()));
    bodies.Free();
}

void CopyBodies(const CVector& from, CVector& to) {
    for (int32_t i = 0; i < from.Count(); ++i) {
        CUnit* body = static_cast<CUnit*>(from.GetPointer(i));
        AddReference(body);
        to.PushPointer(body);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statement lists

CScriptUnit::CScriptUnit() {
    // Both lists are members whose storage belongs to this unit, so they are kept out of reference
    // counting: a count falling to zero must not free them on their own.
    SetNotCounted(&statements);
    SetNotCounted(&loweredStatements);
}

CScriptUnit::~CScriptUnit() { Clear(); }

const CUnitClass& CScriptUnit::Class() const { return kScriptUnitClass; }

// The copy is an empty list: no statements, lowered form or pending jumps carry over.
CUnit* CScriptUnit::Clone(uint32_t) { return NewScriptUnit(); }

void CScriptUnit::Clear() {
    // The plans go first, while the lists they were made for are still whole.
    FreeStatementPlans(this);
    loweredMark = 0;
    value = -1;
    statements.Clear();
    statementTexts.Clear();
    fileNames.Clear();
    lines.Free();
    loweredStatements.Clear();
    loweredTexts.Clear();
    loweredLines.Free();
    loweredFileNames.Clear();
    loweredOrigins.Free();
    caseIndexes.Free();
    codeList1.Free();
    codeList2.Free();
    blockList.Free();
    fixupKeys.Clear();
    fixupPositions.Free();
}

void CScriptUnit::AddStatement(CCollectionUnit* tokens, const char* text, const char* file, int32_t line) {
    // The five tables grow together, doubling: grown one statement at a time, a block of a few
    // statements moved each of them several times.
    const int32_t n = statements.Count();
    // The allocated size is in bytes, so the count is compared after scaling by the pointer size.
    // With 8-byte pointers, a fifth statement needs 40 bytes; if 32 are allocated, room becomes 8.
    if (int64_t{n + 1} * static_cast<int64_t>(sizeof(void*)) > statements.items.allocated) {
        const int32_t room = n < 2 ? 4 : 2 * n;
        statements.items.ReservePointers(room);
        statementTexts.items.ReservePointers(room);
        statementTexts.sizes.ReserveInts(room);
        fileNames.items.ReservePointers(room);
        fileNames.sizes.ReserveInts(room);
        lines.ReserveInts(room);
    }
    statements.Push(tokens);
    // A missing text is stored as an empty one instead of being left out, which keeps this table's
    // indexes in step with the statements.
    statementTexts.Add(text ? text : "");
    // Most statements come from no file: their empty name is not copied.
    if (file && *file) fileNames.Add(file);
    else fileNames.AddBorrowed("");
    lines.PushInt(line);
}

// An empty list is not simple. One statement is simple if its first id is 0 or a return; a lone if
// counts only under an else, where it reads as "else if". The same holds for two statements: an if
// followed by its else is simple under an else and nowhere else.
bool CScriptUnit::IsSimpleBody(int32_t enclosingStatementId) const {
    int32_t count = statements.Count();
    if (count == 1) {
        int32_t first = StatementAt(0)->FirstStatementId();
        if (first == 0 || first == kStatementReturn) return true;
        return first == kStatementIf && enclosingStatementId == kStatementElse;
    }
    if (count == 2 && enclosingStatementId == kStatementElse)
        return StatementAt(0)->FirstStatementId() == kStatementIf &&
               StatementAt(1)->FirstStatementId() == kStatementElse;
    return false;
}

void CScriptUnit::AddJumpFixup(const char* key, int32_t position) {
    fixupKeys.Add(key);
    fixupPositions.PushInt(position);
}

// Takes over the other list's pending jumps for code that is placed at the offset within this
// one's: a fix-up at 10 with offset 100 becomes one at 110. The other list keeps its own entries.
void CScriptUnit::AddJumpFixupsFrom(const CScriptUnit& other, int32_t offset) {
    for (int32_t i = 0; i < other.fixupKeys.Count(); ++i)
        AddJumpFixup(other.fixupKeys.GetAt(i), other.fixupPositions.GetInt(i) + offset);
}

// With 50 bytes of code, target offset 0 and a fix-up at 10, the distance is 40 and bytes 7 to 9
// become 28 00 00 in hexadecimal. With target offset -45 the target is 5, the distance -5, and the
// bytes are FB FF FF.
void CScriptUnit::ApplyJumpFixups(uint8_t* code, int32_t codeLength, const char* key, int32_t targetOffset) {
    int32_t target = codeLength + targetOffset;
    for (int32_t i = 0; i < fixupKeys.Count(); ++i) {
        const char* itemKey = fixupKeys.GetAt(i);
        if (!itemKey || !key || strcmp(itemKey, key) != 0) continue;
        int32_t position = fixupPositions.GetInt(i);
        int32_t distance = target - position;
        int32_t at = position - 3;
        if (at >= 0 && at + 3 <= codeLength) {
            code[at] = static_cast<uint8_t>(distance & 0xFF);
            code[at + 1] = static_cast<uint8_t>((distance >> 8) & 0xFF);
            code[at + 2] = static_cast<uint8_t>((distance >> 16) & 0xFF);
        }
        // The key is blanked instead of removed, so the two fix-up tables keep matching indexes
        // and a later call with the same key does not patch this place again.
        fixupKeys.SetAt(i, "");
    }
}

CScriptUnit* NewScriptUnit() {
    CUnit* pooled = TakePooledUnit(kTypeScriptUnit);
    return pooled ? static_cast<CScriptUnit*>(pooled) : new CScriptUnit();
}

// ---------------------------------------------------------------------------------------------
// Functions

CFunctionUnit::CFunctionUnit() { SetNotCounted(&defaultValues); }

CFunctionUnit::~CFunctionUnit() { Reset(); }

const CUnitClass& CFunctionUnit::Class() const { return kFunctionUnitClass; }

// Owner and script are only forgotten, not released, because the function holds no reference to
// them; the bodies, current and replaced, are counted and each gives one back.
void CFunctionUnit::Reset() {
    owner = nullptr;
    script = nullptr;
    ReleaseBody(body);
    ReleaseBody(getterBody);
    ReleaseBody(setterBody);
    ReleaseBodies(replacedBodies);
    ReleaseBodies(replacedGetterBodies);
    ReleaseBodies(replacedSetterBodies);
    scopeBits = 0;
    declarationFlags = 0;
    name.Empty();
    parameterNames.Clear();
    internedParameterNames.Free();
    parameterTypes.Clear();
    defaultValues.Clear();
    restName.Empty();
    returnType.Empty();
}

CUnit* CFunctionUnit::Clone(uint32_t) {
    CFunctionUnit* copy = NewFunctionUnit();
    copy->owner = owner;
    copy->script = script;
    copy->body = body;
    copy->getterBody = getterBody;
    copy->setterBody = setterBody;
    // The copy shares the bodies instead of cloning them, so each one present needs a reference of
    // its own for the copy's Reset to give back.
    for (CUnit* b : {body, getterBody, setterBody})
        if (b) AddReference(b);
    CopyBodies(replacedBodies, copy->replacedBodies);
    CopyBodies(replacedGetterBodies, copy->replacedGetterBodies);
    CopyBodies(replacedSetterBodies, copy->replacedSetterBodies);
    copy->scopeBits = scopeBits;
    copy->declarationFlags = declarationFlags;
    copy->name = name;
    parameterNames.CopyTo(copy->parameterNames);
    parameterTypes.CopyTo(copy->parameterTypes);
    defaultValues.CopyItemsTo(copy->defaultValues, 58);
    copy->restName = restName;
    copy->returnType = returnType;
    return copy;
}

CFunctionUnit* NewFunctionUnit() {
    CUnit* pooled = TakePooledUnit(kTypeFunctionUnit);
    return pooled ? static_cast<CFunctionUnit*>(pooled) : new CFunctionUnit();
}

// Whole numbers below 1e16 are written digit by digit, so 2147483647 stays as it is. Others get
// the fewest digits, from 7 up, that read back as the same value: 0.1 is done at 7, one third
// needs 16.
void AppendNumberLiteral(CString& out, double value) {
    if (!std::isfinite(value)) {
        // Infinities and NaN have no digits to print, so a temporary number unit supplies their
        // literal. Its text is copied into the output before the release, as it may lie in the
        // unit.
        CUnit* number = NewNumberUnit(value);
        AddReference(number);
        out += number->AsLiteral();
        ReleaseReference(number);
        return;
    }
    char text[40];
    if (value == std::floor(value) && std::fabs(value) < 1e16) {
        // Whole numbers are exact as 64-bit integers; negative zero keeps its sign through printf.
        if (value != 0 || !std::signbit(value))
            *std::to_chars(text, text + sizeof text - 1, static_cast<int64_t>(value)).ptr = 0;
        else
            std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        // Seventeen significant digits identify any double, so the last round reads back even when
        // the earlier ones do not.
        for (int digits = 7; digits <= 17; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", digits, value);
            if (std::strtod(text, nullptr) == value) break;
        }
    }
    out += text;
}

const char* FunctionSignatureText(CFunctionUnit* function, CActionScript*, int32_t exportMode, bool returnsValue,
                                  CScriptContext*) {
    // The buffer is reused, so the returned text lasts only until the next call; a caller that
    // needs two signatures at once must copy the first.
    static CString text;
    text = "(";
    int32_t count = function->parameterNames.Count();
    int32_t optional = function->defaultValues.Count();
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += function->parameterNames.GetAt(i);
        const char* type = i < function->parameterTypes.Count() ? function->parameterTypes.GetAt(i) : nullptr;
        if (type && *type) {
            text += ":";
            text += TypeNameForMode(type, exportMode);
        } else {
            text += ":*";
        }
        // Default values belong to the last parameters. With three parameters and one default the
        // indexes are -2, -1 and 0, so only the third is written with "=".
        int32_t defaultIndex = i - (count - optional);
        if (defaultIndex >= 0 && defaultIndex < optional) {
            text += "=";
            CUnit* value = function->defaultValues.At(defaultIndex);
            if (value->unitKind == CUnit::kUnitKindNumber)
                AppendNumberLiteral(text, static_cast<CNumberUnit*>(value)->value);
            else
                text += value->AsLiteral();
        }
    }
    if (function->restName.length > 0) {
        if (count > 0) text += ", ";
        text += "... ";
        text += function->restName;
    }
    text += ")";
    if (function->returnType.length > 0) {
        text += ":";
        text += TypeNameForMode(function->returnType.data, exportMode);
    } else {
        text += returnsValue ? ":*" : ":void";
    }
    return text.data;
}
