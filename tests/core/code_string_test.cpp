/*
 * Checks how generated source text is built piece by piece in a CCodeString and then laid out by
 * FormatCode. Most tests set exportMode or indentation, append names, numbers or raw text, and
 * compare the complete result with the bytes expected. Indentation is pending state: a line break
 * from NewLine() arms it and the next append writes the TABs. The last test joins both halves and
 * passes the formatted C# class to the mcs compiler, so that test needs mcs to be installed.
 */
#include "core/code_string.h"

#include <fstream>
#include <string>

#include "core/process.h"
#include "script/compile.h"
#include "script/script_lexer.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

// Copies by length, so a zero byte inside the text would take part in the comparison too.
std::string TextOf(const CString& s) {
    return std::string(s.data, s.length);
}

std::string Formatted(const char* text, int flags, const char* indent) {
    CString s(text);
    s.FormatCode(flags, indent);
    return TextOf(s);
}

}  // namespace

TEST(CodeString, OnlyTheSharedNewlineStartsAnIndentedLine) {
    CCodeString code;
    code.indentation = 2;
    code.Append(NewLine());
    code.Append("x");
    EXPECT_EQ(TextOf(code), "\r\n\t\tx");

    CCodeString other;
    other.indentation = 2;
    // A literal could share its storage with the string behind NewLine(), which would defeat the
    // test. A local array is bound to have another address.
    char separate[] = "\r\n";  // equal bytes, another pointer
    other.Append(separate);
    other.Append("x");
    EXPECT_EQ(TextOf(other), "\r\nx");

    CCodeString numbers;
    numbers.indentation = 1;
    // The TAB is not written here but by the next append, AppendInt included. That is why two
    // breaks in a row leave no TAB on the empty line between them.
    numbers.Append(NewLine());
    numbers.AppendInt(-42);
    numbers.Append(NewLine());
    numbers.Append(NewLine());  // an empty line stays empty
    numbers.AppendInt(7);
    EXPECT_EQ(TextOf(numbers), "\r\n\t-42\r\n\r\n\t7");
}

TEST(CodeString, DeclarationsFollowTheExportMode) {
    struct Case {
        int32_t mode;
        const char* expected;
    } cases[] = {
        {kExportCSharp, "public float w = 2.5f;\r\n"},
        {kExportFlash9Source, "public var w:Number = 2.5;\r\n"},
        {kExportFlash9Abc, "public var w:Number = 2.5;\r\n"},
        {kExportFlash8, "w = 2.5;\r\n"},
        {kExportEditor, "public ;\r\n"},
    };
    for (const Case& c : cases) {
        CCodeString code;
        code.exportMode = c.mode;
        code.AppendRealDeclaration("public", "w", 2.5, true);
        EXPECT_EQ(TextOf(code), c.expected) << c.mode;
    }
    CCodeString whole;
    whole.exportMode = kExportCSharp;
    // A null modifier leaves no leading space, and false as the last argument leaves out the
    // semicolon and line break. The whole number 3 gets no "f", unlike 2.5 above.
    whole.AppendRealDeclaration(nullptr, "n", 3, false);
    EXPECT_EQ(TextOf(whole), "float n = 3");

    CCodeString assignments;
    assignments.exportMode = kExportCSharp;
    assignments.AppendRealAssignment("name", 3, false);
    assignments.Append(" ");
    // The number is written in rounded form, so 1e-12 comes out as a plain 0 and not in exponent
    // notation.
    assignments.AppendRealAssignment("tiny", 1e-12, false);
    assignments.Append(" ");
    assignments.AppendRealAssignment("half", 0.5, true);
    assignments.AppendBoolAssignment("on", false, true);
    EXPECT_EQ(TextOf(assignments), "name = 3 tiny = 0 half = 0.5f;\r\non = false;\r\n");

    CCodeString flash;
    flash.exportMode = kExportFlash9Source;
    flash.AppendRealAssignment("x", -0.25, false);
    EXPECT_EQ(TextOf(flash), "x = -0.25");
    flash.Append(" SCALE*SCALE");
    // The result is the number of replacements. Both names in SCALE*SCALE become 1.5, without an
    // "f" because the mode is Flash 9 source.
    EXPECT_EQ(flash.ReplaceWithReal("SCALE", 1.5), 2);
    EXPECT_EQ(TextOf(flash), "x = -0.25 1.5*1.5");
}

TEST(CodeString, LanguageAndModeNames) {
    EXPECT_STREQ(LanguageName(4 | 8), "as2");
    EXPECT_STREQ(LanguageName(0x80), "as3");
    // The argument is a set of bits, and 0x20 decides over 2 here.
    EXPECT_STREQ(LanguageName(0x20 | 2), "as3");
    // Names and codes are not exact inverses: 1 gives "native", while "native" gives 2 below.
    EXPECT_STREQ(LanguageName(1), "native");
    EXPECT_STREQ(LanguageName(8), "");
    EXPECT_STREQ(GetExportModeName(4), "Flash 8");
    EXPECT_STREQ(GetExportModeName(0x20), "Flash 9");
    EXPECT_STREQ(GetExportModeName(2), "Vorpmotion");
    EXPECT_STREQ(GetExportModeName(0), "");
    CCodeString code;
    code.exportMode = kExportFlash9Source;
    EXPECT_STREQ(code.LanguageName(), "as3");

    ErrorSink sink;
    EXPECT_EQ(LanguageCode("as2", nullptr), 4);
    EXPECT_EQ(LanguageCode("as3", nullptr), 32);
    EXPECT_EQ(LanguageCode("native", nullptr), 2);
    EXPECT_TRUE(sink.Texts().empty());
    EXPECT_EQ(LanguageCode("AS3", nullptr), 0);  // case-sensitive
    EXPECT_EQ(sink.Last(), "Language code \"AS3\" not implemented");
}

TEST(CodeString, TokenSpaceOnlyWhereNeeded) {
    // The space is left out after an empty text, a blank, "(", ":" or "[", and before a token of
    // kind 52 with subkind 1 or 2. The 51, 1 row shows that the subkind alone does not suppress
    // it.
    struct Case {
        const char* text;
        int kind, subkind;
        const char* expected;
    } cases[] = {
        {"", -1, -1, ""},      {"a", -1, -1, "a "},     {"a ", -1, -1, "a "}, {"f(", -1, -1, "f("},
        {"x:", -1, -1, "x:"},  {"a[", -1, -1, "a["},    {"a", 52, 1, "a"},    {"a", 52, 2, "a"},
        {"a", 52, 3, "a "},    {"a", 51, 1, "a "},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        s.AppendTokenSpace(c.kind, c.subkind);
        EXPECT_EQ(TextOf(s), c.expected) << c.text << " " << c.kind << " " << c.subkind;
    }
}

TEST(CodeString, LayoutPass) {
    // Bit 1 of the flags re-indents; 3 moves the braces as well. Here the pass also ends the text
    // with a line break that the input did not have.
    EXPECT_EQ(Formatted("if(a){b;}", 3, "\t"), "if(a)\r\n{\r\n\tb;\r\n}\r\n");
    // Braces on lines of their own, re-indented with TABs, blank lines at braces removed.
    EXPECT_EQ(Formatted("class A {\r\n\r\n  int x;\r\n  void f() { x = 1; }\r\n\r\n}\r\n", 3, "\t"),
              "class A \r\n{\r\n\tint x;\r\n\tvoid f() \r\n\t{\r\n\t\tx = 1; \r\n\t}\r\n}\r\n");
    // Re-indentation alone keeps the braces where they are.
    EXPECT_EQ(Formatted("if (a) {\r\n        b();\r\n   }\r\nc();", 1, "  "), "if (a) {\r\n  b();\r\n}\r\nc();");
    // An XML literal after an assignment indents by element depth; a closing tag lines up with its opening tag.
    EXPECT_EQ(Formatted("var x = <a>\n<b/>\n<c>t</c>\n</a>;\ny = 1;", 1, "  "),
              "var x = <a>\r\n  <b/>\r\n  <c>t</c>\r\n</a>;\r\ny = 1;");
    // Without flags only line ends and the blank lines at braces change; a last CR goes.
    EXPECT_EQ(Formatted("  a\r\n\r\n}\r", 0, "\t"), "  a\r\n}");
    EXPECT_EQ(Formatted("{\n\n\nx\n}", 0, "\t"), "{\r\nx\r\n}");
    // Empty lines inside a block stay; leading blanks of the text go.
    EXPECT_EQ(Formatted("\n  f();\n\n  g();", 1, "\t"), "f();\r\n\r\ng();");
}

TEST(CodeStringInterop, GeneratedCSharpClassCompiles) {
    CCodeString code;
    code.exportMode = kExportCSharp;
    code.Append("public class Generated {");
    code.Append(NewLine());
    // Setting this after the line break is early enough, since the TABs are written only with the
    // next append.
    code.indentation = 1;
    code.AppendRealDeclaration("public", "width", 2.5, true);
    code.AppendRealDeclaration("public", "height", 3, true);
    // The value is passed as text, so it has to bring its own "f"; C# does not convert a double
    // literal to float implicitly.
    code.AppendDeclaration("public static", "scale", "0.5f", true);
    code.Append("public bool visible;");
    code.Append(NewLine());
    code.Append("public void Reset() {");
    code.Append(NewLine());
    code.indentation = 2;
    code.AppendRealAssignment("width", 1.25, true);
    code.AppendRealAssignment("height", 0, true);
    code.AppendBoolAssignment("visible", true, true);
    // The line break before the brace is already in the text but its TABs are not, so lowering the
    // level now puts the brace one step further out.
    code.indentation = 1;
    code.Append("}");
    code.Append(NewLine());
    code.indentation = 0;
    code.Append("}");
    code.Append(NewLine());
    code.FormatCode(kFormatIndent | kFormatBraces, "\t");
    std::string text = TextOf(code);
    EXPECT_NE(text.find("\tpublic float width = 2.5f;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\twidth = 1.25f;\r\n"), std::string::npos) << text;

    std::string dir = TestTempDir();
    // The temporary stream is closed at the end of this statement, so the whole source is on disk
    // before the compiler starts.
    std::ofstream(dir + "/Generated.cs", std::ios::binary) << text;
    CChildProcess child;
    ASSERT_TRUE(child.OpenPipe());
    ASSERT_TRUE(child.Execute("mcs", ("mcs -target:library \"-out:" + dir + "/Generated.dll\" \"" + dir +
                                      "/Generated.cs\"")
                                         .c_str()));
    std::string output;
    // Reads until the pipe gives nothing more. A child that fills an undrained pipe would block
    // and not finish.
    while (child.ReadChunk())
        output += child.output;
    child.Close();
    EXPECT_EQ(child.exitCode, 0) << output << text;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
}
