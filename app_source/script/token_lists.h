// What the script engine asks of a list of tokens or values (CCollectionUnit).
#pragma once

#include <cstdint>

class CActionScript;
class CCollectionUnit;
class CScriptContext;
class CUnit;

// Whether every item from index 2 on is a literal value or a bracket, separator, other one-character
// token or the start of an array literal; a list of two items or fewer is true.
bool AllPlainValues(const CCollectionUnit& list);

// The result of an evaluation: the list's last item. resolveMode 0 leaves references as they are, 1
// resolves the result, 2 replaces every reference item by its value first. With copy a simple value
// is replaced by a copy; with single two or more items are an error. The result carries one
// reference for the caller and is on the deferred-release list, so it lives until the statement
// ends. Errors give the shared null and leave the list as it was.
CUnit* GetListResult(CCollectionUnit& list, int32_t resolveMode, bool copy, bool single, CActionScript* script,
                     CUnit* thisObject, CScriptContext* ctx);
