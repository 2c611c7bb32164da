// Paintings, gradients, bitmaps and a gradient morph exported by the element exporters into movies of
// their own, played by Ruffle in headless Chromium (one browser for all movies), and compared with our
// own drawing of the same element outside a band around edges: at most 1% of the stage may differ.
// swf-parser, swfdump and yaswfp read every movie first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "swf/swf_export.h"
#include "object/model_setup.h"
#include "raster/bitmap_data.h"
#include "raster/formats/image_formats.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/swf_bitmap_export.h"
#include "swf/swf_gradient.h"
#include "swf/swf_paint_export.h"
#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "swf/swf_test_util.h"
#include "frame_judge.h"
#include "swf_movies.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

using namespace swf_test;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kStageWidth = 240, kStageHeight = 160;

void Add(CBrush* brush, int32_t kind) { brush->AddUnit(NewBrushStrokeUnit(kind), -1, 0); }
void Add(CBrush* brush, double x, double y) { brush->AddUnit(NewVector2DUnit(x, y), -1, 0); }

// A painting with one brush: a blue rounded line 4 pixels wide and an orange fill.
CPaint* NewPainting() {
    auto* paint = new CPaint(1);
    AddReference(paint);
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetLineColor(20, 40, 200);
    brush->SetFillColor(250, 160, 40);
    brush->SetLineWidth(4, 0);
    brush->SetBoolean(kBrushLineRounded, true);
    return paint;
}

CPaint* ShapePainting(int32_t kind, double x0, double y0, double x1, double y1) {
    CPaint* paint = NewPainting();
    CBrush* brush = paint->GetCurrentBrush();
    Add(brush, kind);
    Add(brush, x0, y0), Add(brush, x1, y1);
    Add(brush, 10);
    return paint;
}

CPaint* GradientPainting(const char* mode, double angle, double x0, double y0, double x1, double y1, double scale,
                         double offset) {
    CPaint* paint = NewPainting();
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetBoolean(kBrushLine, false);
    auto* g = new CGradient(true);
    g->SetPropertyUnit("mode", NewStringUnit(mode), 0, nullptr);
    g->SetPropertyUnit("angle", NewNumberUnit(angle), 0, nullptr);
    g->SetPropertyUnit("scale_x", NewNumberUnit(scale), 0, nullptr);
    g->SetPropertyUnit("scale_y", NewNumberUnit(scale), 0, nullptr);
    g->SetPropertyUnit("offset_x", NewNumberUnit(offset), 0, nullptr);
    g->SetPropertyUnit("offset_y", NewNumberUnit(offset / 2), 0, nullptr);
    g->SetStopColor(0, 0x2020E0);  // red
    g->SetStopColor(1, 0xE02020);  // blue
    brush->SetFillGradient(g);
    Add(brush, 3);
    Add(brush, x0, y0), Add(brush, x1, y1);
    Add(brush, 10);
    return paint;
}

// A stage-sized white canvas with the element drawn by our renderer, written as a PNG.
bool DrawOurs(const std::function<void(CBitmap*)>& draw, const std::string& path) {
    auto* png = new CPng(1);
    AddReference(png);
    bool ok = png->SetBitmapSize(kStageWidth, kStageHeight, kPixelBgr) && png->AllocateBitmap();
    if (ok) {
        png->GetBitmapData()->SetColor(255, 255, 255, 255);
        png->GetBitmapData()->FillRect(CRect{0, 0, kStageWidth, kStageHeight});
        draw(png);
        ok = png->WriteFile(path.c_str(), 100);
    }
    ReleaseReference(png);
    return ok;
}

// The export's definitions and the element's placements as one frame on white; ratio is given to
// morph placements.
std::string WriteFrame(CSwfExport& target, CObject* element, const std::string& name, double ratio) {
    CSwfMovie& movie = *target.movie;
    movie.list.Insert(0, MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    int32_t depth = 1;
    for (const CSwfPlacement& p : target.State(element).placements) {
        if (p.characterId == -1)
            continue;
        bool positioned = (p.flags & (4 | 0x100)) != 0;
        CSwfMatrix matrix(false, 0, 0, false, 0, 0, positioned ? p.x * 20 : 0, positioned ? p.y * 20 : 0);
        bool morph = p.depth == -1;
        movie.AddRecord(MakeSwfPlaceObject2(false, morph, true, false, depth++, p.characterId, &matrix, nullptr,
                                            morph ? static_cast<int32_t>(ratio * 65535) : 0, nullptr, 0));
    }
    movie.AddRecord(new CSwfShowFrame);
    return WriteMovie(movie, name + ".swf", 8, kStageWidth * 20, kStageHeight * 20, 12);
}

struct Judged {
    std::string name, ours, theirs, movie;
};

// Pixels that differ outside the band around our picture's edges, or -1 when a tool failed.
long DifferOutsideBand(const Judged& j, const fs::path& dir, std::string& output) {
    std::string band = (dir / (j.name + "_band.png")).string();
    std::string a = (dir / (j.name + "_ours_banded.png")).string(), b = (dir / (j.name + "_theirs_banded.png")).string();
    if (RunCommand("convert " + ShellQuote(j.ours) + " -colorspace Gray -edge 1 -threshold 10% "
                   "-morphology Dilate Square:2 " + ShellQuote(band), output) != 0)
        return -1;
    for (auto [in, out] : {std::pair{j.ours, a}, std::pair{j.theirs, b}})
        if (RunCommand("convert " + ShellQuote(in) + " -alpha remove -alpha off " + ShellQuote(band) +
                       " -compose Lighten -composite " + ShellQuote(out), output) != 0)
            return -1;
    RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(a) + " " + ShellQuote(b) + " null:", output);
    char* end = nullptr;
    long n = std::strtol(output.c_str(), &end, 10);
    return end == output.c_str() ? -1 : n;
}

class SwfExportFramesInterop : public SwfTest {};

TEST_F(SwfExportFramesInterop, ElementsPlayAsOurPreviewDrawsThem) {
    EnsureTypeRegistry();
    fs::path dir = fs::path(TestTempDir()) / "export_frames";
    fs::create_directories(dir);
    std::vector<Judged> judged;
    // Each case exports its element into a target and draws it into our canvas.
    auto add = [&](const std::string& name, CObject* element, const std::function<void(CSwfExport&)>& exportIt,
                   const std::function<void(CBitmap*)>& draw, double ratio) {
        CSwfExport target(false);
        exportIt(target);
        Judged j{name, (dir / (name + "_ours.png")).string(), (dir / (name + "_ruffle.png")).string(), ""};
        ASSERT_TRUE(DrawOurs(draw, j.ours)) << name;
        j.movie = WriteFrame(target, element, name, ratio);
        judged.push_back(j);
    };
    auto addPaint = [&](const std::string& name, CPaint* paint) {
        add(name, paint, [&](CSwfExport& t) { ExportPaintSwf(t, paint, 0); },
            [&](CBitmap* c) { paint->DrawIntoCanvas(c, nullptr, 0, 0, 0); }, 0);
        ReleaseReference(paint);
    };

    // Solid fills with rounded strokes.
    addPaint("rectangle", ShapePainting(3, 30, 30, 200, 120));
    addPaint("ellipse", ShapePainting(4, 30, 20, 210, 140));
    addPaint("star", ShapePainting(25, 40, 10, 190, 150));
    {
        CPaint* smooth = NewPainting();
        CBrush* brush = smooth->GetCurrentBrush();
        Add(brush, 21);
        Add(brush, 40, 80), Add(brush, 120, 20), Add(brush, 200, 80), Add(brush, 120, 140);
        Add(brush, 10);
        addPaint("smooth_curve", smooth);
    }
    {
        CPaint* region = NewPainting();
        CBrush* brush = region->GetCurrentBrush();
        Add(brush, 5);
        Add(brush, 30, 30), Add(brush, 200, 30), Add(brush, 200, 130), Add(brush, 30, 130), Add(brush, 30, 30);
        Add(brush, 7);
        Add(brush, 11);
        Add(brush, 100, 80);
        addPaint("fill_region", region);
    }
    // Linear gradients at 0, 45 and 90 degrees on a square and a 2:1 box; a radial one with offset and scale.
    for (double angle : {0.0, 45.0, 90.0}) {
        addPaint("linear_square_" + std::to_string(int(angle)), GradientPainting("linear", angle, 60, 20, 180, 140, 100, 0));
        addPaint("linear_wide_" + std::to_string(int(angle)), GradientPainting("linear", angle, 20, 40, 220, 140, 100, 0));
    }
    addPaint("radial_offset_scale", GradientPainting("radial", 0, 20, 20, 220, 140, 150, 10));
    {
        auto* g = new CGradient(true);
        AddReference(g);
        g->SetStopColor(0, 0xEBCE87);
        g->SetStopColor(1, 0x602010);
        g->width = kStageWidth, g->height = kStageHeight;
        add("gradient_element", g, [&](CSwfExport& t) { ExportGradientElementSwf(t, g, nullptr, 0); },
            [&](CBitmap* c) { g->DrawIntoCanvas(c->GetBitmapData(), nullptr); }, 0);
        ReleaseReference(g);
    }
    // Bitmaps: 32-bit with alpha as "zip", "gif" at 90, JPEG at 90.
    struct BitmapCase {
        const char* name;
        const char* mode;
        PixelFormat format;
    };
    for (const BitmapCase& c : {BitmapCase{"bitmap_zip", "zip", kPixelBgra}, BitmapCase{"bitmap_gif", "gif", kPixelBgr},
                                BitmapCase{"bitmap_jpeg", "jpeg", kPixelBgr}}) {
        auto* b = new CBitmap(1);
        AddReference(b);
        ASSERT_TRUE(b->SetBitmapSize(160, 100, c.format) && b->AllocateBitmap());
        CBitmapData* d = b->GetBitmapData();
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                uint8_t* p = d->PixelAt(x, y);
                bool left = x < 80, top = y < 50;
                p[0] = left ? 200 : 30, p[1] = top ? 180 : 60, p[2] = left == top ? 240 : 20;
                if (c.format == kPixelBgra)
                    p[3] = uint8_t(x < 40 ? 255 : x < 120 ? 160 : 60);
            }
        b->SetPropertyUnit("compression_mode", NewStringUnit(c.mode), 0, nullptr);
        b->SetPropertyUnit("compression_quality", NewNumberUnit(90), 0, nullptr);
        add(c.name, b, [&](CSwfExport& t) { ExportBitmapElementSwf(t, b, nullptr, 0); },
            [&](CBitmap* canvas) { b->DrawIntoCanvas(canvas, nullptr, 0, 0, 0); }, 0);
        ReleaseReference(b);
    }
    // A gradient morph: a square growing into a wide rectangle, at four ratios.
    for (double ratio : {0.0, 0.25, 0.5, 1.0}) {
        CPaint* start = GradientPainting("linear", 0, 20, 20, 100, 100, 100, 0);
        auto* end = static_cast<CPaint*>(start->Clone(58));
        AddReference(end);
        CBrush* endBrush = end->GetCurrentBrush();
        static_cast<CVector2D*>(endBrush->ItemAt(2))->x = 220;
        static_cast<CVector2D*>(endBrush->ItemAt(2))->y = 140;
        auto* paint = static_cast<CPaint*>(start->Clone(58));
        AddReference(paint);
        auto* shown = static_cast<CPaint*>(start->Clone(58));
        AddReference(shown);
        shown->Interpolate(start, end, ratio, 8);
        add("morph_" + std::to_string(int(ratio * 100)), paint,
            [&](CSwfExport& t) { ExportPaintSwfMorphShape(t, paint, start, end, 0); },
            [&](CBitmap* c) { shown->DrawIntoCanvas(c, nullptr, 0, 0, 0); }, ratio);
        for (CPaint* p : {start, end, paint, shown})
            ReleaseReference(p);
    }

    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    // swf-parser, swfdump and yaswfp read every movie.
    {
        std::vector<std::string> movies;
        for (const Judged& j : judged) movies.push_back(j.movie);
        EXPECT_EQ(SwfReadersComplaints(movies), "");
    }

    // One browser for every movie.
    std::string job = (dir / "job.json").string();
    {
        std::ofstream out(job);
        // Ruffle's canvas renderer takes the premultiplied colours of 32-bit lossless bitmaps as straight
        // ones and draws half-transparent pixels too dark; its WebGL renderer draws them as Flash does.
        out << "{\"renderer\": \"webgl\", \"samePage\": true, \"movies\": [";
        for (size_t i = 0; i < judged.size(); ++i)
            out << (i ? ", " : "") << "{\"file\": \"" << judged[i].movie
                << "\", \"width\": " << kStageWidth << ", \"height\": " << kStageHeight
                << ", \"waitMs\": 400, \"stable\": true, \"screenshot\": \"" << judged[i].theirs << "\"}";
        out << "]}";
    }
    std::string output;
    int status = RunCommand(RuffleDriverCommand(job), output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("ERROR "), std::string::npos) << output;
    const long limit = kStageWidth * kStageHeight / 100;
    std::ostringstream figures;
    for (const Judged& j : judged) {
        std::string out;
        long differ = DifferOutsideBand(j, dir, out);
        figures << j.name << " AE " << differ << "\n";
        EXPECT_GE(differ, 0) << j.name << ": " << out;
        EXPECT_LE(differ, limit) << j.name << ": " << differ << " of " << kStageWidth * kStageHeight << " pixels differ";
    }
    std::ofstream(dir / "figures.txt") << figures.str();
    std::printf("%s", figures.str().c_str());
    // For a look at the pictures: VORP_KEEP_FRAMES names a folder that receives them.
    if (const char* keep = std::getenv("VORP_KEEP_FRAMES")) {
        std::error_code ignored;
        fs::copy(dir, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ignored);
        for (const Judged& j : judged)
            fs::copy(j.movie, fs::path(keep) / fs::path(j.movie).filename(), fs::copy_options::overwrite_existing,
                     ignored);
    }
}

}  // namespace
