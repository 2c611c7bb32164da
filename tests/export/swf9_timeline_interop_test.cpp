// A movie of three frames played by the Flash 9 frame player: frame labels, a child moved from frame to
// frame, and a gotoAndStop to a label. The SWF 9 export (the built-in ABC route) is played by Ruffle in
// headless Chromium, and its trace lines must be the preview's, line for line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../timeline/preview_run.h"
#include "export/export_support.h"
#include "export/swf9_export.h"
#include "export/swf9_settings.h"
#include "object/idle_objects.h"
#include "platform/clock.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "timeline/project_run.h"

using namespace behaviour_test;

namespace {

void AddLabel(CArray* scene, const char* label) {
    CObject* event = static_cast<CObject*>(CreateObjectByName("EventFrameLabel", nullptr));
    scene->AddUnit(event, -1, kItemParent);
    SetText(event, "label", label);
}

void MoveTo(CArray* scene, const char* name, double x) {
    CSceneEvent* event = AddEvent(scene, "EventMove", {name});
    CEffect* change = AddEffect(event, "EffectChange");
    SetText(change, "property", "position_x");
    SetNumber(change, "position_x", x);
    change->SetDuration(1, "frames");
}

// Labels "first" and "second" on the first two script frames; the ball moves from 10 to 50 to 90 and
// each script frame traces its number and the ball's x; the third goes back to "second" and stops.
CMovie* WalkMovie(const std::string& path) {
    CMovie* movie = export_test::NewMovie(path, 320, 240);
    PrepareBehavioursForExport();
    movie->SetName("walk", 0);
    SetNumber(movie, "frame_rate", 30);
    SetNumber(movie, "swf_version", 9);
    SetText(movie, "loop_mode", "none");
    export_test::AddPainting(movie, "ball", 0, 0, 20, 20)->SetPosition(10, 20);
    CArray* scene = FirstScene(movie);
    AddLabel(scene, "first");
    AddScript(scene, "trace(\"frame 1 x \" + element(\"ball\").x);");
    MoveTo(scene, "ball", 50);
    AddLabel(scene, "second");
    AddScript(scene, "trace(\"frame 2 x \" + element(\"ball\").x);");
    MoveTo(scene, "ball", 90);
    AddScript(scene, "trace(\"frame 3 x \" + element(\"ball\").x);\ngotoAndStop(\"second\");");
    return movie;
}

TEST(Swf9TimelineInterop, LabelsGotoAndStopAndAMovedChildTraceAsInThePreview) {
    std::string path = TestTempDir() + "/walk9.swf";
    CMovie* exported = WalkMovie(path);
    {
        ErrorSink sink;
        ASSERT_TRUE(ExportSwf9(exported));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    // The player's labels are the named frames, and the scripts name the ball by the variable it is
    // created under.
    std::string source;
    ASSERT_TRUE(GenerateActionScript(exported, source));
    export_test::Release(exported);
    for (const char* part : {"frame_labels:Array = [\"first\",\"second\"];", "frame_numbers:Array = [0,2];",
                             "_elements.ball1 = new Cball;", "trace (\"frame 2 x \" + _elements.ball1.x);"})
        EXPECT_NE(source.find(part), std::string::npos) << part << "\n" << source;

    CMovie* previewed = WalkMovie(std::string());
    const std::vector<std::string> preview = PreviewFrameTraces(previewed, 20);
    export_test::Release(previewed);
    // Frames 1, 2 and 3, then frame 2 again, where the movie stays.
    ASSERT_EQ(preview, (std::vector<std::string>{"frame 1 x 10", "frame 2 x 50", "frame 3 x 90", "frame 2 x 50"}));

    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string job = TestTempDir() + "/walk9_job.json";
    PutFile(job, "{\"samePage\": true, \"movies\": [{\"file\": \"" + path +
                     "\", \"width\": 320, \"height\": 240, \"until\": \"frame 2 x 50\", \"untilCount\": 2, "
                     "\"settleMs\": 300}]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(job), &output), 0) << output;
    std::vector<std::string> traced;
    for (const std::string& line : SplitLines(output))
        if (line.rfind("TRACE ", 0) == 0) traced.push_back(line.substr(6));
    EXPECT_EQ(traced, preview) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARN"), std::string::npos) << output;
}

// The same movie through the ActionScript 3 source route: mxmlc compiles the project's text, and its
// frame player traces the preview's lines too.
TEST(Swf9TimelineInterop, TheSourceRouteCompilesWithMxmlcAndTracesAsThePreview) {
    const std::string dir = TestTempDir() + "/walk_source";
    std::string out;
    RunCommand("mkdir -p " + ShellQuote(dir), &out);
    CMovie* exported = WalkMovie(dir + "/Walk.as");
    SetText(exported, "compiler_as", export_test::RoyaleTool("mxmlc").c_str());
    SetText(exported, "compiler_options_as", export_test::RoyaleCompilerOptions().c_str());
    bool compiled = false;
    std::string results;
    {
        ErrorSink sink;
        compiled = WriteActionScriptFile(exported) && CompileActionScript(exported);
        results = sink.Last();
    }
    export_test::Release(exported);
    ASSERT_TRUE(compiled) << results;

    CMovie* previewed = WalkMovie(std::string());
    const std::vector<std::string> preview = PreviewFrameTraces(previewed, 20);
    export_test::Release(previewed);
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    PutFile(dir + "/job.json", "{\"samePage\": true, \"movies\": [{\"file\": \"" + dir +
                                   "/Walk.swf\", \"width\": 320, \"height\": 240, \"until\": \"frame 2 x 50\", "
                                   "\"untilCount\": 2, \"settleMs\": 300}]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(dir + "/job.json"), &output), 0) << output;
    std::vector<std::string> traced;
    for (const std::string& line : SplitLines(output))
        if (line.rfind("TRACE ", 0) == 0) traced.push_back(line.substr(6));
    EXPECT_EQ(traced, preview) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

}  // namespace
