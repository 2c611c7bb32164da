/*
 * Breaks the text of one script statement into a flat vector of tokens in a single pass from left
 * to right. ScanStatement builds a Scanner whose Run loop looks at the next byte and hands over to
 * a reader for numbers, words, punctuation, marked text or block markers. A reader that succeeds
 * moves the shared position behind what it took and usually appends tokens. The meaning of a word
 * or sign depends on the tokens already appended and on marks left by earlier words, so the order
 * of the tests inside the readers is part of the grammar. The free functions further down read
 * terms, numbers and quoted text into buffers supplied by the caller, or work on whole texts, such
 * as removing marked runs or finding the end of an XML literal.
 */
#include "script/script_lexer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/markup.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "core/text_string.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/keyword_tables.h"
#include "script/script_report.h"

namespace {

// The readers that fill a buffer take no size argument, so a buffer passed to them must hold at
// least this many bytes, terminator included.
constexpr int kReadBufferSize = 1024;

// The lexer tests every byte of a statement, most of them more than once: one table read each. The
// tests take a byte value (0 to 255) or -1; anything else is in no class.
struct LexerCharTable {
    // A character may be in several classes: a letter is kLetter and kTerm, a digit kDigit and
    // kTerm.
    enum : uint8_t { kLetter = 1, kDigit = 2, kTerm = 4, kBlank = 8 };
    // Shifted by one so that -1 has a slot of its own, which stays 0 and so belongs to no class.
    uint8_t bits[257] = {};  // index c + 1
    constexpr LexerCharTable() {
        for (int c = 'a'; c <= 'z'; ++c) bits[c + 1] |= kLetter | kTerm;
        for (int c = 'A'; c <= 'Z'; ++c) bits[c + 1] |= kLetter | kTerm;
        for (int c = '0'; c <= '9'; ++c) bits[c + 1] |= kDigit | kTerm;
        // The underscore is a term character but not a letter. Code that lets a word start with it
        // has to test for it beside IsLetter.
        bits['_' + 1] |= kTerm;
        bits[' ' + 1] |= kBlank;
        bits['\t' + 1] |= kBlank;
    }
    bool Is(int c, uint8_t bit) const {
        // The unsigned cast folds both range checks into one: -2 becomes a huge number and 256
        // becomes 257, and both fail the comparison before the table is read.
        return static_cast<unsigned>(c + 1) < 257u && (bits[static_cast<unsigned>(c + 1)] & bit) != 0;
    }
};
constexpr LexerCharTable kLexerChars;

bool IsLetter(int c) { return kLexerChars.Is(c, LexerCharTable::kLetter); }
bool IsDigit(int c) { return kLexerChars.Is(c, LexerCharTable::kDigit); }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsTermChar(int c) { return kLexerChars.Is(c, LexerCharTable::kTerm); }
bool IsBlankOrTab(int c) { return kLexerChars.Is(c, LexerCharTable::kBlank); }
// Control bytes, the blank and bytes from 127 up are not punctuation. Run relies on this to tell
// the marker bytes 2 and 6 from signs.
bool IsPunctuation(int c) { return c > 32 && c < 127 && !IsTermChar(c); }

int SkipBlanks(const char* text, int p) {
    while (IsBlankOrTab(static_cast<unsigned char>(text[p]))) ++p;
    return p;
}

// Value of the hexadecimal digits at the start of the text, 32 bits kept.
uint32_t HexValue(const char* text) {
    uint32_t value = 0;
    for (; IsHexDigit(static_cast<unsigned char>(*text)); ++text) {
        int c = static_cast<unsigned char>(*text);
        // Setting bit 0x20 turns a capital into its small letter, so "F" and "f" both give 102 -
        // 97 + 10 = 15.
        int digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        // Unsigned arithmetic drops the high bits, so of more than eight digits the last eight
        // count.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Returns the index in text of the closing quote, or of the final zero when the quote is missing.
// Escapes make this differ from the length stored: for a\"b" the result is 4 while the buffer
// holds the three characters a"b.
int ReadQuoted(char* buffer, const char* text, char quote, CScriptContext* context) {
    (void)context;
    int length = 0;
    bool tooLong = false;
    int i = 0;
    for (;; ++i) {
        char c = text[i];
        // The missing quote is reported, but what was read is still delivered. Callers must look
        // at the byte at the returned index before stepping over it, as it may be the terminator.
        if (c == 0) {
            ReportError(quote == '\'' ? "' missing" : "\" missing");
            break;
        }
        if (c == quote) break;
        // A backslash before any other character is kept as it is, and that character is then read
        // normally. A backslash at the very end does not skip the terminator, because the index
        // moves on only for a recognised escape.
        if (c == '\\') {
            char next = text[i + 1];
            if (next == '"' || next == '\'' || next == '\\') {
                c = next;
                ++i;
            } else if (next == 't') {
                c = '\t';
                ++i;
            } else if (next == 'n') {
                c = '\n';
                ++i;
            } else if (next == 'r') {
                c = '\r';
                ++i;
            }
        }
        // Reading goes on after the buffer is full, so that the returned index still finds the
        // closing quote. The flag keeps the report to one per string.
        if (length >= kReadBufferSize - 2) {
            if (!tooLong) ReportError("String too long to read");
            tooLong = true;
            continue;
        }
        buffer[length++] = c;
    }
    buffer[length] = 0;
    return i;
}

// Holds the state of one statement's scan. The token vector is both the output and the context:
// the helpers look back at it to decide what a sign means.
class Scanner {
public:
    Scanner(const char* text, std::vector<LexToken>& tokens, int32_t exportMode, CScriptContext* context,
            TakeBlockFn takeBlock, void* blockOwner)
        : s_(text), tokens_(tokens), exportMode_(exportMode), context_(context), takeBlock_(takeBlock),
          blockOwner_(blockOwner) {}

    bool Run();

private:
    const char* s_;
    std::vector<LexToken>& tokens_;
    int32_t exportMode_;
    CScriptContext* context_;
    TakeBlockFn takeBlock_;
    void* blockOwner_;
    int p_ = 0;
    // Scope bits gathered from specifier words. The next statement or declaration takes them and
    // sets this back to 0; bits still here at the end of the text are an error.
    int32_t scope_ = 0;
    // Set from a function's heading on. While it is set, a word before "(" is not looked up as a
    // call and "(" opens a parameter list instead of a call.
    bool functionMark_ = false;
    // Set by "for"; makes a later "in" part of the loop head instead of an operator.
    bool forMark_ = false;
    // Set by "import"; from then on each word becomes a plain name, even one that is a keyword
    // elsewhere.
    bool importMark_ = false;
    // Set when a function was declared with its return type in front. TakeBlockMarker then moves
    // that type behind the parameters.
    bool typedFunctionMark_ = false;
    char buffer_[kReadBufferSize];
    char word_[kReadBufferSize];  // the word ScanWord looks at, which the other readers leave alone

    // The cast keeps bytes above 127 positive, which the comparison with 0xA0 in Run needs.
    // Nothing checks the offset, so a caller looks further ahead only after the nearer bytes have
    // proved not to be the terminator.
    int At(int offset = 0) const { return static_cast<unsigned char>(s_[p_ + offset]); }
    // The pointer goes stale with the next appended token, since the vector may move its storage.
    const LexToken* Previous() const { return tokens_.empty() ? nullptr : &tokens_.back(); }

    // A word followed by ":" right after an object literal's "{" or after a "," at its own level is
    // one of its keys: any word may name a property there ({parent: 1, default: 2}).
    bool AtObjectLiteralKey() const {
        int colon = 0;
        while (At(colon) == ' ' || At(colon) == '\t') ++colon;
        // A double colon is not a key's colon.
        if (At(colon) != ':' || At(colon + 1) == ':' || tokens_.empty()) return false;
        const LexToken& prev = tokens_.back();
        if (prev.IsExpression(kTokenObjectLiteral)) return true;
        if (!prev.IsExpression(kTokenComma)) return false;
        // Walks back from the token before the comma to the bracket that encloses it. In {a: [1,
        // 2], b: 3} at b, the "]" raises depth to 1, the array's "[" lowers it to 0, and the
        // object literal's "{" is then met at depth 0, so b is a key. In f(a, b the call bracket
        // is met first and the answer is false.
        int32_t depth = 0;
        for (size_t i = tokens_.size() - 1; i-- > 0;) {
            const LexToken& t = tokens_[i];
            if (t.what != LexTokenClass::Expression) continue;
            if (t.kind == kTokenBracket && (t.character == ')' || t.character == ']' || t.character == '}')) {
                ++depth;
            } else if (t.kind == kTokenObjectLiteral || t.kind == kTokenArrayLiteral || t.kind == kTokenCallBracket ||
                       (t.kind == kTokenBracket && (t.character == '(' || t.character == '[' || t.character == '{'))) {
                if (depth-- == 0) return t.kind == kTokenObjectLiteral;
            }
        }
        return false;
    }

    // The reference is valid until the next token is added; finish filling the token before that.
    LexToken& Add(LexTokenClass what) {
        tokens_.emplace_back();
        tokens_.back().what = what;
        return tokens_.back();
    }
    LexToken& AddExpression(int32_t kind, int32_t character = -1, std::string_view name = {}) {
        LexToken& token = Add(LexTokenClass::Expression);
        token.kind = kind;
        token.character = character;
        token.name.assign(name);
        return token;
    }
    // Operator tokens reuse the general fields: character carries the precedence and value the
    // number of operands.
    void AddOperator(int32_t id, int32_t precedence, int32_t operands) {
        LexToken& token = Add(LexTokenClass::Operator);
        token.kind = id;
        token.character = precedence;
        token.value = operands;
    }
    LexToken& AddStatement(int32_t id, std::string_view word) {
        LexToken& token = Add(LexTokenClass::Statement);
        token.kind = id;
        token.name.assign(word);
        // The statement takes over the specifiers read before it, as in "private static function",
        // and clearing them keeps them from a later declaration.
        token.scopeBits = scope_;
        scope_ = 0;
        return token;
    }

    // A "{", "[" or "<" here opens a literal: after "=", a token that opens an operand list, an array
    // literal's "[", a conditional's "?" or a ":" (an object literal's value, a conditional's else part).
    bool AllowsLiteral() const {
        const LexToken* prev = Previous();
        // With nothing before it, a "{" at the start of a statement is an ordinary bracket and not
        // an object literal.
        if (!prev) return false;
        if (prev->what == LexTokenClass::Operator) return prev->kind == 40;
        if (prev->what == LexTokenClass::Statement) return true;
        return prev->IsExpression(kTokenBracket, '(') || prev->IsExpression(kTokenComma) ||
               prev->IsExpression(kTokenCallBracket) || prev->IsExpression(kTokenArrayLiteral) ||
               prev->IsExpression(kTokenConditional) || prev->IsExpression(kTokenChar, ':');
    }
    // A "-" here belongs to a negative number literal.
    bool ExpectsOperand() const {
        const LexToken* prev = Previous();
        if (!prev) return true;
        if (prev->what == LexTokenClass::Operator || prev->what == LexTokenClass::Statement) return true;
        if (prev->what != LexTokenClass::Expression) return false;
        return prev->IsExpression(kTokenBracket, '(') || prev->IsExpression(kTokenBracket, '[') ||
               prev->kind == kTokenComma || prev->kind == kTokenChar || prev->kind == kTokenObjectLiteral ||
               prev->kind == kTokenArrayLiteral || prev->kind == kTokenCallBracket;
    }
    // Decides whether a following "(" becomes a call bracket. A bare name is not in the list
    // because ScanCall has already given a word before "(" a call kind.
    bool PreviousIsCallable() const {
        const LexToken* prev = Previous();
        if (!prev || prev->what != LexTokenClass::Expression) return false;
        switch (prev->kind) {
            case kTokenMember: case kTokenMethodCall: case kTokenFunctionCall: case kTokenBuiltinCall:
            case kTokenSuperMethod: case kTokenSuperConstructor: case kTokenSuperMember: case kTokenNew:
            case kTokenNewPath: case kTokenClassName:
                return true;
            case kTokenBracket:
                // An item of an array or object called as a function: fs[1](2).
                return prev->character == ']';
            default:
                return false;
        }
    }
    bool IsTypeNameToken(const LexToken& token) const {
        // Operator 3 is the id that ScanPunctuation gives the "*" standing as a type, so "*"
        // counts as a type name here.
        if (token.what == LexTokenClass::Operator) return token.kind == 3;
        return token.what == LexTokenClass::Expression && (token.kind == kTokenName || token.kind == kTokenClassName);
    }

    std::string ReadWord() { return std::string(ReadWordInto(buffer_)); }
    // The word at the position read into the buffer (terminated there), as a view of it.
    std::string_view ReadWordInto(char* into) {
        // ReadTerm returns the full length of the term even when it stored less. The position thus
        // passes the whole term, while the view is limited to the bytes the buffer holds.
        int n = ReadTerm(into, s_ + p_, context_);
        p_ += n;
        return std::string_view(into, static_cast<size_t>(n < kReadBufferSize - 1 ? n : kReadBufferSize - 1));
    }

    bool ReadNumber();
    bool ScanWord();
    bool ScanStatementWord(int32_t statementId, std::string_view word);
    bool ScanNew();
    bool ScanWordOperator(const ScriptOperatorRow& op, std::string_view word);
    bool ScanSuper(std::string_view word);
    bool ScanCall(std::string_view word);
    bool ScanClassName(std::string_view word);
    bool ScanPunctuation();
    bool ReadDeclarations(const std::string& typeName, bool first, const std::string& firstName);
    bool ElementCall(const char* functionName, int32_t kind);
    bool TakeBlockMarker();
};

// The value of a number term of at most 15 decimal digits, optionally negative, without a point
// or an exponent: such a value is exact as a double, so it needs no general conversion.
bool SmallIntegerValue(const char* text, double& value) {
    // Fifteen digits stay below 2 to the power 53, the limit up to which a double holds every
    // integer. "-12" gives -12; "1.5" stops at the point and answers false with value untouched.
    bool negative = *text == '-';
    if (negative) ++text;
    uint64_t n = 0;
    int digits = 0;
    for (; IsDigit(static_cast<unsigned char>(*text)); ++text) {
        if (++digits > 15) return false;
        n = n * 10 + static_cast<uint64_t>(*text - '0');
    }
    if (*text || digits == 0) return false;
    value = negative ? -static_cast<double>(n) : static_cast<double>(n);
    return true;
}

bool Scanner::ReadNumber() {
    int n = ReadNumberTerm(buffer_, s_ + p_, context_);
    if (n < 0) return false;
    p_ += n;
    LexToken& token = Add(LexTokenClass::Number);
    // The fast path is tried first; terms with a point, an exponent or more than 15 digits go
    // through the general conversion.
    if (!SmallIntegerValue(buffer_, token.number)) token.number = TextToReal(buffer_);
    return true;
}

// Takes a marker running from byte 6 to byte 7, at most ten bytes with both ends, and trades it
// for the compiled block it stands for. The position moves only after the block was obtained.
bool Scanner::TakeBlockMarker() {
    int start = p_;
    int end = p_ + 1;
    while (s_[end] && s_[end] != 7 && end - start < 9) ++end;
    if (s_[end] != 7) return ScriptError("Character syntax error", context_);
    std::string marker(s_ + start, static_cast<size_t>(end - start + 1));
    void* block = takeBlock_ ? takeBlock_(blockOwner_, marker) : nullptr;
    // A marker that no compiled block stands behind came from the user's text, not from the splitter.
    if (!block) return ScriptError("Character syntax error", context_);
    p_ = end + 1;
    // Rearranges a function with a leading return type: the tokens of "int f(a)" become those of
    // "f(a): int", so the type stands where a function written with ":" has it. The type token is
    // copied before the erase, which shifts all the others.
    if (typedFunctionMark_ && !tokens_.empty()) {
        LexToken returnType = tokens_.front();
        tokens_.erase(tokens_.begin());
        AddExpression(kTokenChar, ':');
        tokens_.push_back(returnType);
        typedFunctionMark_ = false;
    }
    LexToken& token = Add(LexTokenClass::Block);
    token.block = block;
    // After the body of a function written as a value (not first in the statement) the statement goes
    // on with ordinary calls.
    const LexToken& first = tokens_.front();
    if (functionMark_ && !(first.what == LexTokenClass::Statement && first.kind == kStatementFunction))
        functionMark_ = false;
    return true;
}

// Reads a bracketed quoted name and adds a token carrying it. On a syntax error the position stays
// where it was.
bool Scanner::ElementCall(const char* functionName, int32_t kind) {
    int position = p_;
    if (!CheckElementCallSyntax(s_, functionName, buffer_, position, context_)) return false;
    p_ = position;
    AddExpression(kind, -1, buffer_);
    return true;
}

// Reads declared names: the one already read (first) and every further one after ",".
bool Scanner::ReadDeclarations(const std::string& typeName, bool typed, const std::string& firstName) {
    LexToken* last = nullptr;
    std::string name = firstName;
    for (;;) {
        // After "var" no name has been read yet, so the first one comes from the text as well.
        // Anything that cannot start a name ends the list, also after a trailing comma.
        if (name.empty()) {
            if (!IsLetter(At()) && At() != '_') break;
            name = ReadWord();
        }
        LexToken& token = Add(LexTokenClass::Declaration);
        token.name = name;
        token.scopeBits = scope_;
        if (typed) token.typeName = typeName;
        // Set again after each Add, so it does not point into storage the vector has given up.
        last = &token;
        name.clear();
        p_ = SkipBlanks(s_, p_);
        // Names after "var" may each carry their own type. For "*" the type name stays empty, just
        // as when no type is given.
        if (!typed && At() == ':') {
            p_ = SkipBlanks(s_, p_ + 1);
            if (At() == '*') {
                ++p_;
            } else {
                last->typeName = ReadWord();
            }
            p_ = SkipBlanks(s_, p_);
        }
        if (At() != ',') break;
        p_ = SkipBlanks(s_, p_ + 1);
    }
    if (last) {
        // The list ends at "=", so the mark can fall on the last name alone: in "var a, b = 1" it
        // is b. The second test keeps "==" from counting as an initialiser.
        if (At() == '=' && At(1) != '=') last->initialised = 1;
        // A declaration inside a statement, such as the head of a for loop, makes its last name
        // local, whatever specifiers preceded it.
        if (tokens_.front().what == LexTokenClass::Statement) last->scopeBits = kScopeLocal;
    }
    // The names have taken the bits; left standing, they would make Run report a bad scope
    // specifier.
    scope_ = 0;
    return true;
}

bool Scanner::ScanWord() {
    // Read into a buffer of its own and compared as a view (the lengths decide most comparisons
    // without reading the bytes); w is the same word terminated.
    const std::string_view v = ReadWordInto(word_);
    const std::string_view word = v;
    const char* w = word_;
    // Skipping blanks here lets the tests below see the next sign at once, so "f (1)" is a call
    // just as "f(1)" is.
    p_ = SkipBlanks(s_, p_);

    // Has to come before every keyword test, or a key such as "default" would start a statement.
    if (importMark_ || AtObjectLiteralKey()) {
        AddExpression(kTokenName, -1, word);
        return true;
    }
    // One check tells which keyword tables could hold the word, and the lookups below run only
    // where their bit is set.
    const uint32_t tables = KeywordTablesFor(w, v.size());
    int32_t statementId = (tables & kWordMayBeStatement) ? StatementKeywordId(w) : -1;
    if (statementId >= 0) return ScanStatementWord(statementId, word);
    if (v == "root" || v == "_root") {
        AddExpression(kTokenRoot, -1, "root");
        return true;
    }
    if (v == "var") return ReadDeclarations(std::string(), false, std::string());
    if (v == "new") return ScanNew();
    if (tables & kWordMayBeOperator)
        if (const ScriptOperatorRow* op = FindWordOperator(w)) return ScanWordOperator(*op, v);
    if (v == "this") {
        AddExpression(kTokenThis, -1, word);
        return true;
    }
    if (v == "parent" || v == "_parent") {
        AddExpression(kTokenParent, -1, "parent");
        return true;
    }
    if (v == "Application") {
        AddExpression(kTokenApplication, -1, word);
        return true;
    }
    // When neither a bracket nor a member follows, ScanSuper leaves the position alone and the
    // word goes on through the tests below.
    if ((v == "super" || v == "base") && ScanSuper(word)) return true;
    if (v == "element" && At() == '(') return ElementCall("element", kTokenElement);
    if ((v == "_elements" || v == "_poll_objects") && (exportMode_ & kExportFlash9Abc)) {
        AddExpression(kTokenGlobalName, -1, word);
        return true;
    }
    if (v == "link" && At() == '(') return ElementCall("link", kTokenLink);
    if (const ScriptConstantRow* constant = (tables & kWordMayBeConstant) ? FindScriptConstant(w) : nullptr) {
        LexToken& token = Add(LexTokenClass::Constant);
        token.name = constant->name;
        return true;
    }
    // Stands before the class name test, so a class name before "(" is read as a call. Inside a
    // function heading the word passes on and can end as a plain name.
    if (At() == '(' && !functionMark_) return ScanCall(word);
    if (IsScriptClassName(w, exportMode_)) return ScanClassName(word);
    if (v == "extends") {
        AddExpression(kTokenExtends, -1, word);
        return true;
    }
    if (v == "implements") {
        AddExpression(kTokenImplements, -1, word);
        return true;
    }
    if (v == "playSound" && At() == '(') return ElementCall("playSound", kTokenPlaySound);
    // A specifier yields no token. Its bit waits in scope_, and several of them add up.
    int32_t bit = (tables & kWordMayBeScope) ? ScopeSpecifierBit(w) : -1;
    if (bit >= 0) {
        scope_ |= bit;
        return true;
    }
    // A class name followed by a word is a typed declaration: "Number x, y" drops the token for
    // Number and declares x and y with that type. The name is copied before the pop destroys its
    // token. In a function heading this does not apply.
    const LexToken* prev = Previous();
    if (prev && prev->IsExpression(kTokenClassName) && !functionMark_) {
        std::string typeName = prev->name;
        tokens_.pop_back();
        return ReadDeclarations(typeName, true, std::string(word));
    }
    AddExpression(kTokenName, -1, word);
    return true;
}

// A statement word; "function get" and "function set" mark accessors, "for each" is a foreach.
bool Scanner::ScanStatementWord(int32_t statementId, std::string_view word) {
    // The reference stays good throughout, because ReadWord adds no tokens.
    LexToken& token = AddStatement(statementId, word);
    if (statementId == kStatementFunction) {
        functionMark_ = true;
        if (IsLetter(At())) {
            // The next word is read on trial and given back unless it is exactly "get" or "set":
            // "function getName" reads "getName", matches neither and returns to the start of the
            // name.
            int save = p_;
            std::string next = ReadWord();
            if (next == "get") {
                token.value = 4;
                p_ = SkipBlanks(s_, p_);
            } else if (next == "set") {
                token.value = 8;
                p_ = SkipBlanks(s_, p_);
            } else {
                p_ = save;
            }
        }
    } else if (statementId == kStatementFor || statementId == kStatementForEach) {
        // Set for both loop forms, so that "in" is recognised after "for each" as well.
        forMark_ = true;
        if (statementId == kStatementFor && IsLetter(At())) {
            int save = p_;
            if (ReadWord() == "each") {
                token.kind = kStatementForEach;
                p_ = SkipBlanks(s_, p_);
            } else {
                p_ = save;
            }
        }
    } else if (statementId == kStatementImport) {
        importMark_ = true;
    }
    return true;
}

// "new" and the class after it, with the parts of a dotted class path.
bool Scanner::ScanNew() {
    std::string className = ReadWord();
    std::vector<std::string> parts;
    if (At() == '.') {
        std::string whole = className;
        parts.push_back(className);
        // A dot that no letter or underscore follows ends the path and is left for the next
        // reader.
        while (At() == '.' && (IsLetter(At(1)) || At(1) == '_')) {
            ++p_;
            std::string part = ReadWord();
            whole += '.';
            whole += part;
            parts.push_back(part);
        }
        LexToken& token = AddExpression(kTokenNewPath, -1, whole);
        // With this export flag a bare Matrix is treated as the path flash.geom.Matrix: the parts
        // hold the path, while the token's name is "Object".
        token.nameParts = parts;
    } else if ((exportMode_ & kExportFlash8) && className == "Matrix") {
        LexToken& token = AddExpression(kTokenNewPath, -1, "Object");
        token.nameParts = {"flash", "geom", "Matrix"};
    } else {
        AddExpression(kTokenNew, -1, className);
    }
    p_ = SkipBlanks(s_, p_);
    return true;
}

// A word operator; "in" in the head of a for loop makes it a for-in loop.
bool Scanner::ScanWordOperator(const ScriptOperatorRow& op, std::string_view word) {
    if (forMark_ && word == "in") {
        AddStatement(kStatementIn, "in");
        // Taken after AddStatement, since appending may move the tokens. A statement already
        // marked as a foreach keeps its kind; a plain "for" is the one that changes.
        LexToken& first = tokens_.front();
        if (first.what == LexTokenClass::Statement && first.kind == kStatementFor) first.kind = kStatementForIn;
    } else {
        AddOperator(op.id, 9, op.operands);
    }
    return true;
}

// "super" or "base" before "(" or a member; false when neither follows.
bool Scanner::ScanSuper(std::string_view word) {
    // The bracket is not consumed. PreviousIsCallable accepts this token, so the "(" becomes a
    // call bracket on the next round.
    if (At() == '(') {
        AddExpression(kTokenSuperConstructor, -1, word);
        return true;
    }
    // Here the position does move, past the dot and the member. What follows then separates a
    // method call from a plain member.
    if (At() == '.' && IsLetter(At(1))) {
        ++p_;
        std::string member = ReadWord();
        p_ = SkipBlanks(s_, p_);
        AddExpression(At() == '(' ? kTokenSuperMethod : kTokenSuperMember, -1, member);
        return true;
    }
    return false;
}

// A word before "(": a built-in function, the name of a function declared without "function" (in a
// script of functions), or a call by name.
bool Scanner::ScanCall(std::string_view word) {
    // The word is ScanWord's, which stands terminated in its buffer.
    if (const ScriptBuiltinRow* builtin = FindBuiltinFunction(word.data())) {
        // The function's id travels in the character field and its parameter count in value.
        AddExpression(kTokenBuiltinCall, builtin->id, word).value = builtin->parameterCount;
        return true;
    }
    // Byte 6 anywhere in the statement means that a compiled body belongs to it. So "f(a)" or "int
    // f(a)" with a body declares a function, while the same words without one are a call. At most
    // a type name may stand before the word.
    bool onlyType = tokens_.size() == 1 && IsTypeNameToken(tokens_.front());
    if ((tokens_.empty() || onlyType) && strchr(s_, 6)) {
        functionMark_ = true;
        // Gives the pair of tokens that "function f" gives, a function statement and a name,
        // except that the statement token carries the function's own name as its text.
        AddStatement(kStatementFunction, word);
        AddExpression(kTokenName, -1, word);
        if (onlyType) typedFunctionMark_ = true;
        return true;
    }
    AddExpression(kTokenFunctionCall, -1, word);
    return true;
}

// A class name; int, String and Number carry the built-in function of the same name.
bool Scanner::ScanClassName(std::string_view word) {
    int32_t builtinRow = -1;
    if (word == "int") builtinRow = 2;
    else if (word == "String") builtinRow = 3;
    else if (word == "Number") builtinRow = 4;
    // The character field carries the row of the matching built-in function, or -1 when the class
    // has none.
    AddExpression(kTokenClassName, builtinRow, word);
    return true;
}

// Tests run from the specific to the general: forms of several characters and those that depend on
// the previous token come before the operator table, and a single character token is the last
// resort. Each successful path moves on by at least one byte, which Run needs to come to an end.
bool Scanner::ScanPunctuation() {
    int c = At();
    if (c == ',') {
        AddExpression(kTokenComma, ',');
        ++p_;
        return true;
    }
    if (c == '\'' && At(1)) {
        int closing = ReadSingleQuoted(buffer_, s_ + p_ + 1, context_);
        // Steps over the opening quote, the text and the closing quote, the last only if it
        // exists. For 'ab' closing is 2 and the position moves by 4.
        p_ += 1 + closing + (s_[p_ + 1 + closing] ? 1 : 0);
        // One character in single quotes is a number, its signed byte value: 'A' gives 65 and byte
        // 0xE9 gives -23. Double quotes give a string at any length.
        if (strlen(buffer_) == 1) {
            Add(LexTokenClass::Number).number = static_cast<int8_t>(buffer_[0]);
        } else {
            Add(LexTokenClass::String).name = buffer_;
        }
        return true;
    }
    if (c == '"') {
        int closing = ReadDoubleQuoted(buffer_, s_ + p_ + 1, context_);
        p_ += 1 + closing + (s_[p_ + 1 + closing] ? 1 : 0);
        Add(LexTokenClass::String).name = buffer_;
        return true;
    }
    if (c == '.' && (IsLetter(At(1)) || At(1) == '_')) {
        ++p_;
        std::string_view member = ReadWordInto(buffer_);
        p_ = SkipBlanks(s_, p_);
        if (member == "_parent") member = "parent";
        if (At() == '(') {
            // The position is on "(", where ElementCall expects it.
            if (member == "element") return ElementCall("child", kTokenChild);
            AddExpression(kTokenMethodCall, -1, member);
        } else {
            AddExpression(kTokenMember, -1, member);
        }
        return true;
    }
    if (c == '.' && At(1) == '@' && (IsLetter(At(2)) || At(2) == '*')) {
        p_ += 2;
        if (At() == '*') {
            ++p_;
            AddExpression(kTokenAttributeAfter, -1, "*");
        } else {
            AddExpression(kTokenAttributeAfter, -1, ReadWord());
        }
        return true;
    }
    if (c == '@' && IsLetter(At(1))) {
        ++p_;
        AddExpression(kTokenAttribute, -1, ReadWord());
        return true;
    }
    // Both characters go into the filter token, so the matching ")" arrives later as an ordinary
    // bracket.
    if (c == '.' && At(1) == '(') {
        p_ += 2;
        AddExpression(kTokenFilter);
        return true;
    }
    if (c == '.' && At(1) == '*') {
        p_ += 2;
        AddExpression(kTokenAllChildren);
        return true;
    }
    // In a function heading the test fails and the "(" becomes a plain bracket that opens the
    // parameters.
    if (c == '(' && PreviousIsCallable() && !functionMark_) {
        ++p_;
        AddExpression(kTokenCallBracket, '(');
        return true;
    }
    if (c == '{' && AllowsLiteral()) {
        ++p_;
        AddExpression(kTokenObjectLiteral);
        return true;
    }
    if (c == '[') {
        // Square brackets at the start of a statement are metadata. One token marks them, and
        // their content is skipped up to the first "]".
        if (tokens_.empty()) {
            Add(LexTokenClass::Meta);
            int close = SkipToCloseBracket(s_, p_);
            p_ = s_[close] ? close + 1 : close;
            return true;
        }
        if (AllowsLiteral()) {
            ++p_;
            AddExpression(kTokenArrayLiteral);
            return true;
        }
    }
    // Where no literal may stand, as in "a < b", the sign falls through to the operators.
    if (c == '<' && AllowsLiteral()) {
        int length = FindXmlLiteralEnd(s_ + p_, context_);
        if (length < 0) return false;
        Add(LexTokenClass::Xml).name.assign(s_ + p_, static_cast<size_t>(length));
        p_ += length;
        return true;
    }
    if (strchr("[](){}", c)) {
        ++p_;
        AddExpression(kTokenBracket, c);
        return true;
    }
    // Text between double backquotes is taken as it stands, without escapes and without the
    // buffer's length limit. If the closing pair is missing, the rest of the statement is taken.
    if (c == '`' && At(1) == '`') {
        p_ += 2;
        const char* end = strstr(s_ + p_, "``");
        size_t length = end ? static_cast<size_t>(end - (s_ + p_)) : strlen(s_ + p_);
        Add(LexTokenClass::String).name.assign(s_ + p_, length);
        p_ += static_cast<int>(length) + (end ? 2 : 0);
        return true;
    }
    // In "a:*=1" the "*" is the type and "=" begins the default value. Taking one character leaves
    // the "=" for the next round, where otherwise both could be read as one operator.
    if (c == '*' && At(1) == '=') {
        const LexToken* prev = Previous();
        if (prev && prev->IsExpression(kTokenChar, ':')) {
            ++p_;
            AddOperator(3, 0, 0);
            return true;
        }
    }
    if (c == '.' && At(1) == '.' && At(2) == '.') {
        p_ += 3;
        AddExpression(kTokenRest, 0, "...");
        return true;
    }
    // The previous token decides: in "a = -1" the sign belongs to the number, in "a-1" it follows
    // a name and is left to the operator table.
    if (c == '-' && IsDigit(At(1)) && ExpectsOperand()) return ReadNumber();
    if (const ScriptOperatorRow* row = MatchOperator(s_ + p_)) {
        p_ += static_cast<int>(row->text.size());
        AddOperator(row->id, row->precedence, row->operands);
        return true;
    }
    ++p_;
    AddExpression(c == '?' ? kTokenConditional : kTokenChar, c);
    return true;
}

bool Scanner::Run() {
    for (;;) {
        while (IsBlankOrTab(At()) || At() == 0xA0) ++p_;
        int c = At();
        if (c == 0) break;
        bool ok;
        // The value is the run of hex digits behind "0x", while the position passes the whole
        // term: "0x1Fz" gives 31 and is consumed to its end.
        if (c == '0' && (At(1) == 'x') && IsHexDigit(At(2))) {
            int n = ReadTerm(buffer_, s_ + p_, context_);
            Add(LexTokenClass::Unsigned).unsignedValue = HexValue(s_ + p_ + 2);
            p_ += n;
            ok = true;
        } else if (IsDigit(c) || (c == '.' && IsDigit(At(1)))) {
            ok = ReadNumber();
        } else if (IsLetter(c) || c == '_') {
            ok = ScanWord();
        } else if (!IsPunctuation(c)) {
            // Byte 2 opens a run of text that ends at byte 3 and becomes a string token. The
            // closing byte is stepped over only if it is there.
            if (c == 2) {
                int n = ReadCode3Text(buffer_, s_ + p_ + 1, context_);
                Add(LexTokenClass::String).name = buffer_;
                p_ += 1 + n + (s_[p_ + 1 + n] ? 1 : 0);
                ok = true;
            } else if (c == 6) {
                ok = TakeBlockMarker();
            } else {
                // Other control bytes, and bytes from 127 up apart from 0xA0 skipped above, cannot
                // start a token.
                ok = ScriptError("Character syntax error", context_);
            }
        } else {
            ok = ScanPunctuation();
        }
        if (!ok) return false;
    }
    // Specifiers that no statement or declaration took up.
    if (scope_) return ReportUnitError(context_, "Bad scope specifier '%s'", ScopeBitsText(scope_));
    return true;
}

// Reads one tag at the text ("<" first): its name (into name), leaves end behind the tag, answers
// whether the tag ended with ">" and whether it closes itself.
}  // namespace

// Tokens are appended and the vector is not cleared, so tokens already in it act as context for
// the first word. After a failure the tokens read so far remain. Without a takeBlock function a
// block marker in the text is an error. Null text succeeds and adds nothing.
bool ScanStatement(const char* text, std::vector<LexToken>& tokens, int32_t exportMode, CScriptContext* context,
                   TakeBlockFn takeBlock, void* blockOwner) {
    if (!text) return true;
    Scanner scanner(text, tokens, exportMode, context, takeBlock, blockOwner);
    return scanner.Run();
}

// Returns the length of the term in the text, which can exceed what is stored: of a term of 1500
// characters the buffer gets 1023, an error is reported and the result is 1500.
int ReadTerm(char* buffer, const char* text, CScriptContext* context) {
    // The end is found first and the term copied at once; what passes the buffer is left out.
    int i = 0;
    while (IsTermChar(static_cast<unsigned char>(text[i]))) ++i;
    int length = i;
    if (length > kReadBufferSize - 1) {
        ScriptError("Syntax error - term too long", context);
        length = kReadBufferSize - 1;
    }
    memcpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = 0;
    return i;
}

// Copies a number to the buffer and returns how many characters it took, or -1 after reporting an
// error. For "1.5e-3" the groups are 1, 5 and 3 and the result is 6.
int ReadNumberTerm(char* buffer, const char* text, CScriptContext* context) {
    int i = 0;
    int length = 0;
    // Keeps one byte free for the terminator and ends the text before reporting, so the buffer is
    // a valid string on failure too.
    auto put = [&](char c, bool fractionPoint) {
        if (length >= kReadBufferSize - 1) {
            buffer[length] = 0;
            ScriptError(fractionPoint ? "Term too long" : "Number too long to read", context);
            return false;
        }
        buffer[length++] = c;
        return true;
    };
    auto digits = [&]() {
        int count = 0;
        while (IsDigit(static_cast<unsigned char>(text[i]))) {
            if (!put(text[i], false)) return -1;
            ++i;
            ++count;
        }
        return count;
    };
    if (text[i] == '-' && !put(text[i++], false)) return -1;
    if (text[i] == '.' && !put(text[i++], false)) return -1;
    int lastGroup = digits();
    if (lastGroup < 0) return -1;
    if (lastGroup > 0 && text[i] == '.') {
        if (!put(text[i++], true)) return -1;
        lastGroup = digits();
        if (lastGroup < 0) return -1;
    }
    if (lastGroup > 0 && (text[i] == 'E' || text[i] == 'e')) {
        if (!put(text[i++], false)) return -1;
        if (text[i] == '-' && !put(text[i++], false)) return -1;
        lastGroup = digits();
        if (lastGroup < 0) return -1;
    }
    buffer[length] = 0;
    // The last group of digits read must not be empty, which rejects "1.", "2e" and "1e+5", since
    // a plus sign is not accepted in the exponent.
    if (lastGroup == 0) return ScriptError("Syntax error - unreadable number", context), -1;
    return i;
}

int ReadSingleQuoted(char* buffer, const char* text, CScriptContext* context) {
    return ReadQuoted(buffer, text, '\'', context);
}

int ReadDoubleQuoted(char* buffer, const char* text, CScriptContext* context) {
    return ReadQuoted(buffer, text, '"', context);
}

// Returns the index of the closing byte 3, or of the terminator if it is missing. Backslashes are
// ordinary characters here.
int ReadCode3Text(char* buffer, const char* text, CScriptContext* context) {
    (void)context;
    int i = 0;
    int length = 0;
    for (; text[i] != 3; ++i) {
        if (text[i] == 0) {
            ReportError("Code 3 missing");
            break;
        }
        // Text beyond the buffer is dropped without a report, but the scan goes on so that the
        // returned index still marks the end of the run.
        if (length < kReadBufferSize - 1) buffer[length++] = text[i];
    }
    buffer[length] = 0;
    return i;
}

// No blanks are allowed between the brackets and the quotes. With ("ball") at position 7, closing
// is 4, the ")" is found at 14 and position becomes 15. On an error position is left unchanged.
bool CheckElementCallSyntax(const char* text, const char* functionName, char* buffer, int& position,
                            CScriptContext* context) {
    int p = position;
    buffer[0] = 0;
    if (text[p] != '(') return ReportUnitError(context, "%s (\"name\") function missing bracket (", functionName);
    ++p;
    char quote = text[p];
    if (quote != '"' && quote != '\'')
        return ReportUnitError(context, "%s (\"element name\") function missing string \"", functionName);
    int closing = ReadQuoted(buffer, text + p + 1, quote, context);
    p += 1 + closing;
    // If the closing quote was missing, p is on the terminator and must not pass it; the test for
    // ")" then reports the error.
    if (text[p]) ++p;
    if (text[p] != ')')
        return ReportUnitError(context, "%s (\"%s\") function missing bracket )", functionName, buffer);
    position = p + 1;
    return true;
}

namespace {

struct OperatorCharTable {
    bool is[256] = {};
    constexpr OperatorCharTable() {
        for (const char* p = "%&*+,-.<=>?^|~"; *p; ++p) is[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr OperatorCharTable kOperatorChars;

}  // namespace

bool IsOperatorChar(int c) {
    if (c == 0) return false;
    // As a search of the operator characters would: the low byte counts, and a zero byte is found
    // as the end of the characters.
    auto byte = static_cast<unsigned char>(c);
    return byte == 0 || kOperatorChars.is[byte];
}
bool IsNumberChar(int c) { return IsDigit(c) || c == '-' || c == '.' || c == 'e'; }

// Finds the first "]" without regard to nesting or quotes. The result may be the index of the
// terminator, so callers check the byte there.
int SkipToCloseBracket(const char* text, int position) {
    while (text[position] && text[position] != ']') ++position;
    return position;
}

uint32_t ParseHexColor(const char* text) {
    size_t length = text ? strlen(text) : 0;
    // The first pair of digits lands in the lowest byte: "FF8000" gives 255 + 128 * 256 + 0 =
    // 33023. A pair that does not begin with a hex digit counts as 0.
    if (length == 6) {
        char pair[3] = {0, 0, 0};
        uint32_t parts[3];
        for (int i = 0; i < 3; ++i) {
            pair[0] = text[i * 2];
            pair[1] = text[i * 2 + 1];
            parts[i] = HexValue(pair);
        }
        return parts[0] + parts[1] * 256 + parts[2] * 65536;
    }
    // The short form multiplies each digit by 16: "F80" gives 240 + 128 * 256 + 0 = 33008.
    if (length == 3) {
        char one[2] = {0, 0};
        uint32_t parts[3];
        for (int i = 0; i < 3; ++i) {
            one[0] = text[i];
            parts[i] = HexValue(one) * 16;
        }
        return parts[0] + parts[1] * 256 + parts[2] * 65536;
    }
    // Any other length, null included, gives 0, which a caller cannot tell from the colour with
    // all parts 0.
    return 0;
}

// The result lives in a static buffer and holds until the next call of this function; copy it to
// keep it longer. TextWithInt and ConcatText work the same way, each with its own buffer. Null
// text counts as empty.
const char* TextWithReal(const char* text, double real) {
    static std::string buffer;
    buffer = text ? text : "";
    buffer += RealToShortText(real);
    return buffer.c_str();
}

const char* TextWithInt(const char* text, int32_t value) {
    static std::string buffer;
    buffer = text ? text : "";
    buffer += IntToText(value);
    return buffer.c_str();
}

// The second text must not be an earlier result of this function, because storing the first
// overwrites the shared buffer before the second is read.
const char* ConcatText(const char* first, const char* second) {
    static std::string buffer;
    buffer = first ? first : "";
    buffer += second ? second : "";
    return buffer.c_str();
}

// Copies the text without its marked runs and returns the number of bytes written, adding no
// terminator. The output may be the input itself, since writing never gets ahead of reading.
int CopyWithoutMarkers(const char* text, int length, char* out) {
    // Most statements hold no marked run: they are copied whole. The run starts (bytes 2, 4, 6) are
    // looked for eight bytes at a time first: a word none of whose bytes is below 7 holds none.
    int plain = 0;
    while (plain + 8 <= length) {
        uint64_t word;
        memcpy(&word, text + plain, sizeof word);
        // Subtracting 7 sets the top bit of a byte below 7: 2 - 7 gives 0xFB. Masking with the
        // inverted word leaves out bytes whose top bit was set before, such as 0x90. Bytes 0, 1, 3
        // and 5 stop this loop too; the byte loop below then sorts them out.
        if (((word - 0x0707070707070707ull) & ~word & 0x8080808080808080ull) != 0) break;
        plain += 8;
    }
    while (plain < length && (static_cast<unsigned char>(text[plain]) > 6 ||
                              (text[plain] != 2 && text[plain] != 4 && text[plain] != 6)))
        ++plain;
    // The ranges may overlap, which memmove allows and memcpy does not.
    if (out != text) memmove(out, text, static_cast<size_t>(plain));
    int n = plain;
    char closing = 0;
    for (int i = plain; i < length; ++i) {
        char c = text[i];
        if (closing) {
            if (c == closing) closing = 0;
            continue;
        }
        if (c == 2 || c == 4 || c == 6) {
            // Each run closes with the byte after its opener: 2 with 3, 4 with 5, 6 with 7. Runs
            // do not nest: other openers inside are dropped like any byte, and a run that is never
            // closed removes the rest. Closing bytes outside a run are kept.
            closing = static_cast<char>(c + 1);
            continue;
        }
        out[n++] = c;
    }
    return n;
}

void StripMarkers(std::string& text) {
    text.resize(static_cast<size_t>(CopyWithoutMarkers(text.data(), static_cast<int>(text.size()), text.data())));
}

void StripMarkers(CString& text) {
    // The work is done on a separate copy, so the bytes handed to AssignBytes do not lie in the
    // storage being refilled.
    std::string plain(text.data, static_cast<size_t>(text.length));
    StripMarkers(plain);
    text.AssignBytes(static_cast<int>(plain.size()), plain.data());
}

// Returns the index just behind the literal's last tag, or -1 after reporting an error. Only
// nesting depth is tracked and names are not compared: in <a><b/></a> the depth goes to 1, stays
// there for the closed b and returns to 0, which gives 11.
int FindXmlLiteralEnd(const char* text, CScriptContext* context) {
    int depth = 0;
    int p = 0;
    CString name;
    CStringList attributeNames;
    CStringList attributeValues;
    for (;;) {
        while (text[p] && text[p] != '<') ++p;
        if (!text[p]) return ScriptError("Missing XML end tag", context), -1;
        bool selfClosing = false;
        const char* cursor = text + p;
        // A tag cut short by the next "<" did not end with ">" either.
        if (!ReadTag(cursor, name, attributeNames, attributeValues, &selfClosing) || cursor[-1] != '>') {
            ScriptError("Bad XML tag", context);
            return ScriptError("Missing XML end tag", context), -1;
        }
        p = static_cast<int>(cursor - text);
        // A name beginning with "/" is an end tag. One that comes before any start tag takes the
        // depth to -1 and is an error.
        if (name.data[0] == '/') {
            --depth;
            if (depth == 0) return p;
            if (depth < 0) return ScriptError("Too many XML end tags", context), -1;
        } else if (IsLetter(static_cast<unsigned char>(name.data[0]))) {
            // A tag that closes itself leaves the depth alone; at depth 0 it is the whole literal,
            // as in <a/>. Tags whose name does not begin with a letter are passed over without
            // counting.
            if (!selfClosing)
                ++depth;
            else if (depth == 0)
                return p;
        }
    }
}
