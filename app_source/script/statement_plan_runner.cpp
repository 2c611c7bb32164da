// The plan runner: binds again what can change from run to run, in the binder's order, and evaluates
// the plan's codes with plain numbers kept off the unit pools.
#include <alloca.h>

#include <cstring>
#include <typeinfo>

#include <vector>

#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "script/bind_rules.h"
#include "script/function_call.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_class.h"
#include "script/script_report.h"
#include "script/statement_plan.h"
#include "script/statement_plan_locals.h"
#include "script/statement_plan_records.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "values/value_units.h"

using namespace statement_plan;

namespace {

// The null unit is recognised by its address throughout the runner, so a value can be "no value"
// in two ways: a C++ null pointer or this unit. Code that takes a base tests for both, and
// ResolveTemplate turns the pointer form into this one before returning.
CUnit* Null() { return GetNullUnit(); }

// A unit nobody holds lives until the statement ends, as resolved values do.
CUnit* KeepForStatement(CUnit* unit) {
    // A count of zero means no variable, property or item holds the unit, such as the result of an
    // accessor. Putting it on the deferred list lets callers use the pointer for the rest of the
    // statement without taking a reference themselves. A unit with a holder is left to that
    // holder.
    if (unit->refCount == 0) DeferRelease(unit);
    return unit;
}

// One run of one plan. Bind fills the bindings, index values, slots and call bases, and Evaluate
// then walks a code's nodes over a value stack that the caller supplies. As a ScriptReferences it
// is also handed to the operator core, which reads and stores variables through the overrides
// here. References on the stack are template numbers, so they mean something only while this run
// and its bindings exist.
class PlanRun : public ScriptReferences {
public:
    // The scratch memory comes from the caller, because memory from alloca ends with the function
    // that asked for it and would be gone once this constructor returned. It has to be at least
    // ScratchBytes long and stay valid until the destructor has run.
    PlanRun(CStatementPlan& plan, CActionScript* script, CUnit* thisObject, CScriptContext* ctx, void* scratch)
        : ScriptReferences(ctx), plan_(plan), script_(script), this_(thisObject) {
        // Kept apart from this_ because a this-object may be a unit that is not an object. The
        // serial and the project-dependent lookups exist just for objects, so code that needs them
        // tests this pointer and the rest uses this_.
        thisAsObject_ = thisObject && thisObject->unitKind == CUnit::kUnitKindObject ? static_cast<CObject*>(thisObject)
                                                                                      : nullptr;
        // The block is cut up in the order ScratchBytes adds its parts: bindings, index values,
        // slots, call bases, then the flags. With 3 sites and a 16-byte Binding, the index values
        // start at byte 48. The one-byte flags come last so that they cannot push the wider
        // entries off their alignment. A new array has to be added in both places.
        char* p = static_cast<char*>(scratch);
        bindings_ = reinterpret_cast<Binding*>(p);
        p += sizeof(Binding) * plan.sites.size();
        keys_ = reinterpret_cast<ScriptItem*>(p);
        p += sizeof(ScriptItem) * plan.keyCount;
        slots_ = reinterpret_cast<CUnit**>(p);
        p += sizeof(CUnit*) * plan.slotCount;
        callBases_ = reinterpret_cast<CUnit**>(p);
        p += sizeof(CUnit*) * plan.calls.size();
        keyPresent_ = reinterpret_cast<bool*>(p);
        // The scratch is raw memory, so these flags have to be cleared before anything can fail:
        // the destructor reads them to decide which index values to drop. The other arrays stay
        // unset until binding writes them.
        for (int32_t i = 0; i < plan_.keyCount; ++i) keyPresent_[i] = false;
        // Both pointers are set here because the member initializer of locals_ runs before this
        // body, when the arrays have not been placed yet.
        locals_.bindings = bindings_;
        locals_.slots = slots_;
    }
    ~PlanRun() override {
        // An index value may hold a reference to a unit, which goes back here. When binding stops
        // halfway, the flags limit this to the keys that were really stored.
        for (int32_t i = 0; i < plan_.keyCount; ++i)
            if (keyPresent_[i]) DropItem(keys_[i]);
        // Pairs with the increment in UseKeptBindings, also when Bind failed after taking the kept
        // bindings. A count left too high would stop the plan from replacing its kept bindings
        // from then on.
        if (usesKept_) --plan_.keptUsers;
    }

    // Has to succeed before Evaluate(0, ...) is called. It reuses the bindings kept by an earlier
    // run where they still hold, and otherwise works them out through BindAll.
    bool Bind();
    bool BindAll();
    // Applies an arithmetic or comparison operator when both operands are numbers that can be read
    // without any effect; false when the operator core has to apply it.
    bool ApplyNumeric(int32_t id, ScriptItemStack& stack);
    ScriptItem LeafItem(const Leaf& leaf);
    // Evaluates a code onto the stack; false after an operator it does not implement or a failure.
    bool Evaluate(int32_t code, ScriptItemStack& stack, bool resultWanted);
    // "v = v + x" for a local variable or plain property v that alone holds a text: x's text is appended to that text
    // in place, as "v += x" does, which is all the assignment would come to (storing an equal text in
    // the variable that holds it changes nothing). The target is taken from the stack and the text
    // pushed when the assignment's value is wanted. False, with nothing done, where the sum has to be
    // made as a new value.
    bool AppendToAssigned(const Node& node, bool wanted, ScriptItemStack& stack);
    // On success the pair (object, index) identifies the storage itself: a null object with a
    // frame slot, or an object with a property index. Two references name the same variable
    // exactly when both parts agree, which AppendToAssigned relies on.
    bool QuietPlace(int32_t reference, CObject*& object, int32_t& index) const;

    CUnit* Resolve(const ScriptItem& reference) override { return ResolveTemplate(reference.index); }
    // Lets the operator core take a local variable's number without a unit being made or resolved
    // for it. On false the core has to go through Resolve.
    bool PlainValue(const ScriptItem& reference, ScriptItem& value) override {
        return Reader().LocalScalar(reference.index, value);
    }
    void Assign(const ScriptItem& reference, CUnit* value) override;
    bool AssignInPlace(const ScriptItem& reference, const ScriptItem& value) override;
    // A local variable is tried first and a member second, and the held flag concerns the member
    // alone. When both refuse, nothing has been stored here and the value has to go through
    // Assign.
    bool StoreInPlace(const ScriptItem& reference, const ScriptItem& value, bool held) override {
        const Locals& reader = Reader();
        return reader.StoreInPlace(reference.index, value) || reader.StoreMemberInPlace(reference.index, value, held);
    }

private:
    CStatementPlan& plan_;
    CActionScript* script_;
    CUnit* this_;
    CObject* thisAsObject_;
    bool usesKept_ = false;
    Binding* bindings_ = nullptr;
    ScriptItem* keys_ = nullptr;
    bool* keyPresent_ = nullptr;
    CUnit** slots_ = nullptr;
    CUnit** callBases_ = nullptr;
    // Members are initialized in the order they are declared, so this has to stay below plan_,
    // script_ and this_, which its initializer reads. The bindings and slots are null here and are
    // filled in by the constructor.
    Locals locals_{plan_, nullptr, script_, this_, nullptr, ctx};

    // Points the run at the arrays in the plan instead of its scratch. The pointer inside locals_
    // has to change together with bindings_, or the fast reads would look at unset scratch memory.
    // slots_ stays on the scratch, since a plan that keeps bindings binds nothing but names and
    // call bases.
    void UseKeptBindings() {
        bindings_ = plan_.keptBindings.data();
        callBases_ = plan_.keptCallBases.data();
        locals_.bindings = bindings_;
        usesKept_ = true;
        ++plan_.keptUsers;
    }
    // Where the operands of each arithmetic or comparison operator on two leaves are under the kept
    // bindings.
    void NoteQuickOperands() {
        // The notes are written into the plan's nodes and describe one set of kept bindings, so
        // they are redone each time that set is replaced. When it was not kept, the flag becomes
        // false on every node, which also clears notes of an earlier set. In "a + 2" with a local
        // a, the left note holds a's frame index and the right one local -1 with the view of 2.
        for (std::vector<Node>& code : plan_.codes) {
            for (Node& node : code) {
                node.quickOperands = plan_.kept && node.kind == Node::kOperatorOnLeaves && node.numeric &&
                                     QuickOperandOf(node.left, node.quickLeft) &&
                                     QuickOperandOf(node.right, node.quickRight);
            }
        }
    }
    // The return value tells whether the note can be used. A text literal fails because it has no
    // number view. The this-object, a slot value, and a reference that is not a local variable
    // fail as well, and one such operand is enough to keep the whole node off the quick path.
    bool QuickOperandOf(const Leaf& leaf, QuickOperand& operand) const {
        if (leaf.kind == Node::kLiteral) {
            operand.local = -1;
            operand.literal = leaf.view;
            return leaf.numeric;
        }
        if (leaf.kind != Node::kReference) return false;
        operand.local = locals_.IndexOf(leaf.index);
        return operand.local >= 0;
    }
    void BindSite(int32_t index);
    void BindSiteAgain(Site& site, Binding& binding);
    CUnit* ResolveTemplate(int32_t index);
    // The value a template stands for as the base of a reference; null for none or null.
    CUnit* ResolveBase(int32_t index);
    const Locals& Reader() const { return locals_; }
    // A static variable hides a property of the same name, so it is asked for first. For a plain
    // object the property is then read at its index, which the template remembers between runs. A
    // name that may be a pseudo-property skips that step, because GetProperty has to decide what
    // it means, and so does any target that is not a plain object.
    CUnit* ResolveMember(CUnit* target, Template& t) {
        const Locals& reader = Reader();
        if (CUnit* found = reader.StaticMember(target, t)) return found;
        if (!t.pseudoName && Locals::IsPlainObject(target)) {
            CObject* object = static_cast<CObject*>(target);
            int32_t index = Locals::MemberIndex(object, t);
            if (index >= 0) return object->GetPropertyAt(index, ctx);
        }
        return target->GetProperty(t.name, ctx);
    }
    // The test for a static variable has to match the one in ResolveMember. If the two differed, a
    // statement could read a name from one place and write it to another.
    void AssignMember(CUnit* target, Template& t, CUnit* value) {
        if (Reader().StaticMember(target, t))
            SetStaticVariable(target, t.name, value, ctx);
        else
            target->SetProperty(t.name, value, 0x114000, ctx);
    }
    // Gives the index value as a unit for calls that take one. A plain number is boxed and `made`
    // is set, and the caller then hands the box to RecycleIfFree, which spares it if the target
    // took hold of it. A key that was a unit from the start stays with keys_.
    CUnit* KeyUnit(int32_t key, bool& made);
    bool RunCall(const Call& call, ScriptItemStack& stack, bool lastOfStatement);
    // Calls the method or function on the target. A script function's plain-number result goes to
    // `plain` when one is given (the result is then null).
    CUnit* CallOn(CUnit* target, const Call& call, ScriptItem* plain, bool& gotPlain);
    // Evaluates a call's arguments and resolves them as arguments are; false when evaluation failed.
    bool Arguments(const Call& call, ScriptItemStack& values);
    bool FillCallRecord(const Call& call, CMethodCall& record);
};

void PlanRun::BindSite(int32_t index) {
    Site& site = plan_.sites[index];
    Binding& binding = bindings_[index];
    CLocalFrame* frame = script_->currentFrame;
    // A function running on another object than its own binds each name afresh: which of the two has
    // it may change.
    bool plain = frame && script_->withObjectCount == 0 && !script_->FunctionScopeObject(this_);
    // This shortcut skips even the search for a local variable, so everything that decides which
    // slot or base is found has to match: this-object, script and frame shape. For an object, its
    // serial, its project and the name epoch have to match too, which are the same conditions
    // BindSiteAgain uses for its own lookups.
    if (plain && site.hasLast && site.lastThis == this_ && site.lastScript == script_ &&
        site.lastShape == frame->shape &&
        (!thisAsObject_ ||
         (site.epoch == g_nameScopeEpoch && site.serial == thisAsObject_->serial && site.project == ctx->project))) {
        binding = site.last;
        return;
    }
    // Kept for the next run unless it came from a with statement or a test that may answer otherwise.
    site.hasLast = false;
    // May renew the site's epoch, serial and project, which the shortcut above compares on the
    // next run. That is why those three are not stored again below with the other conditions.
    BindSiteAgain(site, binding);
    if (!plain) return;
    // A name a member follows means a class only while no property of that name is there: kept only
    // when a plain object has the property, which it keeps.
    if (site.memberFollows && !(binding.kind == Binding::kProperty && binding.unit &&
                                typeid(*binding.unit) == typeid(CObject) && binding.unit->HasProperty(site.name)))
        return;
    site.hasLast = true;
    site.last = binding;
    site.lastShape = frame->shape;
    site.lastThis = this_;
    site.lastScript = script_;
}

// Fixes which meaning of a name wins: first what the this-object's scope gives (a local class, a
// global or a static variable), then a local variable of the running function, then a property or
// a script class found through NamePropertyBase. Changing the order changes what existing scripts
// refer to.
void PlanRun::BindSiteAgain(Site& site, Binding& binding) {
    if (CObject* object = thisAsObject_) {
        // The scope lookup is remembered in the site apart from the whole binding. A run in a
        // different frame shape therefore repeats the local variable search below but not this
        // lookup, as long as the epoch, object and project are the same.
        if (site.epoch != g_nameScopeEpoch || site.serial != object->serial || site.project != ctx->project) {
            // The lookups that depend on the this-object, its project and its class, made again.
            site.scope = FindThisObjectScope(object, site.name, true, ctx, site.localClass);
            site.epoch = g_nameScopeEpoch;
            site.serial = object->serial;
            site.project = ctx->project;
        }
        switch (site.scope) {
            case ThisObjectScope::kLocalClass:
                binding.kind = Binding::kValue;
                binding.unit = site.localClass;
                return;
            case ThisObjectScope::kGlobal:
                binding.kind = Binding::kGlobal;
                binding.unit = this_;
                return;
            case ThisObjectScope::kStatic:
                binding.kind = Binding::kStatic;
                binding.unit = this_;
                return;
            default:
                break;
        }
    }
    int32_t slot = script_->FindLocalInterned(site.interned);
    // Slots of local variables count from 1 here, so zero or less means the frame has no variable
    // of that name. CallOn applies the same test.
    if (slot > 0) {
        binding.kind = Binding::kLocal;
        binding.slot = slot;
        binding.unit = script_;
        return;
    }
    CUnit* scriptClass;
    // Answers in two ways: when scriptClass is set, the name stands for that class and is a
    // finished value. Otherwise the name is a property of the returned base, which can be null,
    // and the users of the binding test for that.
    CUnit* base = NamePropertyBase(script_, site.name, this_, site.memberFollows, scriptClass);
    binding.kind = scriptClass ? Binding::kValue : Binding::kProperty;
    binding.unit = scriptClass ? scriptClass : base;
}

bool PlanRun::Bind() {
    CLocalFrame* frame = script_->currentFrame;
    // Kept bindings assume that a name leads to the same place in every run. A running with
    // statement, or a function working on another object than its own, puts another object into
    // the search, so such runs bind into their own scratch.
    if (plan_.keepsBindings && frame && script_->withObjectCount == 0 && !script_->FunctionScopeObject(this_)) {
        if (HeldBindings(plan_, script_, this_, ctx)) {
            UseKeptBindings();
            return true;
        }
        // An outer run may still be reading the kept bindings, for example when a statement calls
        // a function that comes back to the same statement with another this-object. Replacing
        // them would change the names under the outer run, so the inner run falls through to
        // BindAll and uses its scratch.
        if (plan_.keptUsers == 0) {
            // Bind into the kept bindings and keep them when binding changed nothing they depend on.
            UseKeptBindings();
            // The epoch is read before binding so that a change made during it shows up in the
            // comparison below.
            uint32_t epoch = g_nameScopeEpoch;
            // Cleared first, because BindAll overwrites the old bindings as it goes. If it fails
            // in the middle, the mixture left behind must not pass for a kept set.
            plan_.kept = false;
            if (!BindAll()) return false;
            // When the epoch moved or another frame became current, the bindings still serve this
            // run but are not offered to the next one. The conditions stored below then have no
            // effect, since they count just while `kept` is set.
            plan_.kept = epoch == g_nameScopeEpoch && frame == script_->currentFrame;
            plan_.keptEpoch = epoch;
            plan_.keptThis = this_;
            plan_.keptSerial = thisAsObject_ ? thisAsObject_->serial : 0;
            plan_.keptProject = ctx->project;
            plan_.keptScript = script_;
            plan_.keptShape = frame->shape;
            NoteQuickOperands();
            return true;
        }
    }
    return BindAll();
}

// Carries out the actions strictly in the plan's order, because later ones use what earlier ones
// left: an index expression reads names already bound, and a declared variable has to be in the
// frame before a name can find it. It stops at the first failure, and effects of the actions
// before it, such as added variables, stay.
bool PlanRun::BindAll() {
    for (const Action& action : plan_.actions) {
        switch (action.kind) {
            case Action::kSite:
                BindSite(action.index);
                break;
            case Action::kDeclareLocal: {
                CDefineVariable* declaration = static_cast<CDefineVariable*>(action.token);
                // The slot is written into the declaration token, which is shared by all runs of
                // the statement, so it is set anew each time. A variable the frame already has is
                // found and not added twice, which matters for a declaration inside a loop.
                declaration->slot =
                    script_->FindOrAddLocalInterned(action.name, DeclaredTypeId(declaration->typeName));
                break;
            }
            case Action::kDeclareProperty: {
                // Without an object there is nothing to declare a property on. The action is then
                // passed over and the run continues.
                if (!this_ || !this_->IsObject()) break;
                CDefineVariable* declaration = static_cast<CDefineVariable*>(action.token);
                int32_t typeId = DeclaredTypeId(declaration->typeName);
                static_cast<CObject*>(this_)->DeclareScriptProperty(declaration->variableName.data,
                                                                    typeId < 0 ? kPropertyUntyped : typeId, ctx);
                break;
            }
            case Action::kCheckArrayBase: {
                const Template& t = plan_.templates[action.index];
                // Handles a base whose value is known before evaluation: the this-object, or a
                // slot filled by an earlier action. A missing this-object is replaced by the null
                // unit so that the type test and the message have something to ask.
                CUnit* base = t.kind == Template::kThis ? (this_ ? this_ : Null()) : slots_[t.slot];
                if (!base->IsObject() && !base->IsResultUnit())
                    return ReportUnitError(ctx, "Type %s is not an array", base->GetClassName());
                break;
            }
            case Action::kKey: {
                // Memory from alloca is freed when BindAll returns and not at the end of this
                // case, so a plan with several indexes uses one such block for each until binding
                // is over. The values outlive the block because they are moved to keys_.
                ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * (plan_.maxCode + 1)));
                ScriptItemStack values(storage, plan_.maxCode + 1);
                if (!Evaluate(action.code, values, true)) return false;
                // An index expression may leave no value. The key then stays marked as absent: a
                // read through it reports an index out of bounds, and an assignment through it
                // does nothing.
                if (values.Count() > 0) {
                    keys_[action.index] = values.Pop();
                    keyPresent_[action.index] = true;
                }
                break;
            }
            case Action::kCallBase: {
                const Call& call = plan_.calls[action.index];
                // MethodCallBase is asked just where another object may answer the call. In an
                // ordinary run the target is the this-object, possibly null, which RunCall checks
                // before calling.
                callBases_[action.index] = script_->withObjectCount > 0 || script_->FunctionScopeObject(this_)
                                               ? script_->MethodCallBase(call.name, this_)
                                               : this_;
                break;
            }
            case Action::kPrototype: {
                CUnit* prototype = FindPrototypeByName(action.name);
                if (!prototype) return ReportUnitError(ctx, "%s is not a class", action.name);
                slots_[action.index] = prototype;
                break;
            }
            case Action::kRoot:
            case Action::kParent: {
                CUnit* found = nullptr;
                if (this_ && this_->IsObject()) {
                    CObject* object = static_cast<CObject*>(this_);
                    found = action.kind == Action::kRoot ? object->GetProject(ctx) : object->GetParent();
                }
                // A missing project or parent is stored as the null unit, so slots can be pushed
                // as units without a test. ResolveBase turns it back into a null pointer.
                slots_[action.index] = found ? found : Null();
                break;
            }
        }
    }
    return true;
}

// Null and the null unit both come back as a null pointer, so callers need one test before using
// the base. This and ResolveTemplate call each other, but for different kinds: values are answered
// here and names, globals, members and items there. A chain such as a.b.c goes down through the
// base templates until it reaches a value or a name.
CUnit* PlanRun::ResolveBase(int32_t index) {
    const Template& t = plan_.templates[index];
    CUnit* value;
    switch (t.kind) {
        case Template::kThis: value = this_; break;
        case Template::kSlotValue: value = slots_[t.slot]; break;
        case Template::kLiteral: value = t.token; break;
        case Template::kName:
            if (bindings_[t.site].kind == Binding::kValue) {
                value = bindings_[t.site].unit;
                break;
            }
            value = ResolveTemplate(index);
            break;
        default: value = ResolveTemplate(index); break;
    }
    return value == Null() ? nullptr : value;
}

CUnit* PlanRun::KeyUnit(int32_t key, bool& made) {
    const ScriptItem& item = keys_[key];
    made = item.IsScalar();
    return ItemValue(item, *this);
}

// Reads the current value behind a reference. For "a.b" with a local variable a, the kProperty
// template resolves its base, which gets a from its slot, and then reads member b of it. The
// result is a unit and not a null pointer: a null base gives the null unit without an error, so
// reading a member of nothing is quiet.
CUnit* PlanRun::ResolveTemplate(int32_t index) {
    Template& t = plan_.templates[index];
    CUnit* value = nullptr;
    switch (t.kind) {
        case Template::kName: {
            const Binding& b = bindings_[t.site];
            switch (b.kind) {
                case Binding::kLocal:
                    value = script_->GetLocal(b.slot);
                    break;
                case Binding::kProperty:
                    if (b.unit && b.unit != Null()) value = ResolveMember(b.unit, t);
                    break;
                case Binding::kGlobal:
                    if (b.unit != Null()) {
                        // The binder gives a global or static binding to objects alone, so any
                        // other unit here means the bindings are broken, not that the script is
                        // wrong.
                        if (!b.unit->IsObject()) InternalError();
                        value = GetGlobalVariable(b.unit, t.name, ctx);
                        if (!value) ReportUnitError(ctx, "Global variable '%s' not available", t.name);
                    }
                    break;
                case Binding::kStatic:
                    if (b.unit != Null()) value = GetStaticVariable(b.unit, t.name, true, ctx);
                    break;
                case Binding::kValue:
                    value = b.unit;
                    break;
            }
            break;
        }
        case Template::kGlobalName:
            if (this_ && this_ != Null()) {
                if (!this_->IsObject()) InternalError();
                value = GetGlobalVariable(this_, t.name, ctx);
                if (!value) ReportUnitError(ctx, "Global variable '%s' not available", t.name);
            }
            break;
        case Template::kProperty:
            if (CUnit* target = ResolveBase(t.base)) value = ResolveMember(target, t);
            break;
        case Template::kItem:
            if (CUnit* target = ResolveBase(t.base)) {
                if (!keyPresent_[t.key]) {
                    ScriptError("Array index out of bounds", ctx);
                    break;
                }
                const ScriptItem& key = keys_[t.key];
                // Takes the short way for the common case, without boxing the number. A Number
                // loses its fraction first, so index 2.9 reads item 2. Unsigned and Boolean keys
                // are not covered by this test and go through a unit below.
                if (key.kind == ScriptItem::kNumber || key.kind == ScriptItem::kInteger) {
                    // A number key is an index: what looking up a Number or Integer key comes to.
                    value = target->GetItem(key.kind == ScriptItem::kNumber ? TruncateToInt32(key.number) : key.integer,
                                            ctx);
                } else {
                    bool made;
                    CUnit* keyUnit = KeyUnit(t.key, made);
                    value = target->GetMember(keyUnit, ctx);
                    if (made) RecycleIfFree(keyUnit);
                }
            }
            break;
        default:
            value = ResolveBase(index);
            break;
    }
    if (!value) value = Null();
    // The caller gets a plain pointer with no reference of its own, so a fresh result, for example
    // from an accessor, has to be put on the deferred list here.
    return KeepForStatement(value);
}

// The counterpart of ResolveTemplate, with the same choice of place for each kind. A target that
// cannot take a value is passed over without a message: a null base, a name that stands for a
// class, the this-object, or a literal. This also means that a missing global variable is reported
// when read but not by this function.
void PlanRun::Assign(const ScriptItem& reference, CUnit* value) {
    Template& t = plan_.templates[reference.index];
    switch (t.kind) {
        case Template::kName: {
            const Binding& b = bindings_[t.site];
            switch (b.kind) {
                case Binding::kLocal:
                    script_->SetLocal(b.slot, value, ctx);
                    return;
                case Binding::kProperty:
                    if (b.unit && b.unit != Null()) AssignMember(b.unit, t, value);
                    return;
                case Binding::kGlobal:
                    if (b.unit != Null() && b.unit->IsObject()) SetGlobalVariable(b.unit, t.name, value, ctx);
                    return;
                case Binding::kStatic:
                    if (b.unit != Null() && b.unit->IsObject()) SetStaticVariable(b.unit, t.name, value, ctx);
                    return;
                case Binding::kValue:
                    return;
            }
            return;
        }
        case Template::kGlobalName:
            if (this_ && this_ != Null() && this_->IsObject()) SetGlobalVariable(this_, t.name, value, ctx);
            return;
        case Template::kProperty:
            if (CUnit* target = ResolveBase(t.base)) AssignMember(target, t, value);
            return;
        case Template::kItem: {
            CUnit* target = ResolveBase(t.base);
            if (!target || !keyPresent_[t.key]) return;
            bool made;
            CUnit* keyUnit = KeyUnit(t.key, made);
            // Items are stored by a unit key whatever its kind, unlike reading, which has the
            // short way for numbers. The box made for a plain number goes back afterwards unless
            // the target kept it.
            target->SetMember(keyUnit, value, ctx);
            if (made) RecycleIfFree(keyUnit);
            return;
        }
        default:
            return;
    }
}

bool PlanRun::AssignInPlace(const ScriptItem& reference, const ScriptItem& value) {
    return Reader().StoreInPlace(reference.index, value);
}

// Fills an empty stack that belongs to this call alone, so its count is the number of arguments.
// On success the items are plain numbers or units the stack holds, with no references left, which
// lets callers pass them on after the names they came from have changed.
bool PlanRun::Arguments(const Call& call, ScriptItemStack& values) {
    if (call.code < 0) return true;
    const std::vector<Node>& nodes = plan_.codes[call.code];
    if (nodes.empty()) return true;
    if (call.leafArguments) {
        // Literals and local variables holding plain numbers are the arguments' values as they are
        // (a copy of a plain number is the number); other leaves are resolved below.
        const Locals& locals = Reader();
        // One leaf that is not a plain number sends the whole list through the loop below. The
        // numbers already pushed pass it untouched.
        bool resolved = true;
        for (const Node& node : nodes) {
            ScriptItem item;
            if (node.kind == Node::kLiteral && node.literal.IsScalar()) {
                values.Push(node.literal);
            } else if (node.kind == Node::kReference && locals.LeafScalar(node.AsLeaf(), item)) {
                values.Push(item);
            } else {
                values.Push(LeafItem(node.AsLeaf()));
                resolved = false;
            }
        }
        if (resolved) return true;
    } else if (nodes.size() == 1 && nodes[0].kind == Node::kOperatorOnLeaves && nodes[0].numeric) {
        // One argument made by an arithmetic operator on two leaves: made directly when both are numbers.
        ScriptItem result;
        if (Reader().NumericOnLeaves(nodes[0], usesKept_, result)) {
            values.Push(result);
            return true;
        }
        if (!Evaluate(call.code, values, true)) return false;
    } else if (!Evaluate(call.code, values, true)) {
        return false;
    }
    // Each argument becomes a value of its own: references resolved, simple values held elsewhere
    // copied (the last first when the export mode asks for it).
    int32_t n = values.Count();
    bool reverse = ctx && ctx->exportMode == 4;
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = reverse ? n - 1 - k : k;
        ScriptItem& item = values.At(i);
        if (item.IsScalar()) continue;
        CUnit* value = item.IsReference() ? Resolve(item) : item.unit;
        // A unit item carries one reference for the stack itself, while a unit reached through a
        // reference item has none from here. A count above this number therefore means somebody
        // else holds the value. With a count of 1, a unit item is a temporary and needs no copy,
        // but a value found through a reference belongs to a variable and is cloned.
        int32_t others = item.IsReference() ? 0 : 1;
        ScriptItem resolved = UnboxSimple(value);
        if (resolved.IsScalar()) {
            // A copy of a number somebody holds is the plain number; a temporary goes back to its pool.
            if (value->refCount == 0) RecycleUnit(value);
            DropItem(item);
            item = resolved;
            continue;
        }
        if (value->IsSimpleValue() && value->refCount > others) value = value->Clone(58);
        resolved = UnboxFresh(value);
        // The new reference is taken before the old item is dropped. Both may be the same unit,
        // which would otherwise reach a count of zero and be freed in between.
        if (resolved.kind == ScriptItem::kUnit) AddReference(resolved.unit);
        DropItem(item);
        item = resolved;
    }
    return true;
}

bool PlanRun::FillCallRecord(const Call& call, CMethodCall& record) {
    // One more than the number of nodes, because the last node may be an operator on two leaves
    // that falls back to the operator core: it pushes both leaves before leaving one result. A
    // single argument "a + b" is one node and needs two places. CallOn sizes its stack by the same
    // rule.
    int32_t capacity = call.code < 0 ? 1 : static_cast<int32_t>(plan_.codes[call.code].size()) + 1;
    ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * capacity));
    ScriptItemStack values(storage, capacity);
    if (!Arguments(call, values)) return false;
    for (int32_t i = 0; i < values.Count(); ++i) {
        const ScriptItem& item = values.At(i);
        // A call record holds units, so plain numbers are boxed here. The paths for script
        // functions avoid this by passing the items themselves.
        record.AddArgument(item.IsScalar() ? BoxScalar(item) : item.unit);
    }
    return true;
}


// The script function the object holds in the property the call names, found again only when the
// property the call found last no longer holds it.
CFunctionUnit* CallSiteFunction(CUnit* target, const Call& constCall) {
    if (!target->IsObject()) return nullptr;
    // The remembered function lives in the plan's own Call record, which is not const itself, so
    // it can be updated through this cast. It holds no reference to the function.
    Call& call = const_cast<Call&>(constCall);
    CObject* object = static_cast<CObject*>(target);
    int32_t index = call.foundIndex;
    // The remembered function pointer is compared with what the property holds now before it is
    // used, because the function may have been freed since. IsFunction has to stay last for that
    // reason. The bounds test must come before the index is used, since the object may have fewer
    // properties than it had.
    if (object->serial == call.foundSerial && index >= 0 && index < object->PropertyCount() &&
        object->PropertyName(index) == call.foundName && object->PropertyValue(index) == call.foundFunction &&
        call.foundFunction->IsFunction())
        return static_cast<CFunctionUnit*>(call.foundFunction);
    index = object->FindProperty(call.name);
    CUnit* value = index >= 0 ? object->PropertyValue(index) : nullptr;
    if (!value || !value->IsFunction()) return nullptr;
    call.foundSerial = object->serial;
    call.foundIndex = index;
    call.foundName = object->PropertyName(index);
    call.foundFunction = value;
    return static_cast<CFunctionUnit*>(value);
}

// The arguments are evaluated before the function is looked for, so an argument that assigns the
// function variable decides which function runs. When they cannot be evaluated the result is null,
// and RunCall pushes the null unit in its place.
CUnit* PlanRun::CallOn(CUnit* target, const Call& call, ScriptItem* plain, bool& gotPlain) {
    // A script function kept in a local variable of that name, or held by the object, runs at once
    // with the argument values; anything else goes through a call record.
    int32_t capacity = call.code < 0 ? 1 : static_cast<int32_t>(plan_.codes[call.code].size()) + 1;
    ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * capacity));
    ScriptItemStack values(storage, capacity);
    if (!Arguments(call, values)) return nullptr;
    CFunctionUnit* function = nullptr;
    CActionScript* runner = nullptr;
    int32_t local = script_->FindLocalInterned(call.interned);
    CUnit* held = local > 0 ? script_->GetLocal(local) : nullptr;
    // A local variable holding a function goes before a method of that name on the target. A local
    // of that name with any other value is ignored, and the search goes on with the object.
    if (held && held->IsFunction()) {
        function = static_cast<CFunctionUnit*>(held);
        // A function in a variable may have no script of its own, in which case the running script
        // carries it out. A function found on the object has to bring its script; without one the
        // call gives the null unit.
        runner = function->script ? function->script : script_;
    } else if ((function = CallSiteFunction(target, call))) {
        if (!function->script) return Null();
        runner = function->script;
    }
    if (function) {
        CUnit* result = CallFunctionWithItems(runner, function, &values.At(0), values.Count(), target, ctx, plain);
        // A null result with `plain` given means the number was written there. This has to be told
        // apart from a call that never took place, which also yields null, hence the separate
        // flag.
        gotPlain = !result;
        return result;
    }
    HeldResult result;
    CMethodCall record(ctx);
    for (int32_t i = 0; i < values.Count(); ++i) {
        const ScriptItem& item = values.At(i);
        record.AddArgument(item.IsScalar() ? BoxScalar(item) : item.unit);
    }
    return result.Keep(CallObjectMethod(target, call.name, record));
}

bool PlanRun::RunCall(const Call& call, ScriptItemStack& stack, bool lastOfStatement) {
    CUnit* value = nullptr;
    ScriptItem plain;
    bool gotPlain = false;
    // The call after this one needs a unit to call its method on, so a result that serves as a
    // base is not accepted as a plain number.
    ScriptItem* plainOut = call.asBase ? nullptr : &plain;
    switch (call.kind) {
        case Call::kBuiltin: {
            HeldResult held;
            CMethodCall record(ctx);
            if (FillCallRecord(call, record)) {
                BuiltinRunner runner = GetBuiltinRunner();
                // With no runner registered, or with arguments that could not be evaluated, the
                // value stays null and the built-in function counts as having returned nothing.
                if (runner) value = held.Keep(runner(record, this_, call.builtin, record.ArgCount(), ctx));
            }
            break;
        }
        case Call::kOnValue: {
            if (stack.Count() == 0) return false;
            ScriptItem base = stack.Pop();
            CUnit* target = nullptr;
            if (base.IsReference())
                target = Resolve(base);
            else if (base.kind == ScriptItem::kUnit)
                target = base.unit;
            if (target && target != Null()) value = CallOn(target, call, plainOut, gotPlain);
            // Dropped after the call because the item may hold the last reference to the target,
            // for example the object returned by the call before it.
            DropItem(base);
            break;
        }
        case Call::kByName: {
            // The position of the call in plan_.calls is worked out from its address, so `call`
            // has to be the element itself. Passing a copy would give a meaningless index.
            CUnit* target = callBases_[&call - plan_.calls.data()];
            if (target && target != Null()) value = CallOn(target, call, plainOut, gotPlain);
            break;
        }
    }
    if (gotPlain) {
        // A plain number is a value of its own: nothing to copy or to recycle.
        if (!(lastOfStatement && stack.Count() == 0)) stack.Push(plain);
        return true;
    }
    if (!value) value = Null();
    KeepForStatement(value);
    if (call.asBase) {
        stack.Push(ScriptItem::Unit(value));
        return true;
    }
    // A simple value somebody holds is copied, so the result does not change with its holder.
    if (value->IsSimpleValue() && value->refCount > 0) value = value->Clone(58);
    if (lastOfStatement && stack.Count() == 0) {
        RecycleIfFree(value);
        return true;
    }
    stack.Push(UnboxFresh(value));
    return true;
}


// Both views are taken and the result is computed before anything leaves the stack. On false the
// operands are therefore still in place for the operator core. On success two items are replaced
// by one.
bool PlanRun::ApplyNumeric(int32_t id, ScriptItemStack& stack) {
    int32_t n = stack.Count();
    if (n < 2) return false;
    NumberView a, b;
    ScriptItem result;
    const Locals& locals = Reader();
    if (!locals.AnyItemView(stack.At(n - 2), a) || !locals.AnyItemView(stack.At(n - 1), b) ||
        !NumericResult(id, a, b, result, ctx))
        return false;
    DropItem(stack.Pop());
    DropItem(stack.Pop());
    stack.Push(result);
    return true;
}

// The variable or plain property a reference names, where reading it has no effect: a local
// variable's slot (object null), or a plain object's own property (no accessor). False otherwise.
bool PlanRun::QuietPlace(int32_t reference, CObject*& object, int32_t& index) const {
    const Template& t = plan_.templates[reference];
    if (t.kind == Template::kName && bindings_[t.site].kind == Binding::kLocal) {
        object = nullptr;
        index = bindings_[t.site].slot;
        return true;
    }
    object = Reader().QuietMember(reference, index);
    return object != nullptr && !(object->PropertyFlags(index) & kPropAccessor);
}

// Called with the target already on top of the stack and `node` holding the two operands of the
// sum. With v holding "ab" and x holding "cd", v's own text becomes "abcd" with no new unit. This
// saves copying the whole text each time a loop adds a piece to it.
bool PlanRun::AppendToAssigned(const Node& node, bool wanted, ScriptItemStack& stack) {
    if (node.left.kind != Node::kReference || stack.Count() == 0 || !stack.Top().IsReference()) return false;
    CObject* object;
    CObject* targetObject;
    int32_t index, targetIndex;
    // The variable read on the left of the sum has to be the very one assigned to. "w = v + x"
    // fails here, since appending would change v.
    if (!QuietPlace(node.left.index, object, index) || !QuietPlace(stack.Top().index, targetObject, targetIndex) ||
        object != targetObject || index != targetIndex)
        return false;
    CUnit* current = object ? object->PropertyValue(index) : script_->GetLocal(index);
    // Held by the variable alone: nobody else sees the text change.
    if (!current || !current->IsString() || current->refCount != 1) return false;
    // A property whose stores are checked, converted or not notified takes the new text as a store.
    constexpr uint32_t kStoredAsAValue = kPropReadOnly | kPropAccessor | kPropBackLink | kPropTyped | kPropNoReference |
                                         kPropNoNotify;
    if (object && (object->PropertyFlags(index) & kStoredAsAValue)) return false;
    // The right operand is read once; only values whose text is read without any effect (no script
    // conversion) are appended here.
    CUnit* value = nullptr;
    bool made = false;
    if (node.right.kind == Node::kLiteral && node.right.literal.IsScalar()) {
        value = BoxScalar(node.right.literal);
        made = true;
    } else if (node.right.kind == Node::kLiteral) {
        value = node.right.literal.unit;
    } else if (node.right.kind == Node::kReference) {
        CObject* from;
        int32_t at;
        if (!QuietPlace(node.right.index, from, at)) return false;
        value = from ? from->PropertyValue(at) : script_->GetLocal(at);
    }
    // A this-object or slot operand leaves the value null and is refused here, as is an object,
    // whose text might come from a script.
    bool plain = value && (value->IsString() || value->IsSimpleValue());
    const char* tail = plain ? value->AsText(ctx) : nullptr;
    size_t n = tail ? strlen(tail) : 0;
    // A text too long is refused by making the sum, with its message.
    // (Only the String class answers IsString.)
    CString& text = static_cast<CStringUnit*>(current)->text;
    // The sum is taken in 64 bits so that two long lengths cannot wrap around and slip under the
    // limit. The boxed literal has to go back on this way out too.
    if (!plain || static_cast<int64_t>(text.length) + static_cast<int64_t>(n) > MaxTextLength()) {
        if (made) RecycleIfFree(value);
        return false;
    }
    // Nothing appended is an equal text: no change, and nobody is told of one.
    if (n > 0) {
        if (object) {
            // The property gets the same treatment as in an ordinary store although its unit stays
            // the same: the change epoch moves and the calls before and after the change surround
            // the append. A local variable has nobody to tell.
            ++g_objectChangeEpoch;
            object->BeforePropertyChange(index);
        }
        current->AppendText(tail, ctx);
        if (object) {
            if (object->unitBits & CUnit::kUnitBitElement) object->PropertyWrittenInPlace(index);
            object->AfterPropertyChange(index);
        }
    }
    if (made) RecycleIfFree(value);
    stack.Pop();  // the target: a reference holds no unit
    if (wanted) stack.Push(ScriptItem::Unit(current));
    return true;
}

// Turns a leaf held inside a node into the item that the same leaf would push as a node of its
// own. A name bound to a value, such as a class, becomes that unit at once, and other references
// stay references so that an operator can assign to them.
ScriptItem PlanRun::LeafItem(const Leaf& leaf) {
    switch (leaf.kind) {
        case Node::kLiteral: return leaf.literal;
        case Node::kThis: return ScriptItem::Unit(this_ ? this_ : Null());
        case Node::kSlotValue: return ScriptItem::Unit(slots_[leaf.index]);
        default: {
            const Template& t = plan_.templates[leaf.index];
            if (t.kind == Template::kName && bindings_[t.site].kind == Binding::kValue)
                return ScriptItem::Unit(bindings_[t.site].unit);
            ScriptItem item;
            item.kind = ScriptItem::kReference;
            item.index = leaf.index;
            return item;
        }
    }
}

// Works through the nodes in postfix order. In "x * y + 1" with x 3 and y 4, the operator on two
// leaves pushes 12 and the operator on one leaf replaces it by 13. Operators try the forms without
// units first. Such an attempt has to leave the stack as it was when it answers false, since the
// next one starts from the same operands.
bool PlanRun::Evaluate(int32_t code, ScriptItemStack& stack, bool resultWanted) {
    const Locals& locals = Reader();
    const std::vector<Node>& nodes = plan_.codes[code];
    int32_t count = static_cast<int32_t>(nodes.size());
    for (int32_t i = 0; i < count; ++i) {
        const Node& node = nodes[i];
        switch (node.kind) {
            case Node::kLiteral:
                stack.Push(node.literal);
                break;
            case Node::kThis:
                stack.Push(ScriptItem::Unit(this_ ? this_ : Null()));
                break;
            case Node::kSlotValue:
                stack.Push(ScriptItem::Unit(slots_[node.index]));
                break;
            case Node::kReference: {
                const Template& t = plan_.templates[node.index];
                if (t.kind == Template::kName && bindings_[t.site].kind == Binding::kValue) {
                    stack.Push(ScriptItem::Unit(bindings_[t.site].unit));
                } else {
                    ScriptItem item;
                    item.kind = ScriptItem::kReference;
                    item.index = node.index;
                    stack.Push(item);
                }
                break;
            }
            case Node::kOperator: {
                if (node.numeric && ApplyNumeric(node.index, stack)) break;
                int32_t n = stack.Count();
                ScriptItem value;
                // The value on top is read first and the assignment tried second, so a target that
                // cannot take a plain number leaves the stack unchanged for ApplyScriptOperator.
                if (node.assigns && n >= 2 && stack.At(n - 2).IsReference() && locals.Scalar(stack.At(n - 1), value) &&
                    locals.AnyAssignScalar(node.index, stack.At(n - 2).index, value)) {
                    // The target and the value held no unit: nothing to give back.
                    stack.Pop();
                    stack.Pop();
                    if (node.wanted) stack.Push(value);
                    break;
                }
                // The general way for operands of any type. It gets this run as its
                // ScriptReferences, so reads and stores of the references on the stack come back
                // to Resolve, PlainValue, Assign and the in-place stores.
                if (!ApplyScriptOperator(node.index, node.wanted != 0, stack, *this)) return false;
                break;
            }
            case Node::kClass: {
                const char* name = static_cast<CExpressionUnit*>(node.token)->name.data;
                CUnit* prototype = FindPrototypeByName(name);
                if (!prototype) return ReportUnitError(ctx, "%s is not a class", name);
                stack.Push(ScriptItem::Unit(prototype));
                break;
            }
            case Node::kCall:
                // The result can be dropped when the caller wants none and this is the last node.
                // In the middle of a code a later node may take it from the stack.
                if (!RunCall(plan_.calls[node.index], stack, !resultWanted && i == count - 1)) return false;
                break;
            case Node::kOperatorOnLeaves: {
                ScriptItem result;
                if (node.numeric && locals.NumericOnLeaves(node, usesKept_, result)) {
                    stack.Push(result);
                    break;
                }
                // Recognises "v = v + x": operator 6 on two leaves followed directly by operator
                // 40, with the target pushed by an earlier node. A plain number sum was handled
                // above, so this is reached by texts and other values.
                if (node.index == 6 && i + 1 < count && nodes[i + 1].kind == Node::kOperator && nodes[i + 1].index == 40 &&
                    AppendToAssigned(node, nodes[i + 1].wanted != 0, stack)) {
                    // The append stood in for the next node as well. Running it would look for a
                    // target that is no longer on the stack.
                    ++i;  // the assignment is done
                    break;
                }
                // The target and the value are both leaves here, so nothing has been pushed yet
                // and a refusal has nothing to undo.
                if (node.assigns && node.left.kind == Node::kReference && locals.AnyLeafScalar(node.right, result) &&
                    locals.AnyAssignScalar(node.index, node.left.index, result)) {
                    if (node.wanted) stack.Push(result);
                    break;
                }
                stack.Push(LeafItem(node.left));
                stack.Push(LeafItem(node.right));
                if (!ApplyScriptOperator(node.index, node.wanted != 0, stack, *this)) return false;
                break;
            }
            case Node::kOperatorOnLeaf: {
                NumberView a, b;
                ScriptItem result;
                if (node.numeric && stack.Count() > 0 && locals.AnyItemView(stack.Top(), a) &&
                    locals.AnyLeafView(node.right, b) && NumericResult(node.index, a, b, result, ctx)) {
                    // The view in `a` was copied out of the item, so the item can be dropped once
                    // the result exists. The right operand was never on the stack.
                    DropItem(stack.Pop());
                    stack.Push(result);
                    break;
                }
                if (node.assigns && stack.Count() > 0 && stack.Top().IsReference() &&
                    locals.AnyLeafScalar(node.right, result) &&
                    locals.AnyAssignScalar(node.index, stack.Top().index, result)) {
                    stack.Pop();  // a reference: it held no unit
                    if (node.wanted) stack.Push(result);
                    break;
                }
                stack.Push(LeafItem(node.right));
                if (!ApplyScriptOperator(node.index, node.wanted != 0, stack, *this)) return false;
                break;
            }
            case Node::kUnaryOnLeaf: {
                NumberView view;
                double old;
                int32_t id = node.index;
                if ((id == 8 || id == 10) && locals.LeafView(node.right, view)) {
                    // Operator 8 negates and gives a Number whatever type the operand had, so an
                    // Unsigned 5 becomes the Number -5. Operator 10 gives a Boolean that is true
                    // for zero alone.
                    stack.Push(id == 8 ? ScriptItem::Number(-view.number) : ScriptItem::Boolean(!(view.number != 0)));
                    break;
                }
                if ((id == 1 || id == 2 || id == 21 || id == 22) && node.right.kind == Node::kReference &&
                    locals.SlotOf(node.right.index) > 0 && locals.Count(id, node.right.index, old)) {
                    // Operators 1 and 2 yield the number the variable had before counting, and 21
                    // and 22 yield the variable itself. With n at 4, the first pair pushes 4 and
                    // the second a reference that reads the new value. The old number has to be
                    // taken while counting, since the variable has changed by now.
                    if (node.wanted) stack.Push((id == 1 || id == 2) ? ScriptItem::Number(old) : LeafItem(node.right));
                    break;
                }
                stack.Push(LeafItem(node.right));
                if (!ApplyScriptOperator(node.index, node.wanted != 0, stack, *this)) return false;
                break;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Plans of a statement list

// A quick plan evaluated to a plain number; false, with nothing done, where it does not apply.
[[gnu::always_inline]] inline bool QuickValue(CStatementPlan& plan, CActionScript* script, CUnit* thisObject,
                                              CScriptContext* ctx, ScriptItem& value) {
    // Where kept bindings do not hold, for instance on the first run of a plan, the caller goes on
    // to the full run, which binds and may keep the bindings for the next time.
    const Binding* bindings = HeldBindings(plan, script, thisObject, ctx);
    if (!bindings) return false;
    Locals reader{plan, bindings, script, thisObject, nullptr, ctx};
    // A quick plan consists of a single node in code 0, so no stack is needed.
    const Node& node = plan.codes[0][0];
    NumberView a;
    switch (plan.quick) {
        case CStatementPlan::kQuickOperatorOnLeaves:
            return node.numeric && reader.NumericOnLeaves(node, true, value);
        case CStatementPlan::kQuickUnaryOnLeaf:
            if ((node.index != 8 && node.index != 10) || !reader.AnyLeafView(node.right, a)) return false;
            value = node.index == 8 ? ScriptItem::Number(-a.number) : ScriptItem::Boolean(!(a.number != 0));
            return true;
        case CStatementPlan::kQuickLeaf:
            return reader.AnyLeafScalar(node.AsLeaf(), value);
        default:
            return false;
    }
}

// A quick plan run as a statement; false, with nothing done, where it does not apply.
[[gnu::always_inline]] inline bool QuickStatement(CStatementPlan& plan, CActionScript* script, CUnit* thisObject,
                                                  CScriptContext* ctx) {
    const Binding* bindings = HeldBindings(plan, script, thisObject, ctx);
    if (!bindings) return false;
    Locals reader{plan, bindings, script, thisObject, nullptr, ctx};
    const Node& node = plan.codes[0][0];
    // A node whose value is wanted would need somewhere to put it, and there is no stack here.
    if (node.wanted) return false;
    ScriptItem value;
    double old;
    switch (plan.quick) {
        case CStatementPlan::kQuickOperatorOnLeaves:
            if (node.assigns) {
                // The right side is read before the store is tried, so a value that is not a plain
                // number sends the statement to the full run before the variable has been touched.
                if (node.left.kind != Node::kReference || !reader.AnyLeafScalar(node.right, value)) return false;
                return reader.AnyAssignScalar(node.index, node.left.index, value);
            }
            return reader.NumericOnLeaves(node, true, value);
        case CStatementPlan::kQuickUnaryOnLeaf:
            return (node.index == 1 || node.index == 2 || node.index == 21 || node.index == 22) &&
                   node.right.kind == Node::kReference && reader.AnyCount(node.index, node.right.index, old);
        default:
            return false;
    }
}

__attribute__((flatten, noinline)) PlanOutcome RunStatementPlan(CStatementPlan& plan, CActionScript* script,
                                                                CUnit* thisObject, CScriptContext* ctx) {
    // Both blocks of memory belong to this function's frame and so last as long as the run and its
    // stack, which read them until they are destroyed at the end.
    PlanRun run(plan, script, thisObject, ctx, alloca(plan.scratchBytes));
    if (!run.Bind()) return PlanOutcome::kFailed;
    ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * (plan.maxCode + 1)));
    ScriptItemStack stack(storage, plan.maxCode + 1);
    if (!run.Evaluate(0, stack, false)) {
        ScriptError("Statement could not be evaluated", ctx);
        return PlanOutcome::kFailed;
    }
    // One value left over is accepted and ignored, as for a statement that is a bare name. Two or
    // more mean that expressions stood side by side with no operator joining them.
    if (stack.Count() > 1) {
        ScriptError("Statement has too many expressions", ctx);
        return PlanOutcome::kFailed;
    }
    return PlanOutcome::kDone;
}

// Binds and evaluates the plan to one value: a plain number, or a unit item holding a reference;
// `empty` when there is none.
__attribute__((flatten, noinline)) PlanOutcome EvaluateToItem(CStatementPlan& plan, CActionScript* script,
                                                              CUnit* thisObject, CScriptContext* ctx, ScriptItem& value,
                                                              bool& empty) {
    empty = false;
    PlanRun run(plan, script, thisObject, ctx, alloca(plan.scratchBytes));
    if (!run.Bind()) return PlanOutcome::kFailed;
    // Nothing bound: the binding happened (declarations, names), and there is no value.
    if (plan.codes[0].empty()) {
        // Checked after Bind, so a plan made only of declarations still has its effect.
        empty = true;
        return PlanOutcome::kDone;
    }
    ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * (plan.maxCode + 1)));
    ScriptItemStack stack(storage, plan.maxCode + 1);
    if (!run.Evaluate(0, stack, true)) {
        ScriptError("Expression could not be evaluated", ctx);
        return PlanOutcome::kFailed;
    }
    if (stack.Count() == 0) {
        empty = true;
        return PlanOutcome::kDone;
    }
    if (stack.Count() > 1) {
        ScriptError("Cannot return more than one expression", ctx);
        return PlanOutcome::kFailed;
    }
    ScriptItem item = stack.Pop();
    if (item.IsReference()) {
        // A Number, Integer, Unsigned or Boolean comes back as a plain number: a condition reads it
        // as its unit would, and a returned value would be a copy of the unit.
        CUnit* unit = run.Resolve(item);
        value = UnboxSimple(unit);
        // A unit given to the caller comes with one reference for the caller to release, as
        // EvaluatePlannedCondition does. A plain number carries none.
        if (value.kind == ScriptItem::kUnit) AddReference(unit);
    } else {
        value = item;  // a unit item keeps the reference the stack held
    }
    return PlanOutcome::kDone;
}

}  // namespace

PlanOutcome RunPlannedStatement(CStatementPlan& plan, CActionScript* script,
                                                         CUnit* thisObject, CScriptContext* ctx) {
    // Trying the quick form first is harmless because it changes nothing when it answers false, so
    // the full run does not repeat any effect.
    if (plan.quick && QuickStatement(plan, script, thisObject, ctx)) return PlanOutcome::kDone;
    return RunStatementPlan(plan, script, thisObject, ctx);
}

PlanOutcome EvaluatePlannedValue(CStatementPlan& plan, CActionScript* script,
                                                          CUnit* thisObject, CScriptContext* ctx, ScriptItem& value,
                                                          bool& empty) {
    if (plan.quick && QuickValue(plan, script, thisObject, ctx, value)) {
        empty = false;
        return PlanOutcome::kDone;
    }
    return EvaluateToItem(plan, script, thisObject, ctx, value, empty);
}

PlanOutcome EvaluatePlannedCondition(CStatementPlan& plan, CActionScript* script, CUnit* thisObject,
                                     CScriptContext* ctx, bool& result) {
    ScriptItem item;
    bool empty = false;
    if (!(plan.quick && QuickValue(plan, script, thisObject, ctx, item)) &&
        EvaluateToItem(plan, script, thisObject, ctx, item, empty) == PlanOutcome::kFailed)
        return PlanOutcome::kFailed;
    if (empty) {
        // A condition with no expression counts as true.
        result = true;
        return PlanOutcome::kDone;
    }
    switch (item.kind) {
        // Zero is false and every other number true, so 0.5 is true: the test is made on the
        // number itself and not after cutting it to an integer.
        case ScriptItem::kNumber: result = item.number != 0; break;
        case ScriptItem::kInteger: result = item.integer != 0; break;
        case ScriptItem::kUnsigned: result = item.unsignedValue != 0; break;
        case ScriptItem::kBoolean: result = item.boolean; break;
        default:
            result = item.unit->AsBoolean(ctx);
            // Gives back the reference that came with the unit, after its truth value has been
            // read. The plain kinds above hold none.
            ReleaseReference(item.unit);
            break;
    }
    return PlanOutcome::kDone;
}
