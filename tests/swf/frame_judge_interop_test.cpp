// Our preview's frame N against Ruffle's frame N of our export, outside a band around the edges: a
// movie of twelve frames that place, move, scale, rotate, fade, tint, remove and re-place solid
// pictures, and nested sprites shown and hidden; then movies whose paintings, gradients, bitmaps and
// gradient morph go through the element exporters' own rows of the walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "elements/image.h"
#include "frame_judge.h"
#include "movie_export.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap_test_support.h"
#include "support/error_sink.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"
#include "timeline/timeline_support.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

using namespace swf_test;

namespace {

constexpr int32_t kWidth = 400, kHeight = 300;

CMovie* NewStage() {
    auto* movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    bitmap_test::SetNumber(movie, "bitmap_width", kWidth);
    bitmap_test::SetNumber(movie, "bitmap_height", kHeight);
    bitmap_test::SetNumber(movie, "color_depth", 3);
    return movie;
}

CImage* AddPicture(CArray* holder, const char* name, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    CBitmap* picture = bitmap_test::NewSizedBitmap(w, h, kPixelBgr);
    bitmap_test::FillCanvas(picture, r, g, b);
    picture->SetName(name, 0);
    holder->AddUnit(picture, -1, kItemParent);
    return picture;
}

CImage* AddSprite(CArray* holder, const char* name) {
    auto* sprite = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    sprite->SetName(name, 0);
    sprite->SetEnableSprite(true);
    holder->AddUnit(sprite, -1, kItemParent);
    return sprite;
}

CPlaceUnit* At(CPlaceUnit* r, double x, double y) {
    r->SetX(x);
    r->SetY(y);
    return r;
}

CPlaceUnit* Key(CMovie* movie, int32_t frame, CImage* element, int32_t flags) {
    CPlaceUnit* r = AsFrame(movie->GetOrCreateBuildArray()->GetFrame(frame))->GetElementChange(element);
    r->flags = flags;
    return r;
}

void Remove(CMovie* movie, int32_t frame, CImage* element) {
    CRemoveUnit* r = NewRemoveUnit();
    AsFrame(movie->GetOrCreateBuildArray()->GetFrame(frame))->AddEffect(r);
    r->SetElement(element);
}

// Twelve frames: a is placed, moved, scaled, turned, put back and faded; b comes in at frame 2, fades,
// comes back, moves, and is stretched and turned; c is tinted, removed at frame 6 and placed again at
// frame 9.
CMovie* Placements() {
    CMovie* movie = NewStage();
    CImage* a = AddPicture(movie, "A", 60, 40, 220, 30, 30);
    CImage* b = AddPicture(movie, "B", 40, 40, 30, 60, 220);
    CImage* c = AddPicture(movie, "C", 50, 30, 30, 160, 60);
    b->visible = 0;
    At(Key(movie, 0, a, kRecordStart), 20, 20);
    At(Key(movie, 0, c, kRecordStart), 300, 200);
    At(Key(movie, 1, a, kRecordPlaceOnly), 60, 30);
    CPlaceUnit* grow = Key(movie, 2, a, kRecordPlaceOnly);
    grow->SetScaleX(1.5);
    grow->SetScaleY(1.5);
    At(Key(movie, 2, b, kRecordStart), 200, 50);
    Key(movie, 3, a, kRecordPlaceOnly)->SetRotation(30);
    Key(movie, 4, b, kRecordPlaceOnly)->SetAlpha(0.5);
    const uint8_t tint[6] = {128, 255, 255, 100, 0, 0};
    Key(movie, 5, c, kRecordPlaceOnly)->SetColorTransform(tint);
    Remove(movie, 6, c);
    CPlaceUnit* back = At(Key(movie, 7, a, kRecordPlaceOnly), 100, 150);
    back->SetRotation(0);
    back->SetScaleX(1);
    back->SetScaleY(1);
    CPlaceUnit* move = At(Key(movie, 8, b, kRecordPlaceOnly), 220, 80);
    move->SetAlpha(1);
    At(Key(movie, 9, c, kRecordStart), 250, 100);
    Key(movie, 10, a, kRecordPlaceOnly)->SetAlpha(0.6);
    CPlaceUnit* stretch = Key(movie, 11, b, kRecordPlaceOnly);
    stretch->SetScaleX(2);
    stretch->SetScaleY(0.5);
    stretch->SetRotation(45);
    return movie;
}

// A sprite holding a picture and a sprite that holds another: the outer sprite is shown, its timeline
// hides the inner one and shows it again, then the movie hides the outer one.
CMovie* NestedSprites() {
    CMovie* movie = NewStage();
    CImage* outer = AddSprite(movie, "Outer");
    CImage* first = AddPicture(outer, "First", 80, 50, 200, 120, 0);
    CImage* inner = AddSprite(outer, "Inner");
    CImage* second = AddPicture(inner, "Second", 40, 60, 90, 0, 160);
    AsFrame(outer->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(first)->flags = kRecordStart;
    CPlaceUnit* in = AsFrame(outer->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(inner);
    in->flags = kRecordStart;
    At(in, 100, 20);
    AsFrame(inner->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(second)->flags = kRecordStart;
    At(Key(movie, 0, outer, kRecordStart), 50, 60);
    AsFrame(outer->GetOrCreateBuildArray()->GetFrame(1))->GetElementChange(inner)->flags = kRecordHide;
    AsFrame(outer->GetOrCreateBuildArray()->GetFrame(2))->GetElementChange(inner)->flags = kRecordStart;
    Key(movie, 3, outer, kRecordHide);
    return movie;
}

void AddStroke(CBrush* brush, int32_t kind) { brush->AddUnit(NewBrushStrokeUnit(kind), -1, 0); }
void AddPoint(CBrush* brush, double x, double y) { brush->AddUnit(NewVector2DUnit(x, y), -1, 0); }

// A painting of one brush: a blue rounded line 4 pixels wide and an orange fill, or with a gradient
// fill (linear or radial) and no line; one shape of the kind from (x0, y0) to (x1, y1).
CPaint* NewPainting(const char* gradientMode, int32_t kind, double x0, double y0, double x1, double y1) {
    auto* paint = static_cast<CPaint*>(CreateObjectByName("Paint", nullptr));
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetLineColor(20, 40, 200);
    brush->SetFillColor(250, 160, 40);
    brush->SetLineWidth(4, 0);
    brush->SetBoolean(kBrushLineRounded, true);
    if (gradientMode != nullptr) {
        brush->SetBoolean(kBrushLine, false);
        auto* g = new CGradient(true);
        g->SetPropertyUnit("mode", NewStringUnit(gradientMode), 0, nullptr);
        g->SetStopColor(0, 0x2020E0);
        g->SetStopColor(1, 0xE02020);
        brush->SetFillGradient(g);
    }
    AddStroke(brush, kind);
    AddPoint(brush, x0, y0), AddPoint(brush, x1, y1);
    AddStroke(brush, 10);
    return paint;
}

CMovie* OnStage(CImage* element) {
    CMovie* movie = NewStage();
    movie->AddUnit(element, -1, kItemParent);
    Key(movie, 0, element, kRecordStart);
    return movie;
}

CMovie* SolidPainting() { return OnStage(NewPainting(nullptr, 3, 60, 50, 340, 250)); }
CMovie* LinearPainting() { return OnStage(NewPainting("linear", 3, 60, 50, 340, 250)); }
CMovie* RadialPainting() { return OnStage(NewPainting("radial", 4, 60, 30, 340, 270)); }

// A bitmap of four coloured quarters, compressed by the mode; 32-bit ones fade across in alpha.
CMovie* BitmapMovie(const char* mode, PixelFormat format) {
    CBitmap* b = bitmap_test::NewSizedBitmap(160, 100, format);
    CBitmapData* d = b->GetBitmapData();
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            uint8_t* p = d->PixelAt(x, y);
            bool left = x < 80, top = y < 50;
            p[0] = left ? 200 : 30, p[1] = top ? 180 : 60, p[2] = left == top ? 240 : 20;
            if (format == kPixelBgra) p[3] = uint8_t(x < 40 ? 255 : x < 120 ? 160 : 60);
        }
    b->SetPropertyUnit("compression_mode", NewStringUnit(mode), 0, nullptr);
    b->SetPropertyUnit("compression_quality", NewNumberUnit(90), 0, nullptr);
    CMovie* movie = OnStage(b);
    At(Key(movie, 0, b, kRecordStart), 120, 100);
    return movie;
}
CMovie* ZipBitmap() { return BitmapMovie("zip", kPixelBgra); }
CMovie* JpegBitmap() { return BitmapMovie("jpeg", kPixelBgr); }

// A linear-gradient square growing into a wide rectangle: the morph at ratios 0, 0.5 and 1 in
// frames 0, 1 and 2.
CMovie* GradientMorph() {
    CPaint* start = NewPainting("linear", 3, 40, 40, 140, 140);
    auto* end = static_cast<CPaint*>(start->Clone(58));
    CBrush* endBrush = end->GetCurrentBrush();
    static_cast<CVector2D*>(endBrush->ItemAt(2))->x = 360;
    static_cast<CVector2D*>(endBrush->ItemAt(2))->y = 260;
    auto* paint = static_cast<CPaint*>(start->Clone(58));
    CMovie* movie = NewStage();
    movie->AddUnit(paint, -1, kItemParent);
    const double ratios[] = {0, 0.5, 1};
    for (int32_t i = 0; i < 3; ++i)
        Key(movie, i, paint, i == 0 ? kRecordStart : kRecordPlaceOnly)->SetMorph(start, end, ratios[i]);
    return movie;
}

// Pixels of the picture that are not white (-1 when ImageMagick failed): a blank preview and a blank
// screenshot would agree on nothing drawn.
int64_t DrawnPixels(const std::string& png) {
    std::string out;
    if (RunCommand("convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " xc:white " +
                       ShellQuote(png + ".white.png"),
                   out) != 0)
        return -1;
    RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(png) + " " + ShellQuote(png + ".white.png") +
                   " null: 2>&1",
               out);
    char* end = nullptr;
    long long n = std::strtoll(out.c_str(), &end, 10);
    return end == out.c_str() ? -1 : n;
}

TEST(FrameJudgeInterop, PreviewFramesMatchRuffleOutsideTheEdges) {
    timeline_test::EnsureSetup();
    ResetTimelinePasses();
    ErrorSink sink;
    FrameJudge judge(kWidth, kHeight);
    // The canvas renderer takes the premultiplied colours of 32-bit lossless bitmaps as straight ones.
    judge.renderer = "webgl";
    {
        SquareRowScope squares;
        judge.Add("placements", Placements, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        judge.Add("nested", NestedSprites, {0, 1, 2, 3});
    }
    judge.Add("painting", SolidPainting, {0});
    judge.Add("linear", LinearPainting, {0});
    judge.Add("radial", RadialPainting, {0});
    judge.Add("bitmap_zip", ZipBitmap, {0});
    judge.Add("bitmap_jpeg", JpegBitmap, {0});
    judge.Add("morph", GradientMorph, {0, 1, 2});
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    EXPECT_EQ(judge.ReadersComplaints(), "");
    std::string output;
    ASSERT_TRUE(judge.Run(output)) << output;
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    for (const JudgedFrame& f : judge.Frames()) {
        SCOPED_TRACE(f.movie + " frame " + std::to_string(f.frame));
        ASSERT_GE(f.differing, 0) << output;
        std::printf("frame judge %s %d: %lld of %lld pixels differ outside the band\n", f.movie.c_str(), f.frame,
                    static_cast<long long>(f.differing), static_cast<long long>(f.pixels));
        EXPECT_LE(f.differing, f.pixels / 100) << f.ours << " " << f.theirs;
        // Every element movie draws something (the sprites of "nested" are all hidden in its last frame).
        if (f.movie != "placements" && f.movie != "nested") {
            EXPECT_GT(DrawnPixels(f.ours), f.pixels / 100) << f.ours;
        }
    }
}

}  // namespace
