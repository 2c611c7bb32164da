// Stage, Capabilities, ExternalInterface and Mouse (values/runtime/stage.cpp) with a stand-in project.
#include "values/runtime/stage.h"

#include <string>

#include "core/drawing.h"
#include "platform/clipboard.h"
#include "script/script_test_support.h"
#include "script/variables.h"
#include "support/xvfb.h"
#include "values/runtime/project_services.h"

using namespace script_test;

namespace {

// What the stage reads of a project: its size, frame rate and cursor flag, kept as a project would keep
// them (rates outside 0.01..100 are ignored).
class FakeProject : public CObject {
public:
    // These defaults are the values the stage steps expect to read back: 550, 400 and 20.
    double width = 550;
    double height = 400;
    double frameRate = 20;
    bool cursorHidden = false;

    // The static is built on the first call, so every instance returns the same class object.
    const CUnitClass& Class() const override {
        static const CUnitClass kClass = {240, "Project", nullptr, nullptr, nullptr, "Object", 0, 0,
                                          kCapObject | kCapDataValue | kCapProject, kDefaultDisplayColor,
                                          nullptr, nullptr};
        return kClass;
    }

    // The cast is unchecked: the services below may only be handed a FakeProject.
    static FakeProject* Of(CObject* project) { return static_cast<FakeProject*>(project); }
    static void Install() {
        // The braces clear the whole table first, so services not assigned below are not left with
        // garbage. The lambdas capture nothing and work on the project passed to them, so one
        // table serves every FakeProject.
        CProjectServices services{};
        services.boundsWidth = [](CObject* p) { return Of(p)->width; };
        services.boundsHeight = [](CObject* p) { return Of(p)->height; };
        services.getFrameRate = [](CObject* p) { return Of(p)->frameRate; };
        services.setFrameRate = [](CObject* p, double rate) {
            // Both limits are accepted. A NaN fails both comparisons and leaves the rate as it
            // was.
            if (rate >= 0.01 && rate <= 100) Of(p)->frameRate = rate;
        };
        services.setCursorHidden = [](CObject* p, bool hidden) { Of(p)->cursorHidden = hidden; };
        SetProjectServices(services);
    }
};

class WithFakeProject : public ::testing::Test {
protected:
    // The services go in before any script can run, and the fixture takes its own reference so
    // that the project outlives the runner.
    void SetUp() override {
        FakeProject::Install();
        project = new FakeProject;
        AddReference(project);
        runner = std::make_unique<ScriptRunner>();
        // FakeProject is not a CProject; the cast only carries the pointer through the context.
        // Code that reads CProject members through it, instead of going through the services,
        // would read the wrong memory.
        runner->ctx().project = reinterpret_cast<CProject*>(project);
    }
    // The order matters: the runner goes first because its context still points at the project,
    // then the variables kept for the project, and the fixture's reference last.
    void TearDown() override {
        runner.reset();
        ReleaseProjectVariables(project);
        ReleaseReference(project);
    }
    FakeProject* project = nullptr;
    std::unique_ptr<ScriptRunner> runner;
};

// width and stageWidth read the same project value, as do height and stageHeight. Assigning 500
// still yields 500 as the value of the expression, but the project refuses it, so the next read
// gives 20; 30 is in range and is kept.
TEST_F(WithFakeProject, StageReadsAndSetsTheProject) {
    RunSteps(*runner, {
        {"var s = new Stage()", "", ""},
        {"s.stageWidth", "550", ""},
        {"s.width", "550", ""},
        {"s.stageHeight", "400", ""},
        {"s.height", "400", ""},
        {"s.frameRate", "20", ""},
        {"s.frameRate = 500", "500", ""},
        {"s.frameRate", "20", ""},
        {"s.frameRate = 30", "30", ""},
        {"s.frameRate", "30", ""},
        {"s.quality + \" \" + s.displayState + \" \" + s.scaleMode + \" \" + s.align + \" \" + s.showMenu",
         "autohigh normal showAll C true", ""},
        {"s.align = \"TL\"", "TL", ""},
        {"s.align", "TL", ""},
    });
    // Read from the project itself, to show that the rate did not merely stay on the Stage object.
    EXPECT_EQ(project->frameRate, 30);
}

TEST_F(WithFakeProject, MouseSetsTheProjectsCursorFlag) {
    RunSteps(*runner, {{"Mouse.hide()", "null", ""}});
    EXPECT_TRUE(project->cursorHidden);
    RunSteps(*runner, {{"Mouse.show()", "null", ""}});
    EXPECT_FALSE(project->cursorHidden);
    RunSteps(*runner, {{"Mouse.show(1)", "null", "Method 'show ( )' was given 1 parameters when none were expected"}});
}

// With no project in the context, frameRate acts as a plain property: 12 is stored and read back.
// stageWidth has nothing to answer it, so the lookup gives null or undefined and reports an error.
TEST(Stage, WithoutAProjectTheOrdinaryLookupAnswers) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"var s = new Stage()", "", ""},
        {"s.quality", "autohigh", ""},
        {"s.frameRate = 12", "12", ""},
        {"s.frameRate", "12", ""},
    });
    CUnit* stage = CreateObjectByName("Stage", nullptr);
    AddReference(stage);
    // The sink must exist before the lookup, or the error would not be caught by it.
    ErrorSink sink;
    CUnit* missing = stage->GetProperty("stageWidth", nullptr);
    EXPECT_TRUE(missing->IsNullOrUndefined());
    EXPECT_EQ(sink.Last(), "'stageWidth' is not a property of Stage:''");
    ReleaseReference(stage);
}

TEST(Capabilities, TheTableAsBuiltAtStartUp) {
    InitEngine();
    CUnit* caps = FindPrototypeByName("Capabilities");
    // The lookup by name and the accessor must give the same unit. This stops the test on failure,
    // since everything below uses caps.
    ASSERT_EQ(caps, GetCapabilitiesUnit());
    struct Entry {
        const char* name;
        const char* text;
    };
    // A null text marks a value that is only checked for being present; screenResolutionX is
    // compared with the real screen width further down.
    const Entry entries[] = {
        {"avHardwareDisable", "true"},   {"hasAccessibility", "false"}, {"hasAudio", "true"},
        {"hasAudioEncoder", "false"},    {"hasEmbeddedVideo", "false"}, {"hasIME", "false"},
        {"hasMP3", "true"},              {"hasPrinting", "false"},      {"hasScreenBroadcast", "false"},
        {"hasScreenPlayback", "false"},  {"hasStreamingAudio", "true"}, {"hasStreamingVideo", "true"},
        {"hasTLS", "true"},              {"hasVideoEncoder", "false"},  {"isDebugger", "true"},
        {"language", "en"},              {"localFileReadDisable", "true"}, {"manufacturer", "VORP Windows"},
        {"os", nullptr},                 {"pixelAspectRatio", "1"},     {"playerType", "External"},
        {"screenColor", "color"},        {"screenDPI", nullptr},        {"screenResolutionX", nullptr},
        {"screenResolutionY", nullptr},  {"version", "WIN 9,0,0,0"},
        {"serverString",
         "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=t&V=WIN%209%2C0%2C45%2C0&M=VORP%20Windows&"
         "R=1024x768&DP=72&COL=color&AR=1.0&OS=Windows%20Vista&L=en&IME=f&PT=External&AVD=f&LFD=f&WD=f&TLS=t"},
    };
    // Catches an entry dropped or added by accident when the list is edited.
    static_assert(sizeof entries / sizeof entries[0] == 27);
    ErrorSink sink;
    for (const Entry& e : entries) {
        CUnit* value = caps->GetProperty(e.name, nullptr);
        ASSERT_FALSE(value->IsNullOrUndefined()) << e.name;
        if (e.text != nullptr) {
            EXPECT_STREQ(value->AsText(nullptr), e.text) << e.name;
        }
        // The stored unit itself, every time.
        EXPECT_EQ(caps->GetProperty(e.name, nullptr), value) << e.name;
    }
    EXPECT_TRUE(caps->GetProperty("hasMP3", nullptr)->IsBoolean());
    EXPECT_TRUE(caps->GetProperty("language", nullptr)->IsString());
    EXPECT_TRUE(caps->GetProperty("screenDPI", nullptr)->IsInteger());
    EXPECT_EQ(caps->GetProperty("screenResolutionX", nullptr)->AsInteger(nullptr), ScreenWidth());
    // Has to come before the lookup of foo, which puts an error in the sink.
    EXPECT_TRUE(sink.Empty());
    caps->GetProperty("foo", nullptr);
    EXPECT_EQ(sink.Last(), "'foo' is not a property of Capabilities:'Capabilities'");
    // The class is one shared unit: a copy is the unit itself.
    EXPECT_EQ(caps->Clone(58), caps);
}

// available is false, yet call and addCallback return null without an error, even when the
// callback is a number. Cloning gives back the shared unit.
TEST(ExternalInterface, AnswersWithoutEffect) {
    ScriptRunner runner;
    RunSteps(runner, {
        {"ExternalInterface.available", "false", ""},
        {"ExternalInterface.objectID", "", ""},
        {"ExternalInterface.call(\"f\", 1, 2)", "null", ""},
        {"ExternalInterface.addCallback(\"f\", 1)", "null", ""},
    });
    EXPECT_EQ(GetExternalInterfaceUnit()->Clone(1), GetExternalInterfaceUnit());
}

// Inside the display of xvfb-run (see MouseInterop below).
TEST(MouseUnderXvfb, HideTakesThePointerAway) {
    if (!UnderXvfb()) GTEST_SKIP() << "runs inside xvfb-run only";
    ScriptRunner runner;
    ShowPointer();
    EXPECT_TRUE(IsPointerShown());
    RunSteps(runner, {{"Mouse.hide()", "null", ""}});
    EXPECT_FALSE(IsPointerShown());
}

// Brings the skipped test above into an ordinary run by starting this program again under
// xvfb-run. The filter does not match MouseInterop, so the inner run cannot start another.
TEST(MouseInterop, HideUnderXvfb) { EXPECT_EQ(RunSelfUnderXvfb("MouseUnderXvfb.*"), 0); }

}  // namespace
