/*
 * Gives scripts the Math functions and constants. The functions are rows of one method table that
 * is registered on a prototype; each reads its arguments as numbers, computes with the C++ library
 * and returns a number unit. The constants sit in a separate table that is filled on the first
 * lookup if start-up has not done so already. Reading a property of the Math unit tries that table
 * before the base class.
 */
#include "values/runtime/math.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/random.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "values/value_units.h"

namespace {

struct MathConstant {
    std::string name;
    double value;
};

// A static inside a function is built on its first use, so the table is ready whatever the order
// in which other static objects are initialised.
std::vector<MathConstant>& Constants() {
    static std::vector<MathConstant> constants;
    return constants;
}

CUnit* Number(double x) { return NewNumberUnit(x); }
double Arg(CMethodCall& call, int32_t i) { return call.ArgNumber(i); }

// Makes a script method out of a plain one-argument function. The function is a template argument,
// so each instance has its own address to put in the method table.
template <double (*F)(double)>
CUnit* Unary(CUnit*, CMethodCall& call) {
    return Number(F(Arg(call, 0)));
}

double Abs(double x) { return std::fabs(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
// Halves go up, not away from zero: 2.5 gives floor(3.0) = 3 and -2.5 gives floor(-2.0) = -2,
// where std::round would give -3.
double Round(double x) { return std::floor(x + 0.5); }
double Sqrt(double x) { return std::sqrt(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }

// The first argument when the second is greater; otherwise (ties and NaN included) the second.
CUnit* Math_min(CUnit*, CMethodCall& call) {
    double a = Arg(call, 0), b = Arg(call, 1);
    return Number(b > a ? a : b);
}

// The first argument when the second is less; otherwise (ties and NaN included) the second.
CUnit* Math_max(CUnit*, CMethodCall& call) {
    double a = Arg(call, 0), b = Arg(call, 1);
    return Number(b < a ? a : b);
}

CUnit* Math_random(CUnit*, CMethodCall&) { return Number(RandomReal(0, 1)); }
CUnit* Math_pow(CUnit*, CMethodCall& call) { return Number(std::pow(Arg(call, 0), Arg(call, 1))); }
CUnit* Math_atan2(CUnit*, CMethodCall& call) { return Number(std::atan2(Arg(call, 0), Arg(call, 1))); }

constexpr int32_t kEveryMode = -1;

const MethodRow kMathMethods[] = {
    {"abs", &Unary<&Abs>, 1, 1, "value", kEveryMode},
    {"min", &Math_min, 2, 2, "value, value", kEveryMode},
    {"max", &Math_max, 2, 2, "value, value", kEveryMode},
    {"ceil", &Unary<&Ceil>, 1, 1, "value", kEveryMode},
    {"floor", &Unary<&Floor>, 1, 1, "value", kEveryMode},
    {"round", &Unary<&Round>, 1, 1, "value", kEveryMode},
    {"random", &Math_random, 0, 0, "", kEveryMode},
    {"sqrt", &Unary<&Sqrt>, 1, 1, "value", kEveryMode},
    {"pow", &Math_pow, 2, 2, "value, power", kEveryMode},
    {"log", &Unary<&Log>, 1, 1, "value", kEveryMode},
    {"sin", &Unary<&Sin>, 1, 1, "radians", kEveryMode},
    {"cos", &Unary<&Cos>, 1, 1, "radians", kEveryMode},
    {"tan", &Unary<&Tan>, 1, 1, "radians", kEveryMode},
    {"asin", &Unary<&Asin>, 1, 1, "ratio", kEveryMode},
    {"acos", &Unary<&Acos>, 1, 1, "ratio", kEveryMode},
    {"atan", &Unary<&Atan>, 1, 1, "ratio", kEveryMode},
    {"atan2", &Math_atan2, 2, 2, "x, y", kEveryMode},
};

}  // namespace

// Duplicates are not checked. FindMathConstant stops at the first match, so a second constant with
// the same name is never seen.
void AddMathConstant(const char* name, double value) { Constants().push_back({name, value}); }

void InitMathConstants() {
    // A table with anything in it counts as filled, so this has to run before other code adds a
    // constant of its own.
    if (!Constants().empty()) return;
    // The stored values, not the full-precision constants.
    AddMathConstant("PI", 3.14159265359);
    AddMathConstant("SQRT2", 1.41421356237);
    AddMathConstant("SQRT1_2", 0.707106781188095);
    AddMathConstant("E", 2.71828183);
    AddMathConstant("LN2", 0.69314718);
    AddMathConstant("LN10", 2.30258512);
    AddMathConstant("LOG2E", 1.44269504);
    AddMathConstant("LOG10E", 0.43429448);
}

bool FindMathConstant(const char* name, double& value) {
    if (name == nullptr) return false;
    // Makes the lookup independent of start-up order.
    InitMathConstants();
    for (const MathConstant& c : Constants()) {
        // Compares the characters, not the pointers, since the left side is a std::string.
        if (c.name == name) {
            value = c.value;
            return true;
        }
    }
    return false;
}

void RegisterMathMethods(CUnit* prototype) { RegisterMethodTable(prototype, kMathMethods); }

CUnit* CMathUnit::GetProperty(const char* name, CScriptContext* ctx) {
    // Not initialised: it is read only after FindMathConstant has returned true and written it.
    double value;
    if (FindMathConstant(name, value)) return NewNumberUnit(value);
    return CUnit::GetProperty(name, ctx);
}
