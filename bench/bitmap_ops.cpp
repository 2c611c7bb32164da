// The 32-bit BitmapData operations against pixman on the same 1024 x 1024 pixels: fillRect against
// pixman_fill, copyPixels against a SRC composite, copyPixels with mergeAlpha against an OVER
// composite, and colorTransform against a component-alpha solid mask (IN_REVERSE, which multiplies
// each channel) followed by an ADD of a solid (the offsets).
// Each benchmark runs both sides alternately in one loop and reports the median of each and their
// ratio (pixman / ours, above 1 where ours is faster), which stays readable on a loaded machine.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/pool_alloc.h"
#include "platform/rect.h"
#include "raster/bitmap_data.h"
#include "shell/startup.h"
#include "values/color_transform.h"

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

// A 32-bit buffer and a pixman image on the same memory. The picture has a transparent frame and a
// band of partial alpha; colours are premultiplied so that the bytes are valid for both sides.
struct Buffer {
    CBitmapData* data;
    pixman_image_t* image;
    explicit Buffer(uint32_t seed) {
        Start();
        data = NewBitmapData();
        AddReference(data);
        data->SetSize(kSide, kSide, kPixelBgra);
        data->AllocatePixels();
        data->bottomUp = false;  // rows top-down, as pixman reads them
        for (int32_t y = 0; y < kSide; ++y) {
            uint8_t* p = data->PixelAddress(0, y);
            for (int32_t x = 0; x < kSide; ++x, p += 4) {
                uint8_t a = 255;
                if (x < 16 || y < 16 || x >= kSide - 16 || y >= kSide - 16)
                    a = 0;
                else if (y > kSide / 2 && y < kSide / 2 + 64)
                    a = static_cast<uint8_t>(x * 255 / kSide);
                p[0] = static_cast<uint8_t>(((x * 3 + y + seed) & 0xFF) * a / 255);
                p[1] = static_cast<uint8_t>(((y * 5 + seed) & 0xFF) * a / 255);
                p[2] = static_cast<uint8_t>(((x ^ y) & 0xFF) * a / 255);
                p[3] = a;
            }
        }
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, reinterpret_cast<uint32_t*>(data->pixels),
                                         data->stride);
    }
    ~Buffer() {
        pixman_image_unref(image);
        ReleaseReference(data);
    }
};

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each side's run is timed alone; the reset before it (the same target content) is not.
template <class Reset, class Ours, class Theirs>
void Alternate(benchmark::State& state, Reset reset, Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    for (auto _ : state) {
        reset();
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        reset();
        auto t2 = Clock::now();
        theirs();
        auto t3 = Clock::now();
        a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    double ms = Median(a), pixmanMs = Median(b);
    state.counters["ours_ms"] = ms;
    state.counters["pixman_ms"] = pixmanMs;
    state.counters["ratio"] = ms > 0 ? pixmanMs / ms : 0;
}

template <class Ours, class Theirs>
void Alternate(benchmark::State& state, Ours ours, Theirs theirs) {
    Alternate(state, [] {}, ours, theirs);
}

void BM_RatioFillRect(benchmark::State& state) {
    Buffer target(1);
    const CRect all{0, 0, kSide, kSide};
    Alternate(
        state, [&] { target.data->Fill32Rect(all, 0x80336699); },
        [&] {
            pixman_fill(reinterpret_cast<uint32_t*>(target.data->pixels), target.data->stride / 4, 32, 0, 0, kSide,
                        kSide, 0x80336699);
        });
}

void BM_RatioCopyPixels(benchmark::State& state) {
    Buffer source(2), target(3);
    const int32_t at[2] = {0, 0};
    Alternate(
        state, [&] { CBitmapData::CopyPixels(source.data, nullptr, target.data, at, false, nullptr, nullptr); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, kSide,
                                     kSide);
        });
}

void BM_RatioCopyPixelsMergeAlpha(benchmark::State& state) {
    Buffer source(4), target(5), again(5);
    const int32_t at[2] = {0, 0};
    // Both sides draw over a target of the same content each time.
    Alternate(
        state, [&] { CBitmapData::CopyPixels(again.data, nullptr, target.data, at, false, nullptr, nullptr); },
        [&] { CBitmapData::CopyPixels(source.data, nullptr, target.data, at, true, nullptr, nullptr); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, source.image, nullptr, target.image, 0, 0, 0, 0, 0, 0, kSide,
                                     kSide);
        });
}

void BM_RatioColorTransform(benchmark::State& state) {
    Buffer target(6);
    CColorTransform* transform = NewColorTransformUnit();
    AddReference(transform);
    transform->redMultiplier = 200, transform->greenMultiplier = 128, transform->blueMultiplier = 64;
    transform->alphaMultiplier = 255;
    transform->redOffset = 20, transform->greenOffset = 40, transform->blueOffset = 60;
    const pixman_color_t opaque = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const pixman_color_t multipliers = {200 * 257, 128 * 257, 64 * 257, 0xFFFF};
    const pixman_color_t offsets = {20 * 257, 40 * 257, 60 * 257, 0};
    pixman_image_t* white = pixman_image_create_solid_fill(&opaque);
    pixman_image_t* mask = pixman_image_create_solid_fill(&multipliers);
    pixman_image_set_component_alpha(mask, 1);
    pixman_image_t* add = pixman_image_create_solid_fill(&offsets);
    Alternate(
        state, [&] { target.data->ApplyColorTransform(*transform, nullptr); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_IN_REVERSE, white, mask, target.image, 0, 0, 0, 0, 0, 0, kSide, kSide);
            pixman_image_composite32(PIXMAN_OP_ADD, add, nullptr, target.image, 0, 0, 0, 0, 0, 0, kSide, kSide);
        });
    pixman_image_unref(white);
    pixman_image_unref(mask);
    pixman_image_unref(add);
    ReleaseReference(transform);
}

}  // namespace

BENCHMARK(BM_RatioFillRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioCopyPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioCopyPixelsMergeAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioColorTransform)->Unit(benchmark::kMillisecond);
