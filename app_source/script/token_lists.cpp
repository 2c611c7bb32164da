/*
 * Tests a list for plain literals and punctuation, and turns an evaluated value list into the one
 * unit its caller gets. The result path first rejects empty, overlong and operator-ended lists,
 * then resolves references, then copies, and last takes the reference, so a rejected list is not
 * altered.
 */
#include "script/token_lists.h"

#include "object/deferred_release.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

bool IsPlainItem(const CUnit* unit) {
    switch (unit->GetTypeId()) {
        case kTypeNumber: case kTypeString: case kTypeBoolean: case kTypeNull: case kTypeUndefined:
        case kTypeInteger: case kTypeUnsigned: case kTypeXML:
            return true;
        default:
            break;
    }
    return IsExpressionToken(unit, kTokenBracket) || IsExpressionToken(unit, kTokenChar) ||
           IsExpressionToken(unit, kTokenComma) || IsExpressionToken(unit, kTokenArrayLiteral);
}

}  // namespace

bool AllPlainValues(const CCollectionUnit& list) {
    for (int32_t i = 2; i < list.Count(); ++i)
        if (!IsPlainItem(list.At(i))) return false;
    return true;
}

CUnit* GetListResult(CCollectionUnit& list, int32_t resolveMode, bool copy, bool single, CActionScript* script,
                     CUnit* thisObject, CScriptContext* ctx) {
    if (list.Count() == 0) return GetNullUnit();
    if (single && list.Count() > 1) {
        ScriptError("Cannot return more than one expression", ctx);
        return GetNullUnit();
    }
    if (IsOperatorToken(list.Last())) {
        ScriptError("Expression resolves to an operator", ctx);
        return GetNullUnit();
    }
    if (resolveMode == 2) {
        for (int32_t i = 0; i < list.Count(); ++i) {
            CUnit* item = list.At(i);
            if (item->IsResultUnit())
                list.SetAt(i, static_cast<CResultUnit*>(item)->Resolve(script, thisObject, ctx));
        }
    }
    // Read after the loop, so that mode 2 returns the value SetAt put in the last slot and not the
    // reference it replaced. Mode 1 leaves the list as it is and resolves this pointer alone.
    CUnit* result = list.Last();
    if (resolveMode == 1 && result->IsResultUnit())
        result = static_cast<CResultUnit*>(result)->Resolve(script, thisObject, ctx);
    // Copying comes before AddReference, so that the caller's reference and the deferred release
    // both land on the unit returned.
    if (copy && result->IsSimpleValue()) result = result->Clone(26);
    AddReference(result);
    DeferRelease(result);
    return result;
}
