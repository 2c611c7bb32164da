// Anti-aliased polygon edges against cairo: 2,000 small triangle outlines (a seeded scene) on a
// 1,024 x 1,024 32-bit canvas, drawn by FillAntialiasedEdges and, as the yardstick, the same
// triangles filled by cairo on an image surface of the same size. Both start from a cleared canvas.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/pool_alloc.h"
#include "core/stroke_tables.h"
#include "object/unit.h"
#include "raster/antialiased_edges.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"

namespace {

constexpr int32_t kSide = 1024;
constexpr int kTriangles = 2000;

struct Triangle {
    double x[3], y[3];
};

const std::vector<Triangle>& Scene() {
    static const std::vector<Triangle> scene = [] {
        std::mt19937 random(21);
        std::uniform_real_distribution<double> where(8, kSide - 8), offset(-12, 12);
        std::vector<Triangle> out(kTriangles);
        for (Triangle& t : out) {
            double cx = where(random), cy = where(random);
            for (int i = 0; i < 3; ++i) t.x[i] = cx + offset(random), t.y[i] = cy + offset(random);
        }
        return out;
    }();
    return scene;
}

// Our side: a cleared 32-bit canvas and the edge array, reused from run to run.
struct OursSide {
    CBitmapData* canvas;
    CAntialiasedEdgeArray edges;
    OursSide() {
        PoolInit();
        BuildStrokeTables();
        canvas = NewBitmapData();
        AddReference(canvas);
        canvas->SetSize(kSide, kSide, kPixelBgra);
        canvas->AllocatePixels();
    }
    ~OursSide() { ReleaseReference(canvas); }
    void Run() {
        std::memset(canvas->pixels, 0, static_cast<size_t>(canvas->byteSize));
        edges.clear();
        for (const Triangle& t : Scene())
            for (int i = 0; i < 3; ++i)
                AddAntialiasedEdge(edges, t.x[i], t.y[i], t.x[(i + 1) % 3], t.y[(i + 1) % 3]);
        FillAntialiasedEdges(canvas, edges, CRect{0, 0, kSide, kSide}, 30, 90, 200, 255, false, nullptr);
        benchmark::DoNotOptimize(canvas->pixels);
    }
};

// Cairo's side: an image surface of the same size, cleared the same way.
struct CairoSide {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    ~CairoSide() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Run() {
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0,
                    static_cast<size_t>(cairo_image_surface_get_stride(surface)) * kSide);
        cairo_surface_mark_dirty(surface);
        cairo_set_source_rgb(cr, 200 / 255.0, 90 / 255.0, 30 / 255.0);
        for (const Triangle& t : Scene()) {
            cairo_move_to(cr, t.x[0], t.y[0]);
            cairo_line_to(cr, t.x[1], t.y[1]);
            cairo_line_to(cr, t.x[2], t.y[2]);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
};

void BM_FillAntialiasedEdgesOurs(benchmark::State& state) {
    OursSide ours;
    for (auto _ : state)
        ours.Run();
}

void BM_FillAntialiasedEdgesCairo(benchmark::State& state) {
    CairoSide cairo;
    for (auto _ : state)
        cairo.Run();
}

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both sides run alternately in one loop; the medians and their ratio (cairo / ours, above 1 where ours
// is faster) stay readable on a loaded machine.
void BM_RatioFillAntialiasedEdges(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    OursSide ours;
    CairoSide cairo;
    std::vector<double> a, b;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours.Run();
        auto t1 = Clock::now();
        cairo.Run();
        auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    double ms = Median(a), cairoMs = Median(b);
    state.counters["ours_ms"] = ms;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = ms > 0 ? cairoMs / ms : 0;
}

}  // namespace

BENCHMARK(BM_FillAntialiasedEdgesOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAntialiasedEdgesCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioFillAntialiasedEdges)->Unit(benchmark::kMillisecond);
