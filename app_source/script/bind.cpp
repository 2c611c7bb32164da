// Name binding: the tokens of one expression (or of a comma-separated list) become a bound list in
// postfix order, with every name decided at run time and operators ordered by precedence.
#include <cstring>

#include "object/array.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/script_context.h"
#include "object/type_ids.h"
#include "object/type_registry.h"
#include "object/unit_messages.h"
#include "script/action_script.h"
#include "script/bind_rules.h"
#include "script/keyword_tables.h"
#include "script/result_unit.h"
#include "script/script_class.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "script/work_lists.h"
#include "values/value_units.h"

namespace {

// Nested expressions deeper than this are refused, so that generated or hostile source cannot
// exhaust the native stack. The statement's own expression is not counted: a statement may hold as
// many nested brackets as the syntax check lets through.
constexpr int kMaxBindDepth = 256;
// Number of BindExpression calls now active, shared by all scripts. An evaluation that starts
// another binding while one is running adds to the same count, since both use the same native
// stack.
int g_bindDepth = 0;

// The script functions link ("path") and element ("name"): the object at the path from the running
// object, or the unique element of the name under its root. Nothing found is reported in the words
// the element lookup uses, so that a broken path does not stop a script without a word.
CObject* LookUpScriptElement(CUnit* thisObject, int32_t kind, const char* name, CScriptContext* ctx) {
    // A this value that is not an object cannot start a search, so the context's running object
    // takes its place; with neither of them the result is null.
    CObject* from = thisObject != nullptr && thisObject->IsObject() ? static_cast<CObject*>(thisObject) : nullptr;
    if (from == nullptr && ctx != nullptr) from = ctx->object;
    if (from == nullptr || name == nullptr) return nullptr;
    if (kind == kTokenLink) {
        CObject* found = from->FindByPath(name);
        if (found == nullptr) ReportUnitError(ctx, "Cannot find %s (\"%s\")", "link", name);
        return found;
    }
    if (kind == kTokenElement) return from->FindUniqueElement(name, "element", "Element", ctx);
    return nullptr;
}

// Stays non-null: SetElementLookup puts the default back when it is given null.
ElementLookup g_elementLookup = &LookUpScriptElement;

// Counts one binding for as long as it lives. The count goes up even when the binding is refused,
// so the destructor can lower it unconditionally. The statement itself makes the count 1, hence
// the + 1: 256 nested levels reach 257 and pass, one more gives 258 and is refused.
struct BindDepth {
    bool ok;
    BindDepth() : ok(++g_bindDepth <= kMaxBindDepth + 1) {}
    ~BindDepth() { --g_bindDepth; }
};

// In these modes names, literals and new expressions become live values and references to them
// while binding. In the other modes the tokens are turned into references and fresh tokens that a
// code generator reads later.
bool IsRunMode(int32_t mode) { return (mode & (kBindRun | kBindStatement)) != 0; }

// Binds one expression or one comma-separated list; a nested bracket gets a Binder of its own
// through BindExpression. Operands go straight to the output, while operators wait on the stack
// until one of equal or lower precedence arrives: a + b * c comes out as a b c * +. Token handlers
// leave the index on the last token they used, and Run steps past it.
class Binder {
public:
    // The expression is bound into work lists and moved to the output list at the end.
    Binder(CActionScript* script, CCollectionUnit& tokens, CUnit* thisObject, int32_t mode, int32_t frameKind,
           int32_t flags, CScriptContext* ctx)
        : script_(script), tokens_(tokens), this_(thisObject), mode_(mode), frameKind_(frameKind), flags_(flags),
          ctx_(ctx), output_(*work_[0]), finished_(*work_[1]), stack_(*work_[2]) {}

    int32_t Run(int32_t& index, CCollectionUnit& out);

private:
    CActionScript* script_;
    CCollectionUnit& tokens_;
    CUnit* this_;
    int32_t mode_;
    int32_t frameKind_;
    int32_t flags_;
    CScriptContext* ctx_;
    // Must stay declared ahead of the three references below: members are initialised in
    // declaration order, and the references are bound to the contents of these lists.
    CWorkList work_[3];
    CCollectionUnit& output_;
    CCollectionUnit& finished_;
    CCollectionUnit& stack_;
    // Where the current list element begins in the output. Operators before it belong to finished
    // elements and keep their marks.
    int32_t segmentStart_ = 0;
    // Whether the current list element has produced a value. It decides if a comma is allowed, if
    // the last element is counted and, together with the empty stack, if a sign can be a unary
    // one.
    bool operandSeen_ = false;
    // Finished list elements: raised by a comma, by a closing ";" and by Run for a last element
    // that ends in any other way.
    int32_t count_ = 0;

    bool ValueWanted() const { return (flags_ & kBindValueWanted) != 0; }
    // Returns false in all cases so that a handler can report and give up in one statement.
    bool Fail(const char* message = "Expression could not be evaluated") {
        if (message) ScriptError(message, ctx_);
        return false;
    }
    void Append(CUnit* unit) {
        output_.Push(unit);
        operandSeen_ = true;
    }
    // Appends a unit made here (count 0): the output takes the only reference.
    void AppendNew(CUnit* unit) { Append(unit); }

    // Pop leaves the stack's reference with the caller and Push adds the output's own, so the
    // release comes last; released before the push, an operator held by nothing else would be
    // gone.
    void FlushOperators() {
        while (stack_.Count() > 0) {
            CUnit* op = stack_.Pop();
            output_.Push(op);
            ReleaseReference(op);
        }
    }
    // Ordinary ordering: pops while the new operator's precedence is not 0 and not above the top's.
    void PushOrdered(COperatorUnit* op) {
        // Equal precedence pops too, which makes operators group from the left: in a - b - c the
        // second minus sends the first to the output, giving a b - c -. An operator of precedence
        // 0 pops nothing and waits above whatever is on the stack.
        while (stack_.Count() > 0 && op->precedence != 0 &&
               op->precedence <= static_cast<COperatorUnit*>(stack_.Last())->precedence) {
            CUnit* top = stack_.Pop();
            output_.Push(top);
            ReleaseReference(top);
        }
        stack_.Push(op);
    }
    // Marks the operators of the expression that ends here: all feed another operator except the
    // last item, whose result is wanted only when the expression's value is.
    void FinishSegment() {
        // For a + b * c as a statement whose value is not wanted, the output is a b c * +: the
        // multiplication at 3 is marked wanted, the addition at 4 is not. Operators of a nested
        // bracket lie in the same output and are marked again here, so the + of a lone (a + b),
        // wanted inside its bracket, loses the mark. The operators can be the token list's own
        // units, so each binding sets the mark both ways.
        int32_t end = output_.Count();
        for (int32_t i = segmentStart_; i < end; ++i) {
            CUnit* unit = output_.At(i);
            if (!IsOperatorToken(unit)) continue;
            static_cast<COperatorUnit*>(unit)->resultWanted = (i < end - 1 || ValueWanted()) ? 1 : 0;
        }
    }

    CUnit* Next(int32_t index) const { return index + 1 < tokens_.Count() ? tokens_.At(index + 1) : nullptr; }

    // Binds a nested expression starting at index into list; leaves index on its closing token.
    int32_t Nested(int32_t& index, CCollectionUnit& list, int32_t flags) {
        // The flags are not inherited: the caller states anew whether the value is wanted and
        // where to stop. Script, this value, mode and frame kind carry over.
        return script_->BindExpression(tokens_, list, this_, index, mode_, frameKind_, flags, ctx_);
    }
    // Binds a nested expression and, in the run modes, evaluates it into list.
    bool NestedValues(int32_t& index, CCollectionUnit& list, int32_t flags, int32_t* count = nullptr) {
        CWorkList bound;
        int32_t n = Nested(index, *bound, flags);
        // A failed binding leaves nothing to evaluate, so the evaluator is called only for a count
        // of 0 or more.
        bool ok = n >= 0 && script_->EvaluateBoundExpression(list, *bound, this_, true, ctx_);
        if (count) *count = n;
        return ok;
    }

    CUnit* TakeOperand() { return output_.Count() > 0 ? output_.TakeLast() : nullptr; }
    // The last operand becomes the base of a new reference of the kind (an item or a filter), whose
    // arguments follow the opening bracket at index; null after the error when no container is there.
    CResultUnit* BracketReference(int32_t kind, int32_t& index) {
        // The operand is looked at before it is taken, so on an error it is still in the output
        // and is released with the rest by Run. A reference is accepted without knowing its value,
        // which may only be decided at evaluation.
        CUnit* base = output_.Count() > 0 ? output_.Last() : nullptr;
        if (!base || (!base->IsObject() && !base->IsResultUnit())) {
            ReportUnitError(ctx_, "Type %s is not an array", base ? base->GetClassName() : "Null");
            return nullptr;
        }
        CResultUnit* reference = NewBaseReference(kind, TakeOperand());
        output_.Push(reference);
        operandSeen_ = true;
        ++index;
        return reference;
    }
    CUnit* AttributeBase() const {
        // The innermost scope object is the last one, hence the walk from the end; scope objects
        // of other types are passed over.
        CCollectionUnit& withObjects = script_->Runtime().withObjects;
        for (int32_t i = withObjects.Count() - 1; i >= 0; --i)
            if (withObjects.At(i)->GetTypeId() == kTypeXML) return withObjects.At(i);
        return this_;
    }
    CObject* LookUpElement(int32_t kind, const char* name) {
        if (!g_elementLookup) return Fail(), nullptr;
        return g_elementLookup(this_, kind, name, ctx_);
    }

    bool BindName(int32_t index, CExpressionUnit* token);
    bool BindReferenceForName(const char* name, bool memberFollows = false);
    bool BindOperator(int32_t& index, COperatorUnit* op);
    bool BindAssignment(int32_t id, COperatorUnit* op);
    bool BindDeclaration(CDefineVariable* declaration);
    bool BindCallArguments(int32_t& index, CResultUnit* reference);
    bool BindToken(int32_t& index, CUnit* token, bool& end);
    bool BindStatementWord(CUnit* token, int32_t kind, bool& end);
    bool BindBracket(int32_t& index, CExpressionUnit* token, bool& end);
    bool BindComma(bool& end);
    bool BindMember(int32_t& index, int32_t kind, CExpressionUnit* token);
    bool BindClassName(int32_t index, CUnit* token);
    bool BindFunctionCall(int32_t& index, CExpressionUnit* token);
    bool BindBuiltinCall(int32_t& index, CExpressionUnit* token);
    bool BindSuper(int32_t& index, int32_t kind, CExpressionUnit* token);
    bool BindThis();
    bool BindRootOrParent(int32_t kind);
    bool BindElement(int32_t kind, CExpressionUnit* token);
    bool BindChild(CExpressionUnit* token);
    bool BindPlaySound(int32_t& index, CExpressionUnit* token);
    bool BindNew(int32_t& index, CExpressionUnit* token);
    bool BindObjectLiteral(int32_t& index);
    bool BindArrayLiteral(int32_t& index);
    bool BindLiteralForCode(int32_t& index, CExpressionUnit* token);
    bool BindConditional(int32_t& index, CExpressionUnit* token);
    bool BindValueCall(int32_t& index);
};

// Binds a bare name. Local classes, globals and statics are asked first, so they win over a local
// variable of the same name. In the run modes a local slot comes next, then a property of the
// object that NamePropertyBase picks. A name that nothing knows still becomes a property reference
// and is no error here.
bool Binder::BindReferenceForName(const char* name, bool memberFollows) {
    CUnit* found = nullptr;
    switch (FindThisObjectScope(this_, name, IsRunMode(mode_), ctx_, found)) {
        case ThisObjectScope::kLocalClass:
            Append(found);
            return true;
        case ThisObjectScope::kGlobal:
            AppendNew(NewNamedReference(kResultGlobal, this_, name));
            return true;
        case ThisObjectScope::kStatic:
            AppendNew(NewNamedReference(kResultStatic, this_, name));
            return true;
        default:
            break;
    }
    if (IsRunMode(mode_)) {
        int32_t slot = script_->FindLocal(name);
        if (slot > 0) {
            AppendNew(NewLocalReference(script_, slot));
            return true;
        }
        // The variable found is reused: it now receives a script class when the name is followed
        // by a member and no property answers to it. Such a class is the operand itself and the
        // base is then not used.
        CUnit* base = NamePropertyBase(script_, name, this_, memberFollows, found);
        if (found)
            Append(found);
        else
            AppendNew(NewNamedReference(kResultProperty, base, name));
        return true;
    }
    // Frame kinds 3 and 4 give a code variable carrying 1 or 2, the same pairing BindThis uses for
    // its reference; other frame kinds give a property without a base.
    if (frameKind_ == 3 || frameKind_ == 4)
        AppendNew(NewResultUnit(kResultCodeVariable, nullptr, name, frameKind_ == 3 ? 1 : 2));
    else
        AppendNew(NewNamedReference(kResultProperty, nullptr, name));
    return true;
}

bool Binder::BindName(int32_t index, CExpressionUnit* token) {
    return BindReferenceForName(token->name.data, MemberFollows(tokens_, index));
}

// Makes the declared name exist in its scope first and then, when an initial value follows, binds
// the name like any other. That reference is the target which the "=" after it needs, so for var x
// = 5 the assignment runs through the ordinary operator path. Without an initial value the name
// itself adds no operand.
bool Binder::BindDeclaration(CDefineVariable* declaration) {
    const char* name = declaration->variableName.data;
    int32_t typeId = DeclaredTypeId(declaration->typeName);
    switch (DeclarationScopeOf(frameKind_, declaration->scopeBits)) {
        case DeclarationScope::kGlobal:
            // The scope is written back into the declaration token, so whoever reads the token
            // later sees a global and no longer a local.
            declaration->scopeBits = (declaration->scopeBits & ~kScopeLocal) | kScopeGlobal;
            // A global that already exists is left alone, so binding the same statement again does
            // not declare it a second time.
            if (this_ && !IsGlobalVariable(this_, name, ctx_) && !DeclareGlobalVariable(this_, name, nullptr, ctx_))
                return false;
            if (!this_) return ReportUnitError(ctx_, "Global variable '%s' cannot be declared", name);
            if (mode_ & kBindByteCode) Append(declaration);
            break;
        case DeclarationScope::kLocal:
            // For source output the declaration goes into the bound list, unless the script
            // already has a local of that name. The other modes reserve the slot at once and keep
            // it in the token, so that the reference bound below finds the local.
            if (mode_ & kBindSource) {
                if (script_->FindLocal(name) < 0) Append(declaration);
            } else {
                declaration->slot = script_->FindOrAddLocal(name, typeId);
            }
            break;
        case DeclarationScope::kGeneratedBody:
            if (script_->FindLocal(name) < 0) Append(declaration);
            break;
        case DeclarationScope::kProperty:
            // Byte code receives the declaration itself. When a statement is run the property is
            // added to the this object now; a negative type id means no known type and gives an
            // untyped property.
            if (mode_ & kBindByteCode)
                Append(declaration);
            else if ((mode_ & kBindStatement) && this_ && this_->IsObject())
                static_cast<CObject*>(this_)->DeclareScriptProperty(name, typeId < 0 ? kPropertyUntyped : typeId, ctx_);
            break;
    }
    if (declaration->hasInitialValue) return BindReferenceForName(name);
    return true;
}

// Expects the index on the call's name token and leaves it on the closing bracket. For f(a, b),
// with f at 0, binding starts at token 2 and ends at token 5 with a count of 2. The arguments go
// into the reference's own list, so the caller may already have pushed the reference.
bool Binder::BindCallArguments(int32_t& index, CResultUnit* reference) {
    index += 2;  // the call token and its "("
    // For the Flash 8 code the arguments of a call go last argument first (the first ends on top, as
    // CallMethod and CallFunction take them); a built-in's go first argument first.
    bool reversed = (mode_ & kBindSource) && reference->kind != kResultBuiltin;
    int32_t n = Nested(index, reference->arguments, reversed ? 6 : kBindValueWanted);
    if (n < 0) return false;
    reference->argumentCount = n;
    return true;
}

bool Binder::BindConditional(int32_t& index, CExpressionUnit* token) {
    // The condition is everything bound since the last operator of lower precedence than "?".
    while (stack_.Count() > 0 && static_cast<COperatorUnit*>(stack_.Last())->precedence > 0) {
        CUnit* top = stack_.Pop();
        output_.Push(top);
        ReleaseReference(top);
    }
    // A fresh token per binding: a recursive run of the same statement must not refill the branches
    // that an outer evaluation is still walking.
    CExpressionUnit* conditional = static_cast<CExpressionUnit*>(token->Clone(0));
    // Held until the end, so that a failure in either branch frees the token; on success the
    // output has its own reference by then.
    AddReference(conditional);
    ++index;
    // Each branch ends at a comma, which belongs to the list the conditional stands in.
    bool ok = Nested(index, conditional->firstList, kBindValueWanted | kBindStopAtComma) >= 0;
    if (ok && index < tokens_.Count() && IsCharToken(tokens_.At(index), ':')) {
        ++index;
        ok = Nested(index, conditional->secondList, kBindValueWanted | kBindStopAtComma) >= 0;
    } else {
        // Reports a missing ":" only when the first branch was bound, so an error inside that
        // branch does not get a second message.
        ok = ok && Fail();
    }
    if (ok) output_.Push(conditional);
    operandSeen_ = true;
    ReleaseReference(conditional);
    // For a ? b : c; with a at 0, the second branch stops on ";" at 5. The index goes back to 4,
    // Run steps to 5 again, and the ";" ends this expression as well.
    --index;  // the else-branch stopped on the token that ends the expression: look at it again
    return ok;
}

// Outside the run modes the arguments are only bound into a copy of the token. In the run modes
// the instance is created and its constructor runs here, during binding, so the operand that
// reaches the output is the finished object.
bool Binder::BindNew(int32_t& index, CExpressionUnit* token) {
    if (!IsRunMode(mode_)) {
        // A fresh token per binding holds the arguments (last first for the Flash 8 code).
        CExpressionUnit* made = static_cast<CExpressionUnit*>(token->Clone(0));
        AddReference(made);
        // The copy must not start with arguments or a count from the token; a new without brackets
        // then has a count of 0.
        made->firstList.Clear();
        made->value = 0;
        bool ok = true;
        if (Next(index) && IsExpressionToken(Next(index), kTokenCallBracket)) {
            index += 2;
            int32_t n = Nested(index, made->firstList, (mode_ & kBindSource) ? 6 : kBindValueWanted);
            ok = n >= 0;
            made->value = n;
        }
        if (ok) Append(made);
        ReleaseReference(made);
        return ok;
    }
    CObject* scope = this_ && this_->IsObject() ? static_cast<CObject*>(this_) : nullptr;
    CUnit* instance = CreateLocalClassInstance(token->name.data, scope, ctx_);
    if (!instance || instance == GetNullUnit()) return false;
    // The instance is held while argument expressions and a constructor run, since script code may
    // take and drop references to it.
    AddReference(instance);
    bool ok = true;
    if (Next(index) && IsExpressionToken(Next(index), kTokenCallBracket)) {
        index += 2;
        CCollectionUnit* values = NewCollectionUnit();
        AddReference(values);
        ok = NestedValues(index, *values, kBindValueWanted);
        if (ok) {
            CMethodCall call(ctx_);
            MoveValuesToArguments(*values, call, script_, this_, ctx_);
            // A script class gets its arguments unchecked here, while a built-in class constructs
            // only after its arguments pass the check. When the arguments could not be evaluated,
            // neither is reached.
            if (instance->IsScriptClass())
                ConstructWithArgs(static_cast<CObject*>(instance), call, true);
            else if (call.CheckConstructorArgs(instance, instance->GetClassName()))
                instance->ConstructWithArgs(call, ctx_);
        }
        // Without brackets a script class still runs its constructor, with no arguments; an
        // instance of a built-in class stays as it was created.
        ReleaseReference(values);
    } else if (instance->IsScriptClass()) {
        CMethodCall call(ctx_);
        ConstructWithArgs(static_cast<CObject*>(instance), call, true);
    }
    if (ok) Append(instance);
    // Lowers the count without freeing. If the output took the instance, the count stays above 0;
    // if the constructor path failed and nothing else holds it, the instance goes to the deferred
    // release instead of being freed on the spot.
    DropReference(instance);
    if (instance->refCount == 0) DeferRelease(instance);
    return ok;
}

// Evaluates the pairs one by one and sets them on a new object straight away, so values with side
// effects run in the written order. The loop stops on the closing bracket and leaves the index
// there.
bool Binder::BindObjectLiteral(int32_t& index) {
    CObject* object = new CObject(0);
    AddReference(object);
    ++index;
    bool ok = true;
    while (ok && index < tokens_.Count() && !IsBracketToken(tokens_.At(index))) {
        CString key = tokens_.At(index)->AsText(ctx_);
        // Steps over the key and the ":" to the first token of the value.
        index += 2;
        CCollectionUnit* values = NewCollectionUnit();
        AddReference(values);
        ok = NestedValues(index, *values, kBindStopAtComma | kBindValueWanted);
        if (ok && values->Count() > 0) {
            CUnit* value = ResolveIfReference(values->Last(), script_, this_, ctx_);
            // A count above 1 means that something besides this list holds the simple value, for
            // example a variable. It is copied so that a later change of one does not show in the
            // other.
            if (value->IsSimpleValue() && value->refCount > 1) value = value->Clone(58);
            object->SetPropertyUnit(key.data, value, 0x4000, ctx_);
            // A state switch ("visible", "enabled") takes the value's truth and holds no unit.
            if (value->refCount == 0) RecycleUnit(value);
        }
        ReleaseReference(values);
        // The value stopped on the comma, which is skipped here; after the last pair the index is
        // already on the closing bracket.
        if (index < tokens_.Count() && IsSeparatorToken(tokens_.At(index))) ++index;
    }
    if (ok) output_.Push(object);
    operandSeen_ = true;
    ReleaseReference(object);
    return ok;
}

// All elements are evaluated first and added to the array as the arguments of one call, so [1, 2,
// 3] adds three. If an element fails, the array is released and does not reach the output.
bool Binder::BindArrayLiteral(int32_t& index) {
    CArray* array = new CArray(false);
    AddReference(array);
    ++index;
    CCollectionUnit* values = NewCollectionUnit();
    AddReference(values);
    bool ok = NestedValues(index, *values, kBindValueWanted);
    if (ok) {
        CMethodCall call(ctx_);
        MoveValuesToArguments(*values, call, script_, this_, ctx_);
        array->AddAllArguments(call);
        output_.Push(array);
        operandSeen_ = true;
    }
    ReleaseReference(values);
    ReleaseReference(array);
    return ok;
}

// The code-generation form of a literal: a fresh token holding, for an object, each key as a String
// followed by the list its value is bound into, and for an array the bound elements.
bool Binder::BindLiteralForCode(int32_t& index, CExpressionUnit* token) {
    CExpressionUnit* literal = static_cast<CExpressionUnit*>(token->Clone(0));
    AddReference(literal);
    ++index;
    bool ok = true;
    if (token->kind == kTokenArrayLiteral) {
        int32_t n = Nested(index, literal->firstList, (mode_ & kBindSource) ? 6 : kBindValueWanted);
        ok = n >= 0;
        literal->value = n;
    } else {
        int32_t entries = 0;
        while (ok && index < tokens_.Count() && !IsBracketToken(tokens_.At(index))) {
            literal->firstList.Push(NewStringUnit(tokens_.At(index)->AsText(ctx_)));
            index += 2;
            CCollectionUnit* value = NewCollectionUnit();
            literal->firstList.Push(value);
            ok = Nested(index, *value, kBindStopAtComma | kBindValueWanted) >= 0;
            ++entries;
            if (index < tokens_.Count() && IsSeparatorToken(tokens_.At(index))) ++index;
        }
        // The count is in pairs, while the list holds two items for each: {a: 1, b: 2} gives a
        // value of 2 and four items. For an array the value is the number of elements.
        literal->value = entries;
    }
    if (ok) Append(literal);
    ReleaseReference(literal);
    return ok;
}

// Decides what an operator token means at its place. Signs before a literal are folded into it, a
// unary plus adds nothing, prefix operators are stacked without popping anything because their
// operand is still to come, and the rest goes through PushOrdered.
bool Binder::BindOperator(int32_t& index, COperatorUnit* op) {
    int32_t id = op->id;
    bool atExpressionStart = output_.Count() == segmentStart_ && stack_.Count() == 0 && !operandSeen_;
    OperatorBinding binding = OperatorBindingAt(tokens_, index, id, atExpressionStart);
    switch (binding.kind) {
        case OperatorBinding::kSignedNumber: {
            // A copy is changed, not the token: negating the token's own literal would flip the
            // sign back when the statement is bound a second time. The extra step of the index
            // skips the literal, so -5 becomes one operand and no operator.
            CUnit* literal = Next(index)->Clone(58);
            // The literal may already be negative ("- -1"): its negative is then positive.
            if (id == 7) {
                if (literal->IsInteger()) literal->AssignInteger(NegatedInteger(literal->AsInteger(ctx_)), ctx_);
                else literal->AssignNumber(-literal->AsNumber(ctx_), ctx_);
            }
            AppendNew(literal);
            ++index;
            return true;
        }
        case OperatorBinding::kUnaryPlus:
            return true;
        case OperatorBinding::kStacked:
            stack_.Push(NewOperatorUnit(binding.id, binding.precedence, 1));
            return true;
        case OperatorBinding::kRefused:
            return Fail();
        case OperatorBinding::kAssignment:
            if (output_.Count() == 0) return Fail();
            return BindAssignment(id, op);
        case OperatorBinding::kOrdered:
            break;
    }
    PushOrdered(op);
    return true;
}

// An assignment with its target bound before it. The code generators take a compound assignment as
// the target assigned the plain operator's result.
bool Binder::BindAssignment(int32_t id, COperatorUnit* op) {
    if (!IsRunMode(mode_) && id != 40 && id != 45) {
        // Indexed by the id less 41, so ids 41 to 55 fit: id 42 takes entry 1, which is 7, the
        // minus.
        static const int32_t plain[] = {6, 7, 3, 4, 0, 0, 0, 0, 0, 34, 33, 35, 32, 31, 36};
        CUnit* target = output_.Last();
        // The target is needed twice, to be stored to and to be read. The copy is made before the
        // original is marked as a target, so it remains a plain read.
        CUnit* copy = target->Clone(0);
        if (target->IsResultUnit()) static_cast<CResultUnit*>(target)->useCode = 1;
        AppendNew(copy);
        stack_.Push(NewOperatorUnitById(40));
        stack_.Push(NewOperatorUnitById(plain[id - 41]));
        return true;
    }
    if (!IsRunMode(mode_) && output_.Last()->IsResultUnit()) static_cast<CResultUnit*>(output_.Last())->useCode = 1;
    // super.name as a target runs the overridden setter, so the evaluator must keep it as a reference.
    if (IsRunMode(mode_) && output_.Last()->IsResultUnit() &&
        static_cast<CResultUnit*>(output_.Last())->kind == kResultSuperAccessor)
        static_cast<CResultUnit*>(output_.Last())->useCode = 1;
    PushOrdered(op);
    return true;
}

// Sends a token to the handler its rule names. Setting end stops Run with the index on this token;
// returning false abandons the whole expression.
bool Binder::BindToken(int32_t& index, CUnit* token, bool& end) {
    int32_t kind;
    BindRule rule = BindRuleOf(token, kind).rule;
    CExpressionUnit* expression = token->IsExpression() ? static_cast<CExpressionUnit*>(token) : nullptr;
    switch (rule) {
        case BindRule::kLiteral:
        case BindRule::kPassThrough:
            Append(token);
            return true;
        case BindRule::kStatement:
            return BindStatementWord(token, kind, end);
        case BindRule::kDeclaration:
            return BindDeclaration(static_cast<CDefineVariable*>(token));
        case BindRule::kOperator:
            return BindOperator(index, static_cast<COperatorUnit*>(token));
        case BindRule::kName:
            return BindName(index, expression);
        case BindRule::kBracket:
            return BindBracket(index, expression, end);
        case BindRule::kEnd:
            // Counted here even when nothing stands before the ";". Run therefore leaves out its
            // own count when the expression stopped on one.
            if (expression->character == ';') ++count_;
            end = true;
            return true;
        case BindRule::kComma:
            return BindComma(end);
        case BindRule::kMember:
        case BindRule::kAttributeAfter:
        case BindRule::kMethodCall:
            return BindMember(index, kind, expression);
        case BindRule::kAttribute:
            // An attribute without a base belongs to the innermost XML value in scope, else to this.
            AppendNew(NewNamedReference(kResultAttribute, (mode_ & kBindByteCode) ? nullptr : AttributeBase(),
                                        expression->name.data));
            return true;
        case BindRule::kFilter: {
            // The condition is bound anew for every item it tests (the item is then the innermost
            // scope object), so the reference keeps its tokens; binding it once here checks it.
            CResultUnit* reference = BracketReference(kResultQuery, index);
            if (!reference) return false;
            // The index is now on the first token of the condition, and binding leaves it on the
            // closing bracket, so the range from start up to the index is the condition without
            // its brackets.
            const int32_t start = index;
            CWorkList bound;
            if (Nested(index, *bound, kBindValueWanted) < 0) return false;
            for (int32_t i = start; i < index; ++i) reference->arguments.Push(tokens_.At(i));
            // For this kind the count is a number of tokens, not of bound arguments, and the slot
            // carries the frame kind that the later bindings need.
            reference->argumentCount = index - start;
            reference->slot = frameKind_;
            return true;
        }
        case BindRule::kConditional:
            return BindConditional(index, expression);
        case BindRule::kClassName:
            return BindClassName(index, token);
        case BindRule::kFunctionCall:
            return BindFunctionCall(index, expression);
        case BindRule::kValueCall:
            return BindValueCall(index);
        case BindRule::kBuiltinCall:
            return BindBuiltinCall(index, expression);
        case BindRule::kSuperMethod:
        case BindRule::kSuperConstructor:
        case BindRule::kSuperMember:
            return BindSuper(index, kind, expression);
        case BindRule::kThis:
            return BindThis();
        case BindRule::kRoot:
        case BindRule::kParent:
            return BindRootOrParent(kind);
        case BindRule::kElement:
            return BindElement(kind, expression);
        case BindRule::kChild:
            return BindChild(expression);
        case BindRule::kPlaySound:
            return BindPlaySound(index, expression);
        case BindRule::kApplication:
            // The application object belongs to the shell; without one nothing is bound.
            return true;
        case BindRule::kGlobalName:
            AppendNew(NewNamedReference(kResultGlobal, this_, expression->name.data));
            return true;
        case BindRule::kNew:
            return BindNew(index, expression);
        case BindRule::kObjectLiteral:
            if (!IsRunMode(mode_)) return BindLiteralForCode(index, expression);
            return BindObjectLiteral(index);
        case BindRule::kArrayLiteral:
            if (!IsRunMode(mode_)) return BindLiteralForCode(index, expression);
            return BindArrayLiteral(index);
        case BindRule::kRefuse:
            break;
    }
    return Fail();
}

// A function literal ends the expression; any other statement word has no place in one.
bool Binder::BindStatementWord(CUnit* token, int32_t kind, bool& end) {
    if (kind != kStatementFunction) return Fail();
    Append(token);
    end = true;
    return true;
}

bool Binder::BindBracket(int32_t& index, CExpressionUnit* token, bool& end) {
    switch (BracketRuleOf(token->character)) {
        case BracketRule::kClose:
            end = true;
            return true;
        case BracketRule::kNest: {
            ++index;
            // The bracket's content is bound straight into this output, already in postfix order,
            // so it acts as one finished operand: (a + b) * c gives a b + c *. Empty brackets bind
            // nothing and do not count as an operand.
            int32_t n = Nested(index, output_, kBindValueWanted);
            if (n < 0) return false;
            if (n > 0) operandSeen_ = true;
            return true;
        }
        case BracketRule::kItem: {
            CResultUnit* reference = BracketReference(kResultItem, index);
            if (!reference) return false;
            // In the run modes the index expression is evaluated now and the reference holds its
            // value; otherwise the reference holds the bound tokens. Either way the index ends on
            // the closing bracket.
            if (IsRunMode(mode_)) return NestedValues(index, reference->arguments, kBindValueWanted);
            return Nested(index, reference->arguments, kBindValueWanted) >= 0;
        }
        case BracketRule::kRefuse:
            break;
    }
    return Fail();
}

// Ends one list element. The operators must be flushed before the marking, which looks only at the
// output.
bool Binder::BindComma(bool& end) {
    if (!operandSeen_) return Fail("Missing parameter before comma");
    FlushOperators();
    FinishSegment();
    ++count_;
    operandSeen_ = false;
    if (flags_ & kBindReverseList) {
        // Each finished element goes in front of the earlier ones, with its own postfix order
        // kept: after a, b, the list holds b a. Emptying the output brings the start of the next
        // element back to 0.
        finished_.InsertAllAt(0, output_);
        ReleaseItems(output_);
    }
    segmentStart_ = output_.Count();
    if (flags_ & kBindStopAtComma) end = true;
    return true;
}

// A call of the value before it (fs[1](2)): a method call without a name on that value.
bool Binder::BindValueCall(int32_t& index) {
    CUnit* base = TakeOperand();
    if (!base) return Fail();
    CResultUnit* reference = NewNamedReference(kResultMethodCall, base, "");
    output_.Push(reference);
    operandSeen_ = true;
    --index;  // the arguments start after this "(", where a named call has its name token before it
    return BindCallArguments(index, reference);
}

// A member, an attribute or a method of the value before it.
bool Binder::BindMember(int32_t& index, int32_t kind, CExpressionUnit* token) {
    CUnit* base = TakeOperand();
    if (!base) return Fail();
    int32_t refKind = kind == kTokenMember ? kResultProperty : kind == kTokenAttributeAfter ? kResultAttribute
                                                                                           : kResultMethodCall;
    CResultUnit* reference = NewNamedReference(refKind, base, token->name.data);
    output_.Push(reference);
    operandSeen_ = true;
    if (kind == kTokenMethodCall) return BindCallArguments(index, reference);
    return true;
}

bool Binder::BindClassName(int32_t index, CUnit* token) {
    const char* name = static_cast<CExpressionUnit*>(token)->name.data;
    if (!IsRunMode(mode_)) {
        AppendNew(NewNamedReference(kResultProperty, nullptr, name));
        return true;
    }
    // Before a member the class's prototype is needed as the base, and an unknown class is an
    // error. Standing alone, the class name token itself is the operand.
    if (MemberFollows(tokens_, index)) {
        CUnit* prototype = FindPrototypeByName(name);
        if (!prototype) return ReportUnitError(ctx_, "%s is not a class", name);
        Append(prototype);
        return true;
    }
    Append(token);
    return true;
}

bool Binder::BindFunctionCall(int32_t& index, CExpressionUnit* token) {
    if (mode_ & kBindSource) {
        // For the Flash 8 code a call by name is a method call without a base.
        CResultUnit* call = NewNamedReference(kResultMethodCall, nullptr, token->name.data);
        output_.Push(call);
        operandSeen_ = true;
        // Tested before the arguments and the rest of the statement are bound, so it tells that
        // this call is the first operand of a whole statement, not that nothing follows it.
        if (flags_ & kBindWholeStatement && output_.Count() == 1) call->useCode = 6;
        return BindCallArguments(index, call);
    }
    if (!IsRunMode(mode_)) return Fail();
    // The object that the call goes to is chosen now, during binding, by the script's own search
    // for the name.
    CResultUnit* reference =
        NewNamedReference(kResultMethodCall, script_->MethodCallBase(token->name.data, this_), token->name.data);
    output_.Push(reference);
    operandSeen_ = true;
    if (flags_ & kBindWholeStatement && output_.Count() == 1) reference->useCode = 6;
    return BindCallArguments(index, reference);
}

bool Binder::BindBuiltinCall(int32_t& index, CExpressionUnit* token) {
    CResultUnit* reference = NewBuiltinReference(token->name.data, token->character);
    output_.Push(reference);
    operandSeen_ = true;
    if (!BindCallArguments(index, reference)) return false;
    // The expected number is in the token, -1 standing for any number. The check has to wait for
    // the arguments to be bound: three given where the token says 2 is reported and ends the
    // binding.
    if (token->value != -1 && reference->argumentCount != token->value)
        return ReportUnitError(ctx_, "Function '%s' was given %d parameters when %d were expected", token->name.data,
                            reference->argumentCount, token->value);
    return true;
}

bool Binder::BindSuper(int32_t& index, int32_t kind, CExpressionUnit* token) {
    // Export compiles keep the reference: each compiler lowers it or reports that it cannot.
    if (!IsRunMode(mode_) && !(mode_ & kBindSource)) return Fail();
    int32_t refKind = kind == kTokenSuperMethod        ? kResultSuperMethod
                      : kind == kTokenSuperConstructor ? kResultSuperConstructor
                                                       : kResultSuperAccessor;
    CResultUnit* reference = NewNamedReference(refKind, this_, token->name.data);
    output_.Push(reference);
    operandSeen_ = true;
    if (kind != kTokenSuperMember) return BindCallArguments(index, reference);
    return true;
}

// Byte code is tested first and gets a code reference, source output gets one or the name "this"
// depending on the frame kind. When running, a missing this object gives the null value, not an
// error.
bool Binder::BindThis() {
    if (mode_ & kBindByteCode) {
        AppendNew(NewResultUnit(kResultCodeThis, nullptr, nullptr, 0));
    } else if (mode_ & kBindSource) {
        if (frameKind_ == 3 || frameKind_ == 4)
            AppendNew(NewResultUnit(kResultCodeThis, nullptr, nullptr, frameKind_ == 3 ? 1 : 2));
        else
            AppendNew(NewNamedReference(kResultProperty, nullptr, "this"));
    } else {
        Append(this_ ? this_ : GetNullUnit());
    }
    return true;
}

bool Binder::BindRootOrParent(int32_t kind) {
    // No object is looked up for generated code; the word is written as the target spells it,
    // "_root" for the Flash 8 code and "root" otherwise. In the run modes the object is fetched
    // now, and a missing one becomes the null value.
    if (!IsRunMode(mode_)) {
        const char* word = kind == kTokenRoot ? "root" : "parent";
        if (mode_ & kBindSource) word = kind == kTokenRoot ? "_root" : "_parent";
        AppendNew(NewNamedReference(kResultProperty, nullptr, word));
        return true;
    }
    CUnit* found = nullptr;
    if (this_ && this_->IsObject()) {
        CObject* object = static_cast<CObject*>(this_);
        found = kind == kTokenRoot ? object->GetProject(ctx_) : object->GetParent();
    }
    Append(found ? found : GetNullUnit());
    return true;
}

bool Binder::BindElement(int32_t kind, CExpressionUnit* token) {
    // The element is looked up while binding, in all modes, so a name that is not found stops the
    // binding. A script element stands for its sprite object and becomes null when it has none.
    CObject* found = LookUpElement(kind, token->name.data);
    if (!found) return false;
    if (found->IsA(kTypeScriptElement)) found = found->GetSpriteObject();
    Append(found ? static_cast<CUnit*>(found) : GetNullUnit());
    return true;
}

bool Binder::BindChild(CExpressionUnit* token) {
    // This lookup is only a check that such an element exists. Its result is dropped, and the
    // reference keeps the name to be found under its own base at evaluation.
    if (!LookUpElement(kTokenElement, token->name.data)) return false;
    CUnit* base = output_.Count() > 0 ? output_.Last() : nullptr;
    if (!base || (!base->IsObject() && !base->IsResultUnit()))
        return ReportUnitError(ctx_, "child (\"%s\") method cannot be performed on type %s", token->name.data,
                            base ? base->GetClassName() : "Null");
    base = TakeOperand();
    output_.Push(NewNamedReference(kResultChild, base, token->name.data));
    operandSeen_ = true;
    return true;
}

// Becomes a call of the sound's start method. The brackets are optional: without them the
// reference goes out with no arguments bound and the index stays where it is.
bool Binder::BindPlaySound(int32_t& index, CExpressionUnit* token) {
    CObject* sound = LookUpElement(kTokenPlaySound, token->name.data);
    if (!sound) return false;
    CResultUnit* reference = NewNamedReference(kResultMethodCall, sound, "start");
    output_.Push(reference);
    operandSeen_ = true;
    if (Next(index) && IsExpressionToken(Next(index), kTokenCallBracket)) return BindCallArguments(index, reference);
    return true;
}

// Binds tokens until one ends the expression or the list runs out, and returns the number of list
// elements, or -1. The output list is touched only at the very end, so a failure leaves it as it
// was.
int32_t Binder::Run(int32_t& index, CCollectionUnit& out) {
    bool ok = true;
    while (ok && index < tokens_.Count()) {
        CUnit* token = tokens_.At(index);
        bool end = false;
        ok = BindToken(index, token, end);
        if (!ok || end) break;
        ++index;
    }
    if (!ok) {
        ReleaseItems(stack_);
        ReleaseItems(output_);
        ReleaseItems(finished_);
        return -1;
    }
    FlushOperators();
    FinishSegment();
    if (operandSeen_) {
        // "a, b)" counts 1 at the comma and 1 here. "a, b;" counts 1 at the comma and 1 at the
        // ";", so nothing may be added for it.
        CUnit* last = index < tokens_.Count() ? tokens_.At(index) : nullptr;
        if (!last || !IsCharToken(last, ';')) ++count_;
    }
    // The element bound last is still in the output, the earlier ones are in the finished list
    // when the order is reversed. Moving them in this order turns a, b, c into c b a; in normal
    // order the finished list is empty.
    MoveItemsInto(out, output_);
    MoveItemsInto(out, finished_);
    return count_;
}

}  // namespace

// The lookup is shared by all bindings, whichever script they belong to.
void SetElementLookup(ElementLookup lookup) { g_elementLookup = lookup != nullptr ? lookup : &LookUpScriptElement; }

// Asks in a fixed order, local class, global, static, and the first hit wins. Local classes are
// searched only on request and only for objects; a this value of another type can still have
// globals and statics.
ThisObjectScope FindThisObjectScope(CUnit* thisObject, const char* name, bool localClasses, CScriptContext* ctx,
                                    CUnit*& localClass) {
    localClass = nullptr;
    if (!thisObject) return ThisObjectScope::kNone;
    if (localClasses && thisObject->IsObject()) {
        localClass = static_cast<CObject*>(thisObject)->FindLocalClass(name, ctx);
        if (localClass) return ThisObjectScope::kLocalClass;
    }
    if (IsGlobalVariable(thisObject, name, ctx)) return ThisObjectScope::kGlobal;
    if (HasStaticVariable(thisObject, name, ctx)) return ThisObjectScope::kStatic;
    return ThisObjectScope::kNone;
}

// Finds the unit whose property a bare name is. An object in a with statement comes first. When
// that leads back to this, the object of the enclosing function scope is taken only if it has the
// property and this does not, so this hides the outer one.
CUnit* NamePropertyBase(CActionScript* script, const char* name, CUnit* thisObject, bool memberFollows,
                        CUnit*& scriptClass) {
    scriptClass = nullptr;
    CUnit* base = script->withObjectCount > 0 ? script->FindWithObjectForName(name, thisObject) : thisObject;
    if (base == thisObject) {
        CUnit* outer = script->FunctionScopeObject(thisObject);
        if (outer && !(thisObject && thisObject->HasProperty(name)) && outer->HasProperty(name)) base = outer;
    }
    // A script class is considered only when no property of that name exists on the base, so a
    // property named like a class wins. The base is returned in either case, and the caller must
    // look at the class first.
    if (memberFollows && !(base && base->HasProperty(name))) {
        CUnit* prototype = FindPrototypeByName(name);
        if (prototype && prototype->IsScriptClass()) scriptClass = prototype;
    }
    return base;
}

int32_t CActionScript::BindExpression(CCollectionUnit& tokens, CCollectionUnit& out, CUnit* thisObject,
                                      int32_t& index, int32_t mode, int32_t frameKind, int32_t flags,
                                      CScriptContext* ctx) {
    // Has to live until Run returns, as nested expressions come back through this method and are
    // counted on top of it. A refusal returns -1, which callers treat like any other failed
    // binding.
    BindDepth depth;
    if (!depth.ok) return ScriptError("Syntax error", ctx), -1;
    Binder binder(this, tokens, thisObject, mode, frameKind, flags, ctx);
    return binder.Run(index, out);
}
