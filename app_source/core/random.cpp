#include "core/random.h"

#include "core/registry.h"

namespace {

constexpr int32_t kNoSeed = -2;  // a value no caller passes, so the first RandomSeed always seeds

uint32_t g_generator = 1;
int32_t g_currentSeed = kNoSeed;

// One record per kind: the values drawn, and the replay position.
template <typename T>
struct Record {
    T values[kRandomRecordLimit];
    int count = 0;
    int position = 0;

    // The recorded value at the replay position while there is one, else a fresh value appended
    // (while the record has room), else the cycle starts again from the first value.
    template <typename Draw>
    T Next(Draw draw) {
        if (position >= count && count >= kRandomRecordLimit) position = 0;
        if (position < count) return values[position++];
        T v = draw();
        values[count++] = v;
        position = count;
        return v;
    }
};

Record<int32_t> g_ints;
Record<double> g_reals;

}  // namespace

void RandomGeneratorSeed(uint32_t seed) { g_generator = seed; }

int RandomGeneratorNext() {
    g_generator = g_generator * 214013u + 2531011u;
    return int((g_generator >> 16) & 0x7FFF);
}

void RandomRewind() {
    g_ints.position = 0;
    g_reals.position = 0;
}

void RandomClearRecords() {
    g_ints.count = g_ints.position = 0;
    g_reals.count = g_reals.position = 0;
}

void RandomSeed(int32_t seed) {
    RandomRewind();
    if (seed == g_currentSeed) return;
    RandomClearRecords();
    int32_t used = seed == -1 ? GetRegistryNumber("Options", nullptr, "random_seed", 0) : seed;
    RandomGeneratorSeed(uint32_t(used));
    g_currentSeed = seed;
}

int32_t RandomInt(int32_t a, int32_t b) {
    int64_t r = g_ints.Next([] { return int32_t(RandomGeneratorNext()); });
    return int32_t(a + (int64_t(b) - a) * r / 32767);
}

double RandomReal(double a, double b) {
    double r = g_reals.Next([] { return RandomGeneratorNext() / 32767.0; });
    return a + (b - a) * r;
}
