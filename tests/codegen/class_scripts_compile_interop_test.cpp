// The class code the walk registers, written into classes and compiled by the real compilers: the
// ActionScript 3 of sprites with physics (with and without relative thrust), clones of every mode and
// scroll tiles, and of the movie, by Apache Royale's mxmlc against stub classes of the flash.* API; the
// C# of the same sprites by mcs against a stub Sprite class.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/class_scripts.h"
#include "core/code_string.h"
#include "elements/image.h"
#include "platform/files.h"
#include "script/event_scripts.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "timeline/project.h"
#include "timeline/timeline_support.h"
#include "values/value_units.h"

using timeline_test::Create;
using timeline_test::EnsureSetup;
using timeline_test::Held;
namespace fs = std::filesystem;

namespace {

// Sets a property to a new value held across the call: a property that keeps no unit of its own (the
// geometry, a canvas's size) leaves the value to go back to its pool.
void SetHeld(CObject* o, const char* name, CUnit* value) {
    AddReference(value);
    o->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}
void SetNumber(CObject* o, const char* name, double v) { SetHeld(o, name, NewNumberUnit(v)); }
void SetBool(CObject* o, const char* name, bool v) { SetHeld(o, name, NewBooleanUnit(v)); }
void SetText(CObject* o, const char* name, const char* v) { SetHeld(o, name, NewStringUnit(v)); }

// The class-name callback receives just the element, so the running test's sprite list reaches it
// through this pointer. SetUp points it at the fixture's own vector, and TearDown must clear it
// before that vector goes away.
std::vector<CImage*>* g_classes = nullptr;

// Each sprite's class is "Sprite" followed by its place in the test's list.
const char* ClassNameOf(CObject* element) {
    // The returned pointer refers to this one buffer, so a name holds good until the next call and
    // a caller that wants it longer has to copy it.
    static std::string name;
    name = "Element";
    // The sprite at place 3 gives "Element3", which must match the names the tests give the class
    // files and declarations. An object outside the list, such as the project, keeps the bare
    // "Element".
    for (size_t i = 0; g_classes != nullptr && i < g_classes->size(); ++i)
        if ((*g_classes)[i] == element) name = "Element" + std::to_string(i);
    return name.c_str();
}

// Binary mode keeps the newlines as they are in the text, and a file left by an earlier run is
// replaced.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the text registered for one object under the given selector, whose bits can be combined
// to fetch several parts in one call. The mode should be the one the registry was assembled with.
// A part with no text comes back as an empty string, so callers can append the result without a
// check.
std::string Selected(CEventScripts& registry, CObject* object, int32_t mode, int32_t selector) {
    CCodeString text;
    text.exportMode = mode;
    registry.WriteEventScripts(object, text, selector);
    return text.data != nullptr ? std::string(text.data, static_cast<size_t>(text.length)) : "";
}

// Builds one project whose sprites cover the kinds of class code to be compiled. Each test
// assembles the registry for its own language, cuts the registered texts into class sources and
// hands them to a real compiler. A sprite's place in the list is its class number, so the order of
// the add calls in SetUp decides which class holds which feature.
class ClassScriptsCompileInterop : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSetup();
        SetProgramFolder(VORP_SOURCE_DIR);
        project.reset(Create<CProject>("Movie"));
        SetNumber(project.get(), "frame_rate", 24);
        g_classes = &sprites;
        // The recorder is set for the whole program, not for this project, so it has to be in
        // place before Assemble runs and is replaced again in TearDown.
        CClassScriptRecorder recorder{};
        recorder.className = ClassNameOf;
        SetClassScriptRecorder(recorder);
        // The sprite switch is set before the element joins the project, while the features and
        // physics settings are added by the caller afterwards, all before any test assembles the
        // scripts.
        auto add = [&](double x) {
            CImage* e = Create<CImage>("Image");
            SetBool(e, "enable_sprite", true);
            SetNumber(e, "x", x);
            e->startShowFlag = true;
            project->AddUnit(e, -1, kItemParent);
            sprites.push_back(e);
            return e;
        };
        CImage* physics = add(10);
        SetBool(physics, "enable_physics", true);
        SetNumber(physics, "velocity_x", 12.5);
        SetNumber(physics, "maximum_velocity_x", 40);
        CImage* thrust = add(20);
        SetBool(thrust, "enable_physics", true);
        SetBool(thrust, "relative_acceleration_enable", true);
        SetNumber(thrust, "relative_acceleration_x", 3);
        for (const char* mode : {"", "position", "properties"}) {
            CImage* cloned = add(30);
            SetBool(cloned, "enable_physics", true);
            CObject* feature = cloned->AddFeature("FeatureClones");
            // The mode is written only when the loop's text is not empty; otherwise the feature
            // keeps the mode it was created with. These three sprites take places 2 to 4.
            if (feature != nullptr && mode[0] != 0) SetText(feature, "mode", mode);
        }
        CImage* tiled = add(40);
        SetNumber(tiled, "alpha", 0.5);
        SetBool(tiled, "tile_enable_x", true);
        tiled->AddFeature("FeatureScrollTiles");
        CImage* simple = add(50);
        SetBool(simple, "simple_sprite", true);
    }
    // Leaves a recorder that names nothing, so later tests in the same executable do not reach
    // this fixture's sprites through the callback.
    void TearDown() override {
        CClassScriptRecorder plain{};
        plain.className = [](CObject*) { return ""; };
        SetClassScriptRecorder(plain);
        g_classes = nullptr;
        SetProgramFolder(nullptr);
    }

    // Rebuilds the registry from nothing for one export mode. The old one is deleted, so a
    // reference to it must be fetched after this call. The owner links are set before the walk.
    void Assemble(int32_t mode) {
        delete project->eventScripts;
        project->eventScripts = nullptr;
        project->SetOwners(nullptr, nullptr, nullptr, nullptr);
        AssembleClassScripts(project.get(), mode, 0, nullptr);
    }

    Held<CProject> project;
    // Bare pointers in the order of creation; the list releases nothing.
    std::vector<CImage*> sprites;
};

std::string RoyaleMxmlc() {
    const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
    return InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin) + "/node_modules/" + bin +
           "/mxmlc";
}

// Declares just enough of the API for the generated code to compile. The bodies are placeholders,
// since the movie is built but never played.
const char* const kSpriteStub =
    "package flash.display {\n"
    "public dynamic class Sprite {\n"
    "public var x:Number; public var y:Number; public var rotation:Number; public var scaleX:Number;\n"
    "public var scaleY:Number; public var alpha:Number; public var visible:Boolean; public var name:String;\n"
    "public var parent:*; public var stage:*;\n"
    "public function addChildAt (c:*, i:int):* { return c; }\n"
    "public function getChildIndex (c:*):int { return 0; }\n"
    "public function removeChild (c:*):* { return c; }\n"
    "public function addEventListener (type:String, f:Function):void {}\n"
    "}\n}\n";
const char* const kEventStub = "package flash.events {\npublic class Event {\npublic var type:String;\n}\n}\n";

}  // namespace

TEST_F(ClassScriptsCompileInterop, ActionScript3ClassesCompileWithMxmlc) {
    ErrorSink sink;
    const int32_t mode = kExportFlash9Source;
    Assemble(mode);
    // Fetched after Assemble, which replaces the registry.
    CEventScripts& registry = *project->eventScripts;
    fs::path dir = fs::path(TestTempDir()) / "class_scripts_as3";
    fs::path stubs = dir / "stubs";
    Write(stubs / "flash" / "display" / "Sprite.as", kSpriteStub);
    Write(stubs / "flash" / "events" / "Event.as", kEventStub);
    std::vector<std::string> files;
    // Writes one public class to its own file, named after the class as ActionScript 3 requires,
    // and returns the source so the test can search it and print it on failure.
    auto writeClass = [&](CObject* object, const std::string& name, const std::string& extra) {
        std::string text = "package {\nimport flash.display.Sprite;\nimport flash.events.Event;\n";
        text += "public class " + name + " extends Sprite {\n" + extra;
        text += Selected(registry, object, mode, kEventMemberVariables);
        text += Selected(registry, object, mode, kEventMemberFunctions);
        text += "public function " + name + " () {\n";
        text += Selected(registry, object, mode, kEventConstructorFirst | kEventConstructorSecond);
        // Asked for separately, so this part follows the first two in the constructor.
        text += Selected(registry, object, mode, kEventConstructorThird);
        text += "}\n}\n}\n";
        Write(dir / "src" / (name + ".as"), text);
        files.push_back((dir / "src" / (name + ".as")).string());
        return text;
    };
    std::string all;
    for (size_t i = 0; i < sprites.size(); ++i) all += writeClass(sprites[i], "Element" + std::to_string(i), "");
    // Main has to be written last: the compiler is given files.back() as its target, and the loop
    // of -includes stops one short of it. With seven sprites it names Element0 to Element6.
    all += writeClass(project.get(), "Main", "public var _elements:Array = new Array;\npublic var poll_objects:Array = new Array;\n");
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    // The texts the walk is known by.
    EXPECT_NE(all.find("public function clone():*"), std::string::npos);
    EXPECT_NE(all.find("_c.velocity_x = velocity_x;"), std::string::npos) << all;
    EXPECT_NE(all.find("for (var _p:* in this){"), std::string::npos);
    EXPECT_NE(all.find("public function restart():void"), std::string::npos);

    std::string sources;
    for (const std::string& f : files) sources += " " + ShellQuote(f);
    std::string output;
    std::string command = "sh " + ShellQuote(RoyaleMxmlc());
    // The plain "=" starts the source path with the stubs and "+=" appends the generated classes
    // to it.
    command += " -targets=SWF -strict=false -compress=false -source-path=" + ShellQuote(stubs.string()) +
               " -source-path+=" + ShellQuote((dir / "src").string());
    command += " -output=" + ShellQuote((dir / "Main.swf").string());
    // Every class is compiled, not only those Main refers to.
    for (size_t i = 0; i + 1 < files.size(); ++i) command += " -includes=Element" + std::to_string(i);
    int status = RunCommand(command + " " + ShellQuote(files.back()) + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << "\n---\n" << all;
    EXPECT_TRUE(fs::exists(dir / "Main.swf")) << output;
    // A zero status alone is not enough: the captured output, which includes the error stream,
    // must not mention an error either.
    EXPECT_EQ(output.find("Error"), std::string::npos) << output << "\n---\n" << all;
}

TEST_F(ClassScriptsCompileInterop, CSharpClassesCompileWithMcs) {
    ErrorSink sink;
    const int32_t mode = kExportCSharp;
    Assemble(mode);
    CEventScripts& registry = *project->eventScripts;
    std::string text =
        "using System;\npublic class Sprite {\npublic float x, y, rotation, scaleX = 1, scaleY = 1, alpha = 1;\n"
        "public bool visible = true;\npublic string name;\n}\n";
    for (size_t i = 0; i < sprites.size(); ++i) {
        std::string name = "Element" + std::to_string(i);
        text += "public class " + name + " : Sprite {\n";
        text += Selected(registry, sprites[i], mode, kEventMemberVariables);
        text += Selected(registry, sprites[i], mode, kEventMemberFunctions);
        // The handler's text is a list of statements, so the test supplies the method around it.
        text += "public void OnEnterFrame () {\n" + Selected(registry, sprites[i], mode, kEventEnterFrameHandler) + "}\n";
        text += "public " + name + " () {\n" + Selected(registry, sprites[i], mode, kEventConstructorFirst) + "}\n}\n";
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    // The 12.5 given to the first sprite in SetUp must arrive as a float literal; without the
    // suffix C# would read a double and refuse the assignment.
    EXPECT_NE(text.find("public float velocity_x = 12.5f;"), std::string::npos) << text;
    EXPECT_EQ(text.find("(float)0"), std::string::npos);
    fs::path dir = fs::path(TestTempDir()) / "class_scripts_cs";
    Write(dir / "Elements.cs", text);
    std::string output;
    // Built as a library because no class has an entry point; warnings do not fail the build.
    int status = RunCommand("mcs -target:library -warnaserror- " + ShellQuote("-out:" + (dir / "Elements.dll").string()) +
                                " " + ShellQuote((dir / "Elements.cs").string()) + " 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output << "\n---\n" << text;
}
