// The plan maker: the binder's rules over a statement's tokens, recording what binding does instead
// of binding.
#include <vector>

#include "object/object.h"
#include "script/keyword_tables.h"
#include "script/name_intern.h"
#include "script/script_lexer.h"
#include "script/statement_plan_records.h"
#include "script/token_units.h"
#include "values/value_units.h"

using namespace statement_plan;

namespace {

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

}  // namespace

namespace statement_plan {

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
    plan->scratchBytes = ScratchBytes(*plan);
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

}  // namespace statement_plan
