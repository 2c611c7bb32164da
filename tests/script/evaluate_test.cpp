#include <random>

#include "core/pool_alloc.h"
#include "script_test_support.h"

using namespace script_test;

namespace {

TEST(Evaluate, OperatorTable) {
    RunEach({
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
    });
}

TEST(Evaluate, VariablesAndAssignments) {
    ScriptRunner runner;
    RunSteps(runner, {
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
        // A sign after x++ or x-- adds or subtracts: it does not belong to the number after it.
        {"x++ + 1", "8", ""},
        {"x-- - 1", "7", ""},
        {"x++ +1", "8", ""},
        {"x", "8", ""},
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
    });
}

}  // namespace

namespace {

// Binds and evaluates a hand-made token list; gives the printed last value.
std::string RunTokens(ScriptRunner& runner, std::initializer_list<CUnit*> units) {
    CCollectionUnit* tokens = NewCollectionUnit();
    CCollectionUnit* bound = NewCollectionUnit();
    CCollectionUnit* values = NewCollectionUnit();
    for (CCollectionUnit* list : {tokens, bound, values}) AddReference(list);
    for (CUnit* unit : units) tokens->Push(unit);
    int32_t index = 0;
    std::string out = "<error>";
    CActionScript* script = runner.script();
    if (script->BindExpression(*tokens, *bound, nullptr, index, kBindStatement, 1, kBindValueWanted, &runner.ctx()) >= 0 &&
        script->EvaluateBoundExpression(*values, *bound, nullptr, true, &runner.ctx()))
        out = values->Count() ? Printed(ResolveIfReference(values->Last(), script, nullptr, &runner.ctx())) : "<none>";
    for (CCollectionUnit* list : {values, bound, tokens}) ReleaseReference(list);
    ReleaseDeferred();
    return out;
}

TEST(Evaluate, LoweredEnumerationTokens) {
    ScriptRunner runner(1);
    EXPECT_EQ(runner.Run("var list = [10, 20]"), "10,20");
    CActionScript* script = runner.script();
    int32_t objectIndex = -1, positionIndex = -1;
    script->MakeHiddenVariable("*", objectIndex)->slot = script->FindOrAddLocal("#0", -1);
    script->MakeHiddenVariable("Integer", positionIndex)->slot = script->FindOrAddLocal("#1", -1);
    auto loop = [&](int32_t kind) { return NewExpressionUnit(kind, objectIndex, positionIndex, nullptr); };
    RunTokens(runner, {NewIntegerUnit(0), NewExpressionUnit(172, positionIndex, 0, nullptr)});
    RunTokens(runner, {NewExpressionUnit(kTokenName, -1, 0, "list"), NewExpressionUnit(171, objectIndex, 0, nullptr)});
    EXPECT_EQ(RunTokens(runner, {loop(174)}), "true");
    EXPECT_EQ(RunTokens(runner, {loop(175)}), "10");
    EXPECT_EQ(RunTokens(runner, {loop(174)}), "true");
    EXPECT_EQ(RunTokens(runner, {loop(175)}), "20");
    EXPECT_EQ(RunTokens(runner, {loop(174)}), "false");
    RunTokens(runner, {NewIntegerUnit(0), NewExpressionUnit(172, positionIndex, 0, nullptr)});
    EXPECT_EQ(RunTokens(runner, {loop(176)}), "0");
    EXPECT_EQ(script->GetLocal(script->FindLocal("#1"))->AsInteger(nullptr), 1);
}

}  // namespace

namespace {

TEST(Evaluate, EqualityAcrossTypes) {
    RunEach({
        {"1 === \"1\"", "false", ""},
        {"\"1\" !== 1", "true", ""},
        {"null == undefined", "true", ""},
        {"null === undefined", "false", ""},
        {"(3 & 3) === 3", "true", ""},
        {"true == 1", "true", ""},
    });
}

// What every unit pool and every block size class of the pool allocator holds.
struct PoolBaseline {
    std::vector<int32_t> units;  // by pooled type id, from kPoolCommandUnits up
    std::vector<int> blocks;
    bool operator==(const PoolBaseline&) const = default;
};

PoolBaseline PoolsNow() {
    ReleaseDeferred();
    PoolBaseline now;
    for (int32_t type = kPoolCommandUnits; type < 1024; ++type) {
        CPtrStack* pool = UnitPool(type);
        now.units.push_back(pool ? pool->count : -1);
    }
    for (int i = 0; i < kPoolClassCount; ++i) now.blocks.push_back(PoolFreeCount(i));
    return now;
}

// Puts spare blocks on the free list of every size class the engine's units and texts use, so that
// what the statements take comes from the free lists: a unit or block they keep then shows as one
// missing from a free list, instead of being made up for by a new one.
void AddSpareBlocks(int count) {
    for (int i = 0; i < kPoolClassCount && kPoolClassSizes[i] <= 4096; ++i) {
        std::vector<void*> blocks;
        for (int k = 0; k < count; ++k) {
            int size = kPoolClassSizes[i];
            blocks.push_back(PoolAlloc(size, false));
        }
        for (void* p : blocks) PoolFree(p, kPoolClassSizes[i]);
    }
}

// Runs random statements on a script holding a and b, then lets the script go.
void RunRandomStatements(uint32_t seed, int count) {
    static const char* const pieces[] = {
        "a", "b", "1", "-", "+", "*", "/", "%", "(", ")", "[", "]", "{", "}", ",", ";", ":", "?", "=",
        "==", "===", "+=", ">>>=", "++", "--", "!", "~", "\"t\"", "'c'", "0x1F", ".", ".x", ".f(", "@a",
        ".@b", ".(", ".*", "var", "new", "Array", "this", "root", "parent", "typeof", "in", "is", "as",
        "trace(", "function", "return", "if", "for", "each", "class", "static", "public", "null", "pi",
        "...", "<a/>", "<b>", "`", "\\", "1.5e3", "5.", "super", "super.g(", "x.y(", "[1,", "{k:",
    };
    std::mt19937 random(seed);
    ScriptRunner runner(1);
    runner.Run("var a = 1");
    runner.Run("var b = [1, 2]");
    ErrorSink sink;
    for (int i = 0; i < count; ++i) {
        std::string text;
        int n = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < n; ++k) text += std::string(pieces[random() % (sizeof pieces / sizeof pieces[0])]) + " ";
        runner.Run(text.c_str());
        ResetErrorCount(false);
    }
}

// Statements made of random pieces of the language: whatever they say, the engine reports or
// evaluates them and leaves every pool as it found it. The same statements run three times: the
// first round fills the unit pools with what the statements need at most, the second settles which
// pooled unit keeps which text buffer, and the third must leave every unit pool and every free list
// of the allocator exactly as the second did.
TEST(Evaluate, RandomStatementsNeverBreakTheEngine) {
    AddSpareBlocks(1000);
    RunRandomStatements(7, 4000);
    RunRandomStatements(7, 4000);
    PoolBaseline baseline = PoolsNow();
    RunRandomStatements(7, 4000);
    PoolBaseline after = PoolsNow();
    for (size_t i = 0; i < baseline.units.size(); ++i)
        EXPECT_EQ(after.units[i], baseline.units[i]) << "pool of type " << kPoolCommandUnits + static_cast<int32_t>(i);
    for (size_t i = 0; i < baseline.blocks.size(); ++i)
        EXPECT_EQ(after.blocks[i], baseline.blocks[i]) << "size class " << i;
}

}  // namespace
