#include "script/statement_plan.h"

#include <alloca.h>

#include <cmath>
#include <typeinfo>

#include <vector>

#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "orvo_core_error/script_context.h"
#include "script/action_script.h"
#include "script/compiled_units.h"
#include "script/function_call.h"
#include "script/keyword_tables.h"
#include "script/name_intern.h"
#include "script/result_unit.h"
#include "script/script_class.h"
#include "script/script_lexer.h"
#include "script/script_report.h"
#include "script/token_units.h"
#include "script/variables.h"
#include "values/value_units.h"

namespace {


// ---------------------------------------------------------------------------------------------
// What a plan is made of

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
            view = {static_cast<double>(item.unsignedValue), static_cast<int32_t>(item.unsignedValue), true, false};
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

}  // namespace

bool g_statementPlansEnabled = true;

struct CStatementPlan {
    CCollectionUnit* statement = nullptr;  // held
    int32_t start = 0;
    int32_t frameKind = 0;
    bool usable = false;
    std::vector<Action> actions;
    std::vector<std::vector<Node>> codes;  // code 0 is the statement's own expression
    std::vector<Template> templates;
    std::vector<Call> calls;
    std::vector<Site> sites;
    int32_t keyCount = 0;
    int32_t slotCount = 0;
    int32_t maxCode = 0;
    size_t scratchBytes = 0;  // what one run needs besides its stack (PlanRun::Allocate)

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
    std::vector<Binding> keptBindings;
    std::vector<CUnit*> keptCallBases;
};

namespace {

// ---------------------------------------------------------------------------------------------
// Making a plan: the binder's rules over the tokens, recording instead of binding

struct Fragment {
    enum Kind : uint8_t { kLiteral, kThis, kSlotValue, kTemplate, kOperator, kCall, kClass };
    explicit Fragment(Kind k) : kind(k) {}
    Kind kind;
    uint8_t wanted = 0;
    int32_t index = -1;      // template, call, slot or operator id
    int32_t precedence = 0;  // operator
    int32_t base = -1;       // a call on a value: the fragment of its base
    ScriptItem literal;
    CUnit* token = nullptr;  // literal or class-name token
};

constexpr int kMaxPlanDepth = 64;

int32_t TokenKind(CUnit* unit) {
    if (unit->IsExpression()) return static_cast<CExpressionUnit*>(unit)->kind;
    if (IsOperatorToken(unit)) return kTokenOperator;
    return unit->GetTypeId();
}

class PlanMaker {
public:
    PlanMaker(CStatementPlan& plan, CCollectionUnit& tokens) : plan_(plan), tokens_(tokens) {}

    // Records the expression from index into a new code; false when a plan cannot cover it.
    bool Make(int32_t index, int32_t flags) {
        std::vector<int32_t> out;
        plan_.codes.emplace_back();
        if (Bind(index, flags, out) < 0 || failed_) return false;
        Flatten(out, plan_.codes[0]);
        return !failed_;
    }

private:
    CStatementPlan& plan_;
    CCollectionUnit& tokens_;
    std::vector<Fragment> fragments_;
    bool failed_ = false;
    int depth_ = 0;  // nested expressions being recorded

    int32_t Fail() {
        failed_ = true;
        return -1;
    }
    CUnit* Previous(int32_t index) const { return index > 0 ? tokens_.At(index - 1) : nullptr; }
    CUnit* Next(int32_t index) const { return index + 1 < tokens_.Count() ? tokens_.At(index + 1) : nullptr; }

    int32_t AddFragment(const Fragment& f) {
        fragments_.push_back(f);
        return static_cast<int32_t>(fragments_.size()) - 1;
    }
    int32_t AddTemplate(const Template& t) {
        plan_.templates.push_back(t);
        if (t.name) plan_.templates.back().pseudoName = CObject::IsPseudoPropertyName(t.name);
        return static_cast<int32_t>(plan_.templates.size()) - 1;
    }
    int32_t AddSite(const char* name, bool memberFollows) {
        Site site;
        site.name = name;
        site.interned = InternScriptName(name);
        site.memberFollows = memberFollows;
        plan_.sites.push_back(site);
        int32_t index = static_cast<int32_t>(plan_.sites.size()) - 1;
        Action action(Action::kSite);
        action.index = index;
        plan_.actions.push_back(action);
        return index;
    }
    int32_t NameFragment(const char* name, bool memberFollows) {
        Template t(Template::kName);
        t.site = AddSite(name, memberFollows);
        t.name = name;
        Fragment f(Fragment::kTemplate);
        f.index = AddTemplate(t);
        return AddFragment(f);
    }
    int32_t SlotFragment(Action::Kind kind, const char* name) {
        Action action{kind};
        action.index = plan_.slotCount++;
        action.name = name;
        plan_.actions.push_back(action);
        Fragment f(Fragment::kSlotValue);
        f.index = action.index;
        return AddFragment(f);
    }
    // The template for a value taken as the base of a member or an item; -1 when none fits.
    int32_t BaseTemplate(int32_t fragment) {
        const Fragment& f = fragments_[fragment];
        switch (f.kind) {
            case Fragment::kTemplate: return f.index;
            case Fragment::kThis: {
                Template t(Template::kThis);
                return AddTemplate(t);
            }
            case Fragment::kSlotValue: {
                Template t(Template::kSlotValue);
                t.slot = f.index;
                return AddTemplate(t);
            }
            case Fragment::kLiteral: {
                Template t(Template::kLiteral);
                t.token = f.token;
                return AddTemplate(t);
            }
            default:
                return -1;  // a call, an operator or a class token as a base is left to the binder
        }
    }

    int32_t Bind(int32_t& index, int32_t flags, std::vector<int32_t>& out);
    int32_t NestedCode(int32_t& index) {
        int32_t code = static_cast<int32_t>(plan_.codes.size());
        plan_.codes.emplace_back();
        std::vector<int32_t> list;
        if (Bind(index, kBindValueWanted, list) < 0) return -1;
        std::vector<Node> nodes;
        Flatten(list, nodes);
        plan_.codes[code] = std::move(nodes);
        return code;
    }
    void Flatten(const std::vector<int32_t>& list, std::vector<Node>& nodes) {
        for (int32_t f : list) FlattenOne(f, nodes);
        // The stack holds no more items than the unfused code has nodes.
        if (static_cast<int32_t>(nodes.size()) > plan_.maxCode) plan_.maxCode = static_cast<int32_t>(nodes.size());
        Fuse(nodes);
    }
    // A two-operand operator whose operands are leaves pushed just before it takes them itself.
    static void Fuse(std::vector<Node>& nodes) {
        std::vector<Node> fused;
        fused.reserve(nodes.size());
        for (const Node& node : nodes) {
            bool binary = node.kind == Node::kOperator && ScriptOperandCount(node.index) == 2;
            bool unary = node.kind == Node::kOperator && ScriptOperandCount(node.index) == 1;
            size_t n = fused.size();
            if (unary && n >= 1 && fused[n - 1].IsLeaf()) {
                Node op = node;
                op.kind = Node::kUnaryOnLeaf;
                op.right = fused[n - 1].AsLeaf();
                fused.resize(n - 1);
                fused.push_back(op);
                continue;
            }
            if (binary && n >= 2 && fused[n - 1].IsLeaf() && fused[n - 2].IsLeaf()) {
                Node op = node;
                op.kind = Node::kOperatorOnLeaves;
                op.left = fused[n - 2].AsLeaf();
                op.right = fused[n - 1].AsLeaf();
                fused.resize(n - 2);
                fused.push_back(op);
            } else if (binary && n >= 1 && fused[n - 1].IsLeaf()) {
                Node op = node;
                op.kind = Node::kOperatorOnLeaf;
                op.right = fused[n - 1].AsLeaf();
                fused.resize(n - 1);
                fused.push_back(op);
            } else {
                fused.push_back(node);
            }
        }
        nodes = std::move(fused);
    }
    void FlattenOne(int32_t fragment, std::vector<Node>& nodes) {
        const Fragment& f = fragments_[fragment];
        Node node;
        switch (f.kind) {
            case Fragment::kLiteral:
                node.kind = Node::kLiteral;
                node.literal = f.literal;
                node.token = f.token;
                break;
            case Fragment::kThis: node.kind = Node::kThis; break;
            case Fragment::kSlotValue:
                node.kind = Node::kSlotValue;
                node.index = f.index;
                break;
            case Fragment::kTemplate:
                node.kind = Node::kReference;
                node.index = f.index;
                break;
            case Fragment::kOperator:
                node.kind = Node::kOperator;
                node.index = f.index;
                node.wanted = f.wanted;
                node.numeric = (f.index >= 3 && f.index <= 7) || (f.index >= 11 && f.index <= 14);
                node.assigns = f.index >= 40 && f.index <= 44;
                break;
            case Fragment::kClass:
                node.kind = Node::kClass;
                node.token = f.token;
                break;
            case Fragment::kCall:
                if (f.base >= 0) {
                    const Fragment& base = fragments_[f.base];
                    if (base.kind == Fragment::kCall) plan_.calls[base.index].asBase = true;
                    if (base.kind == Fragment::kLiteral) {
                        // A method of a literal runs on the literal's own unit.
                        Node literal;
                        literal.kind = Node::kLiteral;
                        literal.literal = ScriptItem::Unit(base.token);
                        literal.token = base.token;
                        nodes.push_back(literal);
                    } else {
                        FlattenOne(f.base, nodes);
                    }
                }
                node.kind = Node::kCall;
                node.index = f.index;
                break;
        }
        nodes.push_back(node);
    }
};

// One level of the binder: an expression, or a list of them separated by commas.
struct Level {
    std::vector<int32_t> output;
    std::vector<int32_t> stack;  // operator fragments
    int32_t segmentStart = 0;
    bool operandSeen = false;
    int32_t count = 0;
};

bool IsLiteralKind(int32_t kind) {
    switch (kind) {
        case kTypeNumber: case kTypeInteger: case kTypeUnsigned: case kTypeString: case kTypeBoolean:
        case kTypeNull: case kTypeUndefined:
            return true;
        default:
            return false;
    }
}

ScriptItem LiteralItem(CUnit* unit) {
    if (unit->IsNumber()) return ScriptItem::Number(static_cast<CNumberUnit*>(unit)->value);
    if (unit->IsInteger()) return ScriptItem::Integer(static_cast<CIntegerUnit*>(unit)->value);
    if (unit->IsUnsigned()) {
        ScriptItem item;
        item.kind = ScriptItem::kUnsigned;
        item.unsignedValue = static_cast<CUnsignedUnit*>(unit)->value;
        return item;
    }
    if (unit->IsBoolean()) return ScriptItem::Boolean(static_cast<CBooleanUnit*>(unit)->value != 0);
    return ScriptItem::Unit(unit);
}

int32_t PlanMaker::Bind(int32_t& index, int32_t flags, std::vector<int32_t>& out) {
    // Deep nesting is left to the binder, which refuses it with its own message.
    if (depth_ >= kMaxPlanDepth || failed_) return Fail();
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(++depth) {}
        ~Depth() { --d; }
    } nesting(depth_);
    Level level;
    auto append = [&](int32_t fragment) {
        level.output.push_back(fragment);
        level.operandSeen = true;
    };
    auto pushOrdered = [&](int32_t fragment) {
        int32_t precedence = fragments_[fragment].precedence;
        while (!level.stack.empty() && precedence != 0 && precedence <= fragments_[level.stack.back()].precedence) {
            level.output.push_back(level.stack.back());
            level.stack.pop_back();
        }
        level.stack.push_back(fragment);
    };
    auto flushOperators = [&]() {
        while (!level.stack.empty()) {
            level.output.push_back(level.stack.back());
            level.stack.pop_back();
        }
    };
    auto finishSegment = [&]() {
        int32_t end = static_cast<int32_t>(level.output.size());
        for (int32_t i = level.segmentStart; i < end; ++i) {
            Fragment& f = fragments_[level.output[i]];
            if (f.kind == Fragment::kOperator) f.wanted = (i < end - 1 || (flags & kBindValueWanted)) ? 1 : 0;
        }
    };
    auto takeOperand = [&]() -> int32_t {
        if (level.output.empty()) return -1;
        int32_t f = level.output.back();
        level.output.pop_back();
        return f;
    };
    auto operatorFragment = [&](int32_t id, int32_t precedence) {
        Fragment f(Fragment::kOperator);
        f.index = id;
        f.precedence = precedence;
        return AddFragment(f);
    };
    auto callArguments = [&](int32_t& at, int32_t call) -> bool {
        at += 2;  // the call token and its "("
        int32_t code = NestedCode(at);
        if (code < 0) return false;
        plan_.calls[call].code = code;
        return true;
    };
    auto addCall = [&](Call::Kind kind, const char* name) {
        Call call;
        call.kind = kind;
        call.name = name;
        call.interned = name ? InternScriptName(name) : nullptr;
        plan_.calls.push_back(call);
        return static_cast<int32_t>(plan_.calls.size()) - 1;
    };

    bool ended = false;
    while (!ended && index < tokens_.Count()) {
        CUnit* token = tokens_.At(index);
        int32_t kind = TokenKind(token);
        CExpressionUnit* expression = token->IsExpression() ? static_cast<CExpressionUnit*>(token) : nullptr;
        if (IsLiteralKind(kind) && !token->IsExpression()) {
            Fragment f(Fragment::kLiteral);
            f.literal = LiteralItem(token);
            f.token = token;
            append(AddFragment(f));
            ++index;
            continue;
        }
        if (IsStatementToken(token)) return Fail();
        switch (kind) {
            case kTypeDefineVariable: {
                CDefineVariable* declaration = static_cast<CDefineVariable*>(token);
                if (plan_.frameKind == 5 || (declaration->scopeBits & 4)) return Fail();
                Action action(Action::kDeclareProperty);
                if (plan_.frameKind == 1 || (declaration->scopeBits & 2)) {
                    action.kind = Action::kDeclareLocal;
                } else if (plan_.frameKind == 3) {
                    return Fail();
                }
                action.token = declaration;
                action.name = InternScriptName(declaration->variableName.data);
                plan_.actions.push_back(action);
                if (declaration->hasInitialValue) append(NameFragment(declaration->variableName.data, false));
                break;
            }
            case kTokenOperator: {
                COperatorUnit* op = static_cast<COperatorUnit*>(token);
                int32_t id = op->id;
                CUnit* previous = Previous(index);
                bool unary = !previous || UnaryMayFollow(previous) || IsExpressionToken(previous, kTokenConditional) ||
                             (static_cast<int32_t>(level.output.size()) == level.segmentStart && level.stack.empty() &&
                              !level.operandSeen);
                if ((id == 6 || id == 7) && unary) {
                    CUnit* next = Next(index);
                    if (next && !next->IsExpression() && next->IsNumeric()) {
                        // The literal bound as its negative: a copy of it, made negative when it is positive.
                        Fragment f(Fragment::kLiteral);
                        f.literal = LiteralItem(next);
                        if (id == 7) {
                            if (f.literal.kind == ScriptItem::kNumber && f.literal.number > 0)
                                f.literal.number = -f.literal.number;
                            if (f.literal.kind == ScriptItem::kInteger && f.literal.integer > 0)
                                f.literal.integer = -f.literal.integer;
                        }
                        // A method call on a folded literal would need its own unit.
                        CUnit* after = index + 2 < tokens_.Count() ? tokens_.At(index + 2) : nullptr;
                        if (after && (IsMemberAccessToken(after) || IsMethodCallToken(after) ||
                                      IsExpressionToken(after, kTokenAttributeAfter) || IsBracketToken(after, '[')))
                            return Fail();
                        f.token = nullptr;
                        append(AddFragment(f));
                        ++index;
                        break;
                    }
                    if (id == 7) level.stack.push_back(operatorFragment(8, 8));
                    break;
                }
                if (id == 1 || id == 2) {
                    bool afterName = previous && (IsNameToken(previous) || IsMemberAccessToken(previous));
                    if (!afterName && Next(index) && IsNameToken(Next(index))) {
                        level.stack.push_back(operatorFragment(id == 1 ? 21 : 22, 7));
                        break;
                    }
                    if (afterName) {
                        pushOrdered(operatorFragment(id, op->precedence));
                        break;
                    }
                    return Fail();
                }
                if (id == 40 || id == 45 || (id >= 41 && id <= 44) || (id >= 50 && id <= 55)) {
                    if (level.output.empty()) return Fail();
                }
                pushOrdered(operatorFragment(id, op->precedence));
                break;
            }
            case kTokenName: {
                CUnit* next = Next(index);
                append(NameFragment(expression->name.data,
                                    next && (IsMemberAccessToken(next) || IsMethodCallToken(next))));
                break;
            }
            case kTokenBracket: {
                int c = expression->character;
                if (c == ')' || c == ']' || c == '}') {
                    ended = true;
                    continue;
                }
                if (c == '(') {
                    ++index;
                    std::vector<int32_t> inner;
                    int32_t n = Bind(index, kBindValueWanted, inner);
                    if (n < 0) return -1;
                    for (int32_t f : inner) level.output.push_back(f);
                    if (n > 0) level.operandSeen = true;
                    break;
                }
                if (c == '[') {
                    if (level.output.empty()) return Fail();
                    int32_t baseFragment = level.output.back();
                    const Fragment& base = fragments_[baseFragment];
                    // A base that is neither an object nor a reference is refused by the binder.
                    if (base.kind != Fragment::kTemplate && base.kind != Fragment::kThis &&
                        base.kind != Fragment::kSlotValue)
                        return Fail();
                    int32_t baseTemplate = BaseTemplate(baseFragment);
                    if (baseTemplate < 0) return Fail();
                    if (base.kind != Fragment::kTemplate) {
                        Action check(Action::kCheckArrayBase);
                        check.index = baseTemplate;
                        plan_.actions.push_back(check);
                    }
                    takeOperand();
                    Template item(Template::kItem);
                    item.base = baseTemplate;
                    item.key = plan_.keyCount++;
                    Fragment f(Fragment::kTemplate);
                    f.index = AddTemplate(item);
                    append(AddFragment(f));
                    ++index;
                    int32_t code = NestedCode(index);
                    if (code < 0) return -1;
                    Action key(Action::kKey);
                    key.index = item.key;
                    key.code = code;
                    plan_.actions.push_back(key);
                    break;
                }
                return Fail();
            }
            case kTokenChar:
                if (expression->character == ';') ++level.count;
                ended = true;
                continue;
            case kTokenComma:
                if (!level.operandSeen) return Fail();
                flushOperators();
                finishSegment();
                ++level.count;
                level.operandSeen = false;
                level.segmentStart = static_cast<int32_t>(level.output.size());
                if (flags & kBindStopAtComma) {
                    ended = true;
                    continue;
                }
                break;
            case kTokenMember: case kTokenMethodCall: {
                int32_t baseFragment = takeOperand();
                if (baseFragment < 0) return Fail();
                if (kind == kTokenMember) {
                    int32_t baseTemplate = BaseTemplate(baseFragment);
                    if (baseTemplate < 0) return Fail();
                    Template member(Template::kProperty);
                    member.base = baseTemplate;
                    member.name = expression->name.data;
                    Fragment f(Fragment::kTemplate);
                    f.index = AddTemplate(member);
                    append(AddFragment(f));
                    break;
                }
                Fragment::Kind baseKind = fragments_[baseFragment].kind;
                if (baseKind == Fragment::kOperator || baseKind == Fragment::kClass) return Fail();
                Fragment f(Fragment::kCall);
                f.index = addCall(Call::kOnValue, expression->name.data);
                f.base = baseFragment;
                append(AddFragment(f));
                if (!callArguments(index, f.index)) return -1;
                break;
            }
            case kTokenClassName: {
                CUnit* next = Next(index);
                if (next && (IsMemberAccessToken(next) || IsMethodCallToken(next))) {
                    append(SlotFragment(Action::kPrototype, expression->name.data));
                } else {
                    Fragment f(Fragment::kClass);
                    f.token = token;
                    append(AddFragment(f));
                }
                break;
            }
            case kTokenFunctionCall: {
                Fragment f(Fragment::kCall);
                f.index = addCall(Call::kByName, expression->name.data);
                Action base(Action::kCallBase);
                base.index = f.index;
                plan_.actions.push_back(base);
                append(AddFragment(f));
                if (!callArguments(index, f.index)) return -1;
                break;
            }
            case kTokenBuiltinCall: {
                Fragment f(Fragment::kCall);
                f.index = addCall(Call::kBuiltin, expression->name.data);
                plan_.calls[f.index].builtin = expression->character;
                append(AddFragment(f));
                int32_t at = index + 2;
                int32_t code = static_cast<int32_t>(plan_.codes.size());
                plan_.codes.emplace_back();
                std::vector<int32_t> list;
                int32_t n = Bind(at, kBindValueWanted, list);
                if (n < 0) return -1;
                // A wrong argument count is the binder's to report.
                if (expression->value != -1 && n != expression->value) return Fail();
                std::vector<Node> nodes;
                Flatten(list, nodes);
                plan_.codes[code] = std::move(nodes);
                plan_.calls[f.index].code = code;
                index = at;
                break;
            }
            case kTokenThis: {
                Fragment f(Fragment::kThis);
                append(AddFragment(f));
                break;
            }
            case kTokenRoot:
                append(SlotFragment(Action::kRoot, nullptr));
                break;
            case kTokenParent:
                append(SlotFragment(Action::kParent, nullptr));
                break;
            case kTokenGlobalName: {
                Template global(Template::kGlobalName);
                global.name = expression->name.data;
                Fragment f(Fragment::kTemplate);
                f.index = AddTemplate(global);
                append(AddFragment(f));
                break;
            }
            case kTokenApplication:
                // The application object belongs to the shell; without one nothing is bound.
                break;
            default:
                return Fail();
        }
        ++index;
    }
    flushOperators();
    finishSegment();
    if (level.operandSeen) {
        CUnit* last = index < tokens_.Count() ? tokens_.At(index) : nullptr;
        if (!last || !IsCharToken(last, ';')) ++level.count;
    }
    for (int32_t f : level.output) out.push_back(f);
    return level.count;
}

// ---------------------------------------------------------------------------------------------
// Running a plan

CUnit* Null() { return GetNullUnit(); }

// A unit nobody holds lives until the statement ends, as resolved values do.
CUnit* KeepForStatement(CUnit* unit) {
    if (unit->refCount == 0) DeferRelease(unit);
    return unit;
}


int32_t DeclaredTypeId(const CString& typeName) {
    if (typeName.length == 0 || typeName == "*") return -1;
    return TypeIdFromName(typeName.data);
}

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
            view = {static_cast<double>(v), static_cast<int32_t>(v), true, true};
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
            if (a.integral && b.integral && !a.reference && !b.reference) {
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
    if (!frame || frame->shape != plan.keptShape || script->withObjects.Count() != 0) return nullptr;
    // Only objects carry the object kind: another unit at a kept object's address is no match.
    uint64_t serial =
        thisObject && thisObject->unitKind == CUnit::kUnitKindObject ? static_cast<CObject*>(thisObject)->serial : 0;
    return serial == plan.keptSerial ? plan.keptBindings.data() : nullptr;
}

class PlanRun : public ScriptReferences {
public:
    PlanRun(CStatementPlan& plan, CActionScript* script, CUnit* thisObject, CScriptContext* ctx, void* scratch)
        : ScriptReferences(ctx), plan_(plan), script_(script), this_(thisObject) {
        thisAsObject_ = thisObject && thisObject->unitKind == CUnit::kUnitKindObject ? static_cast<CObject*>(thisObject)
                                                                                      : nullptr;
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
        for (int32_t i = 0; i < plan_.keyCount; ++i) keyPresent_[i] = false;
        locals_.bindings = bindings_;
        locals_.slots = slots_;
    }
    ~PlanRun() override {
        for (int32_t i = 0; i < plan_.keyCount; ++i)
            if (keyPresent_[i]) DropItem(keys_[i]);
        if (usesKept_) --plan_.keptUsers;
    }
    // Bytes of scratch a run of the plan needs.
    static size_t ScratchBytes(const CStatementPlan& plan) {
        return sizeof(Binding) * plan.sites.size() + sizeof(ScriptItem) * plan.keyCount +
               sizeof(CUnit*) * plan.slotCount + sizeof(CUnit*) * plan.calls.size() + plan.keyCount + 16;
    }

    bool Bind();
    bool BindAll();
    // Applies an arithmetic or comparison operator when both operands are numbers that can be read
    // without any effect; false when the operator core has to apply it.
    bool ApplyNumeric(int32_t id, ScriptItemStack& stack);
    ScriptItem LeafItem(const Leaf& leaf);
    // Evaluates a code onto the stack; false after an operator it does not implement or a failure.
    bool Evaluate(int32_t code, ScriptItemStack& stack, bool resultWanted);

    CUnit* Resolve(const ScriptItem& reference) override { return ResolveTemplate(reference.index); }
    bool PlainValue(const ScriptItem& reference, ScriptItem& value) override {
        return Reader().LocalScalar(reference.index, value);
    }
    void Assign(const ScriptItem& reference, CUnit* value) override;
    bool AssignInPlace(const ScriptItem& reference, const ScriptItem& value) override;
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
    Locals locals_{plan_, nullptr, script_, this_, nullptr, ctx};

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
        for (std::vector<Node>& code : plan_.codes) {
            for (Node& node : code) {
                node.quickOperands = plan_.kept && node.kind == Node::kOperatorOnLeaves && node.numeric &&
                                     QuickOperandOf(node.left, node.quickLeft) &&
                                     QuickOperandOf(node.right, node.quickRight);
            }
        }
    }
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
    void AssignMember(CUnit* target, Template& t, CUnit* value) {
        if (Reader().StaticMember(target, t))
            SetStaticVariable(target, t.name, value, ctx);
        else
            target->SetProperty(t.name, value, 0x114000, ctx);
    }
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
    bool plain = frame && script_->withObjects.Count() == 0;
    if (plain && site.hasLast && site.lastThis == this_ && site.lastScript == script_ &&
        site.lastShape == frame->shape &&
        (!thisAsObject_ ||
         (site.epoch == g_nameScopeEpoch && site.serial == thisAsObject_->serial && site.project == ctx->project))) {
        binding = site.last;
        return;
    }
    // Kept for the next run unless it came from a with statement or a test that may answer otherwise.
    site.hasLast = false;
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

void PlanRun::BindSiteAgain(Site& site, Binding& binding) {
    if (CObject* object = thisAsObject_) {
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
    if (slot > 0) {
        binding.kind = Binding::kLocal;
        binding.slot = slot;
        binding.unit = script_;
        return;
    }
    CUnit* scriptClass;
    CUnit* base = NamePropertyBase(script_, site.name, this_, site.memberFollows, scriptClass);
    binding.kind = scriptClass ? Binding::kValue : Binding::kProperty;
    binding.unit = scriptClass ? scriptClass : base;
}

bool PlanRun::Bind() {
    CLocalFrame* frame = script_->currentFrame;
    if (plan_.keepsBindings && frame && script_->withObjects.Count() == 0) {
        if (HeldBindings(plan_, script_, this_, ctx)) {
            UseKeptBindings();
            return true;
        }
        if (plan_.keptUsers == 0) {
            // Bind into the kept bindings and keep them when binding changed nothing they depend on.
            UseKeptBindings();
            uint32_t epoch = g_nameScopeEpoch;
            plan_.kept = false;
            if (!BindAll()) return false;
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

bool PlanRun::BindAll() {
    for (const Action& action : plan_.actions) {
        switch (action.kind) {
            case Action::kSite:
                BindSite(action.index);
                break;
            case Action::kDeclareLocal: {
                CDefineVariable* declaration = static_cast<CDefineVariable*>(action.token);
                declaration->slot =
                    script_->FindOrAddLocalInterned(action.name, DeclaredTypeId(declaration->typeName));
                break;
            }
            case Action::kDeclareProperty: {
                if (!this_ || !this_->IsObject()) break;
                CDefineVariable* declaration = static_cast<CDefineVariable*>(action.token);
                int32_t typeId = DeclaredTypeId(declaration->typeName);
                static_cast<CObject*>(this_)->DeclareScriptProperty(declaration->variableName.data,
                                                                    typeId < 0 ? kPropertyUntyped : typeId, ctx);
                break;
            }
            case Action::kCheckArrayBase: {
                const Template& t = plan_.templates[action.index];
                CUnit* base = t.kind == Template::kThis ? (this_ ? this_ : Null()) : slots_[t.slot];
                if (!base->IsObject() && !base->IsResultUnit())
                    return ScriptErrorF(ctx, "Type %s is not an array", base->GetClassName());
                break;
            }
            case Action::kKey: {
                ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * (plan_.maxCode + 1)));
                ScriptItemStack values(storage, plan_.maxCode + 1);
                if (!Evaluate(action.code, values, true)) return false;
                if (values.Count() > 0) {
                    keys_[action.index] = values.Pop();
                    keyPresent_[action.index] = true;
                }
                break;
            }
            case Action::kCallBase: {
                const Call& call = plan_.calls[action.index];
                callBases_[action.index] = script_->withObjects.Count() > 0
                                               ? script_->FindWithObjectForMethod(call.name, this_)
                                               : this_;
                break;
            }
            case Action::kPrototype: {
                CUnit* prototype = FindPrototypeByName(action.name);
                if (!prototype) return ScriptErrorF(ctx, "%s is not a class", action.name);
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
                slots_[action.index] = found ? found : Null();
                break;
            }
        }
    }
    return true;
}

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
                        if (!b.unit->IsObject()) InternalError();
                        value = GetGlobalVariable(b.unit, t.name, ctx);
                        if (!value) ScriptErrorF(ctx, "Global variable '%s' not available", t.name);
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
                if (!value) ScriptErrorF(ctx, "Global variable '%s' not available", t.name);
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
    return KeepForStatement(value);
}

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

bool PlanRun::Arguments(const Call& call, ScriptItemStack& values) {
    if (call.code < 0) return true;
    const std::vector<Node>& nodes = plan_.codes[call.code];
    if (nodes.empty()) return true;
    if (call.leafArguments) {
        // Literals and local variables holding plain numbers are the arguments' values as they are
        // (a copy of a plain number is the number); other leaves are resolved below.
        const Locals& locals = Reader();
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
        if (resolved.kind == ScriptItem::kUnit) AddReference(resolved.unit);
        DropItem(item);
        item = resolved;
    }
    return true;
}

bool PlanRun::FillCallRecord(const Call& call, CMethodCall& record) {
    int32_t capacity = call.code < 0 ? 1 : static_cast<int32_t>(plan_.codes[call.code].size()) + 1;
    ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * capacity));
    ScriptItemStack values(storage, capacity);
    if (!Arguments(call, values)) return false;
    for (int32_t i = 0; i < values.Count(); ++i) {
        const ScriptItem& item = values.At(i);
        record.AddArgument(item.IsScalar() ? BoxScalar(item) : item.unit);
    }
    return true;
}


// The script function the object holds in the property the call names, found again only when the
// property the call found last no longer holds it.
CFunctionUnit* CallSiteFunction(CUnit* target, const Call& constCall) {
    if (!target->IsObject()) return nullptr;
    Call& call = const_cast<Call&>(constCall);
    CObject* object = static_cast<CObject*>(target);
    int32_t index = call.foundIndex;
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
    if (held && held->IsFunction()) {
        function = static_cast<CFunctionUnit*>(held);
        runner = function->script ? function->script : script_;
    } else if ((function = CallSiteFunction(target, call))) {
        if (!function->script) return Null();
        runner = function->script;
    }
    if (function) {
        CUnit* result = CallFunctionWithItems(runner, function, &values.At(0), values.Count(), target, ctx, plain);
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
    ScriptItem* plainOut = call.asBase ? nullptr : &plain;
    switch (call.kind) {
        case Call::kBuiltin: {
            HeldResult held;
            CMethodCall record(ctx);
            if (FillCallRecord(call, record)) {
                BuiltinRunner runner = GetBuiltinRunner();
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
            DropItem(base);
            break;
        }
        case Call::kByName: {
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
                if (node.assigns && n >= 2 && stack.At(n - 2).IsReference() && locals.Scalar(stack.At(n - 1), value) &&
                    locals.AnyAssignScalar(node.index, stack.At(n - 2).index, value)) {
                    // The target and the value held no unit: nothing to give back.
                    stack.Pop();
                    stack.Pop();
                    if (node.wanted) stack.Push(value);
                    break;
                }
                if (!ApplyScriptOperator(node.index, node.wanted != 0, stack, *this)) return false;
                break;
            }
            case Node::kClass: {
                const char* name = static_cast<CExpressionUnit*>(node.token)->name.data;
                CUnit* prototype = FindPrototypeByName(name);
                if (!prototype) return ScriptErrorF(ctx, "%s is not a class", name);
                stack.Push(ScriptItem::Unit(prototype));
                break;
            }
            case Node::kCall:
                if (!RunCall(plan_.calls[node.index], stack, !resultWanted && i == count - 1)) return false;
                break;
            case Node::kOperatorOnLeaves: {
                ScriptItem result;
                if (node.numeric && locals.NumericOnLeaves(node, usesKept_, result)) {
                    stack.Push(result);
                    break;
                }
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
                    stack.Push(id == 8 ? ScriptItem::Number(-view.number) : ScriptItem::Boolean(!(view.number != 0)));
                    break;
                }
                if ((id == 1 || id == 2 || id == 21 || id == 22) && node.right.kind == Node::kReference &&
                    locals.SlotOf(node.right.index) > 0 && locals.Count(id, node.right.index, old)) {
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
    const Binding* bindings = HeldBindings(plan, script, thisObject, ctx);
    if (!bindings) return false;
    Locals reader{plan, bindings, script, thisObject, nullptr, ctx};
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
    if (node.wanted) return false;
    ScriptItem value;
    double old;
    switch (plan.quick) {
        case CStatementPlan::kQuickOperatorOnLeaves:
            if (node.assigns) {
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

void FreePlan(CStatementPlan* plan) {
    if (!plan) return;
    if (plan->statement) ReleaseReference(plan->statement);
    delete plan;
}

CStatementPlan* MakePlan(CCollectionUnit* statement, int32_t start, int32_t frameKind, bool statementUse) {
    CStatementPlan* plan = new CStatementPlan();
    plan->statement = statement;
    AddReference(statement);
    plan->start = start;
    plan->frameKind = frameKind;
    PlanMaker maker(*plan, *statement);
    plan->usable = maker.Make(start, statementUse ? kBindWholeStatement : kBindValueWanted);
    if (!plan->usable) {
        FreePlan(plan);
        return nullptr;
    }
    plan->scratchBytes = PlanRun::ScratchBytes(*plan);
    for (Call& call : plan->calls) {
        if (call.code < 0) continue;
        call.leafArguments = true;
        for (const Node& node : plan->codes[call.code])
            if (!node.IsLeaf()) call.leafArguments = false;
    }
    plan->keepsBindings = true;
    for (const Action& action : plan->actions)
        if (action.kind != Action::kSite && action.kind != Action::kCallBase) plan->keepsBindings = false;
    for (const Site& site : plan->sites)
        if (site.memberFollows) plan->keepsBindings = false;
    plan->keptBindings.resize(plan->sites.size());
    plan->keptCallBases.resize(plan->calls.size());
    const std::vector<Node>& main = plan->codes[0];
    if (plan->keepsBindings && main.size() == 1 && plan->keyCount == 0 && plan->slotCount == 0 && plan->calls.empty()) {
        const Node& node = main[0];
        if (node.kind == Node::kOperatorOnLeaves && (node.numeric || node.assigns))
            plan->quick = CStatementPlan::kQuickOperatorOnLeaves;
        else if (node.kind == Node::kUnaryOnLeaf)
            plan->quick = CStatementPlan::kQuickUnaryOnLeaf;
        else if (node.kind == Node::kLiteral || node.kind == Node::kReference)
            plan->quick = CStatementPlan::kQuickLeaf;
    }
    return plan;
}

}  // namespace

CStatementPlan* MakeStatementPlan(CStatementInfo& info, int32_t start, int32_t frameKind) {
    if (!g_statementPlansEnabled) return nullptr;
    FreePlan(info.plan);
    info.plan = MakePlan(info.statement, start, frameKind, start == 0);
    info.planMade = true;
    info.planStart = start;
    info.planFrameKind = frameKind;
    return info.plan;
}

namespace {

void FreeInfo(CStatementInfo* info) {
    if (!info) return;
    FreePlan(info->plan);
    ReleaseReference(info->statement);
    delete info;
}

}  // namespace

namespace {

__attribute__((flatten, noinline)) PlanOutcome RunStatementPlan(CStatementPlan& plan, CActionScript* script,
                                                                CUnit* thisObject, CScriptContext* ctx) {
    PlanRun run(plan, script, thisObject, ctx, alloca(plan.scratchBytes));
    if (!run.Bind()) return PlanOutcome::kFailed;
    ScriptItem* storage = static_cast<ScriptItem*>(alloca(sizeof(ScriptItem) * (plan.maxCode + 1)));
    ScriptItemStack stack(storage, plan.maxCode + 1);
    if (!run.Evaluate(0, stack, false)) {
        ScriptError("Statement could not be evaluated", ctx);
        return PlanOutcome::kFailed;
    }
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
        if (value.kind == ScriptItem::kUnit) AddReference(unit);
    } else {
        value = item;  // a unit item keeps the reference the stack held
    }
    return PlanOutcome::kDone;
}

}  // namespace

PlanOutcome RunPlannedStatement(CStatementPlan& plan, CActionScript* script,
                                                         CUnit* thisObject, CScriptContext* ctx) {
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
        result = true;
        return PlanOutcome::kDone;
    }
    switch (item.kind) {
        case ScriptItem::kNumber: result = item.number != 0; break;
        case ScriptItem::kInteger: result = item.integer != 0; break;
        case ScriptItem::kUnsigned: result = item.unsignedValue != 0; break;
        case ScriptItem::kBoolean: result = item.boolean; break;
        default:
            result = item.unit->AsBoolean(ctx);
            ReleaseReference(item.unit);
            break;
    }
    return PlanOutcome::kDone;
}

CStatementInfo& MakeStatementInfo(CScriptUnit* block, int32_t position) {
    CCollectionUnit* statement = static_cast<CCollectionUnit*>(block->loweredStatements.At(position));
    CVector& infos = block->statementInfos;
    if (infos.Count() < block->loweredStatements.Count()) {
        int32_t from = infos.Count();
        infos.Resize(block->loweredStatements.Count());
        for (int32_t i = from; i < infos.Count(); ++i) infos.SetPointer(i, nullptr);
    }
    // A record made for another statement (the list changed) is made again.
    FreeInfo(static_cast<CStatementInfo*>(infos.GetPointer(position)));
    CStatementInfo* info = new CStatementInfo();
    info->statement = statement;
    AddReference(statement);
    info->emptyCondition = statement->Count() > 2 && IsBracketToken(statement->At(2), ')');
    if (statement->Count() > 0) {
        CUnit* first = statement->At(0);
        CUnit* last = statement->Last();
        if (first->IsScriptUnit()) {
            info->kind = CStatementInfo::kBlock;
            info->body = static_cast<CScriptUnit*>(first);
        } else if (IsStatementToken(first)) {
            info->kind = static_cast<CCommandUnit*>(first)->statementId;
            if (last->IsScriptUnit()) info->body = static_cast<CScriptUnit*>(last);
        } else {
            info->kind = first->GetTypeId() == kTypeMetaStatement ? CStatementInfo::kMeta : CStatementInfo::kExpression;
        }
    }
    infos.SetPointer(position, info);
    return *info;
}

void FreeStatementPlans(CScriptUnit* block) {
    CVector& infos = block->statementInfos;
    for (int32_t i = 0; i < infos.Count(); ++i) FreeInfo(static_cast<CStatementInfo*>(infos.GetPointer(i)));
    infos.Free();
}

void SetStatementPlansEnabled(bool enabled) { g_statementPlansEnabled = enabled; }
bool StatementPlansEnabled() { return g_statementPlansEnabled; }
