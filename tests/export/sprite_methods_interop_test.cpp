// Sprite methods a script calls on named sprites, exported by the SWF 8 driver and played by Ruffle
// in headless Chromium: the traced lines must be those the preview traces for the same movie.
#include <gtest/gtest.h>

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

using namespace behaviour_test;

namespace {

// A 320 x 240 movie at 30 frames a second, played once: a box and a ball, and the calls on them.
CMovie* MethodsMovie(const std::string& path) {
    CMovie* movie = export_test::NewMovie(path, 320, 240);
    PrepareBehavioursForExport();
    SetNumber(movie, "frame_rate", 30);
    SetText(movie, "loop_mode", "none");
    AddShownSprite(movie, "box", 40, 30, 40, 30);
    AddShownSprite(movie, "ball", 20, 20, 200, 100);
    AddScript(FirstScene(movie),
              "var b = element(\"box\");\n"
              "var c = element(\"ball\");\n"
              "b.x = 120;\n"
              "b.y = 90;\n"
              "trace(b.globalX());\n"
              "trace(b.globalY());\n"
              "trace(c.globalX());\n"
              "trace(b.hitTest(c));\n"
              "c.x = 150;\n"
              "trace(c.hitTest(b));\n"
              "trace(\"done\");\n"
              "stop();\n");
    return movie;
}

TEST(SpriteMethodsInterop, PositionsAndHitTestsTraceAsInThePreview) {
    const std::string dir = export_test::Folder("sprite_methods");
    const std::string path = dir + "/methods.swf";
    CMovie* movie = MethodsMovie(path);
    {
        ErrorSink sink;
        EXPECT_TRUE(ExportSwf8(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    ASSERT_FALSE(GetFile(path).empty());

    CMovie* previewed = MethodsMovie(std::string());
    const std::vector<std::string> preview = PreviewFrameTraces(previewed, 5);
    export_test::Release(previewed);
    EXPECT_EQ(preview, (std::vector<std::string>{"120", "90", "200", "false", "true", "done"}));

    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    const std::string output = export_test::PlayJob(
        dir, "{\"samePage\": true, \"movies\": [{\"file\": \"" + path +
                 "\", \"width\": 320, \"height\": 240, \"until\": \"done\"}]}");
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    EXPECT_EQ(export_test::TracedLines(output), preview) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARN"), std::string::npos) << output;
}

}  // namespace
