// Generated expressions of the part of the language that ECMAScript defines the same way, evaluated by
// our engine and by Debian's mujs; both results are printed with 7 significant digits and must agree.
// Left out on purpose: && and || (ours give truth values), character literals, ">>> 0" on negative
// numbers (ours gives a signed Integer), division by zero (ours reports and gives 0), mixed-type
// equality, the truth value of a Number holding NaN, and numbers written with more than 7 digits.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "script_test_support.h"
#include "support/test_env.h"

using namespace script_test;

namespace {

class ExpressionGenerator {
public:
    explicit ExpressionGenerator(uint32_t seed) : random_(seed) {}

    std::string Any(int depth) {
        switch (Pick(depth > 0 ? 7 : 2)) {
            case 0: case 1: return Arithmetic(depth);
            case 2: return Comparison(depth);
            case 3: return Bitwise(depth);
            case 4: return Unary(depth);
            case 5: return Concatenation(depth);
            default: return Conditional(depth);
        }
    }

private:
    std::mt19937 random_;

    int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

    std::string SmallInt() { return std::to_string(Pick(21)); }
    std::string Number() {
        static const char* const decimals[] = {"0.5", "1.25", "2.5", "0.1", "3.75", "10", "0.2", "7.5", "100", "0.03"};
        return Pick(3) == 0 ? decimals[Pick(10)] : SmallInt();
    }
    // A numeric operand: a literal or a bracketed numeric expression.
    std::string Operand(int depth) {
        if (depth <= 0 || Pick(3) == 0) return Pick(5) == 0 ? "-" + Number() : Number();
        if (Pick(6) == 0) return "(" + Conditional(depth - 1) + ")";
        return "(" + Numeric(depth - 1) + ")";
    }
    std::string Numeric(int depth) {
        switch (Pick(depth > 0 ? 4 : 1)) {
            case 0: case 1: return Arithmetic(depth);
            case 2: return Bitwise(depth);
            default: return Unary(depth);
        }
    }
    // A chain of operators whose precedence and associativity both languages share.
    std::string Arithmetic(int depth) {
        static const char* const ops[] = {" + ", " - ", " * ", " / ", " % "};
        std::string text = Operand(depth);
        int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) text += ops[Pick(5)] + Operand(depth);
        return text;
    }
    std::string Comparison(int depth) {
        static const char* const ops[] = {" < ", " > ", " <= ", " >= ", " == ", " != ", " === ", " !== "};
        return Operand(depth) + ops[Pick(8)] + Operand(depth);
    }
    // Integer operands stay small, so that products of integers never leave 32 bits.
    std::string IntOperand(int depth) {
        if (depth <= 0 || Pick(2) == 0) return Pick(4) == 0 ? "-" + SmallInt() : SmallInt();
        return "(" + Bitwise(depth - 1) + ")";
    }
    std::string Bitwise(int depth) {
        switch (Pick(4)) {
            case 0: {
                static const char* const ops[] = {" & ", " | ", " ^ "};
                return "(" + IntOperand(depth) + ")" + ops[Pick(3)] + "(" + IntOperand(depth) + ")";
            }
            case 1: return "(" + IntOperand(depth) + ") << " + std::to_string(Pick(9));
            case 2: return "(" + IntOperand(depth) + ") >> " + std::to_string(Pick(9));
            default: return SmallInt() + " >>> " + std::to_string(1 + Pick(8));
        }
    }
    std::string Unary(int depth) {
        switch (Pick(3)) {
            case 0: return "-(" + Numeric(depth > 0 ? depth - 1 : 0) + ")";
            case 1: return "~(" + IntOperand(depth) + ")";
            default: return "!(" + IntOperand(depth) + ")";
        }
    }
    std::string Concatenation(int depth) {
        static const char* const words[] = {"\"a\"", "\"bc\"", "\"x y\""};
        switch (Pick(3)) {
            case 0: return std::string(words[Pick(3)]) + " + " + SmallInt() + " + " + SmallInt();
            case 1: return SmallInt() + " + " + SmallInt() + " + " + words[Pick(3)];
            default: return std::string(words[Pick(3)]) + " + (" + IntOperand(depth) + ")";
        }
    }
    std::string Conditional(int depth) {
        std::string text = Comparison(depth - 1) + " ? " + Operand(depth - 1) + " : ";
        // A conditional in the else branch chains to the right, as in ECMAScript.
        return text + (Pick(3) == 0 ? Conditional(depth - 1) : Operand(depth - 1));
    }
};

// Prints numbers as the program does: 7 significant digits, plain or with an exponent.
const char* kJsPrelude = R"JS(
function trimZeros(s) { while (s.length > 0 && s.charAt(s.length - 1) == "0") s = s.slice(0, -1); return s; }
function f7(x) {
  if (x !== x) return "NaN";
  if (x === Infinity) return "Infinity";
  if (x === -Infinity) return "-Infinity";
  x = x + 0;
  if (x === 0) return "0";
  var sign = x < 0 ? "-" : "";
  if (x < 0) x = -x;
  var parts = x.toExponential(6).split("e");
  var digits = parts[0].replace(".", "");
  var decpt = parseInt(parts[1], 10) + 1;
  if (decpt == 0) { var f = trimZeros(digits); return sign + (f.length ? "0." + f : "0"); }
  if (decpt == -1 || decpt == -2) return sign + "0." + (decpt == -1 ? "0" : "00") + trimZeros(digits);
  if (decpt < -2 || decpt > 7) {
    var rest = trimZeros(digits.slice(1));
    return sign + digits.charAt(0) + (rest.length ? "." + rest : "") + "e" + (decpt - 1);
  }
  var fraction = trimZeros(digits.slice(decpt));
  return sign + digits.slice(0, decpt) + (fraction.length ? "." + fraction : "");
}
function p(v) { print(typeof v == "number" ? f7(v) : String(v)); }
)JS";

TEST(MujsInterop, GeneratedExpressionsAgree) {
    ExpressionGenerator generator(20261214);
    std::vector<std::string> texts;
    std::vector<std::string> ours;
    ScriptRunner runner;
    while (texts.size() < 400) {
        std::string text = generator.Any(3);
        std::string printed = runner.Run(text.c_str());
        // Division by zero is one of the differences left out.
        if (!runner.errors.empty() || printed == "<error>" || printed == "<none>") continue;
        texts.push_back(text);
        ours.push_back(printed);
    }
    std::string path = TestTempDir() + "/expressions.js";
    {
        std::ofstream js(path);
        js << kJsPrelude;
        for (const std::string& text : texts) js << "p(" << text << ");\n";
    }
    std::string command = "mujs " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::istringstream lines(output);
    std::string line;
    size_t i = 0;
    int mismatches = 0;
    while (std::getline(lines, line) && i < texts.size()) {
        if (line != ours[i]) {
            ++mismatches;
            ADD_FAILURE() << texts[i] << "\n  ours: " << ours[i] << "\n  mujs: " << line;
        }
        ++i;
    }
    EXPECT_EQ(i, texts.size()) << output;
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
