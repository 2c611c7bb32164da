// Text as outlines against its yardsticks, in one binary:
//  - a 10,000-character single-shape TextElement built and drawn, against cairo_text_path and a fill of
//    the same lines at the same em on an image surface of the same size;
//  - a DefineFont2 of 600 characters (300 of them CJK, from the fallback face) built and written,
//    against hb-subset of the same code points from the same files, and against FreeType loading each
//    glyph and decomposing its outline; once with the glyphs kept between exports (an export after the
//    first) and once with them forgotten (the first export of a session).
//  - measuring 10,000 characters (5% CJK, a 16-pixel em) in an EditBox, parsed and laid out wrapped at
//    600 pixels, against HarfBuzz shaping the same characters; laid out and drawn, against Pango laying
//    out the same characters at the same em and width and drawing them with pango_cairo_show_layout.
// Our side is reported beside each anchor; the ratio is ours / anchor.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-subset.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/drawing.h"
#include "page/fields/edit_box.h"
#include "elements/text/text_element.h"
#include "platform/fonts.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap.h"
#include "shell/startup.h"
#include "swf/shape_outline.h"
#include "swf/swf_export.h"
#include "swf/swf_font.h"
#include "swf/swf_record.h"
#include "values/value_units.h"

namespace {

constexpr int kLines = 100, kLineChars = 100;  // 10,000 characters
constexpr double kFontHeight = 16;              // element units: a font 80 pixels high read at 0.2
constexpr int kCanvasWidth = 1000, kCanvasHeight = 2000;

void Init() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        return true;
    }();
    (void)done;
}

std::string Line(int i) {
    static const char* words = "The quick brown fox jumps over the lazy dog 0123456789, sphinx of black quartz judge my vow. ";
    std::string line;
    for (int k = 0; static_cast<int>(line.size()) < kLineChars; k++) line += words[(i * 7 + k) % 93];
    return line;
}

std::string TextOfLines() {
    std::string text;
    for (int i = 0; i < kLines; i++) {
        if (i > 0) text += "\r\n";
        text += Line(i);
    }
    return text;
}

// The element's em in element units and its line height, as it measures them.
void ElementMetrics(double* em, double* lineHeight) {
    CFont* font = CreateFontEx("DejaVu Sans", static_cast<int32_t>(kFontHeight * 5), 400, false, 0, true);
    CTextMetrics tm{};
    GetFontMetrics(font, &tm);
    *em = FontPixelsPerEm(font) * 0.2;
    *lineHeight = (tm.height + tm.externalLeading) / 5;
    DeleteFont(font);
}

void BM_OurTextElement(benchmark::State& state) {
    Init();
    std::string text = TextOfLines();
    auto* element = new CTextElement(1);
    AddReference(element);
    element->SetPropertyUnit("text", NewStringUnit(text.c_str()), 0, nullptr);
    element->SetPropertyUnit("letter_mode", NewStringUnit("single"), 0, nullptr);
    element->SetPropertyUnit("font_face", NewStringUnit("DejaVu Sans"), 0, nullptr);
    element->SetPropertyUnit("font_height", NewNumberUnit(kFontHeight), 0, nullptr);
    auto* canvas = new CBitmap(1);
    AddReference(canvas);
    CBitmapData* data = canvas->GetBitmapData();
    data->SetSize(kCanvasWidth, kCanvasHeight, kPixelBgr);
    data->AllocatePixels();
    for (auto _ : state) {
        data->SetColor(255, 255, 255, 255);
        data->FillRect(CRect{0, 0, kCanvasWidth, kCanvasHeight});
        element->Rebuild(false);
        element->DrawIntoCanvas(canvas, nullptr, -4, -4, 0);
        benchmark::DoNotOptimize(data->pixels);
    }
    state.counters["characters"] = kLines * kLineChars;
    ReleaseReference(canvas);
    ReleaseReference(element);
}

void BM_CairoTextPathFill(benchmark::State& state) {
    Init();
    double em = 0, lineHeight = 0;
    ElementMetrics(&em, &lineHeight);
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; i++) lines.push_back(Line(i));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCanvasWidth, kCanvasHeight);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, em);
        for (int i = 0; i < kLines; i++) {
            cairo_move_to(cr, 4, 4 + em + i * lineHeight);
            cairo_text_path(cr, lines[i].c_str());
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        cairo_font_options_destroy(options);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}

// ---- the font of 600 characters ----

struct FontCodes {
    std::string latinFile, cjkFile;
    std::vector<uint32_t> latin, cjk;
    std::string text;  // UTF-8
};

const FontCodes& Codes() {
    static FontCodes codes = [] {
        Init();
        FontCodes c;
        CFont* font = CreateFontEx("DejaVu Sans", -256, 400, false, 134, true);
        c.latinFile = FontFileName(font);
        for (uint32_t code = 0x21; c.latin.size() < 300 && code < 0x800; code++)
            if (code != 0x7F && (code < 0x80 || code > 0xA0) && std::string(FontFileForChar(font, code)) == c.latinFile)
                c.latin.push_back(code);
        for (uint32_t code = 0x4E00; c.cjk.size() < 300; code += 7) {
            std::string file = FontFileForChar(font, code);
            if (file == c.latinFile) continue;
            c.cjkFile = file.substr(0, file.find('#'));
            c.cjk.push_back(code);
        }
        DeleteFont(font);
        CString utf8;
        for (uint32_t code : c.latin) AppendUtf8Char(utf8, static_cast<int>(code));
        for (uint32_t code : c.cjk) AppendUtf8Char(utf8, static_cast<int>(code));
        c.text = utf8.data;
        return c;
    }();
    return codes;
}

void BM_OurDefineFont2(benchmark::State& state) {
    const FontCodes& c = Codes();
    int64_t bytes = 0;
    for (auto _ : state) {
        CSwfExport target(true);
        CSwfDefineFont2* font = FindOrAddSwfFont2(target, "DejaVu Sans", false, false, 134, true, c.text.c_str());
        CByteStream out;
        font->Write(out);
        bytes = out.length;
        if (font->glyphs.Count() != 600) state.SkipWithError("the font did not get 600 glyphs");
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The same with the glyphs kept between exports forgotten each time: every outline is read again.
void BM_OurDefineFont2Cold(benchmark::State& state) {
    const FontCodes& c = Codes();
    int64_t bytes = 0;
    for (auto _ : state) {
        ClearSwfGlyphCache();
        CSwfExport target(true);
        CSwfDefineFont2* font = FindOrAddSwfFont2(target, "DejaVu Sans", false, false, 134, true, c.text.c_str());
        CByteStream out;
        font->Write(out);
        bytes = out.length;
        if (font->glyphs.Count() != 600) state.SkipWithError("the font did not get 600 glyphs");
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_HbSubset(benchmark::State& state) {
    const FontCodes& c = Codes();
    hb_blob_t* latinBlob = hb_blob_create_from_file(c.latinFile.c_str());
    hb_blob_t* cjkBlob = hb_blob_create_from_file(c.cjkFile.c_str());
    hb_face_t* latinFace = hb_face_create(latinBlob, 0);
    hb_face_t* cjkFace = hb_face_create(cjkBlob, 0);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int part = 0; part < 2; part++) {
            hb_subset_input_t* input = hb_subset_input_create_or_fail();
            hb_set_t* unicodes = hb_subset_input_unicode_set(input);
            for (uint32_t code : part == 0 ? c.latin : c.cjk) hb_set_add(unicodes, code);
            hb_face_t* subset = hb_subset_or_fail(part == 0 ? latinFace : cjkFace, input);
            hb_blob_t* blob = hb_face_reference_blob(subset);
            bytes += hb_blob_get_length(blob);
            hb_blob_destroy(blob);
            hb_face_destroy(subset);
            hb_subset_input_destroy(input);
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    hb_face_destroy(latinFace);
    hb_face_destroy(cjkFace);
    hb_blob_destroy(latinBlob);
    hb_blob_destroy(cjkBlob);
}

int Move(const FT_Vector*, void* user) { return ++*static_cast<int*>(user), 0; }
int LineTo(const FT_Vector*, void* user) { return ++*static_cast<int*>(user), 0; }
int Conic(const FT_Vector*, const FT_Vector*, void* user) { return ++*static_cast<int*>(user), 0; }
int Cubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) { return ++*static_cast<int*>(user), 0; }

void BM_FreeTypeLoadDecompose(benchmark::State& state) {
    const FontCodes& c = Codes();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face faces[2] = {};
    FT_New_Face(library, c.latinFile.c_str(), 0, &faces[0]);
    FT_New_Face(library, c.cjkFile.c_str(), 0, &faces[1]);
    for (FT_Face face : faces) FT_Set_Char_Size(face, 0, 256 * 64, 72, 72);
    FT_Outline_Funcs funcs{Move, LineTo, Conic, Cubic, 0, 0};
    for (auto _ : state) {
        int segments = 0;
        for (int part = 0; part < 2; part++)
            for (uint32_t code : part == 0 ? c.latin : c.cjk) {
                FT_Face face = faces[part];
                if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
                    FT_Outline_Decompose(&face->glyph->outline, &funcs, &segments);
            }
        benchmark::DoNotOptimize(segments);
    }
    for (FT_Face face : faces) FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// ---- measuring an EditBox's text ----

constexpr int kFieldChars = 10000;  // 5% CJK, in words of up to 9 characters
constexpr int kFieldWidth = 600, kFieldHeight = 2600;  // the wrapped text is about 2,470 pixels high

// The field's text as UTF-8 and as code points.
const std::vector<uint32_t>& FieldCodes() {
    static std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> c;
        static const char* words = "Hamburg quick brown fox jumps over lazy dog sphinx black quartz judge vow";
        for (int i = 0; static_cast<int>(c.size()) < kFieldChars; i++) {
            uint32_t ch = static_cast<uint8_t>(words[i % 73]);
            if (i % 20 == 7) ch = 0x4E00 + static_cast<uint32_t>((i * 37) % 2000);
            c.push_back(ch);
        }
        return c;
    }();
    return codes;
}

std::string FieldText() {
    CString utf8;
    for (uint32_t code : FieldCodes()) AppendUtf8Char(utf8, static_cast<int>(code));
    return utf8.data;
}

void BM_OurEditBoxMeasure(benchmark::State& state) {
    Init();
    std::string text = FieldText();
    auto* box = new CEditBox(1);
    AddReference(box);
    box->SetPropertyUnit("font_height", NewNumberUnit(12), 0, nullptr);  // a 16-pixel em
    box->SetBitmapSize(600, 400, 3);
    box->CreateBitmapSection();
    box->EnsureLoaded(true);
    for (auto _ : state) {
        box->SetText(text.c_str());
        box->Parse();
        box->Layout(600, true);
        benchmark::DoNotOptimize(box->contentHeight);
    }
    state.counters["height"] = static_cast<double>(box->contentHeight);
    state.counters["items"] = static_cast<double>(box->items.size());
    ReleaseReference(box);
}

// HarfBuzz shaping the same characters at the same em: the Latin runs with the field's face, the CJK
// characters with the face that gives them.
void BM_HbShape(benchmark::State& state) {
    Init();
    const std::vector<uint32_t>& codes = FieldCodes();
    CFont* font = CreateFontEx("Arial", -16, 400, false, 134, false);
    std::string latinFile = FontFileName(font);
    std::string cjkFile = FontFileForChar(font, 0x4E00);
    cjkFile = cjkFile.substr(0, cjkFile.find('#'));
    DeleteFont(font);
    hb_blob_t* blobs[2] = {hb_blob_create_from_file(latinFile.c_str()), hb_blob_create_from_file(cjkFile.c_str())};
    hb_face_t* faces[2] = {hb_face_create(blobs[0], 0), hb_face_create(blobs[1], 0)};
    hb_font_t* fonts[2] = {hb_font_create(faces[0]), hb_font_create(faces[1])};
    for (hb_font_t* f : fonts) hb_font_set_scale(f, 16 * 64, 16 * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        unsigned glyphs = 0;
        size_t i = 0;
        while (i < codes.size()) {
            bool cjk = codes[i] >= 0x2E80;
            size_t j = i;
            while (j < codes.size() && (codes[j] >= 0x2E80) == cjk) j++;
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_codepoints(buffer, codes.data() + i, static_cast<int>(j - i), 0, static_cast<int>(j - i));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(fonts[cjk ? 1 : 0], buffer, nullptr, 0);
            glyphs += hb_buffer_get_length(buffer);
            i = j;
        }
        benchmark::DoNotOptimize(glyphs);
    }
    hb_buffer_destroy(buffer);
    for (int k = 0; k < 2; k++) {
        hb_font_destroy(fonts[k]);
        hb_face_destroy(faces[k]);
        hb_blob_destroy(blobs[k]);
    }
}

// The field's text parsed, laid out wrapped at 600 pixels and drawn into a canvas that holds all of it.
void BM_OurEditBoxLayoutDraw(benchmark::State& state) {
    Init();
    std::string text = FieldText();
    auto* box = new CEditBox(1);
    AddReference(box);
    box->SetPropertyUnit("font_height", NewNumberUnit(12), 0, nullptr);  // a 16-pixel em
    box->SetPropertyUnit("init_text", NewStringUnit(text.c_str()), 0, nullptr);
    box->SetBitmapSize(kFieldWidth, kFieldHeight, 3);
    box->CreateBitmapSection();
    for (auto _ : state) {
        box->Update(0);
        benchmark::DoNotOptimize(box->contentHeight);
    }
    state.counters["height"] = static_cast<double>(box->contentHeight);
    ReleaseReference(box);
}

// Pango laying out the same UTF-8 text in "Arial" at a 16-pixel em, wrapped by words at 600 pixels (its
// own fallback gives the CJK characters), and drawing it into an RGB24 surface of the canvas's size.
void BM_PangoLayoutDraw(benchmark::State& state) {
    Init();
    std::string text = FieldText();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFieldWidth, kFieldHeight);
    PangoFontDescription* font = pango_font_description_from_string("Arial");
    pango_font_description_set_absolute_size(font, 16 * PANGO_SCALE);
    int height = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, kFieldWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        pango_cairo_show_layout(cr, layout);
        pango_layout_get_pixel_size(layout, nullptr, &height);
        g_object_unref(layout);
        cairo_destroy(cr);
    }
    state.counters["height"] = height;
    pango_font_description_free(font);
    cairo_surface_destroy(surface);
}

}  // namespace

BENCHMARK(BM_OurTextElement)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CairoTextPathFill)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OurDefineFont2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OurDefineFont2Cold)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_HbSubset)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FreeTypeLoadDecompose)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OurEditBoxMeasure)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_HbShape)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OurEditBoxLayoutDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PangoLayoutDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
