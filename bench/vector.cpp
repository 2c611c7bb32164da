// The vector renderer against cairo on the same paths: a seeded scene of 10,000 paths (filled
// polygons and ellipses, stroked polylines and quadratic curves, some at half alpha) at 1920 x 1080,
// drawn anti-aliased by our drawing walk and by cairo's image surface. Both also report the peak heap
// bytes above the level before the drawing, per stroke, for the first drawing and for a second one,
// from one allocation hook that counts every malloc, calloc, realloc and operator new of the process.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "core/pool_alloc.h"
#include "raster/image/bitmap.h"
#include "shell/startup.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

// ---- the allocation hook ----

namespace {
// Builds one fixed scene and draws it through two renderers, with allocation counters underneath.
// Scene is shared, so both sides read identical paths: BuildPaint turns them into brushes once,
// while DrawCairo issues them again as calls on each drawing. Each benchmark draws twice before
// its timed loop, setting the peak to the live level before each drawing, so the counters show
// only what that drawing added. The two counters are process-wide atomics, changed by the malloc
// family below from whichever thread allocates.
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

// Counts the usable size of the block, not the requested one, because free is given no size and
// must subtract the same amount.
inline void Count(void* p) {
    if (p == nullptr)
        return;
    // fetch_add returns the level before the addition, so the size is added again to get the level
    // after it.
    int64_t now = g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
                  static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak`. With now = 500 and another thread having just stored 600,
    // the exchange fails, `peak` becomes 600 and the loop ends without lowering the maximum.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
// Must run before the block is freed, since the size is read from the block itself.
inline void Uncount(void* p) {
    if (p != nullptr)
        g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
// The entry points of glibc under its public names. Calling malloc from the replacements below
// would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    Count(p);
    return p;
}
void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    Count(p);
    return p;
}
void* realloc(void* p, size_t size) {
    Uncount(p);
    void* q = __libc_realloc(p, size);
    // When realloc fails, the old block is still live and is counted again. With size 0 a null
    // result means that the block was freed, so nothing is counted.
    Count(q != nullptr ? q : (size == 0 ? nullptr : p));
    return q;
}
void free(void* p) {
    Uncount(p);
    __libc_free(p);
}
}

void* operator new(std::size_t size) {
    // Goes through the malloc above, so the block is counted once. A size of 0 becomes 1 because
    // operator new must return a non-null pointer.
    void* p = malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080, kPaths = 10000;

struct Path {
    std::vector<double> xs, ys;  // points; with curved, every second point is a control point
    bool curved, filled;
    double width;
    uint32_t colour;
    double alpha;
};

std::vector<Path> MakeScene() {
    // The fixed seed repeats the scene from run to run. The order of the draws is part of that:
    // moving one changes the paths after it.
    std::mt19937 rng(1080);
    std::uniform_real_distribution<double> px(0, kWidth), py(0, kHeight), offset(-40, 40), unit(0, 1);
    std::vector<Path> scene;
    for (int32_t i = 0; i < kPaths; ++i) {
        Path p;
        p.filled = i % 2 == 0;
        p.curved = i % 3 == 0;
        // Stroked paths have odd i, so their width is 2 or 4: path 15 is stroked, curved, 4 wide
        // and at half alpha.
        p.width = 1 + (i % 4);
        p.colour = rng() & 0xFFFFFF;
        p.alpha = i % 5 == 0 ? 0.5 : 1;
        double cx = px(rng), cy = py(rng);
        // A curve has a start and two pairs of control and end point, 5 in all; a straight path
        // has 3 to 6 points.
        int32_t n = p.curved ? 5 : 3 + static_cast<int32_t>(unit(rng) * 4);
        for (int32_t k = 0; k < n; ++k) {
            p.xs.push_back(cx + offset(rng));
            p.ys.push_back(cy + offset(rng));
        }
        scene.push_back(std::move(p));
    }
    return scene;
}

const std::vector<Path>& Scene() {
    static std::vector<Path> scene = MakeScene();
    return scene;
}

void Start() {
    static bool started = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)started;
}

// The caller receives the one reference taken here and must release it. Start must have run
// before.
CPaint* BuildPaint() {
    auto* paint = new CPaint(1);
    AddReference(paint);
    bool first = true;
    for (const Path& p : Scene()) {
        CBrush* brush = first ? paint->GetCurrentBrush() : paint->NewBrush(false, false, false);
        first = false;
        int r = (p.colour >> 16) & 255, g = (p.colour >> 8) & 255, b = p.colour & 255;
        if (p.filled) {
            brush->SetFillColor(r, g, b);
            brush->SetBoolean(kBrushLine, false);
            brush->SetFillAlpha(p.alpha * 100);
        } else {
            brush->SetLineColor(r, g, b);
            brush->SetLineWidth(p.width, 1);
            brush->SetBoolean(kBrushFill, false);
            brush->SetLineAlpha(p.alpha * 100);
        }
        for (size_t k = 0; k < p.xs.size(); ++k) {
            // Each point is a pair, a stroke unit and then its coordinates: 6 goes before a
            // control point, 5 before the others. A last stroke unit without coordinates ends the
            // path.
            bool control = p.curved && k % 2 == 1;
            brush->AddUnit(NewBrushStrokeUnit(control ? 6 : 5), -1, 0);
            brush->AddUnit(NewVector2DUnit(p.xs[k], p.ys[k]), -1, 0);
        }
        brush->AddUnit(NewBrushStrokeUnit(p.filled ? 10 : 7), -1, 0);
    }
    return paint;
}

CBitmap* NewCanvas() {
    auto* b = new CBitmap(1);
    AddReference(b);
    CBitmapData* d = b->GetBitmapData();
    // The size and format come first, since the allocation that follows takes no arguments.
    d->SetSize(kWidth, kHeight, kPixelBgra);
    d->AllocatePixels();
    return b;
}

void DrawCairo(cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The context is reused for each drawing, so without this pair of save and restore the
    // half-pixel shifts would add up.
    cairo_save(cr);
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Path& p : Scene()) {
        cairo_new_path(cr);
        cairo_move_to(cr, p.xs[0], p.ys[0]);
        double lx = p.xs[0], ly = p.ys[0];
        for (size_t k = 1; k < p.xs.size(); ++k) {
            if (p.curved && k % 2 == 1 && k + 1 < p.xs.size()) {
                double qx = p.xs[k], qy = p.ys[k], ex = p.xs[k + 1], ey = p.ys[k + 1];
                // Cairo has only cubic curves, so each cubic control point lies two thirds of the
                // way from an end point to the quadratic one. From x = 0 to 60 with the control at
                // 30, they are at 20 and 40.
                cairo_curve_to(cr, lx + 2.0 / 3 * (qx - lx), ly + 2.0 / 3 * (qy - ly), ex + 2.0 / 3 * (qx - ex),
                               ey + 2.0 / 3 * (qy - ey), ex, ey);
                lx = ex, ly = ey;
                // The end point was used by the curve, so the loop steps over it.
                ++k;
            } else {
                cairo_line_to(cr, p.xs[k], p.ys[k]);
                lx = p.xs[k], ly = p.ys[k];
            }
        }
        cairo_set_source_rgba(cr, ((p.colour >> 16) & 255) / 255.0, ((p.colour >> 8) & 255) / 255.0,
                              (p.colour & 255) / 255.0, p.alpha);
        if (p.filled) {
            cairo_close_path(cr);
            cairo_fill(cr);
        } else {
            // The same reach as ours: half hard width plus half the soft width, either side.
            cairo_set_line_width(cr, p.width + 0.7);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void BM_OurWalk(benchmark::State& state) {
    Start();
    CPaint* paint = BuildPaint();
    CBitmap* canvas = NewCanvas();
    CBitmapData* d = canvas->GetBitmapData();
    CRect all{0, 0, kWidth, kHeight};
    // The peak heap of the first drawing, from the level before it.
    g_peak.store(g_live.load());
    int64_t before = g_live.load();
    paint->DrawIntoCanvas(canvas, nullptr, 0, 0, 0);
    state.counters["peak_heap_bytes_per_stroke"] = double(g_peak.load() - before) / kPaths;
    // And of a second drawing, once the working buffers are in place.
    g_peak.store(g_live.load());
    before = g_live.load();
    paint->DrawIntoCanvas(canvas, nullptr, 0, 0, 0);
    state.counters["redraw_peak_heap_bytes_per_stroke"] = double(g_peak.load() - before) / kPaths;
    for (auto _ : state) {
        // The white fill is inside the timed loop because DrawCairo also paints its background
        // white on each drawing.
        d->SetColor(255, 255, 255, 255);
        d->FillRect(all);
        paint->DrawIntoCanvas(canvas, nullptr, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    ReleaseReference(canvas);
    ReleaseReference(paint);
}

void BM_Cairo(benchmark::State& state) {
    // Builds the scene before the level is taken; otherwise its vectors would count towards the
    // first peak when this benchmark runs alone.
    Scene();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    g_peak.store(g_live.load());
    int64_t before = g_live.load();
    DrawCairo(cr);
    cairo_surface_flush(surface);
    state.counters["peak_heap_bytes_per_stroke"] = double(g_peak.load() - before) / kPaths;
    g_peak.store(g_live.load());
    before = g_live.load();
    DrawCairo(cr);
    cairo_surface_flush(surface);
    state.counters["redraw_peak_heap_bytes_per_stroke"] = double(g_peak.load() - before) / kPaths;
    for (auto _ : state) {
        DrawCairo(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_OurWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cairo)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
