// Built-in functions at run time, with the neighbour services replaced where they would act outside.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "object/method_call.h"
#include "object/script_context.h"
#include "script/builtins.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "values/value_units.h"

namespace {

// Runs built-in functions by number, outside any script, and checks the unit each returns and the
// errors it reports. Call packs the arguments into a method call over its own context, and Run
// passes their count along with the number. Results that are fresh units go back through
// RecycleUnit, while shared ones and null are only compared. The address test swaps an entry in
// the shared services table, so it has to put the old one back.
struct Call {
    // Must stay ahead of call, whose initialiser takes its address: members are built in
    // declaration order and destroyed in reverse.
    CScriptContext ctx;
    CMethodCall call{&ctx};
    explicit Call(std::vector<CUnit*> args) {
        for (CUnit* a : args) call.AddArgument(a);
    }
    CUnit* Run(int32_t number) { return RunBuiltinFunction(call, nullptr, number, call.ArgCount(), &ctx); }
};

std::vector<std::string> g_opened;
bool RecordOpen(const char* url) {
    g_opened.push_back(url);
    return true;
}

TEST(Builtins, NumbersFromTextAndTests) {
    CreateSharedUnits();
    {
        Call c({NewStringUnit("abc")});
        // Compared by identity: text that is no number gives the shared NaN unit itself, so it is
        // not recycled.
        EXPECT_EQ(c.Run(kBuiltinInt), GetNaNUnit());
    }
    {
        Call c({NewStringUnit("12")});
        CUnit* r = c.Run(kBuiltinInt);
        ASSERT_TRUE(r->IsInteger());
        EXPECT_EQ(r->AsInteger(nullptr), 12);
        RecycleUnit(r);
    }
    // Null and undefined count as not a number, while the text "12" and the boolean true convert.
    struct NaNCase {
        CUnit* arg;
        bool expected;
    } cases[] = {{NewStringUnit("12"), false}, {GetNullUnit(), true}, {GetUndefinedUnit(), true},
                 {NewStringUnit("x1"), true},  {NewBooleanUnit(true), false}};
    for (const NaNCase& nc : cases) {
        Call c({nc.arg});
        CUnit* r = c.Run(kBuiltinIsNaN);
        EXPECT_EQ(r->AsBoolean(nullptr), nc.expected) << nc.arg->GetClassName();
        RecycleUnit(r);
    }
}

TEST(Builtins, ArithmeticFunctions) {
    CreateSharedUnits();
    // RGB packs red * 65536 + green * 256 + blue, so 1, 2, 3 gives 66051. Angles are in degrees
    // both ways: atan2(1, 1) is 45.
    struct Case {
        int32_t number;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {kBuiltinRGB, {255, 0, 0}, 16711680},
        {kBuiltinRGB, {1, 2, 3}, 65536 + 512 + 3},
        {kBuiltinAtan2, {1, 1}, 45},
        {kBuiltinSin, {90}, 1},
        {kBuiltinCos, {180}, -1},
        {kBuiltinTan, {45}, 1},
    };
    for (const Case& cs : cases) {
        std::vector<CUnit*> args;
        for (double a : cs.args) args.push_back(NewNumberUnit(a));
        Call c(args);
        CUnit* r = c.Run(cs.number);
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->AsNumber(nullptr), cs.expected, 1e-9) << cs.number;
        RecycleUnit(r);
    }
    // Eleven slots because the range check below admits 10 itself; only 0 to 9 are required to
    // turn up.
    bool seen[11] = {};
    for (int i = 0; i < 2000; ++i) {
        Call c({NewNumberUnit(10)});
        CUnit* r = c.Run(kBuiltinRandom);
        double v = r->AsNumber(nullptr);
        // Has to stop the test on failure, since v indexes seen next.
        ASSERT_TRUE(v >= 0 && v <= 10 && v == std::floor(v)) << v;
        seen[static_cast<int>(v)] = true;
        RecycleUnit(r);
    }
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(seen[i]) << i;
}

TEST(Builtins, GetUrlOpensOnlyWebAndMailAddresses) {
    CreateSharedUnits();
    ErrorSink sink;
    auto saved = GetBuiltinServices().openAddress;
    GetBuiltinServices().openAddress = RecordOpen;
    g_opened.clear();
    const char* urls[] = {"http://example.com/a b", "https://x.org", "mailto:a@b.c", "ftp://f.org/x",
                          "file:///etc/passwd", "/usr/bin/xterm", "-e x", "javascript:alert(1)"};
    for (const char* url : urls) {
        Call c({NewStringUnit(url), NewStringUnit("_blank")});
        // The result is null whether the address is opened or refused, so only g_opened and the
        // sink tell the two apart.
        EXPECT_EQ(c.Run(kBuiltinGetURL), nullptr);
    }
    GetBuiltinServices().openAddress = saved;
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://example.com/a b", "https://x.org", "mailto:a@b.c", "ftp://f.org/x"}));
    // One error for each of the four refused addresses.
    EXPECT_EQ(sink.Texts().size(), 4u);
}

TEST(Builtins, LoadStringAndTimer) {
    CreateSharedUnits();
    ErrorSink sink;
    std::string path = TestTempDir() + "/text.txt";
    FILE* f = fopen(path.c_str(), "wb");
    fputs("line one\nline two", f);
    fclose(f);
    {
        Call c({NewStringUnit(path.c_str())});
        CUnit* r = c.Run(kBuiltinLoadString);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->AsText(nullptr), "line one\nline two");
        RecycleUnit(r);
    }
    {
        Call c({NewStringUnit((TestTempDir() + "/missing.txt").c_str())});
        EXPECT_EQ(c.Run(kBuiltinLoadString), nullptr);
        // Exactly one error also shows that the successful load above reported none.
        ASSERT_EQ(sink.Texts().size(), 1u);
        EXPECT_EQ(sink.Last().rfind("Cannot open file: ", 0), 0u);
    }
    {
        Call c({});
        CUnit* r = c.Run(kBuiltinGetTimer);
        double t = r->AsNumber(nullptr);
        EXPECT_TRUE(t >= 0 && t == std::floor(t));
        RecycleUnit(r);
    }
}

}  // namespace
