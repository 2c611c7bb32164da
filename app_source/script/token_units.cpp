/*
 * Makes, copies and resets the units of compiled scripts, classifies them for code that walks
 * token lists, and rewrites getURL calls in place for ActionScript 3 output. The pooled factories
 * reuse a waiting unit or allocate one, then set its main fields; what they leave alone must
 * already be cleared, which is the work of Reset. The token tests compare a unit's class, kind and
 * character, and the two rewrites use them to follow bracket depth through a call.
 * WrapUrlRequestArgument has to run before MoveUrlMethodIntoRequest, which looks for the request's
 * brackets that the first one inserts.
 */
#include "script/token_units.h"

#include <cstring>

#include "script/keyword_tables.h"
#include "script/script_lexer.h"
#include "values/value_units.h"

// IsOperatorToken recognises an operator by the address of this object, so Class must return this
// very object and not an equal copy. It stands outside the anonymous namespace because the inline
// test in the header refers to it.
const CUnitClass kOperatorUnitClass = {
    kTypeOperatorUnit, "OperatorUnit", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapExpressionPart,
    kDefaultDisplayColor, nullptr, nullptr,
};

namespace {

// One record serves expression tokens of every kind: the type id here is kTokenName, while
// GetTypeId answers the token's own kind. The statement token record below works the same way with
// kStatementIf.
const CUnitClass kExpressionUnitClass = {
    kTokenName, "ExpressionUnit", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapExpression,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kCommandUnitClass = {
    kStatementIf, "CommandUnit", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapCommand,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kCommentClass = {
    kTypeComment, "Comment", nullptr, "comment", nullptr, nullptr, 0, 0, kCapComment,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kDefineVariableClass = {
    kTypeDefineVariable, "DefineVariable", nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
    kDefaultDisplayColor, nullptr, nullptr,
};
const CUnitClass kMetaStatementClass = {
    kTypeMetaStatement, "MetaStatement", nullptr, nullptr, nullptr, nullptr, 0, 0, kCapDeletedOnRelease,
    kDefaultDisplayColor, nullptr, nullptr,
};

// The cast is unchecked, so pool must be the one that holds units of class T. A reused unit does
// not run its constructor, so the default member values of T apply to newly allocated units alone.
template <class T>
T* TakeOrMake(int32_t pool) {
    CUnit* unit = TakePooledUnit(pool);
    return unit ? static_cast<T*>(unit) : new T();
}

// Null and units of other classes both give null, which lets the token tests take whatever a list
// lookup returns.
const CExpressionUnit* AsExpression(const CUnit* unit) {
    return unit && unit->IsExpression() ? static_cast<const CExpressionUnit*>(unit) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Expression tokens

CExpressionUnit::CExpressionUnit() {
    // Both lists are members that live and die with the token, not separate heap units, so they
    // are marked as not counted.
    SetNotCounted(&firstList);
    SetNotCounted(&secondList);
}

CExpressionUnit::~CExpressionUnit() {
    firstList.Clear();
    secondList.Clear();
}

const CUnitClass& CExpressionUnit::Class() const { return kExpressionUnitClass; }

// The copy gets kind, character, value and name. Items bound in the two lists, nameParts and
// lastValue are not carried over.
CUnit* CExpressionUnit::Clone(uint32_t) { return NewExpressionUnit(kind, character, value, name.data); }

// The name's block stays with the unit in its pool: the next token made from it most often needs
// no new one.
namespace {

// Whether clearing the list would change it: most tokens never had items, a name or a tag.
bool HoldsAnything(const CCollectionUnit& list) {
    // Storage and capacity are tested rather than the item count, so an empty list that still owns
    // a block counts as holding something and gets cleared.
    return list.items.data != nullptr || list.items.hint != 0 || list.tag != 0 || list.name.length != 0 ||
           list.name.capacity != 0;
}

}  // namespace

// The character ends as 0 here, not as the -1 of a newly constructed token; NewExpressionUnit sets
// it on each use, so the difference does not reach its callers.
void CExpressionUnit::Reset() {
    kind = 0;
    character = 0;
    value = 0;
    name.Truncate(0);
    if (HoldsAnything(firstList)) firstList.Clear();
    if (HoldsAnything(secondList)) secondList.Clear();
    if (nameParts.count != 0) nameParts.Clear();
    lastValue = 0;
}

// A null name is turned into empty text of length 0 before strlen could see it.
CExpressionUnit* NewExpressionUnit(int32_t kind, int32_t character, int32_t value, const char* name) {
    return NewExpressionUnit(kind, character, value, name ? name : "", name ? static_cast<int32_t>(strlen(name)) : 0);
}

// The two lists, nameParts and lastValue are not set here, so a pooled token must come back with
// them already cleared by Reset.
CExpressionUnit* NewExpressionUnit(int32_t kind, int32_t character, int32_t value, const char* name, int32_t length) {
    CExpressionUnit* unit = TakeOrMake<CExpressionUnit>(kPoolExpressionUnits);
    unit->kind = kind;
    unit->character = character;
    unit->value = value;
    unit->name.AssignBytes(length, name);
    return unit;
}

CExpressionUnit* NewExpressionUnitOfKind(int32_t kind) { return NewExpressionUnit(kind, -1, 0, nullptr); }

// ---------------------------------------------------------------------------------------------
// Operator tokens

const CUnitClass& COperatorUnit::Class() const { return kOperatorUnitClass; }

CUnit* COperatorUnit::Clone(uint32_t) { return NewOperatorUnit(id, precedence, operands); }

void COperatorUnit::Reset() {
    id = 0;
    precedence = 0;
    operands = 0;
    resultWanted = 0;
}

const char* COperatorUnit::AsText(CScriptContext*) { return OperatorText(id); }

COperatorUnit* NewOperatorUnit(int32_t id, int32_t precedence, int32_t operands) {
    COperatorUnit* unit = TakeOrMake<COperatorUnit>(kTypeOperatorUnit);
    unit->id = id;
    unit->precedence = precedence;
    unit->operands = operands;
    unit->resultWanted = 0;
    return unit;
}

// Precedence and operands are 0, so the unit names its operator but says nothing about how tightly
// it binds or how many operands it takes.
COperatorUnit* NewOperatorUnitById(int32_t id) { return NewOperatorUnit(id, 0, 0); }

// ---------------------------------------------------------------------------------------------
// Statement tokens

const CUnitClass& CCommandUnit::Class() const { return kCommandUnitClass; }

CUnit* CCommandUnit::Clone(uint32_t) {
    return NewCommandUnit(statementId, name.data, modifierBits, functionKindBits);
}

void CCommandUnit::Reset() {
    statementId = 0;
    name.Truncate(0);  // the block stays, as with expression tokens
    modifierBits = 0;
    functionKindBits = 0;
}

CCommandUnit* NewCommandUnit(int32_t statementId, const char* name, int32_t modifierBits, int32_t functionKindBits) {
    return NewCommandUnit(statementId, name ? name : "", name ? static_cast<int32_t>(strlen(name)) : 0, modifierBits,
                          functionKindBits);
}

CCommandUnit* NewCommandUnit(int32_t statementId, const char* name, int32_t length, int32_t modifierBits,
                             int32_t functionKindBits) {
    CCommandUnit* unit = TakeOrMake<CCommandUnit>(kPoolCommandUnits);
    unit->statementId = statementId;
    unit->name.AssignBytes(length, name);
    unit->modifierBits = modifierBits;
    unit->functionKindBits = functionKindBits;
    return unit;
}

// ---------------------------------------------------------------------------------------------
// Comments, declarations, metadata

const CUnitClass& CCommentUnit::Class() const { return kCommentClass; }

CUnit* CCommentUnit::Clone(uint32_t) { return NewCommentUnit(text.data); }

void CCommentUnit::Reset() {
    flag = 0;
    text.Empty();
}

CCommentUnit* NewCommentUnit(const char* text) {
    CCommentUnit* unit = TakeOrMake<CCommentUnit>(kTypeComment);
    unit->text = text;
    return unit;
}

const CUnitClass& CDefineVariable::Class() const { return kDefineVariableClass; }

// The copy takes the two names; the factory sets its slot to -1 and its scope bits and
// initial-value mark to 0, whatever this unit holds.
CUnit* CDefineVariable::Clone(uint32_t) { return NewDefineVariableUnit(variableName.data, typeName.data); }

void CDefineVariable::Reset() {
    variableName.Truncate(0);  // the blocks stay, as with expression tokens
    typeName.Truncate(0);
    slot = -1;
    scopeBits = 0;
    hasInitialValue = 0;
}

CDefineVariable* NewDefineVariableUnit(const char* variableName, const char* typeName) {
    CDefineVariable* unit = TakeOrMake<CDefineVariable>(kTypeDefineVariable);
    unit->variableName = variableName;
    unit->typeName = typeName;
    unit->slot = -1;
    unit->scopeBits = 0;
    unit->hasInitialValue = 0;
    return unit;
}

const CUnitClass& CMetaStatement::Class() const { return kMetaStatementClass; }

CUnit* CMetaStatement::Clone(uint32_t) {
    CMetaStatement* copy = NewMetaStatement();
    copy->text = text;
    firstList.CopyTo(copy->firstList);
    secondList.CopyTo(copy->secondList);
    return copy;
}

CMetaStatement* NewMetaStatement() { return new CMetaStatement(); }

// ---------------------------------------------------------------------------------------------
// Token tests

bool IsExpressionToken(const CUnit* unit, int32_t kind, int32_t character) {
    const CExpressionUnit* token = AsExpression(unit);
    if (!token) return false;
    // With kind -1 the character is not looked at, so a test for kind -1 and '(' is true for a
    // name token as well.
    if (kind == -1) return true;
    return token->kind == kind && (character == -1 || token->character == character);
}

bool IsBracketToken(const CUnit* unit, int32_t character) { return IsExpressionToken(unit, kTokenBracket, character); }
bool IsCharToken(const CUnit* unit, int32_t character) { return IsExpressionToken(unit, kTokenChar, character); }
bool IsSeparatorToken(const CUnit* unit, int32_t character) {
    return IsExpressionToken(unit, kTokenComma, character);
}
bool IsNameToken(const CUnit* unit) { return IsExpressionToken(unit, kTokenName); }
bool IsMemberAccessToken(const CUnit* unit) { return IsExpressionToken(unit, kTokenMember); }
bool IsMethodCallToken(const CUnit* unit) { return IsExpressionToken(unit, kTokenMethodCall); }


bool IsAssignmentOperator(const CUnit* unit) { return IsOperatorToken(unit, 40); }


bool HasScopeWords(const CUnit* unit) {
    return IsStatementToken(unit) && static_cast<const CCommandUnit*>(unit)->modifierBits != 0;
}

bool MayBeTypeName(const CUnit* unit) {
    if (IsOperatorToken(unit)) return static_cast<const COperatorUnit*>(unit)->id == 3;
    return IsExpressionToken(unit, kTokenName) || IsExpressionToken(unit, kTokenClassName);
}

// Unlike the token tests above, this one dereferences unit without a null test, so the caller must
// pass a real unit.
bool IsFoldedSignLiteral(const CUnit* unit) { return unit->IsNumber() || unit->IsInteger(); }

// Decides between sign and subtraction by the token before: in "a * -b" and "(-b" the minus is
// unary, while after a name, a ')' or a ']' it is binary, as in "(a) - b". Null gives false, so a
// sign at the very start of a list has to be handled by the caller.
bool UnaryMayFollow(const CUnit* unit) {
    if (IsStatementToken(unit) || IsOperatorToken(unit)) return true;
    const CExpressionUnit* token = AsExpression(unit);
    if (!token) return false;
    switch (token->kind) {
        case kTokenBracket: return token->character == '(' || token->character == '[';
        case kTokenComma: case kTokenChar: case kTokenObjectLiteral: case kTokenArrayLiteral: case kTokenCallBracket:
            return true;
        default:
            return false;
    }
}

// Narrower than UnaryMayFollow: an operator, a '[' and the start of an array or object literal
// give false here although a sign may follow them.
bool ExpressionMayStartAfter(const CUnit* unit) {
    if (IsStatementToken(unit)) return true;
    return IsBracketToken(unit, '(') || IsSeparatorToken(unit) || IsExpressionToken(unit, kTokenCallBracket);
}

bool CallOrMemberMayFollow(const CUnit* unit) {
    return IsNameToken(unit) || IsMemberAccessToken(unit) || IsMethodCallToken(unit) ||
           IsExpressionToken(unit, kTokenFunctionCall);
}

// ---------------------------------------------------------------------------------------------
// Output rewrites

namespace {

// Call brackets, filters and object and array literals are openers with token kinds of their own,
// but they close with ordinary bracket tokens. Counting them as +1 keeps the two sides balanced:
// in "f(a, [b])" the depth runs 1, 2, 1, 0.
int32_t DepthChange(const CUnit* unit) {
    if (IsBracketToken(unit, '(') || IsBracketToken(unit, '[') || IsBracketToken(unit, '{')) return 1;
    if (IsBracketToken(unit, ')') || IsBracketToken(unit, ']') || IsBracketToken(unit, '}')) return -1;
    if (IsExpressionToken(unit, kTokenCallBracket) || IsExpressionToken(unit, kTokenFilter) ||
        IsExpressionToken(unit, kTokenObjectLiteral) || IsExpressionToken(unit, kTokenArrayLiteral))
        return 1;
    return 0;
}

}  // namespace

// Turns getURL(u, t) into navigateToURL(new URLRequest(u), t). The rename needs no bracket after
// the name, but the wrapping does.
void WrapUrlRequestArgument(CCollectionUnit& tokens, int32_t index) {
    if (index < 0 || index + 1 >= tokens.Count() || !IsExpressionToken(tokens.At(index))) return;
    CExpressionUnit* call = static_cast<CExpressionUnit*>(tokens.At(index));
    if (call->name == "getURL") call->name = "navigateToURL";
    if (!IsExpressionToken(tokens.At(index + 1), kTokenCallBracket)) return;
    int32_t at = index + 2;
    tokens.InsertAt(at++, NewExpressionUnitOfKind(kTokenNew));
    tokens.InsertAt(at++, NewExpressionUnit(kTokenClassName, -1, 0, "URLRequest"));
    tokens.InsertAt(at++, NewExpressionUnit(kTokenBracket, '(', 0, nullptr));
    // The scan starts behind the inserted "(", which is not counted, so depth 1 means directly
    // inside the call itself.
    int32_t depth = 1;
    for (int32_t i = at; i < tokens.Count(); ++i) {
        CUnit* unit = tokens.At(i);
        // The first comma at depth 1 ends the first argument. In getURL(f(a, b), t) the comma
        // between a and b stands at depth 2 and is passed over.
        if (depth == 1 && IsSeparatorToken(unit)) {
            tokens.InsertAt(i, NewExpressionUnit(kTokenBracket, ')', 0, nullptr));
            return;
        }
        depth += DepthChange(unit);
        // With a single argument the call's own closing bracket brings the depth to 0. Inserting
        // at i pushes that bracket to the right, so the new one closes URLRequest first.
        if (depth == 0) {
            tokens.InsertAt(i, NewExpressionUnit(kTokenBracket, ')', 0, nullptr));
            return;
        }
    }
}

// Works on navigateToURL(new URLRequest(u), t, m), where the tokens from index 0 on put the
// request's ")" at 6, the second comma at 9 and the call's ")" at 11. The comma and m move to 7,
// behind the request, and the setter call is then closed and opened around them.
void MoveUrlMethodIntoRequest(CCollectionUnit& tokens, int32_t index) {
    if (index < 0 || index + 2 >= tokens.Count() || !IsExpressionToken(tokens.At(index + 1), kTokenCallBracket))
        return;
    // The request's closing bracket, the second comma of the call and the call's closing bracket.
    int32_t requestEnd = -1, methodComma = -1, callEnd = -1;
    int32_t depth = 1, commas = 0;
    for (int32_t i = index + 2; i < tokens.Count() && callEnd < 0; ++i) {
        CUnit* unit = tokens.At(i);
        // The depth test stands first, so a comma inside a nested bracket does not raise the
        // count.
        if (depth == 1 && IsSeparatorToken(unit) && ++commas == 2) methodComma = i;
        int32_t before = depth;
        depth += DepthChange(unit);
        // Only the first drop from 2 to 1 is the request's end; a nested call in the address, as
        // in URLRequest(f(a)), drops from 3 to 2 and does not match.
        if (before == 2 && depth == 1 && requestEnd < 0) requestEnd = i;
        if (depth == 0) callEnd = i;
    }
    // A call with two arguments has no second comma, so methodComma stays -1 and the tokens are
    // left untouched.
    if (requestEnd < 0 || methodComma < 0 || callEnd < 0 || methodComma < requestEnd) return;
    // Counts the comma and the method but not the call's closing bracket: 11 - 9 gives 2 for a
    // one-token method.
    int32_t count = callEnd - methodComma;
    tokens.MoveItems(requestEnd + 1, methodComma, count);
    // Insertions go from back to front, so that requestEnd is still valid for this one. The two
    // below share one index: the second pushes the "(" to the right and puts the function before
    // it.
    tokens.InsertAt(requestEnd + 1 + count, NewExpressionUnit(kTokenBracket, ')', 0, nullptr));
    tokens.InsertAt(index + 2, NewExpressionUnit(kTokenBracket, '(', 0, nullptr));
    // Setting the method is an assignment, while the argument has to yield the request; the
    // function does both in one expression. Its whole text travels as the name of a single token.
    tokens.InsertAt(index + 2, NewExpressionUnit(kTokenName, -1, 0,
                                                 "(function (request:URLRequest, method:String):URLRequest "
                                                 "{ request.method = method; return request; })"));
}
