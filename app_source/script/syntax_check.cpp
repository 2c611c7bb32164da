/*
 * Checks whether the tokens of one statement form a shape the script language accepts, without
 * evaluating anything. CheckStatementSyntax wraps the token view in Tokens, and CheckStatement
 * picks the expected shape from the first token, with a nested body seen as a single block token.
 * Variable-length parts go to scanners that call one another recursively and pass token indices
 * along, with -1 for malformed input. A statement passes when its tokens fit that shape; otherwise
 * a message is reported. Checking can also write to the view, since function statements and
 * function values get kind bits or a new statement id. The nesting depth is one counter shared by
 * all scans.
 */
#include "script/syntax_check.h"

#include <vector>

#include "script/keyword_tables.h"
#include "script/script_lexer.h"
#include "script/script_report.h"

namespace {

// Nested brackets, calls, literals and conditionals deeper than this are refused, so that generated
// or hostile source cannot exhaust the native stack.
// Each nested bracket, literal or conditional opens one more expression scan below the statement's
// own, so the statement may hold kMaxNesting of them.
constexpr int kMaxNesting = 256;
// A plain counter with no locking, so two scans must not run on different threads at the same
// time.
int g_depth = 0;

// Counts one running ScanExpression for the life of the object. The extra 1 is the statement's own
// scan: 256 nested parentheses bring g_depth to 257 and pass, while one more gives 258 and clears
// ok. The destructor also runs when ok is false, so a refused scan still leaves the counter
// balanced.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(++g_depth <= kMaxNesting + 1) {}
    ~DepthGuard() { --g_depth; }
};

// These have to match the ids TypeId returns for non-statement tokens. The three Xml ids also
// share a switch with the kToken constants, so they must differ from the values listed there.
constexpr int32_t kTypeNumber = 3, kTypeInteger = 4, kTypeUnsigned = 5, kTypeString = 6, kTypeBoolean = 7,
                  kTypeNull = 10, kTypeUndefined = 11, kTypeXml1 = 192, kTypeXml2 = 193, kTypeXml = 196,
                  kTypeBlock = 59, kTypeMeta = 400;

// The statement's tokens as the checks read them: what the view tells about each token is read once,
// since the scanners ask about the same tokens again and again.
class Tokens {
public:
    explicit Tokens(StatementTokenView& view) : view_(view), count_(view.Count()) {
        if (count_ > kKept) {
            more_.resize(static_cast<size_t>(count_));
            facts_ = more_.data();
        }
        // Every token is read up front, so the accessors below can index facts_ directly. They do
        // no range check; the caller must keep i between 0 and Count() - 1.
        for (int i = 0; i < count_; ++i) view.ReadFacts(i, facts_[i]);
    }
    // Copying is disabled because facts_ may point into this object's own kept_ array, and a
    // copied pointer would still refer to the source object.
    Tokens(const Tokens&) = delete;
    Tokens& operator=(const Tokens&) = delete;

    int Count() const { return count_; }
    int32_t TypeId(int i) const { return facts_[i].typeId; }
    int32_t Character(int i) const { return facts_[i].character; }
    bool IsStatement(int i) const { return facts_[i].statement; }
    int32_t ScopeBits(int i) const { return facts_[i].scopeBits; }
    std::string Text(int i) const { return view_.Text(i); }
    // Writes through to the view and then reads the token again, so that the cached facts agree
    // with what the view now says. SetFunctionKindBits follows the same rule.
    void SetStatementId(int i, int32_t id) {
        view_.SetStatementId(i, id);
        view_.ReadFacts(i, facts_[i]);
    }
    void SetFunctionKindBits(int i, int32_t bits) {
        view_.SetFunctionKindBits(i, bits);
        view_.ReadFacts(i, facts_[i]);
    }

private:
    static constexpr int kKept = 32;  // statements of up to this many tokens need no allocation

    StatementTokenView& view_;
    int count_;
    StatementTokenFacts kept_[kKept];
    std::vector<StatementTokenFacts> more_;
    // Starts at the inline array; the constructor redirects it to more_ when there are over 32
    // tokens. more_ must not be resized after that, or this pointer would dangle.
    StatementTokenFacts* facts_ = kept_;
};

// Declared ahead because the scanners are mutually recursive. Each takes the index of the first
// token to read and returns the index where reading should go on, which equals Count() when the
// tokens run out. All but SkipNameChain return -1 for malformed input.
int ScanExpression(Tokens& t, int start, bool mustNotBeEmpty, bool mustEndAtBracket);
int ScanExpressionList(Tokens& t, int start, bool mustNotBeEmpty, bool mustEndAtBracket);
int ScanObjectLiteral(Tokens& t, int start);
int ScanParameterList(Tokens& t, int start);
int SkipNameChain(Tokens& t, int start);

bool IsLiteralType(int32_t type) {
    return type == kTypeNumber || type == kTypeInteger || type == kTypeUnsigned || type == kTypeString ||
           type == kTypeBoolean || type == kTypeNull || type == kTypeUndefined;
}

// Tokens that an expression scan may step over one at a time, because they open nothing. The
// statement test comes first since TypeId of a statement token is a statement id, which must not
// be compared with token types. The index must be in range.
bool IsPlainExpressionType(const Tokens& t, int i) {
    if (t.IsStatement(i)) return false;
    int32_t type = t.TypeId(i);
    if (IsLiteralType(type)) return true;
    switch (type) {
        case kTokenName: case kTokenOperator: case kTokenMember: case kTokenAttributeAfter: case kTokenAttribute:
        case kTokenClassName: case kTokenDeclaration: case kTokenMethodCall: case kTokenFunctionCall:
        case kTokenBuiltinCall: case kTokenSuperMethod: case kTokenSuperConstructor: case kTokenSuperMember:
        case 150: case 151: case 152: case 153: case 154: case 155: case kTokenPlaySound: case kTokenApplication:
        case 180: case 181: case 182: case 183: case kTypeXml1: case kTypeXml2: case kTypeXml:
            return true;
        default:
            return false;
    }
}

// This test and the similar ones below accept any index, including -1 and Count(). Callers rely on
// that to pass a scanner's result straight in: a failed scan simply fails the test.
bool IsBracket(const Tokens& t, int i, int c) {
    return i >= 0 && i < t.Count() && !t.IsStatement(i) && t.TypeId(i) == kTokenBracket && t.Character(i) == c;
}
bool IsChar(const Tokens& t, int i, int c) {
    return i >= 0 && i < t.Count() && !t.IsStatement(i) && t.TypeId(i) == kTokenChar && t.Character(i) == c;
}
bool IsComma(const Tokens& t, int i) {
    return i >= 0 && i < t.Count() && !t.IsStatement(i) && t.TypeId(i) == kTokenComma;
}
bool IsBlock(const Tokens& t, int i) {
    return i >= 0 && i < t.Count() && !t.IsStatement(i) && t.TypeId(i) == kTypeBlock;
}
bool IsName(const Tokens& t, int i) {
    return i >= 0 && i < t.Count() && !t.IsStatement(i) && t.TypeId(i) == kTokenName;
}
bool IsAssignment(const Tokens& t, int i) {
    return i >= 0 && i < t.Count() && !t.IsStatement(i) && t.TypeId(i) == kTokenOperator && t.Character(i) == 40;
}
// A name, a class name, or the type word "*" (an operator token with id 3).
bool IsTypeName(const Tokens& t, int i) {
    if (i < 0 || i >= t.Count() || t.IsStatement(i)) return false;
    int32_t type = t.TypeId(i);
    if (type == kTokenOperator) return t.Character(i) == 3;
    return type == kTokenName || type == kTokenClassName;
}
bool IsStatementId(const Tokens& t, int i, int32_t id) {
    return i >= 0 && i < t.Count() && t.IsStatement(i) && t.TypeId(i) == id;
}

// The statement's tokens from the one after a nested opening up to its closing bracket c.
int ScanNested(Tokens& t, int start, int closing, bool list) {
    // The list form admits commas, as in call arguments and array elements; the single form stops
    // at a comma and fails. Both allow empty contents. Since a scan stops at any closing bracket,
    // the check below is what refuses "(a]".
    int j = list ? ScanExpressionList(t, start, false, true) : ScanExpression(t, start, false, true);
    if (j < 0 || !IsBracket(t, j, closing)) return -1;
    return j + 1;
}

// "(" condition ")" from index 1, optionally with ":" and a type name before ")" (catch).
int BracketedCondition(Tokens& t, bool typed) {
    if (!IsBracket(t, 1, '(')) return -1;
    int j = ScanExpression(t, 2, true, false);
    if (j < 0 || j >= t.Count()) return -1;
    // In "catch (e:Error) {}" the scan from 2 stops at the ":" at 3, because a character token is
    // not part of an expression. Skipping ":" and the type gives 5, the ")", and the result is 6,
    // the block.
    if (typed && IsChar(t, j, ':') && IsTypeName(t, j + 1)) j += 2;
    if (!IsBracket(t, j, ')')) return -1;
    return j + 1;
}

// Requiring the last position refuses tokens that trail the body.
bool BlockIsLast(const Tokens& t, int i) { return IsBlock(t, i) && i == t.Count() - 1; }

bool CheckFunction(Tokens& t) {
    if (t.Count() < 3) return false;
    int i = 1;
    if (!IsName(t, 1)) {
        // Marks a function without a name of its own. This happens before the parameters are
        // checked, so the mark stays even if the statement is then refused.
        t.SetFunctionKindBits(0, 1);
        i = 1;
    } else {
        i = 2;
    }
    int j = ScanParameterList(t, i);
    if (j < 0) return false;
    if (IsChar(t, j, ':')) {
        if (!IsTypeName(t, j + 1)) return false;
        j += 2;
    }
    // Nothing follows the signature, so this is a declaration without a body and its statement id
    // is changed to say so. For "function f()" the list starts at 2 and ends at 4, which equals
    // Count().
    if (j == t.Count()) {
        t.SetStatementId(0, kStatementFunctionDeclaration);
        return true;
    }
    return BlockIsLast(t, j);
}

// Class and interface declarations; reports their own messages.
bool CheckClass(Tokens& t, CScriptContext* context, bool& reported) {
    int n = t.Count();
    // The two accepted lengths are keyword, name, block, and keyword, name, link, base, block. The
    // fixed indices below depend on this test.
    if (n != 3 && n != 5) return false;
    if (!IsName(t, 1)) {
        // Set so that CheckStatementSyntax does not add its general "Syntax error" to the specific
        // message.
        reported = true;
        return ReportUnitError(context, "'%s' cannot be used as a class name", t.Text(1).c_str());
    }
    if (n == 3) return IsBlock(t, 2);
    bool link =
        IsChar(t, 2, ':') || (!t.IsStatement(2) && (t.TypeId(2) == kTokenExtends || t.TypeId(2) == kTokenImplements));
    if (!link) return false;
    if (!IsTypeName(t, 3)) {
        reported = true;
        return ReportUnitError(context, "'%s' cannot be used as a base class", t.Text(3).c_str());
    }
    return IsBlock(t, 4);
}

// Expects at least one token, since token 0 is read unconditionally. Scanner results are compared
// with n to make sure the whole statement was consumed, not just a valid beginning.
bool CheckStatement(Tokens& t, CScriptContext* context, bool& reported) {
    int n = t.Count();
    if (!t.IsStatement(0)) {
        int32_t type = t.TypeId(0);
        if (type == kTypeBlock || type == kTypeMeta) return n == 1;
        return ScanExpressionList(t, 0, true, false) == n;
    }
    int32_t id = t.TypeId(0);
    // Most statement kinds must carry no scope bits. Function, class and interface statements do
    // not test this.
    bool bare = t.ScopeBits(0) == 0;
    switch (id) {
        case kStatementBreak: case kStatementContinue: case kStatementEnd: case 125:
            return bare && n == 1;
        case kStatementElse: case kStatementTry: case kStatementFinally:
            return bare && n == 2 && IsBlock(t, 1);
        case kStatementReturn:
            return bare && (n == 1 || ScanExpression(t, 1, true, false) == n);
        case kStatementDelete:
            // The n > 1 test is needed because a scan starting at the end returns n, even with
            // mustNotBeEmpty set, and a lone keyword would then pass.
            return bare && n > 1 && ScanExpression(t, 1, true, false) == n;
        case kStatementIf: case kStatementWhile: case kStatementSwitch: case kStatementWith:
        case kStatementCatch: {
            if (!bare) return false;
            int j = BracketedCondition(t, id == kStatementCatch);
            return j > 0 && BlockIsLast(t, j);
        }
        // All three header parts may be empty. In "for (;;) {}" the scans start and stop at 2, 3
        // and 4, and the block is at 5. The first and last parts are lists and admit commas; the
        // middle one is a single expression.
        case kStatementFor: {
            if (!bare || !IsBracket(t, 1, '(')) return false;
            int j = ScanExpressionList(t, 2, false, false);
            if (!IsChar(t, j, ';')) return false;
            j = ScanExpression(t, j + 1, false, false);
            if (!IsChar(t, j, ';')) return false;
            j = ScanExpressionList(t, j + 1, false, false);
            if (!IsBracket(t, j, ')')) return false;
            return BlockIsLast(t, j + 1);
        }
        case kStatementForIn: case kStatementForEach: {
            if (!bare || !IsBracket(t, 1, '(')) return false;
            int j = ScanExpression(t, 2, true, false);
            // The "in" word is a statement token, which ends an expression scan, so j lands on it.
            if (!IsStatementId(t, j, kStatementIn)) return false;
            j = ScanExpression(t, j + 1, true, false);
            if (!IsBracket(t, j, ')')) return false;
            return BlockIsLast(t, j + 1);
        }
        case kStatementCase: {
            if (!bare) return false;
            int j = ScanExpression(t, 1, true, false);
            // The ":" has to be the last token. A conditional consumes its own ":" first, so in
            // "case a ? b : c :" the scan stops at the final one, index 6 of 7 tokens.
            return j == n - 1 && IsChar(t, j, ':');
        }
        case kStatementDefault:
            return bare && n == 2 && IsChar(t, 1, ':');
        case kStatementFunction:
            return CheckFunction(t);
        case kStatementClass: case kStatementInterface:
            return CheckClass(t, context, reported);
        case kStatementPackage: {
            if (!bare) return false;
            int j = n > 2 ? SkipNameChain(t, 1) : 1;
            return IsBlock(t, j);
        }
        case kStatementImport:
            // Without n > 1 a lone keyword would pass, since SkipNameChain returns its start index
            // when it finds no name.
            return bare && n > 1 && SkipNameChain(t, 1) == n;
        default:
            return false;
    }
}

}  // namespace

namespace {

// Kept apart from -1 so that ScanExpression can tell "not mine, try something else" from
// "malformed, give up".
constexpr int kNotStructured = -2;

// A structured token at i (an opening bracket, call, filter, conditional, function literal, object
// or array literal): the index after what it opens, -1 when that is malformed, kNotStructured for
// any other token.
int ScanStructured(Tokens& t, int i) {
    int32_t type = t.TypeId(i);
    if (t.IsStatement(i)) {
        if (type != kStatementFunction) return kNotStructured;
        // A function value may carry a name of its own before its parameters.
        int open = IsName(t, i + 1) ? i + 2 : i + 1;
        if (!IsBracket(t, open, '(')) return -1;
        int j = ScanParameterList(t, open);
        if (j < 0) return -1;
        if (IsChar(t, j, ':')) {
            if (!IsTypeName(t, j + 1)) return -1;
            j += 2;
        }
        // Unlike a function statement, a function value must have a body. The kind bits are
        // written only after its whole shape has been accepted.
        if (!IsBlock(t, j)) return -1;
        t.SetFunctionKindBits(i, 1);
        return j + 1;
    }
    switch (type) {
        case kTokenBracket: {
            int c = t.Character(i);
            if (c == '(' || c == '[') return ScanNested(t, i + 1, c == '(' ? ')' : ']', false);
            return kNotStructured;
        }
        // The token itself stands for the opening bracket, so its contents begin at i + 1. The
        // object and array literal tokens work the same way.
        case kTokenCallBracket: return ScanNested(t, i + 1, ')', true);
        case kTokenFilter: return ScanNested(t, i + 1, ')', false);
        // The first scan stops at the ":" that separates the branches. The second takes everything
        // up to the next stop, so a conditional in the else branch nests inside it: "a ? b : c ? d
        // : e" uses two levels beyond the statement's own.
        case kTokenConditional: {
            int j = ScanExpression(t, i + 1, true, false);
            if (j < 0 || !IsChar(t, j, ':')) return -1;
            return ScanExpression(t, j + 1, true, false);
        }
        case kTokenObjectLiteral: return ScanObjectLiteral(t, i + 1);
        case kTokenArrayLiteral: return ScanNested(t, i + 1, ']', true);
        default: return kNotStructured;
    }
}

}  // namespace

namespace {

// Walks forward until a token that cannot belong to the expression and returns its index, leaving
// the caller to judge whether that token fits. Only the token kinds and the nesting are checked,
// not the order of operators and operands.
int ScanExpression(Tokens& t, int start, bool mustNotBeEmpty, bool mustEndAtBracket) {
    DepthGuard guard;
    if (!guard.ok) return -1;
    int n = t.Count();
    int i = start;
    bool scanned = false;
    while (i < n) {
        if (IsPlainExpressionType(t, i)) {
            ++i;
            scanned = true;
            continue;
        }
        int next = ScanStructured(t, i);
        if (next == -1) return -1;
        if (next >= 0) {
            i = next;
            scanned = true;
            continue;
        }
        if (!t.IsStatement(i) && t.TypeId(i) == kTokenBracket) {
            int c = t.Character(i);
            // A closing bracket belongs to whoever opened it, so it is returned unconsumed and
            // without the two flag checks below.
            if (c == ')' || c == ']' || c == '{' || c == '}') return i;
            ++i;
            continue;
        }
        // Reached at separators such as a comma, ":" or ";", and at statement words. Running out
        // of tokens skips these checks and returns n, which ScanNested then refuses because no
        // bracket is there.
        if (mustEndAtBracket) return -1;
        if (mustNotBeEmpty && !scanned) return -1;
        return i;
    }
    return n;
}

int ScanExpressionList(Tokens& t, int start, bool mustNotBeEmpty, bool mustEndAtBracket) {
    int n = t.Count();
    int i = start;
    bool scanned = false;
    for (;;) {
        // Each element is scanned with mustNotBeEmpty off, so a list may have empty elements;
        // scanned records whether at least one had content. For "a, b" the scans return 1 and then
        // 3, the token count.
        int j = ScanExpression(t, i, false, false);
        if (j < 0) return -1;
        if (j > i) scanned = true;
        if (j < n && IsComma(t, j)) {
            i = j + 1;
            continue;
        }
        if (j < n && (IsBracket(t, j, ')') || IsBracket(t, j, ']'))) return j;
        // Also covers j == n, so a list that must be closed fails when the tokens run out.
        if (mustEndAtBracket) return -1;
        if (mustNotBeEmpty && !scanned) return -1;
        return j;
    }
}

int ScanObjectLiteral(Tokens& t, int start) {
    // Only through ScanExpression, whose guard counts the literal's level.
    int i = start;
    if (IsBracket(t, i, '}')) return i + 1;
    for (;;) {
        // A name is required after each comma too, so a trailing comma is refused. In "{a:1, b:2}"
        // with the literal token at 0, the fields start at 1 and 5, the "}" is at 8 and the result
        // is 9.
        if (!IsName(t, i)) return -1;
        if (!IsChar(t, i + 1, ':') && !IsAssignment(t, i + 1)) return -1;
        int j = ScanExpression(t, i + 2, true, false);
        if (j < 0) return -1;
        if (IsComma(t, j)) {
            i = j + 1;
            continue;
        }
        if (IsBracket(t, j, '}')) return j + 1;
        return -1;
    }
}

int ScanParameterList(Tokens& t, int start) {
    if (!IsBracket(t, start, '(')) return -1;
    int i = start + 1;
    if (IsBracket(t, i, ')')) return i + 1;
    for (;;) {
        if (i < t.Count() && !t.IsStatement(i) && t.TypeId(i) == kTokenRest) ++i;
        // Tried before the "Type name" form, because a plain name also counts as a type name. The
        // bare name comes last, being the beginning of the other two forms.
        if (IsName(t, i) && IsChar(t, i + 1, ':')) {
            if (!IsTypeName(t, i + 2)) return -1;
            i += 3;
        } else if (IsTypeName(t, i) && IsName(t, i + 1)) {
            i += 2;
        } else if (IsName(t, i)) {
            ++i;
        } else {
            return -1;
        }
        if (IsAssignment(t, i)) {
            // A default value is exactly one literal token. The next token must be a comma or ")",
            // so "a = 1 + 2" is refused.
            if (i + 1 >= t.Count() || t.IsStatement(i + 1) || !IsLiteralType(t.TypeId(i + 1))) return -1;
            i += 2;
        }
        if (IsComma(t, i)) {
            ++i;
            continue;
        }
        if (IsBracket(t, i, ')')) return i + 1;
        return -1;
    }
}

// Does not fail: it returns start itself when no token of a name chain is there, so callers have
// to check the position they get back.
int SkipNameChain(Tokens& t, int start) {
    int i = start;
    while (i < t.Count() && !t.IsStatement(i) &&
           (t.TypeId(i) == kTokenName || t.TypeId(i) == kTokenMember || t.TypeId(i) == kTokenAllChildren))
        ++i;
    return i;
}

}  // namespace

bool CheckStatementSyntax(StatementTokenView& view, CScriptContext* context) {
    // Leaves before CheckStatement, which reads token 0.
    if (view.Count() == 0) return true;
    // Every statement starts with the full nesting allowance.
    g_depth = 0;
    bool reported = false;
    Tokens tokens(view);
    if (CheckStatement(tokens, context, reported)) return true;
    if (!reported) ScriptError("Syntax error", context);
    return false;
}

// Overload for callers that hold only a view. It passes a Tokens object on, which selects the
// internal scanner; passing view would call this function again. Each call reads the facts of all
// tokens afresh, and function values met on the way still get their kind bits written to the view.
int ScanExpression(StatementTokenView& view, int start, bool mustNotBeEmpty, bool mustEndAtBracket) {
    Tokens tokens(view);
    return ScanExpression(tokens, start, mustNotBeEmpty, mustEndAtBracket);
}

int ScanExpressionList(StatementTokenView& view, int start, bool mustNotBeEmpty, bool mustEndAtBracket) {
    Tokens tokens(view);
    return ScanExpressionList(tokens, start, mustNotBeEmpty, mustEndAtBracket);
}

int ScanObjectLiteral(StatementTokenView& view, int start) {
    Tokens tokens(view);
    return ScanObjectLiteral(tokens, start);
}

int ScanParameterList(StatementTokenView& view, int start) {
    Tokens tokens(view);
    return ScanParameterList(tokens, start);
}

int SkipNameChain(StatementTokenView& view, int start) {
    Tokens tokens(view);
    return SkipNameChain(tokens, start);
}

// Collects the values that Tokens caches. Any further field that Tokens is to serve must be filled
// here, since both its constructor and its setters refresh entries through this call.
void StatementTokenView::ReadFacts(int i, StatementTokenFacts& facts) const {
    facts.typeId = TypeId(i);
    facts.character = Character(i);
    facts.scopeBits = ScopeBits(i);
    facts.statement = IsStatement(i);
}
