/*
 * Applies one operator at a time to a stack of items, chosen by a numeric id. ApplyScriptOperator
 * pops the operands and hands them to an OperatorRun, which computes, stores through references
 * and pushes the result; the popped items are dropped only afterwards. Numbers travel as plain
 * values and are boxed into units where a unit call needs one. The Item conversions serve all
 * operators and read a reference through its plain number when it offers one, else through its
 * resolved unit.
 */
#include "script/operators.h"

#include <cmath>

#include "object/deferred_release.h"
#include "orvo_core_error/orvo_core_error.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "values/value_units.h"

namespace {

// The bit operators on 32-bit integers (shift counts taken modulo 32): 31 >>, 32 <<, 36 >>>, 33 &,
// 34 ^, 35 |.
int32_t BitOperation(int32_t id, int32_t a, int32_t b) {
    // Shifting the unsigned bits keeps <<  well defined for negative values and makes >>> fill
    // with zeros: -8 >>> 28 gives 15, while -8 >> 28 gives -1. The mask turns a count of 33 into
    // 1.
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

// These ids go to OperatorRun::Assignment, the other two-operand ids to Binary. 40 and 45 store
// the right operand as it is, 41 to 44 are += -= *= /=, and 50 to 55 are the bit assignments.
bool IsAssignmentId(int32_t id) { return id == 40 || id == 45 || (id >= 41 && id <= 44) || (id >= 50 && id <= 55); }

// Keep this list equal to the cases of OperatorRun::Unary: ApplyScriptOperator pops one operand
// for an id listed here and two for any other, so an id missing here would end up in Binary.
bool IsUnaryId(int32_t id) {
    return id == 1 || id == 2 || id == 8 || id == 10 || id == 21 || id == 22 || id == 30 || id == 74;
}

// A value taken for one use: a plain number is made into a unit that goes back to its pool after.
class UsedValue {
public:
    UsedValue(const ScriptItem& item, ScriptReferences& references)
        : unit_(ItemValue(item, references)), made_(item.IsScalar()) {}
    ~UsedValue() {
        // Only a unit boxed here is given back. A unit item is still held by the reference popped
        // with it, and a resolved temporary is on the deferred-release list.
        if (made_) RecycleIfFree(unit_);
    }
    // A copy would give the same boxed unit back twice.
    UsedValue(const UsedValue&) = delete;
    UsedValue& operator=(const UsedValue&) = delete;
    CUnit* operator->() const { return unit_; }
    CUnit* get() const { return unit_; }

private:
    CUnit* unit_;
    bool made_;
};

// The default case reads item.unit, so a reference must be ruled out first; the callers test
// IsReference before coming here.
const char* ClassNameOf(const ScriptItem& item) {
    switch (item.kind) {
        case ScriptItem::kNumber: return "Number";
        case ScriptItem::kInteger: return "Integer";
        case ScriptItem::kUnsigned: return "Unsigned";
        case ScriptItem::kBoolean: return "Boolean";
        default: return item.unit->GetClassName();
    }
}

// As with ClassNameOf, a reference must not get here; TypeOfOperand resolves it first.
int32_t TypeIdOf(const ScriptItem& item) {
    switch (item.kind) {
        case ScriptItem::kNumber: return kTypeNumber;
        case ScriptItem::kInteger: return kTypeInteger;
        case ScriptItem::kUnsigned: return kTypeUnsigned;
        case ScriptItem::kBoolean: return kTypeBoolean;
        default: return item.unit->GetTypeId();
    }
}

// "*" and "-" work at 32 bits on two Integer values. An Unsigned value counts as a number there, as it
// does when a variable holds it, so that a hexadecimal literal computes what the same value in a
// variable computes.
bool IsIntegerTypeItem(const ScriptItem& item) {
    switch (item.kind) {
        case ScriptItem::kInteger: return true;
        case ScriptItem::kUnit: return item.unit->IsIntegerType() && !item.unit->IsUnsigned();
        default: return false;  // a Number, an Unsigned, a Boolean, a reference
    }
}

// Lives for one operator. The three entry methods return false only for an id they do not know; an
// operand that cannot be assigned is reported and still returns true. None of them releases the
// operands, which remain the caller's.
class OperatorRun {
public:
    OperatorRun(ScriptItemStack& stack, ScriptReferences& references, bool resultWanted)
        : stack_(stack), refs_(references), ctx_(references.ctx), wanted_(resultWanted) {}

    bool Unary(int32_t id, const ScriptItem& operand);
    bool Binary(int32_t id, const ScriptItem& left, const ScriptItem& right);
    bool Assignment(int32_t id, const ScriptItem& left, const ScriptItem& right);

private:
    ScriptItemStack& stack_;
    ScriptReferences& refs_;
    CScriptContext* ctx_;
    // Consulted by the assignments and by ++ and --, which are useful for their effect alone. The
    // other operators push their result regardless.
    bool wanted_;

    double Number(const ScriptItem& item) { return ItemNumber(item, refs_); }
    bool Boolean(const ScriptItem& item) { return ItemBoolean(item, refs_); }
    int32_t Integer(const ScriptItem& item) { return ItemInteger(item, refs_); }
    void Push(const ScriptItem& item) { stack_.Push(item); }
    // Pushes a unit made by the operator: plain numbers stay plain.
    void PushMade(CUnit* unit) {
        ScriptItem item = UnboxFresh(unit);
        stack_.Push(item);
    }
    // a / b; division by zero reports and gives 0.
    ScriptItem Quotient(double a, double b) {
        // Negative zero equals 0 and is reported too; a NaN divisor passes the test and gives NaN.
        if (b != 0) return ScriptItem::Number(a / b);
        ScriptError("Divide by zero", ctx_);
        return ScriptItem::Number(0);
    }
    // The right side of a type test is either a class name, looked up by its text, or an ordinary
    // value, whose own type is then used.
    int32_t TypeOfOperand(const ScriptItem& item) {
        if (item.kind == ScriptItem::kUnit && item.unit->IsExpression() &&
            static_cast<CExpressionUnit*>(item.unit)->kind == kTokenClassName)
            return TypeIdFromName(static_cast<CExpressionUnit*>(item.unit)->name.data);
        if (item.IsReference()) return refs_.Resolve(item)->GetTypeId();
        return TypeIdOf(item);
    }
    // Stores the value through the reference with one reference held for the store, and pushes it
    // when the result is wanted.
    void Store(const ScriptItem& target, CUnit* value);
    void StoreScalar(const ScriptItem& target, const ScriptItem& value) {
        // The true says that the unit would be held during the assignment, which is how Store does
        // it. When the number cannot be written in place it is boxed with count 0 and Store takes
        // over.
        if (refs_.StoreInPlace(target, value, true)) {
            if (wanted_) Push(value);
            return;
        }
        Store(target, BoxScalar(value));
    }
};

bool OperatorRun::Unary(int32_t id, const ScriptItem& operand) {
    switch (id) {
        case 1: case 2: case 21: case 22: {
            // No result is pushed after this report even if one was wanted, so the stack ends one
            // item shorter than after a success.
            if (!operand.IsReference()) {
                ReportUnitError(ctx_, "%s cannot be assigned a value", ClassNameOf(operand));
                return true;
            }
            double old = Number(operand);
            double now = (id == 1 || id == 21) ? old + 1 : old - 1;
            // Ids 1 and 2 yield the old number, 21 and 22 the reference itself, read after the
            // store. With x at 5, id 1 pushes 5 and id 21 pushes x, which now reads 6.
            if (wanted_ && (id == 1 || id == 2)) Push(ScriptItem::Number(old));
            // Here the flag is false because the fallback passes Assign a unit nobody holds. If
            // Assign does not keep that unit, it goes back to its pool.
            if (!refs_.StoreInPlace(operand, ScriptItem::Number(now), false)) {
                CUnit* fresh = NewNumberUnit(now);
                refs_.Assign(operand, fresh);
                RecycleIfFree(fresh);
            }
            if (wanted_ && (id == 21 || id == 22)) Push(operand);
            return true;
        }
        case 8:
            Push(ScriptItem::Number(-Number(operand)));
            return true;
        case 10:
            Push(ScriptItem::Boolean(!Boolean(operand)));
            return true;
        case 30:
            // The result is a Number, not an Integer. 4294967295 wraps to -1 first, so its
            // complement is 0.
            Push(ScriptItem::Number(static_cast<double>(~WrapToInt32(Number(operand)))));
            return true;
        case 74: {
            CString text;
            // Objects of any class answer "object"; other values answer their class name in lower
            // case, so 1.5 gives "number".
            if (operand.kind == ScriptItem::kUnit && operand.unit->IsObject()) {
                text = "object";
            } else if (operand.IsReference()) {
                CUnit* value = refs_.Resolve(operand);
                text = value->IsObject() ? "object" : value->GetClassName();
            } else {
                text = ClassNameOf(operand);
            }
            text.MakeLower();
            PushMade(NewStringUnit(text.data));
            return true;
        }
        default:
            return false;
    }
}

bool OperatorRun::Binary(int32_t id, const ScriptItem& left, const ScriptItem& right) {
    switch (id) {
        case 3: case 7: {
            // Two Integers wrap at 32 bits, computed unsigned because signed overflow is
            // undefined: 2147483647 - (-1) gives -2147483648. Any other pair, a reference
            // included, is computed in doubles.
            if (IsIntegerTypeItem(left) && IsIntegerTypeItem(right)) {
                uint32_t a = static_cast<uint32_t>(Integer(left));
                uint32_t b = static_cast<uint32_t>(Integer(right));
                Push(ScriptItem::Integer(static_cast<int32_t>(id == 3 ? a * b : a - b)));
            } else {
                // Separate locals fix the order, left before right. C++ leaves the order open
                // inside one expression, and converting a reference may have effects.
                double a = Number(left);
                double b = Number(right);
                Push(ScriptItem::Number(id == 3 ? a * b : a - b));
            }
            return true;
        }
        case 6: {
            // Plain numbers add without making units; the rules are AddUnits'.
            if (left.IsScalar() && right.IsScalar()) {
                // Unlike * and -, addition counts an Unsigned as integral, and the sum is an
                // Integer: Unsigned 4294967295 plus Integer 1 gives 0. A Boolean takes the double
                // path, so true + 1 gives the Number 2.
                bool integral = (left.kind == ScriptItem::kInteger || left.kind == ScriptItem::kUnsigned) &&
                                (right.kind == ScriptItem::kInteger || right.kind == ScriptItem::kUnsigned);
                if (integral) {
                    uint32_t a = static_cast<uint32_t>(Integer(left));
                    uint32_t b = static_cast<uint32_t>(Integer(right));
                    Push(ScriptItem::Integer(static_cast<int32_t>(a + b)));
                } else {
                    double a = Number(left);
                    double b = Number(right);
                    Push(ScriptItem::Number(a + b));
                }
                return true;
            }
            UsedValue a(left, refs_);
            UsedValue b(right, refs_);
            PushMade(AddUnits(a.get(), b.get(), ctx_));
            return true;
        }
        case 4: {
            double a = Number(left);
            double b = Number(right);
            Push(Quotient(a, b));
            return true;
        }
        case 5: {
            double a = Number(left);
            double b = Number(right);
            // The remainder takes the sign of the left operand: -7 and 3 give -1. A zero divisor
            // gives NaN with no report, unlike division.
            Push(ScriptItem::Number(std::fmod(a, b)));
            return true;
        }
        case 11: case 12: case 13: case 14: {
            double a = Number(left);
            double b = Number(right);
            // The comparison is numeric whatever the operands are, and a NaN on either side makes
            // all four false.
            bool r = id == 11 ? a < b : id == 12 ? a > b : id == 13 ? a <= b : a >= b;
            Push(ScriptItem::Boolean(r));
            return true;
        }
        case 15: case 16: case 28: case 29: {
            bool equal;
            // Two plain numbers of one kind compare by value, as their units would.
            if (left.IsScalar() && left.kind == right.kind && left.kind != ScriptItem::kBoolean) {
                equal = left.kind == ScriptItem::kNumber    ? left.number == right.number
                        : left.kind == ScriptItem::kInteger ? left.integer == right.integer
                                                            : left.unsignedValue == right.unsignedValue;
            } else {
                UsedValue a(left, refs_);
                UsedValue b(right, refs_);
                equal = (id == 15 || id == 16) ? UnitsEqual(a.get(), b.get()) : UnitsStrictlyEqual(a.get(), b.get());
            }
            // 15 and 28 ask for equality, loose and strict; 16 and 29 are their negations.
            Push(ScriptItem::Boolean((id == 15 || id == 28) ? equal : !equal));
            return true;
        }
        case 19: case 20: {
            // Both operands were computed before this point, so nothing is skipped when the left
            // one decides. The result is a Boolean, not one of the operands.
            bool a = Boolean(left);
            bool b = Boolean(right);
            Push(ScriptItem::Boolean(id == 19 ? (a && b) : (a || b)));
            return true;
        }
        case 31: case 32: case 36: case 33: case 34: case 35: {
            int32_t a = Integer(left);
            int32_t b = Integer(right);
            // The result is a signed Integer even for >>>, so -1 shifted by 0 stays -1.
            Push(ScriptItem::Integer(BitOperation(id, a, b)));
            return true;
        }
        case 70: case 72: case 73: {
            int32_t type = TypeOfOperand(right);
            UsedValue value(left, refs_);
            bool is = value->IsA(type);
            // Id 70 yields the value itself when the type fits and the null unit when not; 72 and
            // 73 yield a Boolean. Push adds a reference, which keeps a boxed number alive when
            // `value` goes out of scope.
            if (id == 70)
                Push(ScriptItem::Unit(is ? value.get() : GetNullUnit()));
            else
                Push(ScriptItem::Boolean(is));
            return true;
        }
        case 71: {
            UsedValue object(right, refs_);
            CString name;
            {
                // The left operand is the key and the right one the object. The key matters only
                // for its text, so a boxed number goes back to its pool before the lookup.
                UsedValue key(left, refs_);
                name = key->AsText(ctx_);
            }
            Push(ScriptItem::Boolean(object->HasProperty(name.data)));
            return true;
        }
        default:
            return false;
    }
}

void OperatorRun::Store(const ScriptItem& target, CUnit* value) {
    // The value may be the very unit the target already holds, as after += on a text, so without
    // this reference replacing the old value could free it. The release comes last because Push
    // still needs the unit.
    AddReference(value);
    refs_.Assign(target, value);
    if (wanted_) Push(ScriptItem::Unit(value));
    ReleaseReference(value);
}

bool OperatorRun::Assignment(int32_t id, const ScriptItem& left, const ScriptItem& right) {
    if (!left.IsReference()) {
        ReportUnitError(ctx_, "%s cannot be assigned a value", ClassNameOf(left));
        return true;
    }
    if (id == 40 || id == 45) {
        ScriptItem plain;
        if (right.IsScalar()) {
            StoreScalar(left, right);
        } else if (right.IsReference() && refs_.PlainValue(right, plain)) {
            // The copy of a simple value is its plain number.
            StoreScalar(left, plain);
        } else {
            CUnit* value = right.IsReference() ? refs_.Resolve(right) : right.unit;
            // A simple value is cloned so that the target gets a unit of its own and later changes
            // in place do not show through the source. Other units are stored as they are, so both
            // names then share one.
            if (value->IsSimpleValue()) value = value->Clone(26);
            Store(left, value);
        }
        return true;
    }
    if (id == 41) {
        ScriptItem plain;
        // A target that holds a number stays a number: a text on the right is converted, not
        // joined. The sum is a Number even for two Integers, so it does not wrap as + does.
        if (refs_.PlainValue(left, plain)) {
            double a = ItemNumber(plain, refs_);
            double b = Number(right);
            StoreScalar(left, ScriptItem::Number(a + b));
            return true;
        }
        CUnit* current = refs_.Resolve(left);
        if (current->IsString()) {
            // The right text is taken before the target changes, so that adding a variable to
            // itself appends its old text once.
            CString appended;
            {
                UsedValue text(right, refs_);
                appended = text->AsText(ctx_);
            }
            // Change the text in place only when the variable alone holds it.
            CUnit* value = current->refCount > 1 ? current->Clone(58) : current;
            value->AppendText(appended.data, ctx_);
            // Store runs even when the text was changed in place, so the references' owner gets
            // its Assign call either way.
            Store(left, value);
        } else {
            double a = current->AsNumber(ctx_);
            double b = Number(right);
            StoreScalar(left, ScriptItem::Number(a + b));
        }
        return true;
    }
    if (id == 42 || id == 43) {
        double a = Number(left);
        double b = Number(right);
        // These always compute in doubles: a variable at 2147483647 becomes 4294967294 after *= 2,
        // while * on two Integer values wraps to -2.
        StoreScalar(left, ScriptItem::Number(id == 42 ? a - b : a * b));
        return true;
    }
    if (id == 44) {
        double a = Number(left);
        double b = Number(right);
        // A zero divisor is reported and the target is still written, with 0.
        StoreScalar(left, Quotient(a, b));
        return true;
    }
    int32_t bitOperator = BitOperatorOfAssignment(id);
    // An id that is no assignment known here ends as not implemented, before either operand is
    // converted.
    if (bitOperator == 0) return false;
    int32_t a = Integer(left);
    int32_t b = Integer(right);
    StoreScalar(left, ScriptItem::Integer(BitOperation(bitOperator, a, b)));
    return true;
}

}  // namespace

void ScriptItemStack::Overflow() { InternalError(); }

// Requires 0 <= i < Count(). Moving the later items down leaves reference counts alone, since each
// item keeps the one it has: taking 0 from a, b, c returns a and leaves b, c.
ScriptItem ScriptItemStack::TakeAt(int32_t i) {
    ScriptItem item = items_[i];
    for (int32_t k = i + 1; k < count_; ++k) items_[k - 1] = items_[k];
    --count_;
    return item;
}

// The count goes down before each release, so an item being released is already off the stack.
// Items go from the top down.
void ScriptItemStack::Clear() {
    while (count_ > 0) DropItem(items_[--count_]);
}

// Call it once for each item popped or taken; numbers and references carry no count, so for them
// it does nothing.
void DropItem(const ScriptItem& item) {
    if (item.kind == ScriptItem::kUnit) ReleaseReference(item.unit);
}

int32_t WrapToInt32(double x) {
    // NaN and the infinities have no integer value and become 0.
    if (!std::isfinite(x)) return 0;
    double t = std::trunc(x);
    // Values in range skip the slower fmod. The test uses the truncated value, so 2147483647.5
    // still fits; casting a double that is out of range would be undefined.
    if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<int32_t>(t);
    // fmod keeps the sign, hence the added 2^32 for a negative remainder: -2147483649 becomes
    // 2147483647. From above, 3000000000 passes through uint32_t and becomes -1294967296.
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

// A unit item passes through unchanged. A reference must be resolved before, because its union
// field is not a unit.
CUnit* BoxScalar(const ScriptItem& item) {
    switch (item.kind) {
        case ScriptItem::kNumber: return NewNumberUnit(item.number);
        case ScriptItem::kInteger: return NewIntegerUnit(item.integer);
        case ScriptItem::kUnsigned: return NewUnsignedUnit(item.unsignedValue);
        case ScriptItem::kBoolean: return NewBooleanUnit(item.boolean);
        default: return item.unit;
    }
}

ScriptItem UnboxSimple(CUnit* unit) {
    ScriptItem item;
    switch (unit->unitKind) {
        case CUnit::kUnitKindNumber: item = ScriptItem::Number(static_cast<CNumberUnit*>(unit)->value); break;
        case CUnit::kUnitKindInteger: item = ScriptItem::Integer(static_cast<CIntegerUnit*>(unit)->value); break;
        case CUnit::kUnitKindUnsigned:
            // ScriptItem has no maker for Unsigned, so the kind and the value are set by hand.
            item.kind = ScriptItem::kUnsigned;
            item.unsignedValue = static_cast<CUnsignedUnit*>(unit)->value;
            break;
        case CUnit::kUnitKindBoolean: item = ScriptItem::Boolean(static_cast<CBooleanUnit*>(unit)->value != 0); break;
        default: item = ScriptItem::Unit(unit); break;
    }
    return item;
}

ScriptItem UnboxFresh(CUnit* unit) {
    // A unit somebody holds must not be recycled, so it stays a unit item even when it is a simple
    // number.
    if (unit->refCount != 0) return ScriptItem::Unit(unit);
    ScriptItem item = UnboxSimple(unit);
    // The number has been copied into the item by now, so the unit is no longer needed.
    if (item.kind != ScriptItem::kUnit) RecycleUnit(unit);
    return item;
}

CUnit* ItemValue(const ScriptItem& item, ScriptReferences& references) {
    if (item.IsScalar()) return BoxScalar(item);
    if (item.IsReference()) return references.Resolve(item);
    return item.unit;
}

namespace {

// What a reference stands for, read by `read`: the plain number it holds, else its resolved value
// (a temporary goes back to its pool).
template <class Result>
Result ThroughReference(const ScriptItem& reference, ScriptReferences& references,
                        Result (*read)(const ScriptItem&, ScriptReferences&)) {
    ScriptItem plain;
    // The recursion ends here: `read` gets a plain number, or below a unit item, and neither leads
    // back to this function.
    if (references.PlainValue(reference, plain)) return read(plain, references);
    CUnit* value = references.Resolve(reference);
    Result result = read(ScriptItem::Unit(value), references);
    // The result must be read before this, since recycling may reuse the unit.
    RecycleIfFree(value);
    return result;
}

}  // namespace

double ItemNumber(const ScriptItem& item, ScriptReferences& references) {
    switch (item.kind) {
        case ScriptItem::kNumber: return item.number;
        case ScriptItem::kInteger: return item.integer;
        case ScriptItem::kUnsigned: return item.unsignedValue;
        case ScriptItem::kBoolean: return item.boolean ? 1 : 0;
        case ScriptItem::kUnit: return item.unit->AsNumber(references.ctx);
        default:
            return ThroughReference(item, references, ItemNumber);
    }
}

bool ItemBoolean(const ScriptItem& item, ScriptReferences& references) {
    switch (item.kind) {
        // NaN differs from 0 and so counts as true.
        case ScriptItem::kNumber: return item.number != 0;
        case ScriptItem::kInteger: return item.integer != 0;
        case ScriptItem::kUnsigned: return item.unsignedValue != 0;
        case ScriptItem::kBoolean: return item.boolean;
        case ScriptItem::kUnit: return item.unit->AsBoolean(references.ctx);
        default:
            return ThroughReference(item, references, ItemBoolean);
    }
}

int32_t ItemInteger(const ScriptItem& item, ScriptReferences& references) {
    switch (item.kind) {
        case ScriptItem::kNumber: return TruncateToInt32(item.number);
        case ScriptItem::kInteger: return item.integer;
        // The bits are kept, so 4294967295 becomes -1 here, while ItemNumber gives it as a
        // positive double.
        case ScriptItem::kUnsigned: return static_cast<int32_t>(item.unsignedValue);
        case ScriptItem::kBoolean: return item.boolean ? 1 : 0;
        case ScriptItem::kUnit: return item.unit->AsInteger(references.ctx);
        default:
            return ThroughReference(item, references, ItemInteger);
    }
}

int32_t ScriptOperandCount(int32_t id) {
    // An id that no operator has still answers 2 below; it is refused only when it is applied.
    if (id == 17 || id == 18) return -1;
    return IsUnaryId(id) ? 1 : 2;
}

bool ApplyScriptOperator(int32_t id, bool resultWanted, ScriptItemStack& stack, ScriptReferences& references) {
    // These two are refused before anything is popped, so the stack is left as it was. Another
    // unknown id has its operands popped and dropped before the false comes back.
    if (id == 17 || id == 18) return false;
    bool unary = IsUnaryId(id);
    if (stack.Count() < (unary ? 1 : 2)) return true;
    OperatorRun run(stack, references, resultWanted);
    if (unary) {
        ScriptItem operand = stack.Pop();
        bool ok = run.Unary(id, operand);
        DropItem(operand);
        return ok;
    }
    // The right operand was pushed last, so it comes off first.
    ScriptItem right = stack.Pop();
    ScriptItem left = stack.Pop();
    bool ok = IsAssignmentId(id) ? run.Assignment(id, left, right) : run.Binary(id, left, right);
    // The operands are dropped only now because the run still uses their units. A result that is
    // one of them, as with id 70, survives through the reference Push added.
    DropItem(right);
    DropItem(left);
    return ok;
}
