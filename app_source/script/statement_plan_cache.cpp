// The statement-info cache: what the interpreter keeps for each lowered statement of a list once it
// has run, with the statement's plan.
#include "script/statement_plan.h"

#include "script/keyword_tables.h"
#include "script/statement_plan_records.h"
#include "script/token_units.h"

using namespace statement_plan;

// While this is false, a plan already made stays unused in its record, and StatementPlanOf hands
// it out again once the switch is back on.
bool g_statementPlansEnabled = true;

void StatementPlanDeleter::operator()(CStatementPlan* plan) const {
    if (!plan) return;
    if (plan->statement) ReleaseReference(plan->statement);
    delete plan;
}

void StatementInfoDeleter::operator()(CStatementInfo* info) const { delete info; }

CStatementPlan* MakeStatementPlan(CStatementInfo& info, int32_t start, int32_t frameKind) {
    // Leaves planMade untouched, so a statement first run with plans off is still tried once they
    // are on.
    if (!g_statementPlansEnabled) return nullptr;
    // A record holds one plan: asking with another start or frame kind frees the old one, and
    // pointers to it end here.
    info.plan.reset();
    info.plan = MakePlan(info.statement, start, frameKind, start == 0);
    // Set even when MakePlan gave null, so a statement without a plan is not tried again for the
    // same start and frame kind.
    info.planMade = true;
    info.planStart = start;
    info.planFrameKind = frameKind;
    return info.plan.get();
}

CStatementInfo& MakeStatementInfo(CScriptUnit* block, int32_t position) {
    CCollectionUnit* statement = static_cast<CCollectionUnit*>(block->loweredStatements.At(position));
    auto& infos = block->statementInfos;
    if (infos.size() < static_cast<size_t>(block->loweredStatements.Count()))
        infos.resize(static_cast<size_t>(block->loweredStatements.Count()));
    // A record made for another statement (the list changed) is made again.
    auto& slot = infos[static_cast<size_t>(position)];
    slot.reset();
    slot.reset(new CStatementInfo());
    CStatementInfo* info = slot.get();
    info->statement = statement;
    // Held so that the statement's address cannot pass to another unit while StatementInfoAt
    // compares by pointer; the record's destructor gives it back.
    AddReference(statement);
    // In "if ()" the tokens run "if", "(", ")", so index 2 closes the brackets; in "if (a)" it is
    // a.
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
    return *info;
}

void FreeStatementPlans(CScriptUnit* block) {
    // Emptied before the records go: freeing one can reach the block again.
    auto infos = std::move(block->statementInfos);
    // A moved-from container's content is unspecified, so it is emptied explicitly.
    block->statementInfos.clear();
    infos.clear();
}

void SetStatementPlansEnabled(bool enabled) { g_statementPlansEnabled = enabled; }
bool StatementPlansEnabled() { return g_statementPlansEnabled; }
