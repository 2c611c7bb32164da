// Our preview's frame N against Ruffle's frame N of our export, outside a band around the edges: a
// movie of twelve frames that place, move, scale, rotate, fade, tint, remove and re-place solid
// pictures, nested sprites shown and hidden, a placed sprite moved by its own code and a placed frame
// sequence playing its frames; then movies
// whose paintings, gradients, bitmaps and gradient morph go through the element exporters' own rows
// of the walk, and text elements whose glyphs are paintings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "elements/image.h"
#include "elements/text/text_element.h"
#include "frame_judge.h"
#include "movie_export.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap_test_support.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/effect.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/scene_event.h"
#include "timeline/timeline_passes.h"
#include "timeline/timeline_support.h"
#include "values/color_value.h"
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

CPlaceUnit* Key(CArray* frames, int32_t frame, CImage* element, int32_t flags) {
    CPlaceUnit* r = AsFrame(frames->GetFrame(frame))->GetElementChange(element);
    r->flags = flags;
    return r;
}

CPlaceUnit* Key(CMovie* movie, int32_t frame, CImage* element, int32_t flags) {
    return Key(movie->GetOrCreateBuildArray(), frame, element, flags);
}

void Remove(CArray* frames, int32_t frame, CImage* element) {
    CRemoveUnit* r = NewRemoveUnit();
    AsFrame(frames->GetFrame(frame))->AddEffect(r);
    r->SetElement(element);
}

// The element of that name directly in the holder.
CImage* Named(CObject* holder, const char* name) {
    auto* array = static_cast<CArray*>(holder);
    for (int32_t i = 0; i < array->Count(); ++i) {
        CImage* element = AsImage(array->ItemAt(i));
        if (element != nullptr && std::strcmp(element->GetName(), name) == 0) return element;
    }
    return nullptr;
}

// Three solid pictures on the stage, without frames: a is red, b blue and hidden, c green.
CMovie* Placements() {
    CMovie* movie = NewStage();
    AddPicture(movie, "A", 60, 40, 220, 30, 30);
    CImage* b = AddPicture(movie, "B", 40, 40, 30, 60, 220);
    AddPicture(movie, "C", 50, 30, 30, 160, 60);
    b->visible = 0;
    return movie;
}

// The timeline state of Placements, recorded frame by frame into the frames the timeline builder
// hands in. Twelve frames: a is placed, moved, scaled, turned, put back and faded; b comes in at frame
// 2, fades, comes back, moves, and is stretched and turned; c is tinted, removed at frame 6 and placed
// again at frame 9.
void RecordPlacements(CObject* document, CArray* frames, double, uint32_t) {
    CImage* a = Named(document, "A");
    CImage* b = Named(document, "B");
    CImage* c = Named(document, "C");
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    At(Key(frames, 0, a, kRecordStart), 20, 20);
    At(Key(frames, 0, c, kRecordStart), 300, 200);
    At(Key(frames, 1, a, kRecordPlaceOnly), 60, 30);
    CPlaceUnit* grow = Key(frames, 2, a, kRecordPlaceOnly);
    grow->SetScaleX(1.5);
    grow->SetScaleY(1.5);
    At(Key(frames, 2, b, kRecordStart), 200, 50);
    Key(frames, 3, a, kRecordPlaceOnly)->SetRotation(30);
    Key(frames, 4, b, kRecordPlaceOnly)->SetAlpha(0.5);
    const uint8_t tint[6] = {128, 255, 255, 100, 0, 0};
    Key(frames, 5, c, kRecordPlaceOnly)->SetColorTransform(tint);
    Remove(frames, 6, c);
    CPlaceUnit* back = At(Key(frames, 7, a, kRecordPlaceOnly), 100, 150);
    back->SetRotation(0);
    back->SetScaleX(1);
    back->SetScaleY(1);
    CPlaceUnit* move = At(Key(frames, 8, b, kRecordPlaceOnly), 220, 80);
    move->SetAlpha(1);
    At(Key(frames, 9, c, kRecordStart), 250, 100);
    Key(frames, 10, a, kRecordPlaceOnly)->SetAlpha(0.6);
    CPlaceUnit* stretch = Key(frames, 11, b, kRecordPlaceOnly);
    stretch->SetScaleX(2);
    stretch->SetScaleY(0.5);
    stretch->SetRotation(45);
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

// A frame sequence placed on the stage: four frames, each a picture of a colour of its own a step
// further right, so a frame shown early or late is off by a whole picture. Its timeline is built
// before the export holds it at the judged frame.
CMovie* PlacedFrameSequence() {
    CMovie* movie = NewStage();
    auto* sequence = static_cast<CAnimateFrames*>(CreateObjectByName("AnimateFrames", nullptr));
    sequence->SetName("Sequence", 0);
    movie->AddUnit(sequence, -1, kItemParent);
    const uint8_t colours[4][3] = {{220, 30, 30}, {30, 60, 220}, {30, 160, 60}, {240, 160, 20}};
    for (int32_t f = 0; f < 4; ++f) {
        CImage* picture = AddPicture(AsFrame(sequence->GetFrames()->GetFrame(f)), ("P" + std::to_string(f)).c_str(),
                                     40, 40, colours[f][0], colours[f][1], colours[f][2]);
        picture->SetPosition(60 * f, 0);
    }
    sequence->BuildTimeline(nullptr, movie->GetFrameRate(), 4);
    At(Key(movie, 0, sequence, kRecordStart), 60, 100);
    movie->GetOrCreateBuildArray()->GetFrame(3);
    return movie;
}

// A sprite holding a painting, placed at frame 0, then moved, grown, turned, faded and moved again:
// once placed, a sprite is moved by its own code, not by a new placement.
CMovie* MovingSprite() {
    CMovie* movie = NewStage();
    CImage* sprite = AddSprite(movie, "Mover");
    CPaint* inside = NewPainting(nullptr, 3, 0, 0, 80, 50);
    sprite->AddUnit(inside, -1, kItemParent);
    AsFrame(sprite->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(inside)->flags = kRecordStart;
    At(Key(movie, 0, sprite, kRecordStart), 40, 40);
    At(Key(movie, 1, sprite, kRecordPlaceOnly), 160, 60);
    CPlaceUnit* grow = Key(movie, 2, sprite, kRecordPlaceOnly);
    grow->SetScaleX(1.5);
    grow->SetScaleY(1.5);
    Key(movie, 3, sprite, kRecordPlaceOnly)->SetRotation(30);
    Key(movie, 4, sprite, kRecordPlaceOnly)->SetAlpha(0.5);
    At(Key(movie, 5, sprite, kRecordPlaceOnly), 220, 150);
    return movie;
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

// A painting changed over one second at 20 frames a second by a scene event's effect, expanded into
// the movie's frames as the movie's build step does (Flash 8 mode).
CMovie* ChangedPainting(const char* eventClass, const std::function<void(CArray*, CPaint*)>& addEffect) {
    CPaint* paint = NewPainting(nullptr, 3, 130, 90, 270, 210);
    paint->SetName("P", 0);
    CMovie* movie = OnStage(paint);
    CSceneEvent* event = AsSceneEvent(CreateObjectByName(eventClass, nullptr));
    movie->AddUnit(event, -1, kItemParent);
    event->SetPropertyUnit("link", NewStringUnit("movie[P]"), 0, nullptr);
    addEffect(event, paint);
    event->RecordFrameStateAt(movie->GetOrCreateBuildArray(), 0, 20, 4);
    movie->RemoveUnit(event, nullptr);
    return movie;
}

CEffect* NewEffect(CArray* event, const char* className, const char* property) {
    auto* effect = dynamic_cast<CEffect*>(static_cast<CObject*>(CreateObjectByName(className, nullptr)));
    event->AddUnit(effect, -1, kItemParent);
    if (property != nullptr) effect->SetPropertyUnit("property", NewStringUnit(property), 0, nullptr);
    effect->SetDuration(1, "seconds");
    return effect;
}

// A full red tint.
CMovie* TintedPainting() {
    return ChangedPainting("EventMove", [](CArray* event, CPaint*) {
        CEffect* change = NewEffect(event, "EffectChange", "color");
        change->SetPropertyUnit("color", NewColorUnit(255, 0, 0, 255), 0, nullptr);
        change->SetPropertyUnit("tint", NewNumberUnit(100), 0, nullptr);
    });
}

// Sheered by 0.6 across and 0.3 down.
CMovie* SheeredPainting() {
    return ChangedPainting("EventMove", [](CArray* event, CPaint*) {
        CEffect* change = NewEffect(event, "EffectChange", "sheer");
        change->SetPropertyUnit("sheer_x", NewNumberUnit(60), 0, nullptr);
        change->SetPropertyUnit("sheer_y", NewNumberUnit(30), 0, nullptr);
    });
}

// A morph of the painting into a copy of it whose second corner is at (x, y).
void AddMorph(CArray* event, CPaint* paint, double x, double y) {
    CEffect* morph = NewEffect(event, "EffectMorph", nullptr);
    auto* target = static_cast<CPaint*>(paint->Clone(58));
    CBrush* brush = target->GetCurrentBrush();
    static_cast<CVector2D*>(brush->ItemAt(2))->x = x;
    static_cast<CVector2D*>(brush->ItemAt(2))->y = y;
    auto* positions = static_cast<CArray*>(CreateObjectByName("Array", nullptr));
    positions->AddUnit(target, -1, 0);
    morph->SetPropertyUnit("positions", positions, 0, nullptr);
}

// Morphed into a wider, lower shape.
CMovie* MorphedPainting() {
    return ChangedPainting("EventMorphTo", [](CArray* event, CPaint* paint) { AddMorph(event, paint, 370, 270); });
}

// The three in one event: the painting morphs over the first second (the morph waits for its end), then
// is tinted 60 % towards green and sheered at once over the next, frames 20 to 40.
CMovie* MorphTintSheer() {
    return ChangedPainting("EventMorphTo", [](CArray* event, CPaint* paint) {
        AddMorph(event, paint, 300, 230);
        CEffect* tint = NewEffect(event, "EffectChange", "color");
        tint->SetPropertyUnit("color", NewColorUnit(0, 160, 0, 255), 0, nullptr);
        tint->SetPropertyUnit("tint", NewNumberUnit(60), 0, nullptr);
        CEffect* sheer = NewEffect(event, "EffectChange", "sheer");
        sheer->SetPropertyUnit("sheer_x", NewNumberUnit(30), 0, nullptr);
        sheer->SetPropertyUnit("sheer_y", NewNumberUnit(20), 0, nullptr);
    });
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

// A text element on the stage: its glyphs are paintings, exported as shapes. The text mixes Latin,
// Cyrillic and CJK (from the fallback face) and is read as UTF-8 under both character sets.
CMovie* TextOnStage(const char* letterMode, const char* charset) {
    auto* text = new CTextElement(1);
    text->SetName("words", 0);
    const std::pair<const char*, const char*> values[] = {
        {"text", "Hamburg \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9"},
        {"letter_mode", letterMode},
        {"font_charset", charset},
        {"font_face", "DejaVu Sans"}};
    for (const auto& [name, value] : values) text->SetPropertyUnit(name, NewStringUnit(value), 0, nullptr);
    bitmap_test::SetNumber(text, "font_height", 40);
    bitmap_test::SetNumber(text, "x", 40);
    bitmap_test::SetNumber(text, "y", 60);
    text->Rebuild(false);
    // Keyed as the timeline's record pass keys a container that is no sprite: the element and each of
    // its glyph paintings.
    CMovie* movie = OnStage(text);
    for (int32_t i = 0; i < text->Count(); ++i) Key(movie, 0, AsImage(text->ItemAt(i)), kRecordStart);
    return movie;
}

TEST(FrameJudgeInterop, PreviewFramesMatchRuffleOutsideTheEdges) {
    timeline_test::EnsureSetup();
    // The script language the class code is compiled in, as the program starts it.
    static bool engine = [] {
        InitScriptKeywordTables();
        InitScriptRuntime();
        return true;
    }();
    (void)engine;
    ResetTimelinePasses();
    ErrorSink sink;
    FrameJudge judge(kWidth, kHeight);
    // The canvas renderer takes the premultiplied colours of 32-bit lossless bitmaps as straight ones.
    judge.renderer = "webgl";
    {
        SquareRowScope squares;
        // The placements are keyed by a timeline pass of the test's own, for the export and the preview.
        const CTimelinePasses installed = TimelinePasses();
        CTimelinePasses keyed{};
        keyed.recordTimelineState = RecordPlacements;
        SetTimelinePasses(keyed);
        judge.Add("placements", Placements, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        SetTimelinePasses(installed);
        judge.Add("nested", NestedSprites, {0, 1, 2, 3});
    }
    judge.Add("moving_sprite", MovingSprite, {0, 1, 2, 3, 4, 5}, true);
    judge.Add("frame_sequence", PlacedFrameSequence, {0, 1, 2, 3});
    judge.Add("painting", SolidPainting, {0});
    judge.Add("linear", LinearPainting, {0});
    judge.Add("radial", RadialPainting, {0});
    judge.Add("bitmap_zip", ZipBitmap, {0});
    judge.Add("bitmap_jpeg", JpegBitmap, {0});
    judge.Add("morph", GradientMorph, {0, 1, 2});
    // Effects of scene events on a painting, held in the middle of their span and at its end.
    // Each frame's tint moves from the frame before towards the colour, so frame 3 is still partly tinted.
    judge.Add("tint_effect", TintedPainting, {3, 10, 20});
    judge.Add("sheer_effect", SheeredPainting, {10, 20});
    judge.Add("morph_effect", MorphedPainting, {10, 20});
    // All three in turn: the start, the morph's middle and end (where tint and sheer start), early in
    // the tint, the middle and the end.
    judge.Add("morph_tint_sheer", MorphTintSheer, {0, 10, 20, 22, 30, 40});
    // Text elements: one shape or a painting per letter, the text read as UTF-8 under both sets.
    judge.Add("text_single_normal", [] { return TextOnStage("single", "normal"); }, {0});
    judge.Add("text_single_unicode", [] { return TextOnStage("single", "unicode"); }, {0});
    judge.Add("text_separate_normal", [] { return TextOnStage("separate", "normal"); }, {0});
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
        // Every movie draws something (the sprites of "nested" are all hidden in its last frame).
        if (f.movie != "nested") {
            EXPECT_GT(DrawnPixels(f.ours), f.pixels / 100) << f.ours;
        }
        // The player draws the text too (the band rule alone passes two blank pictures).
        if (f.movie.rfind("text_", 0) == 0) {
            EXPECT_GT(DrawnPixels(f.theirs), 1000) << f.theirs;
        }
        // The pictures of a frame sequence are solid and unturned: nothing of them differs.
        if (f.movie == "frame_sequence") {
            EXPECT_EQ(f.differing, 0) << f.ours << " " << f.theirs;
        }
        // Both sides may agree on a sprite that never moves: in frame 1 it has left its first place.
        if (f.movie == "moving_sprite" && f.frame == 1) {
            EXPECT_TRUE(PixelNear(f.theirs, 200, 85, 250, 160, 40)) << f.theirs;
            EXPECT_TRUE(PixelNear(f.theirs, 80, 65, 255, 255, 255)) << f.theirs;
        }
        // Both sides may agree on a wrong colour: the fill is orange until the tint begins at frame 20
        // and ends at 40 % of it plus 60 % of the green.
        if (f.movie == "morph_tint_sheer" && f.frame != 22 && f.frame != 30) {
            const bool tinted = f.frame == 40;
            const int32_t r = tinted ? 100 : 250, g = 160, b = tinted ? 16 : 40;
            EXPECT_TRUE(PixelNear(f.ours, 210, 160, r, g, b)) << f.ours;
            EXPECT_TRUE(PixelNear(f.theirs, 210, 160, r, g, b)) << f.theirs;
        }
    }
}

}  // namespace
