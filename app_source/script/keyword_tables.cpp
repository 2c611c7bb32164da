/*
 * Keeps the word lists that a script lexer and name checks consult, and answers exact lookups on
 * them. InitScriptKeywordTables fills the tables through the Add functions, so a lookup made
 * earlier finds nothing. Word lookups go through a filter on first byte and length before the rows
 * are compared, while symbol operators are matched by prefix through an index that is rebuilt on
 * demand. Class names and extra constants are not stored here but asked of replaceable function
 * pointers. The end of the file holds text helpers that rename type and member words for export,
 * which do not use the tables.
 */
#include "script/keyword_tables.h"

#include <cstring>

#include "core/text_string.h"
#include "object/type_registry.h"
#include "object/unit.h"
#include "script/script_report.h"

namespace {

// Serves both the statement table, where id is a statement id, and the scope table, where it is a
// single bit that callers can combine.
struct NamedId {
    std::string name;
    int32_t id;
};

// The pairs of first byte and length that the names of a table have. The lexer looks up every word
// of a script in several tables and most words are in none of them: a word whose pair is missing is
// passed over without reading the rows. Lengths from 31 on share one bit.
class NameFilter {
public:
    void Add(const std::string& name) { lengths_[FirstByte(name.c_str())] |= Bit(name.size()); }
    // True means only "perhaps": "id" has the same first byte and length as "if", so it passes and
    // has to be rejected by comparing the rows. False is certain as long as every row's name was
    // given to Add.
    bool MayHold(const char* name, size_t length) const { return (lengths_[FirstByte(name)] & Bit(length)) != 0; }
    void Clear() {
        for (uint32_t& mask : lengths_) mask = 0;
    }

private:
    // The cast matters where char is signed: a byte above 127 would otherwise become a negative
    // index into lengths_.
    static unsigned char FirstByte(const char* name) { return static_cast<unsigned char>(name[0]); }
    // Capping at 31 keeps the shift inside the 32-bit mask, since shifting by 32 or more is
    // undefined. A two-letter word gives 1 << 2 = 4.
    static uint32_t Bit(size_t length) { return 1u << (length < 31 ? length : 31); }
    uint32_t lengths_[256] = {};
};

// A table's rows in registration order with the filter of their names.
template <typename Row>
struct Table {
    // Rows and filter have to change together, which AddRow and ClearTable see to. A row pushed
    // here directly could stay invisible to FindRow.
    std::vector<Row> rows;
    NameFilter filter;
};

Table<NamedId> g_statements;
Table<ScriptConstantRow> g_constants;
// Has no name filter because symbols are matched as a prefix of the remaining script text, whose
// operator length is not known beforehand.
std::vector<ScriptOperatorRow> g_operators;
Table<ScriptOperatorRow> g_wordOperators;
Table<ScriptBuiltinRow> g_builtins;
Table<NamedId> g_scopes;
// Starts empty and stays so through InitScriptKeywordTables; names come in only through
// AddActionScriptClassName.
std::vector<std::string> g_as3Classes;
bool g_initialised = false;

// The operator rows by the first byte of their text, each list in table order (a row with an empty
// text matches any text, so it is in every list). Made again on the first match after a change.
std::vector<int32_t> g_operatorsByFirstByte[256];
// Has to be reset whenever g_operators changes, because the index stores row numbers that would
// otherwise be stale or out of range.
bool g_operatorIndexValid = false;

// These overloads let AddRow and FindRow work on any row type, although operator rows call their
// word text and the others call it name.
const std::string& RowName(const NamedId& row) { return row.name; }
const std::string& RowName(const ScriptConstantRow& row) { return row.name; }
const std::string& RowName(const ScriptBuiltinRow& row) { return row.name; }
const std::string& RowName(const ScriptOperatorRow& row) { return row.text; }

template <typename Row>
void AddRow(Table<Row>& table, Row row) {
    // The filter reads the name first, because the row is moved from on the next line and its
    // strings can no longer be relied on.
    table.filter.Add(RowName(row));
    table.rows.push_back(std::move(row));
}

template <typename Row>
void ClearTable(Table<Row>& table) {
    table.rows.clear();
    table.filter.Clear();
}

// A negative export mode is passed to the registry as 0.
bool RegistryClassNameTest(const char* name, int32_t exportMode) {
    return IsTypeUsable(name, exportMode < 0 ? 0 : exportMode);
}

void RegistryClassNames(std::vector<std::string>& out) {
    for (int32_t i = 0; i < RegisteredTypeCount(); ++i) out.push_back(RegisteredNameAt(i));
}

// Never null: SetClassNameTest puts the registry test back when it is given null. The two pointers
// below may be null, and their callers check for that.
NameTest g_classNameTest = RegistryClassNameTest;
NameTest g_extraConstantTest = nullptr;
NameCollector g_classNameCollector = RegistryClassNames;

// Some of these, such as "class" and "import", are statement words as well, so CheckScriptName
// reports them as commands before it gets to this list.
const char* const kReservedWords[] = {
    "link", "element", "void", "Void", "parent", "_parent", "event", "super", "base",
    "new", "var", "this", "root", "_root", "class", "package", "export", "import",
    "include", "extends", "interface", "implements", "each", "get", "set", "Application",
};

// Used by IsDirectiveWord alone; neither CheckScriptName nor CollectScriptKeywords takes these
// words into account.
const char* const kDirectiveWords[] = {
    "#define", "#undef", "#include", "#debug", "#if", "#elif", "#else",
    "#endif", "as2", "as3", "native", "editor", "c#",
};

// The first row of that exact name.
template <typename Row>
const Row* FindRow(const Table<Row>& table, const char* name) {
    // Null counts as "not found", which lets the public lookups built on this function accept a
    // null name.
    if (!name) return nullptr;
    // The length is measured once, so most rows are passed over on their length alone.
    size_t length = strlen(name);
    if (!table.filter.MayHold(name, length)) return nullptr;
    // With duplicate names the earliest registration wins. The returned pointer points into the
    // vector, so adding rows to the table or clearing it can leave it dangling.
    for (const Row& row : table.rows) {
        const std::string& rowName = RowName(row);
        if (rowName.size() == length && memcmp(rowName.data(), name, length) == 0) return &row;
    }
    return nullptr;
}

bool InList(const char* const* list, size_t count, const char* name) {
    if (!name) return false;
    for (size_t i = 0; i < count; ++i)
        if (strcmp(list[i], name) == 0) return true;
    return false;
}

void InitStatementKeywords() {
    struct Row {
        const char* word;
        int32_t id;
    };
    static constexpr Row rows[] = {
#define VORP_STATEMENT_ROW(name, id, word) {word, kStatement##name},
        VORP_SCRIPT_STATEMENTS(VORP_STATEMENT_ROW)
#undef VORP_STATEMENT_ROW
    };
    // ForIn, In and FunctionDeclaration have a null word and are skipped, so looking up a word
    // never yields their ids from these rows.
    for (const Row& row : rows)
        if (row.word) AddStatementKeyword(row.word, row.id);
}

void InitScriptConstants() {
    AddScriptConstant("true", ScriptConstantKind::Boolean, 1, nullptr);
    AddScriptConstant("false", ScriptConstantKind::Boolean, 0, nullptr);
    AddScriptConstant("pi", ScriptConstantKind::Number, 3.14159265359, nullptr);
    AddScriptConstant("null", ScriptConstantKind::Null, 0, nullptr);
    AddScriptConstant("undefined", ScriptConstantKind::Undefined, 0, nullptr);
    AddScriptConstant("newline", ScriptConstantKind::Text, 0, "\n");
}

// The ids 70 to 74 lie clear of the symbol operators' ids, which end at 55, so OperatorText can
// search both tables by id without confusing them.
void InitWordOperators() {
    AddWordOperator("as", 70, 2);
    AddWordOperator("in", 71, 2);
    AddWordOperator("is", 72, 2);
    AddWordOperator("instanceof", 73, 2);
    AddWordOperator("typeof", 74, 1);
}

void InitBuiltinFunctions() {
    // Run-time handlers are installed by the interpreter, not here.
    static const ScriptBuiltinRow rows[] = {
        {"trace", 0, 1},         {"getTimer", 1, 0},
        {"int", 2, 1},           {"String", 3, 1},
        {"Number", 4, 1},        {"isNaN", 6, 1},
        {"random", 7, 1},        {"tellTarget", 10, 1},
        {"playSound", 8, 1},     {"stopAllSound", 9, 0},
        {"fscommand", 11, 2},    {"getURL", 12, -1},
        {"sendToURL", 13, 1},    {"navigateToURL", 14, -1},
        {"describeType", 15, 1}, {"getDefinitionByName", 16, 1},
        {"getQualifiedClassName", 17, 1}, {"SIN", 19, 1},
        {"COS", 20, 1},          {"TAN", 21, 1},
        {"ATAN2", 22, 2},        {"RGB", 18, 3},
        {"pollObject", 25, 1},   {"pollRemove", 26, 1},
        {"loadFile", 23, 1},     {"loadString", 24, 1},
        {"restart", 27, 0},      {"exit", 28, 0},
    };
    for (const ScriptBuiltinRow& row : rows)
        AddBuiltinFunction(row.name.c_str(), row.id, row.parameterCount, row.handler);
}

void InitScopeSpecifiers() {
    static const NamedId rows[] = {
        {"const", kScopeConst},         {"local", kScopeLocal},       {"global", kScopeGlobal},
        {"static", kScopeStatic},       {"public", kScopePublic},     {"private", kScopePrivate},
        {"protected", kScopeProtected}, {"override", kScopeOverride}, {"internal", kScopeInternal},
        {"dynamic", kScopeDynamic},     {"final", kScopeFinal},
    };
    for (const NamedId& row : rows) AddScopeSpecifier(row.name.c_str(), row.id);
}

// Covers ASCII only and does not depend on the locale; bytes of multi-byte characters count as
// word boundaries.
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces every occurrence of search (whole words only when asked); the search goes on after the
// inserted text.
void ReplaceText(std::string& text, const char* search, const char* replacement, bool wholeWord) {
    size_t searchLength = strlen(search);
    // An empty search text would be found at every position, so the loop below might never end.
    if (searchLength == 0) return;
    size_t replacementLength = strlen(replacement);
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        if (wholeWord) {
            // A match at the very start or end of the text has no neighbour on that side, which
            // counts as a boundary. With "erase", "a.erase(" matches but "x_erase" does not.
            bool before = pos > 0 && IsWordChar(text[pos - 1]);
            bool after = pos + searchLength < text.size() && IsWordChar(text[pos + searchLength]);
            if (before || after) {
                // Moves on by one character rather than by the whole match, so an occurrence
                // overlapping the rejected one is still found.
                ++pos;
                continue;
            }
        }
        text.replace(pos, searchLength, replacement);
        // Stepping over the inserted text keeps a replacement that contains the search text, such
        // as "hitTestObject" for "hitTest", from being matched again.
        pos += replacementLength;
    }
}

}  // namespace

// Calls after the first do nothing, which keeps the rows from being registered twice. The tables
// do not depend on each other while they are filled.
void InitScriptKeywordTables() {
    if (g_initialised) return;
    g_initialised = true;
    InitStatementKeywords();
    InitScriptConstants();
    InitOperatorTable();
    InitWordOperators();
    InitBuiltinFunctions();
    InitScopeSpecifiers();
}

// Resetting g_initialised allows InitScriptKeywordTables to fill the tables again. The installed
// class-name and constant hooks are left as they are.
void ClearScriptKeywordTables() {
    ClearTable(g_statements);
    ClearTable(g_constants);
    g_operators.clear();
    g_operatorIndexValid = false;
    ClearTable(g_wordOperators);
    ClearTable(g_builtins);
    ClearTable(g_scopes);
    g_as3Classes.clear();
    g_initialised = false;
}

// Row order is part of the matching: an operator must come before any shorter one that starts it,
// as "===", "==" and "=" do. If "=" came first, "==" would be read as two assignments. Calling
// this directly appends the rows again, since the guard against repeats is in
// InitScriptKeywordTables.
void InitOperatorTable() {
    static const ScriptOperatorRow rows[] = {
        {"===", 28, 3, 2}, {"==", 15, 3, 2},  {"=", 40, 0, 2},   {"!==", 29, 3, 2}, {"!=", 16, 3, 2},
        {"!~", 18, 3, 2},  {"!", 10, 7, 1},   {"++", 1, 8, 1},   {"+=", 41, 0, 2},  {"+", 6, 5, 2},
        {"--", 2, 8, 1},   {"-=", 42, 0, 2},  {"-", 7, 5, 2},    {"*=", 43, 0, 2},  {"*", 3, 6, 2},
        {"/=", 44, 0, 2},  {"/", 4, 6, 2},    {"&=", 51, 0, 2},  {"&&", 19, 1, 2},  {"&", 33, 2, 2},
        {"|=", 52, 0, 2},  {"||", 20, 1, 2},  {"|", 35, 2, 2},   {"<<=", 53, 0, 2}, {"<=", 13, 3, 2},
        {"<<", 32, 4, 2},  {"<>", 16, 3, 2},  {"<", 11, 3, 2},   {">>>=", 55, 0, 2}, {">>=", 54, 0, 2},
        {">=", 14, 3, 2},  {">>>", 36, 4, 2}, {">>", 31, 4, 2},  {">", 12, 3, 2},   {"^=", 50, 0, 2},
        {"^", 34, 2, 2},   {"~=", 17, 3, 2},  {"~", 30, 7, 1},   {"%", 5, 6, 2},
    };
    for (const ScriptOperatorRow& row : rows) AddOperator(row.text.c_str(), row.id, row.precedence, row.operands);
}

const std::vector<ScriptOperatorRow>& OperatorTable() { return g_operators; }

// Rebuilds the index if a row was added or the table cleared, then tries only the rows that share
// the text's first byte. For "==1" the row "===" fails at the third character and "==" is
// returned. The text must not be null, and the result stays valid only until the operator table
// changes.
const ScriptOperatorRow* MatchOperator(const char* text) {
    if (!g_operatorIndexValid) {
        for (std::vector<int32_t>& rows : g_operatorsByFirstByte) rows.clear();
        for (size_t i = 0; i < g_operators.size(); ++i) {
            const std::string& rowText = g_operators[i].text;
            if (rowText.empty()) {
                for (std::vector<int32_t>& rows : g_operatorsByFirstByte) rows.push_back(static_cast<int32_t>(i));
            } else {
                g_operatorsByFirstByte[static_cast<unsigned char>(rowText[0])].push_back(static_cast<int32_t>(i));
            }
        }
        g_operatorIndexValid = true;
    }
    for (int32_t i : g_operatorsByFirstByte[static_cast<unsigned char>(text[0])]) {
        // The row's text must start the text (which may end first: its zero byte matches no byte of
        // the row's).
        const std::string& rowText = g_operators[static_cast<size_t>(i)].text;
        size_t k = 0;
        while (k < rowText.size() && text[k] == rowText[k]) ++k;
        if (k == rowText.size()) return &g_operators[static_cast<size_t>(i)];
    }
    return nullptr;
}

void AddStatementKeyword(const char* name, int32_t id) { AddRow(g_statements, NamedId{name, id}); }

// A null text is stored as an empty string, because a std::string must not be constructed from
// null.
void AddScriptConstant(const char* name, ScriptConstantKind kind, double number, const char* text) {
    AddRow(g_constants, ScriptConstantRow{name, kind, number, text ? text : ""});
}

void AddOperator(const char* text, int32_t id, int32_t precedence, int32_t operands) {
    g_operators.push_back({text, id, precedence, operands});
    g_operatorIndexValid = false;
}

// Every word operator gets precedence 9, one above the highest value among the symbol rows, the 8
// of "++" and "--".
void AddWordOperator(const char* name, int32_t id, int32_t operands) {
    AddRow(g_wordOperators, ScriptOperatorRow{name, id, 9, operands});
}

void AddBuiltinFunction(const char* name, int32_t id, int32_t parameterCount, BuiltinHandler handler) {
    AddRow(g_builtins, ScriptBuiltinRow{name, id, parameterCount, handler});
}

void AddScopeSpecifier(const char* name, int32_t bit) { AddRow(g_scopes, NamedId{name, bit}); }

void AddActionScriptClassName(const char* name) { g_as3Classes.push_back(name); }

// Relies on registered ids being zero or more; a negative id would be taken for a missing word.
// IsScopeSpecifier depends on the same rule.
bool IsStatementKeyword(const char* name) { return StatementKeywordId(name) >= 0; }
bool IsWordOperator(const char* name) { return FindWordOperator(name) != nullptr; }
bool IsBuiltinFunction(const char* name) { return FindBuiltinFunction(name) != nullptr; }
bool IsScopeSpecifier(const char* name) { return ScopeSpecifierBit(name) >= 0; }

bool IsReservedWord(const char* name) {
    return InList(kReservedWords, sizeof kReservedWords / sizeof kReservedWords[0], name);
}

bool IsDirectiveWord(const char* name) {
    return InList(kDirectiveWords, sizeof kDirectiveWords / sizeof kDirectiveWords[0], name);
}

bool IsActionScriptClassName(const char* name) {
    if (!name) return false;
    for (const std::string& row : g_as3Classes)
        if (row == name) return true;
    return false;
}

// The script's own constants are tried first, then the installed test, if there is one, with
// export mode 0.
bool IsConstantName(const char* name) {
    if (FindScriptConstant(name)) return true;
    return name && g_extraConstantTest && g_extraConstantTest(name, 0);
}

// Reads only the first byte of the name, so the word may sit inside a longer text without a
// terminator. With the standard tables "id" yields 3: it shares first byte and length with the
// statement "if" and the operators "in" and "is", though it is none of them. Built-in functions
// are not covered by the result.
uint32_t KeywordTablesFor(const char* name, size_t length) {
    uint32_t tables = 0;
    if (g_statements.filter.MayHold(name, length)) tables |= kWordMayBeStatement;
    if (g_wordOperators.filter.MayHold(name, length)) tables |= kWordMayBeOperator;
    if (g_constants.filter.MayHold(name, length)) tables |= kWordMayBeConstant;
    if (g_scopes.filter.MayHold(name, length)) tables |= kWordMayBeScope;
    return tables;
}

int32_t StatementKeywordId(const char* name) {
    const NamedId* row = FindRow(g_statements, name);
    return row ? row->id : -1;
}

int32_t ScopeSpecifierBit(const char* name) {
    const NamedId* row = FindRow(g_scopes, name);
    return row ? row->id : -1;
}

const ScriptOperatorRow* FindWordOperator(const char* name) { return FindRow(g_wordOperators, name); }

const ScriptBuiltinRow* FindBuiltinFunction(const char* name) { return FindRow(g_builtins, name); }
const ScriptConstantRow* FindScriptConstant(const char* name) { return FindRow(g_constants, name); }

const char* OperatorText(int32_t id) {
    // Two symbols carry id 16, "!=" and "<>". Answering here fixes the spelling whatever the order
    // or content of the tables.
    if (id == 16) return "!=";
    for (const ScriptOperatorRow& row : g_wordOperators.rows)
        if (row.id == id) return row.text.c_str();
    for (const ScriptOperatorRow& row : g_operators)
        if (row.id == id) return row.text.c_str();
    // An unknown id gives an empty string, never null.
    return "";
}

// Bits 24 (16 + 8) give "static public", following table order rather than bit order of the
// argument. Bits without a row are ignored and 0 gives an empty text. The next call overwrites the
// buffer, so a caller that needs two results has to copy the first.
const char* ScopeBitsText(int32_t bits) {
    static std::string buffer;
    buffer.clear();
    for (const NamedId& row : g_scopes.rows) {
        if (!(bits & row.id)) continue;
        if (!buffer.empty()) buffer += ' ';
        buffer += row.name;
    }
    return buffer.c_str();
}

// The first matching test picks the message, so a word in several lists gets one report: "String"
// is reported as a function even if it is also a class name. A null name returns false without a
// report, the same answer as for a usable name.
bool CheckScriptName(const char* name, CScriptContext* context) {
    if (!name) return false;
    const char* message = nullptr;
    if (IsStatementKeyword(name))
        message = "'%s' is an actionscript command";
    else if (IsBuiltinFunction(name))
        message = "'%s' is an actionscript function";
    else if (IsConstantName(name))
        message = "'%s' is an actionscript constant";
    else if (IsReservedWord(name))
        message = "'%s' is reserved for actionscript";
    else if (IsScriptClassName(name, 0))
        message = "'%s' is a system class name";
    else if (IsWordOperator(name))
        message = "'%s' is an actionscript operator type";
    else if (IsScopeSpecifier(name))
        message = "'%s' is an actionscript scope specifier";
    if (!message) return false;
    ReportUnitError(context, message, name);
    return true;
}

// Appends without clearing out or removing duplicates, so "class" arrives both as a statement and
// as a reserved word. Symbol operators, directive words and names known only to the extra constant
// test are not included.
void CollectScriptKeywords(std::vector<std::string>& out) {
    for (const NamedId& row : g_statements.rows) out.push_back(row.name);
    for (const ScriptBuiltinRow& row : g_builtins.rows) out.push_back(row.name);
    for (const ScriptConstantRow& row : g_constants.rows) out.push_back(row.name);
    for (const ScriptOperatorRow& row : g_wordOperators.rows) out.push_back(row.text);
    for (const NamedId& row : g_scopes.rows) out.push_back(row.name);
    if (g_classNameCollector) g_classNameCollector(out);
    for (const char* word : kReservedWords) out.push_back(word);
    for (const std::string& name : g_as3Classes) out.push_back(name);
}

// A name from any column is recognised and replaced by the entry of the same row in the target's
// column. The mode tests run in order, so the first one that applies decides when several bits are
// set. The result is either a static string or the caller's own pointer.
const char* TypeNameForMode(const char* typeName, int32_t exportMode) {
    static const char* const rows[5][3] = {
        {"Boolean", "Boolean", "bool"}, {"Number", "Double", "double"}, {"Number", "Float", "float"},
        {"int", "Integer", "int"},      {"String", "String", "string"},
    };
    if (!typeName || !*typeName) return typeName;
    int column;
    if (exportMode & 0xA4)
        column = 0;
    else if (exportMode & 0x10)
        column = 1;
    else if (exportMode & kExportCSharp)
        column = 2;
    else
        return typeName;
    // The first row wins, and "Number" stands in two of them: for the second column it becomes
    // "Double", not "Float". In the other direction "float" and "double" both become "Number" in
    // the first column.
    for (const auto& row : rows)
        for (const char* name : row)
            if (strcmp(name, typeName) == 0) return row[column];
    return typeName;
}

void RenameAs3Words(std::string& text) {
    static const char* const pairs[][2] = {
        {"erase", "clear"}, {"hitTest", "hitTestObject"}, {"xMin", "left"},
        {"yMin", "top"},    {"xMax", "right"},            {"yMax", "bottom"},
    };
    // Whole-word matching leaves names such as "xMinimum" alone and makes a second pass harmless,
    // as "hitTest" inside "hitTestObject" is followed by a letter.
    for (const auto& pair : pairs) ReplaceText(text, pair[0], pair[1], true);
}

// Works on a std::string copy because the renames change the length, then writes the bytes back.
// The copy goes by the stored length rather than stopping at a zero byte.
void RenameAs3Words(CString& text) {
    std::string plain(text.data, static_cast<size_t>(text.length));
    RenameAs3Words(plain);
    text.AssignBytes(static_cast<int>(plain.size()), plain.data());
}

void RewriteNativeTypeWords(std::string& text) {
    // The casts go first: once "bool" has become "var" a "(bool)" cast could no longer be found.
    ReplaceText(text, "(float)", "", false);
    // Traced on "float a = (float)b": the cast is removed, giving "float a = b", and the
    // replacement below then gives "var a = b".
    ReplaceText(text, "(bool)", "", false);
    ReplaceText(text, "float", "var", false);
    ReplaceText(text, "bool", "var", false);
}

// Null brings back the registry test here, whereas null for the collector means that no class
// names are collected, and null for the constant test means no extra constants.
void SetClassNameTest(NameTest test) { g_classNameTest = test ? test : RegistryClassNameTest; }
void SetExtraConstantNameTest(NameTest test) { g_extraConstantTest = test; }
void SetClassNameCollector(NameCollector collector) { g_classNameCollector = collector; }
// Restores the test and the collector together, so that the names refused and the names collected
// come from the same source.
void UseRegistryClassNames() {
    g_classNameTest = RegistryClassNameTest;
    g_classNameCollector = RegistryClassNames;
}

bool IsScriptClassName(const char* name, int32_t exportMode) {
    return name && g_classNameTest && g_classNameTest(name, exportMode);
}
