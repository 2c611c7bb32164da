// Postfix evaluation of bound expressions and the meaning of every operator at run time.
#include <cctype>
#include <cmath>
#include <cstring>

#include "object/method_call.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "orvo_core_error/script_context.h"
#include "script/action_script.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "script/work_lists.h"
#include "values/value_units.h"

namespace {

// A number taken as a 32-bit integer: truncated toward zero and wrapped modulo 2^32.
int32_t ToInt32(double x) {
    if (!std::isfinite(x)) return 0;
    double t = std::trunc(x);
    if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<int32_t>(t);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

bool IsCallReference(CUnit* unit) {
    if (!unit->IsResultUnit()) return false;
    CResultUnit* reference = static_cast<CResultUnit*>(unit);
    int32_t kind = reference->kind;
    // A super accessor that is the target of an assignment stays a reference for its setter.
    return kind == kResultBuiltin || kind == kResultMethodCall || kind == kResultSuperMethod ||
           kind == kResultSuperConstructor || (kind == kResultSuperAccessor && reference->useCode != 1);
}

// The bit operators on 32-bit integers (shift counts taken modulo 32): 31 >>, 32 <<, 36 >>>, 33 &,
// 34 ^, 35 |.
int32_t BitOperation(int32_t id, int32_t a, int32_t b) {
    uint32_t ua = static_cast<uint32_t>(a);
    switch (id) {
        case 31: return a >> (b & 31);
        case 32: return static_cast<int32_t>(ua << (b & 31));
        case 36: return static_cast<int32_t>(ua >> (b & 31));
        case 33: return a & b;
        case 34: return a ^ b;
        default: return a | b;
    }
}

// The bit operator of a compound assignment (^= &= |= <<= >>= >>>=), or 0.
int32_t BitOperatorOfAssignment(int32_t id) {
    switch (id) {
        case 50: return 34;
        case 51: return 33;
        case 52: return 35;
        case 53: return 32;
        case 54: return 31;
        case 55: return 36;
        default: return 0;
    }
}

// A unit made by an operator that nobody took goes back to its pool.
void RecycleIfFree(CUnit* unit) {
    if (unit && unit->refCount == 0) RecycleUnit(unit);
}

class OperatorRun {
public:
    OperatorRun(CCollectionUnit& values, CActionScript* script, CUnit* thisObject, bool resultWanted,
                CScriptContext* ctx)
        : values_(values), script_(script), this_(thisObject), wanted_(resultWanted), ctx_(ctx) {}

    bool Apply(COperatorUnit* op);

private:
    CCollectionUnit& values_;
    CActionScript* script_;
    CUnit* this_;
    bool wanted_;
    CScriptContext* ctx_;

    CUnit* Value(CUnit* unit) { return ResolveIfReference(unit, script_, this_, ctx_); }
    void Push(CUnit* unit) { values_.Push(unit); }
    // a / b; division by zero reports and gives 0.
    CUnit* Quotient(double a, double b) {
        if (b != 0) return NewNumberUnit(a / b);
        ScriptError("Divide by zero", ctx_);
        return NewNumberUnit(0);
    }
    bool Unary(int32_t id, CUnit* operand);
    bool Binary(int32_t id, CUnit* left, CUnit* right);
    bool Assignment(int32_t id, CUnit* left, CUnit* right);
    int32_t TypeOfOperand(CUnit* unit);
};

int32_t OperatorRun::TypeOfOperand(CUnit* unit) {
    if (unit->IsExpression() && static_cast<CExpressionUnit*>(unit)->kind == kTokenClassName)
        return TypeIdFromName(static_cast<CExpressionUnit*>(unit)->name.data);
    return Value(unit)->GetTypeId();
}

bool OperatorRun::Unary(int32_t id, CUnit* operand) {
    switch (id) {
        case 1: case 2: case 21: case 22: {
            if (!operand->IsResultUnit()) {
                ScriptErrorF(ctx_, "%s cannot be assigned a value", operand->GetClassName());
                return true;
            }
            double old = operand->AsNumber(ctx_);
            double now = (id == 1 || id == 21) ? old + 1 : old - 1;
            if (wanted_ && (id == 1 || id == 2)) Push(NewNumberUnit(old));
            operand->AssignNumber(now, ctx_);
            if (wanted_ && (id == 21 || id == 22)) Push(operand);
            return true;
        }
        case 8:
            Push(NewNumberUnit(-operand->AsNumber(ctx_)));
            return true;
        case 10:
            Push(NewBooleanUnit(!operand->AsBoolean(ctx_)));
            return true;
        case 30:
            Push(NewNumberUnit(static_cast<double>(~ToInt32(operand->AsNumber(ctx_)))));
            return true;
        case 74: {
            CString text;
            if (operand->IsObject()) {
                text = "object";
            } else if (operand->IsResultUnit()) {
                CUnit* value = Value(operand);
                text = value->IsObject() ? "object" : value->GetClassName();
            } else {
                text = operand->GetClassName();
            }
            text.MakeLower();
            Push(NewStringUnit(text.data));
            return true;
        }
        default:
            return false;
    }
}

bool OperatorRun::Binary(int32_t id, CUnit* left, CUnit* right) {
    switch (id) {
        case 3: case 7: {
            if (left->IsIntegerType() && right->IsIntegerType()) {
                uint32_t a = static_cast<uint32_t>(left->AsInteger(ctx_));
                uint32_t b = static_cast<uint32_t>(right->AsInteger(ctx_));
                Push(NewIntegerUnit(static_cast<int32_t>(id == 3 ? a * b : a - b)));
            } else {
                double a = left->AsNumber(ctx_);
                double b = right->AsNumber(ctx_);
                Push(NewNumberUnit(id == 3 ? a * b : a - b));
            }
            return true;
        }
        case 6:
            Push(AddUnits(Value(left), Value(right), ctx_));
            return true;
        case 4: {
            double a = left->AsNumber(ctx_);
            Push(Quotient(a, right->AsNumber(ctx_)));
            return true;
        }
        case 5:
            Push(NewNumberUnit(std::fmod(left->AsNumber(ctx_), right->AsNumber(ctx_))));
            return true;
        case 11: case 12: case 13: case 14: {
            double a = left->AsNumber(ctx_);
            double b = right->AsNumber(ctx_);
            bool r = id == 11 ? a < b : id == 12 ? a > b : id == 13 ? a <= b : a >= b;
            Push(NewBooleanUnit(r));
            return true;
        }
        case 15: case 16: {
            bool equal = UnitsEqual(Value(left), Value(right));
            Push(NewBooleanUnit(id == 15 ? equal : !equal));
            return true;
        }
        case 28: case 29: {
            bool equal = UnitsStrictlyEqual(Value(left), Value(right));
            Push(NewBooleanUnit(id == 28 ? equal : !equal));
            return true;
        }
        case 19: case 20: {
            bool a = left->AsBoolean(ctx_);
            bool b = right->AsBoolean(ctx_);
            Push(NewBooleanUnit(id == 19 ? (a && b) : (a || b)));
            return true;
        }
        case 31: case 32: case 36: case 33: case 34: case 35: {
            int32_t a = left->AsInteger(ctx_);
            Push(NewIntegerUnit(BitOperation(id, a, right->AsInteger(ctx_))));
            return true;
        }
        case 70: case 72: case 73: {
            int32_t type = TypeOfOperand(right);
            CUnit* value = Value(left);
            bool is = value->IsA(type);
            if (id == 70)
                Push(is ? value : GetNullUnit());
            else
                Push(NewBooleanUnit(is));
            return true;
        }
        case 71: {
            CUnit* object = Value(right);
            CString name = left->AsText(ctx_);
            Push(NewBooleanUnit(object->HasProperty(name.data)));
            return true;
        }
        default:
            return false;
    }
}

bool OperatorRun::Assignment(int32_t id, CUnit* left, CUnit* right) {
    if (!left->IsResultUnit()) {
        ScriptErrorF(ctx_, "%s cannot be assigned a value", left->GetClassName());
        return true;
    }
    CResultUnit* target = static_cast<CResultUnit*>(left);
    CUnit* value = nullptr;
    if (id == 40 || id == 45) {
        value = Value(right);
        if (value->IsSimpleValue()) value = value->Clone(26);
    } else if (id == 41) {
        CUnit* current = Value(target);
        if (current->IsString()) {
            CString appended = right->AsText(ctx_);
            // Change the text in place only when the variable alone holds it.
            value = current->refCount > 1 ? current->Clone(58) : current;
            value->AppendText(appended.data, ctx_);
        } else {
            value = NewNumberUnit(current->AsNumber(ctx_) + right->AsNumber(ctx_));
        }
    } else if (id == 42 || id == 43) {
        double a = target->AsNumber(ctx_);
        double b = right->AsNumber(ctx_);
        value = NewNumberUnit(id == 42 ? a - b : a * b);
    } else if (id == 44) {
        double a = target->AsNumber(ctx_);
        value = Quotient(a, right->AsNumber(ctx_));
    } else {
        int32_t bitOperator = BitOperatorOfAssignment(id);
        if (bitOperator == 0) return false;
        int32_t a = target->AsInteger(ctx_);
        value = NewIntegerUnit(BitOperation(bitOperator, a, right->AsInteger(ctx_)));
    }
    AddReference(value);
    target->Assign(value, ctx_);
    if (wanted_) Push(value);
    ReleaseReference(value);
    return true;
}

bool OperatorRun::Apply(COperatorUnit* op) {
    int32_t id = op->id;
    if (id == 17 || id == 18) return false;
    bool assignment = id == 40 || id == 45 || (id >= 41 && id <= 44) || (id >= 50 && id <= 55);
    int32_t needed = (id == 1 || id == 2 || id == 8 || id == 10 || id == 21 || id == 22 || id == 30 || id == 74) ? 1 : 2;
    if (values_.Count() < needed) return true;
    if (needed == 1) {
        CUnit* operand = values_.Pop();
        bool ok = Unary(id, operand);
        ReleaseReference(operand);
        return ok;
    }
    CUnit* right = values_.Pop();
    CUnit* left = values_.Pop();
    bool ok = assignment ? Assignment(id, left, right) : Binary(id, left, right);
    ReleaseReference(right);
    ReleaseReference(left);
    return ok;
}

// The tokens of lowered for-in and for-each loops; their fields name hidden variables by their
// position in the script's list of hidden variables.
bool EvaluateLoopToken(CActionScript& script, CCollectionUnit& values, CExpressionUnit* token, CScriptContext* ctx) {
    int32_t count = script.hiddenVariables.Count();
    auto slotOf = [&](int32_t index) {
        int32_t typeId;
        return index >= 0 && index < count ? script.HiddenVariableSlot(index, typeId) : 0;
    };
    int32_t first = slotOf(token->character);
    if (first <= 0) return false;
    if (token->kind == 171 || token->kind == 172) {
        if (values.Count() == 0) return false;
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
    if (token->kind == 174) {
        values.Push(object->EnumHasNext(position, ctx));
        return true;
    }
    values.Push(token->kind == 175 ? object->EnumValue(position, ctx) : object->EnumPropertyName(position, ctx));
    CUnit* next = NewIntegerUnit(position + 1);
    AddReference(next);
    script.SetLocal(second, next, ctx);
    ReleaseReference(next);
    return true;
}

}  // namespace

bool COperatorUnit::ApplyOperator(CCollectionUnit& values, CActionScript* script, CUnit* thisObject,
                                  bool resultWanted, CScriptContext* ctx) {
    OperatorRun run(values, script, thisObject, resultWanted, ctx);
    return run.Apply(this);
}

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
            if (value->IsSimpleValue() && value->refCount > 0) value = value->Clone(58);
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
                if (!prototype) return ScriptErrorF(ctx, "%s is not a class", token->name.data);
                values.Push(prototype);
                continue;
            }
            if (token->kind == 171 || token->kind == 172 || (token->kind >= 174 && token->kind <= 176)) {
                if (!EvaluateLoopToken(*this, values, token, ctx)) return false;
                continue;
            }
            if (token->kind == kTokenConditional) {
                if (values.Count() == 0) return false;
                CUnit* condition = values.Pop();
                bool chosen = condition->AsBoolean(ctx);
                bool ok = EvaluateBoundExpression(values, chosen ? token->firstList : token->secondList, thisObject,
                                                  true, ctx);
                ReleaseReference(condition);
                if (!ok) return false;
                continue;
            }
        }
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
        for (int32_t i = n - 1; i >= 0; --i) call.arguments.InsertAt(0, take(values.At(i)));
    } else {
        for (int32_t i = 0; i < n; ++i) call.AddArgument(take(values.At(i)));
    }
    // The list keeps its array: a work list is used again.
    ReleaseItems(values);
    values.tag = 0;
    values.name.Empty();
}
