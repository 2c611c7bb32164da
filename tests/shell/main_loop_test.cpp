// The main loop's idle step and its pointer forwarding (shell/main_loop.h).
#include "shell/main_loop.h"

#include "elements/pending_jobs.h"
#include "object/idle_objects.h"
#include "shell_fixture.h"

namespace {

std::vector<int32_t> g_sleeps;
void RecordSleep(int32_t ms) { g_sleeps.push_back(ms); }

class CountingObject : public CObject {
public:
    CountingObject() : CObject(0) {}
    int32_t renders = 0;
    int32_t ticks = 0;
    uint32_t lastFlags = 0;
    bool Render(uint32_t flags) override {
        ++renders;
        lastFlags = flags;
        return true;
    }
    void IdleTick() override { ++ticks; }
};

class MainLoopTest : public ShellWindows {
protected:
    void SetUp() override {
        ShellWindows::SetUp();
        g_sleeps.clear();
        SetIdleSleep(&RecordSleep);
    }
    void TearDown() override {
        SetIdleSleep(nullptr);
        ShellWindows::TearDown();
    }
};

int32_t g_callbackRuns = 0;
void CountingCallback() { ++g_callbackRuns; }
void SelfRemovingCallback() { RemoveIdleCallback(&SelfRemovingCallback); }

}  // namespace

TEST_F(MainLoopTest, AnIdleStepSleepsOnlyWhenNoJobIsPendingAndRunsEachJobOnce) {
    ProcessIdle();
    EXPECT_EQ(g_sleeps, std::vector<int32_t>{1});

    CountingObject job;
    AddPendingJob(&job);
    AddPendingJob(&job);
    g_sleeps.clear();
    ProcessIdle();
    EXPECT_EQ(job.renders, 1);
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_FALSE(IsPendingJob(&job));
    ProcessIdle();
    EXPECT_EQ(job.renders, 1);
    EXPECT_EQ(g_sleeps, std::vector<int32_t>{1});

    // While a project draws itself, no job is added.
    EnablePendingJobs(false);
    AddPendingJob(&job);
    EnablePendingJobs(true);
    EXPECT_EQ(PendingJobCount(), 0);
}

TEST_F(MainLoopTest, IdleObjectsTickOncePerStepAndCallbacksRunInOrder) {
    CountingObject movie;
    AddIdleObject(&movie);
    AddIdleObject(&movie);
    ProcessIdle();
    EXPECT_EQ(movie.ticks, 1);
    RemoveIdleObject(&movie);
    ProcessIdle();
    EXPECT_EQ(movie.ticks, 1);

    // A callback that removes itself lets the next one into its place; that one runs at the next step.
    g_callbackRuns = 0;
    AddIdleCallback(&SelfRemovingCallback);
    AddIdleCallback(&CountingCallback);
    AddIdleCallback(&CountingCallback);
    EXPECT_EQ(IdleCallbackCount(), 2);
    ProcessIdle();
    EXPECT_EQ(g_callbackRuns, 0);
    ProcessIdle();
    EXPECT_EQ(g_callbackRuns, 1);
    RemoveIdleCallback(&CountingCallback);
}

namespace {

struct Heard {
    CPlatformWindow* window;
    uint32_t message;
    int32_t x, y;
};
std::vector<Heard> g_heard;

intptr_t Listener(CPlatformWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_MOUSEMOVE || message == kMessagePointerOutside)
        g_heard.push_back(Heard{w, message, PointParamX(lparam), PointParamY(lparam)});
    return DefaultWindowProcedure(w, message, wparam, lparam);
}

}  // namespace

TEST_F(MainLoopTest, ADragKeepsTellingTheWindowItBeganInWhereThePointerIs) {
    CWindowCreate c;
    c.style = WS_CHILD | WS_VISIBLE;
    c.parent = top;
    c.procedure = &Listener;
    c.box = CWindowBox{0, 300, 100, 100};
    CPlatformWindow* a = CreateMessageWindow(c);
    c.box = CWindowBox{0, 400, 100, 100};
    CPlatformWindow* b = CreateMessageWindow(c);
    g_heard.clear();
    PushMove(10, 310);          // over A, button up: A becomes the pointer window
    PushButton(10, 310, true);
    PushMove(20, 420);          // over B with the button held: A hears of it
    PushMove(30, 430);
    PushButton(30, 430, false);
    PushMove(31, 431);          // button up over B: A hears once more, then B is the pointer window
    PushMove(32, 432);
    Pump();
    std::vector<std::string> seen;
    for (const Heard& h : g_heard)
        seen.push_back(std::string(h.window == a ? "A" : "B") + (h.message == WM_MOUSEMOVE ? " move " : " outside ") +
                       std::to_string(h.x) + "," + std::to_string(h.y));
    // The pointer window hears first, then the window under the pointer gets its move.
    std::vector<std::string> expected = {"A move 10,10",     "A outside 20,120", "B move 20,20", "A outside 30,130",
                                         "B move 30,30",     "A outside 31,131", "B move 31,31", "B move 32,32"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetPointerWindow(), b);

    // Points to the left of or above the pointer window arrive negative.
    g_heard.clear();
    c.box = CWindowBox{300, 300, 100, 100};
    CPlatformWindow* right = CreateMessageWindow(c);
    PushMove(310, 310);
    PushButton(310, 310, true);
    PushMove(5, 305);
    PushButton(5, 305, false);
    Pump();
    ASSERT_GE(g_heard.size(), 3u);
    EXPECT_EQ(g_heard[2].window, right);
    EXPECT_EQ(g_heard[2].message, kMessagePointerOutside);
    EXPECT_EQ(g_heard[2].x, -295);
    EXPECT_EQ(g_heard[2].y, 5);
}

TEST_F(MainLoopTest, TheLoopEndsAtTheFirstEmptyQueueAfterTheQuitFlag) {
    PostWindowMessage(top, WM_USER, 0, 0);
    SetQuitFlag();
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_TRUE(IsQuitFlagSet());
}
