// The meaning of every script operator, on a stack of items: numbers kept as plain numbers, units,
// and references that the stack's owner resolves and assigns through. Both the evaluator of bound
// expressions and compiled statements run their operators here, so an operator means the same
// whichever way its statement runs.
#pragma once

#include <cstdint>

#include "core/text_string.h"
#include "object/unit.h"

class CScriptContext;

struct ScriptItem {
    enum Kind : uint8_t {
        kNumber,     // a Number's value
        kInteger,    // an Integer's value
        kUnsigned,   // an Unsigned's value
        kBoolean,    // a Boolean's value
        kUnit,       // any other value (held by the stack while it is on it)
        kReference,  // a reference, known to the stack's owner by `reference` or `index`
    };
    Kind kind = kUnit;
    union {
        double number;
        int32_t integer;
        uint32_t unsignedValue;
        bool boolean;
        CUnit* unit;
        void* reference;
        int32_t index;
    };

    ScriptItem() : number(0) {}
    static ScriptItem Number(double v) {
        ScriptItem item;
        item.kind = kNumber;
        item.number = v;
        return item;
    }
    static ScriptItem Integer(int32_t v) {
        ScriptItem item;
        item.kind = kInteger;
        item.integer = v;
        return item;
    }
    static ScriptItem Boolean(bool v) {
        ScriptItem item;
        item.kind = kBoolean;
        item.boolean = v;
        return item;
    }
    static ScriptItem Unit(CUnit* u) {
        ScriptItem item;
        item.kind = kUnit;
        item.unit = u;
        return item;
    }
    bool IsScalar() const { return kind <= kBoolean; }
    bool IsReference() const { return kind == kReference; }
};

// What operators need of the references on a stack.
class ScriptReferences {
public:
    explicit ScriptReferences(CScriptContext* context) : ctx(context) {}
    virtual ~ScriptReferences() = default;
    // The value the reference names now; never null (null is the shared null unit). A value nobody
    // holds is on the deferred-release list.
    virtual CUnit* Resolve(const ScriptItem& reference) = 0;
    // Stores the value through the reference.
    virtual void Assign(const ScriptItem& reference, CUnit* value) = 0;
    // The plain number a reference names when reading it has no effect and it holds one (a Number,
    // Integer, Unsigned or Boolean); false when it has to be resolved.
    virtual bool PlainValue(const ScriptItem&, ScriptItem&) { return false; }
    // Stores a plain number by changing the value of the unit the reference's variable holds, where
    // that is what storing a unit would come to (the variable alone holds a unit of that kind and
    // takes any value); false when a unit must be stored.
    virtual bool AssignInPlace(const ScriptItem&, const ScriptItem&) { return false; }
    // The same for any reference, where storing a unit holding the value would only change the
    // stored unit in place (or nothing): held, the unit would be one somebody else holds (an
    // assignment), else one nobody holds (an increment).
    virtual bool StoreInPlace(const ScriptItem& reference, const ScriptItem& value, bool) {
        return AssignInPlace(reference, value);
    }

    CScriptContext* ctx;
};

// An evaluation stack. A unit item holds one reference on its unit while it is on the stack; Pop
// hands that reference to the caller, who gives it back with Drop.
class ScriptItemStack {
public:
    ScriptItemStack(ScriptItem* storage, int32_t capacity) : items_(storage), capacity_(capacity) {}
    ~ScriptItemStack() {
        if (count_ > 0) Clear();
    }
    ScriptItemStack(const ScriptItemStack&) = delete;
    ScriptItemStack& operator=(const ScriptItemStack&) = delete;

    int32_t Count() const { return count_; }
    ScriptItem& At(int32_t i) { return items_[i]; }
    ScriptItem& Top() { return items_[count_ - 1]; }
    void Push(const ScriptItem& item) {
        if (count_ >= capacity_) Overflow();
        if (item.kind == kUnitKind) AddReference(item.unit);
        items_[count_++] = item;
    }
    ScriptItem Pop() { return items_[--count_]; }
    // Removes the item at i, keeping the order of the rest; the caller takes its reference.
    ScriptItem TakeAt(int32_t i);
    void Clear();

private:
    static constexpr ScriptItem::Kind kUnitKind = ScriptItem::kUnit;
    [[noreturn]] static void Overflow();
    ScriptItem* items_;
    int32_t capacity_;
    int32_t count_ = 0;
};

// Gives back the reference a popped unit item held.
void DropItem(const ScriptItem& item);

// The number of operands the operator takes (1 or 2), -1 for an operator that is not implemented.
int32_t ScriptOperandCount(int32_t id);
// Applies the operator to the stack: pops its operands, pushes its result when there is one. False
// only for an operator it does not implement. With fewer operands than it needs it does nothing.
bool ApplyScriptOperator(int32_t id, bool resultWanted, ScriptItemStack& stack, ScriptReferences& references);

// Conversions as the units make them; a reference converts through its current value.
double ItemNumber(const ScriptItem& item, ScriptReferences& references);
bool ItemBoolean(const ScriptItem& item, ScriptReferences& references);
int32_t ItemInteger(const ScriptItem& item, ScriptReferences& references);
// The value as a unit: a reference resolved, a plain number made into a new unit nobody holds yet.
CUnit* ItemValue(const ScriptItem& item, ScriptReferences& references);
// A new unit holding a plain number (count 0).
CUnit* BoxScalar(const ScriptItem& item);
// A plain number for a Number, Integer, Unsigned or Boolean unit nobody holds, which goes back to its
// pool; any other unit as a unit item.
ScriptItem UnboxFresh(CUnit* unit);
// The value of a Number, Integer, Unsigned or Boolean unit as a plain number (the unit is left as it
// is); any other unit as a unit item.
ScriptItem UnboxSimple(CUnit* unit);

// A number taken as a 32-bit integer: truncated toward zero and wrapped modulo 2^32.
int32_t WrapToInt32(double x);
