// The statement-info cache: what the interpreter keeps for each lowered statement of a list once it
// has run, with the statement's plan.
#include "script/statement_plan.h"

#include "script/keyword_tables.h"
#include "script/statement_plan_records.h"
#include "script/token_units.h"

using namespace statement_plan;

bool g_statementPlansEnabled = true;

namespace statement_plan {

void FreePlan(CStatementPlan* plan) {
    if (!plan) return;
    if (plan->statement) ReleaseReference(plan->statement);
    delete plan;
}

}  // namespace statement_plan

CStatementPlan* MakeStatementPlan(CStatementInfo& info, int32_t start, int32_t frameKind) {
    if (!g_statementPlansEnabled) return nullptr;
    FreePlan(info.plan);
    info.plan = MakePlan(info.statement, start, frameKind, start == 0);
    info.planMade = true;
    info.planStart = start;
    info.planFrameKind = frameKind;
    return info.plan;
}

namespace {

void FreeInfo(CStatementInfo* info) {
    if (!info) return;
    FreePlan(info->plan);
    ReleaseReference(info->statement);
    delete info;
}

}  // namespace

CStatementInfo& MakeStatementInfo(CScriptUnit* block, int32_t position) {
    CCollectionUnit* statement = static_cast<CCollectionUnit*>(block->loweredStatements.At(position));
    CVector& infos = block->statementInfos;
    if (infos.Count() < block->loweredStatements.Count()) {
        int32_t from = infos.Count();
        infos.Resize(block->loweredStatements.Count());
        for (int32_t i = from; i < infos.Count(); ++i) infos.SetPointer(i, nullptr);
    }
    // A record made for another statement (the list changed) is made again.
    FreeInfo(static_cast<CStatementInfo*>(infos.GetPointer(position)));
    CStatementInfo* info = new CStatementInfo();
    info->statement = statement;
    AddReference(statement);
    info->emptyCondition = statement->Count() > 2 && IsBracketToken(statement->At(2), ')');
    if (statement->Count() > 0) {
        CUnit* first = statement->At(0);
        CUnit* last = statement->Last();
        if (first->IsScriptUnit()) {
            info->kind = CStatementInfo::kBlock;
            info->body = static_cast<CScriptUnit*>(first);
        } else if (IsStatementToken(first)) {
            info->kind = static_cast<CCommandUnit*>(first)->statementId;
            if (last->IsScriptUnit()) info->body = static_cast<CScriptUnit*>(last);
        } else {
            info->kind = first->GetTypeId() == kTypeMetaStatement ? CStatementInfo::kMeta : CStatementInfo::kExpression;
        }
    }
    infos.SetPointer(position, info);
    return *info;
}

void FreeStatementPlans(CScriptUnit* block) {
    CVector& infos = block->statementInfos;
    for (int32_t i = 0; i < infos.Count(); ++i) FreeInfo(static_cast<CStatementInfo*>(infos.GetPointer(i)));
    infos.Free();
}

void SetStatementPlansEnabled(bool enabled) { g_statementPlansEnabled = enabled; }
bool StatementPlansEnabled() { return g_statementPlansEnabled; }
