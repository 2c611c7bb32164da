// Postfix evaluation of bound expressions and the meaning of every operator at run time.
#include <cctype>
#include <cmath>
#include <cstring>

#include "object/method_call.h"
#include "object/object.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/operators.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "script/work_lists.h"
#include "values/value_units.h"

namespace {

// Picks the references whose value must be fetched at their own place in the list, so that calls
// run in order. Other references stay unresolved, since an operator may need to assign to them.
bool IsCallReference(CUnit* unit) {
    if (!unit->IsResultUnit()) return false;
    CResultUnit* reference = static_cast<CResultUnit*>(unit);
    int32_t kind = reference->kind;
    // A super accessor that is the target of an assignment stays a reference for its setter.
    return kind == kResultBuiltin || kind == kResultMethodCall || kind == kResultSuperMethod ||
           kind == kResultSuperConstructor || (kind == kResultSuperAccessor && reference->useCode != 1);
}

// The references of a bound list are result units.
class ResultReferences : public ScriptReferences {
public:
    ResultReferences(CActionScript* script, CUnit* thisObject, CScriptContext* ctx)
        : ScriptReferences(ctx), script_(script), this_(thisObject) {}
    // The cast holds because ItemOf makes reference items from result units only.
    CUnit* Resolve(const ScriptItem& reference) override {
        return static_cast<CResultUnit*>(reference.reference)->Resolve(script_, this_, ctx);
    }
    void Assign(const ScriptItem& reference, CUnit* value) override {
        static_cast<CResultUnit*>(reference.reference)->Assign(value, ctx);
    }

private:
    CActionScript* script_;
    CUnit* this_;
};

// Wraps a unit for the operator code; ApplyOperator turns the items left on the stack back into
// units.
ScriptItem ItemOf(CUnit* unit) {
    if (unit->IsResultUnit()) {
        ScriptItem item;
        item.kind = ScriptItem::kReference;
        item.reference = unit;
        return item;
    }
    return ScriptItem::Unit(unit);
}

// The tokens of lowered for-in and for-each loops; their fields name hidden variables by their
// position in the script's list of hidden variables.
bool EvaluateLoopToken(CActionScript& script, CCollectionUnit& values, CExpressionUnit* token, CScriptContext* ctx) {
    int32_t count = script.Runtime().hiddenVariables.Count();
    // An index outside the hidden variable list gives slot 0, which the checks below treat as a
    // failure, as they do any slot that is not positive.
    auto slotOf = [&](int32_t index) {
        int32_t typeId;
        return index >= 0 && index < count ? script.HiddenVariableSlot(index, typeId) : 0;
    };
    int32_t first = slotOf(token->character);
    if (first <= 0) return false;
    if (token->kind == 171 || token->kind == 172) {
        if (values.Count() == 0) return false;
        // The reference goes in front so that it becomes the left operand: with one value v, the
        // list turns into reference, v, and the assignment takes both.
        values.InsertAt(0, NewLocalReference(&script, first));
        COperatorUnit* assign = NewOperatorUnit(40, 0, 2);
        AddReference(assign);
        bool ok = assign->ApplyOperator(values, &script, nullptr, false, ctx);
        ReleaseReference(assign);
        return ok;
    }
    int32_t second = slotOf(token->value);
    if (second <= 0) return false;
    CUnit* object = script.GetLocal(first);
    int32_t position = script.GetLocal(second)->AsInteger(ctx);
    // This token only asks whether the loop can go on; it leaves the position as it was. The two
    // others push the value or the name at the position and then store position + 1, so 0 is read
    // first and 1 is kept for the next round.
    if (token->kind == 174) {
        values.Push(object->EnumHasNext(position, ctx));
        return true;
    }
    values.Push(token->kind == 175 ? object->EnumValue(position, ctx) : object->EnumPropertyName(position, ctx));
    CUnit* next = NewIntegerUnit(position + 1);
    // Our own reference keeps the new number alive through SetLocal, whether or not the variable
    // takes it over.
    AddReference(next);
    script.SetLocal(second, next, ctx);
    ReleaseReference(next);
    return true;
}

}  // namespace

// Takes the operands off the end of the list and pushes the results in their place. An unknown
// operator fails; too few operands count as success and leave the list untouched.
bool COperatorUnit::ApplyOperator(CCollectionUnit& values, CActionScript* script, CUnit* thisObject,
                                  bool resultWanted, CScriptContext* ctx) {
    int32_t needed = ScriptOperandCount(id);
    if (needed < 0) return false;
    if (values.Count() < needed) return true;
    // The operands leave the list with its references, which go once the operator is done.
    CUnit* operands[2] = {nullptr, nullptr};
    // The last value is the right operand, so filling from the end keeps source order: for a - b,
    // b goes to index 1 and a to index 0.
    for (int32_t i = needed - 1; i >= 0; --i) operands[i] = values.Pop();
    ScriptItem storage[2];
    ScriptItemStack stack(storage, 2);
    for (int32_t i = 0; i < needed; ++i) stack.Push(ItemOf(operands[i]));
    ResultReferences references(script, thisObject, ctx);
    bool ok = ApplyScriptOperator(id, resultWanted, stack, references);
    for (int32_t i = 0; i < stack.Count(); ++i) {
        ScriptItem& item = stack.At(i);
        if (item.IsScalar()) {
            values.Push(BoxScalar(item));
        } else if (item.IsReference()) {
            values.Push(static_cast<CUnit*>(item.reference));
        } else {
            values.Push(item.unit);
        }
    }
    stack.Clear();
    // The operands are released only after the results were pushed, because a result can be one of
    // the operands and would otherwise lose its last reference before the list holds it.
    for (int32_t i = needed - 1; i >= 0; --i) ReleaseReference(operands[i]);
    return ok;
}

// Works through the bound list from left to right: values are pushed, operators replace the values
// they use. For 2, 3, 4, *, + the values go from 2 3 4 to 2 12 to 14. On failure it returns at
// once, with whatever values had been pushed still in the list.
bool CActionScript::EvaluateBoundExpression(CCollectionUnit& values, CCollectionUnit& bound, CUnit* thisObject,
                                            bool resultWanted, CScriptContext* ctx) {
    int32_t count = bound.Count();
    for (int32_t i = 0; i < count; ++i) {
        CUnit* item = bound.At(i);
        if (IsOperatorToken(item)) {
            COperatorUnit* op = static_cast<COperatorUnit*>(item);
            // Every operator knows from the binder whether its result feeds another one.
            if (!op->ApplyOperator(values, this, thisObject, op->resultWanted != 0, ctx)) return false;
            continue;
        }
        if (IsCallReference(item)) {
            CUnit* value = static_cast<CResultUnit*>(item)->Resolve(this, thisObject, ctx);
            // A simple value with a reference is also held elsewhere, by a variable for instance;
            // the clone keeps the operand as it is now if that holder changes it later.
            if (value->IsSimpleValue() && value->refCount > 0) value = value->Clone(58);
            // A call standing alone as a statement leaves nothing behind. If earlier values are
            // waiting, or the call is not the last item, its result is pushed as usual.
            if (!resultWanted && i == count - 1 && values.Count() == 0)
                RecycleIfFree(value);
            else
                values.Push(value);
            continue;
        }
        if (item->IsExpression()) {
            CExpressionUnit* token = static_cast<CExpressionUnit*>(item);
            if (token->kind == kTokenNew || token->kind == kTokenNewPath) {
                CObject* scope = thisObject && thisObject->IsObject() ? static_cast<CObject*>(thisObject) : nullptr;
                CUnit* instance = CreateLocalClassInstance(token->name.data, scope, ctx);
                if (!instance || instance == GetNullUnit()) return false;
                values.Push(instance);
                continue;
            }
            if (token->kind == kTokenClassName) {
                CUnit* prototype = FindPrototypeByName(token->name.data);
                if (!prototype) return ReportUnitError(ctx, "%s is not a class", token->name.data);
                values.Push(prototype);
                continue;
            }
            if (token->kind == 171 || token->kind == 172 || (token->kind >= 174 && token->kind <= 176)) {
                if (!EvaluateLoopToken(*this, values, token, ctx)) return false;
                continue;
            }
            if (token->kind == kTokenConditional) {
                if (values.Count() == 0) return false;
                // Only the chosen list is evaluated, so calls in the other one do not run. It
                // works on the same values, which puts its result where the condition was, and the
                // result is always wanted because it stands for the whole conditional.
                CUnit* condition = values.Pop();
                bool chosen = condition->AsBoolean(ctx);
                bool ok = EvaluateBoundExpression(values, chosen ? token->firstList : token->secondList, thisObject,
                                                  true, ctx);
                ReleaseReference(condition);
                if (!ok) return false;
                continue;
            }
        }
        // Constants and plain variable references go on as they are; the operator that uses a
        // reference decides whether to read it or assign to it.
        values.Push(item);
    }
    return true;
}

bool CActionScript::EvaluateOrReport(CCollectionUnit& values, CCollectionUnit& bound, CUnit* thisObject,
                                     bool resultWanted, CScriptContext* ctx) {
    if (EvaluateBoundExpression(values, bound, thisObject, resultWanted, ctx)) return true;
    return ScriptError("Expression could not be evaluated", ctx);
}

void MoveValuesToArguments(CCollectionUnit& values, CMethodCall& call, CActionScript* script, CUnit* thisObject,
                           CScriptContext* ctx) {
    auto take = [&](CUnit* item) {
        CUnit* value = ResolveIfReference(item, script, thisObject, ctx);
        // An argument must not change when the variable it came from does.
        if (value->IsSimpleValue() && value->refCount > (value == item ? 1 : 0)) value = value->Clone(58);
        return value;
    };
    int32_t n = values.Count();
    ReserveItems(call.arguments, n);
    if (ctx && ctx->exportMode == 4) {
        // This mode resolves the last value first. Inserting at the front still gives source
        // order: for a, b, c the arguments grow as c, then b c, then a b c.
        for (int32_t i = n - 1; i >= 0; --i) call.arguments.InsertAt(0, take(values.At(i)));
    } else {
        for (int32_t i = 0; i < n; ++i) call.AddArgument(take(values.At(i)));
    }
    // The list keeps its array: a work list is used again.
    ReleaseItems(values);
    // The tag and name are cleared too, so the next user of the list does not inherit them.
    values.tag = 0;
    values.name.Empty();
}
