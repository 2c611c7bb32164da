#include "script_test_support.h"

using namespace script_test;

namespace {

struct EvalCase {
    const char* text;
    const char* printed;
    const char* errors;
};

TEST(Evaluate, OperatorTable) {
    const EvalCase cases[] = {
        {"2 + 3 * 4", "14", ""},
        {"10 - 4 - 3", "3", ""},
        {"(2 + 3) * 4", "20", ""},
        {"1 / 3", "0.3333333", ""},
        {"-2 * 3", "-6", ""},
        {"7 % 3", "1", ""},
        {"-7 % 3", "-1", ""},
        {"\"a\" + 1 + 2", "a12", ""},
        {"1 + 2 + \"a\"", "3a", ""},
        {"5 & 3", "1", ""},
        {"5 | 3", "7", ""},
        {"5 ^ 3", "6", ""},
        {"1 << 4", "16", ""},
        {"-16 >> 2", "-4", ""},
        {"-1 >>> 28", "15", ""},
        {"-1 >>> 0", "-1", ""},
        {"~5", "-6", ""},
        {"!0", "true", ""},
        {"1 < 2", "true", ""},
        {"2 <= 1", "false", ""},
        {"1 == 1", "true", ""},
        {"1 != 1", "false", ""},
        {"1 <> 2", "true", ""},
        {"\"a\" === \"a\"", "true", ""},
        {"1 && 0", "false", ""},
        {"0 || 2", "true", ""},
        {"(7 % 0) < 1", "false", ""},
        {"(7 % 0) >= 1", "false", ""},
        {"7 % 0", "NaN", ""},
        {"7 / 0", "0", "Divide by zero"},
        {"typeof \"s\"", "string", ""},
        {"1 > 2 ? 10 : 20", "20", ""},
        {"3 > 2 ? 1 + 1 : 5", "2", ""},
        {"pi", "3.141593", ""},
        {"123456789", "1.234568e8", ""},
        {"0.0001234", "1.234e-4", ""},
        {"5 = 3", "<none>", "Number cannot be assigned a value"},
        {"1 ~= 2", "<error>", ""},
    };
    for (const EvalCase& c : cases) {
        ScriptRunner runner;
        EXPECT_EQ(runner.Run(c.text), c.printed) << c.text;
        EXPECT_EQ(runner.errors, c.errors) << c.text;
    }
}

TEST(Evaluate, VariablesAndAssignments) {
    ScriptRunner runner;
    const EvalCase steps[] = {
        {"var a = 1", "1", ""},
        {"var b = 2", "2", ""},
        {"a = b = 3", "3", ""},
        {"a", "3", ""},
        {"b", "3", ""},
        {"var x = 5", "5", ""},
        {"var y = x++", "5", ""},
        {"x", "6", ""},
        {"y", "5", ""},
        {"++x", "7", ""},
        {"var s = \"ab\"", "ab", ""},
        {"s += 1", "ab1", ""},
        {"var n = 4", "4", ""},
        {"n += \"2\"", "6", ""},
        {"n -= 1", "5", ""},
        {"n *= 3", "15", ""},
        {"n /= 0", "0", "Divide by zero"},
        {"var k = 6", "6", ""},
        {"k &= 3", "2", ""},
        {"k |= 8", "10", ""},
        {"k <<= 2", "40", ""},
        {"k >>= 1", "20", ""},
        {"k ^= 1", "21", ""},
        {"var m = -1", "-1", ""},
        {"m >>>= 28", "15", ""},
        {"typeof s", "string", ""},
    };
    for (const EvalCase& c : steps) {
        EXPECT_EQ(runner.Run(c.text), c.printed) << c.text;
        EXPECT_EQ(runner.errors, c.errors) << c.text;
    }
}

}  // namespace
