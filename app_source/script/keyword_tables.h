// The script language's vocabulary: statement words, script constants, operators, word operators,
// built-in functions, scope words and the ActionScript 3 class catalogue. Filled once at start-up by
// InitScriptKeywordTables, read-only afterwards; every lookup is exact and case-sensitive and rows
// keep their order of registration. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/export_mode.h"

class CScriptContext;
class CString;
class CUnit;

// The statements of the script language, one row each: the name of its id constant
// (kStatementIf ...), its id, and the word the lexer reads as that statement (null for the ids the
// lexer or the syntax check give a statement that starts with another word). Words are looked up in
// the order of the rows.
#define VORP_SCRIPT_STATEMENTS(X)       \
    X(If, 100, "if")                    \
    X(Else, 101, "else")                \
    X(For, 102, "for")                  \
    X(ForEach, 104, "foreach")          \
    X(While, 110, "while")              \
    X(Function, 120, "function")        \
    X(Return, 124, "return")            \
    X(Switch, 111, "switch")            \
    X(Case, 113, "case")                \
    X(Break, 114, "break")              \
    X(Import, 144, "import")            \
    X(Default, 112, "default")          \
    X(Continue, 115, "continue")        \
    X(With, 116, "with")                \
    X(Class, 140, "class")              \
    X(Interface, 141, "interface")      \
    X(Try, 130, "try")                  \
    X(Throw, 131, "throw")              \
    X(Catch, 132, "catch")              \
    X(Finally, 133, "finally")          \
    X(Delete, 143, "delete")            \
    X(Package, 142, "package")          \
    X(End, 118, "_end_")                \
    X(ForIn, 103, nullptr)              \
    X(In, 105, nullptr)                 \
    X(FunctionDeclaration, 123, nullptr)

// Statement ids of the script language.
enum : int32_t {
#define VORP_STATEMENT_ID(name, id, word) kStatement##name = id,
    VORP_SCRIPT_STATEMENTS(VORP_STATEMENT_ID)
#undef VORP_STATEMENT_ID
};

// Scope bits of declarations.
enum : int32_t {
    kScopeConst = 1,
    kScopeLocal = 2,
    kScopeGlobal = 4,
    kScopeStatic = 8,
    kScopePublic = 16,
    kScopePrivate = 32,
    kScopeProtected = 64,
    kScopeOverride = 256,
    kScopeInternal = 512,
    kScopeDynamic = 1024,
    kScopeFinal = 4096,
};

// One row of the operator table (text, id, precedence, operand count).
struct ScriptOperatorRow {
    std::string text;
    int32_t id;
    int32_t precedence;
    int32_t operands;
};

// Run-time handler of a built-in function (none are registered by the tables themselves).
using BuiltinHandler = CUnit* (*)(void* call, CUnit* thisObject, CScriptContext* context);

struct ScriptBuiltinRow {
    std::string name;
    int32_t id;
    int32_t parameterCount;  // -1: any number
    BuiltinHandler handler = nullptr;
};

// What a script constant stands for; the lexer makes a copy of the value for every use.
enum class ScriptConstantKind { Boolean, Number, Null, Undefined, Text };

struct ScriptConstantRow {
    std::string name;
    ScriptConstantKind kind;
    double number;     // Boolean: 0 or 1; Number: the value
    std::string text;  // Text: the value
};

void InitScriptKeywordTables();
// Empties every table (tests only; the program fills them once).
void ClearScriptKeywordTables();

void AddStatementKeyword(const char* name, int32_t id);
void AddScriptConstant(const char* name, ScriptConstantKind kind, double number, const char* text);
void AddOperator(const char* text, int32_t id, int32_t precedence, int32_t operands);
void AddWordOperator(const char* name, int32_t id, int32_t operands);
void AddBuiltinFunction(const char* name, int32_t id, int32_t parameterCount, BuiltinHandler handler);
void AddScopeSpecifier(const char* name, int32_t bit);
void AddActionScriptClassName(const char* name);

// The operator table's rows, in registration order (the lexer matches them in this order).
const std::vector<ScriptOperatorRow>& OperatorTable();
void InitOperatorTable();
// The first operator row, in table order, whose text starts the given text; null when none does.
const ScriptOperatorRow* MatchOperator(const char* text);

bool IsStatementKeyword(const char* name);
bool IsWordOperator(const char* name);
bool IsBuiltinFunction(const char* name);
bool IsScopeSpecifier(const char* name);
bool IsReservedWord(const char* name);
bool IsDirectiveWord(const char* name);
bool IsActionScriptClassName(const char* name);
bool IsConstantName(const char* name);

// The lexer's words: which of the statement, word operator, constant and scope tables may hold a word
// of that text and length (the kWordMay bits). A word none of them may hold needs none of their
// lookups, and most words of a script are such names.
constexpr uint32_t kWordMayBeStatement = 1;
constexpr uint32_t kWordMayBeOperator = 2;
constexpr uint32_t kWordMayBeConstant = 4;
constexpr uint32_t kWordMayBeScope = 8;
uint32_t KeywordTablesFor(const char* name, size_t length);

// Lookups: -1 when the name is not in the table.
int32_t StatementKeywordId(const char* name);
int32_t ScopeSpecifierBit(const char* name);
const ScriptOperatorRow* FindWordOperator(const char* name);
const ScriptBuiltinRow* FindBuiltinFunction(const char* name);
const ScriptConstantRow* FindScriptConstant(const char* name);
// The text of an operator id: "!=" for 16, else a word operator's name, else the first operator row's text.
const char* OperatorText(int32_t id);

// The scope words of the bits, in table order, separated by single blanks (shared buffer).
const char* ScopeBitsText(int32_t bits);

// True when the name may not be used as a script name (the reason has been reported).
bool CheckScriptName(const char* name, CScriptContext* context);

// Appends every word that generated names must not take.
void CollectScriptKeywords(std::vector<std::string>& out);

// The equivalent type name for the target of the export mode (unchanged when none applies).
const char* TypeNameForMode(const char* typeName, int32_t exportMode);
// Whole-word renames of ActionScript 2 member names to their ActionScript 3 forms.
void RenameAs3Words(std::string& text);
void RenameAs3Words(CString& text);
// Removes the C# cast words and turns the native type words into "var".
void RewriteNativeTypeWords(std::string& text);

// Seams to the neighbouring subsystems: the type registry's class-name test and the Math and Event
// constant names. Class names come from the type registry unless a test installs its own answers;
// the constant names of other subsystems are false until that subsystem installs its test.
using NameTest = bool (*)(const char* name, int32_t exportMode);
void SetClassNameTest(NameTest test);
void SetExtraConstantNameTest(NameTest test);
bool IsScriptClassName(const char* name, int32_t exportMode);
// The registered class names, for CollectScriptKeywords.
using NameCollector = void (*)(std::vector<std::string>& out);
void SetClassNameCollector(NameCollector collector);
// Back to the type registry's answers (the default).
void UseRegistryClassNames();
