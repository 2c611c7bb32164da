/*
 * Compiles and runs one expression text in a single pass and hands back its value. Each entry
 * point fills a context and passes the text to Evaluate, which tokenizes, binds and evaluates it
 * with one shared script unit; a failure comes back to the caller as the null unit. Much of the
 * remaining code concerns lifetime, since the value has to survive the lists, the object and a
 * swapped property.
 */
#include "script/expression_entry.h"

#include "core/text_string.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/preprocessor.h"
#include "script/result_unit.h"
#include "script/script_report.h"
#include "script/token_lists.h"
#include "values/value_units.h"

namespace {

// A script unit that binds and evaluates expressions outside any script of their own.
CActionScript* ExpressionScript() {
    static CActionScript* script = [] {
        CActionScript* s = new CActionScript(0);
        SetNotCounted(s);
        return s;
    }();
    return script;
}

// Returns a null pointer when a stage fails, which keeps a failure apart from a value that is the
// null unit. A singleFlag of 1 asks for a single result; the 2 passed by ResolveExpressionFor
// counts as not set.
CUnit* Evaluate(CObject* object, const char* text, CUnit* thisObject, CScriptContext& ctx, int32_t singleFlag) {
    CString source(text);
    RewriteComponentNames(source);
    CActionScript* script = ExpressionScript();
    CCollectionUnit tokens;
    if (!script->Tokenize(source.data, tokens, 2, &ctx) || !CheckStatementSyntax(tokens, &ctx)) return nullptr;
    CCollectionUnit bound;
    int32_t index = 0;
    if (script->BindExpression(tokens, bound, thisObject, index, kBindRun, 0, 0, &ctx) < 0) return nullptr;
    CCollectionUnit values;
    if (!script->EvaluateOrReport(values, bound, thisObject, true, &ctx)) return nullptr;
    // The value outlives the lists: it stays until the end of the caller's statement.
    CUnit* value = GetListResult(values, 1, false, singleFlag == 1, script, thisObject, &ctx);
    // The reference is dropped after the list is cleared; the other way round, clearing could free
    // a value that the list alone still held.
    values.Clear();
    DropReference(value);
    (void)object;
    return value;
}

}  // namespace

CUnit* EvaluateExpressionText(CObject* object, const char* text, CUnit* thisObject, uint8_t flag) {
    if (!text || !*text) return GetNullUnit();
    ResetErrorCount(false);
    CScriptContext ctx;
    ctx.SetStatement(text, -1);
    ctx.object = object;
    ctx.thisObject = thisObject && thisObject->IsObject() ? static_cast<CObject*>(thisObject) : nullptr;
    ctx.strict = flag;
    ctx.script = ExpressionScript();
    CUnit* value = Evaluate(object, text, thisObject, ctx, 1);
    return value ? value : GetNullUnit();
}

CUnit* ResolveExpression(CObject* object, const char* text, const char* sourceName, int32_t line,
                         int32_t singleValueFlag) {
    if (!text || !*text) return GetNullUnit();
    ResetErrorCount(false);
    if (object) AddReferenceTagged(object, "ResolveExpression");
    CUnit* value = nullptr;
    {
        CScriptContext ctx;
        ctx.SetStatement(text, line);
        ctx.file = sourceName ? sourceName : "";
        ctx.object = object;
        ctx.thisObject = object;
        ctx.script = ExpressionScript();
        value = Evaluate(object, text, object, ctx, singleValueFlag);
        // The result must outlive the object when the object's last holder let go during the run.
        if (value) AddReference(value);
    }
    // The context ended with the inner block, so it no longer points at the object if this release
    // destroys it.
    if (object) ReleaseReferenceTagged(object, "ResolveExpression");
    if (!value) return GetNullUnit();
    DropReference(value);
    DeferRelease(value);
    return value;
}

CUnit* ResolveExpressionFor(CObject* object, const char* text, CObject* boundObject, const char* sourceName,
                            int32_t line) {
    if (!text || !*text) return GetNullUnit();
    int32_t index = (object && boundObject) ? object->FindProperty("object") : -1;
    if (index < 0) return ResolveExpression(object, text, sourceName, line, 2);
    // The bound object stands in the property while the text runs, held by a counted reference, and
    // the previous value comes back afterwards.
    CUnit* previous = object->PropertyValue(index);
    // The property may be the last holder of this value, and the next line overwrites it.
    AddReference(previous);
    object->SetPropertyIndex(index, boundObject, 0x400 | 0x40, nullptr);
    CUnit* value = ResolveExpression(object, text, sourceName, line, 2);
    AddReference(value);
    // The text may have removed or moved the property, and writing through a stale index would
    // overwrite a different one.
    int32_t again = object->FindProperty("object");
    if (again == index) object->SetPropertyIndex(index, previous, 0x400 | 0x40, nullptr);
    ReleaseReference(previous);
    DropReference(value);
    DeferRelease(value);
    return value;
}
