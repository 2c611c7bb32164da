// Rich text: 100 HTMLElements of 2,000 characters each (bold words, links, 5% Cyrillic, 400 pixels
// wide) parsed, laid out and drawn, exported to Flash 8 in each font mode, and rendered as the Flash 9
// picture with its component movie. Anchor, in the same binary: Pango lays out the same text from its
// markup (pango_layout_set_markup) and draws it with pango_cairo_show_layout into an ARGB32 surface;
// zlib's compress2 at level 9 packs those pixels. Ratios are ours/anchor; the "bytes" counters give
// the export's SWF bytes beside the anchor's compressed pixels.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codegen/html_element_export.h"
#include "core/byte_stream.h"
#include "object/type_registry.h"
#include "page/fields/html_element.h"
#include "raster/image/bitmap.h"
#include "script/builtins.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "swf/edit_text_export.h"
#include "swf/swf_export.h"
#include "swf/swf_record.h"
#include "values/value_units.h"

namespace {

constexpr int kElements = 100, kCharacters = 2000, kWidth = 400, kHeight = 700;

struct Texts {
    std::string page;    // the page language
    std::string markup;  // Pango's markup of the same text
};

// Words of 2 to 9 letters; every 11th bold, every 17th a link, one word in 20 Cyrillic.
Texts MakeText(int seed) {
    Texts t;
    uint32_t state = 12345u + static_cast<uint32_t>(seed) * 7919u;
    auto next = [&]() { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    size_t letters = 0;
    for (int word = 0; letters < kCharacters; word++) {
        int n = 2 + static_cast<int>(next() % 8);
        bool cyrillic = word % 20 == 7;
        std::string w;
        for (int i = 0; i < n; i++) {
            if (cyrillic) {
                uint32_t c = 0x430 + next() % 32;
                w += static_cast<char>(0xC0 | (c >> 6));
                w += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                w += static_cast<char>('a' + next() % 26);
            }
        }
        letters += static_cast<size_t>(n) + 1;
        if (word % 11 == 3) {
            t.page += "<B>" + w + "</B> ";
            t.markup += "<b>" + w + "</b> ";
        } else if (word % 17 == 5) {
            t.page += "<A HREF=\"p" + std::to_string(word) + ".html\">" + w + "</A> ";
            t.markup += "<span foreground=\"blue\" underline=\"single\">" + w + "</span> ";
        } else {
            t.page += w + " ";
            t.markup += w + " ";
        }
    }
    return t;
}

const std::vector<Texts>& AllTexts() {
    static std::vector<Texts> texts = [] {
        std::vector<Texts> v;
        for (int i = 0; i < kElements; i++)
            v.push_back(MakeText(i));
        return v;
    }();
    return texts;
}

void Setup() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)done;
}

std::vector<CHTMLElement*> MakeElements(const char* style, const char* fonts) {
    Setup();
    std::vector<CHTMLElement*> out;
    for (const Texts& t : AllTexts()) {
        auto* e = new CHTMLElement(1);
        AddReference(e);
        e->SetBitmapSize(kWidth, kHeight, 3);
        e->SetInitText(t.page.c_str());
        e->SetPropertyUnit("export_style", NewStringUnit(style), 0, nullptr);
        e->SetPropertyUnit("export_extended_font", NewStringUnit(fonts), 0, nullptr);
        e->SetPropertyUnit("export_flash_font", NewStringUnit(fonts), 0, nullptr);
        out.push_back(e);
    }
    return out;
}

void Release(std::vector<CHTMLElement*>& elements) {
    for (CHTMLElement* e : elements)
        ReleaseReference(e);
    elements.clear();
}

void BM_Ours_ParseLayoutDraw(benchmark::State& state) {
    std::vector<CHTMLElement*> elements = MakeElements("extended", "bitmap");
    for (auto _ : state)
        for (CHTMLElement* e : elements)
            e->Update(0);
    Release(elements);
}
BENCHMARK(BM_Ours_ParseLayoutDraw)->Unit(benchmark::kMillisecond);

// Pango's layout of the markup drawn into an ARGB32 surface; the pixels are kept for zlib.
void PangoDraw(cairo_surface_t* surface, const Texts& t) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Arial 12");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, (kWidth - 8) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_markup(layout, t.markup.c_str(), -1);
    cairo_move_to(cr, 4, 4);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
}

void BM_Anchor_PangoLayoutDraw(benchmark::State& state) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    for (auto _ : state)
        for (const Texts& t : AllTexts())
            PangoDraw(surface, t);
    cairo_surface_destroy(surface);
    cairo_font_options_destroy(options);
}
BENCHMARK(BM_Anchor_PangoLayoutDraw)->Unit(benchmark::kMillisecond);

// The same drawing, then the pixels of every element packed by compress2 at level 9.
void BM_Anchor_PangoAndZlib(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(kWidth * kHeight * 4)));
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const Texts& t : AllTexts()) {
            PangoDraw(surface, t);
            cairo_surface_flush(surface);
            uLongf n = static_cast<uLongf>(packed.size());
            compress2(packed.data(), &n, cairo_image_surface_get_data(surface),
                      static_cast<uLong>(cairo_image_surface_get_stride(surface) * kHeight), 9);
            bytes += static_cast<double>(n);
        }
    }
    state.counters["bytes"] = bytes;
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_Anchor_PangoAndZlib)->Unit(benchmark::kMillisecond);

// One movie of all the elements in the mode, written whole (compressed, version 8).
void ExportAll(benchmark::State& state, const char* style, const char* fonts) {
    std::vector<CHTMLElement*> elements = MakeElements(style, fonts);
    double bytes = 0;
    for (auto _ : state) {
        CSwfExport ex(true);
        for (CHTMLElement* e : elements)
            ExportHtmlElement(ex, e, nullptr, 0);
        ex.movie->AddRecord(new CSwfShowFrame);
        CByteStream out;
        ex.movie->WriteToStream(out, 8, kWidth * 20, kHeight * 20, 12);
        bytes = out.length;
    }
    state.counters["bytes"] = bytes;
    Release(elements);
}

void BM_Ours_Export_Flash(benchmark::State& state) { ExportAll(state, "flash", "system"); }
void BM_Ours_Export_System(benchmark::State& state) { ExportAll(state, "extended", "system"); }
void BM_Ours_Export_Bitmap(benchmark::State& state) { ExportAll(state, "extended", "bitmap"); }
void BM_Ours_Export_Sunken(benchmark::State& state) { ExportAll(state, "extended", "sunken"); }
void BM_Ours_Export_Export(benchmark::State& state) { ExportAll(state, "extended", "export"); }
BENCHMARK(BM_Ours_Export_Flash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Export_System)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Export_Bitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Export_Sunken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Export_Export)->Unit(benchmark::kMillisecond);

// The Flash 9 picture of every element and its component movie.
void BM_Ours_RenderToBitmapAndMovie(benchmark::State& state) {
    std::vector<CHTMLElement*> elements = MakeElements("extended", "bitmap");
    std::string path = (std::filesystem::temp_directory_path() / "rich_text_component.swf").string();
    for (auto _ : state)
        for (CHTMLElement* e : elements)
            ExportHtmlElementBitmapMovie(e, path.c_str());
    std::filesystem::remove(path);
    Release(elements);
}
BENCHMARK(BM_Ours_RenderToBitmapAndMovie)->Unit(benchmark::kMillisecond);

}  // namespace
