// The behaviour fixtures of tests/timeline/fixtures: small movies at 30 fps whose scene holds events of
// every family, each ending in a stop event. They are built here (VORP_WRITE_BEHAVIOUR_FIXTURES=1
// writes them into the tree again); the test loads the kept files, builds their timelines for Flash 8
// and checks that each ends in its stop frame. The behaviour fuzz target takes them as seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "behaviour_support.h"
#include "raster/image/bitmap_test_support.h"
#include "script/script_class.h"
#include "support/test_files.h"

using namespace behaviour_test;

namespace {

// This rate goes into each built movie, is expected back from each kept file and drives
// MakeTimelineCode. After changing it, write the kept files again, or the frame rate check fails.
constexpr double kRate = 30;

// Writing and reading both take their path from here, so a fixture's name is also its file name.
std::string FixturePath(const std::string& name) {
    return SourcePath("/tests/timeline/fixtures/" + name + ".movie");
}

// The first name goes into the event's "link" property and the rest are added to its "links"
// array: for {a, b, c}, link is a and links gets b and c. With no names both stay as the event was
// created.
CSceneEvent* SceneEvent(CArray* scene, const char* className, const std::vector<std::string>& names) {
    CSceneEvent* event = AsSceneEvent(CreateObjectByName(className, nullptr));
    scene->AddUnit(event, -1, kItemParent);
    // The casts are unchecked and run even when names is empty, so className has to name a scene
    // event whose "links" value is an array.
    CArray* links = static_cast<CArray*>(static_cast<CObject*>(event->PropertyValue(event->FindProperty("links"))));
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0)
            SetText(event, "link", names[i].c_str());
        else
            links->AddUnit(NewStringUnit(names[i].c_str()), -1, 0);
    }
    return event;
}

CMovie* NewMovie() {
    CMovie* movie = Create<CMovie>("Movie");
    movie->SetPropertyUnit("frame_rate", NewNumberUnit(kRate), 0, nullptr);
    movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    return movie;
}

// Sprites s0 .. s(n-1) in a container that is no sprite, in a row: 24 x 16 pictures, so that players
// give them bounds.
std::vector<std::string> SpritesInContainer(CMovie* movie, int32_t n) {
    CImage* box = AddElement(movie, "box", "Image");
    box->SetEnableSprite(false);
    box->SetPosition(20, 20);
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) {
        std::string name = "s" + std::to_string(i);
        CBitmap* sprite = bitmap_test::NewSizedBitmap(24, 16, kPixelBgr);
        bitmap_test::FillCanvas(sprite, 40, 120, 220);
        sprite->SetName(name.c_str(), 0);
        sprite->SetEnableSprite(true);
        box->AddUnit(sprite, -1, kItemParent);
        // With n = 4 the x positions are 30, 90, 150 and 210; at a width of 24 the pictures stay
        // 36 apart and do not overlap.
        sprite->SetPosition(30 + 60 * i, 40);
        // Events refer to a sprite by this path text, so it has to match the names given to the
        // container and the sprite above.
        names.push_back("movie[box][" + name + "]");
    }
    return names;
}

// A null property leaves the effect's own "property" value alone. The values to reach are not set
// here: callers set them on the returned effect.
CEffect* Effect(CSceneEvent* event, const char* className, const char* property, double seconds) {
    CEffect* effect = AddEffect(event, className);
    if (property != nullptr) SetText(effect, "property", property);
    effect->SetDuration(seconds, "seconds");
    return effect;
}

// Has to be the last event added to a scene, because the test looks for the stop in the last frame
// of the built timeline.
void End(CArray* scene) { SceneEvent(scene, "EventStopMovie", {}); }

// The table is made once, on the first call, but a movie is built only when its function is
// called; a run that does not write files builds none. A new entry needs one writing run first,
// since the test fails on a missing file. The parity test lists the fixture names itself, so a
// renamed entry has to be changed there too.
const std::vector<std::pair<std::string, std::function<CMovie*()>>>& Fixtures() {
    static const std::vector<std::pair<std::string, std::function<CMovie*()>>> fixtures = {
        {"show_hide_orders",
         [] {
             CMovie* movie = NewMovie();
             std::vector<std::string> names = SpritesInContainer(movie, 4);
             CArray* scene = FirstScene(movie);
             CSceneEvent* show = SceneEvent(scene, "EventShow", names);
             SetText(show, "element_order", "inner to outer");
             DelayOf(show, "element_delay")->SetValue(0.1);
             AddEffect(show, "EffectShow");
             // This pause goes into the event, between its two effects; the pauses in
             // "labels_gotos" and "play_stop" go into the scene, between events.
             CDelay* pause = NewDelay();
             pause->SetValue(0.5);
             show->AddUnit(pause, -1, kItemParent);
             AddEffect(show, "EffectHide");
             End(scene);
             return movie;
         }},
        {"moves",
         [] {
             CMovie* movie = NewMovie();
             std::vector<std::string> names = SpritesInContainer(movie, 2);
             CArray* scene = FirstScene(movie);
             // One event for each mode, all with the same sprites, target and duration, so the
             // events differ in the motion mode alone. Half a second is 15 frame lengths at kRate.
             for (const char* mode : {"normal", "slow start", "slow finish", "slow start and finish", "over shoot",
                                      "under shoot", "elastic", "bounce"}) {
                 CSceneEvent* event = SceneEvent(scene, "EventMove", names);
                 CEffect* motion = AddEffect(event, "EffectMotion");
                 SetText(motion, "mode", mode);
                 CEffect* change = Effect(event, "EffectChange", "position", 0.5);
                 SetNumber(change, "position_x", 200);
                 SetNumber(change, "position_y", 120);
                 change->delayFlag = true;
             }
             End(scene);
             return movie;
         }},
        {"changes",
         [] {
             CMovie* movie = NewMovie();
             std::vector<std::string> names = SpritesInContainer(movie, 3);
             CArray* scene = FirstScene(movie);
             CSceneEvent* event = SceneEvent(scene, "EventMove", names);
             SetNumber(Effect(event, "EffectChange", "position_x", 1), "position_x", 50);
             // Only scale_x is given; scale_y keeps the value the new effect has.
             SetNumber(Effect(event, "EffectChange", "scale", 1), "scale_x", 150);
             SetNumber(Effect(event, "EffectChange", "rotation", 1), "rotation", 45);
             SetNumber(Effect(event, "EffectChange", "alpha", 1), "alpha", 30);
             // Added after the change of alpha to 30, this asks for 100 with a duration of zero,
             // so one event holds both timed effects and an immediate one.
             CEffect* set = Effect(event, "EffectSet", "alpha", 0);
             SetNumber(set, "alpha", 100);
             set->delayFlag = true;
             End(scene);
             return movie;
         }},
        {"waves",
         [] {
             CMovie* movie = NewMovie();
             std::vector<std::string> names = SpritesInContainer(movie, 2);
             CArray* scene = FirstScene(movie);
             for (const char* shape : {"sine", "triangle", "square"}) {
                 CSceneEvent* event = SceneEvent(scene, "EventMove", names);
                 CEffect* wave = Effect(event, "EffectWave", "position_y", 1);
                 SetText(wave, "shape", shape);
                 SetNumber(wave, "position_y", 30);
                 wave->delayFlag = true;
             }
             End(scene);
             return movie;
         }},
        {"labels_gotos",
         [] {
             CMovie* movie = NewMovie();
             std::vector<std::string> names = SpritesInContainer(movie, 1);
             CArray* scene = FirstScene(movie);
             // The goto below finds its target by this text, so the two strings have to stay
             // equal.
             SetText(SceneEvent(scene, "EventFrameLabel", {}), "label", "top");
             CSceneEvent* set = SceneEvent(scene, "EventSetProperty", {});
             SetText(set, "link", names[0].c_str());
             SetText(set, "property", "_alpha");
             SetText(set, "value", "50");
             CDelay* pause = NewDelay();
             pause->SetValue(0.2);
             scene->AddUnit(pause, -1, kItemParent);
             SetText(SceneEvent(scene, "EventGotoFrame", {}), "frame", "top");
             // The stop follows the goto in the scene, so the timeline still has its stop at the
             // end although the goto names an earlier label.
             End(scene);
             return movie;
         }},
        {"play_stop",
         [] {
             // A frame sequence "r0" of eight frames in the container, each frame a picture a step
             // further right; the scene stops it at once, then plays and stops it by turns.
             CMovie* movie = NewMovie();
             // Built by hand because SpritesInContainer makes plain pictures, while this container
             // needs a clip with frames of its own.
             CImage* box = AddElement(movie, "box", "Image");
             box->SetEnableSprite(false);
             box->SetPosition(20, 20);
             box->startShowFlag = true;
             CAnimateFrames* clip = Create<CAnimateFrames>("AnimateFrames");
             clip->SetName("r0", 0);
             box->AddUnit(clip, -1, kItemParent);
             clip->SetPosition(30, 40);
             clip->startShowFlag = true;
             // No frame is added explicitly: the loop relies on GetFrame giving a frame for each
             // index from 0 to 7 of the new clip.
             for (int32_t f = 0; f < 8; ++f) {
                 CBitmap* picture = bitmap_test::NewSizedBitmap(24, 16, kPixelBgr);
                 bitmap_test::FillCanvas(picture, 40, 120, 220);
                 picture->SetName(("f" + std::to_string(f)).c_str(), 0);
                 AsFrame(clip->GetFrames()->GetFrame(f))->AddUnit(picture, -1, kItemParent);
                 // The pictures stand at x = 0, 10, up to 70, so the bounds tell which frame is
                 // showing.
                 picture->SetPosition(10 * f, 0);
             }
             const std::vector<std::string> names = {"movie[box][r0]"};
             CArray* scene = FirstScene(movie);
             SceneEvent(scene, "EventStopElement", names);
             // Together with the stop above, the scene reads stop, pause, play, pause, stop,
             // pause, play.
             for (const char* kind : {"EventPlayElement", "EventStopElement", "EventPlayElement"}) {
                 CDelay* pause = NewDelay();
                 pause->SetValue(0.1);
                 scene->AddUnit(pause, -1, kItemParent);
                 SceneEvent(scene, kind, names);
             }
             // A longer pause after the last play lets the clip run on before the movie stops. The
             // parity test expects to have compared the clip's frame 8, so shortening this can
             // make it fail.
             CDelay* pause = NewDelay();
             pause->SetValue(0.4);
             scene->AddUnit(pause, -1, kItemParent);
             End(scene);
             return movie;
         }},
    };
    return fixtures;
}

// Held objects in the test body are let go before TearDown runs, so ReleaseDeferred comes after
// the movies have been given up.
class BehaviourFixtures : public ::testing::Test {
protected:
    void SetUp() override { PrepareBehaviours(); }
    void TearDown() override { ReleaseDeferred(); }
};

}  // namespace

// A failed ASSERT leaves the whole test, so later fixtures are not tried; a failed EXPECT lets the
// loop go on. The trace names the fixture in either case.
TEST_F(BehaviourFixtures, KeptMoviesBuildTheirTimelinesAndEndInTheirStop) {
    const char* write = std::getenv("VORP_WRITE_BEHAVIOUR_FIXTURES");
    for (const auto& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.first);
        // Only the exact value "1" writes. The null check has to come first, as a std::string
        // cannot be made from a null pointer.
        if (write != nullptr && std::string(write) == "1") {
            Held<CMovie> built(fixture.second());
            PutFile(FixturePath(fixture.first), timeline_test::SaveToBytes(built.get(), "fixture.movie"));
        }
        // Read from disk even after a write, so a writing run also checks that what it saved loads
        // again.
        const std::string bytes = GetFile(FixturePath(fixture.first));
        ASSERT_FALSE(bytes.empty());
        Held<CObject> loaded(timeline_test::LoadFromBytes(bytes, "fixture.movie"));
        CMovie* movie = AsMovie(loaded.get());
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetFrameRate(), kRate);
        // Has to run before GetBuild, whose array of frames the checks below read.
        const int32_t count = movie->MakeTimelineCode(0, kRate, 4);
        CArray* build = movie->GetBuild();
        ASSERT_NE(build, nullptr);
        // At least two frames are required, which also keeps the index Count() - 1 below valid.
        ASSERT_GT(build->Count(), 1);
        EXPECT_GE(count, 1);
        // The last frame may hold several scripts; one of them has to be exactly "stop();".
        const std::vector<std::string> last = ScriptTexts(build, build->Count() - 1);
        EXPECT_NE(std::find(last.begin(), last.end(), "stop();"), last.end()) << "the stop ends the timeline";
        int32_t keys = 0;
        // Adds up the place records of all frames, so a timeline that holds the stop but puts
        // nothing on the stage fails.
        for (int32_t f = 0; f < build->Count(); ++f) keys += static_cast<int32_t>(RecordsOf(build, f, kTypePlaceUnit).size());
        EXPECT_GT(keys, 0);
    }
}
