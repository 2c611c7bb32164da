// The ActionScript 3 of the event-script registry, compiled by Apache Royale's mxmlc inside a class
// against stub classes of the flash.* API: the member and listener functions in the class body (the
// element's and the stage's listeners of one event apart), the Array methods and the listener
// registrations in its constructor, and the release-outside listener a press adds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/code_string.h"
#include "object/object.h"
#include "script/as3_catalogue.h"
#include "script/event_scripts.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The returned path is the mxmlc script inside the folder that the npm installation reports, so
// the compiler's version is the one pinned here.
std::string RoyaleMxmlc() {
    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    return InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin) + "/node_modules/" + bin +
           "/mxmlc";
}

}  // namespace

// The registry's output is assembled into one Main class, checked for the expected function names
// and then given to a real compiler, which catches syntax that a text comparison would let
// through.
TEST(EventScriptsInterop, HandlersAndArrayMethodsCompileInsideAClass) {
    CObject* element = new CObject(1);
    AddReference(element);
    std::string main;
    {
        // The registry lives in this inner block so that it lets go of the element before the test
        // drops its own reference. The finished source outlives it in main.
        CEventScripts registry(nullptr);
        const int32_t mode = kExportFlash9Source;
        registry.AddEventScript(element, nullptr, kEventMemberFunctions, mode,
                                "public function helper ():int { return 1; }\n", nullptr, 0);
        registry.AddEventScript(element, nullptr, kEventConstructorThird, mode, "x = 0;\n", nullptr, 0);
        // Two snippets for one event have to end up in a single onEnterFrame function, since two
        // functions of the same name would not compile in one class.
        registry.AddEventScript(element, nullptr, kEventEnterFrameHandler, mode, "x = x + helper ();", nullptr, 0);
        registry.AddEventScript(element, nullptr, kEventEnterFrameHandler, mode, "visible = x < 100;", nullptr, 0);
        registry.AddEventScript(element, nullptr, kEventMouseHandlers, mode, "visible = false;", "mouseDown", 0);
        // The stage's listeners of the same events are functions of their own.
        registry.AddEventScript(element, nullptr, kEventMouseHandlers, mode, "visible = true;", "mouseDown",
                                kScriptStageListener);
        registry.AddEventScript(element, nullptr, kEventKeyHandlers, mode, "x = _e.keyCode;", "keyDown", 0);
        registry.AddEventScript(element, nullptr, kEventKeyHandlers, mode, "y = _e.keyCode;", "keyDown",
                                kScriptStageListener);
        registry.AddEventScript(element, nullptr, kEventOtherHandlers, mode, "x = 1;", "change", 0);
        // A release outside: the stage listener added at the press, which removes itself.
        const int32_t outside = kScriptStageListener | kScriptReleaseOutside;
        // This snippet becomes the body of onStageReleaseOutside. Nothing registers it at
        // construction: the mouseDown code below adds it when a press happens.
        registry.AddEventScript(element, nullptr, kEventMouseHandlers, mode, "x = 2;", "releaseOutside", outside);
        // As3ListenerName gets the same name and flags as the registration above, so the listener
        // added here and the function written into the class carry the same name.
        registry.AddEventScript(element, nullptr, kEventMouseHandlers, mode,
                                "this.stage.addEventListener (\"mouseUp\", " + As3ListenerName("releaseOutside", outside) + ");",
                                "mouseDown", 0);
        // Asking for each Array method marks it as used, and WriteArrayMethodPrototypes writes
        // only the methods marked in the registry's lists. Skipping this loop would leave them
        // uncompiled.
        for (const CAs3ArrayMethod& method : As3ArrayMethods())
            CheckAs3ClassAvailable(registry, mode, method.name, nullptr);
        CCodeString members;
        // The export mode has to be set on the text before anything is written to it, because the
        // writer chooses the form of handlers and registrations by it.
        members.exportMode = mode;
        registry.WriteEventScripts(element, members, kEventMemberFunctions);
        CCodeString constructor;
        constructor.exportMode = mode;
        CString prototypes;
        WriteArrayMethodPrototypes(registry.Lists(), prototypes);
        // The prototypes go in first, so the Array methods exist before the constructor's own
        // statements run.
        constructor += prototypes.data;
        registry.WriteEventScripts(element, constructor, kEventConstructorThird);
        // The class frame is written by hand. Its imports cover the event types that appear in the
        // listener signatures.
        main = "package {\nimport flash.display.Sprite;\nimport flash.events.Event;\nimport flash.events.MouseEvent;\n"
               "import flash.events.KeyboardEvent;\npublic class Main extends Sprite {\n";
        main += members.data;
        main += "public function Main () {\n";
        main += constructor.data;
        main += "}\n}\n}\n";
    }
    ReleaseReference(element);
    // The names are checked before compiling, so a missing or merged listener is reported by name
    // and not only as a compiler message.
    for (const char* function : {"public function onMouseDown", "public function onStageMouseDown",
                                 "public function onKeyDown", "public function onStageKeyDown",
                                 "public function onStageReleaseOutside"})
        EXPECT_NE(main.find(function), std::string::npos) << function << "\n---\n" << main;

    fs::path dir = fs::path(TestTempDir()) / "event_scripts_interop";
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the compiler reads it.
    std::ofstream(dir / "Main.as", std::ios::binary) << main;
    fs::path stubs = fs::path(VORP_FIXTURES_DIR) / "event_scripts" / "stubs";
    fs::path swf = dir / "Main.swf";
    std::string output;
    // The stub folder is on the source path to supply the flash.* classes. Error output is joined
    // to normal output so that a failure message shows both.
    int status = RunCommand("sh " + ShellQuote(RoyaleMxmlc()) + " -targets=SWF -strict=false -compress=false -source-path=" +
                                ShellQuote(stubs.string()) + " -output=" + ShellQuote(swf.string()) + " " +
                                ShellQuote((dir / "Main.as").string()) + " 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output << "\n---\n" << main;
    EXPECT_TRUE(fs::exists(swf)) << output << "\n---\n" << main;
    // The text is searched as well as the exit status, so a reported error fails the test even
    // when a file was produced.
    EXPECT_EQ(output.find("Error"), std::string::npos) << output << "\n---\n" << main;
}
