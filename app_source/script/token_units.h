// The small units that compiled scripts are made of: expression tokens, operator tokens, statement
// tokens, comments, variable declarations and metadata statements. The tokenizer and the statement
// compiler make them; the binder and the interpreter read them through the token tests below.
#pragma once

#include <cstdint>

#include "core/string_list.h"
#include "core/text_string.h"
#include "object/unit.h"
#include "values/collection_unit.h"

// Type ids of the token classes (an expression token answers its kind, a statement token its id).
enum : int32_t {
    kTypeOperatorUnit = 52,
    kTypeResultUnit = 58,
    kTypeScriptUnit = 59,
    kTypeDefineVariable = 70,
    kTypeFunctionUnit = 71,
    kTypeComment = 190,
    kTypeMetaStatement = 400,
};

// An expression token; its type id is its kind.
class CExpressionUnit : public CUnit {
public:
    int32_t kind = 0;
    int32_t character = -1;  // character of a one-character token, built-in number, local slot
    int32_t value = 0;       // expected argument count, entries bound into the token, second slot
    // With the numbers above it fills the gap before the name, so that the unit fits a 256-byte pool
    // block (a compiled script holds many of these).
    int32_t lastValue = 0;
    CString name;
    CCollectionUnit firstList;   // then-branch; arguments or entries bound in the code-generation modes
    CCollectionUnit secondList;  // else-branch
    CStringList nameParts;       // components of a dotted class path

    CExpressionUnit();
    ~CExpressionUnit() override;
    const CUnitClass& Class() const override;
    int32_t GetTypeId() const override { return kind; }
    bool IsA(int32_t typeId) const override { return typeId == 1 || typeId == kind; }
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* AsText(CScriptContext*) override { return name.data; }
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
};

// An operator token.
class COperatorUnit : public CUnit {
public:
    int32_t id = 0;
    int32_t precedence = 0;
    int32_t operands = 0;
    uint8_t resultWanted = 0;  // set by the binder for the code generators

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* AsText(CScriptContext*) override;
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
    // Pops the operands from the value list, pushes the result; false for an id it does not implement.
    bool ApplyOperator(CCollectionUnit& values, class CActionScript* script, CUnit* thisObject, bool resultWanted,
                       CScriptContext* ctx);
};

// A statement token; its type id is its statement id.
// The kind bits of a function command, kept on in the function's declaration flags.
enum FunctionKindBit : int32_t {
    kFunctionLiteral = 0x1,  // written as a value, without a name token before it
    kFunctionGetter = 0x4,
    kFunctionSetter = 0x8,
    kFunctionAccessor = kFunctionGetter | kFunctionSetter,
};

class CCommandUnit : public CUnit {
public:
    int32_t statementId = 0;
    CString name;
    int32_t modifierBits = 0;     // scope words
    int32_t functionKindBits = 0; // FunctionKindBit

    const CUnitClass& Class() const override;
    int32_t GetTypeId() const override { return statementId; }
    bool IsA(int32_t typeId) const override { return typeId == 1 || typeId == statementId; }
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* AsText(CScriptContext*) override { return name.data; }
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
};

// A comment kept in a statement list.
class CCommentUnit : public CUnit {
public:
    int32_t flag = 0;
    CString text;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* AsText(CScriptContext*) override { return text.data; }
    void RequestRename() override { flag = 1; }
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;
};

// A variable declaration.
class CDefineVariable : public CUnit {
public:
    CString variableName;
    CString typeName;
    int32_t slot = -1;
    int32_t scopeBits = 0;      // 2 local, 4 global
    int32_t hasInitialValue = 0;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    void Reset() override;
    const char* AsText(CScriptContext*) override { return variableName.data; }
};

// The token of a metadata line; allocated directly and deleted with its last reference.
class CMetaStatement : public CUnit {
public:
    CString text;
    CStringList firstList;
    CStringList secondList;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
};

// Factories: units with count 0, taken from their pools when one waits there.
CExpressionUnit* NewExpressionUnit(int32_t kind, int32_t character, int32_t value, const char* name);
// The same for a name of known length, with no zero byte in it (the lexer's tokens).
CExpressionUnit* NewExpressionUnit(int32_t kind, int32_t character, int32_t value, const char* name, int32_t length);
CExpressionUnit* NewExpressionUnitOfKind(int32_t kind);
COperatorUnit* NewOperatorUnit(int32_t id, int32_t precedence, int32_t operands);
COperatorUnit* NewOperatorUnitById(int32_t id);
CCommandUnit* NewCommandUnit(int32_t statementId, const char* name, int32_t modifierBits, int32_t functionKindBits);
// The same for a name of known length, with no zero byte in it (the lexer's tokens).
CCommandUnit* NewCommandUnit(int32_t statementId, const char* name, int32_t length, int32_t modifierBits,
                             int32_t functionKindBits);
CCommentUnit* NewCommentUnit(const char* text);
CDefineVariable* NewDefineVariableUnit(const char* variableName, const char* typeName);
CMetaStatement* NewMetaStatement();

// Token tests; a character of -1 means any character.
bool IsExpressionToken(const CUnit* unit, int32_t kind = -1, int32_t character = -1);
bool IsBracketToken(const CUnit* unit, int32_t character = -1);
bool IsCharToken(const CUnit* unit, int32_t character = -1);
bool IsSeparatorToken(const CUnit* unit, int32_t character = -1);
bool IsNameToken(const CUnit* unit);
bool IsMemberAccessToken(const CUnit* unit);
bool IsMethodCallToken(const CUnit* unit);
// The binder and the evaluator ask these for every token, so they are inline.
extern const CUnitClass kOperatorUnitClass;
inline bool IsOperatorToken(const CUnit* unit, int32_t id = -1) {
    if (!unit || &unit->Class() != &kOperatorUnitClass) return false;
    return id == -1 || static_cast<const COperatorUnit*>(unit)->id == id;
}
bool IsAssignmentOperator(const CUnit* unit);
inline bool IsStatementToken(const CUnit* unit, int32_t statementId = -1) {
    if (!unit || !unit->IsCommand()) return false;
    return statementId == -1 || static_cast<const CCommandUnit*>(unit)->statementId == statementId;
}
bool HasScopeWords(const CUnit* unit);
// A name or class name (or the type word "*", an operator token with id 3).
bool MayBeTypeName(const CUnit* unit);
// A + or - after this token is unary.
bool UnaryMayFollow(const CUnit* unit);
// "!", "~" and "typeof": operators that stand before their one operand and wait for it, so that
// stacked ones apply one after the other ("!!x" is !(!x)).
inline bool IsPrefixOperatorId(int32_t id) { return id == 10 || id == 30 || id == 74; }
// A literal that a unary + or - in front of it folds into its value: a Number or an Integer. An
// Unsigned (hexadecimal) literal keeps the negation operator, which gives a Number.
bool IsFoldedSignLiteral(const CUnit* unit);
// The negative of an integer literal; the most negative value stays as it is.
inline int32_t NegatedInteger(int32_t value) { return value == INT32_MIN ? value : -value; }
// An expression may start after this token.
bool ExpressionMayStartAfter(const CUnit* unit);
// A call or member access may follow this token.
bool CallOrMemberMayFollow(const CUnit* unit);

// For ActionScript 3 output: renames a getURL call (its first token at index) to navigateToURL and
// wraps its first argument in "new URLRequest(" ... ")".
void WrapUrlRequestArgument(CCollectionUnit& tokens, int32_t index);
// After WrapUrlRequestArgument: a third argument (the method) is set on the request instead of being
// passed to navigateToURL, which takes two: navigateToURL(setter(new URLRequest(u), m), t).
void MoveUrlMethodIntoRequest(CCollectionUnit& tokens, int32_t index);
