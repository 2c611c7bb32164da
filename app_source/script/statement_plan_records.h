// The records a statement plan is made of (see statement_plan.h): what the plan maker writes from a
// statement's tokens and what the plan runner reads on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/operators.h"

class CProject;

namespace statement_plan {

// A reference or a value that serves as the base of one.
struct Template {
    enum Kind : uint8_t {
        kName,        // a name, bound on every run (site)
        kGlobalName,  // a global variable of the this-object's project
        kProperty,    // a member of the base
        kItem,        // an item of the base, by the key evaluated while binding
        kThis,        // the this-object (a value)
        kSlotValue,   // a value found while binding: root, parent, a class (a value)
        kLiteral,     // a literal token (a value)
    };
    explicit Template(Kind k) : kind(k) {}
    Kind kind;
    int32_t site = -1;
    int32_t base = -1;
    int32_t key = -1;
    int32_t slot = -1;
    CUnit* token = nullptr;
    const char* name = nullptr;
    bool pseudoName = false;  // a member name that may be a pseudo-property

    // For a member read or written by name: the object (by serial) known to have no static variable of
    // that name while nothing changed what names mean, and the index its property of that name had.
    uint32_t noStaticEpoch = 0;
    uint64_t noStaticSerial = 0;
    CProject* noStaticProject = nullptr;
    uint64_t indexSerial = 0;
    int32_t index = -1;
    const char* indexName = nullptr;
};

// What a name means for one run.
struct Binding {
    enum Kind : uint8_t { kLocal, kProperty, kGlobal, kStatic, kValue };
    Kind kind = kValue;
    int32_t slot = 0;
    CUnit* unit = nullptr;
};

// A name as the binder looks it up, with what the lookups that need the this-object found last.
struct Site {
    const char* name;
    const char* interned;
    bool memberFollows;
    uint32_t epoch = 0;
    uint64_t serial = 0;
    CProject* project = nullptr;
    ThisObjectScope scope = ThisObjectScope::kNone;  // what the lookups through the this-object found
    CUnit* localClass = nullptr;
    // The whole binding found last, for that this-object and script, a frame of that shape and no
    // with statement running; it holds again while the lookups above hold.
    bool hasLast = false;
    Binding last;
    uint32_t lastShape = 0;
    CUnit* lastThis = nullptr;
    CActionScript* lastScript = nullptr;
};

struct NumberView {
    double number;      // as a number
    int32_t integer;    // as an integer, for Integer and Unsigned
    bool integral;      // an Integer or Unsigned value
    bool reference;     // named by a reference (which never counts as an integer type)
    bool isUnsigned = false;  // an Unsigned value: multiplied and subtracted as a number
};

[[gnu::always_inline]] inline bool ViewOf(const ScriptItem& item, NumberView& view) {
    if (item.kind == ScriptItem::kNumber) [[likely]] {
        view = {item.number, 0, false, false};
        return true;
    }
    switch (item.kind) {
        case ScriptItem::kNumber:
            view = {item.number, 0, false, false};
            return true;
        case ScriptItem::kInteger:
            view = {static_cast<double>(item.integer), item.integer, true, false};
            return true;
        case ScriptItem::kUnsigned:
            view = {static_cast<double>(item.unsignedValue), static_cast<int32_t>(item.unsignedValue), true, false, true};
            return true;
        case ScriptItem::kBoolean:
            view = {item.boolean ? 1.0 : 0.0, 0, false, false};
            return true;
        default:
            return false;
    }
}

// An operand of an operator on two leaves as kept bindings find it, when it is a local variable (its
// index in the frame) or a literal number (local -1): read straight from the frame while the
// bindings are kept.
struct QuickOperand {
    int32_t local = -1;
    NumberView literal{};
};

struct Call {
    // The function property the call found last: on the object with that serial, at that index.
    uint64_t foundSerial = 0;
    int32_t foundIndex = -1;
    const char* foundName = nullptr;
    CUnit* foundFunction = nullptr;
    enum Kind : uint8_t {
        kOnValue,  // a method of the value before it
        kByName,   // a function by name, on the with-object or the this-object
        kBuiltin,  // a built-in function
    };
    Kind kind;
    bool asBase = false;  // its value is the base of the call after it: taken as it is
    bool leafArguments = false;  // every argument is a leaf, pushed without evaluating anything
    int32_t code = -1;    // its arguments
    int32_t builtin = -1;
    const char* name = nullptr;
    const char* interned = nullptr;
};

// A value pushed without any effect: a literal, the this-object, a value found while binding, or a
// reference.
struct Leaf {
    uint8_t kind = 0;  // a Node kind: kLiteral, kThis, kSlotValue or kReference
    bool numeric = false;  // a literal plain number, with its view
    int32_t index = 0;
    ScriptItem literal;
    NumberView view{};
};

struct Node {
    enum Kind : uint8_t {
        kLiteral, kThis, kSlotValue, kReference,  // the leaves
        kOperator, kCall, kClass,
        kOperatorOnLeaves,  // a two-operand operator on the two leaves it holds
        kOperatorOnLeaf,    // a two-operand operator on the value below and the leaf it holds
        kUnaryOnLeaf,       // a one-operand operator on the leaf it holds
    };
    Kind kind;
    uint8_t wanted = 0;
    uint8_t numeric = 0;  // an operator that ApplyNumeric may apply
    uint8_t assigns = 0;  // "=", "+=", "-=", "*=" or "/=", which may store a plain number in place
    int32_t index = 0;
    ScriptItem literal;
    CUnit* token = nullptr;
    Leaf left;
    Leaf right;
    // An operator on two leaves that are both quick operands under the kept bindings (kept in them).
    bool quickOperands = false;
    QuickOperand quickLeft, quickRight;

    bool IsLeaf() const { return kind <= kReference; }
    Leaf AsLeaf() const {
        Leaf leaf;
        leaf.kind = kind;
        leaf.index = index;
        leaf.literal = literal;
        leaf.numeric = kind == kLiteral && ViewOf(literal, leaf.view);
        return leaf;
    }
};

// What binding does on every run, in the binder's order.
struct Action {
    enum Kind : uint8_t {
        kSite,           // bind a name
        kDeclareLocal,   // add a local variable to the frame
        kDeclareProperty,// declare a script property of the this-object
        kCheckArrayBase, // the value before "[" must be an object
        kKey,            // evaluate an index
        kCallBase,       // the object a function call by name goes to
        kPrototype,      // a class named for its members
        kRoot,
        kParent,
    };
    explicit Action(Kind k) : kind(k) {}
    Kind kind;
    int32_t index = -1;  // site, template, call or slot
    int32_t code = -1;   // kKey
    CUnit* token = nullptr;
    const char* name = nullptr;
};

}  // namespace statement_plan

// The plan of one statement (or of the part of it from `start`), made once and run many times.
struct CStatementPlan {
    CCollectionUnit* statement = nullptr;  // held
    int32_t start = 0;
    int32_t frameKind = 0;
    bool usable = false;
    std::vector<statement_plan::Action> actions;
    std::vector<std::vector<statement_plan::Node>> codes;  // code 0 is the statement's own expression
    std::vector<statement_plan::Template> templates;
    std::vector<statement_plan::Call> calls;
    std::vector<statement_plan::Site> sites;
    int32_t keyCount = 0;
    int32_t slotCount = 0;
    int32_t maxCode = 0;
    size_t scratchBytes = 0;  // what one run needs besides its stack (ScratchBytes)

    // A plan that binds only names and call bases keeps the bindings of a run, with what they were
    // found under: the same this-object, project, script and frame shape, while nothing changed what
    // a name can mean (g_nameScopeEpoch) and no with statement runs, bind the same way.
    bool keepsBindings = false;
    // A plan of one operator on leaves, one leaf, or one operator on a leaf, which a run with the kept
    // bindings carries out without the evaluation machinery where its operands are plain numbers.
    enum Quick : uint8_t { kQuickNone, kQuickOperatorOnLeaves, kQuickUnaryOnLeaf, kQuickLeaf };
    Quick quick = kQuickNone;
    bool kept = false;
    uint32_t keptEpoch = 0;
    CUnit* keptThis = nullptr;
    uint64_t keptSerial = 0;
    CProject* keptProject = nullptr;
    CActionScript* keptScript = nullptr;
    uint32_t keptShape = 0;
    int32_t keptUsers = 0;  // runs reading the kept bindings, which are then not replaced
    std::vector<statement_plan::Binding> keptBindings;
    std::vector<CUnit*> keptCallBases;
};

namespace statement_plan {

// Bytes of scratch one run of the plan needs besides its stack: the bindings, index values, values
// found while binding and call bases of that run.
inline size_t ScratchBytes(const CStatementPlan& plan) {
    return sizeof(Binding) * plan.sites.size() + sizeof(ScriptItem) * plan.keyCount +
           sizeof(CUnit*) * plan.slotCount + sizeof(CUnit*) * plan.calls.size() + plan.keyCount + 16;
}

// The plan of the statement's tokens from `start` in the frame kind (the statement held by the plan);
// null when a plan cannot cover them.
StatementPlanPtr MakePlan(CCollectionUnit* statement, int32_t start, int32_t frameKind, bool statementUse);

}  // namespace statement_plan
