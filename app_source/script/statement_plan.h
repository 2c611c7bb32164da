// Compiled statements: the interpreter binds a statement's tokens afresh every time it runs, which
// costs more than running it. A plan is made once from the tokens, by the binder's own rules, and
// keeps what cannot change from run to run (the order of operators, which tokens are names, members,
// items, calls and literals). On every run it binds again only what can change (what each name
// means, the bases of calls, index values, declarations), in the binder's order, and then evaluates
// with plain numbers kept off the unit pools. A statement whose tokens use anything a plan does not
// cover keeps running through the binder.
#pragma once

#include <cstdint>

#include "script/operators.h"

class CActionScript;
class CCollectionUnit;
class CScriptContext;
class CScriptUnit;
class CUnit;

enum class PlanOutcome : uint8_t {
    kNoPlan,  // the statement has no plan: bind and evaluate it
    kDone,    // ran; for a value, `value` holds it (or `empty` is set)
    kFailed,  // ran and failed (reported)
};

// Runs lowered statement `position` of the block as an expression statement (tokens from 0, no
// result wanted), with the binder's messages.
PlanOutcome RunPlannedStatement(CActionScript* script, CScriptUnit* block, int32_t position, CUnit* thisObject,
                                int32_t frameKind, CScriptContext* ctx);
// Evaluates the statement's tokens from `start` to one value (a condition, a returned value): a plain
// number, or a unit with one reference for the caller (DropItem gives it back). `empty` when there
// was nothing to evaluate.
PlanOutcome EvaluatePlannedValue(CActionScript* script, CScriptUnit* block, int32_t position, int32_t start,
                                 CUnit* thisObject, int32_t frameKind, CScriptContext* ctx, ScriptItem& value,
                                 bool& empty);

// Frees the plans of a statement list (when it is cleared or destroyed).
void FreeStatementPlans(CScriptUnit* block);

// Plans are on unless switched off; tests run programs both ways and compare.
void SetStatementPlansEnabled(bool enabled);
bool StatementPlansEnabled();
