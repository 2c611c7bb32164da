// Compiled statements: the interpreter binds a statement's tokens afresh every time it runs, which
// costs more than running it. A plan is made once from the tokens, by the binder's own rules
// (bind_rules.h), and keeps what cannot change from run to run (the order of operators, which tokens
// are names, members, items, calls and literals). On every run it binds again only what can change
// (what each name means, the bases of calls, index values, declarations), in the binder's order, and
// then evaluates with plain numbers kept off the unit pools. A statement whose tokens use anything a
// plan does not cover keeps running through the binder.
//
// The parts: statement_plan_records.h (what a plan is made of), statement_plan_maker.cpp,
// statement_plan_runner.cpp with statement_plan_locals.h (its direct reads and writes), and
// statement_plan_cache.cpp (the statement records the interpreter keeps).
#pragma once

#include <cstdint>
#include <memory>

#include "script/compiled_units.h"
#include "script/operators.h"

class CActionScript;
class CScriptContext;

struct CStatementPlan;

// What the interpreter keeps for a lowered statement once it has run.
struct CStatementInfo {
    enum Kind : int32_t {
        kEmpty = -1,       // no tokens
        kExpression = 0,   // an expression statement
        kBlock = 1,        // a block to run
        kMeta = 2,         // a metadata line
        // statement ids (kStatementIf and the rest) stand for themselves
    };
    CCollectionUnit* statement = nullptr;  // held while the record lives
    int32_t kind = kEmpty;
    CScriptUnit* body = nullptr;    // the block it runs (a compound statement's last token)
    StatementPlanPtr plan;          // its plan, once made
    bool planMade = false;          // a plan was tried (plan stays null when the statement has none)
    bool emptyCondition = false;    // a condition written as "()", which is true
    bool hasLine = false;           // whether lineHost has a line for the statement
    const void* lineHost = nullptr; // the context host hasLine was asked of
    int32_t planStart = 0;
    int32_t planFrameKind = 0;

    CStatementInfo() = default;
    CStatementInfo(const CStatementInfo&) = delete;
    CStatementInfo& operator=(const CStatementInfo&) = delete;
    ~CStatementInfo() {
        plan.reset();
        if (statement) ReleaseReference(statement);
    }
};

// The record of statement `position` of the block, made on its first run.
CStatementInfo& MakeStatementInfo(CScriptUnit* block, int32_t position);
inline CStatementInfo& StatementInfoAt(CScriptUnit* block, int32_t position, CCollectionUnit* statement) {
    auto& infos = block->statementInfos;
    if (static_cast<size_t>(position) < infos.size()) {
        CStatementInfo* info = infos[static_cast<size_t>(position)].get();
        if (info && info->statement == statement) return *info;
    }
    return MakeStatementInfo(block, position);
}

enum class PlanOutcome : uint8_t {
    kDone,    // ran; for a value, `value` holds it (or `empty` is set)
    kFailed,  // ran and failed (reported)
};

// Plans are on unless switched off; tests run programs both ways and compare.
extern bool g_statementPlansEnabled;

// The plan of the statement's tokens from `start` in the frame kind, made on first use; null when the
// statement has none (it is then bound and evaluated).
CStatementPlan* MakeStatementPlan(CStatementInfo& info, int32_t start, int32_t frameKind);
inline CStatementPlan* StatementPlanOf(CStatementInfo& info, int32_t start, int32_t frameKind) {
    if (info.planMade && info.planStart == start && info.planFrameKind == frameKind)
        return g_statementPlansEnabled ? info.plan.get() : nullptr;
    return MakeStatementPlan(info, start, frameKind);
}

// Runs the plan as an expression statement (no result wanted), with the binder's messages.
PlanOutcome RunPlannedStatement(CStatementPlan& plan, CActionScript* script, CUnit* thisObject, CScriptContext* ctx);
// Evaluates the plan to one value (a returned value): a plain number, or a unit with one reference
// for the caller (DropItem gives it back). `empty` when there was nothing to evaluate.
PlanOutcome EvaluatePlannedValue(CStatementPlan& plan, CActionScript* script, CUnit* thisObject,
                                 CScriptContext* ctx, ScriptItem& value, bool& empty);
// Evaluates the plan as a condition; nothing to evaluate is true.
PlanOutcome EvaluatePlannedCondition(CStatementPlan& plan, CActionScript* script, CUnit* thisObject,
                                     CScriptContext* ctx, bool& result);

// Frees the statement records and plans of a statement list (when it is cleared or destroyed).
void FreeStatementPlans(CScriptUnit* block);

void SetStatementPlansEnabled(bool enabled);
bool StatementPlansEnabled();
