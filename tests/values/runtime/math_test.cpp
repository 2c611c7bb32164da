// The Math class (values/runtime/math.cpp).
#include "values/runtime/math.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "object/method_call.h"
#include "object/method_table.h"
#include "script/script_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"

using namespace script_test;

namespace {

// Looks the method up by name on the Math unit and reads the result as a double, so no digits are
// lost to text as they could be in a script step. The value is read before RecycleIfFree, because
// the result unit may be gone afterwards.
double CallMath(const char* name, std::initializer_list<double> args) {
    CMethodCall call(nullptr);
    for (double a : args) call.AddArgument(NewNumberUnit(a));
    CUnit* result = DispatchMethod(GetMathUnit(), name, call);
    double value = result->AsNumber(nullptr);
    RecycleIfFree(result);
    return value;
}

// The range keeps inputs where the function is defined: asin and acos stay within -1..1, log
// starts above 0, and tan stops at 1.5, short of its pole at pi/2.
struct Function {
    const char* name;
    int arity;
    double low, high;  // the inputs' range
};

// 50 inputs of each function, spread over its range by a fixed sequence.
std::vector<std::vector<double>> Inputs(const Function& f) {
    std::vector<std::vector<double>> inputs;
    // The seed is local, so each call restarts the sequence: sin and cos, with equal arity and
    // range, get the same 50 inputs, and a failure repeats on the next run.
    uint32_t state = 12345;
    auto next = [&state, &f] {
        // Unsigned arithmetic wraps at 32 bits by definition. The 16 bits taken from the state
        // give 0..65535, so both ends of the range can be reached. The first draw is 56342, which
        // for -10..10 gives about 7.19.
        state = state * 1103515245u + 12345u;
        return f.low + (f.high - f.low) * ((state >> 8) & 0xFFFF) / 65535.0;
    };
    for (int i = 0; i < 50; ++i) {
        std::vector<double> args;
        for (int a = 0; a < f.arity; ++a) args.push_back(next());
        inputs.push_back(args);
    }
    return inputs;
}

TEST(MathInterop, FunctionsEqualNodeToOnePartIn1e15) {
    InitEngine();
    const Function functions[] = {
        {"sin", 1, -10, 10},   {"cos", 1, -10, 10},  {"tan", 1, -1.5, 1.5}, {"asin", 1, -1, 1},
        {"acos", 1, -1, 1},    {"atan", 1, -50, 50}, {"atan2", 2, -5, 5},   {"pow", 2, 0.1, 8},
        {"log", 1, 0.001, 1e6}, {"sqrt", 1, 0, 1e6},
    };
    std::string program;
    std::vector<double> ours;
    for (const Function& f : functions) {
        for (const std::vector<double>& args : Inputs(f)) {
            char line[256];
            if (f.arity == 1) {
                // 17 significant digits carry a double to text and back unchanged, so node
                // computes on exactly the input used here. One line is printed per call, in the
                // order of ours, which lets the results be matched by index.
                snprintf(line, sizeof line, "console.log(Math.%s(%.17g).toPrecision(17))\n", f.name, args[0]);
                ours.push_back(CallMath(f.name, {args[0]}));
            } else {
                snprintf(line, sizeof line, "console.log(Math.%s(%.17g, %.17g).toPrecision(17))\n", f.name, args[0],
                         args[1]);
                ours.push_back(CallMath(f.name, {args[0], args[1]}));
            }
            program += line;
        }
    }
    std::string path = TestTempDir() + "/math_cases.js";
    PutFile(path, program);
    std::string out;
    ASSERT_EQ(RunCommand("node " + path, &out), 0);
    std::istringstream lines(out);
    for (size_t i = 0; i < ours.size(); ++i) {
        double node = 0;
        ASSERT_TRUE(lines >> node) << i;
        // The error is relative, so a result near 1000 may differ by about 1e-12. For a result of
        // zero the scale falls back to 1, which avoids dividing by zero.
        double scale = std::fabs(node) > 1e-300 ? std::fabs(node) : 1.0;
        EXPECT_LE(std::fabs(ours[i] - node) / scale, 1e-15) << i << ": " << ours[i] << " vs " << node;
    }
}

TEST(Math, EdgesAndConstants) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"Math.round(-2.5)", "-2", ""},
        {"Math.round(2.5)", "3", ""},
        {"Math.min(2, 2)", "2", ""},
        {"Math.min(1, 2)", "1", ""},
        {"Math.max(1, 2)", "2", ""},
        {"Math.abs(-3)", "3", ""},
        {"Math.ceil(1.2)", "2", ""},
        {"Math.floor(-1.2)", "-2", ""},
        {"Math.PI - 3.14159265359", "0", ""},
        {"Math.min(1, 2, 3)", "null", "Method 'min (value, value)' was given 3 parameters when 2 were expected"},
        {"Math.pow(2)", "null", "Method 'pow (value, power)' was given 1 parameters when 2 were expected"},
    });
    // The stored constants, not the full-precision ones.
    const std::pair<const char*, double> constants[] = {
        {"PI", 3.14159265359}, {"SQRT2", 1.41421356237}, {"SQRT1_2", 0.707106781188095}, {"E", 2.71828183},
        {"LN2", 0.69314718},   {"LN10", 2.30258512},     {"LOG2E", 1.44269504},          {"LOG10E", 0.43429448},
    };
    // The comparison is exact on purpose: the full value of pi differs from the stored one by only
    // about 2e-13, which a tolerant check could let through.
    for (const auto& [name, value] : constants) {
        CUnit* unit = GetMathUnit()->GetProperty(name, nullptr);
        EXPECT_EQ(unit->AsNumber(nullptr), value) << name;
        RecycleIfFree(unit);
    }
    EXPECT_DOUBLE_EQ(CallMath("atan2", {1, 0}), M_PI / 2);
    // Ties and NaN give the second argument.
    EXPECT_TRUE(std::isnan(CallMath("max", {1, NAN})));
    // Both orders are tried because a NaN makes the comparison false whichever side it is on. The
    // NaN results need isnan, since NaN is not equal even to itself.
    EXPECT_EQ(CallMath("max", {NAN, 1}), 1);
    EXPECT_TRUE(std::isnan(CallMath("min", {1, NAN})));
    EXPECT_EQ(CallMath("min", {NAN, 1}), 1);
    double r = CallMath("random", {});
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 1);
}

}  // namespace
