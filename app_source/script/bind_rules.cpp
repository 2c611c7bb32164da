#include "script/bind_rules.h"

#include "core/text_string.h"
#include "object/type_registry.h"
#include "script/keyword_tables.h"
#include "script/statement_list.h"
#include "values/value_units.h"

namespace {

struct BindRuleRow {
    int32_t kind;
    BindRule rule;
    bool planned;
};

// One row per token kind binding handles; every other kind is refused. The kinds a plan covers are
// the ones whose binding a plan can record and do again on every run without the binder.
constexpr BindRuleRow kBindRules[] = {
    {kTypeNumber, BindRule::kLiteral, true},
    {kTypeInteger, BindRule::kLiteral, true},
    {kTypeUnsigned, BindRule::kLiteral, true},
    {kTypeString, BindRule::kLiteral, true},
    {kTypeBoolean, BindRule::kLiteral, true},
    {kTypeNull, BindRule::kLiteral, true},
    {kTypeUndefined, BindRule::kLiteral, true},
    {kTypeXML, BindRule::kLiteral, false},
    {kTokenBlock, BindRule::kPassThrough, false},
    {kTypeFunctionUnit, BindRule::kPassThrough, false},
    {kTokenEnumStart, BindRule::kPassThrough, false},
    {kTokenStoreObject, BindRule::kPassThrough, false},
    {kTokenStorePosition, BindRule::kPassThrough, false},
    {kTokenEnumHasNext, BindRule::kPassThrough, false},
    {kTokenEnumValue, BindRule::kPassThrough, false},
    {kTokenEnumName, BindRule::kPassThrough, false},
    {kTokenEnumMember, BindRule::kPassThrough, false},
    {kTokenSwap, BindRule::kPassThrough, false},
    {kTypeDefineVariable, BindRule::kDeclaration, true},
    {kTokenOperator, BindRule::kOperator, true},
    {kTokenName, BindRule::kName, true},
    {kTokenBracket, BindRule::kBracket, true},
    {kTokenChar, BindRule::kEnd, true},
    {kTokenComma, BindRule::kComma, true},
    {kTokenMember, BindRule::kMember, true},
    {kTokenAttributeAfter, BindRule::kAttributeAfter, false},
    {kTokenMethodCall, BindRule::kMethodCall, true},
    {kTokenAttribute, BindRule::kAttribute, false},
    {kTokenFilter, BindRule::kFilter, false},
    {kTokenConditional, BindRule::kConditional, false},
    {kTokenClassName, BindRule::kClassName, true},
    {kTokenFunctionCall, BindRule::kFunctionCall, true},
    {kTokenBuiltinCall, BindRule::kBuiltinCall, true},
    {kTokenSuperMethod, BindRule::kSuperMethod, false},
    {kTokenSuperConstructor, BindRule::kSuperConstructor, false},
    {kTokenSuperMember, BindRule::kSuperMember, false},
    {kTokenThis, BindRule::kThis, true},
    {kTokenRoot, BindRule::kRoot, true},
    {kTokenParent, BindRule::kParent, true},
    {kTokenElement, BindRule::kElement, false},
    {kTokenLink, BindRule::kElement, false},
    {kTokenChild, BindRule::kChild, false},
    {kTokenChild + 1, BindRule::kChild, false},  // the child call's second form
    {kTokenPlaySound, BindRule::kPlaySound, false},
    {kTokenApplication, BindRule::kApplication, true},
    {kTokenGlobalName, BindRule::kGlobalName, true},
    {kTokenNew, BindRule::kNew, false},
    {kTokenNewPath, BindRule::kNew, false},
    {kTokenObjectLiteral, BindRule::kObjectLiteral, false},
    {kTokenArrayLiteral, BindRule::kArrayLiteral, false},
    {kTokenCallBracket, BindRule::kValueCall, false},
};

constexpr std::array<BindRuleEntry, kBindRuleKinds> IndexBindRules() {
    std::array<BindRuleEntry, kBindRuleKinds> index{};
    for (const BindRuleRow& row : kBindRules) index[row.kind] = {row.rule, row.planned};
    return index;
}

bool IsAssignmentOperator(int32_t id) { return (id >= 40 && id <= 45) || (id >= 50 && id <= 55); }

}  // namespace

constexpr std::array<BindRuleEntry, kBindRuleKinds> g_bindRulesByKind = IndexBindRules();

namespace {

// A name or member access, after which ++ and -- count up or down the name itself.
bool IncrementsAfter(const CUnit* unit) { return unit && (IsNameToken(unit) || IsMemberAccessToken(unit)); }

// Whether an operand may start after the token at index - 1. A ++ or -- after a name ends that operand:
// the sign in "e++ + 1" adds, it does not belong to the 1.
bool OperandMayStartAt(const CCollectionUnit& tokens, int32_t index, bool atExpressionStart) {
    CUnit* previous = index > 0 ? tokens.At(index - 1) : nullptr;
    if (!previous || atExpressionStart || IsExpressionToken(previous, kTokenConditional)) return true;
    if (!UnaryMayFollow(previous)) return false;
    if (IsOperatorToken(previous)) {
        int32_t before = static_cast<const COperatorUnit*>(previous)->id;
        if ((before == 1 || before == 2) && index > 1 && IncrementsAfter(tokens.At(index - 2))) return false;
    }
    return true;
}

}  // namespace

OperatorBinding OperatorBindingAt(const CCollectionUnit& tokens, int32_t index, int32_t id, bool atExpressionStart) {
    CUnit* previous = index > 0 ? tokens.At(index - 1) : nullptr;
    CUnit* next = index + 1 < tokens.Count() ? tokens.At(index + 1) : nullptr;
    if (id == 6 || id == 7) {
        // Where an operand starts: at the start of the expression, or after a token that ends none.
        bool unary = OperandMayStartAt(tokens, index, atExpressionStart);
        if (unary) {
            if (next && !next->IsExpression() && IsFoldedSignLiteral(next)) return {OperatorBinding::kSignedNumber};
            if (id == 7) return {OperatorBinding::kStacked, 8, 8};  // a unary minus negates its operand
            return {OperatorBinding::kUnaryPlus};
        }
    }
    // The other prefix operators wait for their operand as the negation does: "!!x" is !(!x).
    if (IsPrefixOperatorId(id)) {
        bool unary = OperandMayStartAt(tokens, index, atExpressionStart);
        if (unary) return {OperatorBinding::kStacked, id, static_cast<const COperatorUnit*>(tokens.At(index))->precedence};
    }
    if (id == 1 || id == 2) {
        bool afterName = IncrementsAfter(previous);
        if (!afterName && next && IsNameToken(next)) return {OperatorBinding::kStacked, id == 1 ? 21 : 22, 7};
        return {afterName ? OperatorBinding::kOrdered : OperatorBinding::kRefused};
    }
    if (IsAssignmentOperator(id)) return {OperatorBinding::kAssignment};
    return {OperatorBinding::kOrdered};
}

DeclarationScope DeclarationScopeOf(int32_t frameKind, int32_t scopeBits) {
    if (frameKind == 5 || (scopeBits & kScopeGlobal)) return DeclarationScope::kGlobal;
    if (frameKind == 1 || (scopeBits & kScopeLocal)) return DeclarationScope::kLocal;
    if (frameKind == 3) return DeclarationScope::kGeneratedBody;
    return DeclarationScope::kProperty;
}

int32_t DeclaredTypeId(const CString& typeName) {
    if (typeName.length == 0 || typeName == "*") return -1;
    return TypeIdFromName(typeName.data);
}
