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
        std::string errors = CaptureErrors([&] { refused = CheckScriptName(c.name, nullptr); });
        EXPECT_TRUE(refused) << c.name;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.name << ": " << errors;
    }
    std::string errors = CaptureErrors([&] {
        EXPECT_FALSE(CheckScriptName("myVar", nullptr));
        EXPECT_FALSE(CheckScriptName("PI", nullptr));
    });
    EXPECT_EQ(errors, "");
}

TEST_F(KeywordTablesTest, ScopeBitsInTableOrder) {
    EXPECT_STREQ(ScopeBitsText(kScopePublic | kScopeStatic), "static public");
    EXPECT_STREQ(ScopeBitsText(kScopeFinal | kScopeConst | kScopeOverride), "const override final");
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
    EXPECT_STREQ(OperatorText(16), "!=");
    EXPECT_STREQ(OperatorText(71), "in");
    EXPECT_STREQ(OperatorText(36), ">>>");
    EXPECT_STREQ(OperatorText(99), "");
    std::vector<std::string> words;
    CollectScriptKeywords(words);
    EXPECT_EQ(words.front(), "if");
    EXPECT_EQ(words.back(), "Application");
    EXPECT_EQ(words.size(), 23u + 28 + 6 + 5 + 11 + 26);
}

TEST_F(KeywordTablesTest, OutputRewrites) {
    std::string text = "r.xMax + r.yMin - hitTest(xMaxi) erase";
    RenameAs3Words(text);
    EXPECT_EQ(text, "r.right + r.top - hitTestObject(xMaxi) clear");
    std::string native = "float x = (float)y; bool b = (bool)z; boolean";
    RewriteNativeTypeWords(native);
    EXPECT_EQ(native, "var x = y; var b = z; varean");
}

}  // namespace
