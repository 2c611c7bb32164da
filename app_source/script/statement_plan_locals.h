// What a plan run reads and writes directly: plain numbers of literals, of local variables and of
// plain objects' plain properties, without any effect a general read or write could have. Only the
// plan runner includes this, and everything here is local to it, so that the compiler inlines these
// functions into the runner as freely as the runner's own.
#pragma once

#include <cmath>
#include <typeinfo>

#include "object/object.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "script/script_report.h"
#include "script/statement_plan_records.h"
#include "script/variables.h"
#include "values/value_units.h"

namespace statement_plan {
namespace {

// What an operand of an arithmetic operator reads as.
[[gnu::always_inline]] inline bool ViewOfUnit(CUnit* unit, NumberView& view) {
    switch (unit->unitKind) {
        case CUnit::kUnitKindNumber: view = {static_cast<CNumberUnit*>(unit)->value, 0, false, true}; return true;
        case CUnit::kUnitKindInteger: {
            int32_t v = static_cast<CIntegerUnit*>(unit)->value;
            view = {static_cast<double>(v), v, true, true};
            return true;
        }
        case CUnit::kUnitKindUnsigned: {
            uint32_t v = static_cast<CUnsignedUnit*>(unit)->value;
            view = {static_cast<double>(v), static_cast<int32_t>(v), true, true, true};
            return true;
        }
        case CUnit::kUnitKindBoolean:
            view = {static_cast<CBooleanUnit*>(unit)->value ? 1.0 : 0.0, 0, false, true};
            return true;
        default: return false;
    }
}

// The numbers an arithmetic or comparison operator makes of two operands, with its messages.
[[gnu::always_inline]] inline bool NumericResult(int32_t id, const NumberView& a, const NumberView& b,
                                                 ScriptItem& result, CScriptContext* ctx) {
    switch (id) {
        case 3: case 7:
            if (a.integral && b.integral && !a.reference && !b.reference && !a.isUnsigned && !b.isUnsigned) {
                uint32_t x = static_cast<uint32_t>(a.integer);
                uint32_t y = static_cast<uint32_t>(b.integer);
                result = ScriptItem::Integer(static_cast<int32_t>(id == 3 ? x * y : x - y));
            } else {
                result = ScriptItem::Number(id == 3 ? a.number * b.number : a.number - b.number);
            }
            return true;
        case 6:
            if (a.integral && b.integral)
                result = ScriptItem::Integer(
                    static_cast<int32_t>(static_cast<uint32_t>(a.integer) + static_cast<uint32_t>(b.integer)));
            else
                result = ScriptItem::Number(a.number + b.number);
            return true;
        case 4:
            if (b.number != 0) {
                result = ScriptItem::Number(a.number / b.number);
            } else {
                ScriptError("Divide by zero", ctx);
                result = ScriptItem::Number(0);
            }
            return true;
        case 5: result = ScriptItem::Number(std::fmod(a.number, b.number)); return true;
        case 11: result = ScriptItem::Boolean(a.number < b.number); return true;
        case 12: result = ScriptItem::Boolean(a.number > b.number); return true;
        case 13: result = ScriptItem::Boolean(a.number <= b.number); return true;
        case 14: result = ScriptItem::Boolean(a.number >= b.number); return true;
        default: return false;
    }
}

// The number a quick operand stands for: a literal, or the plain number of a local variable.
[[gnu::always_inline]] inline bool QuickOperandView(const QuickOperand& operand, CLocalFrame* frame,
                                                    NumberView& view) {
    if (operand.local < 0) {
        view = operand.literal;
        return true;
    }
    const CLocalSlot& slot = frame->slots[operand.local];
    if (slot.value) return ViewOfUnit(slot.value, view);
    if (!ViewOf(slot.plain, view)) return false;
    view.reference = true;
    return true;
}

// The local variables a plan's references name, with the bindings of one run: what reads and
// writes them directly, without any effect a general read or write could have.
struct Locals {
    CStatementPlan& plan;
    const Binding* bindings;
    CActionScript* script;
    CUnit* thisObject;
    CUnit* const* slots;  // the run's values found while binding (null when the plan has none)
    CScriptContext* ctx;

    // The slot of the local variable a reference names, 0 when it names none.
    [[gnu::always_inline]] int32_t SlotOf(int32_t reference) const {
        const Template& t = plan.templates[reference];
        if (t.kind != Template::kName) return 0;
        const Binding& b = bindings[t.site];
        return b.kind == Binding::kLocal ? b.slot : 0;
    }
    // Its index in the current frame, -1 when it names none there.
    [[gnu::always_inline]] int32_t IndexOf(int32_t reference) const {
        int32_t slot = SlotOf(reference);
        CLocalFrame* frame = script->currentFrame;
        return slot > 0 && frame && slot <= frame->Count() ? slot - 1 : -1;
    }
    [[gnu::always_inline]] bool View(int32_t reference, NumberView& view) const {
        int32_t i = IndexOf(reference);
        if (i < 0) return false;
        CLocalFrame* frame = script->currentFrame;
        CUnit* unit = frame->slots[i].value;
        if (unit) return ViewOfUnit(unit, view);
        if (!ViewOf(frame->slots[i].plain, view)) return false;
        view.reference = true;
        return true;
    }
    [[gnu::always_inline]] bool LeafView(const Leaf& leaf, NumberView& view) const {
        if (leaf.kind == Node::kLiteral) {
            view = leaf.view;
            return leaf.numeric;
        }
        return leaf.kind == Node::kReference && View(leaf.index, view);
    }
    [[gnu::always_inline]] bool ItemView(const ScriptItem& item, NumberView& view) const {
        if (ViewOf(item, view)) return true;
        return item.IsReference() && View(item.index, view);
    }
    // The plain number a local variable holds, as a Number, Integer, Unsigned or Boolean.
    [[gnu::always_inline]] bool LocalScalar(int32_t reference, ScriptItem& scalar) const {
        int32_t i = IndexOf(reference);
        if (i < 0) return false;
        CLocalFrame* frame = script->currentFrame;
        CUnit* unit = frame->slots[i].value;
        scalar = unit ? UnboxSimple(unit) : frame->slots[i].plain;
        return scalar.IsScalar();
    }
    // The plain number an item stands for: itself, or a local variable's Number, Integer, Unsigned or
    // Boolean.
    [[gnu::always_inline]] bool Scalar(const ScriptItem& item, ScriptItem& scalar) const {
        if (item.IsScalar()) {
            scalar = item;
            return true;
        }
        return item.IsReference() && LocalScalar(item.index, scalar);
    }
    [[gnu::always_inline]] bool LeafScalar(const Leaf& leaf, ScriptItem& scalar) const {
        if (leaf.kind == Node::kLiteral) {
            scalar = leaf.literal;
            return scalar.IsScalar();
        }
        return leaf.kind == Node::kReference && LocalScalar(leaf.index, scalar);
    }
    // Whether a store of a plain number of that kind into the local variable only changes the number
    // it holds: an untyped variable holding a plain number, or alone holding a unit of that kind.
    [[gnu::always_inline]] bool TakesInPlace(int32_t i, ScriptItem::Kind kind) const {
        CLocalFrame* frame = script->currentFrame;
        if (frame->slots[i].typeId != -1) return false;
        CUnit* stored = frame->slots[i].value;
        if (!stored) return true;
        if (stored->refCount != 1) return false;
        switch (kind) {
            case ScriptItem::kNumber: return stored->unitKind == CUnit::kUnitKindNumber;
            case ScriptItem::kInteger: return stored->unitKind == CUnit::kUnitKindInteger;
            case ScriptItem::kUnsigned: return stored->unitKind == CUnit::kUnitKindUnsigned;
            case ScriptItem::kBoolean: return stored->unitKind == CUnit::kUnitKindBoolean;
            default: return false;
        }
    }
    [[gnu::always_inline]] void Put(int32_t i, const ScriptItem& value) const {
        CLocalFrame* frame = script->currentFrame;
        CUnit* stored = frame->slots[i].value;
        if (!stored) {
            frame->slots[i].plain = value;
            return;
        }
        switch (value.kind) {
            case ScriptItem::kNumber: static_cast<CNumberUnit*>(stored)->value = value.number; break;
            case ScriptItem::kInteger: static_cast<CIntegerUnit*>(stored)->value = value.integer; break;
            case ScriptItem::kUnsigned: static_cast<CUnsignedUnit*>(stored)->value = value.unsignedValue; break;
            default: static_cast<CBooleanUnit*>(stored)->value = value.boolean ? 1 : 0; break;
        }
    }
    // Stores a plain number into the local variable where that only changes the number it holds;
    // false (nothing done) when a store would have to replace a unit.
    [[gnu::always_inline]] bool StoreInPlace(int32_t reference, const ScriptItem& value) const {
        if (!value.IsScalar()) return false;
        int32_t i = IndexOf(reference);
        if (i < 0 || !TakesInPlace(i, value.kind)) return false;
        Put(i, value);
        return true;
    }
    // "=" or a compound assignment ("+=", "-=", "*=", "/=") of a plain number to a local variable
    // that takes the result in place; false (nothing done) otherwise.
    [[gnu::always_inline]] bool AssignScalar(int32_t id, int32_t reference, const ScriptItem& value,
                                             CScriptContext* ctx) const {
        if (id == 40) return StoreInPlace(reference, value);
        // A compound assignment on a local number makes a Number of the operation.
        int32_t i = IndexOf(reference);
        NumberView a, b;
        if (i < 0 || !TakesInPlace(i, ScriptItem::kNumber) || !View(reference, a) || !ViewOf(value, b)) return false;
        double result;
        switch (id) {
            case 41: result = a.number + b.number; break;
            case 42: result = a.number - b.number; break;
            case 43: result = a.number * b.number; break;
            default:
                if (b.number != 0) {
                    result = a.number / b.number;
                } else {
                    ScriptError("Divide by zero", ctx);
                    result = 0;
                }
                break;
        }
        Put(i, ScriptItem::Number(result));
        return true;
    }
    // "++" or "--" (postfix 1, 2, prefix 21, 22) on a local variable that takes the new Number in
    // place; `old` is its number before. False (nothing done) otherwise.
    [[gnu::always_inline]] bool Count(int32_t id, int32_t reference, double& old) const {
        NumberView view;
        int32_t i = IndexOf(reference);
        if (i < 0 || !TakesInPlace(i, ScriptItem::kNumber) || !View(reference, view)) return false;
        old = view.number;
        Put(i, ScriptItem::Number((id == 1 || id == 21) ? old + 1 : old - 1));
        return true;
    }

    // GetStaticVariable(target, name, false) with the template's memory of objects without one.
    CUnit* StaticMember(CUnit* target, Template& t) const {
        if (target->unitKind != CUnit::kUnitKindObject) return nullptr;
        CObject* object = static_cast<CObject*>(target);
        if (t.noStaticSerial == object->serial && t.noStaticEpoch == g_nameScopeEpoch &&
            t.noStaticProject == ctx->project)
            return nullptr;
        CUnit* found = GetStaticVariable(target, t.name, false, ctx);
        if (!found) {
            // Looking may have made the project's store, which changes the epoch: the new one is kept.
            t.noStaticEpoch = g_nameScopeEpoch;
            t.noStaticSerial = object->serial;
            t.noStaticProject = ctx->project;
        }
        return found;
    }
    // The index of the property named by the template on a plain object, -1 when it has none.
    static int32_t MemberIndex(CObject* object, Template& t) {
        int32_t index = t.index;
        if (object->serial == t.indexSerial && index >= 0 && index < object->PropertyCount() &&
            object->PropertyName(index) == t.indexName)
            return index;
        index = object->FindProperty(t.name);
        if (index >= 0) {
            t.indexSerial = object->serial;
            t.index = index;
            t.indexName = object->PropertyName(index);
        }
        return index;
    }
    // An object of class CObject itself, whose reads and writes by name are the base class's.
    static bool IsPlainObject(CUnit* unit) { return typeid(*unit) == typeid(CObject); }
    // The base a member template stands on, when finding it has no effect: null when it has one (a
    // getter could run) or is null.
    CUnit* QuietBase(const Template& t) const {
        CUnit* base = nullptr;
        if (t.kind == Template::kName) {
            const Binding& b = bindings[t.site];
            if (b.kind != Binding::kProperty) return nullptr;
            base = b.unit;
        } else if (t.kind == Template::kProperty) {
            const Template& from = plan.templates[t.base];
            switch (from.kind) {
                case Template::kThis: base = thisObject; break;
                case Template::kSlotValue: base = slots ? slots[from.slot] : nullptr; break;
                case Template::kName: {
                    const Binding& b = bindings[from.site];
                    if (b.kind == Binding::kValue)
                        base = b.unit;
                    else if (b.kind == Binding::kLocal)
                        base = script->GetLocal(b.slot);
                    else
                        return nullptr;
                    break;
                }
                default: return nullptr;
            }
        } else {
            return nullptr;
        }
        return base == GetNullUnit() ? nullptr : base;
    }
    // A plain object and the index of its plain property a reference names, found without any effect.
    CObject* QuietMember(int32_t reference, int32_t& index) const {
        Template& t = plan.templates[reference];
        if ((t.kind != Template::kName && t.kind != Template::kProperty) || t.pseudoName) return nullptr;
        CUnit* target = QuietBase(t);
        if (!target || !IsPlainObject(target) || StaticMember(target, t)) return nullptr;
        CObject* object = static_cast<CObject*>(target);
        index = MemberIndex(object, t);
        return index >= 0 ? object : nullptr;
    }
    // What a reference to a plain object's plain property reads as, when reading it has no effect.
    [[gnu::noinline]] bool MemberView(int32_t reference, NumberView& view) const {
        int32_t index;
        CObject* object = QuietMember(reference, index);
        if (!object || (object->PropertyFlags(index) & kPropAccessor)) return false;
        return ViewOfUnit(object->PropertyValue(index), view);
    }
    // A plain object's plain property alone holding a unit of the value's kind takes the value into
    // that unit, with the notifications a store makes; false (nothing done) otherwise.
    bool StoreMemberInPlace(int32_t reference, const ScriptItem& value, bool held) const {
        if (!value.IsScalar()) return false;
        int32_t index;
        CObject* object = QuietMember(reference, index);
        if (!object) return false;
        int32_t typeId;
        double number;
        switch (value.kind) {
            case ScriptItem::kNumber: typeId = kTypeNumber; number = value.number; break;
            case ScriptItem::kInteger: typeId = kTypeInteger; number = value.integer; break;
            case ScriptItem::kUnsigned: typeId = kTypeUnsigned; number = value.unsignedValue; break;
            default: typeId = kTypeBoolean; number = value.boolean ? 1 : 0; break;
        }
        return object->StoreSimpleInPlace(index, typeId, number, held, 0x114000);
    }
    // A leaf or item as a number: a literal, a local variable or a plain object's property.
    [[gnu::always_inline]] bool AnyLeafView(const Leaf& leaf, NumberView& view) const {
        return LeafView(leaf, view) || (leaf.kind == Node::kReference && MemberView(leaf.index, view));
    }
    // An arithmetic or comparison operator on two leaves, made directly when both are numbers; with
    // the kept bindings in use (kept), quick operands are read straight from the frame.
    [[gnu::always_inline]] bool NumericOnLeaves(const Node& node, bool kept, ScriptItem& result) const {
        NumberView a, b;
        if (kept && node.quickOperands) {
            CLocalFrame* frame = script->currentFrame;
            return QuickOperandView(node.quickLeft, frame, a) && QuickOperandView(node.quickRight, frame, b) &&
                   NumericResult(node.index, a, b, result, ctx);
        }
        return AnyLeafView(node.left, a) && AnyLeafView(node.right, b) && NumericResult(node.index, a, b, result, ctx);
    }
    [[gnu::always_inline]] bool AnyItemView(const ScriptItem& item, NumberView& view) const {
        return ItemView(item, view) || (item.IsReference() && MemberView(item.index, view));
    }
    // The plain number a plain object's plain property holds.
    [[gnu::noinline]] bool MemberScalar(int32_t reference, ScriptItem& scalar) const {
        int32_t index;
        CObject* object = QuietMember(reference, index);
        if (!object || (object->PropertyFlags(index) & kPropAccessor)) return false;
        scalar = UnboxSimple(object->PropertyValue(index));
        return scalar.IsScalar();
    }
    [[gnu::always_inline]] bool AnyLeafScalar(const Leaf& leaf, ScriptItem& scalar) const {
        return LeafScalar(leaf, scalar) || (leaf.kind == Node::kReference && MemberScalar(leaf.index, scalar));
    }
    // "=", "+=", "-=" or "*=" of a plain number to a plain object's property that takes the result in
    // place; false (nothing done) otherwise.
    bool AssignMemberScalar(int32_t id, int32_t reference, const ScriptItem& value) const {
        if (id == 40) return StoreMemberInPlace(reference, value, true);
        NumberView a, b;
        if ((id != 41 && id != 42 && id != 43) || !MemberView(reference, a) || !ViewOf(value, b)) return false;
        double result = id == 41 ? a.number + b.number : id == 42 ? a.number - b.number : a.number * b.number;
        return StoreMemberInPlace(reference, ScriptItem::Number(result), true);
    }
    // An assignment of a plain number to a local variable or a plain object's property that takes the
    // result in place; false (nothing done) otherwise.
    [[gnu::always_inline]] bool AnyAssignScalar(int32_t id, int32_t reference, const ScriptItem& value) const {
        if (SlotOf(reference) > 0) return AssignScalar(id, reference, value, ctx);
        return AssignMemberScalar(id, reference, value);
    }
    // "++" or "--" on a local variable or a plain object's property that takes the new Number in place.
    bool AnyCount(int32_t id, int32_t reference, double& old) const {
        if (SlotOf(reference) > 0) return Count(id, reference, old);
        NumberView view;
        if (!MemberView(reference, view)) return false;
        old = view.number;
        return StoreMemberInPlace(reference, ScriptItem::Number((id == 1 || id == 21) ? old + 1 : old - 1), false);
    }
};

// The kept bindings when they hold for this run, else null.
[[gnu::always_inline]] inline const Binding* HeldBindings(CStatementPlan& plan, CActionScript* script,
                                                          CUnit* thisObject, CScriptContext* ctx) {
    if (!plan.kept || plan.keptThis != thisObject || plan.keptEpoch != g_nameScopeEpoch || plan.keptScript != script ||
        plan.keptProject != ctx->project)
        return nullptr;
    CLocalFrame* frame = script->currentFrame;
    if (!frame || frame->shape != plan.keptShape || script->withObjectCount != 0 ||
        (frame->scopeObject && frame->scopeObject != thisObject))
        return nullptr;
    // Only objects carry the object kind: another unit at a kept object's address is no match.
    uint64_t serial =
        thisObject && thisObject->unitKind == CUnit::kUnitKindObject ? static_cast<CObject*>(thisObject)->serial : 0;
    return serial == plan.keptSerial ? plan.keptBindings.data() : nullptr;
}

}  // namespace
}  // namespace statement_plan
