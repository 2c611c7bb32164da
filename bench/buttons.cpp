// Buttons on a stage, with their anchors in the same binary:
//   Pointer sweep: 1,000 buttons in a running sprite, 10,000 pointer moves through the stage's move
//   operation (every button tests its shrunk hot area and follows the pointer), against pixman's
//   pixman_region32_contains_point over the same 1,000 hot rectangles for the same points. Target:
//   ours/anchor within 20.
//   Drawing: 1,000 text buttons in a running sprite, each showing its mouse-over set (the rounded
//   background with its gradient, its shadow and the label), drawn into a canvas, against cairo
//   filling and outlining the same rounded rectangles with a linear gradient over their shadows and
//   showing the same labels in a 12-pixel sans face at the same places. Target: ours/anchor within 2.
//   Memory: the bytes per button (pooled blocks and matrix blocks), in a child process whose pools
//   start empty.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/pool_alloc.h"
#include "elements/buttons/button.h"
#include "elements/buttons/check_button.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "elements/image.h"
#include "object/child_passes.h"
#include "object/deferred_release.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "values/value_units.h"
#include "bench_setup.h"

namespace {

constexpr int kButtons = 1000;
constexpr int kMoves = 10000;
// With 1,000 buttons this gives 25 rows. Each cell is 34 by 20 pixels, the button's 30 by 16 plus
// the gap of 4.
constexpr int kColumns = 40;
constexpr int kWidth = 30, kHeight = 16, kGap = 4;

using bench_support::Setup;
using bench_support::SetupWithScripts;

// An element whose content is a fixed rectangle of its own coordinates.
class Box : public CImage {
public:
    Box(int32_t w, int32_t h) : CImage(1), box_{0, 0, w, h} {}
    // The result is the union of the content's bounds and the fixed box, or the box alone while
    // the content has no area. An empty rectangle is not merged, since its coordinates could
    // stretch the result. For example, content 50 wide and 10 high at the origin with a 30 by 16
    // box gives 50 by 16.
    CRect GetLocalBounds(uint32_t flags) override {
        CRect bounds = GetContentBounds(flags);
        // A caller that passes bit 4 gets the content's bounds without the box.
        if (flags & 4)
            return bounds;
        if (bounds.left < bounds.right && bounds.top < bounds.bottom)
            bounds.Union(box_);
        else
            bounds = box_;
        return bounds;
    }

private:
    CRect box_;
};

// The class must already be registered, because the button is created by name and the casts do not
// check the result. The button comes back with no reference taken here; the caller hands it to the
// stage. Each of the two sets gets its own Box of the same size, so a change of state leaves the
// button's extent as it was.
CButton* NewButton() {
    auto* b = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("Button", nullptr)));
    b->GetNormalElements()->AddUnit(new Box(kWidth, kHeight), -1, kItemParent);
    b->GetMouseOverElements()->AddUnit(new Box(kWidth, kHeight), -1, kItemParent);
    return b;
}

struct Point {
    int x, y;
};

// The fixed seed makes both sweep benchmarks test the same points in the same order. The points
// cover the whole grid, x from 0 to 1359 and y from 0 to 499, so some fall in the gaps between
// buttons.
std::vector<Point> Sweep() {
    std::mt19937 random(11);
    const int w = kColumns * (kWidth + kGap), h = (kButtons / kColumns) * (kHeight + kGap);
    std::vector<Point> points(kMoves);
    for (Point& p : points)
        p = {static_cast<int>(random() % w), static_cast<int>(random() % h)};
    return points;
}

void BM_ButtonPointerSweep(benchmark::State& state) {
    Setup();
    CImage* stage = AsImage(CreateObjectByName("Sprite", nullptr));
    AddReference(stage);
    // Buttons fill the grid row by row: number 41 is in column 1 of row 1, so it stands at x 34, y
    // 20.
    for (int i = 0; i < kButtons; ++i) {
        CButton* b = NewButton();
        b->SetPosition((i % kColumns) * (kWidth + kGap), (i / kColumns) * (kHeight + kGap));
        stage->AddUnit(b, -1, kItemParent);
    }
    // The run is prepared only after the last button has been added, and the call with
    // kPrepareLeaveRun after the loop ends it before the stage is released.
    stage->SetOwners(nullptr, nullptr, nullptr, nullptr);
    stage->PrepareRun(kPrepareChildren, 2, nullptr);
    const std::vector<Point> points = Sweep();
    for (auto _ : state) {
        for (const Point& p : points)
            benchmark::DoNotOptimize(stage->OnMouseMove(nullptr, p.x, p.y, 0, 0));
        // This runs once per sweep and inside the timed loop, so its cost is part of the measured
        // time.
        ReleaseDeferred();
    }
    // An item is one pointer move, not one button test, so both sweep benchmarks report rates in
    // the same unit.
    state.SetItemsProcessed(state.iterations() * kMoves);
    stage->PrepareRun(kPrepareChildren | kPrepareLeaveRun, 2, nullptr);
    ReleaseReference(stage);
}
BENCHMARK(BM_ButtonPointerSweep)->Unit(benchmark::kMillisecond);

// Every point is tested against every rectangle without stopping at a hit, which makes 10 million
// tests per iteration.
void BM_ButtonPointerSweepAnchor(benchmark::State& state) {
    std::vector<pixman_region32_t> regions(kButtons);
    for (int i = 0; i < kButtons; ++i) {
        // This is the same grid arithmetic as in the other sweep; the two must change together or
        // the rectangles no longer match the buttons.
        const int x = (i % kColumns) * (kWidth + kGap), y = (i / kColumns) * (kHeight + kGap);
        // The shrunk hot area a move is tested against.
        pixman_region32_init_rect(&regions[static_cast<size_t>(i)], x + 4, y + 4, kWidth - 8, kHeight - 8);
    }
    const std::vector<Point> points = Sweep();
    for (auto _ : state) {
        int inside = 0;
        for (const Point& p : points)
            for (pixman_region32_t& r : regions)
                inside += pixman_region32_contains_point(&r, p.x, p.y, nullptr) ? 1 : 0;
        // The count of hits is handed over here so that the compiler cannot drop the loops as
        // having no effect.
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
    for (pixman_region32_t& r : regions)
        pixman_region32_fini(&r);
}
BENCHMARK(BM_ButtonPointerSweepAnchor)->Unit(benchmark::kMillisecond);

// ---- drawing ----

constexpr int kDrawColumns = 40;
constexpr int kCellWidth = 96, kCellHeight = 40;
// The stage is 3,840 by 1,000 pixels: 40 columns of 96 and 25 rows of 40.
constexpr int kStageWidth = kDrawColumns * kCellWidth, kStageHeight = (kButtons / kDrawColumns) * kCellHeight;

// 1,000 text buttons labelled "press" in a running sprite, each in its mouse-over state.
CImage* NewTextButtonStage() {
    SetupWithScripts();
    CImage* stage = AsImage(CreateObjectByName("Sprite", nullptr));
    AddReference(stage);
    // The row is an integer division done before the half is added, so button 41 is centred at 1.5
    // cells each way, x 144 and y 60.
    for (int i = 0; i < kButtons; ++i) {
        auto* b = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("TextButton", nullptr)));
        if (CImage* label = AsImage(b->GetProperty("text", nullptr))) {
            // The string is held by a reference of its own while the property is set, and dropped
            // straight after.
            CUnit* text = NewStringUnit("press");
            AddReference(text);
            label->SetPropertyUnit("init_text", text, 0, nullptr);
            ReleaseReference(text);
        }
        // The rebuild follows the setting of the label's text and comes before the button joins
        // the stage.
        b->Rebuild(false);
        // A text button stands on its centre.
        b->SetPosition((i % kDrawColumns + 0.5) * kCellWidth, (i / kDrawColumns + 0.5) * kCellHeight);
        stage->AddUnit(b, -1, kItemParent);
    }
    stage->SetOwners(nullptr, nullptr, nullptr, nullptr);
    stage->PrepareRun(kPrepareChildren, 2, nullptr);
    // The mouse-over set is chosen after the run has been prepared, and items that are not buttons
    // are passed over.
    for (int32_t i = 0; i < stage->Count(); ++i)
        if (auto* b = dynamic_cast<CButton*>(static_cast<CObject*>(stage->ItemAt(i))))
            b->ShowMouseOverSet(kButtonMouseOver, false);
    // The caller receives the reference taken above and must leave the run before releasing it.
    return stage;
}

CBitmap* NewStageCanvas() {
    auto* canvas = new CBitmap(1);
    AddReference(canvas);
    CBitmapData* d = canvas->GetBitmapData();
    // The size and pixel format come first, because the allocation takes no arguments and relies
    // on them.
    d->SetSize(kStageWidth, kStageHeight, kPixelBgra);
    d->AllocatePixels();
    return canvas;
}

// What cairo draws for one button: its background's rectangle and its label's place, in stage pixels.
struct Drawn {
    double left, top, right, bottom;
    double labelX, labelY;
};

// Reads the geometry back from the laid-out stage, so that cairo draws at the places our buttons
// really occupy. The first item of the mouse-over set is taken as the background and the last as
// the label; a button with fewer than two items is left out, which lowers the buttons_drawn
// counter.
std::vector<Drawn> DrawnOf(CImage* stage) {
    std::vector<Drawn> out;
    for (int32_t i = 0; i < stage->Count(); ++i) {
        auto* b = dynamic_cast<CButton*>(static_cast<CObject*>(stage->ItemAt(i)));
        CImage* set = b != nullptr ? b->GetMouseOverElements() : nullptr;
        if (set == nullptr || set->Count() < 2)
            continue;
        CRect r = AsImage(set->ItemAt(0))->GetWindowBounds(uint32_t{0x22});
        CRect l = AsImage(set->ItemAt(set->Count() - 1))->GetWindowBounds(uint32_t{0x22});
        // Cairo places text by its baseline, so the label's y is taken 4 pixels above the bottom
        // of its bounds.
        out.push_back({double(r.left), double(r.top), double(r.right), double(r.bottom), double(l.left),
                       double(l.bottom) - 4});
    }
    return out;
}

void BM_ButtonDrawOverState(benchmark::State& state) {
    CImage* stage = NewTextButtonStage();
    CBitmap* canvas = NewStageCanvas();
    CBitmapData* d = canvas->GetBitmapData();
    const CRect all{0, 0, kStageWidth, kStageHeight};
    for (auto _ : state) {
        // The white fill is repeated in each iteration, so translucent shadows do not build up
        // from one drawing to the next. The cairo side paints white inside its loop too, which
        // keeps the work alike.
        d->SetColor(255, 255, 255, 255);
        d->FillRect(all);
        stage->DrawIntoCanvas(canvas, nullptr, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
    state.counters["buttons_drawn"] = static_cast<double>(DrawnOf(stage).size());
    ReleaseReference(canvas);
    stage->PrepareRun(kPrepareChildren | kPrepareLeaveRun, 2, nullptr);
    ReleaseReference(stage);
    ReleaseDeferred();
}
BENCHMARK(BM_ButtonDrawOverState)->Unit(benchmark::kMillisecond);

void RoundedRectangle(cairo_t* cr, const Drawn& b, double radius) {
    // A new sub-path keeps cairo from drawing a line from the previous point to the first arc. The
    // arcs run clockwise from the top right corner, and cairo joins each to the next with a
    // straight edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.right - radius, b.top + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, b.right - radius, b.bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, b.left + radius, b.bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, b.left + radius, b.top + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void BM_ButtonDrawOverStateAnchor(benchmark::State& state) {
    std::vector<Drawn> buttons;
    {
        // This stage serves only to supply the rectangles; it is torn down before the timing
        // starts.
        CImage* stage = NewTextButtonStage();
        buttons = DrawnOf(stage);
        stage->PrepareRun(kPrepareChildren | kPrepareLeaveRun, 2, nullptr);
        ReleaseReference(stage);
        ReleaseDeferred();
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStageWidth, kStageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Drawn& b : buttons) {
            // The corner radius is 0.4 of half the height, so a background 20 pixels high gets
            // corners of 4.
            const double radius = 0.4 * (b.bottom - b.top) / 2;
            // The shadow: the shape 2 pixels down and right at 20% black.
            const Drawn shadow{b.left + 2, b.top + 2, b.right + 2, b.bottom + 2, 0, 0};
            RoundedRectangle(cr, shadow, radius);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
            cairo_fill(cr);
            RoundedRectangle(cr, b, radius);
            cairo_pattern_t* gradient = cairo_pattern_create_linear(0, b.top, 0, b.bottom);
            cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 1, 1);
            // The gradient runs from white at the top to a grey of about 0.565 at the bottom.
            cairo_pattern_add_color_stop_rgb(gradient, 1, 240 / 255.0 * 0.6, 240 / 255.0 * 0.6, 240 / 255.0 * 0.6);
            cairo_set_source(cr, gradient);
            // The path is kept after the fill because the outline below strokes the same shape.
            cairo_fill_preserve(cr);
            // The context holds its own reference to the pattern, so this drops only the one from
            // its creation.
            cairo_pattern_destroy(gradient);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, b.labelX, b.labelY);
            cairo_show_text(cr, "press");
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
    state.counters["buttons_drawn"] = static_cast<double>(buttons.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_ButtonDrawOverStateAnchor)->Unit(benchmark::kMillisecond);

// Blocks are counted at the full size of their class, so rounding up is included: three blocks of
// a 64-byte class add 192.
int64_t PooledBytes() {
    int64_t bytes = 0;
    for (int c = 0; c < kPoolClassCount; ++c)
        bytes += PoolBlocksInUse(c) * kPoolClassSizes[c];
    return bytes;
}

// Bytes per button of a class, measured in a child process.
double BytesPerButton(const char* className) {
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    // The child inherits the classes registered by the parent, does the counting and sends one
    // double back through the pipe. The parent's own pools are untouched by the objects it
    // creates.
    pid_t pid = fork();
    if (pid == 0) {
        close(pipes[0]);
        constexpr int kCount = 1000;
        std::vector<CUnit*> held(kCount);
        ReleasePooledUnits();
        const int64_t before = PooledBytes();
        const int64_t blocksBefore = ElementHotBlocksInUse();
        for (int i = 0; i < kCount; ++i) {
            // The references keep all 1,000 objects alive until the second count is taken.
            held[static_cast<size_t>(i)] = CreateObjectByName(className, nullptr);
            AddReference(held[static_cast<size_t>(i)]);
        }
        // Growth in pooled bytes and in matrix blocks is added, then divided by the count: 600,000
        // bytes more would give 600 per object.
        double per = static_cast<double>(PooledBytes() - before +
                                         (ElementHotBlocksInUse() - blocksBefore) * int64_t{sizeof(CElementHot)}) /
                     kCount;
        ssize_t written = write(pipes[1], &per, sizeof per);
        // Leaving with _exit skips the exit handlers and stream buffers copied from the parent,
        // which would otherwise run or be flushed twice.
        _exit(written == sizeof per ? 0 : 1);
    }
    // The parent must close its writing end before reading; otherwise a child that died without
    // writing would leave the read waiting forever. With it closed the read comes up short and the
    // result is -1.
    close(pipes[1]);
    double per = -1;
    if (read(pipes[0], &per, sizeof per) != sizeof per)
        per = -1;
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return per;
}

void BM_ButtonMemory(benchmark::State& state) {
    // Registration has to come before the forks, since the children create their objects by class
    // name.
    Setup();
    const double button = BytesPerButton("Button");
    const double check = BytesPerButton("CheckButton");
    const double text = BytesPerButton("TextButton");
    const double sprite = BytesPerButton("Sprite");
    // The figures are already measured by now; the loop is there only because the framework needs
    // one.
    for (auto _ : state)
        benchmark::DoNotOptimize(button);
    state.counters["bytes_per_Button"] = button;
    state.counters["bytes_per_CheckButton"] = check;
    state.counters["bytes_per_TextButton"] = text;
    state.counters["bytes_per_Sprite"] = sprite;
}
BENCHMARK(BM_ButtonMemory)->Iterations(1);

}  // namespace
