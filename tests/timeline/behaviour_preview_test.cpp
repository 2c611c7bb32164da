// A movie whose scene holds events plays them in preview: the run builds the frames from the scene's
// events and the tick applies one frame after another, so that the elements stand where the keys put
// them, the wait script of a sound holds the timeline and a stop event stops it.
#include <gtest/gtest.h>

#include "behaviour_support.h"
#include "elements/idle_step.h"
#include "object/idle_objects.h"
#include "platform/clock.h"
#include "script/script_class.h"
#include "timeline/project_run.h"

// Builds movies in which a ball sprite moves from x 10 to x 110 over ten frames, then plays them
// by idle ticks. The fixture swaps in a clock set by hand, so how far a run gets depends on the
// milliseconds passed to IdleAt and not on real time. One test plays the movie itself and follows
// its ball up to the stop event; the other plays a copy and checks that the edited movie keeps its
// state.
void InitScriptKeywordTables();

using namespace behaviour_test;

namespace {

// The time the run sees; it stands still until IdleAt writes a new value. SetUp puts it back to 0
// because it outlives a single test.
int64_t g_milliseconds = 0;
int64_t HandClock() { return g_milliseconds; }

class BehaviourPreview : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursWithScripts();
        g_milliseconds = 0;
        SetHighResolutionClockSource(&HandClock, 1000);
    }
    void TearDown() override {
        // The clock source outlasts the fixture, so without this a later test in the executable
        // would read the hand-set time.
        SetHighResolutionClockSource(nullptr, 0);
        ReleaseDeferred();
    }
    // The time has to be set before the tick, which reads it to decide whether a frame is due.
    static void IdleAt(int64_t milliseconds) {
        g_milliseconds = milliseconds;
        TickIdleObjects();
        ReleaseDeferred();
    }
};

}  // namespace

TEST_F(BehaviourPreview, TheTickPlaysTheExpandedChangeFrameByFrame) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    CImage* ball = AddElement(movie.get(), "ball");
    ball->SetPosition(10, 20);
    CArray* scene = FirstScene(movie.get());
    CSceneEvent* event = AsSceneEvent(CreateObjectByName("EventMove", nullptr));
    scene->AddUnit(event, -1, kItemParent);
    SetText(event, "link", "movie[ball]");
    CEffect* change = AddEffect(event, "EffectChange");
    SetText(change, "property", "position_x");
    // From 10 to 110 in ten frames makes 10 per frame, so frame 3 shows x 40.
    SetNumber(change, "position_x", 110);
    change->SetDuration(10, "frames");
    CSceneEvent* stop = AsSceneEvent(CreateObjectByName("EventStopMovie", nullptr));
    scene->AddUnit(stop, -1, kItemParent);

    ASSERT_TRUE(StartProjectRun(movie.get()));
    CArray* build = movie->GetBuild();
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->Count(), 11) << "ten frames of change, then the stop";
    EXPECT_NEAR(ball->GetX(), 10, 1e-9) << "the start shows frame 0";
    IdleAt(0);
    // A step of 51 ms must bring exactly one new frame. Steps 11 to 14 go past the end, where min
    // keeps the expected x at 110, so a run that looped back would fail here.
    for (int32_t f = 1; f <= 14; ++f) {
        IdleAt(51 * f);
        const double expected = 10 + 10.0 * std::min(f, 10);
        EXPECT_NEAR(ball->GetX(), expected, 1e-9) << "frame " << f;
    }
    EXPECT_EQ(build->currentIndex, 10) << "the stop event holds the last frame";
    StopProjectRun(movie.get());
}

TEST_F(BehaviourPreview, APreviewRunLeavesTheEditedMovieAsItWas) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    CImage* ball = AddElement(movie.get(), "ball");
    ball->SetPosition(10, 20);
    CSceneEvent* event = AsSceneEvent(CreateObjectByName("EventMove", nullptr));
    FirstScene(movie.get())->AddUnit(event, -1, kItemParent);
    SetText(event, "link", "movie[ball]");
    CEffect* change = AddEffect(event, "EffectChange");
    SetText(change, "property", "position_x");
    SetNumber(change, "position_x", 110);
    change->SetDuration(10, "frames");
    // Cleared after the set-up edits, so a nonzero value at the end can come only from the
    // preview.
    movie->modified = 0;

    CProject* copy = StartPreviewRun(movie.get(), nullptr, 0, false);
    ASSERT_NE(copy, nullptr);
    CImage* copiedBall = dynamic_cast<CImage*>(copy->ItemAt(0));
    ASSERT_NE(copiedBall, nullptr);
    ASSERT_STREQ(copiedBall->GetName(), "ball");
    // Step 0 starts the timing and four more steps reach frame 4: 10 + 4 * 10 = 50.
    for (int32_t f = 0; f <= 4; ++f) IdleAt(51 * f);
    EXPECT_NEAR(copiedBall->GetX(), 50, 1e-9) << "the run copy plays the change";
    EXPECT_NEAR(ball->GetX(), 10, 1e-9);
    StopProjectRun(movie.get());
    ReleaseDeferred();
    EXPECT_EQ(movie->runCopy, nullptr);
    EXPECT_NEAR(ball->GetX(), 10, 1e-9);
    EXPECT_NEAR(ball->GetY(), 20, 1e-9);
    EXPECT_EQ(movie->modified, 0) << "previewing is no edit of the movie";
}
