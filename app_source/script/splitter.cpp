#include "script/splitter.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/string_list.h"
#include "core/text_string.h"
#include "object/script_context.h"
#include "script/preprocessor.h"
#include "script/script_lexer.h"

namespace {

// Every byte of the text passes these tests, most of them several: one table read each.
struct SplitterCharTable {
    bool word[256] = {};
    bool blank[256] = {};
    constexpr SplitterCharTable() {
        for (int c = 'a'; c <= 'z'; ++c) word[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) word[c] = true;
        for (int c = '0'; c <= '9'; ++c) word[c] = true;
        word[static_cast<unsigned char>('_')] = true;
        blank[static_cast<unsigned char>(' ')] = true;
        blank[static_cast<unsigned char>('\t')] = true;
    }
};
constexpr SplitterCharTable kSplitterChars;

bool IsWordChar(char c) { return kSplitterChars.word[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return kSplitterChars.blank[static_cast<unsigned char>(c)]; }

// Statement states, set from the statement's words.
enum : int {
    kStatePlain = 0,
    kStateIf = 1,
    kStateWaitsForBlock = 2,  // try, finally
    kStateHead = 3,           // for, while, switch, catch, with
    kStateClass = 4,          // class, interface, package
    kStateFunction = 5,
    kStateFunctionValue = 6,
    kStateVar = 7,
    kStateLabel = 8,  // case, default: the label's ":" ends it
};

}  // namespace

// One invocation of the splitter: a brace block, a single statement or a whole source.
class SplitRun {
public:
    SplitRun(CStatementSplitter& owner, void* list, const char* text, int& pos, int32_t& line, int32_t depth,
             bool single, bool classBody, bool included)
        : s_(owner), t_(owner.target_), ctx_(owner.target_.Context()), list_(list), text_(text), pos_(pos),
          line_(line), depth_(depth), single_(single), classBody_(classBody), included_(included) {}

    bool Run();

private:
    // What the character loop does after one step: go on, or stop with `result_`.
    enum class Step : uint8_t { kNext, kStop };
    Step Stop(bool result) {
        result_ = result;
        return Step::kStop;
    }
    // After a statement was finished: a run for a single statement ends with it.
    Step AfterStatement() { return single_ ? Stop(Finish(true)) : Step::kNext; }

    // Inlined into the loop of Run, which calls it for every character.
    [[gnu::always_inline]] inline Step TakeCharacter(char c);
    void TakeFileName();
    [[gnu::always_inline]] inline Step TakeWord();
    Step TakeElse(int32_t elseLine);
    bool CompileElse(int32_t elseLine);
    [[gnu::always_inline]] inline bool XmlLiteralMayStart() const;
    Step TakeXmlLiteral();
    [[gnu::always_inline]] inline void TakeOperator(char c);
    [[gnu::always_inline]] inline Step TakeLineBreak();
    bool TakeQuoted(char close, bool joinsLines, const char* missingEnd);
    void TakeRawText();
    Step TakeClosingBracket(char c);
    Step TakeIfBodies();
    Step TakeOpeningBrace(char c);
    Step TakeClosingBrace(char c);
    bool EndOfText();

    char At(int p) const { return text_[p]; }
    // Whether the statement so far is exactly the word.
    template <size_t N>
    bool StatementIs(const char (&word)[N]) const {
        return stmt_.length == static_cast<int32_t>(N - 1) && memcmp(stmt_.data, word, N - 1) == 0;
    }
    void ResetStatement();
    void Append(char c);
    void AppendBytes(int n, const char* bytes);
    int LastNonBlankAt() const;
    char LastNonBlank() const;
    bool Escaped() const;
    bool ContinuingOperator() const;
    bool Compile(const char* text, int32_t line, const char* endText);
    bool CompileInPlace(CString& statement, int32_t line, const char* endText);
    void FinishStatement(const char* endText);
    void AppendMarker(const char* marker);
    bool Finish(bool result);
    bool Fatal(const char* message, bool markCompiled);
    // The position of the next character after blanks, tabs and line feeds; lines counts the line feeds.
    int PeekPastSpace(int p, int& lines) const;
    int PeekPastBlanks(int p) const;
    bool TakeBody(CString& marker);
    bool RunNested(void* list, bool single, bool classBody);
    bool Directive();
    void SkipRestOfLine();
    CString ReadLineText();
    void ReadWord(CString& word);
    bool SkipFalseBranch();
    void SkipAfterTrueBranch();
    bool Include(const char* name);

    CStatementSplitter& s_;
    CSplitterTarget& t_;
    CScriptContext* ctx_;
    void* list_;
    const char* text_;
    int& pos_;
    int32_t& line_;
    int32_t depth_;
    bool single_;
    bool classBody_;
    bool included_;
    int32_t first_ = 0;
    bool allCompiled_ = true;
    bool result_ = false;

    CString stmt_;
    int32_t stmtLine_ = 0;
    int state_ = kStatePlain;
    int brackets_ = 0;
    // How many object literals are open in this statement.
    int objectLiterals_ = 0;
    // How many "[" are open outside round brackets.
    int squareBrackets_ = 0;
    // Conditionals outside brackets and object literals whose ":" has not come yet, and where in the
    // statement the last such ":" stands (-1: none): a value, so an object literal, may follow it.
    int openConditionals_ = 0;
    int conditionalColonAt_ = -1;
    // Inside a text in single quotes: its brackets, "?" and ":" are characters, not structure.
    bool inSingleQuotes_ = false;
    bool classified_ = false;
    CStringList replaceNames_;
    CStringList replaceTexts_;
};

void SplitRun::ResetStatement() {
    stmt_.Truncate(0);
    state_ = kStatePlain;
    brackets_ = 0;
    objectLiterals_ = 0;
    squareBrackets_ = 0;
    openConditionals_ = 0;
    conditionalColonAt_ = -1;
    inSingleQuotes_ = false;
    classified_ = false;
}

void SplitRun::Append(char c) {
    if (stmt_.length == 0) stmtLine_ = line_;
    stmt_ += c;
}

void SplitRun::AppendBytes(int n, const char* bytes) {
    if (n <= 0) return;
    if (stmt_.length == 0) stmtLine_ = line_;
    stmt_.AppendBytes(n, bytes);
}

int SplitRun::LastNonBlankAt() const {
    int i = stmt_.length - 1;
    while (i >= 0 && IsBlank(stmt_.data[i])) --i;
    return i;
}

// Whether the statement ends in an odd number of backslashes, which escape the next character.
bool SplitRun::Escaped() const {
    int i = stmt_.length;
    while (i > 0 && stmt_.data[i - 1] == '\\') --i;
    return (stmt_.length - i) % 2 == 1;
}

char SplitRun::LastNonBlank() const {
    int i = LastNonBlankAt();
    return i >= 0 ? stmt_.data[i] : 0;
}

// An operator character at the end of the statement carries it over the line break, unless it
// closes "++" or "--".
bool SplitRun::ContinuingOperator() const {
    int n = stmt_.length;
    if (n == 0 || !IsOperatorChar(static_cast<unsigned char>(stmt_.data[n - 1]))) return false;
    if (n >= 2 && stmt_.data[n - 1] == stmt_.data[n - 2] && (stmt_.data[n - 1] == '+' || stmt_.data[n - 1] == '-'))
        return false;
    return true;
}

bool SplitRun::Compile(const char* text, int32_t line, const char* endText) {
    CString statement(text);
    return CompileInPlace(statement, line, endText);
}

// Trailing blanks go and the #replace pairs apply; the text is changed where it stands.
bool SplitRun::CompileInPlace(CString& statement, int32_t line, const char* endText) {
    int n = statement.length;
    while (n > 0 && IsBlank(statement.data[n - 1])) --n;
    statement.Truncate(n);
    if (replaceNames_.Count() > 0) statement.ReplaceWordPairs(replaceNames_, replaceTexts_);
    bool ok = t_.CompileStatement(list_, statement.data, line, depth_, endText);
    if (!ok) allCompiled_ = false;
    return ok;
}

void SplitRun::AppendMarker(const char* marker) {
    if (stmt_.length > 0 && !IsBlank(stmt_.data[stmt_.length - 1])) stmt_ += ' ';
    stmt_ += marker;
    stmt_ += ' ';
}

void SplitRun::FinishStatement(const char* endText) {
    // The statement is emptied right after, so it is compiled where it stands.
    if (stmt_.length > 0) CompileInPlace(stmt_, stmtLine_, endText);
    ResetStatement();
}

bool SplitRun::Finish(bool result) {
    t_.FinishStatementList(list_, first_, classBody_);
    return result && allCompiled_;
}

bool SplitRun::Fatal(const char* message, bool markCompiled) {
    if (ctx_) ctx_->SetStatement(stmt_.data, line_);
    ReportScriptError(message, ctx_);
    if (markCompiled) t_.MarkCompiled();
    s_.fatal_ = true;
    return false;
}

int SplitRun::PeekPastSpace(int p, int& lines) const {
    lines = 0;
    while (IsBlank(At(p)) || At(p) == '\n') {
        if (At(p) == '\n') ++lines;
        ++p;
    }
    return p;
}

int SplitRun::PeekPastBlanks(int p) const {
    while (IsBlank(At(p))) ++p;
    return p;
}

bool SplitRun::RunNested(void* list, bool single, bool classBody) {
    // Each block or single-statement body is one more run on the native stack: generated or hostile
    // source nested deeper than an expression may be is a syntax error, not a stack overflow.
    if (depth_ >= CStatementSplitter::kMaxNesting) {
        allCompiled_ = false;
        Fatal("Syntax error", false);
        return false;
    }
    SplitRun nested(s_, list, text_, pos_, line_, depth_ + 1, single, classBody, false);
    bool ok = nested.Run();
    if (!ok) allCompiled_ = false;
    return ok || !s_.fatal_;
}

// Takes the body of an if, else or loop head: a brace block, or else exactly one statement.
bool SplitRun::TakeBody(CString& marker) {
    int lines = 0;
    int p = PeekPastSpace(pos_, lines);
    void* list = t_.NewStatementList();
    bool ok;
    if (At(p) == '{') {
        pos_ = p + 1;
        line_ += lines;
        ok = RunNested(list, false, state_ == kStateClass);
    } else {
        ok = RunNested(list, true, state_ == kStateClass);
    }
    marker = t_.AddBlockMarker(list);
    return ok;
}

void SplitRun::SkipRestOfLine() {
    while (At(pos_) && At(pos_) != '\n') ++pos_;
}

CString SplitRun::ReadLineText() {
    int start = pos_;
    SkipRestOfLine();
    CString text;
    text.AssignBytes(pos_ - start, text_ + start);
    return text;
}

void SplitRun::ReadWord(CString& word) {
    int start = pos_;
    while (IsWordChar(At(pos_))) ++pos_;
    word.AssignBytes(pos_ - start, text_ + start);
}

// Skips a false branch up to the matching #elif (whose condition is then tried), #else or #endif.
// False when the text ended inside the branch.
bool SplitRun::SkipFalseBranch() {
    int level = 0;
    while (At(pos_)) {
        char c = At(pos_);
        if (c == '\n') {
            ++line_;
            ++pos_;
            continue;
        }
        if (c != '#') {
            ++pos_;
            continue;
        }
        ++pos_;
        CString word;
        ReadWord(word);
        if (word.EqualsNoCase("if")) {
            ++level;
        } else if (word.EqualsNoCase("elif")) {
            if (level == 0) {
                CString condition = ReadLineText();
                if (t_.EvaluateCondition(condition.data)) return true;
            }
        } else if (word.EqualsNoCase("else")) {
            if (level == 0) {
                SkipRestOfLine();
                return true;
            }
        } else if (word.EqualsNoCase("endif")) {
            if (level == 0) {
                SkipRestOfLine();
                return true;
            }
            --level;
        }
    }
    return false;
}

// After a true branch: everything up to the matching #endif is skipped, its line included.
void SplitRun::SkipAfterTrueBranch() {
    int level = 0;
    while (At(pos_)) {
        char c = At(pos_);
        if (c == '\n') {
            ++line_;
            ++pos_;
            continue;
        }
        ++pos_;
        if (c != '#') continue;
        CString word;
        ReadWord(word);
        if (word.EqualsNoCase("if")) {
            ++level;
        } else if (word.EqualsNoCase("endif")) {
            if (level == 0) {
                SkipRestOfLine();
                return;
            }
            --level;
        }
    }
}

bool SplitRun::Include(const char* name) {
    CString source;
    CString path;
    if (!t_.ReadIncludeFile(name, source, path)) return true;  // unreadable: reported and skipped
    if (!s_.openFiles_) return true;
    if (ctx_) ctx_->SetStatement(stmt_.length ? stmt_.data : name, line_);
    if (s_.openFiles_->Find(path.data) >= 0) {
        snprintf(MessageBuffer(), kMessageBufferSize, "Cannot include '%s' inside itself", name);
        ReportScriptError(MessageBuffer(), ctx_);
        allCompiled_ = false;
        return true;
    }
    if (s_.includeDepth_ >= CStatementSplitter::kMaxIncludeDepth) {
        snprintf(MessageBuffer(), kMessageBufferSize, "Cannot include '%s': includes nested too deeply", name);
        ReportScriptError(MessageBuffer(), ctx_);
        allCompiled_ = false;
        return true;
    }
    CString stripped;
    if (!StripCommentsAndStrings(stripped, source.data, ctx_)) {
        allCompiled_ = false;
        return true;
    }
    // Statements of the included file carry its name and its own line numbers.
    CString savedFile;
    if (ctx_) {
        savedFile = ctx_->file;
        ctx_->file = path;
    }
    s_.openFiles_->Add(path.data);
    ++s_.includeDepth_;
    int includedPos = 0;
    int32_t includedLine = 0;
    SplitRun included(s_, list_, stripped.data, includedPos, includedLine, 0, false, false, true);
    bool ok = included.Run();
    --s_.includeDepth_;
    s_.openFiles_->RemoveLast();
    if (ctx_) ctx_->file = savedFile;
    if (!ok) {
        allCompiled_ = false;
        if (s_.fatal_) return false;
    }
    // An empty block statement closes the included part.
    void* empty = t_.NewStatementList();
    CString statement;
    statement += t_.AddBlockMarker(empty);
    statement += " ";
    Compile(statement.data, line_, nullptr);
    return true;
}

// A directive after "#". False when the splitter must stop.
bool SplitRun::Directive() {
    ++pos_;
    CString word;
    ReadWord(word);
    if (word == "if") {
        CString condition = ReadLineText();
        if (!t_.EvaluateCondition(condition.data)) SkipFalseBranch();
    } else if (word == "else" || word == "elif") {
        SkipAfterTrueBranch();
    } else if (word == "endif") {
        SkipRestOfLine();
    } else if (word == "debug") {
        SkipRestOfLine();
        if (s_.exportMode_ & 2) {
            FinishStatement(nullptr);
            Compile("Application.openDebugger()", line_, nullptr);
        }
    } else if (word == "define" || word == "undef") {
        pos_ = PeekPastBlanks(pos_);
        CString name;
        ReadWord(name);
        SkipRestOfLine();
        if (name.length > 0) t_.SetDefine(name.data, word == "define");
    } else if (word == "replace") {
        pos_ = PeekPastBlanks(pos_);
        CString name;
        ReadWord(name);
        pos_ = PeekPastBlanks(pos_);
        int start = pos_;
        while (static_cast<unsigned char>(At(pos_)) >= '!' && static_cast<unsigned char>(At(pos_)) <= 0x7E) ++pos_;
        CString replacement;
        replacement.AssignBytes(pos_ - start, text_ + start);
        if (name.length > 0) {
            replaceNames_.Add(name.data);
            replaceTexts_.Add(replacement.data);
        }
    } else if (word == "include") {
        pos_ = PeekPastBlanks(pos_);
        int start = pos_;
        while (static_cast<unsigned char>(At(pos_)) >= '!' && static_cast<unsigned char>(At(pos_)) <= 0x7E) ++pos_;
        CString name;
        name.AssignBytes(pos_ - start, text_ + start);
        SkipRestOfLine();
        FinishStatement(nullptr);
        if (name.length > 0 && !Include(name.data)) return false;
    } else {
        snprintf(MessageBuffer(), kMessageBufferSize, "Compiler directive '%s' not supported", word.data);
        OutputMessage(MessageBuffer());
        SkipRestOfLine();
    }
    return true;
}

bool SplitRun::Run() {
    first_ = t_.StatementCount(list_);
    ResetStatement();
    while (char c = At(pos_)) {
        if (TakeCharacter(c) == Step::kStop) return result_;
    }
    return EndOfText();
}

inline SplitRun::Step SplitRun::TakeCharacter(char c) {
    if (stmt_.length == 0 && brackets_ == 0) {
        // Between statements.
        if (IsBlank(c)) {
            ++pos_;
            return Step::kNext;
        }
        if (c == 4) {
            TakeFileName();
            return Step::kNext;
        }
    }
    if (IsBlank(c)) {
        if (stmt_.length > 0) stmt_ += c;
        ++pos_;
        return Step::kNext;
    }
    if (IsWordChar(c)) return TakeWord();
    if (c == '<' && XmlLiteralMayStart()) return TakeXmlLiteral();
    if (IsOperatorChar(static_cast<unsigned char>(c))) {
        TakeOperator(c);
        return Step::kNext;
    }
    if (c == '\n') return TakeLineBreak();
    if (c == '"') return TakeQuoted('"', true, "Missing end quote '\"'") ? Step::kNext : Stop(false);
    if (c == '`' && At(pos_ + 1) == '`') {
        TakeRawText();
        return Step::kNext;
    }
    if (c == 2) return TakeQuoted(3, false, "Code 3 missing") ? Step::kNext : Stop(false);
    if (c == '\'' && !Escaped()) inSingleQuotes_ = !inSingleQuotes_;
    if (c == '(') {
        ++brackets_;
        Append(c);
        ++pos_;
        return Step::kNext;
    }
    if (c == ')') return TakeClosingBracket(c);
    if (brackets_ > 0) {
        Append(c);
        ++pos_;
        return Step::kNext;
    }
    if (c == ';') {
        ++pos_;
        FinishStatement(";");
        return AfterStatement();
    }
    if (c == '{') return TakeOpeningBrace(c);
    if (c == '}') return TakeClosingBrace(c);
    if (c == '#') return Directive() ? Step::kNext : Stop(false);
    if (inSingleQuotes_) {
        // A character of a quoted text.
    } else if (c == '[') {
        ++squareBrackets_;
    } else if (c == ']') {
        if (squareBrackets_ > 0) --squareBrackets_;
    } else if (c == ':' && openConditionals_ > 0 && objectLiterals_ == 0) {
        --openConditionals_;
        conditionalColonAt_ = stmt_.length;
    } else if (c == ':' && state_ == kStateLabel && objectLiterals_ == 0 && squareBrackets_ == 0) {
        // A case or default label is a statement of its own: what follows on its line is the next.
        Append(c);
        ++pos_;
        FinishStatement(nullptr);
        return AfterStatement();
    }
    Append(c);
    ++pos_;
    return Step::kNext;
}

// The name of the file the statements that follow come from, between the codes 4 and 5.
void SplitRun::TakeFileName() {
    int end = pos_ + 1;
    while (At(end) && At(end) != 5) ++end;
    if (ctx_) ctx_->file.AssignBytes(end - pos_ - 1, text_ + pos_ + 1);
    pos_ = At(end) ? end + 1 : end;
}

// A word; the first words of a statement say what kind of statement it is.
inline SplitRun::Step SplitRun::TakeWord() {
    int start = pos_;
    while (IsWordChar(At(pos_))) ++pos_;
    AppendBytes(pos_ - start, text_ + start);
    const std::string_view word(text_ + start, static_cast<size_t>(pos_ - start));
    if (!classified_) {
        // The statement words count only as the whole statement so far, that is as its first word.
        if (stmt_.length == static_cast<int32_t>(word.size())) {
            if (StatementIs("if")) {
                state_ = kStateIf;
                classified_ = true;
            } else if (StatementIs("else")) {
                return TakeElse(stmtLine_);
            } else if (StatementIs("for") || StatementIs("while") || StatementIs("switch") || StatementIs("catch") ||
                       StatementIs("with")) {
                state_ = kStateHead;
                classified_ = true;
            } else if (StatementIs("try") || StatementIs("finally")) {
                state_ = kStateWaitsForBlock;
                classified_ = true;
            } else if (StatementIs("case") || StatementIs("default")) {
                state_ = kStateLabel;
                classified_ = true;
            }
        }
        if (!classified_) {
            if (word == "class" || word == "interface" || word == "package") {
                state_ = kStateClass;
                classified_ = true;
            } else if (word == "var") {
                state_ = kStateVar;
                classified_ = true;
            }
        }
    }
    if (word == "function") {
        int lines = 0;
        int p = PeekPastSpace(pos_, lines);
        state_ = At(p) == '(' ? kStateFunctionValue : kStateFunction;
        classified_ = true;
    }
    return Step::kNext;
}

// "else" at the start of a statement.
SplitRun::Step SplitRun::TakeElse(int32_t elseLine) {
    if (!CompileElse(elseLine)) return Stop(false);
    ResetStatement();
    return AfterStatement();
}

// The body of an else, compiled with the word as a statement of its own.
bool SplitRun::CompileElse(int32_t elseLine) {
    CString marker;
    if (!TakeBody(marker)) return false;
    CString statement("else ");
    statement += marker;
    statement += " ";
    Compile(statement.data, elseLine, nullptr);
    return true;
}

// An XML literal starts with "<" where a value may start: after "=", "(", "," or "[".
inline bool SplitRun::XmlLiteralMayStart() const {
    char previous = LastNonBlank();
    return previous == '=' || previous == '(' || previous == ',' || previous == '[';
}

SplitRun::Step SplitRun::TakeXmlLiteral() {
    int n = FindXmlLiteralEnd(text_ + pos_, ctx_);
    if (n < 0) {
        t_.MarkCompiled();
        s_.fatal_ = true;
        return Stop(false);
    }
    for (int i = 0; i < n; ++i) {
        if (At(pos_ + i) == '\n') ++line_;
    }
    AppendBytes(n, text_ + pos_);
    pos_ += n;
    return Step::kNext;
}

// An operator character; one that continues the statement takes the line break after it along.
inline void SplitRun::TakeOperator(char c) {
    if (c == '?' && brackets_ == 0 && objectLiterals_ == 0 && !inSingleQuotes_) ++openConditionals_;
    Append(c);
    ++pos_;
    int p = PeekPastBlanks(pos_);
    if (At(p) == '\n' && ContinuingOperator()) {
        stmt_.AppendBytes(p - pos_, text_ + pos_);
        while (At(p) == '\n' || IsBlank(At(p))) {
            if (At(p) == '\n') ++line_;
            ++p;
        }
        pos_ = p;
    }
}

// A line break ends the statement, unless brackets or literals are open, an operator carries the
// statement on or the statement waits for its block.
inline SplitRun::Step SplitRun::TakeLineBreak() {
    ++pos_;
    if (brackets_ == 0 && objectLiterals_ == 0 && squareBrackets_ == 0 && !ContinuingOperator() &&
        state_ != kStateWaitsForBlock && state_ != kStateClass && state_ != kStateFunction &&
        state_ != kStateFunctionValue) {
        if (stmt_.length > 0) {
            FinishStatement(nullptr);
            ++line_;
            return AfterStatement();
        }
    } else if (stmt_.length > 0 && !IsBlank(stmt_.data[stmt_.length - 1])) {
        // The line break still separates the words on both sides.
        stmt_ += ' ';
    }
    ++line_;
    return Step::kNext;
}

// A quoted text, from its opening character at the position up to `close`. A backslash keeps the
// character after it; a line break inside is counted and dropped. Where `joinsLines`, a backslash
// before a line break is dropped with it. False after reporting `missingEnd` when the text ends first.
bool SplitRun::TakeQuoted(char close, bool joinsLines, const char* missingEnd) {
    Append(At(pos_));
    ++pos_;
    for (;;) {
        char d = At(pos_);
        if (d == 0) return Fatal(missingEnd, true);
        if (d == '\\' && At(pos_ + 1)) {
            if (joinsLines && At(pos_ + 1) == '\n')
                ++line_;
            else
                stmt_.AppendBytes(2, text_ + pos_);
            pos_ += 2;
            continue;
        }
        ++pos_;
        if (d == '\n') {
            ++line_;
            continue;
        }
        stmt_ += d;
        if (d == close) return true;
    }
}

// A text between "``" and "``", taken as it stands.
void SplitRun::TakeRawText() {
    int start = pos_;
    pos_ += 2;
    while (At(pos_) && !(At(pos_) == '`' && At(pos_ + 1) == '`')) {
        if (At(pos_) == '\n') ++line_;
        ++pos_;
    }
    if (At(pos_)) pos_ += 2;
    AppendBytes(pos_ - start, text_ + start);
}

// ")": where it closes the head of an if, a loop or a call followed by a block, the body is taken.
SplitRun::Step SplitRun::TakeClosingBracket(char c) {
    --brackets_;
    Append(c);
    ++pos_;
    if (brackets_ < 0) return Stop(Fatal("Missing bracket '('", true));
    if (brackets_ > 0) return Step::kNext;
    if (state_ == kStateIf) return TakeIfBodies();
    if (state_ == kStateFunction || state_ == kStateFunctionValue) return Step::kNext;
    int lines = 0;
    if (state_ == kStateHead || At(PeekPastSpace(pos_, lines)) == '{') {
        CString marker;
        if (!TakeBody(marker)) return Stop(false);
        AppendMarker(marker.data);
        FinishStatement(nullptr);
        return AfterStatement();
    }
    int q = PeekPastBlanks(pos_);
    unsigned char next = static_cast<unsigned char>(At(q));
    if (next > ' ' && next < 0x7F && !IsWordChar(static_cast<char>(next))) return Step::kNext;
    if (stmt_.length > 0) {
        FinishStatement(nullptr);
        return AfterStatement();
    }
    return Step::kNext;
}

// The body of an if after its condition, and an else with its body when one follows.
SplitRun::Step SplitRun::TakeIfBodies() {
    CString marker;
    if (!TakeBody(marker)) return Stop(false);
    AppendMarker(marker.data);
    FinishStatement(nullptr);
    int lines = 0;
    int p = PeekPastSpace(pos_, lines);
    if (strncmp(text_ + p, "else", 4) == 0 && !IsWordChar(At(p + 4))) {
        line_ += lines;
        pos_ = p + 4;
        if (!CompileElse(line_)) return Stop(false);
    }
    return AfterStatement();
}

// "{": an object literal where a value may start, else a block that ends the statement. A value may
// start after "=", "(", "," or an array literal's "[", after a conditional's "?" or its ":", and inside
// an object literal after a key's ":".
SplitRun::Step SplitRun::TakeOpeningBrace(char c) {
    char previous = LastNonBlank();
    if (previous == '=' || previous == '(' || previous == ',' || previous == '[' || previous == '?' ||
        (previous == ':' && (objectLiterals_ > 0 || LastNonBlankAt() == conditionalColonAt_))) {
        ++objectLiterals_;
        Append(c);
        ++pos_;
        return Step::kNext;
    }
    ++pos_;
    if (stmt_.length == 0) stmtLine_ = line_;
    void* list = t_.NewStatementList();
    bool ok = RunNested(list, false, state_ == kStateClass);
    CString marker(t_.AddBlockMarker(list));
    if (!ok) return Stop(false);
    AppendMarker(marker.data);
    if (objectLiterals_ > 0 || squareBrackets_ > 0) {
        // The body of a function written as a value inside a literal: the literal goes on after it.
        state_ = kStatePlain;
        return Step::kNext;
    }
    FinishStatement(nullptr);
    return AfterStatement();
}

// "}": the end of an object literal, or of the block this run splits.
SplitRun::Step SplitRun::TakeClosingBrace(char c) {
    if (objectLiterals_ > 0) {
        --objectLiterals_;
        Append(c);
        ++pos_;
        return Step::kNext;
    }
    if (stmt_.length > 0) {
        FinishStatement(nullptr);
        if (single_) return Stop(Finish(true));
    }
    if (single_) return Stop(Finish(true));
    if (depth_ > 0) {
        ++pos_;
        return Stop(Finish(true));
    }
    return Stop(Fatal("Too many closing braces '}'", false));
}

bool SplitRun::EndOfText() {
    int openBrackets = brackets_;
    if (stmt_.length > 0) {
        FinishStatement(nullptr);
        if (single_) return Finish(true);
    }
    if (ctx_) ctx_->SetStatement("", line_);
    if (openBrackets > 0) return Fatal("Missing bracket ')'", false);
    if (depth_ > 0) return Fatal("Missing closing brace '}'", false);
    if (included_) return Finish(true);
    stmtLine_ = line_;
    Compile("_end_", line_, nullptr);
    int32_t errors = ctx_ ? ctx_->errorCount : 0;
    if (allCompiled_ && errors == s_.errorsAtStart_) {
        t_.FinishStatementList(list_, first_, classBody_);
        t_.MarkCompiled();
        return true;
    }
    return false;
}

CStatementSplitter::CStatementSplitter(CSplitterTarget& target, int32_t exportMode, int32_t flags2)
    : target_(target), exportMode_(exportMode), flags2_(flags2) {
    CScriptContext* ctx = target.Context();
    errorsAtStart_ = ctx ? ctx->errorCount : 0;
}

bool CStatementSplitter::SplitSource(void* list, const char* text, int32_t& line) {
    CStringList openFiles;
    openFiles_ = &openFiles;
    CScriptContext* ctx = target_.Context();
    if (ctx && ctx->file.length) openFiles.Add(ctx->file.data);
    fatal_ = false;
    int pos = 0;
    SplitRun run(*this, list, text ? text : "", pos, line, 0, false, false, false);
    bool ok = run.Run();
    openFiles_ = nullptr;
    return ok;
}
