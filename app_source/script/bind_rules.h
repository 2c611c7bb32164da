// The rules of name binding that the binder (bind.cpp) carries out and the statement-plan maker
// records: what each token kind does, how an operator binds where it stands and where a declaration
// puts its variable. Both decide from here, so a compiled statement binds as the binder would.
#pragma once

#include <array>
#include <cstdint>

#include "script/script_lexer.h"
#include "script/token_units.h"
#include "values/collection_unit.h"

class CString;

// What binding does with a token, chosen by its kind.
enum class BindRule : uint8_t {
    kRefuse,          // "Expression could not be evaluated"
    kLiteral,         // a literal value: appended as it is
    kPassThrough,     // a block, a function unit or a loop token of the lowering: appended as it is
    kStatement,       // a statement word: a function literal ends the expression, any other is refused
    kDeclaration,     // a variable declaration
    kOperator,        // ordered by precedence (OperatorBindingAt)
    kName,            // a name: a local class, a global, a static, a local or a property
    kBracket,         // "(" nests, "[" indexes the value before it, a closing bracket ends the expression
    kEnd,             // a character token: ends the expression (";" counts it)
    kComma,           // ends one expression of a list
    kMember,          // ".name": a property of the value before it
    kAttributeAfter,  // ".@name": an attribute of the value before it
    kMethodCall,      // ".name(": a method of the value before it, with its arguments
    kAttribute,       // "@name": an attribute of the this-object
    kFilter,          // ".(": a query on the value before it
    kConditional,     // "?": the two branches bound into a fresh copy of the token
    kClassName,       // a class: its prototype when a member follows, else the token
    kFunctionCall,    // a function by name, on the with-object or the this-object
    kBuiltinCall,     // a built-in function
    kSuperMethod,
    kSuperConstructor,
    kSuperMember,
    kThis,
    kRoot,
    kParent,
    kElement,         // element("name") and link("path")
    kChild,           // a child element of the value before it
    kPlaySound,       // playSound("name"): the sound element's start method
    kApplication,     // the application object: nothing is bound without one
    kGlobalName,      // a global variable of the this-object's project
    kNew,             // a new instance of a class
    kObjectLiteral,
    kArrayLiteral,
    kValueCall,       // "(" after an item, fs[1](2): the value before it called as a function
};

// The rule of a token kind, and whether a statement plan covers tokens of that kind (a statement
// with any token a plan does not cover keeps running through the binder).
struct BindRuleEntry {
    BindRule rule = BindRule::kRefuse;
    bool planned = false;
};

// Token kinds (expression kinds and the type ids of the other tokens) below this have a row.
constexpr int32_t kBindRuleKinds = 256;
extern const std::array<BindRuleEntry, kBindRuleKinds> g_bindRulesByKind;

// The kind binding reads a token by: an expression's kind, 52 for an operator, else its type id.
inline int32_t TokenKind(const CUnit* unit) {
    if (unit->IsExpression()) return static_cast<const CExpressionUnit*>(unit)->kind;
    if (IsOperatorToken(unit)) return kTokenOperator;
    return unit->GetTypeId();
}

// The rule for a token; `kind` is its token kind.
inline BindRuleEntry BindRuleOf(const CUnit* token, int32_t& kind) {
    kind = TokenKind(token);
    if (token->IsCommand()) return {BindRule::kStatement, false};
    return static_cast<uint32_t>(kind) < static_cast<uint32_t>(kBindRuleKinds) ? g_bindRulesByKind[kind]
                                                                                : BindRuleEntry{};
}

// What a bracket token does: a closing bracket ends the expression, "(" nests one, "[" takes an item
// of the value before it.
enum class BracketRule : uint8_t { kClose, kNest, kItem, kRefuse };
inline BracketRule BracketRuleOf(int32_t character) {
    switch (character) {
        case ')': case ']': case '}': return BracketRule::kClose;
        case '(': return BracketRule::kNest;
        case '[': return BracketRule::kItem;
        default: return BracketRule::kRefuse;
    }
}

// How an operator token binds where it stands.
struct OperatorBinding {
    enum Kind : uint8_t {
        kSignedNumber,  // "+" or "-" where an operand starts, before a Number or Integer: that number, negated for "-"
        kUnaryPlus,     // "+" where an operand starts: leaves the operand as it is
        kStacked,       // a prefix operator ("-", "!", "~", "typeof", "++" or "--" before a name): `id` stacked at once
        kAssignment,    // an assignment: there must be a target before it; then ordered
        kOrdered,       // ordered by precedence as written (a postfix "++" or "--" among them)
        kRefused,       // "++" or "--" with no name on either side
    };
    Kind kind;
    int32_t id = 0;          // kStacked: the operator to stack
    int32_t precedence = 0;  // kStacked: its precedence
};
// The operator at `index` of the tokens; `atExpressionStart` when nothing has been bound yet in the
// current expression of the list.
OperatorBinding OperatorBindingAt(const CCollectionUnit& tokens, int32_t index, int32_t id, bool atExpressionStart);

// Where a declaration puts its variable, by the frame kind and the declaration's scope bits.
enum class DeclarationScope : uint8_t {
    kGlobal,         // frame kind 5 or "global": a global variable of the this-object's project
    kLocal,          // frame kind 1 (a local frame is open) or "local": a local variable of the frame
    kGeneratedBody,  // frame kind 3, a generated function body: a local the generator declares
    kProperty,       // otherwise: a script property of the this-object
};
DeclarationScope DeclarationScopeOf(int32_t frameKind, int32_t scopeBits);

// Whether the token after `index` is a member access or a method call, which makes a name stand for
// the object whose member is read (and a class name for its prototype).
inline bool MemberFollows(const CCollectionUnit& tokens, int32_t index) {
    if (index + 1 >= tokens.Count()) return false;
    CUnit* next = tokens.At(index + 1);
    return IsMemberAccessToken(next) || IsMethodCallToken(next);
}

// The type id of a declaration's type name; -1 when untyped ("" or "*").
int32_t DeclaredTypeId(const CString& typeName);
