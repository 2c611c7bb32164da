// Movies and frame-sequence documents: their settings, the closing frame of the loop modes, the
// timeline an animation builds, frames played in preview and an element's values at a frame.
#include <cstring>
#include <string>

#include "elements/image.h"
#include "object/array.h"
#include "object/property_flags.h"
#include "script/action_script.h"
#include "object/script_context.h"
#include "raster/image/bitmap_test_support.h"
#include "script/engine_entry.h"
#include "support/error_sink.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/frame_values.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"
#include "timeline_support.h"

using namespace timeline_test;

namespace {

// The timeline passes are state shared by the whole test program, so the fixture resets them on
// both sides of a test. Without that, the needsInitFrame hook one test installs would change the
// timelines built in the next.
class Movie : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        ResetTimelinePasses();
    }
    // Runs even when a failed ASSERT has left the test body early, so an installed pass never
    // outlives its test.
    void TearDown() override { ResetTimelinePasses(); }
};

// The script texts of each build frame, joined by "|".
std::vector<std::string> ScriptsOf(CArray* build) {
    // A frame without scripts still adds an empty string, so an index in the result is the index
    // of the build frame.
    std::vector<std::string> out;
    for (int32_t i = 0; i < build->Count(); ++i) {
        std::string joined;
        CArray* scripts = AsFrame(build->ItemAt(i))->GetScripts();
        for (int32_t k = 0; k < scripts->Count(); ++k)
            joined += std::string(k ? "|" : "") + static_cast<CActionScript*>(scripts->ItemAt(k))->GetText();
        out.push_back(joined);
    }
    return out;
}

// The holder becomes the sprite's parent, and callers use the returned pointer without releasing
// it.
CImage* AddSprite(CArray* holder, const char* name) {
    CImage* element = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    element->SetName(name, 0);
    holder->AddUnit(element, -1, kItemParent);
    return element;
}

}  // namespace

TEST_F(Movie, MoviesAndAnimationsAddTheirSettings) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    EXPECT_TRUE(movie->IsInitFrameOn());
    EXPECT_STREQ(movie->GetLoopMode(), "stop");
    EXPECT_STREQ(movie->GetTextProperty("loading_movie_mode"), "content");
    EXPECT_EQ(movie->PropertyFlags(movie->FindProperty("loading_movie")), 0x8006u);
    EXPECT_NE(movie->GetBuild(), nullptr);
    EXPECT_STREQ(movie->GetFileType(), "movie");
    EXPECT_TRUE(movie->IsA(240));
    Held<CAnimateFrames> animation(Create<CAnimateFrames>("AnimateFrames"));
    ASSERT_NE(animation->GetFrames(), nullptr);
    EXPECT_EQ(animation->PropertyFlags(animation->FindProperty("frames")), 0xB00Fu);
    EXPECT_TRUE(animation->GetFrames()->FramesOn());
    EXPECT_TRUE(animation->GetBooleanProperty("advanced"));
    EXPECT_STREQ(animation->GetTypeKeyword(), "animation");
}

TEST_F(Movie, TheLoopModesCloseTheTimeline) {
    struct Case {
        const char* mode;
        uint32_t exportMode;
        std::vector<std::string> scripts;
    };
    // The lists leave out frame 0. A "wait" row has two entries, the stop in frame 1 and the jump
    // in the closing frame, while a "loop" row has only the jump. The jump goes to frame 4 with
    // export mode 0 and to frame 3 with 0x10 or 0x80. For "other" the list is empty, so no frame
    // may follow frame 0.
    const Case cases[] = {
        {"wait", 0, {"stop();", "this.gotoAndPlay(4)"}},
        {"wait", 0x10, {"stop();", "this.gotoAndPlay(3)"}},
        {"loop", 0, {"this.gotoAndPlay(4)"}},
        {"loop", 0x80, {"this.gotoAndPlay(3)"}},
        {"restart", 0, {"restart();"}},
        {"stop", 0, {"stop();"}},
        {"other", 0, {}},
    };
    CTimelinePasses passes{};
    // Answers true for every object, so each case below goes through the variant that has an
    // initialisation frame.
    passes.needsInitFrame = [](CObject*, uint32_t) { return true; };
    SetTimelinePasses(passes);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.exportMode));
        // Each case gets a new movie, because MakeTimelineCode writes into the movie's build array
        // and frames of an earlier case would be counted again.
        Held<CMovie> movie(Create<CMovie>("Movie"));
        movie->SetPropertyUnit("loop_mode", NewStringUnit(c.mode), 0, nullptr);
        movie->MakeTimelineCode(2, 20, c.exportMode);
        // Frame 0 first; with an initialisation frame (n = 1) "wait" stops in frame 1; the closing
        // frame last.
        std::vector<std::string> scripts = ScriptsOf(movie->GetBuild());
        // Must be an ASSERT: with an empty vector, begin() + 1 below would be undefined behaviour.
        ASSERT_GE(scripts.size(), 1u);
        std::vector<std::string> tail(scripts.begin() + 1, scripts.end());
        // Comparing whole vectors checks the number of frames as well as the texts, so even an
        // extra frame without scripts fails the case.
        EXPECT_EQ(tail, c.scripts);
    }
}

TEST_F(Movie, AnAnimationFrameTakesItsDelayPlusOneBuildFrames) {
    Held<CAnimateFrames> animation(Create<CAnimateFrames>("AnimateFrames"));
    CArray* frames = animation->GetFrames();
    CFrame* first = AsFrame(frames->GetFrame(0));
    // A delay of 2 makes the first frame last 2 + 1 = 3 build frames, 0 to 2. The second frame
    // sets no delay and takes one, build frame 3, which gives the count of 4 checked below.
    first->SetDelayFrames(2);
    CImage* a = AddSprite(first, "A");
    CImage* b = AddSprite(first, "B");
    CFrame* second = AsFrame(frames->GetFrame(1));
    CImage* c = AddSprite(second, "C");
    animation->BuildTimeline(nullptr, 20, 0);
    CArray* build = animation->GetOrCreateBuildArray();
    ASSERT_EQ(build->Count(), 4);  // 3 for the first frame, 1 for the second
    // Finds the first effect of the given type that targets the element. The type id is tested
    // before the cast, since a frame's effects may be units of other kinds. A null answer means
    // there is no such record, which the checks below use as their test of existence.
    auto recordOf = [&](int32_t frame, int32_t type, CObject* element) -> CFrameKey* {
        CArray* effects = AsFrame(build->ItemAt(frame))->GetEffects();
        for (int32_t i = 0; i < effects->Count(); ++i) {
            CUnit* unit = effects->ItemAt(i);
            if (unit->GetTypeId() == type && static_cast<CFrameKey*>(unit)->GetTargetElement() == element)
                return static_cast<CFrameKey*>(unit);
        }
        return nullptr;
    };
    // Both sprites of the first frame are placed in build frame 0 and removed in build frame 3,
    // the first one that belongs to the second frame.
    for (CImage* e : {a, b}) {
        CFrameKey* place = recordOf(0, kTypePlaceUnit, e);
        ASSERT_NE(place, nullptr) << e->GetName();
        EXPECT_EQ(place->flags & kRecordSequence, kRecordSequence);
        EXPECT_NE(recordOf(3, kTypeRemoveUnit, e), nullptr) << e->GetName();
        // The build leaves the element itself hidden; from then on its records decide when it is
        // seen.
        EXPECT_EQ(e->visible, 0);
    }
    EXPECT_NE(recordOf(3, kTypePlaceUnit, c), nullptr);
    // The sprite of the last frame is placed in build frame 3 and would be removed in frame 4,
    // which in a timeline of 4 frames is frame 0 again.
    EXPECT_NE(recordOf(0, kTypeRemoveUnit, c), nullptr) << "the last frame's removal wraps to frame 0";
    EXPECT_EQ(build->currentIndex, 0);
}

// A frame sequence's content is what its frames show: the current frame's picture while the frames
// switch is on; once its timeline is built, the picture its records show in each build frame, or
// every picture when hidden ones count too.
TEST_F(Movie, AFrameSequenceIsBoundedByThePictureItShows) {
    Held<CAnimateFrames> animation(Create<CAnimateFrames>("AnimateFrames"));
    CArray* frames = animation->GetFrames();
    std::vector<CImage*> pictures;
    for (int32_t f = 0; f < 3; ++f) {
        CBitmap* picture = bitmap_test::NewSizedBitmap(20, 10, kPixelBgr);
        AsFrame(frames->GetFrame(f))->AddUnit(picture, -1, kItemParent);
        // The pictures are 20 wide and stand 30 apart, at x 0, 30 and 60, so no two boxes overlap
        // and a wrong picture cannot pass for the right one.
        picture->SetPosition(30 * f, 5);
        pictures.push_back(picture);
    }
    auto box = [](const CRect& r) { return std::vector<int32_t>{r.left, r.top, r.right, r.bottom}; };
    auto of = [&](int32_t f) { return box(pictures[f]->GetWindowBounds(0u)); };
    // Before a timeline is built, the current index of the frames array alone chooses the picture
    // that is measured.
    frames->currentIndex = 0;
    EXPECT_EQ(box(animation->GetLocalBounds(1)), of(0));
    frames->currentIndex = 2;
    EXPECT_EQ(box(animation->GetLocalBounds(1)), of(2));
    EXPECT_NE(of(2), of(0));

    animation->BuildTimeline(nullptr, 20, 0);
    CArray* build = animation->GetOrCreateBuildArray();
    // No frame has a delay, so each of the three takes exactly one build frame and build frame k
    // shows picture k.
    ASSERT_EQ(build->Count(), 3);
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("build frame " + std::to_string(k));
        // The records must be applied before measuring, as they switch the pictures' visibility.
        // The frames are applied in rising order, so each also removes the picture of the frame
        // before it.
        AsFrame(build->ItemAt(k))->ApplyChanges(0);
        EXPECT_EQ(box(animation->GetLocalBounds(1)), of(k));
    }
    // Only the last picture is shown by now, yet with 0 the box spans all three. All stand at the
    // same height, so the union runs from the left and top of the first to the right and bottom of
    // the last.
    EXPECT_EQ(box(animation->GetLocalBounds(0)), (std::vector<int32_t>{of(0)[0], of(0)[1], of(2)[2], of(2)[3]}));
    const CRect none = animation->GetLocalBounds(4);
    // The box counts as empty when either its width or its height is not positive; its exact
    // coordinates are left open.
    EXPECT_FALSE(none.left < none.right && none.top < none.bottom);
}

TEST_F(Movie, PlayAppliesTheRecordsInOrderThenRunsTheScriptsWithTheMovieCurrent) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* ball = AddSprite(movie.get(), "Ball");
    CFrame* frame = AsFrame(movie->GetBuild()->GetFrame(0));
    // Two records for the same sprite in one frame: x becomes 5 and then 9. Ending at 9 shows that
    // they are applied in the order they were added.
    for (double x : {5.0, 9.0}) {
        CPlaceUnit* record = NewPlaceUnit();
        frame->AddEffect(record);
        record->SetTarget(ball, 2);
        record->SetX(x);
    }
    frame->AddScriptText("seen = 1;");
    // The engine as the frame reaches it: what ran, for which object, with which current object.
    static std::vector<std::string> ran;
    // The list is static so that the lambda can reach it without a capture, and so it would keep
    // its lines if the test ran again in the same process.
    ran.clear();
    CScriptEngineEntry saved = GetScriptEngineEntry();
    // Starts from a copy of the installed entry, so only execute is replaced and the other members
    // keep working.
    CScriptEngineEntry entry = saved;
    // Reads the sprite's x through the context's current object at the moment the script runs. A
    // text ending in x=9 therefore proves both that the movie is current and that the records came
    // first; "wrong this" is added when self is not the movie's sprite object.
    entry.execute = [](CActionScript* script, CObject* self, CScriptContext* ctx) {
        ran.push_back(std::string(script->GetText()) + " x=" + std::to_string(int(static_cast<CImage*>(
                          static_cast<CArray*>(ctx->object)->ItemAt(0))->GetX())) +
                      (self == ctx->object->GetSpriteObject() ? "" : " wrong this"));
        return true;
    };
    SetScriptEngineEntry(entry);
    CScriptContext ctx;
    frame->Play(&ctx);
    // The engine entry is global, so it is put back before the checks.
    SetScriptEngineEntry(saved);
    EXPECT_EQ(ball->GetX(), 9);
    EXPECT_EQ(ran, std::vector<std::string>{"seen = 1; x=9"});
    EXPECT_EQ(ctx.object, nullptr) << "the movie is current only while the script runs";
}

TEST_F(Movie, ValuesAtAFrame) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* ball = AddSprite(movie.get(), "Ball");
    ball->SetX(3);
    ball->SetY(4);
    CArray* build = movie->GetBuild();
    // This call makes the build array reach frame 7; the ItemAt(5) and ItemAt(7) calls below
    // depend on it.
    build->GetFrame(7);
    CPlaceUnit* atFive = AsFrame(build->ItemAt(5))->GetElementChange(ball);
    // The second argument marks the value as absolute. Only absolute values are answered directly,
    // which is why x and y differ in the checks below.
    atFive->SetX(50, true);
    atFive->SetY(60, false);
    CPlaceUnit* atSeven = AsFrame(build->ItemAt(7))->GetElementChange(ball);
    atSeven->SetX(70, true);
    // The delay shifts every lookup: frame 2 reads frame 5, frame 40 reads 43, which lies past the
    // last frame 7, and frame 0 reads 3, which comes before the first record.
    ball->SetPropertyUnit("frame_delay", NewNumberUnit(3), 0, nullptr);
    EXPECT_EQ(GetXAtFrame(ball, build, 2), 50) << "frame 2 + delay 3 reads frame 5";
    EXPECT_EQ(GetYAtFrame(ball, build, 2), ball->GetGlobalY()) << "not absolute: the accumulated value";
    EXPECT_EQ(GetXAtFrame(ball, build, 40), 70) << "past the end the last frame";
    EXPECT_EQ(GetXAtFrame(ball, build, 0), ball->GetGlobalX()) << "no record before";
    EXPECT_EQ(GetColorTintAtFrame(ball, build, 2), nullptr);
}

TEST_F(Movie, StoreInPlaceUnitByMode) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    CImage* parent = AddSprite(movie.get(), "Parent");
    parent->SetX(100);
    parent->SetCenter(10, 20);
    parent->SetEnableSprite(false);
    CImage* ball = AddSprite(parent, "Ball");
    ball->SetX(5);
    ball->SetY(6);
    ball->SetAlpha(0.5);
    // Set on purpose, so that the 0x80 row, which expects 0, shows that mode to clear the flag and
    // not merely copy it.
    ball->absoluteFlags[kAbsX] = 1;
    struct Case {
        int32_t mode;
        uint32_t exportMode;
        double x, y;
        uint8_t absX;
    };
    // The expected numbers use the parent's centre of (10, 20): in the last row the ball at (5, 6)
    // is stored as (-5, -14).
    const Case cases[] = {
        {0, 0, 5, 6, 1},                                      // own values and flags
        {1, 4, ball->GetGlobalX(), ball->GetGlobalY(), 1},    // Flash 8: accumulated, absolute
        {1, 0x80, 5 - 10, 6 - 20, 0},                         // Flash 9: less the parent's centre
    };
    for (const Case& c : cases) {
        // Mode and export mode are folded into one number for the failure message: mode 1 with
        // 0x80 reads 1128.
        SCOPED_TRACE(c.mode * 1000 + c.exportMode);
        CPlaceUnit* record = NewPlaceUnit();
        // No frame holds this record, so the test takes its own reference and gives it back at the
        // end of the pass. The checks between are EXPECTs, which do not return early, so the
        // release is always reached.
        AddReference(record);
        StoreInPlaceUnit(ball, record, true, true, c.mode, c.exportMode);
        EXPECT_DOUBLE_EQ(record->values[kPlaceX], c.x);
        EXPECT_DOUBLE_EQ(record->values[kPlaceY], c.y);
        EXPECT_EQ(record->absolute[kAbsX], c.absX);
        EXPECT_TRUE(record->valueSet[kPlaceAlpha]);
        ReleaseReference(record);
    }
}
