// Dragging in the preview: a press on a sprite with a drag-and-drop feature makes the movie's canvas
// drag it; each move keeps the offset the sprite had from the pointer, inside the feature's limits
// when it uses them, and a release (over the sprite or not) ends the drag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "behaviour_support.h"
#include "raster/image/bitmap_test_support.h"
#include "script/action_script.h"
#include "timeline/feature.h"
#include "timeline/project_run.h"

using namespace behaviour_test;

namespace {

class FeatureDrag : public ::testing::Test {
protected:
    void SetUp() override { PrepareBehavioursForExport(); }
    void TearDown() override { ReleaseDeferred(); }

    // A 400 x 300 movie with a 40 x 20 sprite picture at (100, 100), shown from the start.
    static CMovie* Stage(CImage** ball) {
        CBitmap* b = bitmap_test::NewSizedBitmap(40, 20, kPixelBgr);
        b->SetPosition(100, 100);
        *ball = b;
        return Stage(b);
    }
    // A 400 x 300 movie showing the sprite picture from the start, where it is.
    static CMovie* Stage(CBitmap* b) {
        CMovie* movie = Create<CMovie>("Movie");
        movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
        for (auto [property, value] : {std::pair{"bitmap_width", 400}, std::pair{"bitmap_height", 300}}) {
            CUnit* unit = NewNumberUnit(value);
            movie->SetProperty(property, unit, 0, nullptr);
            RecycleIfFree(unit);
        }
        bitmap_test::FillCanvas(b, 250, 160, 40);
        b->SetName("ball", 0);
        b->SetEnableSprite(true);
        b->startShowFlag = true;
        movie->AddUnit(b, -1, kItemParent);
        AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(b)->flags = kRecordStart | kRecordShow;
        return movie;
    }
};

}  // namespace

TEST_F(FeatureDrag, DraggedSpritesFollowThePointerInsideTheirLimits) {
    // The sprite is pressed at (110, 105): it keeps that offset of (10, 5) from the pointer.
    struct Step {
        int32_t state;  // 0 a move, 2 a press, 1 a release
        int32_t x, y;
        double toX, toY;
    };
    struct Case {
        const char* name;
        bool limits;  // (0, 0, 150, 150)
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"free", false,
         {{2, 110, 105, 100, 100}, {0, 230, 145, 220, 140}, {0, 20, 15, 10, 10}, {1, 20, 15, 10, 10},
          {0, 300, 200, 10, 10}}},
        {"limited", true,
         {{2, 110, 105, 100, 100}, {0, 230, 145, 150, 140}, {0, 0, 299, 0, 150}, {0, 130, 125, 120, 120}}},
        {"released outside", true,
         {{2, 110, 105, 100, 100}, {0, 300, 250, 150, 150}, {1, 300, 250, 150, 150}, {0, 160, 155, 150, 150}}},
        {"off the stage", false, {{2, 110, 105, 100, 100}, {0, 450, 120, 100, 100}, {0, 120, 305, 100, 100}}},
        {"moves without a press", false, {{0, 200, 200, 100, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage* ball = nullptr;
        Held<CMovie> movie(Stage(&ball));
        ball->AddFeature("FeatureDragDrop");
        if (c.limits) ball->SetDragLimits(0, 0, 150, 150);
        ASSERT_TRUE(StartProjectRun(movie.get()));
        movie->OnMouseMove(nullptr, 110, 105, 0, 0);
        uint32_t keys = 0;
        for (const Step& s : c.steps) {
            if (s.state == 0) movie->OnMouseMove(nullptr, s.x, s.y, keys, 0);
            if (s.state != 0) {
                keys = s.state == 2 ? 1 : 0;
                movie->OnMouseButton(nullptr, s.x, s.y, s.state, 0);
            }
            EXPECT_EQ(ball->GetX(), s.toX) << s.x << "," << s.y;
            EXPECT_EQ(ball->GetY(), s.toY) << s.x << "," << s.y;
        }
        StopProjectRun(movie.get());
    }
}

TEST_F(FeatureDrag, NoDragOutsideARunNorWithADisabledFeature) {
    for (bool run : {false, true}) {
        SCOPED_TRACE(run ? "disabled, in a run" : "not running");
        CImage* ball = nullptr;
        Held<CMovie> movie(Stage(&ball));
        CObject* drag = ball->AddFeature("FeatureDragDrop");
        if (run) {
            drag->enabled = 0;
            ASSERT_TRUE(StartProjectRun(movie.get()));
        }
        movie->OnMouseMove(nullptr, 110, 105, 0, 0);
        movie->OnMouseButton(nullptr, 110, 105, 2, 0);
        movie->OnMouseMove(nullptr, 200, 200, 1, 0);
        EXPECT_EQ(ball->GetX(), 100);
        EXPECT_EQ(movie->dragElement, nullptr);
        movie->OnMouseButton(nullptr, 200, 200, 1, 0);
        if (run) StopProjectRun(movie.get());
    }
}

TEST_F(FeatureDrag, TheCanvasLetsGoOfItsElementWhenItGoes) {
    CImage* ball = nullptr;
    Held<CMovie> movie(Stage(&ball));
    ball->AddFeature("FeatureDragDrop");
    ASSERT_TRUE(StartProjectRun(movie.get()));
    movie->OnMouseMove(nullptr, 110, 105, 0, 0);
    movie->OnMouseButton(nullptr, 110, 105, 2, 0);
    EXPECT_EQ(movie->dragElement, ball);
    // The element leaves the movie while it is dragged: the canvas still holds it, and moves it.
    AddReference(ball);
    movie->RemoveUnit(ball, nullptr);
    movie->OnMouseMove(nullptr, 120, 115, 1, 0);
    EXPECT_EQ(ball->GetX(), 110);
    ReleaseReference(ball);
    StopProjectRun(movie.get());
}

// A picture saved before features existed gets its sprite, shadow, mouse actions and drag as features,
// in order, and is dragged inside its old limits.
TEST_F(FeatureDrag, AnElementSavedBeforeFeaturesGetsThemInOrderAndIsDragged) {
    CBitmap* ball = LoadOldBall();
    ASSERT_NE(ball, nullptr);
    Held<CBitmap> held(ball);
    EXPECT_TRUE(ball->IsSprite());
    CArray* features = ball->GetFeatures();
    ASSERT_NE(features, nullptr);
    std::vector<std::string> found;
    for (int32_t i = 0; i < features->Count(); ++i) {
        CObject* f = static_cast<CObject*>(features->ItemAt(i));
        std::string what = f->GetClassName();
        if (f->HasProperty("event")) what += std::string(" ") + f->GetTextProperty("event");
        found.push_back(what);
    }
    // The empty roll-out list makes no feature.
    EXPECT_EQ(found, (std::vector<std::string>{"FeatureDropShadow", "FeatureEventMouse onPress",
                                               "FeatureEventMouse onRelease", "FeatureEventMouse onRollOver",
                                               "FeatureDragDrop"}));
    CObject* release = static_cast<CObject*>(features->ItemAt(2));
    CActionScript* actions = FeatureActions(release);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->Count(), 2);
    EXPECT_TRUE(ball->IsDraggable());
    EXPECT_TRUE(ball->GetUseDragLimits());
    CRect limits;
    ASSERT_TRUE(ball->GetDragLimits(limits));
    EXPECT_TRUE(limits.left == 0 && limits.top == 0 && limits.right == 250 && limits.bottom == 150);

    bitmap_test::SetNumber(ball, "bitmap_width", 60);
    bitmap_test::SetNumber(ball, "bitmap_height", 40);
    bitmap_test::SetNumber(ball, "color_depth", kPixelBgr);
    ball->EnsureLoaded(false);
    ASSERT_TRUE(ball->HasPixels());
    Held<CMovie> movie(Stage(ball));
    ASSERT_TRUE(StartProjectRun(movie.get()));
    movie->OnMouseMove(nullptr, 110, 105, 0, 0);
    movie->OnMouseButton(nullptr, 110, 105, 2, 0);
    movie->OnMouseMove(nullptr, 390, 280, 1, 0);
    EXPECT_EQ(ball->GetX(), 250);
    EXPECT_EQ(ball->GetY(), 150);
    movie->OnMouseButton(nullptr, 390, 280, 1, 0);
    StopProjectRun(movie.get());
}
