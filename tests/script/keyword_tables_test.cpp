/*
 * Looks words up in the script keyword, operator, type-name and constant tables and checks what
 * comes back. The tables are shared state outside the fixture, so SetUp prepares them before each
 * test. Tests that empty or change them end by calling ClearScriptKeywordTables and then
 * InitScriptKeywordTables.
 */
#include "script_test_support.h"

using namespace script_test;

namespace {

class KeywordTablesTest : public testing::Test {
protected:
    void SetUp() override {
        InitTables();
        ResetErrorCount(false);
    }
};

TEST_F(KeywordTablesTest, CheckScriptNameMessages) {
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"if", "'if' is an actionscript command"},
        {"_end_", "'_end_' is an actionscript command"},
        {"trace", "'trace' is an actionscript function"},
        {"pi", "'pi' is an actionscript constant"},
        {"newline", "'newline' is an actionscript constant"},
        {"super", "'super' is reserved for actionscript"},
        {"Movie", "'Movie' is a system class name"},
        {"instanceof", "'instanceof' is an actionscript operator type"},
        {"public", "'public' is an actionscript scope specifier"},
    };
    for (const auto& c : cases) {
        bool refused = false;
        // CheckScriptName returns true for a name it refuses. CaptureErrors returns the reported
        // text, so that result leaves the lambda through refused.
        std::string errors = CaptureErrors([&] { refused = CheckScriptName(c.name, nullptr); });
        EXPECT_TRUE(refused) << c.name;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.name << ": " << errors;
    }
    // Accepted names must report nothing. "PI" passes although "pi" is refused above, because case
    // counts.
    std::string errors = CaptureErrors([&] {
        EXPECT_FALSE(CheckScriptName("myVar", nullptr));
        EXPECT_FALSE(CheckScriptName("PI", nullptr));
    });
    EXPECT_EQ(errors, "");
}

TEST_F(KeywordTablesTest, ScopeBitsInTableOrder) {
    // The combined bits carry no order, so the words follow the table: static comes before public.
    EXPECT_STREQ(ScopeBitsText(kScopePublic | kScopeStatic), "static public");
    EXPECT_STREQ(ScopeBitsText(kScopeFinal | kScopeConst | kScopeOverride), "const override final");
    // Bits without a row add no word; the result is then an empty string, not null.
    EXPECT_STREQ(ScopeBitsText(128 | 2048), "");
    EXPECT_EQ(ScopeSpecifierBit("dynamic"), 1024);
}

TEST_F(KeywordTablesTest, TypeNamesPerExportMode) {
    const struct {
        const char* name;
        int32_t mode;
        const char* expected;
    } cases[] = {
        {"Float", kExportCSharp, "float"},   {"int", kExportFlash8, "int"},
        {"Integer", 0x10, "Integer"},        {"Double", kExportFlash9Abc, "Number"},
        {"Number", kExportCSharp, "double"}, {"Boolean", kExportCSharp, "bool"},
        {"String", kExportPlayer, "String"}, {"int", 0x10, "Integer"},
        {"Sprite", kExportFlash8, "Sprite"}, {"", kExportFlash8, ""},
    };
    // A name without a mapping comes back unchanged, as "Sprite" and the empty name do. The mode
    // matters: "int" stays "int" for kExportFlash8 but becomes "Integer" for 0x10.
    for (const auto& c : cases) EXPECT_STREQ(TypeNameForMode(c.name, c.mode), c.expected) << c.name;
}

TEST_F(KeywordTablesTest, TablesAndLookups) {
    EXPECT_EQ(StatementKeywordId("foreach"), 104);
    EXPECT_EQ(StatementKeywordId("If"), -1);
    EXPECT_TRUE(IsDirectiveWord("#elif"));
    EXPECT_TRUE(IsDirectiveWord("c#"));
    EXPECT_FALSE(IsDirectiveWord("#replace"));
    EXPECT_EQ(FindBuiltinFunction("getURL")->parameterCount, -1);
    EXPECT_EQ(FindBuiltinFunction("RGB")->id, 18);
    EXPECT_EQ(FindWordOperator("typeof")->operands, 1);
    EXPECT_EQ(FindScriptConstant("pi")->number, 3.14159265359);
    EXPECT_EQ(OperatorTable().size(), 39u);
    // The lexer also gives id 16 to "<>", yet the text returned for that id is "!=".
    EXPECT_STREQ(OperatorText(16), "!=");
    EXPECT_STREQ(OperatorText(71), "in");
    EXPECT_STREQ(OperatorText(36), ">>>");
    EXPECT_STREQ(OperatorText(99), "");
    std::vector<std::string> words;
    CollectScriptKeywords(words);
    EXPECT_EQ(words.front(), "if");
    EXPECT_EQ(words.back(), "Application");
    // The terms add up to 99, so a keyword added to the collected tables changes this total.
    EXPECT_EQ(words.size(), 23u + 28 + 6 + 5 + 11 + 26);
}

// Lookups pass over a word whose first byte and length no row has; words that do share them, and
// long words (whose lengths the quick test does not tell apart), must still be compared in full.
TEST_F(KeywordTablesTest, LookupsTellApartWordsOfTheSameStartAndLength) {
    // Both names have 43 characters and differ only in the last three, so only a full comparison
    // separates them. Their common 40-character start is looked up below too and must match
    // neither.
    const std::string longName = "aVeryLongBuiltinFunctionNameBeyondThirtyOne";
    const std::string longLookalike = "aVeryLongBuiltinFunctionNameBeyondThirtyTwo";
    AddBuiltinFunction(longName.c_str(), 90, 2, nullptr);
    const struct {
        const char* word;
        int32_t statement;  // StatementKeywordId
        int32_t builtin;    // FindBuiltinFunction's id, -1 for none
        int32_t scope;      // ScopeSpecifierBit
        bool constant;
        bool wordOperator;
    } cases[] = {
        {"return", 124, -1, -1, false, false},
        {"retune", -1, -1, -1, false, false},    // as "return": first byte and length
        {"returns", -1, -1, -1, false, false},
        {"trace", -1, 0, -1, false, false},
        {"trade", -1, -1, -1, false, false},
        {"private", -1, -1, kScopePrivate, false, false},
        {"primate", -1, -1, -1, false, false},
        {"null", -1, -1, -1, true, false},
        {"nill", -1, -1, -1, false, false},
        {"in", -1, -1, -1, false, true},
        {"is", -1, -1, -1, false, true},
        {"it", -1, -1, -1, false, false},
        {"", -1, -1, -1, false, false},
        {longName.c_str(), -1, 90, -1, false, false},
        {longLookalike.c_str(), -1, -1, -1, false, false},
        {"aVeryLongBuiltinFunctionNameBeyondThirty", -1, -1, -1, false, false},
    };
    // Each word goes through all five lookups, so a word known to one table must be missing from
    // the other four.
    for (const auto& c : cases) {
        EXPECT_EQ(StatementKeywordId(c.word), c.statement) << c.word;
        const ScriptBuiltinRow* builtin = FindBuiltinFunction(c.word);
        // "trace" has id 0, so the pointer decides whether a row exists, and -1 stands for none.
        EXPECT_EQ(builtin ? builtin->id : -1, c.builtin) << c.word;
        EXPECT_EQ(ScopeSpecifierBit(c.word), c.scope) << c.word;
        EXPECT_EQ(FindScriptConstant(c.word) != nullptr, c.constant) << c.word;
        EXPECT_EQ(FindWordOperator(c.word) != nullptr, c.wordOperator) << c.word;
    }
    // Emptied tables find nothing, and what is added afterwards is found.
    ClearScriptKeywordTables();
    EXPECT_EQ(StatementKeywordId("return"), -1);
    EXPECT_EQ(FindBuiltinFunction(longName.c_str()), nullptr);
    AddStatementKeyword("retune", 7);
    EXPECT_EQ(StatementKeywordId("retune"), 7);
    // "return" shares its first byte and length with the newly added "retune", so the quick test
    // lets it through and the full comparison must reject it.
    EXPECT_EQ(StatementKeywordId("return"), -1);
    // Refilling brings back the standard rows only: "return" has id 124 again, while the long name
    // added by this test stays gone.
    ClearScriptKeywordTables();
    InitScriptKeywordTables();
    EXPECT_EQ(StatementKeywordId("return"), 124);
    EXPECT_EQ(FindBuiltinFunction(longName.c_str()), nullptr);
}

// An operator is the first row, in table order, whose text starts the text; the text may end before
// a longer row's text does.
TEST_F(KeywordTablesTest, OperatorsMatchTheFirstRowThatStartsTheText) {
    const struct {
        const char* text;
        const char* matched;  // nullptr: none
    } cases[] = {
        {">>>=1", ">>>="}, {">>>", ">>>"}, {">>= x", ">>="}, {">>", ">>"}, {">= ", ">="}, {">", ">"},
        {"!==", "!=="},    {"!=", "!="},   {"!~a", "!~"},    {"!x", "!"},   {"<>b", "<>"}, {"<<=", "<<="},
        {"=== ", "==="},   {"= =", "="},   {"%", "%"},       {"@", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        // For ">>= x" the rows ">>>=" and ">>>" fail at the third character and ">>=" matches. In
        // "= =" the blank rules out the longer operators, leaving "=".
        const ScriptOperatorRow* row = MatchOperator(c.text);
        // The std::string makes this a comparison of contents, not of pointers, and gives a
        // missing row a printable value.
        EXPECT_EQ(row ? row->text : std::string("none"), c.matched ? c.matched : "none") << c.text;
    }
    // A table changed after a match is matched as it is now; a row with an empty text matches anything.
    ClearScriptKeywordTables();
    EXPECT_EQ(MatchOperator(">>"), nullptr);
    AddOperator(">", 12, 3, 2);
    AddOperator(">>", 31, 4, 2);  // after ">": never reached
    // The empty row has to come last, since it would hide every row after it. "@" fails on ">" and
    // ">>" and so ends here with id 99.
    AddOperator("", 99, 0, 0);
    EXPECT_EQ(MatchOperator(">>")->id, 12);
    EXPECT_EQ(MatchOperator("@")->id, 99);
    ClearScriptKeywordTables();
    InitScriptKeywordTables();
    EXPECT_EQ(MatchOperator(">>")->id, 31);
}

TEST_F(KeywordTablesTest, OutputRewrites) {
    // Whole words are replaced: xMax becomes right, but xMaxi stays as it is.
    std::string text = "r.xMax + r.yMin - hitTest(xMaxi) erase";
    RenameAs3Words(text);
    EXPECT_EQ(text, "r.right + r.top - hitTestObject(xMaxi) clear");
    // Type words become var and casts disappear. Unlike the renaming above, this also changes the
    // start of a longer word, so "boolean" turns into "varean".
    std::string native = "float x = (float)y; bool b = (bool)z; boolean";
    RewriteNativeTypeWords(native);
    EXPECT_EQ(native, "var x = y; var b = z; varean");
}

}  // namespace
