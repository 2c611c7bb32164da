// The Flash 9 output judged by outside programs: Royale's mxmlc compiles the ActionScript 3 source of
// a project through compileSourceCode (swfdump reads the stage size, background and frame rate the
// command line gave it) and fails on a syntax error with its own message in the results window;
// swfdump disassembles the SWF 9 export's ABC block and Ruffle plays the file without an error.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_support.h"
#include "export/swf9_export.h"
#include "export/swf9_settings.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "orvo_core_error/orvo_core_error.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/color_value.h"
#include "values/value_units.h"

namespace {

using export_test::RoyaleTool;

std::string CompilerOptions() { return export_test::RoyaleCompilerOptions(); }

void SetText(CObject* o, const char* name, const std::string& text) {
    CUnit* unit = NewStringUnit(text.c_str());
    AddReference(unit);
    o->SetProperty(name, unit, 0, nullptr);
    ReleaseReference(unit);
}

// A results window that keeps what is appended to it.
class CapturedResults : public ErrorOutputHost {
public:
    std::string text;
    CapturedResults() : saved_(GetErrorOutputHost()) { SetErrorOutputHost(this); }
    ~CapturedResults() override { SetErrorOutputHost(saved_); }
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* t) override { text += t; }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }

private:
    ErrorOutputHost* saved_;
};

TEST(Swf9CompileInterop, CompileSourceCodeWithMxmlcAndItsSyntaxErrors) {
    std::string mxmlc = RoyaleTool("mxmlc");
    std::string swfdump = RoyaleTool("swfdump");
    std::string dir = TestTempDir() + "/as3_compile";
    RunCommand("mkdir -p " + ShellQuote(dir));
    CMovie* movie = export_test::NewMovie(dir + "/whatever.swf", 320, 240);
    movie->SetName("compiled movie", 0);
    export_test::AddPainting(movie, "sun", 60, 50, 200, 150);
    movie->SetPropertyUnit("background_color", NewColorUnit(0x12, 0x34, 0x56, 255), 0, nullptr);
    movie->SetPropertyUnit("frame_rate", NewNumberUnit(15), 0, nullptr);
    SetText(movie, "export_extension", "as");
    SetText(movie, "compiler_as", mxmlc);
    SetText(movie, "compiler_options_as",
            CompilerOptions());
    {
        ErrorSink sink;
        CapturedResults results;
        CScriptContext ctx;
        CMethodCall call(&ctx);
        CUnit* result = DispatchMethod(movie, "compileSourceCode", call);
        ASSERT_NE(result, nullptr) << results.text;
        AddReference(result);
        EXPECT_TRUE(result->AsBoolean(nullptr)) << results.text << GetFile(dir + "/CompiledMovie.as");
        ReleaseReference(result);
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        EXPECT_NE(results.text.find("compiling ..."), std::string::npos);
    }
    // The source is named after its class, and the SWF goes beside it.
    std::string swf = dir + "/CompiledMovie.swf";
    std::string dump;
    ASSERT_EQ(RunCommand("sh " + ShellQuote(swfdump) + " " + ShellQuote(swf), &dump), 0) << dump;
    for (const char* part : {"6400", "4800", "#123456", "rate=\"15", "DoABC", "SymbolClass"})
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump.substr(0, 2000);

    // A syntax error in the source: false, and mxmlc's own report in the results window.
    std::string source = GetFile(dir + "/CompiledMovie.as");
    PutFile(dir + "/CompiledMovie.as", source + "\nfunction broken( {\n");
    std::remove(swf.c_str());
    {
        ErrorSink sink;
        CapturedResults results;
        EXPECT_FALSE(CompileActionScript(movie));
        EXPECT_NE(results.text.find("rror"), std::string::npos) << results.text;
        EXPECT_NE(results.text.find("CompiledMovie.as"), std::string::npos) << results.text;
    }
    export_test::Release(movie);
}

TEST(Swf9CompileInterop, ExportedFileDisassemblesAndPlays) {
    std::string path = TestTempDir() + "/played9.swf";
    CMovie* movie = export_test::NewMovie(path, 320, 240);
    movie->SetName("played", 0);
    export_test::AddPainting(movie, "sun", 60, 50, 200, 150);
    movie->SetPropertyUnit("swf_version", NewNumberUnit(9), 0, nullptr);
    {
        ErrorSink sink;
        ASSERT_TRUE(ExportSwf9(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    std::string dump;
    ASSERT_EQ(RunCommand("sh " + ShellQuote(RoyaleTool("swfdump")) + " -abc " + ShellQuote(path), &dump), 0) << dump;
    for (const char* part : {"class Played extends flash.display::Sprite", "class Csun extends flash.display::Sprite", "addChild",
                         "constructsuper", "onEnterFrame", "SymbolClass"})
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;

    // The same movie as ActionScript 3 source, compiled by mxmlc: its frame player runs in Ruffle too.
    std::string source = TestTempDir() + "/Played.as";
    movie = export_test::NewMovie(source, 320, 240);
    movie->SetName("played", 0);
    export_test::AddPainting(movie, "sun", 60, 50, 200, 150);
    SetText(movie, "compiler_as", RoyaleTool("mxmlc"));
    SetText(movie, "compiler_options_as",
            CompilerOptions());
    {
        ErrorSink sink;
        CapturedResults results;
        ASSERT_TRUE(WriteActionScriptFile(movie));
        ASSERT_TRUE(CompileActionScript(movie)) << results.text;
    }
    export_test::Release(movie);
    std::string compiled = TestTempDir() + "/Played.swf";

    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string job = TestTempDir() + "/played9_job.json";
    PutFile(job, "{\"samePage\": true, \"movies\": [{\"file\": \"" + path +
                     "\", \"width\": 320, \"height\": 240, \"waitMs\": 1500}, {\"file\": \"" + compiled +
                     "\", \"width\": 320, \"height\": 240, \"waitMs\": 1500}]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(job), &output), 0) << output;
    EXPECT_NE(output.find("END"), std::string::npos) << output;
    EXPECT_NE(output.find("MOVIE Played.swf"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // The source embeds the painting's picture, a SWF file of its own, which the compiler's asset class
    // loads through a Loader: Ruffle notes its Loader stub for that, and nothing else.
    std::string warnings;
    for (const std::string& line : SplitLines(output))
        if (line.rfind("WARN", 0) == 0 && line.find("flash.display.Loader") == std::string::npos) warnings += line + "\n";
    EXPECT_EQ(warnings, "") << output;
}

}  // namespace

#include "script/action_script.h"

namespace {

// A document with a frame player (two frames, the last stops), a child, and a starting script with
// its own classes (a getter and setter, a static member, a subclass), functions and the script
// language's own Array methods: its ABC block verifies and runs in Ruffle with the traces the script
// asks for.
TEST(Swf9CompileInterop, DocumentClassesAndFunctionsRunInRuffle) {
    std::string path = TestTempDir() + "/classes9.swf";
    CMovie* movie = export_test::NewMovie(path, 320, 240);
    movie->SetName("classes", 0);
    movie->SetPropertyUnit("loop_mode", NewStringUnit("stop"), 0, nullptr);
    movie->SetPropertyUnit("swf_version", NewNumberUnit(10), 0, nullptr);
    export_test::AddPainting(movie, "sun", 60, 50, 200, 150);
    CActionScript* script = new CActionScript(1);
    script->SetText(
        "class Figure {\n"
        "  var w = 1;\n"
        "  static var count = 0;\n"
        "  function Figure (v) { w = v; Figure.count++; }\n"
        "  function get twice () { return w * 2; }\n"
        "  function set twice (v) { w = v / 2; }\n"
        "  function draw () { return \"shape \" + w; }\n"
        "}\n"
        "class Box extends Figure {\n"
        "  function Box (v) { super(v); }\n"
        "  function label () { return \"box \" + super.draw(); }\n"
        "}\n"
        "function describe (s) { return s.label(); }\n"
        "var b = new Box(3);\n"
        "b.twice = 10;\n"
        "trace(\"twice \" + b.twice);\n"
        "trace(\"count \" + Figure.count);\n"
        "trace(describe(b));\n"
        "trace(\"root \" + (_elements.root == this));\n"
        "var list = [4, 5, 6, 5];\n"
        "list.removeLastValue(5);\n"
        "list.insert(0, 3);\n"
        "var keys = 0;\n"
        "for (var k in list) keys++;\n"
        "trace(\"list \" + list + \" \" + list.findValue(6) + \" \" + keys);\n");
    AddReference(script);
    movie->SetProperty("starting_script", script, 0, nullptr);
    ReleaseReference(script);
    // Every frame's listener reads the player's frame and the event it is given.
    script = new CActionScript(1);
    script->SetText("if (current_frame < 3) trace(\"frame \" + current_frame + \" \" + (_e != null));\n");
    AddReference(script);
    movie->SetProperty("polling_script", script, 0, nullptr);
    ReleaseReference(script);
    {
        ErrorSink sink;
        ASSERT_TRUE(ExportSwf9(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    std::string body = export_test::SwfBody(GetFile(path));
    std::string bytes = GetFile(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 10);
    export_test::SwfHeader header = export_test::Parse(body);
    EXPECT_EQ(export_test::CountTags(header, 1), 1);  // one ShowFrame
    ASSERT_FALSE(header.tags.empty());
    EXPECT_EQ(header.tags[0].code, 69);
    EXPECT_NE(static_cast<uint8_t>(header.tags[0].body[0]) & 0x08, 0);  // ActionScript 3
    std::string dump;
    ASSERT_EQ(RunCommand("sh " + ShellQuote(RoyaleTool("swfdump")) + " -abc " + ShellQuote(path), &dump), 0) << dump;

    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string job = TestTempDir() + "/classes9_job.json";
    // The second frame's line comes after the others.
    PutFile(job, "{\"samePage\": true, \"movies\": [{\"file\": \"" + path +
                     "\", \"width\": 320, \"height\": 240, \"until\": \"frame 1 true\", \"settleMs\": 300}]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(job), &output), 0) << output;
    // The script language's Array methods are set on Array.prototype, out of every for-in's sight.
    for (const char* part :
         {"twice 10", "count 1", "box shape 5", "root true", "list 3,4,5,6 3 4", "frame 0 true", "frame 1 true"})
        EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARN"), std::string::npos) << output;
}

}  // namespace
