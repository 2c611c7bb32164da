// Our preview's frame N against Ruffle's frame N of our export, outside a band around the edges: a
// movie of twelve frames that place, move, scale, rotate, fade, tint, remove and re-place solid
// pictures, and nested sprites shown and hidden.
#include <gtest/gtest.h>

#include "elements/image.h"
#include "frame_judge.h"
#include "movie_export.h"
#include "raster/image/bitmap_test_support.h"
#include "support/error_sink.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"
#include "timeline/timeline_support.h"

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

TEST(FrameJudgeInterop, PreviewFramesMatchRuffleOutsideTheEdges) {
    timeline_test::EnsureSetup();
    ResetTimelinePasses();
    ErrorSink sink;
    SquareRowScope squares;
    FrameJudge judge(kWidth, kHeight);
    judge.Add("placements", Placements, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    judge.Add("nested", NestedSprites, {0, 1, 2, 3});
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
    }
}

}  // namespace
