/*
 * Feeds short script statements to ScanStatement and then to CheckStatementSyntax, and compares
 * the error text they raise with what each statement should give. The fixture's Check helper joins
 * both steps and turns the outcome into one string, empty for a well-formed statement. A test that
 * asks for them also gets the tokens as the two steps left them, which shows how function
 * statements are rearranged. The nesting test also runs the deepest accepted statements through a
 * ScriptRunner.
 */
#include "script_test_support.h"

using namespace script_test;

namespace {

// Stands where a statement has its block. The literal is split because a hex escape takes in every
// hex digit after it: written as one piece, \x061 would be the single character 0x61.
#define B "\x06" "1\x07"

class SyntaxCheckTest : public testing::Test {
protected:
    void SetUp() override {
        InitTables();
        ResetErrorCount(false);
    }
    // Scans and checks; returns the error text ("" when well formed).
    std::string Check(const char* text, std::vector<LexToken>* out = nullptr) {
        // One capture spans both steps, and the check runs only after a successful scan, so a
        // failed scan leaves ok false.
        std::vector<LexToken> tokens;
        bool scanned = false;
        bool ok = false;
        std::string errors = CaptureErrors([&] {
            scanned = ScanStatement(text, tokens, 1, nullptr, AnyBlock, nullptr);
            if (scanned) {
                LexTokenView view(tokens);
                ok = CheckStatementSyntax(view, nullptr);
            }
        });
        // Malformed texts must scan as well, which makes the errors expected by the Malformed test
        // those of the syntax check and not of the scanner.
        EXPECT_TRUE(scanned) << text << errors;
        // Copied after the check, so the caller sees the list as both steps left it.
        if (out) *out = tokens;
        if (ok) {
            EXPECT_EQ(errors, "") << text;
        }
        // A refusal without a message becomes "?", so the result is empty exactly when the check
        // accepted the statement.
        return ok ? std::string() : errors.empty() ? std::string("?") : errors;
    }
};

TEST_F(SyntaxCheckTest, WellFormed) {
    const char* good[] = {
        "",
        "x = 1",
        "f(1, g(2)), h()",
        "x = a ? b : c",
        "x = (a + b) * c[1]",
        "x = {a: 1, b = 2}",
        "x = {}",
        "x = [1, 2, f(3)]",
        "x = []",
        "x = y.(a == 1)",
        "x = function (a, b) " B,
        "x = function named(a) " B,
        "x = {f: function named(a) " B "}",
        "break", "continue", "_end_",
        "else " B, "try " B, "finally " B,
        "return", "return x + 1",
        "delete a.b",
        "if (x > 1) " B, "while (true) " B, "switch (k) " B, "with (o) " B,
        "catch (e:Error) " B, "catch (e) " B,
        "for (i = 0; i < 10; i++) " B,
        "for (;;) " B,
        "for (var i = 0, j = 1; i < j; i++, j--) " B,
        "for (k in o) " B,
        "for each (var v in o) " B,
        "case 1 + 2:",
        "default:",
        "function f(a, b:Number = 5, ...r):void " B,
        "function f(Number a, b:* = null)",
        "class A " B,
        "class A extends B " B,
        "interface I " B,
        "package a.b " B,
        "package " B,
        "import flash.display.*",
        "[Event(name=\"x\")]",
        B,
        "var a:Number = -5",
    };
    for (const char* text : good) EXPECT_EQ(Check(text), "") << text;
}

TEST_F(SyntaxCheckTest, Malformed) {
    // Many entries are one step away from an accepted one: "return x + 1" passes and "return x, y"
    // does not, although a comma may join whole expressions, as in "f(1, g(2)), h()".
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"return x, y", "Syntax error"},
        {"return x)", "Syntax error"},
        {"public break", "Syntax error"},
        {"break 1", "Syntax error"},
        {"default x:", "Syntax error"},
        {"if x " B, "Syntax error"},
        {"if (x) " B " y", "Syntax error"},
        {"if (x)", "Syntax error"},
        {"for (k o) " B, "Syntax error"},
        {"for (k in o " B, "Syntax error"},
        {"case :", "Syntax error"},
        {"x = (a, b)", "Syntax error"},
        {"x = f(1", "Syntax error"},
        {"a)", "Syntax error"},
        {"delete", "Syntax error"},
        {"else", "Syntax error"},
        {"x = {1: 2}", "Syntax error"},
        {"function f(1) " B, "Syntax error"},
        {"class 5 " B, "'5' cannot be used as a class name"},
        {"class A extends 7 " B, "'7' cannot be used as a base class"},
        {"class A B", "Syntax error"},
        {"import", "Syntax error"},
        {"x = a ? b", "Syntax error"},
        {"x = function a b(c) " B, "Syntax error"},
    };
    for (const auto& c : bad) {
        std::string errors = Check(c.text);
        // Searches for the message inside the captured text, so the line end after it does not
        // matter.
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.text << " -> " << errors;
    }
}

TEST_F(SyntaxCheckTest, FunctionStatementsAreFixed) {
    std::vector<LexToken> tokens;
    EXPECT_EQ(Check("function f(a)", &tokens), "");
    EXPECT_EQ(tokens[0].kind, kStatementFunctionDeclaration);
    EXPECT_EQ(Check("function (a) " B, &tokens), "");
    EXPECT_EQ(tokens[0].kind, kStatementFunction);
    EXPECT_EQ(tokens[0].value, 1);
    EXPECT_EQ(Check("x = function (a) " B, &tokens), "");
    EXPECT_EQ(tokens[2].value, 1);
    // A declaration without the word function, with a return type.
    EXPECT_EQ(Check("Number twice(n) " B, &tokens), "");
    // The leading return type has moved behind the parameters, after a colon, as if the text had
    // been "function twice(n):Number" with its block.
    EXPECT_EQ(Join(tokens), "st120:twice 51:twice 53:( 51:n 53:) 54:: 69:Number block");
}

// Brackets, literals and conditionals nested n deep.
std::string Nested(const std::string& open, const std::string& middle, const std::string& close, int n) {
    // For n = 2, "(", "1" and " + 1)" give "x = ((1 + 1) + 1)".
    std::string text = "x = ";
    for (int i = 0; i < n; ++i) text += open;
    text += middle;
    for (int i = 0; i < n; ++i) text += close;
    return text;
}

TEST_F(SyntaxCheckTest, DeepNestingIsRefused) {
    const struct {
        const char* open;
        const char* middle;
        const char* close;
        int bracketsPerLevel;
    } shapes[] = {
        {"(", "1", ")", 1}, {"[", "1", "]", 1}, {"f(", "1", ")", 1}, {"a ? ", "1", " : 2", 1}, {"f({k: ", "1", "})", 2},
    };
    for (const auto& s : shapes) {
        // The limit is 256 open levels in total. "f({k: " opens two at a time, so 128 repeats
        // reach 256 and pass, while 129 make 258 and are refused.
        int levels = 256 / s.bracketsPerLevel;
        std::string fine = Nested(s.open, s.middle, s.close, levels);
        EXPECT_EQ(Check(fine.c_str()), "") << s.open;
        std::string deep = Nested(s.open, s.middle, s.close, levels + 1);
        // An exact comparison: however deep the text goes, the refusal is reported once.
        EXPECT_EQ(Check(deep.c_str()), "Syntax error\n") << s.open;
    }
    // The whole engine takes the deepest statement the check lets through.
    ScriptRunner runner(1);
    // Gives a a true value, so each conditional in the second run goes on into its first branch.
    runner.Run("var a = 1");
    // The innermost 1 plus one for each of the 256 levels makes 257.
    EXPECT_EQ(runner.Run(Nested("(", "1", " + 1)", 256).c_str()), "257");
    EXPECT_EQ(runner.errors, "");
    EXPECT_EQ(runner.Run(Nested("a ? ", "1", " : 2", 256).c_str()), "1");
    EXPECT_EQ(runner.errors, "");
}

}  // namespace
