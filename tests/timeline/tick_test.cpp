// The movie tick on a hand-driven clock: frame periods, the first tick of a run, gotos and wraps that
// rebuild the frames before them, poll objects, onEnterFrame handlers and queued listener calls, and
// the end of a preview run.
#include <unistd.h>

#include <string>
#include <vector>

#include "core/pool_alloc.h"
#include "elements/element_tick.h"
#include "elements/idle_step.h"
#include "elements/image.h"
#include "object/array.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/script_context.h"
#include "platform/clock.h"
#include "script/action_script.h"
#include "script/engine_entry.h"
#include "script/event_scripts.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/project_run.h"
#include "timeline/timeline_passes.h"
#include "timeline_support.h"

void InitScriptKeywordTables();

using namespace timeline_test;

namespace {

int64_t g_milliseconds = 0;
int64_t HandClock() { return g_milliseconds; }

class Tick : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        static bool engine = [] {
            InitScriptKeywordTables();
            InitScriptRuntime();
            return true;
        }();
        (void)engine;
        ResetTimelinePasses();
        g_milliseconds = 0;
        SetHighResolutionClockSource(&HandClock, 1000);
    }
    void TearDown() override {
        SetHighResolutionClockSource(nullptr, 0);
        ReleaseDeferred();
    }
    // One idle step at the given clock time.
    static void IdleAt(int64_t milliseconds) {
        g_milliseconds = milliseconds;
        TickIdleObjects();
        ReleaseDeferred();
    }
};

CImage* AddElement(CArray* holder, const char* name, const char* className = "Sprite") {
    CImage* element = static_cast<CImage*>(CreateObjectByName(className, nullptr));
    element->SetName(name, 0);
    holder->AddUnit(element, -1, kItemParent);
    return element;
}

// A record in the frame that places the element at x, shown when show is set.
void Place(CFrame* frame, CImage* element, double x, bool show = false) {
    CPlaceUnit* record = NewPlaceUnit();
    frame->AddEffect(record);
    record->SetTarget(element, 2);
    record->SetX(x);
    if (show) record->flags |= kRecordShow | kRecordStart;
}

// A movie without a closing frame whose build frames place "Ball" at x = 10, 20, 30, ...
CMovie* MovieWithFrames(int32_t frames, CImage** ball) {
    CMovie* movie = Create<CMovie>("Movie");
    movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    *ball = AddElement(movie, "Ball");
    for (int32_t i = 0; i < frames; ++i) Place(AsFrame(movie->GetBuild()->GetFrame(i)), *ball, 10.0 * (i + 1));
    return movie;
}

}  // namespace

TEST_F(Tick, OneFramePerPeriodOnTheClockAndNoneMadeUp) {
    CImage* ball = nullptr;
    Held<CMovie> movie(MovieWithFrames(4, &ball));
    ASSERT_EQ(movie->GetFrameRate(), 20);
    ASSERT_TRUE(StartProjectRun(movie.get()));
    EXPECT_EQ(ball->GetX(), 10) << "the start shows frame 0";
    struct Step {
        int64_t at;
        double x;
        const char* why;
    };
    const Step steps[] = {
        {0, 10, "the first tick only records the clock"},
        {50, 10, "exactly one period (0.05 s) is not yet more than one"},
        {51, 20, "past one period the next frame plays"},
        {351, 30, "a 300 ms stall plays one frame"},
        {352, 30, "frames that fell behind are not made up"},
        {402, 40, "one period after the last played frame"},
    };
    for (const Step& s : steps) {
        IdleAt(s.at);
        EXPECT_EQ(ball->GetX(), s.x) << s.why;
    }
    EXPECT_NEAR(GetProjectRunTime(movie.get()), 0.402, 1e-9);
    StopProjectRun(movie.get());
    EXPECT_FALSE(IsIdleObject(movie.get()));
    EXPECT_EQ(GetProjectRunTime(movie.get()), 0);
}

TEST_F(Tick, GotosAndWrapsRebuildTheFramesBeforeTheCurrentOne) {
    ErrorSink sink;
    Held<CMovie> movie(Create<CMovie>("Movie"));
    // Plain images: the rebuild of the frames before a goto leaves sprites to their own timelines.
    CImage* a = AddElement(movie.get(), "A", "Image");
    CImage* b = AddElement(movie.get(), "B", "Image");
    CArray* build = movie->GetBuild();
    Place(AsFrame(build->GetFrame(0)), a, 1, true);
    Place(AsFrame(build->GetFrame(1)), b, 7, true);
    build->GetFrame(2)->SetName("end", 0);
    build->currentIndex = 0;
    movie->playingFlag = 1;
    movie->HideChildren(0x4008);
    CScriptContext ctx;
    movie->Tick(0, kTickReal, &ctx);
    EXPECT_TRUE(a->visible);
    EXPECT_FALSE(b->visible);

    // A goto past frame 1 still finds B placed and shown by it.
    movie->GotoAndPlay("end", &ctx);
    movie->Tick(20, kTickReal | kTickWrap, &ctx);
    EXPECT_EQ(build->currentIndex, 2);
    EXPECT_TRUE(b->visible);
    EXPECT_EQ(b->GetX(), 7);

    // The wrap hides the children and rebuilds nothing before frame 0, which shows A alone.
    movie->Tick(20, kTickReal | kTickWrap, &ctx);
    EXPECT_EQ(build->currentIndex, 0);
    EXPECT_TRUE(a->visible);
    EXPECT_FALSE(b->visible);

    // Without the wrap bit the last frame stops the timeline.
    movie->GotoAndPlay("3", &ctx);
    movie->Tick(20, kTickReal, &ctx);
    movie->Tick(20, kTickReal, &ctx);
    EXPECT_EQ(build->currentIndex, 2);
    EXPECT_FALSE(movie->playingFlag);

    // nextFrame past the last frame goes nowhere; prevFrame steps back.
    movie->NextFrame();
    movie->Tick(20, kTickReal, &ctx);
    EXPECT_EQ(build->currentIndex, 2);
    movie->PrevFrame();
    movie->Tick(20, kTickReal, &ctx);
    EXPECT_EQ(build->currentIndex, 1);

    EXPECT_TRUE(sink.Empty());
    movie->GotoAndStop("nowhere", &ctx);
    EXPECT_EQ(sink.Last(), "Cannot find frame 'nowhere'\n");
    EXPECT_EQ(movie->PendingFrame(), -1);
}

TEST_F(Tick, SpritesPollRunOnEnterFrameAndDeliverQueuedCalls) {
    ErrorSink sink;
    CImage* ball = nullptr;
    Held<CMovie> movie(MovieWithFrames(2, &ball));
    ASSERT_TRUE(ball->IsSprite());
    ASSERT_TRUE(StartProjectRun(movie.get()));
    ASSERT_NE(movie->eventScripts, nullptr);
    movie->eventScripts->AddEventScript(ball, nullptr, kEventEnterFrameHandler, 2, "frames = frames + 1;", nullptr, 0);
    ball->SetPropertyUnit("frames", NewNumberUnit(0), 0, nullptr);
    // A poll object added by script runs each frame until it is removed.
    CActionScript* script = new CActionScript(1);
    Held<CActionScript> held(script);
    script->InitFromText("var p = new Object (); p.count = 0; p.poll = function (t) { this.count = this.count + t; };"
                         "pollObject (p); polled = p;", movie.get());
    CScriptContext ctx;
    ctx.PushObject(movie.get());
    ASSERT_TRUE(EngineExecute(script, movie->GetSpriteObject(), &ctx));
    ctx.PopObject();
    IdleAt(0);
    IdleAt(60);
    IdleAt(120);
    EXPECT_EQ(ball->GetNumberProperty("frames"), 2);
    CUnit* polled = movie->GetSpriteObject()->GetProperty("polled", nullptr);
    ASSERT_TRUE(polled != nullptr && polled->IsObject());
    EXPECT_NEAR(static_cast<CObject*>(polled)->GetNumberProperty("count"), 0.1, 1e-9);
    // After pollRemove the object is polled no more.
    Held<CActionScript> removal(new CActionScript(1));
    removal->InitFromText("pollRemove (this.polled);", movie.get());
    ctx.PushObject(movie.get());
    ASSERT_TRUE(EngineExecute(removal.get(), movie->GetSpriteObject(), &ctx));
    ctx.PopObject();
    IdleAt(180);
    EXPECT_EQ(ball->GetNumberProperty("frames"), 3);
    EXPECT_NEAR(static_cast<CObject*>(polled)->GetNumberProperty("count"), 0.1, 1e-9);
    EXPECT_TRUE(sink.Empty()) << sink.Last();
    StopProjectRun(movie.get());
}

TEST_F(Tick, StoppingAPreviewRunReleasesTheRunCopy) {
    CImage* ball = nullptr;
    Held<CMovie> movie(MovieWithFrames(3, &ball));
    auto blocksInUse = [] {
        int64_t n = 0;
        for (int c = 0; c < kPoolClassCount; ++c) n += PoolBlocksInUse(c);
        return n;
    };
    // The first runs fill caches and tables that keep what they made (compiled handler text, names,
    // tables that grow); after them every pool block a run takes goes back when it stops.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int64_t before = blocksInUse();
        CProject* copy = StartPreviewRun(movie.get(), nullptr, 0, false);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(movie->runCopy, copy);
        EXPECT_TRUE(IsIdleObject(copy));
        EXPECT_TRUE(IsIdleObject(movie.get()));
        CObject* copiedBall = static_cast<CObject*>(copy->ItemAt(0));
        ASSERT_STREQ(copiedBall->GetName(), "Ball");
        // The run copy's sprites register handlers with the run.
        copy->eventScripts->AddEventScript(copiedBall, nullptr, kEventEnterFrameHandler, 2, "seen = 1;", nullptr, 0);
        AddReference(copy);
        AddReference(copiedBall);
        for (int64_t t : {0, 60, 120, 180}) IdleAt(t + 1000 * round);
        EXPECT_EQ(copy->tickCount, 4);
        EXPECT_EQ(copiedBall->GetNumberProperty("seen"), 1);
        EXPECT_FALSE(ball->HasProperty("seen")) << "the edited movie never plays";
        StopProjectRun(movie.get());
        ReleaseDeferred();
        EXPECT_EQ(movie->runCopy, nullptr);
        EXPECT_FALSE(IsIdleObject(movie.get()));
        EXPECT_FALSE(IsIdleObject(copy));
        // Only the test holds the run copy and its ball now, and the edited movie is back to its one holder.
        EXPECT_EQ(copy->refCount, 1);
        ReleaseReference(copy);
        EXPECT_EQ(copiedBall->refCount, 1);
        ReleaseReference(copiedBall);
        EXPECT_EQ(movie->refCount, 1);
        if (round >= 4) EXPECT_EQ(blocksInUse(), before) << "live blocks after the run";
    }
}

namespace {

// The frame script a test puts into frame 0 of the timeline the run builds.
const char* g_frameScript = "";
int32_t AddFrameScript(CObject*, CArray* frames, uint32_t) {
    AsFrame(frames->GetFrame(0))->AddScriptText(g_frameScript);
    return 0;
}

}  // namespace

TEST_F(Tick, TimersAndUrlLoadersOfAFrameScriptFireThroughTheIdleStep) {
    ErrorSink sink;
    CTimelinePasses passes{};
    passes.addElementScriptsToFrame = &AddFrameScript;
    SetTimelinePasses(passes);
    // The listeners count on the movie's root.
    g_frameScript =
        "function counted (e) { _root.ticks = _root.ticks + 1; }\n"
        "function refused (e) { _root.failed = _root.failed + 1; }\n"
        "function reset () { this.ticks = 0; this.failed = 0; }\n"
        "reset ();\n"
        "this.t = new Timer (10, 3);\n"
        "t.addEventListener (\"timer\", counted);\n"
        "t.start ();\n"
        "this.loader = new URLLoader ();\n"
        "loader.addEventListener (\"ioError\", refused);\n"
        "loader.load (new URLRequest (\"http://127.0.0.1:1/x\"));\n";
    CImage* ball = nullptr;
    Held<CMovie> movie(MovieWithFrames(1, &ball));
    CProject* copy = StartPreviewRun(movie.get(), nullptr, 0, false);
    ASSERT_NE(copy, nullptr);
    auto fired = [&](const char* name) { return copy->HasProperty(name) ? copy->GetNumberProperty(name) : -1; };
    ASSERT_EQ(fired("ticks"), 0) << sink.Last();
    for (int64_t t = 0; t <= 100; t += 5) {
        g_milliseconds = t;
        RunIdleStep();
    }
    EXPECT_EQ(fired("ticks"), 3);
    // The failed load ends on its worker thread; its event waits in the queue for an idle step.
    for (int i = 0; i < 500 && fired("failed") == 0; ++i) {
        usleep(10000);
        RunIdleStep();
    }
    EXPECT_EQ(fired("failed"), 1);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    StopProjectRun(movie.get());
}
