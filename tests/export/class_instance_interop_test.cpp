// An element that is an instance of a script class, exported by the SWF 8 driver and played by Ruffle
// in headless Chromium: the element is its own clip there, with no class of its own (an instance stored
// under its name would hide the clip), and its starting script runs once, in the clip's start code, as
// the preview runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../timeline/preview_run.h"
#include "export/export_support.h"
#include "export/swf8_export.h"
#include "object/type_registry.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_files.h"

using namespace behaviour_test;

namespace {

// A movie with a sprite "Ball" that is a class instance whose starting script traces, and a frame
// script that traces once the frame runs.
CMovie* ClassInstanceMovie(const std::string& path) {
    CMovie* movie = export_test::NewMovie(path, 320, 240);
    PrepareBehavioursForExport();
    SetNumber(movie, "frame_rate", 30);
    SetText(movie, "loop_mode", "none");
    auto* ball = dynamic_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    EXPECT_NE(ball, nullptr);
    if (ball == nullptr) return movie;
    ball->SetName("Ball", 0);
    ball->SetEnableSprite(true);
    ball->startShowFlag = true;
    ball->classInstance = 1;
    movie->AddUnit(ball, -1, kItemParent);
    AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(ball)->flags = kRecordStart | kRecordShow;
    auto* starting = dynamic_cast<CActionScript*>(ball->GetStartingScript());
    EXPECT_NE(starting, nullptr);
    if (starting != nullptr) starting->SetText("trace(\"Ball made\");");
    AddScript(FirstScene(movie),
              "trace(\"frame ran\");\n"
              "stop();\n");
    return movie;
}

TEST(ClassInstanceInterop, AScriptClassElementIsItsClipAndStartsOnce) {
    const std::string dir = export_test::Folder("class_instance");
    const std::string path = dir + "/ball.swf";
    CMovie* movie = ClassInstanceMovie(path);
    {
        ErrorSink sink;
        EXPECT_TRUE(ExportSwf8(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    CMovie* previewed = ClassInstanceMovie(std::string());
    const std::vector<std::string> preview = PreviewFrameTraces(previewed, 3);
    export_test::Release(previewed);
    EXPECT_EQ(preview, (std::vector<std::string>{"Ball made", "frame ran"}));
    const std::string body = export_test::SwfBody(export_test::Read(path));
    ASSERT_FALSE(body.empty());
    // No class is made for the element, and nothing is stored under its clip's name.
    EXPECT_EQ(body.find("CBall"), std::string::npos);
    EXPECT_NE(body.find("ball1"), std::string::npos);

    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    const std::string output = export_test::PlayJob(
        dir, "{\"movies\": [{\"file\": \"" + path + "\", \"width\": 320, \"height\": 240, \"until\": \"frame ran\"}]}");
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    // The clip's start code runs the starting script, once.
    EXPECT_EQ(export_test::TracedLines(output), preview) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

}  // namespace
