// Anti-aliased polygon edges against cairo: the outlines of 2,000 small triangles (a seeded scene) on a
// 1,024 x 1,024 32-bit canvas, drawn by FillAntialiasedEdges and, as the yardstick, stroked by cairo on
// an image surface of the same size. Both sides do the same work (aa_edges_sides.h): the same lines,
// 1.25 pixels wide, in the same colour, on a canvas that starts opaque white; a test checks that they
// give the same picture (tests/vector/anchor_parity_test.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "aa_edges_sides.h"

namespace {

constexpr int32_t kSide = 1024;
constexpr int kTriangles = 2000;

const std::vector<aa_edges::Triangle>& Scene() {
    static const std::vector<aa_edges::Triangle> scene = aa_edges::MakeScene(kSide, kTriangles, 21);
    return scene;
}

void BM_FillAntialiasedEdgesOurs(benchmark::State& state) {
    aa_edges::OursSide ours(kSide);
    for (auto _ : state) {
        ours.Run(Scene());
        benchmark::DoNotOptimize(ours.canvas->pixels);
    }
}

void BM_FillAntialiasedEdgesCairo(benchmark::State& state) {
    aa_edges::CairoSide cairo(kSide);
    for (auto _ : state) {
        cairo.Run(Scene());
        benchmark::DoNotOptimize(cairo_image_surface_get_data(cairo.surface));
    }
}

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both sides run alternately in one loop; the medians and their ratio (ours / cairo, below 1 where ours
// is faster) stay readable on a loaded machine.
void BM_RatioFillAntialiasedEdges(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    aa_edges::OursSide ours(kSide);
    aa_edges::CairoSide cairo(kSide);
    std::vector<double> a, b;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours.Run(Scene());
        auto t1 = Clock::now();
        cairo.Run(Scene());
        auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    double ms = Median(a), cairoMs = Median(b);
    state.counters["ours_ms"] = ms;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = cairoMs > 0 ? ms / cairoMs : 0;
}

}  // namespace

BENCHMARK(BM_FillAntialiasedEdgesOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAntialiasedEdgesCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioFillAntialiasedEdges)->Unit(benchmark::kMillisecond);
