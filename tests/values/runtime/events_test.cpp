// Events, listener registries and the listener-call queue (values/runtime/events.cpp,
// values/runtime/listener_queue.cpp).
#include "values/runtime/events.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "object/method_call.h"
#include "object/type_registry.h"
#include "script/script_class.h"
#include "script/script_test_support.h"
#include "values/runtime/held_program.h"
#include "values/runtime/listener_queue.h"

using namespace script_test;

namespace {

// One row of the listener test: what is registered on the object o, and what must come out when
// "go" is dispatched and the queue is run.
struct ListenerCase {
    const char* name;
    std::vector<const char*> setup;  // statements after the listeners a, b and c are declared
    const char* dispatched;          // what dispatchEvent printed
    const char* log;                 // what the listeners wrote once the queue ran
};

TEST(EventListeners, RegistrationsDispatchAndOrder) {
    // A listener is registered once per type and capture flag: the same flag twice gives one call,
    // both flags give two, and removing needs the same flag as adding. Calls run from the lowest
    // priority number to the highest, and of equal ones the last added comes first. So a with
    // priority 5 runs after c and b, which both have 0.
    const ListenerCase cases[] = {
        {"no listener of the type", {"o.addEventListener(\"other\", a)"}, "false", ""},
        {"one listener", {"o.addEventListener(\"go\", a)"}, "true", "a:go;"},
        {"added twice with the same flag", {"o.addEventListener(\"go\", a)", "o.addEventListener(\"go\", a)"},
         "true", "a:go;"},
        {"with and without capture",
         {"o.addEventListener(\"go\", a, true)", "o.addEventListener(\"go\", a, false)"}, "true", "a:go;a:go;"},
        {"removed with another capture flag",
         {"o.addEventListener(\"go\", a)", "o.removeEventListener(\"go\", a, true)"}, "true", "a:go;"},
        {"removed", {"o.addEventListener(\"go\", a)", "o.removeEventListener(\"go\", a)"}, "false", ""},
        {"priorities 5, 0, 0",
         {"o.addEventListener(\"go\", a, false, 5)", "o.addEventListener(\"go\", b)", "o.addEventListener(\"go\", c)"},
         "true", "c:go;b:go;a:go;"},
        {"the fifth argument is accepted", {"o.addEventListener(\"go\", b, false, 1, true)"}, "true", "b:go;"},
        {"a type is exact", {"o.addEventListener(\"Go\", a)"}, "false", ""},
    };
    for (const ListenerCase& c : cases) {
        // A program of its own for each case, so no registration and no log text carries over.
        HeldProgram program;
        std::string text;
        // Each listener adds its name and the event's type to one shared log, so the log shows
        // which ran, how often and in what order.
        for (const char* name : {"a", "b", "c"})
            text += std::string("function ") + name + "(e) { this.log = this.log + \"" + name + ":\" + e.type + \";\" }\n";
        text += "this.o = new Object()\n";
        for (const char* statement : c.setup) text += std::string(statement) + "\n";
        // The result is kept in a property, because the test can only read it after the whole
        // program has run.
        text += "this.dispatched = o.dispatchEvent(new Event(\"go\"))\n";
        // Nothing runs inside the dispatch.
        text += "this.during = this.log\n";
        text += "this.has = o.hasEventListener(\"go\")\nthis.will = o.willTrigger(\"go\")\n";
        EXPECT_EQ(program.Run(text), "") << c.name;
        EXPECT_EQ(program.Text("dispatched"), c.dispatched) << c.name;
        // Read right after the dispatch, the log is still empty: dispatchEvent only queues the
        // calls and RunQueue makes them.
        EXPECT_EQ(program.Text("during"), "") << c.name;
        // In these cases hasEventListener and willTrigger give the same answer as the dispatch,
        // since all three ask about "go" on the same object.
        EXPECT_EQ(program.Text("has"), c.dispatched) << c.name;
        EXPECT_EQ(program.Text("will"), c.dispatched) << c.name;
        program.RunQueue();
        EXPECT_EQ(program.Log(), c.log) << c.name;
    }
}

TEST(EventListeners, QueuedCallsOutliveTheObjectThatDispatched) {
    HeldProgram program;
    // Calls left over from an earlier test would spoil the exact count below.
    ClearQueuedListenerCalls();
    // The last statement lets go of the object before the queue has run. The queued call must
    // therefore keep the function and the event alive by itself.
    EXPECT_EQ(program.Run("function f(e) { this.log = this.log + e.type + \";\" }\n"
                          "this.o = new Object()\no.addEventListener(\"go\", f)\n"
                          "o.dispatchEvent(new Event(\"go\"))\nthis.o = null\n"),
              "");
    EXPECT_EQ(QueuedListenerCallCount(), 1);
    program.RunQueue();
    EXPECT_EQ(program.Log(), "go;");
}

TEST(EventListeners, ArgumentsThatAreNotFunctionsOrEvents) {
    ScriptRunner runner;
    // A listener that is not a function is reported and not registered, as the next step shows.
    // Dispatching the class Event itself gives false without an error, unlike dispatching an
    // ordinary object.
    RunSteps(runner, {
        {"var o = new Object()", "", ""},
        {"o.addEventListener(\"go\", 5)", "null", "Argument 1 of type Number is not a user defined function"},
        {"o.hasEventListener(\"go\")", "false", ""},
        {"o.dispatchEvent(o)", "false", "Argument 0 of type Object cannot be converted into a Event"},
        {"o.dispatchEvent(Event)", "false", ""},
    });
}

TEST(Events, TextsConstantsAndConstruction) {
    ScriptRunner runner;
    // MouseEvent also answers for the constants of plain Event, such as COMPLETE. preventDefault
    // is accepted but leaves no trace: isDefaultPrevented gives null even for a cancelable event.
    RunSteps(runner, {
        {"new Event(\"x\")", "[Event type=\"x\" bubbles=false cancelable=false]", ""},
        {"new MouseEvent(\"click\", true).toString()", "[MouseEvent type=\"click\" bubbles=true cancelable=false]",
         ""},
        {"MouseEvent.CLICK", "click", ""},
        {"Event.COMPLETE", "complete", ""},
        {"MouseEvent.COMPLETE", "complete", ""},
        {"TimerEvent.TIMER_COMPLETE", "timerComplete", ""},
        {"var e = new Event(\"x\", false, true)", "[Event type=\"x\" bubbles=false cancelable=true]", ""},
        {"e.type", "x", ""},
        {"e.eventPhase", "0", ""},
        {"e.currentTarget", "null", ""},
        {"e.clone()", "[Event type=\"x\" bubbles=false cancelable=true]", ""},
        {"e.preventDefault()", "null", ""},
        {"e.isDefaultPrevented()", "null", ""},
        {"e.formatToString(1)", "null", ""},
    });
    runner.Run("var bad = new Event()");
    EXPECT_EQ(runner.errors, "'Event' class constructor was given 0 arguments when 1 were expected.");
    // A constant of another class is no constant here: the ordinary lookup answers.
    CEvent* plain = CreateEventByType("x");
    AddReference(plain);
    // CLICK belongs to MouseEvent, so a plain event gets null for it, while COMPLETE belongs to no
    // special class and is found.
    EXPECT_EQ(FindEventConstant("CLICK", plain), nullptr);
    EXPECT_STREQ(FindEventConstant("COMPLETE", plain), "complete");
    ReleaseReference(plain);
}

TEST(Events, EveryConstantVerbatim) {
    InitEngine();
    // A null owner marks a constant that a plain Event finds; otherwise owner is the class whose
    // event is used for the lookup.
    struct Row {
        const char* name;
        const char* value;
        const char* owner;
    };
    // FULLSCREEN and FULL_SCREEN have the same value but different owners, so they need a row
    // each.
    const Row rows[] = {
        {"ACTIVATE", "activate", nullptr}, {"ADDED", "added", nullptr}, {"ADDED_TO_STAGE", "addedToStage", nullptr},
        {"ASYNC_ERROR", "asyncError", "AsyncErrorEvent"}, {"CANCEL", "cancel", nullptr},
        {"CHANGE", "change", nullptr}, {"CLICK", "click", "MouseEvent"}, {"CLOSE", "close", nullptr},
        {"COMPLETE", "complete", nullptr}, {"CONNECT", "connect", nullptr}, {"DATA", "data", "DataEvent"},
        {"DEACTIVATE", "deactivate", nullptr}, {"DOUBLE_CLICK", "doubleClick", "MouseEvent"},
        {"ENTER_FRAME", "enterFrame", nullptr}, {"ERROR", "error", "ErrorEvent"},
        {"FULLSCREEN", "fullScreen", nullptr}, {"FULL_SCREEN", "fullScreen", "FullScreenEvent"},
        {"FOCUS_IN", "focusIn", "FocusEvent"}, {"FOCUS_OUT", "focusOut", "FocusEvent"},
        {"HTTP_STATUS", "httpStatus", "HTTPStatusEvent"}, {"ID3", "id3", nullptr},
        {"IO_ERROR", "ioError", "IOErrorEvent"}, {"IME_COMPOSITION", "imeComposition", "IMEEvent"},
        {"INIT", "init", nullptr}, {"KEY_DOWN", "keyDown", "KeyboardEvent"},
        {"KEY_FOCUS_CHANGE", "keyFocusChange", "FocusEvent"}, {"KEY_UP", "keyUp", "KeyboardEvent"},
        {"LINK", "link", "TextEvent"}, {"MENU_ITEM_SELECT", "menuItemSelect", "ContextMenuEvent"},
        {"MENU_SELECT", "menuSelect", "ContextMenuEvent"}, {"MOUSE_DOWN", "mouseDown", "MouseEvent"},
        {"MOUSE_FOCUS_CHANGE", "mouseFocusChange", "FocusEvent"}, {"MOUSE_LEAVE", "mouseLeave", "MouseEvent"},
        {"MOUSE_MOVE", "mouseMove", "MouseEvent"}, {"MOUSE_OUT", "mouseOut", "MouseEvent"},
        {"MOUSE_OVER", "mouseOver", "MouseEvent"}, {"MOUSE_UP", "mouseUp", "MouseEvent"},
        {"MOUSE_WHEEL", "mouseWheel", "MouseEvent"}, {"NET_STATUS", "netStatus", "NetStatusEvent"},
        {"OPEN", "open", nullptr}, {"PROGRESS", "progress", "ProgressEvent"}, {"REMOVED", "removed", nullptr},
        {"REMOVED_FROM_STAGE", "removedFromStage", nullptr}, {"RENDER", "render", nullptr},
        {"RESIZE", "resize", nullptr}, {"ROLL_OUT", "rollOut", "MouseEvent"}, {"ROLL_OVER", "rollOver", "MouseEvent"},
        {"SCROLL", "scroll", nullptr}, {"SECURITY_ERROR", "securityError", "SecurityErrorEvent"},
        {"SELECT", "select", nullptr}, {"STATUS", "status", "StatusEvent"},
        {"SOCKET_DATA", "socketData", "ProgressEvent"}, {"SOUND_COMPLETE", "soundComplete", nullptr},
        {"SYNC", "sync", "SyncEvent"}, {"TAB_CHILDREN_CHANGE", "tabChildrenChange", nullptr},
        {"TAB_ENABLED_CHANGE", "tabEnabledChange", nullptr}, {"TAB_INDEX_CHANGE", "tabIndexChange", nullptr},
        {"TEXT_INPUT", "textInput", "TextEvent"}, {"TIMER", "timer", "TimerEvent"},
        {"TIMER_COMPLETE", "timerComplete", "TimerEvent"}, {"UNLOAD", "unload", nullptr},
        {"UPLOAD_COMPLETE_DATA", "uploadCompleteData", "DataEvent"},
    };
    // Stops the build when a row is lost or added without the count being changed too.
    static_assert(sizeof rows / sizeof rows[0] == 62);
    for (const Row& row : rows) {
        CEvent* event = CreateEventOfClass(row.owner != nullptr ? row.owner : "Event", "t");
        // The counted reference lets ReleaseReference give the event back at the end of each
        // round.
        AddReference(event);
        EXPECT_STREQ(FindEventConstant(row.name, event), row.value) << row.name;
        ReleaseReference(event);
    }
    // The 17 prototypes, "Event" first, each listing "Object" and its own class name only.
    const char* classes[] = {"Event", "AsyncErrorEvent", "ContextMenuEvent", "DataEvent", "FocusEvent",
                             "FullScreenEvent", "HTTPStatusEvent", "IOErrorEvent", "IMEEvent", "KeyboardEvent",
                             "MouseEvent", "NetStatusEvent", "ProgressEvent", "SecurityErrorEvent", "SyncEvent",
                             "TextEvent", "TimerEvent"};
    for (const char* name : classes) {
        CUnit* prototype = FindPrototypeByName(name);
        // Ends the test here, because the lines below use the pointer.
        ASSERT_NE(prototype, nullptr) << name;
        // The prototypes share one type id, so the class of an event has to be told by its name
        // and not by its type.
        EXPECT_EQ(prototype->GetTypeId(), kTypeEvent);
        EXPECT_TRUE(prototype->IsEvent());
        auto* event = static_cast<CEvent*>(prototype);
        EXPECT_EQ(event->ClassNames().Count(), 2) << name;
        EXPECT_EQ(event->PropertyCount(), 0) << name;
    }
}

TEST(ListenerQueue, ResettingAScriptDropsOnlyItsCalls) {
    HeldProgram first;
    HeldProgram second;
    // Two listeners and two dispatches, so each run puts exactly two calls into the queue.
    const char* program =
        "function f(e) { this.log = this.log + e.type }\nthis.o = new Object()\n"
        "o.addEventListener(\"1\", f)\no.addEventListener(\"2\", f)\n"
        "o.dispatchEvent(new Event(\"1\"))\no.dispatchEvent(new Event(\"2\"))\n";
    // The counts below are exact, so the queue has to start empty.
    ClearQueuedListenerCalls();
    EXPECT_EQ(first.Run(program), "");
    EXPECT_EQ(second.Run(program), "");
    EXPECT_EQ(first.Run(program), "");
    // Three runs with two calls each, 3 * 2 = 6.
    EXPECT_EQ(QueuedListenerCallCount(), 6);
    // Running the first script again reset it: its calls from the first run went.
    first.script()->Reset();
    // The reset takes out the four calls from both runs of the first script; the two of the second
    // script stay.
    EXPECT_EQ(QueuedListenerCallCount(), 2);
    HeldProgram::RunQueue();
    EXPECT_EQ(first.Log(), "");
    // The second script's calls keep their order although calls around them were removed from the
    // same queue.
    EXPECT_EQ(second.Log(), "12");
}

// The script engine's call hook, replaced for a test: a call of the listener `fails` yields nothing.
CUnit* g_failing = nullptr;
// One entry per call, made of the listener's text, a colon and the event's type, in the order of
// the calls.
std::vector<std::string> g_called;
// What a call does besides being recorded, when a test sets it.
void (*g_alsoDoes)(CUnit* function, CUnit* event) = nullptr;
// Takes the place of the engine's call function. It records the call before the extra action runs,
// so whatever that action sets off is listed after the call that caused it.
CUnit* RecordingCall(CUnit* function, CCollectionUnit* arguments, CScriptContext*) {
    // A listener gets exactly one argument, the event, and the next line reads it without a
    // further check.
    EXPECT_EQ(arguments->Count(), 1);
    g_called.push_back(function->AsText(nullptr) + std::string(":") + arguments->At(0)->GetProperty("type", nullptr)->AsText(nullptr));
    if (g_alsoDoes != nullptr) g_alsoDoes(function, arguments->At(0));
    // Null stands for a failed call. A listener that merely returns nothing yields the null unit,
    // which counts as success.
    return function == g_failing ? nullptr : GetNullUnit();
}
// The listeners whose names start with "a" belong to the script g_scriptA, the others to none.
const int g_scriptA = 0;
// Only the address of g_scriptA matters, as the identity of a script; its value is not read. The
// first letter of the listener's text decides, so tests choose the script by the name they give.
const void* ScriptByName(CUnit* function) { return function->AsText(nullptr)[0] == 'a' ? &g_scriptA : nullptr; }

class QueueWithHooks : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngine();
        // Has to come before SetListenerCallHooks, because it installs the engine's own hooks and
        // would overwrite those of the test.
        InitScriptRuntime();
        // Calls left by other tests go before the test's hooks are in place, and the counts in
        // these tests start at 0.
        ClearQueuedListenerCalls();
        ListenerCallHooks hooks;
        hooks.callFunction = &RecordingCall;
        hooks.functionScript = &ScriptByName;
        SetListenerCallHooks(hooks);
        g_called.clear();
        g_alsoDoes = nullptr;
    }
    void TearDown() override {
        g_alsoDoes = nullptr;
        // Emptied before the engine's hooks return: the listeners here are plain strings and must
        // not reach the function that calls real script functions.
        ClearQueuedListenerCalls();
        InitScriptRuntime();  // the engine's own hooks again
    }
    // A unit that stands for a listener function: its text is its name.
    static CUnit* Listener(const char* name) {
        // A string unit is enough, since both test hooks use nothing but the listener's text. The
        // one reference counted here belongs to the test, which has to release it.
        CStringUnit* unit = NewStringUnit(name);
        AddReference(unit);
        return unit;
    }
};

TEST_F(QueueWithHooks, AFailingCallIsReportedAndDoesNotBlockTheNext) {
    CUnit* good = Listener("good");
    g_failing = Listener("bad");
    CEvent* one = CreateEventByType("one");
    CEvent* two = CreateEventByType("two");
    // The test counts no reference on the events and releases none; from here on they belong to
    // the queue's side.
    QueueListenerCall(g_failing, one);
    QueueListenerCall(good, two);
    ErrorSink sink;
    CScriptContext ctx;
    // One failed call makes the whole run return false, but the calls after it are still made.
    EXPECT_FALSE(RunQueuedListenerCalls(&ctx));
    EXPECT_EQ(g_called, (std::vector<std::string>{"bad:one", "good:two"}));
    // One report for the one call that yielded null.
    EXPECT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(QueuedListenerCallCount(), 0);
    g_called.clear();
    // The failed call is not tried again: the second run finds nothing to do, which counts as
    // success.
    EXPECT_TRUE(RunQueuedListenerCalls(&ctx));
    EXPECT_TRUE(g_called.empty());
    ReleaseReference(good);
    ReleaseReference(g_failing);
    // Cleared after the release, so no later test compares its listeners with a pointer that is no
    // longer held.
    g_failing = nullptr;
}

TEST_F(QueueWithHooks, CallsQueuedDuringARunWaitForTheNextRun) {
    CUnit* again = Listener("again");
    CEvent* first = CreateEventByType("first");
    QueueListenerCall(again, first);
    // The listener dispatches once more while the run is under way.
    g_alsoDoes = [](CUnit* function, CUnit*) {
        // The action switches itself off first. Otherwise the second event would queue a third
        // one, and so on with each run.
        g_alsoDoes = nullptr;
        QueueListenerCall(function, CreateEventByType("second"));
    };
    CScriptContext ctx;
    EXPECT_TRUE(RunQueuedListenerCalls(&ctx));
    // A run makes only the calls that were queued when it began. If it also took those added
    // meanwhile, a listener that dispatches each time would keep the run from ending.
    EXPECT_EQ(g_called, (std::vector<std::string>{"again:first"}));
    EXPECT_EQ(QueuedListenerCallCount(), 1);
    EXPECT_TRUE(RunQueuedListenerCalls(&ctx));
    EXPECT_EQ(g_called, (std::vector<std::string>{"again:first", "again:second"}));
    EXPECT_EQ(QueuedListenerCallCount(), 0);
    ReleaseReference(again);
}

TEST_F(QueueWithHooks, AListenerThatResetsAScriptEndsItsCallsWithinTheRun) {
    // a1 and a2 belong to one script; the listener "reset" resets that script when it runs.
    CUnit* reset = Listener("reset");
    CUnit* a1 = Listener("a1");
    CUnit* a2 = Listener("a2");
    CUnit* other = Listener("other");
    // Taken before anything is queued, so that equality at the end proves that made and dropped
    // calls alike gave back their references.
    const int32_t countOfA1 = a1->refCount;
    // The first a1 call stands before the reset and the second after it, with a listener of no
    // script in between, so the test separates made, dropped and untouched calls.
    QueueListenerCall(a1, CreateEventByType("1"));
    QueueListenerCall(reset, CreateEventByType("2"));
    QueueListenerCall(a1, CreateEventByType("3"));
    QueueListenerCall(other, CreateEventByType("4"));
    QueueListenerCall(a2, CreateEventByType("5"));
    g_alsoDoes = [](CUnit* function, CUnit*) {
        // Compares the text and not the pointer, because a lambda without captures cannot see the
        // local variables of the test.
        if (std::string(function->AsText(nullptr)) == "reset") RemoveQueuedCallsOfScript(&g_scriptA);
    };
    CScriptContext ctx;
    // Dropped calls are not failures, so the run still reports success.
    EXPECT_TRUE(RunQueuedListenerCalls(&ctx));
    // The events 3 and 5 are missing although the run was already under way when the script was
    // reset; event 4 goes to a listener of no script and is kept.
    EXPECT_EQ(g_called, (std::vector<std::string>{"a1:1", "reset:2", "other:4"}));
    EXPECT_EQ(QueuedListenerCallCount(), 0);
    // The dropped calls let go of their listeners.
    EXPECT_EQ(a1->refCount, countOfA1);
    for (CUnit* listener : {reset, a1, a2, other}) ReleaseReference(listener);
}

TEST_F(QueueWithHooks, ThreadsAppendWhileTheMainThreadDrains) {
    constexpr int kThreads = 8;
    constexpr int kCalls = 10000;
    // Each thread's events, made and counted on the main thread; the queue takes the references over.
    std::vector<std::vector<CEvent*>> events(kThreads);
    CUnit* listener = Listener("l");
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kCalls; ++i) {
            // The type holds the thread and the running number, such as "3.17", so the order can
            // be checked afterwards from the recorded texts alone.
            CEvent* event = CreateEventByType((std::to_string(t) + "." + std::to_string(i)).c_str());
            // Each queued call takes over one reference to its event and one to the listener. Both
            // are counted here in advance, so the threads have no need to change a count.
            AddReference(event);
            AddReference(listener);
            events[t].push_back(event);
        }
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run; events
    // and finished are shared by reference.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&events, &finished, listener, t] {
            // The variant for references that are already counted: the thread only hands the
            // pointers over, and the event must not be used here afterwards.
            for (CEvent* event : events[t]) QueueCountedListenerCall(listener, event);
            // Counted only after the last append, which the end condition of the draining loop
            // relies on.
            finished.fetch_add(1);
        });
    // Room for all 80000 entries at once, so the list does not have to grow while the queue is
    // being drained.
    g_called.reserve(kThreads * kCalls);
    // The loop below asks for finished threads first and for the queue's length second. Once all
    // threads have finished nothing can be added, so an empty queue is then final. Asked the other
    // way round, a thread could append its last call and finish between the two checks, and that
    // call would be left behind.
    CScriptContext ctx;
    while (finished.load() < kThreads || QueuedListenerCallCount() > 0) RunQueuedListenerCalls(&ctx);
    // Must happen before the vector goes out of scope, since destroying a thread that can still be
    // joined ends the process. The threads also refer to local variables of this test.
    for (std::thread& thread : threads) thread.join();
    // Neither lost nor doubled calls; without the full number the order check below would mean
    // little.
    ASSERT_EQ(g_called.size(), static_cast<size_t>(kThreads * kCalls));
    // Holds for each thread the number its next call must have. The threads may mix in any way,
    // but the calls of one thread have to stay in order.
    std::vector<int> next(kThreads, 0);
    for (const std::string& call : g_called) {
        size_t colon = call.find(':');
        size_t dot = call.find('.');
        // For "l:3.17" the colon is at 1 and the dot at 3, so the part between them gives t = 3
        // and the part after the dot gives i = 17.
        int t = std::stoi(call.substr(colon + 1, dot - colon - 1));
        int i = std::stoi(call.substr(dot + 1));
        EXPECT_EQ(i, next[t]) << "thread " << t;
        // Goes on from the number found, so one call out of place does not make all later ones of
        // that thread fail.
        next[t] = i + 1;
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kCalls);
    // Gives back the test's own reference; those counted for the calls went over to the queue.
    ReleaseReference(listener);
}

}  // namespace
