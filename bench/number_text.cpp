// RealToText against snprintf("%.8g") and std::to_chars on a mix of magnitudes: whole numbers,
// fractions, very small and very large values. Each iteration writes the whole set once.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "core/number_text.h"

namespace {

// The set is built on the first call and then shared, and the fixed seed gives every benchmark
// here the same 1024 numbers.
const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        unsigned seed = 12345u;
        const double scales[] = {1e-6, 1e-3, 0.1, 1, 10, 1000, 1e6, 1e9};
        for (int i = 0; i < 1024; ++i) {
            seed = seed * 214013u + 2531011u;
            // Bits 16 to 30 of the seed give 0 to 32767, so r runs from 0 to 1 inclusive.
            double r = double((seed >> 16) & 0x7FFF) / 32767.0;
            double x = r * scales[i % 8];
            if (i % 5 == 0) x = double(int(x * 100));  // whole numbers are common in generated code
            // Zero is negated too: at i = 0 the scaled value truncates to 0, so the set begins
            // with -0.0.
            if (i % 7 == 0) x = -x;
            v.push_back(x);
        }
        return v;
    }();
    return values;
}

void BM_RealToText(benchmark::State& state) {
    for (auto _ : state) {
        for (double x : Values()) benchmark::DoNotOptimize(RealToText(x, 8));
    }
    // Counting 1024 items per iteration makes the reported rate one of single conversions,
    // comparable across the four benchmarks.
    state.SetItemsProcessed(state.iterations() * int64_t(Values().size()));
}
BENCHMARK(BM_RealToText);

void BM_Snprintf8g(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (double x : Values()) {
            snprintf(buffer, sizeof buffer, "%.8g", x);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Values().size()));
}
BENCHMARK(BM_Snprintf8g);

void BM_ToCharsGeneral8(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (double x : Values()) {
            // General format with precision 8 follows the %.8g rules, but no terminating null is
            // written; res.ptr marks the end of the text.
            auto res = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 8);
            benchmark::DoNotOptimize(res.ptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Values().size()));
}
BENCHMARK(BM_ToCharsGeneral8);

void BM_ToCharsShortest(benchmark::State& state) {
    char buffer[64];
    for (auto _ : state) {
        for (double x : Values()) {
            // Without a precision this writes the shortest text that reads back as the same
            // double, so it can need up to 17 digits rather than 8.
            auto res = std::to_chars(buffer, buffer + sizeof buffer, x);
            benchmark::DoNotOptimize(res.ptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Values().size()));
}
BENCHMARK(BM_ToCharsShortest);

}  // namespace
