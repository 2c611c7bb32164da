// The Timer class on a clock the test moves by hand (values/runtime/timer.cpp) and the idle object list
// it runs from (object/idle_objects.cpp).
#include "values/runtime/timer.h"

#include "object/idle_objects.h"
#include "platform/clock.h"
#include "script/script_class.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "script/script_test_support.h"
#include "values/runtime/held_program.h"
#include "values/runtime/listener_queue.h"

using namespace script_test;

namespace {

int64_t g_milliseconds = 0;
int64_t HandClock() { return g_milliseconds; }

class TimerOnHandClock : public ::testing::Test {
protected:
    void SetUp() override {
        g_milliseconds = 0;
        SetHighResolutionClockSource(&HandClock, 1000);
        ClearQueuedListenerCalls();
    }
    void TearDown() override {
        ClearQueuedListenerCalls();
        SetHighResolutionClockSource(nullptr, 0);
    }
    // One idle step after the clock moved on, then the queued listener calls.
    void Step(int64_t milliseconds) {
        g_milliseconds += milliseconds;
        TickIdleObjects();
        HeldProgram::RunQueue();
    }
    // Runs a program that makes the timer `t` and listens to it with onTimer, which logs each event.
    CTimer* Start(HeldProgram& program, const char* make) {
        std::string text = std::string("function onTimer(e) { this.log = this.log + e.type + \";\" }\n") +
                           "this.t = " + make + "\nt.addEventListener(\"timer\", onTimer)\nt.start()\n";
        EXPECT_EQ(program.Run(text), "");
        CUnit* timer = program.Property("t");
        return timer != nullptr && timer->GetTypeId() == kTypeTimer ? static_cast<CTimer*>(timer) : nullptr;
    }
};

TEST_F(TimerOnHandClock, ThreeRepeatsThenStops) {
    HeldProgram program;
    CTimer* t = Start(program, "new Timer(100, 3)");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->running);
    for (int i = 0; i < 20; ++i) Step(25);
    EXPECT_EQ(program.Log(), "timer;timer;timer;");
    EXPECT_FALSE(t->running);
    EXPECT_EQ(t->currentCount, 3);
    EXPECT_EQ(IdleObjectCount(), 0);
    // A restart after the count raises one more event and stops again.
    t->Start();
    for (int i = 0; i < 20; ++i) Step(25);
    EXPECT_EQ(program.Log(), "timer;timer;timer;timer;");
    EXPECT_EQ(t->currentCount, 4);
}

TEST_F(TimerOnHandClock, OneEventPerStepAndNoEndWithoutACount) {
    HeldProgram program;
    CTimer* t = Start(program, "new Timer(100)");
    ASSERT_NE(t, nullptr);
    Step(50);
    EXPECT_EQ(program.Log(), "");
    Step(51);
    EXPECT_EQ(program.Log(), "timer;");
    // A backlog is worked off one event per step.
    Step(1000);
    Step(0);
    Step(0);
    EXPECT_EQ(t->currentCount, 4);
    EXPECT_TRUE(t->running);
    t->Stop();
    Step(1000);
    EXPECT_EQ(t->currentCount, 4);
    EXPECT_EQ(IdleObjectCount(), 0);
}

TEST_F(TimerOnHandClock, DelayZeroFiresOnEveryStepOnceTimePassed) {
    HeldProgram program;
    ASSERT_NE(Start(program, "new Timer(0)"), nullptr);
    Step(0);
    EXPECT_EQ(program.Log(), "");
    Step(1);
    Step(1);
    Step(1);
    EXPECT_EQ(program.Log(), "timer;timer;timer;");
}

TEST_F(TimerOnHandClock, ResetDelaysTheNextEventAndKeepsRunning) {
    HeldProgram program;
    CTimer* t = Start(program, "new Timer(100)");
    ASSERT_NE(t, nullptr);
    Step(90);
    CMethodCall call(nullptr);
    DispatchMethod(t, "reset", call);
    Step(90);
    EXPECT_EQ(program.Log(), "");
    Step(20);
    EXPECT_EQ(program.Log(), "timer;");
    EXPECT_TRUE(t->running);
}

TEST_F(TimerOnHandClock, ADestroyedTimerLeavesTheIdleList) {
    HeldProgram program;
    ASSERT_NE(Start(program, "new Timer(10)"), nullptr);
    EXPECT_EQ(IdleObjectCount(), 1);
    program.script()->SetPropertyUnit("t", GetNullUnit(), 0, nullptr);
    EXPECT_EQ(IdleObjectCount(), 0);
    Step(100);
}

TEST(Timer, PropertiesAndTheirErrors) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var t = new Timer(250)", "", ""},
        {"t.delay", "250", ""},
        {"t.repeatCount", "0", ""},
        {"t.running", "false", ""},
        {"t.currentCount", "0", ""},
        {"t.delay = 500", "500", ""},
        {"t.repeatCount = 2.7", "2.7", ""},
        {"t.delay", "500", ""},
        {"t.repeatCount", "2", ""},
        {"t.running = true", "true", "'running' is not a property of Timer:''"},
        {"t.currentCount = 1", "1", "'currentCount' is not a property of Timer:''"},
        {"t.start()", "null", ""},
        {"t.copy().running", "false", ""},
        {"t.copy().delay", "500", ""},
        {"t.stop()", "null", ""},
    });
    runner.Run("var u = new Timer()");
    EXPECT_EQ(runner.errors, "'Timer' class constructor was given 0 arguments when 1 were expected.");
}

TEST(IdleObjects, AddedOnceRemovedEverywhereAndSkippedOnceRemoved) {
    struct Ticker : CObject {
        int ticks = 0;
        Ticker* other = nullptr;
        void IdleTick() override {
            ++ticks;
            if (other != nullptr) RemoveIdleObject(other);
        }
    };
    Ticker* a = new Ticker;
    Ticker* b = new Ticker;
    AddReference(a);
    AddReference(b);
    AddIdleObject(a);
    AddIdleObject(a);
    AddIdleObject(b);
    EXPECT_EQ(IdleObjectCount(), 2);
    a->other = b;  // a's tick takes b off the list before b's turn
    TickIdleObjects();
    EXPECT_EQ(a->ticks, 1);
    EXPECT_EQ(b->ticks, 0);
    RemoveIdleObject(a);
    EXPECT_FALSE(IsIdleObject(a));
    AddIdleObject(b);
    ReleaseReference(b);  // a dying object leaves the list
    EXPECT_EQ(IdleObjectCount(), 0);
    ReleaseReference(a);
}

}  // namespace
