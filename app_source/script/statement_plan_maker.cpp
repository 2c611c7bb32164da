// The plan maker: the binder's rules over a statement's tokens, recording what binding does instead
// of binding.
#include <vector>

#include "object/object.h"
#include "script/bind_rules.h"
#include "script/keyword_tables.h"
#include "script/name_intern.h"
#include "script/script_lexer.h"
#include "script/statement_plan_records.h"
#include "script/token_units.h"
#include "values/value_units.h"

using namespace statement_plan;

namespace {

// An item of the binder's output or operator list. Lists hold indexes into fragments_ and not
// pointers, because that vector grows while nested expressions are recorded; Flatten later turns
// fragments into nodes.
struct Fragment {
    enum Kind : uint8_t { kLiteral, kThis, kSlotValue, kTemplate, kOperator, kCall, kClass };
    explicit Fragment(Kind k) : kind(k) {}
    Kind kind;
    uint8_t wanted = 0;
    int32_t index = -1;      // template, call, slot or operator id
    int32_t precedence = 0;  // operator
    int32_t base = -1;       // a call on a value: the fragment of its base
    ScriptItem literal;
    // Null for a number folded with its sign, since no unit of the statement holds the negated
    // value.
    CUnit* token = nullptr;  // literal or class-name token
};

// The outermost Bind counts as one, so 64 levels can be open at once and a 65th makes the plan
// fail. Each bracket, index and argument list opens a level.
constexpr int kMaxPlanDepth = 64;

// One level of the binder: an expression, or a list of them separated by commas.
struct Level {
    // Fragments in postfix order: operands go in as they are met, operators once they leave the
    // stack.
    std::vector<int32_t> output;
    std::vector<int32_t> stack;  // operator fragments
    // Where the current comma-separated expression starts in output; FinishSegment marks operators
    // from here on.
    int32_t segmentStart = 0;
    // Tells an empty expression from a filled one. A comma clears it, and Bind counts the last
    // expression only when it is set.
    bool operandSeen = false;
    // Expressions finished so far. Bind returns it, and RecordBuiltinCall compares it with the
    // argument count it expects.
    int32_t count = 0;
};

class PlanMaker {
public:
    PlanMaker(CStatementPlan& plan, CCollectionUnit& tokens) : plan_(plan), tokens_(tokens) {}

    // Records the expression from index into a new code; false when a plan cannot cover it.
    bool Make(int32_t index, int32_t flags) {
        std::vector<int32_t> out;
        // The main code takes slot 0 before binding starts, so codes of arguments and indexes get
        // 1 and up. MakePlan relies on the main code being codes[0].
        plan_.codes.emplace_back();
        if (Bind(index, flags, out) < 0 || failed_) return false;
        Flatten(out, plan_.codes[0]);
        return !failed_;
    }

private:
    CStatementPlan& plan_;
    CCollectionUnit& tokens_;
    std::vector<Fragment> fragments_;
    // Once set it stays set: later Bind calls fail at once and Make returns false, so a partly
    // recorded plan is not used.
    bool failed_ = false;
    int depth_ = 0;  // nested expressions being recorded

    // Fail and Refuse set the same flag; they differ only in the result, -1 for functions that
    // return a count and false for the recorders.
    int32_t Fail() {
        failed_ = true;
        return -1;
    }
    bool Refuse() {
        failed_ = true;
        return false;
    }
    CUnit* Next(int32_t index) const { return index + 1 < tokens_.Count() ? tokens_.At(index + 1) : nullptr; }

    // Adding may move the vector, so a reference into fragments_ must not be used after this call.
    int32_t AddFragment(const Fragment& f) {
        fragments_.push_back(f);
        return static_cast<int32_t>(fragments_.size()) - 1;
    }
    int32_t AddTemplate(const Template& t) {
        plan_.templates.push_back(t);
        // Templates without a name, such as items and slot values, skip the lookup and keep the
        // default flag. The flag goes on the stored copy because t is const.
        if (t.name) plan_.templates.back().pseudoName = CObject::IsPseudoPropertyName(t.name);
        return static_cast<int32_t>(plan_.templates.size()) - 1;
    }
    // Adds the site and also an action that points at it, so the lookup of the name keeps its
    // place among declarations, keys and the other actions.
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
        // The slot number is shared: the action names the slot it concerns, and the fragment reads
        // the value by the same number.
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
            // A reference already has a template, so a chain only links them. In a fresh plan,
            // a.b.c gives a template 0, b template 1 with base 0, and c template 2 with base 1.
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
    // Records the binding of the token at index into the level, by the binder's rule for it; false
    // when a plan cannot cover it. `ended` when the token ends the level's expression.
    bool RecordToken(Level& level, int32_t& index, int32_t flags, bool& ended);
    bool RecordLiteral(Level& level, CUnit* token);
    bool RecordDeclaration(Level& level, CDefineVariable* declaration);
    bool RecordOperator(Level& level, int32_t& index, COperatorUnit* op);
    bool RecordSignedNumber(Level& level, int32_t& index, int32_t id);
    bool RecordBracket(Level& level, int32_t& index, CExpressionUnit* token, bool& ended);
    bool RecordItem(Level& level, int32_t& index);
    bool RecordComma(Level& level, int32_t flags, bool& ended);
    bool RecordMember(Level& level, CExpressionUnit* token);
    bool RecordMethodCall(Level& level, int32_t& index, CExpressionUnit* token);
    bool RecordClassName(Level& level, int32_t index, CExpressionUnit* token);
    bool RecordFunctionCall(Level& level, int32_t& index, CExpressionUnit* token);
    bool RecordBuiltinCall(Level& level, int32_t& index, CExpressionUnit* token);
    bool RecordGlobalName(Level& level, CExpressionUnit* token);

    // The level's operand and operator lists, as the binder keeps its output and operator stack.
    static void Append(Level& level, int32_t fragment) {
        level.output.push_back(fragment);
        level.operandSeen = true;
    }
    // Moves waiting operators of equal or higher precedence to the output first, which groups
    // equal ones from the left. With 5 and 9 stacked (9 on top), a new 7 moves out the 9, stops at
    // the 5 and goes on top. An operator of precedence 0 moves nothing out.
    void PushOrdered(Level& level, int32_t fragment) const {
        int32_t precedence = fragments_[fragment].precedence;
        while (!level.stack.empty() && precedence != 0 && precedence <= fragments_[level.stack.back()].precedence) {
            level.output.push_back(level.stack.back());
            level.stack.pop_back();
        }
        level.stack.push_back(fragment);
    }
    // Empties from the top, so the operator stacked last comes out first, as postfix order needs.
    static void FlushOperators(Level& level) {
        while (!level.stack.empty()) {
            level.output.push_back(level.stack.back());
            level.stack.pop_back();
        }
    }
    // The operators of the expression that ends here: all feed another operator except the last item,
    // whose result is wanted only when the expression's value is.
    void FinishSegment(Level& level, int32_t flags) {
        int32_t end = static_cast<int32_t>(level.output.size());
        for (int32_t i = level.segmentStart; i < end; ++i) {
            Fragment& f = fragments_[level.output[i]];
            // For the output a b c * + with the value unwanted, * is at 3, below the last index 4,
            // and gets 1, while + gets 0. Operators spliced in from brackets are marked again
            // here, so an inner last operator can lose the mark its own level gave it.
            if (f.kind == Fragment::kOperator) f.wanted = (i < end - 1 || (flags & kBindValueWanted)) ? 1 : 0;
        }
    }
    // Takes the value just before the current token, because operators still waiting for a right
    // operand are on the stack and not in output. The result is -1 when there is none.
    static int32_t TakeOperand(Level& level) {
        if (level.output.empty()) return -1;
        int32_t f = level.output.back();
        level.output.pop_back();
        return f;
    }
    int32_t OperatorFragment(int32_t id, int32_t precedence) {
        Fragment f(Fragment::kOperator);
        f.index = id;
        f.precedence = precedence;
        return AddFragment(f);
    }
    int32_t AddCall(Call::Kind kind, const char* name) {
        Call call;
        call.kind = kind;
        call.name = name;
        call.interned = name ? InternScriptName(name) : nullptr;
        plan_.calls.push_back(call);
        return static_cast<int32_t>(plan_.calls.size()) - 1;
    }
    // Records the arguments of the call token at `at` (followed by its "(") as the call's code.
    bool CallArguments(int32_t& at, int32_t call) {
        // Steps over the call token and its "(": a call at 4 has its arguments from 6. Afterwards
        // the index rests on the token that ended the list, and the loop in Bind steps past it.
        at += 2;
        int32_t code = NestedCode(at);
        if (code < 0) return false;
        // The call is looked up by index only now, since calls nested in the arguments may have
        // grown the vector and moved its elements.
        plan_.calls[call].code = code;
        return true;
    }
    int32_t NestedCode(int32_t& index) {
        // The number is reserved before binding, so codes nested inside get later ones. The nodes
        // are built in a local vector because binding can move the elements of plan_.codes.
        int32_t code = static_cast<int32_t>(plan_.codes.size());
        plan_.codes.emplace_back();
        std::vector<int32_t> list;
        if (Bind(index, kBindValueWanted, list) < 0) return -1;
        std::vector<Node> nodes;
        Flatten(list, nodes);
        plan_.codes[code] = std::move(nodes);
        return code;
    }
    // The list is already in postfix order, so appending the nodes one after another is enough.
    // Fusing comes last and can only shorten the code, so maxCode stays an upper bound.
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
                // Copying the operator node keeps its id, wanted, numeric and assigns marks; only
                // the kind and the operand fields change. The same holds for the two binary cases
                // below, and MakePlan reads those marks after fusing.
                Node op = node;
                op.kind = Node::kUnaryOnLeaf;
                op.right = fused[n - 1].AsLeaf();
                fused.resize(n - 1);
                fused.push_back(op);
                continue;
            }
            // The left operand was pushed first, so it is the one at n - 2. The leaves a and b
            // followed by a binary operator shrink from three nodes to one.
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
    // Appends the nodes of one fragment, calling itself for the base of a method call so that the
    // base's nodes come before the call's node. No fragment is added here, so the references into
    // fragments_ stay valid.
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
                // True for ids 3 to 7 and 11 to 14, so 8 or 10 leaves it false. MakePlan uses this
                // and assigns to choose which operators on two leaves get the quick form.
                node.numeric = (f.index >= 3 && f.index <= 7) || (f.index >= 11 && f.index <= 14);
                node.assigns = f.index >= 40 && f.index <= 44;
                break;
            case Fragment::kClass:
                node.kind = Node::kClass;
                node.token = f.token;
                break;
            case Fragment::kCall:
                // Calls by name and built-in calls leave base at -1 and add only their own node.
                if (f.base >= 0) {
                    const Fragment& base = fragments_[f.base];
                    // In a.b().c() the call of b is the base of the call of c, so b's call gets
                    // the mark.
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

// Numbers, integers, unsigned values and booleans are copied into the item by value; a unit of
// another kind is wrapped as itself.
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
    // Lowers the depth again on each way out, including the failing return inside the loop.
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(++depth) {}
        ~Depth() { --d; }
    } nesting(depth_);
    Level level;
    bool ended = false;
    while (!ended && index < tokens_.Count()) {
        if (!RecordToken(level, index, flags, ended)) return Fail();
        // When the level has ended, index stays on the ending token. The code below inspects it,
        // and the caller's own loop steps over it.
        if (!ended) ++index;
    }
    // A comma finishes the expression before it, but the last expression has none after it, so its
    // operators are flushed and marked here.
    FlushOperators(level);
    FinishSegment(level, flags);
    if (level.operandSeen) {
        CUnit* last = index < tokens_.Count() ? tokens_.At(index) : nullptr;
        // A ";" was already counted in RecordToken, so it must not count twice. For (a, b) the
        // comma gives 1 and b adds 1 here, making 2; empty brackets give 0.
        if (!last || !IsCharToken(last, ';')) ++level.count;
    }
    for (int32_t f : level.output) out.push_back(f);
    return level.count;
}

bool PlanMaker::RecordToken(Level& level, int32_t& index, int32_t flags, bool& ended) {
    CUnit* token = tokens_.At(index);
    int32_t kind;
    BindRuleEntry entry = BindRuleOf(token, kind);
    // Tokens whose rule is not marked as planned are refused before the rule is looked at.
    if (!entry.planned) return Refuse();
    CExpressionUnit* expression = token->IsExpression() ? static_cast<CExpressionUnit*>(token) : nullptr;
    switch (entry.rule) {
        case BindRule::kLiteral:
            return RecordLiteral(level, token);
        case BindRule::kDeclaration:
            return RecordDeclaration(level, static_cast<CDefineVariable*>(token));
        case BindRule::kOperator:
            return RecordOperator(level, index, static_cast<COperatorUnit*>(token));
        case BindRule::kName:
            Append(level, NameFragment(expression->name.data, MemberFollows(tokens_, index)));
            return true;
        case BindRule::kBracket:
            return RecordBracket(level, index, expression, ended);
        case BindRule::kEnd:
            // Counts even when no operand came before the ";". Another ending token leaves the
            // counting to Bind.
            if (expression->character == ';') ++level.count;
            ended = true;
            return true;
        case BindRule::kComma:
            return RecordComma(level, flags, ended);
        case BindRule::kMember:
            return RecordMember(level, expression);
        case BindRule::kMethodCall:
            return RecordMethodCall(level, index, expression);
        case BindRule::kClassName:
            return RecordClassName(level, index, expression);
        case BindRule::kFunctionCall:
            return RecordFunctionCall(level, index, expression);
        case BindRule::kBuiltinCall:
            return RecordBuiltinCall(level, index, expression);
        case BindRule::kThis:
            Append(level, AddFragment(Fragment(Fragment::kThis)));
            return true;
        case BindRule::kRoot:
            Append(level, SlotFragment(Action::kRoot, nullptr));
            return true;
        case BindRule::kParent:
            Append(level, SlotFragment(Action::kParent, nullptr));
            return true;
        case BindRule::kGlobalName:
            return RecordGlobalName(level, expression);
        case BindRule::kApplication:
            // The application object belongs to the shell; without one nothing is bound.
            return true;
        default:
            return Refuse();
    }
}

bool PlanMaker::RecordLiteral(Level& level, CUnit* token) {
    // A literal is recorded by its value unit; an expression token of a literal kind is the binder's.
    if (token->IsExpression()) return Refuse();
    Fragment f(Fragment::kLiteral);
    f.literal = LiteralItem(token);
    // Kept beside the copied value because a member or method taken on the literal works from its
    // unit.
    f.token = token;
    Append(level, AddFragment(f));
    return true;
}

bool PlanMaker::RecordDeclaration(Level& level, CDefineVariable* declaration) {
    // A property declaration is the starting kind, so only the local case below changes it.
    Action action(Action::kDeclareProperty);
    switch (DeclarationScopeOf(plan_.frameKind, declaration->scopeBits)) {
        case DeclarationScope::kLocal:
            action.kind = Action::kDeclareLocal;
            break;
        case DeclarationScope::kProperty:
            break;
        default:
            return Refuse();  // globals and the generators' locals are the binder's
    }
    action.token = declaration;
    action.name = InternScriptName(declaration->variableName.data);
    plan_.actions.push_back(action);
    // The declare action is already recorded, so the name's site follows it and the name is looked
    // up after it is declared. Without an initial value, no operand is added.
    if (declaration->hasInitialValue) Append(level, NameFragment(declaration->variableName.data, false));
    return true;
}

bool PlanMaker::RecordOperator(Level& level, int32_t& index, COperatorUnit* op) {
    int32_t id = op->id;
    // After a comma segmentStart equals the output size and the stack is empty, so the test holds
    // again for each new expression and a sign there can belong to a number.
    bool atExpressionStart = static_cast<int32_t>(level.output.size()) == level.segmentStart &&
                             level.stack.empty() && !level.operandSeen;
    OperatorBinding binding = OperatorBindingAt(tokens_, index, id, atExpressionStart);
    switch (binding.kind) {
        case OperatorBinding::kSignedNumber:
            return RecordSignedNumber(level, index, id);
        case OperatorBinding::kUnaryPlus:
            return true;
        case OperatorBinding::kStacked:
            // Pushed without moving waiting operators out, using the id and precedence the binding
            // gives in place of the token's own.
            level.stack.push_back(OperatorFragment(binding.id, binding.precedence));
            return true;
        case OperatorBinding::kRefused:
            return Refuse();
        case OperatorBinding::kAssignment:
            // An assignment needs something on its left; with that present it is ordered by
            // precedence like the rest.
            if (level.output.empty()) return Refuse();
            break;
        case OperatorBinding::kOrdered:
            break;
    }
    PushOrdered(level, OperatorFragment(id, op->precedence));
    return true;
}

// "+" or "-" before a number where an operand starts: the number bound as its negative (positive when
// it already was negative, as in "- -1").
bool PlanMaker::RecordSignedNumber(Level& level, int32_t& index, int32_t id) {
    Fragment f(Fragment::kLiteral);
    // The next token is used without a null check, so this may be reached only when a number
    // follows the sign.
    f.literal = LiteralItem(Next(index));
    if (id == 7) {
        if (f.literal.kind == ScriptItem::kNumber) f.literal.number = -f.literal.number;
        if (f.literal.kind == ScriptItem::kInteger) f.literal.integer = NegatedInteger(f.literal.integer);
    }
    // A method call on a folded literal would need its own unit.
    CUnit* after = index + 2 < tokens_.Count() ? tokens_.At(index + 2) : nullptr;
    if (after && (IsMemberAccessToken(after) || IsMethodCallToken(after) ||
                  IsExpressionToken(after, kTokenAttributeAfter) || IsBracketToken(after, '[')))
        return Refuse();
    f.token = nullptr;
    Append(level, AddFragment(f));
    // Moves onto the number, and the loop in Bind then steps past it: a sign at 3 leaves index at
    // 4, and binding goes on at 5.
    ++index;
    return true;
}

bool PlanMaker::RecordBracket(Level& level, int32_t& index, CExpressionUnit* token, bool& ended) {
    switch (BracketRuleOf(token->character)) {
        case BracketRule::kClose:
            ended = true;
            return true;
        case BracketRule::kNest: {
            ++index;
            std::vector<int32_t> inner;
            int32_t n = Bind(index, kBindValueWanted, inner);
            if (n < 0) return false;
            // The inner postfix run goes straight to output while outer operators keep waiting,
            // which is how brackets win over precedence: a * (b + c) becomes a b c + *.
            for (int32_t f : inner) level.output.push_back(f);
            // Empty brackets return 0 and do not count as an operand.
            if (n > 0) level.operandSeen = true;
            return true;
        }
        case BracketRule::kItem:
            return RecordItem(level, index);
        case BracketRule::kRefuse:
            break;
    }
    return Refuse();
}

// "[": an item of the value before it, by the index evaluated while binding.
bool PlanMaker::RecordItem(Level& level, int32_t& index) {
    if (level.output.empty()) return Refuse();
    int32_t baseFragment = level.output.back();
    // This reference is valid only until the AddFragment call below, so the checks on base.kind
    // must stay ahead of it. BaseTemplate adds templates, not fragments.
    const Fragment& base = fragments_[baseFragment];
    // A base that is neither an object nor a reference is refused by the binder.
    if (base.kind != Fragment::kTemplate && base.kind != Fragment::kThis && base.kind != Fragment::kSlotValue)
        return Refuse();
    int32_t baseTemplate = BaseTemplate(baseFragment);
    if (baseTemplate < 0) return Refuse();
    // A direct value gets a check action of its own, recorded ahead of the actions of the index
    // expression.
    if (base.kind != Fragment::kTemplate) {
        Action check(Action::kCheckArrayBase);
        check.index = baseTemplate;
        plan_.actions.push_back(check);
    }
    TakeOperand(level);
    Template item(Template::kItem);
    item.base = baseTemplate;
    // The key number is taken before the index expression is recorded, so in a[b[0]] the outer key
    // is 0 and the inner one 1.
    item.key = plan_.keyCount++;
    Fragment f(Fragment::kTemplate);
    f.index = AddTemplate(item);
    Append(level, AddFragment(f));
    ++index;
    int32_t code = NestedCode(index);
    if (code < 0) return false;
    Action key(Action::kKey);
    key.index = item.key;
    key.code = code;
    // Added after the nested code, so inner keys come first: for a[b[0]] the action for key 1
    // precedes the one for key 0, whose code needs it.
    plan_.actions.push_back(key);
    return true;
}

bool PlanMaker::RecordComma(Level& level, int32_t flags, bool& ended) {
    // Refuses a comma with no operand before it, as in "a,,b".
    if (!level.operandSeen) return Refuse();
    FlushOperators(level);
    FinishSegment(level, flags);
    ++level.count;
    level.operandSeen = false;
    level.segmentStart = static_cast<int32_t>(level.output.size());
    // Ends the level with index still on the comma. The expression is already counted and
    // operandSeen is clear, so Bind does not count it again.
    if (flags & kBindStopAtComma) ended = true;
    return true;
}

bool PlanMaker::RecordMember(Level& level, CExpressionUnit* token) {
    // The base leaves the output and the member takes its place: in x + a.b only a is replaced,
    // while x stays in output and + on the stack.
    int32_t baseFragment = TakeOperand(level);
    if (baseFragment < 0) return Refuse();
    int32_t baseTemplate = BaseTemplate(baseFragment);
    if (baseTemplate < 0) return Refuse();
    Template member(Template::kProperty);
    member.base = baseTemplate;
    member.name = token->name.data;
    Fragment f(Fragment::kTemplate);
    f.index = AddTemplate(member);
    Append(level, AddFragment(f));
    return true;
}

bool PlanMaker::RecordMethodCall(Level& level, int32_t& index, CExpressionUnit* token) {
    int32_t baseFragment = TakeOperand(level);
    if (baseFragment < 0) return Refuse();
    Fragment::Kind baseKind = fragments_[baseFragment].kind;
    // The result of an operator and a bare class token are not planned as the base of a method
    // call. Another call is accepted, so chained calls can be recorded.
    if (baseKind == Fragment::kOperator || baseKind == Fragment::kClass) return Refuse();
    Fragment f(Fragment::kCall);
    f.index = AddCall(Call::kOnValue, token->name.data);
    // The base is kept as a fragment and not turned into a template, because FlattenOne emits its
    // nodes ahead of the call.
    f.base = baseFragment;
    Append(level, AddFragment(f));
    return CallArguments(index, f.index);
}

bool PlanMaker::RecordClassName(Level& level, int32_t index, CExpressionUnit* token) {
    // With a member after it, the class name stands for a prototype value held in a slot;
    // otherwise the token itself becomes the operand.
    if (MemberFollows(tokens_, index)) {
        Append(level, SlotFragment(Action::kPrototype, token->name.data));
        return true;
    }
    Fragment f(Fragment::kClass);
    f.token = token;
    Append(level, AddFragment(f));
    return true;
}

bool PlanMaker::RecordFunctionCall(Level& level, int32_t& index, CExpressionUnit* token) {
    Fragment f(Fragment::kCall);
    f.index = AddCall(Call::kByName, token->name.data);
    Action base(Action::kCallBase);
    base.index = f.index;
    // Recorded before the arguments, so the call's base comes ahead of the actions that the
    // arguments add.
    plan_.actions.push_back(base);
    Append(level, AddFragment(f));
    return CallArguments(index, f.index);
}

bool PlanMaker::RecordBuiltinCall(Level& level, int32_t& index, CExpressionUnit* token) {
    Fragment f(Fragment::kCall);
    f.index = AddCall(Call::kBuiltin, token->name.data);
    plan_.calls[f.index].builtin = token->character;
    Append(level, AddFragment(f));
    int32_t at = index + 2;
    // Follows the same steps as NestedCode, written out here because the number of arguments Bind
    // returns is needed for the check below.
    int32_t code = static_cast<int32_t>(plan_.codes.size());
    plan_.codes.emplace_back();
    std::vector<int32_t> list;
    int32_t n = Bind(at, kBindValueWanted, list);
    if (n < 0) return false;
    // A wrong argument count is the binder's to report.
    if (token->value != -1 && n != token->value) return Refuse();
    std::vector<Node> nodes;
    Flatten(list, nodes);
    plan_.codes[code] = std::move(nodes);
    plan_.calls[f.index].code = code;
    index = at;
    return true;
}

bool PlanMaker::RecordGlobalName(Level& level, CExpressionUnit* token) {
    // Unlike a plain name, a global name adds no site and no action; the template carries just the
    // name.
    Template global(Template::kGlobalName);
    global.name = token->name.data;
    Fragment f(Fragment::kTemplate);
    f.index = AddTemplate(global);
    Append(level, AddFragment(f));
    return true;
}

}  // namespace

namespace statement_plan {

StatementPlanPtr MakePlan(CCollectionUnit* statement, int32_t start, int32_t frameKind, bool statementUse) {
    StatementPlanPtr plan(new CStatementPlan());
    plan->statement = statement;
    // The plan keeps raw pointers to the statement's tokens and names, so the statement has to
    // live as long as the plan does.
    AddReference(statement);
    plan->start = start;
    plan->frameKind = frameKind;
    PlanMaker maker(*plan, *statement);
    // The use decides whether the last operator's result is wanted: kBindValueWanted marks it as
    // wanted when the expression serves as a value.
    plan->usable = maker.Make(start, statementUse ? kBindWholeStatement : kBindValueWanted);
    if (!plan->usable) return nullptr;
    plan->scratchBytes = ScratchBytes(*plan);
    for (Call& call : plan->calls) {
        if (call.code < 0) continue;
        // Starts true, so a call with an empty argument code keeps it. The code is already fused,
        // and one node that is not a leaf clears it.
        call.leafArguments = true;
        for (const Node& node : plan->codes[call.code])
            if (!node.IsLeaf()) call.leafArguments = false;
    }
    // Only name sites and call bases leave this true. A declaration, slot, key or array check
    // clears it, and so does a site with a member after it.
    plan->keepsBindings = true;
    for (const Action& action : plan->actions)
        if (action.kind != Action::kSite && action.kind != Action::kCallBase) plan->keepsBindings = false;
    for (const Site& site : plan->sites)
        if (site.memberFollows) plan->keepsBindings = false;
    // One entry per site and one per call, so both lists are indexed by the same numbers the
    // templates and actions use.
    plan->keptBindings.resize(plan->sites.size());
    plan->keptCallBases.resize(plan->calls.size());
    const std::vector<Node>& main = plan->codes[0];
    // The quick forms are for a plan that is one node with no keys, slots or calls. Two leaves and
    // a numeric operator fuse to one node and qualify; an operator on two leaves that is neither
    // numeric nor assigning keeps the default.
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
