// The element methods a script calls on named sprites, exported by the SWF 8 driver and played by
// Ruffle in headless Chromium, against the preview of the same movie: show, hide, getProperty, globalX
// and globalY after a move, createMovie, restart, pollObject and pollRemove. Lines only the player
// can give (the depths and names createMovie hands out from the root's `_top_depth`, the length of
// the player's list of polled objects) come from a second movie and are checked against fixed lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../timeline/preview_run.h"
#include "export/export_support.h"
#include "export/swf8_export.h"
#include "object/idle_objects.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/clock.h"
#include "raster/image/bitmap_test_support.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "timeline/project_run.h"
#include "values/value_units.h"

using namespace behaviour_test;

namespace {

// A 320 x 240 movie at 30 frames a second, played once, with a box at (40, 30) and a ball at (200, 100).
CMovie* Stage(const std::string& path) {
    CMovie* movie = export_test::NewMovie(path, 320, 240);
    PrepareBehavioursForExport();
    SetNumber(movie, "frame_rate", 30);
    SetText(movie, "loop_mode", "none");
    AddShownSprite(movie, "box", 40, 30, 40, 30);
    AddShownSprite(movie, "ball", 20, 20, 200, 100);
    return movie;
}

// The script lines both players run alike.
CMovie* MethodsMovie(const std::string& path) {
    CMovie* movie = Stage(path);
    CArray* scene = FirstScene(movie);
    AddScript(scene,
              "var b = element(\"box\");\n"
              "b.hide();\n"
              "trace(b.visible);\n"
              "b.show();\n"
              "trace(b.visible);\n"
              "b.score = 7;\n"
              "trace(b.getProperty(\"score\"));\n"
              "pollObject(element(\"ball\"));\n"
              "pollRemove(element(\"ball\"));\n"
              "if (runs == undefined) runs = 0;\n"
              "runs = runs + 1;\n"
              "trace(\"run \" + runs);\n"
              "trace(element(\"ball\").x);\n"
              "element(\"ball\").x = 250;\n"
              "trace(element(\"ball\").x);\n");
    AddScript(scene,
              "trace(\"second frame\");\n"
              "if (runs < 2) restart(); else stop();\n");
    return movie;
}

// What only the player can show: createMovie's depths and names, and the polled objects' list.
CMovie* PlayerMovie(const std::string& path) {
    CMovie* movie = Stage(path);
    AddScript(FirstScene(movie),
              "var b = element(\"box\");\n"
              "b.x = 120;\n"
              "b.y = 90;\n"
              "trace(b.globalX());\n"
              "trace(b.globalY());\n"
              "_top_depth = 10;\n"
              "var m1 = b.createMovie();\n"
              "var m2 = b.createMovie();\n"
              "trace(m1.getDepth());\n"
              "trace(m2.getDepth());\n"
              "trace(m1._name);\n"
              "trace(m2._name);\n"
              "pollObject(element(\"ball\"));\n"
              "trace(_global.poll_objects.length);\n"
              "pollRemove(element(\"ball\"));\n"
              "trace(_global.poll_objects.length);\n"
              "stop();\n");
    return movie;
}

TEST(Flash8ElementMethodsInterop, ScriptedElementMethodsTraceAsInThePreview) {
    const std::string dir = export_test::Folder("flash8_element_methods");
    const std::vector<std::string> names = {"methods", "player"};
    std::ostringstream job;
    job << "{\"samePage\": true, \"movies\": [";
    for (size_t m = 0; m < names.size(); ++m) {
        const std::string path = dir + "/" + names[m] + ".swf";
        CMovie* movie = m == 0 ? MethodsMovie(path) : PlayerMovie(path);
        {
            ErrorSink sink;
            EXPECT_TRUE(ExportSwf8(movie)) << names[m];
            EXPECT_TRUE(sink.Texts().empty()) << names[m] << ": " << sink.Last();
        }
        export_test::Release(movie);
        ASSERT_FALSE(GetFile(path).empty()) << names[m];
        // Each plays until its last line: the second frame of the second run, the emptied poll list.
        job << (m ? ", " : "") << "{\"file\": \"" << path << "\", \"width\": 320, \"height\": 240, "
            << (m == 0 ? "\"until\": \"second frame\", \"untilCount\": 2}" : "\"until\": \"0\"}");
    }
    job << "]}";

    CMovie* previewed = MethodsMovie(std::string());
    const std::vector<std::string> preview = PreviewFrameTraces(previewed, 20);
    export_test::Release(previewed);
    const std::vector<std::string> once = {"false", "true", "7"};
    std::vector<std::string> expected = once;
    // restart() keeps the variables and puts the ball back where it started.
    expected.insert(expected.end(), {"run 1", "200", "250", "second frame"});
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), {"run 2", "200", "250", "second frame"});
    EXPECT_EQ(preview, expected);

    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    PutFile(dir + "/job.json", job.str());
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(dir + "/job.json"), &output), 0) << output;
    std::vector<std::string> traced[2];
    int32_t at = -1;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) ++at;
        if (line.rfind("TRACE ", 0) == 0 && at >= 0 && at < 2) traced[at].push_back(line.substr(6));
    }
    EXPECT_EQ(traced[0], preview) << output;
    EXPECT_EQ(traced[1], (std::vector<std::string>{"120", "90", "11", "12", "_child11", "_child12", "1", "0"})) << output;
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARN"), std::string::npos) << output;
}

}  // namespace

namespace {

// Exports the movie (released after) with no message; false when nothing was written.
bool ExportQuietly(CMovie* movie, const std::string& path) {
    {
        ErrorSink sink;
        EXPECT_TRUE(ExportSwf8(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    return !GetFile(path).empty();
}

using export_test::PlayJob;

// A plain object keeps the names x and y (localToGlobal reads them), an element still maps them to
// its clip properties, and a variable may hold either.
TEST(Flash8ElementMethodsInterop, PlainObjectsKeepXAndYWhileElementsMapThem) {
    const std::string dir = export_test::Folder("flash8_plain_xy");
    const std::string path = dir + "/points.swf";
    CMovie* movie = Stage(path);
    AddScript(FirstScene(movie),
              "var b = element(\"box\");\n"
              "b.x = 100;\n"
              "b.y = 50;\n"
              "var p = new Object();\n"
              "p.x = 5;\n"
              "p.y = 7;\n"
              "b.localToGlobal(p);\n"
              "trace(p.x + \" \" + p.y);\n"
              "var q = {x: 105, y: 57};\n"
              "b.globalToLocal(q);\n"
              "trace(q.x + \" \" + q.y);\n"
              "var items = [b, p];\n"
              "for (var i = 0; i < 2; i++) items[i].x = items[i].x + 1;\n"
              "trace(b._x + \" \" + p.x + \" \" + p._x);\n"
              "b.alpha = 0.5;\n"
              "trace(b._alpha > 40 && b._alpha < 60);\n"
              "trace(\"end\");\n"
              "stop();\n");
    ASSERT_TRUE(ExportQuietly(movie, path));
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    const std::string output =
        PlayJob(dir, "{\"movies\": [{\"file\": \"" + path + "\", \"width\": 320, \"height\": 240, \"until\": \"end\"}]}");
    EXPECT_EQ(export_test::TracedLines(output), (std::vector<std::string>{"105 57", "5 7", "101 106 undefined", "true", "end"})) << output;
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARN"), std::string::npos) << output;
}

}  // namespace

namespace {

// A bitmap exported on its own is loaded by its address: a file name with "#", "%" and a blank in a
// component folder with a blank still reaches the file.
TEST(Flash8ElementMethodsInterop, AComponentFileNameWithUrlCharactersLoads) {
    const std::string dir = export_test::Folder("flash8_component_url");
    const std::string path = dir + "/main.swf";
    CMovie* movie = export_test::NewMovie(path, 320, 240);
    PrepareBehavioursForExport();
    SetText(movie, "loop_mode", "none");
    movie->SetPropertyUnit("component_folder", NewStringUnit("my assets"), 0, nullptr);
    export_test::AddBitmap(movie, "Pic #1 50%", 40, 30, 100, 80, "external");
    AddScript(FirstScene(movie),
              "_root.onEnterFrame = function () {\n"
              "  if (_root._width > 0) {\n"
              "    trace(\"loaded \" + _root._width);\n"
              "    _root.onEnterFrame = undefined;\n"
              "  }\n"
              "};\n"
              "stop();\n");
    ASSERT_TRUE(ExportQuietly(movie, path));
    const std::string component = dir + "/my assets/pic_#1_50%.swf";
    ASSERT_FALSE(GetFile(component).empty());
    // The address in the movie is the encoded relative path.
    EXPECT_NE(export_test::SwfBody(export_test::Read(path)).find("my%20assets/pic_%231_50%25.swf"), std::string::npos);
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    const std::string output = PlayJob(dir, "{\"networking\": \"internal\", \"files\": [\"" + component +
                                                "\"], \"movies\": [{\"file\": \"" + path +
                                                "\", \"width\": 320, \"height\": 240, \"until\": \"loaded 40\"}]}");
    EXPECT_NE(output.find("TRACE loaded 40"), std::string::npos) << output;
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

}  // namespace
