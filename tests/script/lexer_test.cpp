/*
 * Runs script text through ScanStatement and compares the tokens, written out as text by Join,
 * with expected strings. Most of these checks go through Scan, which keeps the result and the
 * reported errors in the fixture for the test to read afterwards. Other tests call the term
 * readers, text helpers and XML end search directly. SetUp prepares the shared tables and resets
 * the error count before each test.
 */
#include "script_test_support.h"

using namespace script_test;

namespace {

class LexerTest : public testing::Test {
protected:
    void SetUp() override {
        InitTables();
        ResetErrorCount(false);
    }
    // A wrong outcome is recorded without stopping the test, and the collected tokens are returned
    // either way. Success does not mean silence: an unclosed quote reports an error and still
    // returns true, so such callers must read errors_.
    std::string Scan(const char* text, int32_t mode = 1, bool expectOk = true) {
        std::vector<LexToken> tokens;
        std::string errors = CaptureErrors([&] { ok_ = ScanStatement(text, tokens, mode, nullptr); });
        errors_ = errors;
        EXPECT_EQ(ok_, expectOk) << text << " " << errors;
        return Join(tokens);
    }
    // Both fields describe the latest Scan only; the next call overwrites them.
    bool ok_ = false;
    std::string errors_;
};

struct Case {
    // In the expected tokens, op and st are followed by an operator or statement id. A def entry
    // gives name, type (empty for "*"), then 1 if "=" follows and 0 if not.
    const char* text;
    const char* tokens;
};

// Context decides some tokens. A minus after an operator belongs to the number, as in "x = -5",
// but after an item it is op7, as in "x -5". One character in single quotes is a number and two
// are a string; byte 0xE9 is read as signed, 233 - 256 = -23.
TEST_F(LexerTest, TokenTable) {
    // Hex needs a small x: "0X1F" splits into 0 and the word X1F. Nine F digits exceed 32 bits and
    // give the largest value, 4294967295. Byte 0xA0 counts as a blank.
    const Case cases[] = {
        {"'a'", "num:97"},
        {"'ab'", "str:ab"},
        {"''", "str:"},
        {"'\xE9'", "num:-23"},
        {"x = -5", "51:x op40 num:-5"},
        {"x -5", "51:x op7 num:5"},
        {"x.y(1)", "51:x 75:y 55:( num:1 53:)"},
        {"x._parent", "51:x 57:parent"},
        {"var a:Number, b:*, c = 1", "def:a:Number:0:0 def:b::0:0 def:c::1:0 op40 num:1"},
        {"Number n = 4", "def:n:Number:1:0 op40 num:4"},
        {"for (k in o)", "st103:for 53:( 51:k st105:in 51:o 53:)"},
        {"foreach (k in o)", "st104:foreach 53:( 51:k st105:in 51:o 53:)"},
        {"for each (k in o)", "st104:for 53:( 51:k st105:in 51:o 53:)"},
        {"0x1F", "u:31"},
        {"0xFFFFFFFFF", "u:4294967295"},
        {"0X1F", "num:0 51:X1F"},
        {"a === b", "51:a op28 51:b"},
        {"a == b", "51:a op15 51:b"},
        {"a <> b", "51:a op16 51:b"},
        {"a >>>= 2", "51:a op55 num:2"},
        {"[Event(name=\"x\")]", "meta"},
        {"trace(1, 2)", "77:trace 55:( num:1 56:, num:2 53:)"},
        {"foo(1)", "76:foo 55:( num:1 53:)"},
        {"super(1)", "81:super 55:( num:1 53:)"},
        {"base.go(1)", "80:go 55:( num:1 53:)"},
        {"super.x", "82:x"},
        {"new Sprite()", "151:Sprite 55:( 53:)"},
        {"new flash.geom.Point(1)", "152:flash.geom.Point 55:( num:1 53:)"},
        {"root.x", "153:root 57:x"},
        {"_root", "153:root"},
        {"this.a", "150:this 57:a"},
        {"x.@id", "51:x 61:id"},
        {"x.@*", "51:x 61:*"},
        {"@id", "62:id"},
        {"x.(a == 1)", "51:x 63 51:a op15 num:1 53:)"},
        {"x.*", "51:x 60"},
        {"a ? b : c", "51:a 64:? 51:b 54:: 51:c"},
        {"x = {a:1}", "51:x op40 165 51:a 54:: num:1 53:}"},
        // Any word is a key before ":" at the literal's own level; elsewhere it keeps its meaning.
        {"x = {parent: 1, default: f(this, root), new: parent}",
         "51:x op40 165 51:parent 54:: num:1 56:, 51:default 54:: 76:f 55:( 150:this 56:, 153:root 53:) 56:, "
         "51:new 54:: 154:parent 53:}"},
        {"x = [{a: 1}, parent]", "51:x op40 166 165 51:a 54:: num:1 53:} 56:, 154:parent 53:]"},
        // Nested literals open after a key's ":" and an array literal's "[", their keys are keys too.
        {"x = {a: {parent: 1}, b: [{default: 2}], c: [[1]]}",
         "51:x op40 165 51:a 54:: 165 51:parent 54:: num:1 53:} 56:, 51:b 54:: 166 165 51:default 54:: num:2 53:} "
         "53:] 56:, 51:c 54:: 166 166 num:1 53:] 53:] 53:}"},
        {"x = {parent : 1, in\t: 2}", "51:x op40 165 51:parent 54:: num:1 56:, 51:in 54:: num:2 53:}"},
        {"x = c ? parent : root", "51:x op40 51:c 64:? 154:parent 54:: 153:root"},
        // Literals open after a conditional's "?" and its ":".
        {"x = c ? {a: 1} : [2]", "51:x op40 51:c 64:? 165 51:a 54:: num:1 53:} 54:: 166 num:2 53:]"},
        {"x = c ? [1] : {}", "51:x op40 51:c 64:? 166 num:1 53:] 54:: 165 53:}"},
        {"x = [1, 2]", "51:x op40 166 num:1 56:, num:2 53:]"},
        {"a[1]", "51:a 53:[ num:1 53:]"},
        // "(" after an item calls it.
        {"fs[1](2)", "51:fs 53:[ num:1 53:] 55:( num:2 53:)"},
        {"element(\"box\").x", "180:box 57:x"},
        {"link('a/b')", "181:a/b"},
        {"m.element(\"c\")", "51:m 182:c"},
        {"x = pi", "51:x op40 const:pi"},
        {"x is Number", "51:x op72 69:Number"},
        {"typeof x", "op74 51:x"},
        {"1.5e3 .5 -2.5e-1", "num:1500 num:0.5 op7 num:0.25"},
        {"a = ``raw \"q\"``", "51:a op40 str:raw \"q\""},
        {"x = \"a\\\"b\\n\"", "51:x op40 str:a\"b\n"},
        {"f(a:*=5)", "76:f 55:( 51:a 54:: op3 op40 num:5 53:)"},
        {"f(...r)", "76:f 55:( 65:... 51:r 53:)"},
        {"Number(x)", "77:Number 55:( 51:x 53:)"},
        {"x = Number", "51:x op40 69:Number"},
        {"function get x()", "st120:function 51:x 53:( 53:)"},
        {"public static function f()", "st120:function 51:f 53:( 53:)"},
        {"class A extends B", "st140:class 51:A 156:extends 51:B"},
        {"import flash.display.*", "st144:import 51:flash 57:display 60"},
        {"x = <a><b/></a>", "51:x op40 xml:<a><b/></a>"},
        {"if\xA0(x)", "st100:if 53:( 51:x 53:)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, ScopeAndAccessorBits) {
    std::vector<LexToken> tokens;
    ASSERT_TRUE(ScanStatement("public static function set x(v)", tokens, 1, nullptr));
    ASSERT_EQ(tokens[0].what, LexTokenClass::Statement);
    // Modifiers give no tokens of their own; they become bits on the statement token, which is
    // therefore first.
    EXPECT_EQ(tokens[0].scopeBits, kScopePublic | kScopeStatic);
    EXPECT_EQ(tokens[0].value, 8);
    tokens.clear();
    ASSERT_TRUE(ScanStatement("for (var i = 0", tokens, 1, nullptr));
    // Index 2 comes after the for and bracket tokens, because var gives no token.
    EXPECT_EQ(Describe(tokens[2]), "def:i::1:2");
    tokens.clear();
    ASSERT_TRUE(ScanStatement("static var a, b", tokens, 1, nullptr));
    // One static applies to both names, and the comma between them gives no token.
    EXPECT_EQ(Join(tokens), "def:a::0:8 def:b::0:8");
}

TEST_F(LexerTest, ModeDependentWords) {
    // The mode changes both name and token kind: Matrix becomes Object for kExportFlash8 and stays
    // Matrix for kExportPlayer.
    EXPECT_EQ(Scan("x = new Matrix()", kExportFlash8), "51:x op40 152:Object 55:( 53:)");
    EXPECT_EQ(Scan("x = new Matrix()", kExportPlayer), "51:x op40 151:Matrix 55:( 53:)");
    EXPECT_EQ(Scan("_elements", kExportFlash9Abc), "155:_elements");
    EXPECT_EQ(Scan("_elements", kExportPlayer), "51:_elements");
}

struct ErrorCase {
    const char* text;
    const char* message;
    bool ok;
};

TEST_F(LexerTest, Errors) {
    // Some literals are split because a hex escape takes every hex digit that follows: "\x02abc"
    // would be read as one escape.
    const ErrorCase cases[] = {
        {"public static x", "Bad scope specifier 'static public'", false},
        {"x = 5.", "Syntax error - unreadable number", false},
        {"x = 1e+5", "Syntax error - unreadable number", false},
        {"a\nb", "Character syntax error", false},
        {"a \x03 b", "Character syntax error", false},
        {"a \x04 b", "Character syntax error", false},
        {"a \x05 b", "Character syntax error", false},
        {"a \x07 b", "Character syntax error", false},
        {"a = \x06" "1F\x07", "Character syntax error", false},
        {"element(x)", "element (\"element name\") function missing string \"", false},
        {"link(\"x\" )", "link (\"x\") function missing bracket )", false},
        {"m.element(\"c\"", "child (\"c\") function missing bracket )", false},
        {"x = \"abc", "\" missing", true},
        {"x = 'ab", "' missing", true},
        {"x = \x02" "abc", "Code 3 missing", true},
        {"x = <a><b></a>", "Missing XML end tag", false},
        {"x = <a></a></b>", "", true},
        {"x = <a ", "Bad XML tag", false},
    };
    for (const ErrorCase& c : cases) {
        Scan(c.text, 1, c.ok);
        // An empty message is found in any text, so that row checks the result alone.
        EXPECT_NE(errors_.find(c.message), std::string::npos) << c.text << " -> " << errors_;
    }
}

TEST_F(LexerTest, VerbatimAndReaders) {
    // Between bytes 2 and 3 a quote is ordinary text and does not end the string.
    EXPECT_EQ(Scan("x = \x02" "a\"b\x03"), "51:x op40 str:a\"b");
    char buffer[1024];
    EXPECT_EQ(ReadTerm(buffer, "abc_1+x", nullptr), 5);
    EXPECT_STREQ(buffer, "abc_1");
    std::string longTerm(2000, 'a');
    std::string errors = CaptureErrors([&] { EXPECT_EQ(ReadTerm(buffer, longTerm.c_str(), nullptr), 2000); });
    // The term is cut to 1023 characters plus the terminator, but the returned length is still
    // 2000, so a caller can step past all of it.
    EXPECT_EQ(strlen(buffer), 1023u);
    EXPECT_NE(errors.find("Syntax error - term too long"), std::string::npos);
    std::string longText = std::string(1500, 'q') + "\"";
    errors = CaptureErrors([&] { EXPECT_EQ(ReadDoubleQuoted(buffer, longText.c_str(), nullptr), 1500); });
    // Quoted text keeps one character less than a term does. The return value is the index of the
    // closing quote, 1500.
    EXPECT_EQ(strlen(buffer), 1022u);
    EXPECT_NE(errors.find("String too long to read"), std::string::npos);
    int position = 0;
    errors = CaptureErrors([&] { EXPECT_FALSE(CheckElementCallSyntax("x", "element", buffer, position, nullptr)); });
    EXPECT_NE(errors.find("element (\"name\") function missing bracket ("), std::string::npos);
    // An unknown escape keeps its backslash, so the closing quote is at index 4.
    EXPECT_EQ(ReadSingleQuoted(buffer, "a\\qb'", nullptr), 4);
    EXPECT_STREQ(buffer, "a\\qb");
    std::string longNumber(1100, '1');
    // Unlike the two readers above, an overlong number gives -1 instead of a length.
    errors = CaptureErrors([&] { EXPECT_EQ(ReadNumberTerm(buffer, longNumber.c_str(), nullptr), -1); });
    EXPECT_NE(errors.find("Number too long to read"), std::string::npos);
}

// Number literals carry exactly the value the general number reader gives their text, whether or
// not they take the shorter way for small integers.
TEST_F(LexerTest, NumberValuesAreExact) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the rounding has to agree as
    // well.
    const char* literals[] = {
        "0", "-0", "007", "-12", "42", "123456789012345", "-999999999999999", "1234567890123456",
        "9007199254740993", "99999999999999999999", "1.5", ".5", "-0.25", "1e3", "1E-2", "2.5e1",
    };
    for (const char* literal : literals) {
        std::vector<LexToken> tokens;
        // The leading assignment makes a minus part of the number, so each literal gives exactly
        // three tokens.
        std::string text = std::string("x = ") + literal;
        ASSERT_TRUE(ScanStatement(text.c_str(), tokens, 1, nullptr)) << literal;
        ASSERT_EQ(tokens.size(), 3u) << literal;
        ASSERT_EQ(tokens[2].what, LexTokenClass::Number) << literal;
        double expected = TextToReal(literal);
        // Bytes are compared because == treats 0 and -0 as equal.
        EXPECT_EQ(memcmp(&tokens[2].number, &expected, sizeof expected), 0)
            << literal << ": " << tokens[2].number << " instead of " << expected;
    }
}

TEST_F(LexerTest, SharedTextFunctions) {
    // The first pair lands in the low byte: ff, 80, 00 becomes 0x0080FF.
    EXPECT_EQ(ParseHexColor("ff8000"), 0x0080FFu);
    // Each single digit fills the upper half of its byte and the lower half stays zero, so f gives
    // F0, not FF.
    EXPECT_EQ(ParseHexColor("fff"), 0xF0F0F0u);
    EXPECT_EQ(ParseHexColor("ffff"), 0u);
    EXPECT_TRUE(IsOperatorChar('~'));
    EXPECT_FALSE(IsOperatorChar('a'));
    EXPECT_TRUE(IsNumberChar('e'));
    EXPECT_FALSE(IsNumberChar('E'));
    EXPECT_EQ(SkipToCloseBracket("ab]c", 0), 2);
    // Without a closing bracket the result is the text length.
    EXPECT_EQ(SkipToCloseBracket("abc", 1), 3);
    std::string marked = "a\x02q\x03" "b\x06" "1F\x07" "c\x04" "f\x05";
    // The marker pairs 2 and 3, 6 and 7, and 4 and 5 are removed together with the text between
    // them.
    StripMarkers(marked);
    EXPECT_EQ(marked, "abc");
    EXPECT_STREQ(ConcatText("ab", "cd"), "abcd");
    EXPECT_STREQ(TextWithInt("n=", -4), "n=-4");
    EXPECT_STREQ(NewLine(), "\r\n");
}

TEST_F(LexerTest, XmlLiteralEnd) {
    // The result is the index just past the closing tag. The ">" inside the quoted attribute ends
    // nothing, and <b/> needs no end tag, so </a> finishes at 19.
    EXPECT_EQ(FindXmlLiteralEnd("<a x=\"1>\"><b/>t</a> + 1", nullptr), 19);
    EXPECT_EQ(FindXmlLiteralEnd("<br/>;", nullptr), 5);
    EXPECT_EQ(FindXmlLiteralEnd("<a><!-- c --></a>", nullptr), 17);
}

}  // namespace
