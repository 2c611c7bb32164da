// Anti-aliased polygon edges against cairo: 2,000 small triangle outlines (a seeded scene) on a
// 1,024 x 1,024 32-bit canvas, drawn by FillAntialiasedEdges and, as the yardstick, the same
// triangles filled by cairo on an image surface of the same size. Both start from a cleared canvas.
#include <benchmark/benchmark.h>
#include <cairo.h>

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

void BM_FillAntialiasedEdgesOurs(benchmark::State& state) {
    PoolInit();
    BuildAlphaTables();
    BuildStrokeTables();
    CBitmapData* canvas = NewBitmapData();
    AddReference(canvas);
    canvas->SetSize(kSide, kSide, kPixelBgra);
    canvas->AllocatePixels();
    CAntialiasedEdgeArray edges;
    for (auto _ : state) {
        std::memset(canvas->pixels, 0, static_cast<size_t>(canvas->byteSize));
        edges.clear();
        for (const Triangle& t : Scene())
            for (int i = 0; i < 3; ++i)
                AddAntialiasedEdge(edges, t.x[i], t.y[i], t.x[(i + 1) % 3], t.y[(i + 1) % 3]);
        FillAntialiasedEdges(canvas, edges, CRect{0, 0, kSide, kSide}, 30, 90, 200, 255, false, nullptr);
        benchmark::DoNotOptimize(canvas->pixels);
    }
    ReleaseReference(canvas);
}

void BM_FillAntialiasedEdgesCairo(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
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
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

BENCHMARK(BM_FillAntialiasedEdgesOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAntialiasedEdgesCairo)->Unit(benchmark::kMillisecond);
