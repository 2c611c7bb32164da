// Token, collection and result units go back to their pools: after many rounds of making and
// releasing them, every pool holds what it held before.
#include "core/pool_alloc.h"
#include "script_test_support.h"

using namespace script_test;

namespace {

// A snapshot of the pools that can be compared as a whole: two snapshots are equal only if both
// lists agree in length and in the value at every position.
struct PoolCounts {
    std::vector<int32_t> units;
    std::vector<int> blocks;
    bool operator==(const PoolCounts&) const = default;
};

PoolCounts Counts() {
    PoolCounts counts;
    // A type that has no pool is recorded as -1, so each position keeps its type and a pool that
    // first appears between two snapshots counts as a difference.
    for (int32_t type : {kPoolExpressionUnits, kPoolCommandUnits, 3, 4, 5, 6, 7, 52, 58, 59, 70, 71, 190, 191})
        counts.units.push_back(UnitPool(type) ? UnitPool(type)->count : -1);
    for (int i = 0; i < kPoolClassCount; ++i) counts.blocks.push_back(PoolFreeCount(i));
    return counts;
}

void MakeAndRelease(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        CCollectionUnit* list = NewCollectionUnit();
        AddReference(list);
        list->Push(NewExpressionUnit(kTokenName, -1, 0, "name"));
        list->Push(NewOperatorUnit(6, 5, 2));
        list->Push(NewCommandUnit(kStatementIf, "if", 0, 0));
        list->Push(NewDefineVariableUnit("v", "Number"));
        list->Push(NewCommentUnit("c"));
        // The reference is built on the list's own first element, so each round also covers a
        // result unit tied to a unit that sits beside it in the same list.
        CResultUnit* reference = NewNamedReference(kResultProperty, list->At(0), "x");
        reference->arguments.Push(NewNumberUnit(i));
        list->Push(reference);
        list->Push(NewScriptUnit());
        list->Push(NewFunctionUnit());
        ReleaseReference(list);
    }
}

TEST(Pools, UnitsReturnToTheirPools) {
    InitEngine();
    // Ten rounds fill the pools first, so that what they take on first use is already part of the
    // counts in before.
    MakeAndRelease(10);
    PoolCounts before = Counts();
    MakeAndRelease(100000);
    EXPECT_TRUE(Counts() == before);
}

TEST(Pools, StatementsLeaveNothingBehind) {
    ScriptRunner runner(1);
    const char* statements[] = {"var a = 1", "var s = \"t\"", "a = a + 2 * (a - 1)", "s += a",
                                "var list = [a, s, 3]", "list[1]", "a > 2 ? a : -a", "trace(a)", "typeof s"};
    // Each pass sets a to 1 and s to "t" again, so a + 2 * (a - 1) gives 1 each time and no value
    // grows from pass to pass.
    for (int i = 0; i < 3; ++i)
        for (const char* text : statements) runner.Run(text);
    PoolCounts before = Counts();
    for (int i = 0; i < 2000; ++i)
        for (const char* text : statements) runner.Run(text);
    PoolCounts after = Counts();
    for (size_t i = 0; i < before.units.size(); ++i) EXPECT_EQ(after.units[i], before.units[i]) << "unit pool " << i;
    for (size_t i = 0; i < before.blocks.size(); ++i) EXPECT_EQ(after.blocks[i], before.blocks[i]) << "size class " << i;
}

}  // namespace
