#include "core/random.h"

#include <vector>

#include "core/registry.h"
#include "platform/settings.h"
#include "support/test_env.h"

namespace {
std::vector<int> Ints(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(RandomInt(0, 10));
    return v;
}
}  // namespace

TEST(Random, GeneratorFollowsTheClassicRecurrence) {
    RandomGeneratorSeed(1);
    int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(RandomGeneratorNext(), e);
}

TEST(Random, SameSeedReplaysTheRecordedSequence) {
    RandomSeed(5);
    std::vector<int> first = Ints(20);
    for (int v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 10);
    }
    RandomSeed(7);
    std::vector<int> other = Ints(20);
    EXPECT_NE(first, other);
    RandomSeed(5);  // a new seed after another one: the generator is seeded afresh
    EXPECT_EQ(Ints(20), first);
    RandomSeed(5);  // the same seed twice: the recorded values are replayed
    EXPECT_EQ(Ints(20), first);
    RandomRewind();
    EXPECT_EQ(Ints(25).size(), 25u);  // past the recorded 20 values fresh ones are drawn
    RandomSeed(5);
    std::vector<int> again = Ints(25);
    EXPECT_EQ(std::vector<int>(again.begin(), again.begin() + 20), first);
}

TEST(Random, RecordsCycleAfterTheLimit) {
    RandomSeed(11);
    double first = RandomReal(0, 1);
    for (int i = 1; i < kRandomRecordLimit; ++i) RandomReal(0, 1);
    EXPECT_EQ(RandomReal(0, 1), first);  // the 8032nd value repeats the first
    RandomClearRecords();
    RandomRewind();
    EXPECT_NE(RandomReal(0, 1), first);  // cleared: fresh values from the generator
}

TEST(Random, RangesUseAWideIntermediate) {
    RandomGeneratorSeed(4);
    int r = RandomGeneratorNext();
    RandomSeed(1000);
    RandomSeed(4);
    // (b - a) * r overflows 32 bits here.
    EXPECT_EQ(RandomInt(-2000000000, 2000000000), int32_t(-2000000000 + int64_t(4000000000) * r / 32767));
    double d = RandomReal(-1, 1);
    EXPECT_GE(d, -1.0);
    EXPECT_LE(d, 1.0);
}

TEST(Random, SeedMinusOneUsesTheConfiguredSeed) {
    SetRegistryNumber("Options", nullptr, "random_seed", 42);
    RandomSeed(-1);
    std::vector<int> configured = Ints(10);
    RandomSeed(42);
    EXPECT_EQ(Ints(10), configured);
    SettingsDeleteValue("Software\\VORP\\R3\\Options", "random_seed");
}
