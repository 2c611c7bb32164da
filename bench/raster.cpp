// Drawing Bitmap elements into canvases against pixman on the same pixels: a 1024 x 1024 32-bit canvas
// drawn rotated by 30 degrees, stretched to 1920 x 1080 and tiled over 2560 x 1440, and blended 1:1
// over 24- and 32-bit canvases. pixman composites the same picture, premultiplied as it takes it
// (raster_sides.h), with a nearest-neighbour transform and the "over" operator (repeating for the
// tiles); a test checks that the 1:1 blends give the same pixels (tests/raster/anchor_parity_test.cpp).
// The BM_Ratio* benchmarks run both sides alternately on the same pixels in one loop and report the
// median of each and their ratio (ours / pixman, below 1 where ours is faster), which stays readable
// on a loaded machine where separate runs drift apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/pool_alloc.h"
#include "raster_sides.h"
#include "shell/startup.h"

namespace {

constexpr int32_t kSide = 1024;

void Start() {
    static bool started = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)started;
}

// The pictures, the source and the targets of both sides (raster_sides.h), after the start-up.
struct Source : raster_sides::Source {
    Source() : raster_sides::Source((Start(), kSide)) {}
};

struct Target : raster_sides::Target {
    Target(int32_t w, int32_t h, PixelFormat format) : raster_sides::Target((Start(), w), h, format) {}
};

// pixman's nearest transform from target to source for x' = R S p + t.
void SetTransform(pixman_image_t* image, double x, double y, double sx, double sy, double degrees,
                  pixman_repeat_t repeat) {
    double t = degrees * 3.14159265359 / 180, c = std::cos(t), s = std::sin(t);
    // The inverse of [c*sx, -s*sy; s*sx, c*sy] and the translation.
    double a = c / sx, b = s / sx, cc = -s / sy, d = c / sy;
    pixman_transform_t m;
    pixman_transform_init_identity(&m);
    m.matrix[0][0] = pixman_double_to_fixed(a);
    m.matrix[0][1] = pixman_double_to_fixed(b);
    m.matrix[0][2] = pixman_double_to_fixed(-(a * x + b * y));
    m.matrix[1][0] = pixman_double_to_fixed(cc);
    m.matrix[1][1] = pixman_double_to_fixed(d);
    m.matrix[1][2] = pixman_double_to_fixed(-(cc * x + d * y));
    pixman_image_set_transform(image, &m);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(image, repeat);
}

void Pixels(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

// ---- rotated by 30 degrees into 1400 x 1400 ----

void BM_RotatedOurs(benchmark::State& state) {
    Source source;
    Target target(1400, 1400, kPixelBgra);
    raster_sides::Place(source.bitmap, 512, 0, 1, 1, 30);
    for (auto _ : state) source.bitmap->DrawIntoCanvas(target.bitmap, nullptr, 0, 0, 0);
    Pixels(state, int64_t{kSide} * kSide);
}

void BM_RotatedPixman(benchmark::State& state) {
    Source source;
    Target target(1400, 1400, kPixelBgra);
    SetTransform(source.image, 512, 0, 1, 1, 30, PIXMAN_REPEAT_NONE);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, 1400, 1400);
    Pixels(state, int64_t{kSide} * kSide);
}

// ---- stretched over 1920 x 1080 ----

void BM_StretchedOurs(benchmark::State& state) {
    Source source;
    Target target(1920, 1080, kPixelBgra);
    for (auto _ : state) source.bitmap->DrawStretched(target.bitmap, nullptr);
    Pixels(state, int64_t{1920} * 1080);
}

void BM_StretchedPixman(benchmark::State& state) {
    Source source;
    Target target(1920, 1080, kPixelBgra);
    SetTransform(source.image, 0, 0, 1920.0 / kSide, 1080.0 / kSide, 0, PIXMAN_REPEAT_NONE);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, 1920, 1080);
    Pixels(state, int64_t{1920} * 1080);
}

// ---- tiled over 2560 x 1440 ----

void BM_TiledOurs(benchmark::State& state) {
    Source source;
    Target target(2560, 1440, kPixelBgra);
    for (auto _ : state) source.bitmap->DrawTiled(target.bitmap, nullptr);
    Pixels(state, int64_t{2560} * 1440);
}

void BM_TiledPixman(benchmark::State& state) {
    Source source;
    Target target(2560, 1440, kPixelBgra);
    SetTransform(source.image, 0, 0, 1, 1, 0, PIXMAN_REPEAT_NORMAL);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, 2560, 1440);
    Pixels(state, int64_t{2560} * 1440);
}

// ---- blended 1:1 over 24- and 32-bit canvases ----

void BlendOurs(benchmark::State& state, PixelFormat format) {
    Source source;
    Target target(kSide, kSide, format);
    raster_sides::Place(source.bitmap, 0, 0, 1, 1, 0);
    for (auto _ : state) source.bitmap->DrawIntoCanvas(target.bitmap, nullptr, 0, 0, 0);
    Pixels(state, int64_t{kSide} * kSide);
}

void BlendPixman(benchmark::State& state, PixelFormat format) {
    Source source;
    Target target(kSide, kSide, format);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, kSide, kSide);
    Pixels(state, int64_t{kSide} * kSide);
}

void BM_BlendOver24Ours(benchmark::State& state) { BlendOurs(state, kPixelBgr); }
void BM_BlendOver24Pixman(benchmark::State& state) { BlendPixman(state, kPixelBgr); }
void BM_BlendOver32Ours(benchmark::State& state) { BlendOurs(state, kPixelBgra); }
void BM_BlendOver32Pixman(benchmark::State& state) { BlendPixman(state, kPixelBgra); }

// ---- both sides alternately, timed apart ----

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class Ours, class Theirs>
void Alternate(benchmark::State& state, Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        theirs();
        auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    double ms = Median(a), pixmanMs = Median(b);
    state.counters["ours_ms"] = ms;
    state.counters["pixman_ms"] = pixmanMs;
    state.counters["ratio"] = pixmanMs > 0 ? ms / pixmanMs : 0;
}

void BM_RatioRotated(benchmark::State& state) {
    Source source;
    Target target(1400, 1400, kPixelBgra);
    raster_sides::Place(source.bitmap, 512, 0, 1, 1, 30);
    SetTransform(source.image, 512, 0, 1, 1, 30, PIXMAN_REPEAT_NONE);
    Alternate(
        state, [&] { source.bitmap->DrawIntoCanvas(target.bitmap, nullptr, 0, 0, 0); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, 1400, 1400);
        });
}

void BM_RatioStretched(benchmark::State& state) {
    Source source;
    Target target(1920, 1080, kPixelBgra);
    SetTransform(source.image, 0, 0, 1920.0 / kSide, 1080.0 / kSide, 0, PIXMAN_REPEAT_NONE);
    Alternate(
        state, [&] { source.bitmap->DrawStretched(target.bitmap, nullptr); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, 1920, 1080);
        });
}

void BM_RatioTiled(benchmark::State& state) {
    Source source;
    Target target(2560, 1440, kPixelBgra);
    SetTransform(source.image, 0, 0, 1, 1, 0, PIXMAN_REPEAT_NORMAL);
    Alternate(
        state, [&] { source.bitmap->DrawTiled(target.bitmap, nullptr); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, 2560, 1440);
        });
}

void RatioBlend(benchmark::State& state, PixelFormat format) {
    Source source;
    Target target(kSide, kSide, format);
    raster_sides::Place(source.bitmap, 0, 0, 1, 1, 0);
    Alternate(
        state, [&] { source.bitmap->DrawIntoCanvas(target.bitmap, nullptr, 0, 0, 0); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, kSide, kSide);
        });
}

void BM_RatioBlendOver24(benchmark::State& state) { RatioBlend(state, kPixelBgr); }
void BM_RatioBlendOver32(benchmark::State& state) { RatioBlend(state, kPixelBgra); }

}  // namespace

BENCHMARK(BM_RotatedOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotatedPixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchedOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchedPixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiledOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiledPixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendOver24Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendOver24Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendOver32Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendOver32Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioRotated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioStretched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioTiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioBlendOver24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioBlendOver32)->Unit(benchmark::kMillisecond);
