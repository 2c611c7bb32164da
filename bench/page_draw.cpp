// Page drawing on the corpus's table page (2,000 words in 100 rows of 4 cells), laid out at 1280 pixels
// into a 1280 x 800 canvas: a full redraw and a hover redraw (flags 0x82), beside cairo drawing the
// same words at the same places with the same FreeType faces and the same background fill (the
// anchor). Also a keystroke in a 5,000-line plain-text editor page: the character inserted into the
// source, the page measured again and drawn (the editor's syntax colouring is not part of it).
// Reported counters: ratio = ours / cairo (below 1: faster); pixels = a hash of our canvas after the
// drawing, which speed work must leave as it is.
#include <benchmark/benchmark.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "object/type_registry.h"
#include "page/html.h"
#include "page/items/item_pools.h"
#include "page/items/layout_item.h"
#include "page/page_draw.h"
#include "platform/fonts.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

#include "page_pixels.h"

void InitScriptKeywordTables();
void UseRegistryClassNames();

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;
const std::string kTablePageFile = std::string(VORP_SOURCE_DIR) + "/tests/fixtures/page/table_2000.html";

void Init() {
    static bool ready = [] {
        PoolInit();
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        UseRegistryClassNames();
        InitScriptRuntime();
        return true;
    }();
    (void)ready;
}

bool GiveCanvas(CHTML* page, int32_t w, int32_t h) {
    CBitmapData* data = page->GetBitmapData();
    data->Free();
    return data->SetSize(w, h, kPixelBgra) && data->CreateDibSection();
}

CHTML* TablePage() {
    Init();
    static CHTML* page = [] {
        auto* p = new CHTML(1);
        AddReference(p);
        CString text;
        text.LoadFromFile(kTablePageFile.c_str());
        p->SetText(text.data);
        GiveCanvas(p, kWidth, kHeight);
        p->Parse();
        p->Layout(kWidth, true);
        return p;
    }();
    return page;
}

// What cairo draws: the runs on the canvas with their font files, sizes and colours.
struct Run {
    double x, y;
    std::string text;
    cairo_font_face_t* face;
    double size;
    double r, g, b;
};

struct Anchor {
    FT_Library library = nullptr;
    std::map<std::string, cairo_font_face_t*> faces;
    std::vector<Run> runs;
    cairo_surface_t* surface = nullptr;
    uint32_t background = 0xFFFFFF;
};

Anchor& CairoSide() {
    static Anchor* anchor = [] {
        auto* a = new Anchor();
        FT_Init_FreeType(&a->library);
        CHTML* page = TablePage();
        a->background = page->background;
        a->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        const CFontItem* font = &page->baseFont;
        for (CLayoutItem* item : page->items) {
            if (item->GetKind() == kItemFont) font = static_cast<CFontItem*>(item);
            if (item->GetKind() != kItemChar || item->y >= kHeight || item->x >= kWidth) continue;
            auto* run = static_cast<CCharItem*>(item);
            CFont* f = PageFont(font->face.data, -FontPixelHeight(*font), font->bold ? kWeightBold : kWeightNormal,
                                font->italic != 0, font->charset);
            std::string file = FontFileName(f);
            cairo_font_face_t*& face = a->faces[file];
            if (face == nullptr) {
                FT_Face ft = nullptr;
                FT_New_Face(a->library, file.c_str(), 0, &ft);
                face = cairo_ft_font_face_create_for_ft_face(ft, 0);
            }
            CTextMetrics metrics{};
            GetFontMetrics(f, &metrics);
            uint32_t c = run->color;
            a->runs.push_back({double(run->x), double(run->y + metrics.ascent), std::string(run->text.data, run->text.length),
                               face, FontPixelsPerEm(f), (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                               ((c >> 16) & 0xFF) / 255.0});
        }
        return a;
    }();
    return *anchor;
}

void CairoDraw(Anchor& a) {
    cairo_t* cr = cairo_create(a.surface);
    uint32_t bg = a.background;
    cairo_set_source_rgb(cr, (bg & 0xFF) / 255.0, ((bg >> 8) & 0xFF) / 255.0, ((bg >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    for (const Run& run : a.runs) {
        cairo_set_font_face(cr, run.face);
        cairo_set_font_size(cr, run.size);
        cairo_set_source_rgb(cr, run.r, run.g, run.b);
        cairo_move_to(cr, run.x, run.y);
        cairo_show_text(cr, run.text.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_flush(a.surface);
}

double TimeMs(const std::function<void()>& f, int rounds) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void Report(benchmark::State& state, CHTML* page, const std::function<void()>& ours) {
    Anchor& anchor = CairoSide();
    double cairoMs = TimeMs([&] { CairoDraw(anchor); }, 20);
    for (auto _ : state) ours();
    double oursMs = TimeMs(ours, 20);
    state.counters["ours_ms"] = oursMs;
    state.counters["cairo_ms"] = cairoMs;
    state.counters["ratio"] = cairoMs > 0 ? oursMs / cairoMs : -1;
    state.counters["runs"] = static_cast<double>(anchor.runs.size());
    state.counters["pixels"] = bench_support::PagePixelHash(page);
}

void BM_PageFullRedraw(benchmark::State& state) {
    CHTML* page = TablePage();
    Report(state, page, [page] { RedrawPage(page, kPageDrawNoInvalidate); });
}
BENCHMARK(BM_PageFullRedraw)->Unit(benchmark::kMillisecond);

void BM_PageHoverRedraw(benchmark::State& state) {
    CHTML* page = TablePage();
    Report(state, page, [page] { RedrawPage(page, kPageDrawSkipTextInputs | kPageDrawRenderNow); });
}
BENCHMARK(BM_PageHoverRedraw)->Unit(benchmark::kMillisecond);

void BM_CairoSameWords(benchmark::State& state) {
    Anchor& anchor = CairoSide();
    for (auto _ : state) CairoDraw(anchor);
}
BENCHMARK(BM_CairoSameWords)->Unit(benchmark::kMillisecond);

// A keystroke in a 5,000-line editor: a character item inserted into the item list (as the editor
// inserts one), the page measured again and drawn. Goal: under 16.7 ms.
void BM_EditorKeystroke5000Lines(benchmark::State& state) {
    Init();
    auto* page = new CHTML(1);
    AddReference(page);
    page->pageFlags = kPageFile | kPagePlainText | kPageEditable;
    page->wordWrap = false;  // script editors do not wrap
    page->SetText("");
    GiveCanvas(page, 800, 600);
    page->Parse();
    // The script's lines as an editor holds them: words with their spaces, a newline item after each
    // line, the end item last.
    CLayoutItem* end = page->items.back();
    page->items.pop_back();
    for (int i = 0; i < 5000; i++) {
        const std::string words[] = {"x", "=", "x", "+", std::to_string(i) + ";", "//", "line"};
        for (const std::string& w : words) {
            CCharItem* c = NewCharacterItem();
            c->text.AssignBytes(static_cast<int>(w.size()), w.c_str());
            page->items.push_back(c);
            CCharItem* space = NewCharacterItem();
            space->text.AssignBytes(1, " ");
            page->items.push_back(space);
        }
        page->items.push_back(NewStructureItem(kItemNewline));
    }
    page->items.push_back(end);
    page->MeasureText(true);
    const size_t at = page->items.size() / 2;
    double measureMs = 0, drawMs = 0;
    for (auto _ : state) {
        CCharItem* typed = NewCharacterItem();
        typed->text.AssignBytes(1, "a");
        page->items.insert(page->items.begin() + static_cast<std::ptrdiff_t>(at), typed);
        auto t0 = std::chrono::steady_clock::now();
        page->MeasureText(true);
        auto t1 = std::chrono::steady_clock::now();
        DrawPlainText(page, kPageDrawNoInvalidate);
        auto t2 = std::chrono::steady_clock::now();
        measureMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    state.counters["lines"] = 5000;
    state.counters["items"] = static_cast<double>(page->items.size());
    state.counters["measure_ms"] = measureMs / static_cast<double>(state.iterations());
    state.counters["draw_ms"] = drawMs / static_cast<double>(state.iterations());
    state.counters["pixels"] = bench_support::PagePixelHash(page);
    ReleaseReference(page);
}
BENCHMARK(BM_EditorKeystroke5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
