// The XML filter query x.(condition): the condition's tokens, kept by the binder in the query
// reference, are bound and evaluated once per item with the item as the innermost scope object, so
// names of its children, its attributes and its methods are read from the item and every other name
// as outside the filter.
#include "script/xml_filter.h"

#include "object/script_context.h"
#include "script/action_script.h"
#include "script/result_unit.h"
#include "script/work_lists.h"
#include "values/xml_unit.h"

namespace {

bool MatchesFilter(CXML* item, CUnit* predicate, CScriptContext* ctx) {
    if (ctx == nullptr || ctx->script == nullptr || predicate == nullptr || !predicate->IsResultUnit()) return false;
    CResultUnit* query = static_cast<CResultUnit*>(predicate);
    if (query->arguments.Count() == 0) return false;
    CActionScript* script = ctx->script;
    CUnit* thisObject = ctx->thisObject;
    // The scope stack holds the item while the condition runs: the condition may detach it from its tree.
    script->PushWithObject(item);
    CWorkList bound;
    CWorkList values;
    int32_t index = 0;
    const int32_t frameKind = query->slot < 0 ? 0 : query->slot;
    bool matches = false;
    if (script->BindExpression(query->arguments, *bound, thisObject, index, kBindStatement, frameKind, kBindValueWanted,
                               ctx) >= 0 &&
        bound->Count() > 0 && script->EvaluateBoundExpression(*values, *bound, thisObject, true, ctx) &&
        values->Count() > 0) {
        CUnit* value = ResolveIfReference(values->Last(), script, thisObject, ctx);
        matches = value != nullptr && value->AsBoolean(ctx);
    }
    values->Clear();
    bound->Clear();
    script->PopWithObject();
    return matches;
}

}  // namespace

void InstallXmlFilter() { SetXmlFilterEvaluator(&MatchesFilter); }
