// Bound expression lists to AVM1 records: literals, operators, assignments, references, conditionals,
// calls by name, new, object and array literals and function values.
#include <cmath>

#include "codegen/avm1_compiler.h"
#include "codegen/avm1_internal.h"
#include "codegen/bound_statement.h"
#include "object/object.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/result_unit.h"
#include "script/script_lexer.h"
#include "script/statement_list.h"
#include "script/token_units.h"
#include "values/collection_unit.h"
#include "values/value_units.h"

namespace {

// Walks a bound expression once, in stack order, and appends records that leave operands and
// results on the AVM1 stack; nested lists such as call arguments or the branches of a conditional
// recurse through CompileBoundList. A reference that is a store target yields a kind, which waits
// on a stack until its assignment operator takes it. Register targets also leave their number in
// pendingStores, so the two must be consumed in step. Branches are relative byte counts, so sizes
// are summed before records change lists. The jump size is one byte of code, two of length and two
// of offset.
constexpr int32_t kJumpSize = 5;

// The records of an operator that needs no state; false for the ids handled elsewhere.
bool EmitPlainOperator(int32_t id, ActionList& out) {
    // Some operators have no record of their own and are built from two, such as "not equal" from
    // Equals2 and Not.
    auto two = [&](int32_t a, int32_t b) {
        out.Add(Code(a));
        out.Add(Code(b));
    };
    switch (id) {
        case 3: out.Add(Code(kActMultiply)); return true;
        case 4: out.Add(Code(kActDivide)); return true;
        case 5: out.Add(Code(kActModulo)); return true;
        case 6: out.Add(Code(kActAdd2)); return true;
        case 7: out.Add(Code(kActSubtract)); return true;
        // Negation is 0 - value. Subtract takes the top from the one below, so the swap is needed:
        // 7 gives 7, 0, then 0, 7, then -7.
        case 8:
            out.Add(PushInt(0));
            two(kActStackSwap, kActSubtract);
            return true;
        case 10: out.Add(Code(kActNot)); return true;
        case 11: out.Add(Code(kActLess)); return true;
        case 12: out.Add(Code(kActGreater)); return true;
        case 13: two(kActGreater, kActNot); return true;
        case 14: two(kActLess, kActNot); return true;
        case 15: out.Add(Code(kActEquals2)); return true;
        case 16: two(kActEquals2, kActNot); return true;
        case 19: out.Add(Code(kActAnd)); return true;
        case 20: out.Add(Code(kActOr)); return true;
        case 23: out.Add(Code(kActIncrement)); return true;
        case 24: out.Add(Code(kActDecrement)); return true;
        case 26: out.Add(Code(kActStringEquals)); return true;
        case 27: two(kActStringEquals, kActNot); return true;
        case 28: out.Add(Code(kActStrictEquals)); return true;
        case 29: two(kActStrictEquals, kActNot); return true;
        // XOR with -1 flips every bit, which is the bitwise complement: 5 becomes -6.
        case 30:
            out.Add(PushInt(-1));
            out.Add(Code(kActBitXor));
            return true;
        case 31: out.Add(Code(kActBitRShift)); return true;
        case 32: out.Add(Code(kActBitLShift)); return true;
        case 33: out.Add(Code(kActBitAnd)); return true;
        case 34: out.Add(Code(kActBitXor)); return true;
        case 35: out.Add(Code(kActBitOr)); return true;
        case 36: out.Add(Code(kActBitURShift)); return true;
        // The stack holds name, object. CallMethod wants the arguments deepest, then their count,
        // the object and the method name, so the count 1 is pushed and swapped below the object.
        case 71:
            out.Add(PushInt(1));
            out.Add(Code(kActStackSwap));
            out.Add(PushText("hasOwnProperty"));
            out.Add(Code(kActCallMethod));
            return true;
        case 72:
        case 73: out.Add(Code(kActInstanceOf)); return true;
        case 74: out.Add(Code(kActTypeOf)); return true;
        default: return false;
    }
}

// value, type -> the value when it is an instance of the type, else null (register 0 is scratch).
void EmitAs(ActionList& out) {
    // The swap brings the value to the top so that StoreRegister can copy it; the second swap
    // restores value, type for InstanceOf. The test consumes both, which is why the copy is
    // needed.
    out.Add(Code(kActStackSwap));
    out.Add(new CSwfActionStoreRegister(0));
    out.Add(Code(kActStackSwap));
    out.Add(Code(kActInstanceOf));
    CSwfActionPush* null = MakeSwfActionPushNull();
    CSwfActionJump* jump = new CSwfActionJump(0);
    // When the test holds, this skips the null and the jump and lands on the push of register 0.
    // Otherwise null is pushed and the jump passes over that push, so exactly one value is left
    // either way.
    out.Add(new CSwfActionIf(null->GetSize() + jump->GetSize()));
    out.Add(null);
    CSwfActionPush* value = MakeSwfActionPushRegister(0);
    jump->branchOffset = value->GetSize();
    out.Add(jump);
    out.Add(value);
}

// The store of an assignment whose target was lowered to the kind; the value is on top.
void EmitAssignment(Avm1Compiler& c, int32_t id, int32_t kind, bool valueUsed, ActionList& out) {
    if (kind == 1) {
        // The reference lowering queued the register number. Taking the last one pairs nested
        // assignments with the innermost target first.
        int32_t reg = c.pendingStores.empty() ? 0 : c.pendingStores.back();
        if (!c.pendingStores.empty()) c.pendingStores.pop_back();
        out.Add(new CSwfActionStoreRegister(reg));
        // StoreRegister leaves the value on the stack, unlike SetVariable and SetMember, so it has
        // to be dropped when nobody uses it.
        if (!valueUsed) out.Add(Code(kActPop));
        return;
    }
    // The store needs its target directly below the value, so a copy cannot simply stay between
    // them. It is parked in the variable "_dup_" and read back after the store. As the copy is
    // made before any scaling, the expression keeps the script's own value.
    if (valueUsed) {
        out.Add(Code(kActPushDuplicate));
        out.Add(PushText("_dup_"));
        out.Add(Code(kActStackSwap));
        out.Add(Code(kActSetVariable));
    }
    switch (kind) {
        case 2:
            // For id 45 the value lies one below the top, and the swap puts it above the name, as
            // SetVariable expects.
            if (id == 45) out.Add(Code(kActStackSwap));
            out.Add(Code(kActSetVariable));
            break;
        case 3:
            if (id == 45) out.Add(Code(kActStackSwap));
            out.Add(Code(kActSetMember));
            break;
        case 9:
            // A property chosen when the code runs: its factor (1 or 100) lies below the value.
            if (id == 45) {
                out.Add(Code(kActPop));
                out.Add(Code(kActStackSwap));
            } else {
                out.Add(Code(kActMultiply));
            }
            out.Add(Code(kActSetMember));
            break;
        case 7:
        case 8:
            // The script's value is a fraction of what the player's property holds: 0.5 is stored
            // as 50.
            out.Add(PushInt(100));
            out.Add(Code(kActMultiply));
            out.Add(Code(kind == 7 ? kActSetVariable : kActSetMember));
            break;
        default: break;
    }
    if (valueUsed) {
        out.Add(PushText("_dup_"));
        out.Add(Code(kActGetVariable));
    }
}

// x++, x--, ++x, --x: the reference lowered once per use of it.
void EmitIncrement(Avm1Compiler& c, CResultUnit* reference, int32_t id, bool valueUsed, ActionList& out) {
    // The lowering reads useCode to choose between pushing a value (0) and pushing a store target
    // (1). The unit belongs to the bound list, so its setting is put back at the end.
    int32_t saved = reference->useCode;
    bool postfix = id == 1 || id == 2;
    // A used postfix form pushes the old value first and leaves it below everything that follows.
    // With x at 5, x++ leaves 5 while 6 is stored.
    if (valueUsed && postfix) {
        reference->useCode = 0;
        LowerExpressionForAvm1(c, reference, out, false);
    }
    reference->useCode = 1;
    // The target goes down before the value is read, so that the changed value ends up on top of
    // it for EmitAssignment.
    int32_t kind = LowerExpressionForAvm1(c, reference, out, false);
    reference->useCode = 0;
    LowerExpressionForAvm1(c, reference, out, false);
    out.Add(Code(id == 1 || id == 21 ? kActIncrement : kActDecrement));
    // A postfix form already has its result on the stack, so only the prefix forms ask the store
    // for the value. Without a store target the new value is dropped.
    if (kind != 0) EmitAssignment(c, 40, kind, valueUsed && !postfix, out);
    else out.Add(Code(kActPop));
    reference->useCode = saved;
}

// The condition is already on the stack. The second list comes first in the output, and a true
// condition branches over it and its closing jump: with 8 bytes in each list, the If skips 13 and
// the Jump skips 8. Each list must be measured before TakeAll empties it.
void EmitConditional(Avm1Compiler& c, CExpressionUnit* token, ActionList& out) {
    ActionList then, otherwise;
    CompileBoundList(c, then, token->firstList);
    CompileBoundList(c, otherwise, token->secondList);
    out.Add(new CSwfActionIf(SumActionSizes(otherwise, 0, -1) + kJumpSize));
    out.TakeAll(otherwise);
    out.Add(new CSwfActionJump(SumActionSizes(then, 0, -1)));
    out.TakeAll(then);
}

// Arguments, then their count, then the class. For a path a.b.C, a is read as a variable, b as its
// member, and NewMethod constructs C on that object; a path of two parts skips the loop. A single
// name goes to NewObject.
void EmitNew(Avm1Compiler& c, CExpressionUnit* token, ActionList& out) {
    CompileBoundList(c, out, token->firstList);
    out.Add(PushInt(token->value));
    if (token->kind == kTokenNewPath && token->nameParts.Count() > 1) {
        int32_t n = token->nameParts.Count();
        out.Add(PushText(token->nameParts.GetAt(0)));
        out.Add(Code(kActGetVariable));
        for (int32_t i = 1; i < n - 1; ++i) {
            out.Add(PushText(token->nameParts.GetAt(i)));
            out.Add(Code(kActGetMember));
        }
        out.Add(PushText(token->nameParts.GetAt(n - 1)));
        out.Add(Code(kActNewMethod));
        return;
    }
    out.Add(PushText(token->name.data));
    out.Add(Code(kActNewObject));
}

// An object literal holds each key as a text followed by the list of its value; an array literal its
// elements bound last first.
void EmitLiteral(Avm1Compiler& c, CExpressionUnit* token, ActionList& out) {
    if (token->kind == kTokenArrayLiteral) {
        // InitArray takes element 0 from the top, so [1, 2, 3] must arrive as 3, 2, 1 and then the
        // count 3.
        CompileBoundList(c, out, token->firstList);
        out.Add(PushInt(token->value));
        out.Add(Code(kActInitArray));
        return;
    }
    // Keys and values alternate, so pair i sits at 2i and 2i + 1. {a: 1, b: 2} is pushed as b, 2,
    // a, 1 and then the pair count 2.
    int32_t n = token->firstList.Count() / 2;
    // InitObject takes the last pair from the top: push the pairs last first so the first one set
    // is the first written, as the interpreter sets them.
    for (int32_t i = n - 1; i >= 0; --i) {
        CUnit* key = token->firstList.At(2 * i);
        CUnit* value = token->firstList.At(2 * i + 1);
        out.Add(PushText(key->AsText(nullptr)));
        if (value->GetTypeId() == kTypeCollectionUnit) {
            CompileBoundList(c, out, *static_cast<CCollectionUnit*>(value));
        } else {
            // InitObject pops a fixed number of pairs, so a key without a value list still needs
            // something pushed.
            out.Add(PushUndefined());
        }
    }
    out.Add(PushInt(n));
    out.Add(Code(kActInitObject));
}

}  // namespace

// The order of the tests decides the encoding, and whatever passes none of them is pushed as text.
// Callers should therefore ask IsLiteralValue first, as CompileBoundList does.
void EmitLiteralValue(CUnit* item, ActionList& out) {
    int32_t type = item->GetTypeId();
    if (type == kTypeNull) {
        out.Add(MakeSwfActionPushNull());
    } else if (type == kTypeUndefined) {
        out.Add(PushUndefined());
    } else if (item->IsBoolean()) {
        out.Add(MakeSwfActionPushBoolean(item->AsBoolean(nullptr)));
    } else if (item->IsInteger()) {
        out.Add(PushInt(item->AsInteger(nullptr)));
    } else if (item->IsUnsigned()) {
        // An unsigned value can exceed the signed 32-bit range of PushInt; 4294967295 would not
        // survive there, but a double holds it exactly.
        out.Add(MakeSwfActionPushNumber(static_cast<double>(item->AsUnsigned(nullptr))));
    } else if (item->IsNumber()) {
        out.Add(MakeSwfActionPushNumber(item->AsNumber(nullptr)));
    } else {
        out.Add(PushText(item->AsText(nullptr)));
    }
}

// Keep these tests in step with EmitLiteralValue: a kind accepted here without a branch there
// comes out as text.
bool IsLiteralValue(CUnit* item) {
    int32_t type = item->GetTypeId();
    return type == kTypeNull || type == kTypeUndefined || item->IsBoolean() || item->IsInteger() ||
           item->IsUnsigned() || item->IsNumber() || item->IsString();
}

namespace {

// Emits the tokens that are neither operators nor references. A kind not listed adds no records.
void EmitToken(Avm1Compiler& c, CExpressionUnit* token, ActionList& out) {
    switch (token->kind) {
        case kTokenConditional: EmitConditional(c, token, out); break;
        case kTokenNew:
        case kTokenNewPath: EmitNew(c, token, out); break;
        case kTokenObjectLiteral:
        case kTokenArrayLiteral: EmitLiteral(c, token, out); break;
        case kTokenClassName:
            out.Add(PushText(token->name.data));
            out.Add(Code(kActGetVariable));
            break;
        case kTokenEnumStart: out.Add(Code(kActEnumerate2)); break;
        // The current name is expected in register 0. EmitAs overwrites that register, so the name
        // has to be read before such a test runs.
        case kTokenEnumName: out.Add(MakeSwfActionPushRegister(0)); break;
        case kTokenEnumMember: out.Add(Code(kActGetMember)); break;
        case kTokenSwap: out.Add(Code(kActStackSwap)); break;
        default: break;
    }
}

// A local kept in a register needs no declaration. Otherwise DefineLocal2 declares the name
// without a value and leaves nothing on the stack.
void EmitDeclaration(Avm1Compiler& c, CDefineVariable* declaration, ActionList& out) {
    const char* name = declaration->variableName.data;
    if (c.registers && c.script->FindLocal(name) > 0) return;
    out.Add(PushText(name));
    out.Add(Code(kActDefineLocal2));
}

}  // namespace

void CompileBoundList(Avm1Compiler& c, ActionList& out, CCollectionUnit& list) {
    // Kinds of targets still waiting for their assignment, innermost last. For a list a, b, 3, 40,
    // 40 the first operator stores to b and the second to a.
    KindStack kinds;
    int32_t n = list.Count();
    for (int32_t i = 0; i < n; ++i) {
        CUnit* item = list.At(i);
        if (IsOperatorToken(item)) {
            COperatorUnit* op = static_cast<COperatorUnit*>(item);
            if (op->id == 40 || op->id == 45) {
                // With no waiting target the operator adds no records.
                if (kinds.empty()) continue;
                int32_t kind = kinds.back();
                kinds.pop_back();
                EmitAssignment(c, op->id, kind, op->resultWanted != 0, out);
            } else if (op->id == 70) {
                EmitAs(out);
            } else {
                // The answer is ignored: an id that EmitPlainOperator does not know adds nothing.
                EmitPlainOperator(op->id, out);
            }
            continue;
        }
        if (item->IsResultUnit()) {
            CResultUnit* reference = static_cast<CResultUnit*>(item);
            // Increments must be spotted before the reference is lowered, because EmitIncrement
            // lowers it itself, several times and in different modes. The operator is then
            // skipped, as it has been dealt with.
            CUnit* next = i + 1 < n ? list.At(i + 1) : nullptr;
            if (next && IsOperatorToken(next)) {
                COperatorUnit* op = static_cast<COperatorUnit*>(next);
                if (op->id == 1 || op->id == 2 || op->id == 21 || op->id == 22) {
                    EmitIncrement(c, reference, op->id, op->resultWanted != 0, out);
                    ++i;
                    continue;
                }
            }
            int32_t kind = LowerExpressionForAvm1(c, reference, out, false);
            // Only store targets are remembered. A plain value pushed here would be taken by the
            // next assignment as its target.
            if (kind != 0) kinds.push_back(kind);
            continue;
        }
        if (IsLiteralValue(item)) {
            EmitLiteralValue(item, out);
        } else if (item->IsExpression()) {
            EmitToken(c, static_cast<CExpressionUnit*>(item), out);
        } else if (item->GetTypeId() == kTypeFunctionUnit) {
            CompileFunctionUnit(c, out, static_cast<CFunctionUnit*>(item), "", false);
        } else if (item->GetTypeId() == kTypeDefineVariable) {
            EmitDeclaration(c, static_cast<CDefineVariable*>(item), out);
        } else if (item->IsObject()) {
            // An element without an instance path still leaves one value, so the operators after
            // it find the stack depth they expect.
            if (!EmitElementReference(c, static_cast<CObject*>(item), out, nullptr)) out.Add(PushUndefined());
        }
    }
}

namespace {
// Spare vectors, at most kSpareVectors of them and none grown past kSpareCapacity records.
constexpr size_t kSpareVectors = 64;
constexpr size_t kSpareCapacity = 1024;
// One pool per thread, so no lock is needed. The two limits cap it at 64 × 1024 = 65536 record
// pointers per thread.
thread_local std::vector<std::vector<CSwfAction*>> g_spareVectors;
}  // namespace

// The vector handed out is empty but keeps its old capacity, which spares the new list its first
// allocations.
std::vector<CSwfAction*> TakeActionVector() {
    if (g_spareVectors.empty()) return {};
    std::vector<CSwfAction*> items = std::move(g_spareVectors.back());
    g_spareVectors.pop_back();
    return items;
}

// Only the pointers are cleared, not the records, so the caller must have freed or handed them
// over first; the ActionList destructor does this with Clear. A vector that is not kept stays with
// the caller.
void KeepActionVector(std::vector<CSwfAction*>& items) {
    if (items.capacity() == 0 || items.capacity() > kSpareCapacity || g_spareVectors.size() >= kSpareVectors) return;
    items.clear();
    g_spareVectors.push_back(std::move(items));
}

// A negative or too large end means the whole rest of the list, and a negative first means the
// start. Sizes 5, 8, 1 with first 1 and end -1 give 9; an empty range gives 0.
int32_t SumActionSizes(const ActionList& actions, int32_t first, int32_t end) {
    if (end < 0 || end > actions.Count()) end = actions.Count();
    int32_t sum = 0;
    for (int32_t i = first < 0 ? 0 : first; i < end; ++i) sum += actions.At(i)->GetSize();
    return sum;
}

int32_t SumActionRecordSizes(const CSwfRecordList& actions, int32_t first, int32_t end) {
    if (end < 0 || end > actions.Count()) end = actions.Count();
    int32_t sum = 0;
    // The cast is unchecked, so every record in the range must be an action and not another kind
    // of SWF record.
    for (int32_t i = first < 0 ? 0 : first; i < end; ++i) sum += static_cast<CSwfAction*>(actions.At(i))->GetSize();
    return sum;
}

void CompileExpressionToAvm1(CActionScript* script, CObject* owner, CSwfRecordList& actions,
                             CCollectionUnit& expression, int32_t callMode, CScriptContext* ctx) {
    // A fresh state for a lone expression: registers stays false, so declarations are made by
    // name, and only a class method body gets a register for this.
    Avm1Compiler c;
    c.script = script;
    c.owner = owner;
    c.ctx = ctx;
    c.callMode = callMode;
    c.thisRegister = callMode == kAvm1CallMethodBody ? 1 : 0;
    ActionList out;
    CompileBoundList(c, out, expression);
    // Ownership passes to the caller's list, leaving nothing for the destructor of the working
    // list to free. The branch offsets are relative, so they hold wherever the records are
    // appended.
    out.MoveTo(actions);
}
