/*
 * Runs compiled scripts by walking each block's flat list of lowered statements with a cursor.
 * ExecuteScript compiles and lowers the script when needed and starts the top block; ExecuteBlock
 * dispatches each statement, and nested bodies recurse into it with a cursor of their own. Break,
 * continue and return travel upward in script->runState, while a failure travels as a false return
 * value or a raised error count. Values come from a statement's prepared plan when there is one,
 * otherwise from binding and evaluating its tokens.
 */
#include "script/interpreter.h"
#include "script/script_context_host.h"

#include <optional>

#include "core/text_string.h"
#include "object/cycle_collector.h"
#include "object/deferred_release.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/compiled_units.h"
#include "script/function_call.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_report.h"
#include "script/statement_list.h"
#include "script/statement_plan.h"
#include "script/token_units.h"
#include "values/value_units.h"

namespace {

DebuggerStatementHook g_debuggerHook = nullptr;

// Lists for binding and evaluating one statement, kept between statements with their arrays, so that
// running a statement does not allocate them again.
class ScratchList {
public:
    // Lists are popped from a shared stack, so a statement run from inside another statement gets
    // a different list from the one its caller is still using.
    ScratchList() {
        CVector& spare = Spare();
        list_ = spare.Count() > 0 ? static_cast<CCollectionUnit*>(spare.PopPointer()) : new CCollectionUnit();
        SetNotCounted(list_);
    }
    // Releasing a unit can run more code that needs scratch lists. This list therefore goes back
    // to the spares after it has been emptied; if it went back earlier, that code could pick it up
    // half released.
    ~ScratchList() {
        CVector& items = list_->items;
        for (int32_t i = items.Count() - 1; i >= 0; --i) ReleaseReference(static_cast<CUnit*>(items.GetPointer(i)));
        items.Resize(0);
        list_->tag = 0;
        Spare().PushPointer(list_);
    }
    // A copy would return the same list to the spares twice, and two later statements would then
    // share it.
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    CCollectionUnit& operator*() { return *list_; }
    CCollectionUnit* operator->() { return list_; }

private:
    // Never destroyed: the lists stay reachable until the process ends.
    static CVector& Spare() {
        static CVector* spare = new CVector();
        return *spare;
    }
    CCollectionUnit* list_;
};

// Binds the tokens from index and evaluates them to one value, returned with a reference the caller
// releases. Null with ok true when there was nothing to evaluate; ok false after a failure.
CUnit* EvaluateValue(CActionScript* script, CCollectionUnit& tokens, int32_t index, CUnit* thisObject,
                     int32_t frameKind, CScriptContext* ctx, bool& ok) {
    ok = true;
    ScratchList bound;
    int32_t position = index;
    if (script->BindExpression(tokens, *bound, thisObject, position, kBindStatement, frameKind, kBindValueWanted, ctx) <
        0) {
        ok = false;
        return nullptr;
    }
    if (bound->Count() == 0) return nullptr;
    ScratchList values;
    if (!script->EvaluateOrReport(*values, *bound, thisObject, true, ctx)) {
        ok = false;
        return nullptr;
    }
    // An evaluation that leaves no value is not a failure: ok stays true, and each caller picks
    // its own meaning for the null, such as true for a condition or undefined for a switch.
    if (values->Count() == 0) return nullptr;
    if (values->Count() > 1) {
        ScriptError("Cannot return more than one expression", ctx);
        ok = false;
        return nullptr;
    }
    CUnit* value = ResolveIfReference(values->At(0), script, thisObject, ctx);
    // The reference is taken while the scratch lists still hold the unit, because they release
    // their items when this function returns.
    AddReference(value);
    return value;
}

// The value of the statement's tokens from index through its plan, or, without one, bound and
// evaluated: a plain number or a unit with a reference for the caller; empty when there was nothing
// to evaluate. False after a failure.
[[gnu::always_inline]] inline bool StatementValue(CActionScript* script, CStatementInfo& info, int32_t index,
                                                  CUnit* thisObject, int32_t frameKind, CScriptContext* ctx,
                                                  ScriptItem& value, bool& empty) {
    // The plan is looked up by start index and frame kind as well as by statement, so the caller
    // must pass the frame kind the block is really running with.
    if (CStatementPlan* plan = StatementPlanOf(info, index, frameKind))
        return EvaluatePlannedValue(*plan, script, thisObject, ctx, value, empty) == PlanOutcome::kDone;
    empty = false;
    bool ok;
    CUnit* unit = EvaluateValue(script, *info.statement, index, thisObject, frameKind, ctx, ok);
    if (!ok) return false;
    if (!unit) {
        empty = true;
        return true;
    }
    value = ScriptItem::Unit(unit);
    return true;
}

// A loop or if condition; an empty condition is true.
[[gnu::always_inline]] inline bool EvaluateCondition(CActionScript* script, CStatementInfo& info, CUnit* thisObject,
                                                     int32_t frameKind, CScriptContext* ctx, bool& ok) {
    // This is what makes a loop without a condition run until a break, a return, an error or the
    // iteration limit stops it.
    if (info.emptyCondition) {
        ok = true;
        return true;
    }
    if (CStatementPlan* plan = StatementPlanOf(info, 2, frameKind)) {
        bool result = false;
        // On failure the returned condition means nothing, so callers have to test ok before they
        // look at it.
        ok = EvaluatePlannedCondition(*plan, script, thisObject, ctx, result) == PlanOutcome::kDone;
        return result;
    }
    CUnit* value = EvaluateValue(script, *info.statement, 2, thisObject, frameKind, ctx, ok);
    if (!ok) return false;
    if (!value) return true;
    bool result = value->AsBoolean(ctx);
    ReleaseReference(value);
    return result;
}

// Takes over the caller's reference to value instead of adding one. The plain flag is cleared
// first, because Finish prefers a plain result to the unit and would otherwise hand out a stale
// number.
void SetResult(CActionScript* script, CUnit* value) {
    script->hasPlainResult = 0;
    CUnit* old = script->result;
    script->result = value ? value : GetNullUnit();
    if (old && old != script->result) ReleaseReference(old);
}

// A returned plain number is kept as it is; the call that takes it makes a unit of it only when its
// caller needs one.
void SetPlainResult(CActionScript* script, const ScriptItem& value) {
    // SetResult clears hasPlainResult, so it has to run before the flag is set below.
    SetResult(script, nullptr);
    script->Runtime().plainResult = value;
    script->hasPlainResult = 1;
}

// The value of a return statement becomes the script's result (nothing happens for a bare return).
[[gnu::always_inline]] inline bool ReturnValue(CActionScript* script, CStatementInfo& info, CUnit* thisObject,
                                               int32_t frameKind, CScriptContext* ctx) {
    // A bare return leaves the result as it stands, which inside a function call is the null unit
    // that CallWith put there before running the body.
    if (info.statement->Count() <= 1) return true;
    ScriptItem item;
    bool empty;
    if (!StatementValue(script, info, 1, thisObject, frameKind, ctx, item, empty)) return false;
    if (empty) return true;
    if (item.IsScalar()) {
        SetPlainResult(script, item);
        return true;
    }
    CUnit* value = item.unit;
    // A returned simple value must not change with the variable it came from.
    if (value->IsSimpleValue() && value->refCount > 1) {
        // A variable's own reference plus the one taken by the evaluation makes a count of 2, so
        // the value is copied; a temporary held by nobody else has a count of 1 and goes out as it
        // is. The copy needs a reference of its own because SetResult takes one over.
        CUnit* copy = value->Clone(58);
        ReleaseReference(value);
        value = copy;
        AddReference(value);
    }
    SetResult(script, value);
    return true;
}

// Runs an expression, if, loop or return statement, the ones the block runner meets most, with ok
// telling how it went; false, with nothing done, for any other statement.
[[gnu::always_inline]] inline bool RunCommonStatement(CActionScript* script, CStatementCursor& cursor,
                                                      CStatementInfo& info, CUnit* thisObject, int32_t openFrame,
                                                      int32_t enclosing, CScriptContext* ctx, bool& ok) {
    // ExecuteBlock calls this before RunStatement, so the frequent kinds avoid the longer
    // dispatch. A false return promises that neither the cursor nor the run state has changed.
    switch (info.kind) {
        case CStatementInfo::kExpression:
            ++cursor.position;
            if (CStatementPlan* plan = StatementPlanOf(info, 0, openFrame))
                ok = RunPlannedStatement(*plan, script, thisObject, ctx) == PlanOutcome::kDone;
            else
                ok = ExecuteExpressionStatement(script, *info.statement, thisObject, openFrame, ctx);
            return true;
        case kStatementIf: {
            bool condition = EvaluateCondition(script, info, thisObject, openFrame, ctx, ok);
            if (!ok) return true;
            // The outcome is kept for an else that follows in the same block. An if inside the
            // body cannot disturb it, since that body runs with its own cursor.
            cursor.flag1 = condition;
            ++cursor.position;
            if (condition && info.body)
                ok = ExecuteBlock(script, info.body, 0, thisObject, openFrame, enclosing, nullptr, ctx);
            return true;
        }
        case kStatementFor:
        case kStatementForIn:
        case kStatementForEach:
        case kStatementWhile: {
            // There is no native loop here. While the condition holds, the cursor stays on this
            // statement and ExecuteBlock dispatches it again; a condition that is true three times
            // is evaluated four times, and the fourth evaluation moves the cursor on. Each pass
            // also counts toward the block's iteration limit.
            bool condition = EvaluateCondition(script, info, thisObject, openFrame, ctx, ok);
            if (!ok) return true;
            if (!condition) {
                ++cursor.position;
                return true;
            }
            if (info.body && !ExecuteBlock(script, info.body, 0, thisObject, openFrame, kEnclosingLoop, nullptr, ctx)) {
                ok = false;
                return true;
            }
            // The loop consumes continue and break, so the blocks around it do not see them. A
            // return state is left alone, and ExecuteBlock then stops the block that holds the
            // loop.
            if (script->runState == kRunContinue) {
                script->runState = kRunRunning;
            } else if (script->runState == kRunBreak) {
                script->runState = kRunRunning;
                ++cursor.position;
            }
            return true;
        }
        case kStatementReturn:
            // The state is set after the value has been evaluated, because a script function
            // called in the expression resets runState to running when it finishes.
            ok = ReturnValue(script, info, thisObject, openFrame, ctx);
            if (ok) {
                script->runState = kRunReturn;
                ++cursor.position;
            }
            return true;
        default:
            return false;
    }
}

}  // namespace

void SetDebuggerStatementHook(DebuggerStatementHook hook) { g_debuggerHook = hook; }

bool ExecuteExpressionStatement(CActionScript* script, CCollectionUnit& tokens, CUnit* thisObject, int32_t frameKind,
                                CScriptContext* ctx) {
    ScratchList bound;
    int32_t index = 0;
    if (script->BindExpression(tokens, *bound, thisObject, index, kBindStatement, frameKind, kBindWholeStatement, ctx) <
        0)
        return false;
    ScratchList values;
    // Unlike EvaluateValue, this accepts a statement that leaves no value. A single value is
    // simply discarded when the scratch list is released.
    if (!script->EvaluateBoundExpression(*values, *bound, thisObject, false, ctx))
        return ScriptError("Statement could not be evaluated", ctx);
    if (values->Count() > 1) return ScriptError("Statement has too many expressions", ctx);
    return true;
}

// Entry for a caller that holds a statement rather than its info record; the record is looked up
// by the cursor's position in the block.
bool ExecuteStatement(CActionScript* script, CScriptUnit* block, CStatementCursor& cursor,
                      CCollectionUnit* statement, CUnit* thisObject, int32_t openFrame, int32_t enclosing,
                      CUnit* switchValue, CScriptContext* ctx) {
    return RunStatement(script, block, cursor, StatementInfoAt(block, cursor.position, statement), thisObject,
                        openFrame, enclosing, switchValue, ctx);
}

bool RunStatement(CActionScript* script, CScriptUnit* block, CStatementCursor& cursor, CStatementInfo& info,
                  CUnit* thisObject, int32_t openFrame, int32_t enclosing, CUnit* switchValue, CScriptContext* ctx) {
    CCollectionUnit* statement = info.statement;
    switch (info.kind) {
        case CStatementInfo::kBlock:
            ++cursor.position;
            return ExecuteBlock(script, info.body, 0, thisObject, openFrame, enclosing, nullptr, ctx);
        case CStatementInfo::kMeta:
            // A metadata line is accepted by the compiler and does nothing when run.
            ++cursor.position;
            return true;
        default:
            break;
    }
    bool ok;
    // ExecuteBlock has already tried this, and for its calls the second attempt returns false with
    // nothing done. It is needed for ExecuteStatement, which comes here directly.
    if (RunCommonStatement(script, cursor, info, thisObject, openFrame, enclosing, ctx, ok)) return ok;
    ok = true;
    switch (info.kind) {
        case kStatementElse: {
            ++cursor.position;
            CScriptUnit* body = info.body;
            // Reads the flag left by the if before it in this block. The body runs when that
            // condition was false.
            if (!cursor.flag1 && body)
                return ExecuteBlock(script, body, 0, thisObject, openFrame, enclosing, nullptr, ctx);
            return true;
        }
        case kStatementSwitch: {
            CUnit* value = EvaluateValue(script, *statement, 2, thisObject, openFrame, ctx, ok);
            if (!ok) return false;
            if (!value) {
                value = GetUndefinedUnit();
                // The switch holds a reference for the whole body, because the statements in it
                // release deferred units as they finish while later cases still compare against
                // this value.
                AddReference(value);
            }
            CScriptUnit* body = info.body;
            bool result = true;
            if (body) result = ExecuteBlock(script, body, 0, thisObject, openFrame, kEnclosingSwitch, value, ctx);
            // A break ends at the switch. Continue and return stay set, so an enclosing loop or
            // call can act on them.
            if (script->runState == kRunBreak) script->runState = kRunRunning;
            ReleaseReference(value);
            ++cursor.position;
            return result;
        }
        case kStatementCase: {
            if (!switchValue) return ScriptError("Case found without a switch", ctx);
            // Once a case has matched, later case labels are stepped over without evaluating their
            // expressions, which gives the usual fall through until a break.
            if (cursor.flag2) {
                ++cursor.position;
                return true;
            }
            CUnit* value = EvaluateValue(script, *statement, 1, thisObject, openFrame, ctx, ok);
            if (!ok) return false;
            bool equal = value && switchValue->Equals(value);
            if (value) ReleaseReference(value);
            if (equal) {
                cursor.flag2 = 1;
                ++cursor.position;
                return true;
            }
            // Finds the nearest case after the cursor without relying on the order of caseIndexes.
            // With cases at 0, 6 and 3 and the cursor at 0, the scan first takes 6 and then
            // replaces it with 3.
            int32_t next = -1;
            for (int32_t i = 0; i < block->caseIndexes.Count(); ++i) {
                int32_t position = block->caseIndexes.GetInt(i);
                if (position > cursor.position && (next < 0 || position < next)) next = position;
            }
            if (next < 0) {
                // With no case left to try, the block ends as if by a break, and the enclosing
                // switch clears that state.
                cursor.position = block->loweredStatements.Count();
                script->runState = kRunBreak;
            } else {
                cursor.position = next;
            }
            return true;
        }
        case kStatementBreak:
            script->runState = kRunBreak;
            ++cursor.position;
            return true;
        case kStatementContinue:
            script->runState = kRunContinue;
            ++cursor.position;
            return true;
        case kStatementWith: {
            CUnit* value = EvaluateValue(script, *statement, 2, thisObject, openFrame, ctx, ok);
            if (!ok) return false;
            if (!value) {
                // A missing value becomes the null unit, so the push and the pop below stay
                // paired.
                value = GetNullUnit();
                AddReference(value);
            }
            script->PushWithObject(value);
            ReleaseReference(value);
            CScriptUnit* body = info.body;
            bool result = true;
            if (body) result = ExecuteBlock(script, body, 0, thisObject, openFrame, enclosing, nullptr, ctx);
            // A failure in the body is kept in result rather than returned at once, so the object
            // is popped on that path too.
            script->PopWithObject();
            ++cursor.position;
            return result;
        }
        case kStatementFunction: {
            ++cursor.position;
            // Running a function statement stores the function as a property of the current this
            // object. Without such an object, or without a name, there is nowhere to store it and
            // the statement does nothing.
            if (statement->Count() < 2 || !statement->At(1)->IsFunction() || !thisObject) return true;
            CFunctionUnit* function = static_cast<CFunctionUnit*>(statement->At(1));
            if (function->name.length == 0) return true;
            uint32_t flags = kSetInternName;
            if (function->declarationFlags & kFunctionAccessor) flags |= kPropAccessor;
            thisObject->SetProperty(function->name.data, function, flags, ctx);
            return true;
        }
        case 125:
            // Ends the run in the way a return does, but leaves script->result untouched.
            script->runState = kRunReturn;
            ++cursor.position;
            return true;
        case kStatementTry:
        case kStatementFinally: {
            ++cursor.position;
            CScriptUnit* body = info.body;
            if (body) return ExecuteBlock(script, body, 0, thisObject, openFrame, enclosing, nullptr, ctx);
            return true;
        }
        default:
            ++cursor.position;
            return true;
    }
}

// Runs a block from start until its end, a failure, or a break or return state. The result says
// just whether it went well; the caller reads script->runState to learn how control left. The
// switchValue is borrowed from the switch that runs the block and is null elsewhere.
bool ExecuteBlock(CActionScript* script, CScriptUnit* block, int32_t start, CUnit* thisObject, int32_t openFrame,
                  int32_t enclosing, CUnit* switchValue, CScriptContext* ctx) {
    CObject* thisAsObject =
        thisObject && thisObject->unitKind == CUnit::kUnitKindObject ? static_cast<CObject*>(thisObject) : nullptr;
    ctx->PushLocation(script, thisAsObject);
    // Errors are compared with this starting count because CallWith does not pass on a failed
    // body. An error reported inside a called function therefore still stops the block that made
    // the call.
    int32_t errorsAtStart = ctx->errorCount;
    int32_t counter = 0;
    bool result = true;
    CStatementCursor cursor;
    cursor.position = start;
    CCollectionUnit& statements = block->loweredStatements;
    ScriptUnit* lines = LineTables(block);
    while (cursor.position < statements.Count()) {
        CCollectionUnit* statement = static_cast<CCollectionUnit*>(statements.At(cursor.position));
        CStatementInfo& info = StatementInfoAt(block, cursor.position, statement);
        // Empty statements are skipped before the line, debugger and limit handling, so they do
        // not count as iterations.
        if (info.kind == CStatementInfo::kEmpty) {
            ++cursor.position;
            continue;
        }
        // Whether the host has the statement's line is asked once per statement and host.
        ScriptContextHost* host = g_scriptContextHost;
        if (info.lineHost != host) [[unlikely]] {
            info.lineHost = host;
            info.hasLine = host && host->HasStatementListLine(lines, cursor.position);
        }
        if (info.hasLine) ctx->NoteKnownScriptLine(lines, cursor.position);
        if (g_debuggerHook && script->debuggerHook && ctx->project) [[unlikely]] {
            // The line was just noted above; it is resolved here so that the hook sees the current
            // position.
            ctx->ResolveNotedLine();
            g_debuggerHook(script, block, cursor.position, thisObject, ctx);
        }
        // Clears whatever the previous statement left, so the checks below see the state set by
        // this statement.
        script->runState = kRunRunning;
        bool ok;
        if (!RunCommonStatement(script, cursor, info, thisObject, openFrame, enclosing, ctx, ok))
            ok = RunStatement(script, block, cursor, info, thisObject, openFrame, enclosing, switchValue, ctx);
        if (!ok) [[unlikely]] {
            result = false;
            break;
        }
        if (script->runState == kRunReturn || script->runState == kRunBreak) break;
        if (script->runState == kRunContinue) [[unlikely]] {
            // After a continue, the statements up to the next one marked as a loop step are
            // skipped and the run resumes there, so the step still happens. Without such a mark
            // the cursor reaches the end and the state stays set for the enclosing block or loop.
            int32_t next = cursor.position;
            while (next < statements.Count() &&
                   static_cast<CCollectionUnit*>(statements.At(next))->tag != kLoopStepMark)
                ++next;
            cursor.position = next;
            if (next < statements.Count()) script->runState = kRunRunning;
        }
        if (ctx->errorCount != errorsAtStart) [[unlikely]] {
            result = false;
            break;
        }
        // The count covers each nonempty statement dispatched in this block, including every
        // return to a loop statement. With a limit of 1000, the 1001st one to get this far stops
        // the block. A nested block starts its own count.
        if (++counter > ctx->maxIterations) [[unlikely]] {
            ReportUnitError(ctx, "Breaking out of possible infinite loop after %d iterations", ctx->maxIterations);
            result = false;
            break;
        }
        // Units kept alive until the end of the statement can go now. Code that needs one for
        // longer has to hold a reference of its own.
        ReleaseDeferredIfAny();
    }
    // Reached from every exit of the loop, which leaves by break and not by return, so the pushed
    // location is always taken off.
    ctx->PopLocation();
    return result;
}

void (*g_beforeScriptWork)() = nullptr;

// A script without code succeeds at once. Each early return comes before the frame is pushed and
// the top-level object is set, so there is nothing to undo on those paths.
bool ExecuteScript(CActionScript* script, CUnit* thisObject, int32_t openFrame, CScriptContext* ctx) {
    if (!ScriptHasCode(script)) return true;
    DoWorkBeforeScript();
    CObject* thisAsObject = thisObject && thisObject->IsObject() ? static_cast<CObject*>(thisObject) : nullptr;
    // The project is known before compiling: class declarations put their statics in its store.
    if (!ctx->project && thisAsObject) ctx->SetProject(reinterpret_cast<CProject*>(thisAsObject->GetProject(ctx)));
    if (!script->compiled && !CompileScript(script, 2, ctx)) return false;
    if (!script->lowered) {
        // Lowering reports what it finds wrong (a catch without try, a class that cannot override),
        // and a script with such errors does not run.
        int32_t errors = ctx->errorCount;
        // The error count is checked besides the return value, because lowering can report an
        // error and still return true.
        if (!LowerStatements(script, nullptr, 0, -1, 2, script, ctx) || ctx->errorCount != errors) return false;
    }
    if (!ctx->script) ctx->script = script;
    if (!ctx->object) ctx->object = thisAsObject;
    // An openFrame of 1 gives the run its own local frame, while 0 makes thisObject the script's
    // top-level object. Both are undone after the block, whether or not it succeeded.
    if (openFrame == 1) script->PushFrame(nullptr);
    // Functions the top level defines see its variables while it runs, on whatever object they run.
    CUnit* outerTop = script->TopLevelThis();
    if (openFrame == 0) script->SetTopLevelThis(thisObject);
    bool result;
    {
        // Runs started by a run (event handlers, calls from methods, modal loops) are nested in it.
        CycleCollectionHold hold;
        result = ExecuteBlock(script, &script->Runtime().statements, 0, thisObject, openFrame, kEnclosingNone,
                              nullptr, ctx);
    }
    // The same script can be running further out on a different object, so the earlier one is put
    // back instead of being cleared.
    if (openFrame == 0) script->SetTopLevelThis(outerTop);
    if (openFrame == 1) script->PopFrame(0);
    // Deferred units are released before cycles are looked for, since their references are still
    // outstanding until then. The collection hold has already ended with the inner block.
    ReleaseDeferred();
    // After a top-level run (none around it, no function call under way) no statement holds a unit
    // uncounted: cycles left behind can go.
    if (ScriptCallDepth() == 0) CollectCyclesIfMany();
    return result;
}

bool RunScript(CActionScript* script, CObject* object, CUnit* thisObject, int32_t openFrame, CScriptContext* ctx) {
    // A context of its own is made only for a caller that brings none.
    std::optional<CScriptContext> own;
    // The context lives in the local optional, so it lasts until this function returns, past the
    // PopObject below.
    if (!ctx) ctx = &own.emplace();
    ctx->PushObject(object);
    bool result = false;
    // A failed compile skips the run but still reaches PopObject, which keeps the object stack of
    // a caller's context balanced.
    if (script->compiled || CompileScript(script, 2, ctx)) result = ExecuteScript(script, thisObject, openFrame, ctx);
    ctx->PopObject();
    return result;
}
