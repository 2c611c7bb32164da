// The syntax check of one tokenized statement: the token list is tested against the pattern of its
// statement before the statement is accepted. Nothing is evaluated. The check also flags a function
// statement without a name (function-kind bits 1) and turns a function statement without a body into
// a declaration (statement id 123).
#pragma once

#include <cstdint>
#include <string>

class CCollectionUnit;
class CScriptContext;

// What the check reads of one token.
struct StatementTokenFacts {
    int32_t typeId;
    int32_t character;
    int32_t scopeBits;
    bool statement;
};

// The check reads tokens through this view: a token's type id (its kind, statement id or value type),
// its character (the operator id of an operator token), whether it is a statement token and its
// modifier bits.
class StatementTokenView {
public:
    virtual ~StatementTokenView() = default;
    // All four at once (the check reads each token's once); by default through the methods below.
    virtual void ReadFacts(int i, StatementTokenFacts& facts) const;
    virtual int Count() const = 0;
    virtual int32_t TypeId(int i) const = 0;
    virtual int32_t Character(int i) const = 0;
    virtual bool IsStatement(int i) const = 0;
    virtual int32_t ScopeBits(int i) const = 0;
    virtual std::string Text(int i) const = 0;
    virtual void SetStatementId(int i, int32_t id) = 0;
    virtual void SetFunctionKindBits(int i, int32_t bits) = 0;
};

// True when the statement is well formed; otherwise "Syntax error" (or a class-name message) has
// been reported.
bool CheckStatementSyntax(StatementTokenView& tokens, CScriptContext* context);

// The scanners: the index of the first token after what they scanned, or -1.
int ScanExpression(StatementTokenView& tokens, int start, bool mustNotBeEmpty, bool mustEndAtBracket);
int ScanExpressionList(StatementTokenView& tokens, int start, bool mustNotBeEmpty, bool mustEndAtBracket);
int ScanObjectLiteral(StatementTokenView& tokens, int start);
int ScanParameterList(StatementTokenView& tokens, int start);
int SkipNameChain(StatementTokenView& tokens, int start);
