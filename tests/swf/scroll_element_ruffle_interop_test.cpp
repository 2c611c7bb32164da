// A scroll bar element linked to a long edit box, exported to Flash 8 and played in Ruffle under
// Playwright's pointer: dragging the slider scrolls the field to the middle and to its end and back to
// the top, a click on an arrow steps it by a line, and a held arrow keeps stepping it to the end. The
// first frame agrees with our preview outside a band around the edges of ours. One browser plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "elements/buttons/button.h"
#include "elements/buttons/scroll_element.h"
#include "vector/paint/paint.h"
#include "export/swf8_export.h"
#include "frame_judge.h"
#include "object/object_paths.h"
#include "page/fields/edit_box.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "timeline/preview_run.h"

using namespace behaviour_test;

namespace {

constexpr int32_t kWidth = 320, kHeight = 180;

// Traces the field's scroll position whenever it changed, then where it stands: "top", "between" or "end".
const char* const kPoller =
    "root.createEmptyMovieClip(\"poll\", 9999);\n"
    "root.poll.onEnterFrame = function () {\n"
    "  var s = root.edit1.scroll;\n"
    "  if (s != root.last) {\n"
    "    root.last = s;\n"
    "    trace(\"scroll \" + s + \" of \" + root.edit1.maxscroll);\n"
    "    if (s == 1) trace(\"top\"); else if (s == root.edit1.maxscroll) trace(\"end\"); else trace(\"between\");\n"
    "  }\n"
    "};\n";

struct Stage {
    CMovie* movie = nullptr;
    CScrollElement* bar = nullptr;
};

// An edit box of 20 lines, 200 x 100 at (20, 20), with a scroll bar along its right edge.
Stage MakeStage(const std::string& file) {
    Stage s;
    s.movie = dynamic_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    AddReference(s.movie);
    SetNumber(s.movie, "bitmap_width", kWidth);
    SetNumber(s.movie, "bitmap_height", kHeight);
    SetNumber(s.movie, "color_depth", 3);
    s.movie->SetExportFileName(file.c_str(), 0);
    SetNumber(s.movie, "frame_rate", 30);
    auto* box = static_cast<CEditBox*>(CreateObjectByName("EditBox", nullptr));
    box->SetName("edit", 0);
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\r\n";
    SetText(box, "init_text", text.c_str());
    // Embedded glyphs: the player draws the text as the preview does.
    SetBoolean(box, "export_font", true);
    box->SetBitmapSize(200, 100, 3);
    box->SetCenter(0, 0);
    s.movie->AddUnit(box, -1, kItemParent);
    AsFrame(s.movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(box)->flags = kRecordStart;
    box->SetPosition(20, 20);
    s.bar = dynamic_cast<CScrollElement*>(static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr)));
    s.bar->SetName("bar", 0);
    s.bar->startShowFlag = true;
    s.movie->AddUnit(s.bar, -1, kItemParent);
    CString path;
    box->GetPath(path, kPathRelative, s.bar, false);
    SetText(s.bar, "link", path.data);
    s.bar->Rebuild(false);
    AsFrame(s.movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(s.bar)->flags = kRecordStart;
    AddScript(FirstScene(s.movie), kPoller);
    return s;
}

std::string Point(double x, double y) {
    return "[" + std::to_string(static_cast<int>(std::lround(x))) + ", " +
           std::to_string(static_cast<int>(std::lround(y))) + "]";
}

// The written record's bytes as text (a name is found as its characters and the closing zero).
std::string BytesOf(CSwfRecord* record) {
    CByteStream stream;
    record->Write(stream);
    stream.FlushBits();
    return std::string(reinterpret_cast<const char*>(stream.data), static_cast<size_t>(stream.length));
}

}  // namespace

// The bar hands its path to its parts, and its sprite places the four of them, the slider and the
// arrows under the names the bar's code reaches them by.
TEST(ScrollElementExport, TheBarSpriteHoldsItsPartsUnderTheirPaths) {
    PrepareBehavioursForExport();
    Stage stage = MakeStage(TestTempDir() + "/bar.swf");
    {
        CSwfExport ex(true);
        AttachSwfExport(stage.movie, &ex);
        AssignExportPaths(ex, stage.movie, 4);
        EXPECT_EQ(ex.State(stage.bar).dotPath, "root.bar1");
        EXPECT_EQ(ex.State(stage.bar->GetSlider()).dotPath, "root.bar1.slider1");
        EXPECT_EQ(ex.State(stage.bar->GetUpButton()).dotPath, "root.bar1.up_button1");
        EXPECT_EQ(ex.State(stage.bar->GetDownButton()).dotPath, "root.bar1.down_button1");
        ExportSwfContainer(ex, stage.movie, nullptr, 0);
        const std::vector<CSwfPlacement>& placed = ex.State(stage.bar).placements;
        ASSERT_EQ(placed.size(), 1u);
        CSwfSprite* sprite = nullptr;
        for (int32_t i = 0; i < ex.movie->list.Count(); ++i)
            if (auto* s = dynamic_cast<CSwfSprite*>(ex.movie->list.At(i)); s != nullptr && s->characterId == placed[0].characterId)
                sprite = s;
        ASSERT_NE(sprite, nullptr);
        int32_t places = 0;
        std::string names;
        for (int32_t i = 0; i < sprite->list.Count(); ++i) {
            const std::string bytes = BytesOf(sprite->list.At(i));
            if (bytes.empty() || (static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8)) >> 6 != 26) continue;
            ++places;
            names += bytes;
        }
        EXPECT_EQ(places, 4);
        for (const char* name : {"slider1", "up_button1", "down_button1"})
            EXPECT_NE(names.find(std::string(name) + '\0'), std::string::npos) << name;
        AttachSwfExport(stage.movie, nullptr);
    }
    ReleaseReference(stage.movie);
}

TEST(ScrollElementRuffle, InteropDragAndArrowsScrollTheField) {
    PrepareBehavioursForExport();
    const char* kept = std::getenv("VORP_FRAME_JUDGE_DIR");
    const std::string dir = kept != nullptr && *kept != 0 ? std::string(kept) : TestTempDir() + "/scroll_element";
    RunCommand("mkdir -p " + ShellQuote(dir));
    const std::string file = dir + "/scroll.swf";
    Stage stage = MakeStage(file);
    {
        ErrorSink sink;
        ASSERT_TRUE(ExportSwf8(stage.movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    // The bar stands along the field's right edge: its slider, travel and arrows in stage pixels.
    const double left = stage.bar->GetNumberProperty("x"), top = stage.bar->GetNumberProperty("y");
    const double w = stage.bar->GetNumberProperty("scroll_width"), h = stage.bar->GetNumberProperty("scroll_height");
    const int32_t travel = stage.bar->SliderTravel();
    ASSERT_EQ(left, 219);
    ASSERT_EQ(h, 99);
    ASSERT_GT(travel, 20);
    const double bx = left + w / 2, arrow = std::min(w, h / 2);
    const double sliderY = top + arrow + (h - 2 * arrow - travel) / 2;  // the middle of the slider at the top
    const std::string ours = dir + "/first_ours.png", theirs = dir + "/first_ruffle.png";
    swf_test::DrawStagePng(stage.movie, kWidth, kHeight, ours);
    ReleaseReference(stage.movie);
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    // The slider dragged half its travel, past its end and back past its top; an arrow clicked; the
    // down arrow held from the top.
    // The pointer goes to each point before it presses there: the player finds what is under the
    // pointer as it moves.
    const std::string sliderTop = Point(bx, sliderY), sliderEnd = Point(bx, sliderY + travel);
    const std::string upArrow = Point(bx, top + arrow / 2), downArrow = Point(bx, top + h - arrow / 2);
    const std::string below = Point(bx, sliderY + travel + 20), above = Point(bx, sliderY - 30);
    const std::string steps =
        "{\"move\": " + sliderTop + ", \"waitMs\": 300}, {\"down\": " + sliderTop + ", \"waitMs\": 200}, " +
        "{\"move\": " + Point(bx, sliderY + travel / 2.0) + ", \"until\": \"between\"}, " +
        "{\"move\": " + below + ", \"until\": \"end\"}, {\"up\": " + below + ", \"waitMs\": 200}, " +
        "{\"move\": " + upArrow + ", \"waitMs\": 300}, {\"click\": " + upArrow + ", \"until\": \"between\"}, " +
        "{\"move\": " + downArrow + ", \"waitMs\": 300}, {\"click\": " + downArrow + ", \"until\": \"end\"}, " +
        "{\"move\": " + sliderEnd + ", \"waitMs\": 300}, {\"down\": " + sliderEnd + ", \"waitMs\": 200}, " +
        "{\"move\": " + above + ", \"until\": \"top\"}, {\"up\": " + above + ", \"waitMs\": 200}, " +
        "{\"move\": " + downArrow + ", \"waitMs\": 300}, {\"down\": " + downArrow + ", \"until\": \"end\"}, " +
        "{\"up\": " + downArrow + ", \"waitMs\": 100}";
    PutFile(dir + "/job.json", "{\"movies\": [{\"file\": \"" + file + "\", \"width\": " + std::to_string(kWidth) +
                                   ", \"height\": " + std::to_string(kHeight) +
                                   ", \"inputAfter\": \"top\", \"stable\": true, \"screenshot\": \"" + theirs +
                                   "\", \"input\": [" + steps + "]}]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(dir + "/job.json"), &output), 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // Both draw the bar: the slider's middle is grey, not the white of the stage.
    for (const std::string& png : {ours, theirs})
        EXPECT_FALSE(swf_test::PixelNear(png, static_cast<int32_t>(bx), static_cast<int32_t>(sliderY), 255, 255, 255, 12))
            << png;
    std::string log;
    const int64_t differing = swf_test::CompareOutsideBand(ours, theirs, log);
    ASSERT_GE(differing, 0) << log;
    EXPECT_LE(differing, int64_t{kWidth} * kHeight / 100) << ours << " " << theirs;
    // The drag, the clicked arrows and the held arrow each reached the line awaited.
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    // The positions in order: the drag ends at the last line, the up arrow steps one line back and the
    // down arrow one forward; dragged back to the top, the held down arrow steps line by line to the end.
    std::vector<int> at;
    int last = 0;
    for (const std::string& line : SplitLines(output)) {
        int s = 0, m = 0;
        if (std::sscanf(line.c_str(), "TRACE scroll %d of %d", &s, &m) == 2) at.push_back(s), last = m;
    }
    ASSERT_GT(last, 5) << output;
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.front(), 1);
    size_t end = 0;
    while (end < at.size() && at[end] != last) ++end;
    ASSERT_LE(end + 3, at.size()) << output;
    EXPECT_GT(end, 1u) << "the drag went straight to the end";
    EXPECT_EQ(at[end + 1], last - 1) << output;
    EXPECT_EQ(at[end + 2], last) << output;
    ASSERT_GE(at.size(), end + 3 + static_cast<size_t>(last - 1)) << output;
    const std::vector<int> held(at.end() - (last - 1), at.end());
    for (int i = 0; i < last - 1; ++i) EXPECT_EQ(held[i], i + 2) << output;
}
