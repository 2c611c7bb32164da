// The event and boundary features act alike in preview and in Ruffle: a movie whose sprite has mouse
// and key features, played in Ruffle with pointer and key input, and movies whose sprite a frame
// feature moves and a "jump" boundary wraps, movies whose sprite is dragged, and a picture saved before
// features existed (its old mouse actions and drag become features), all exported by the
// SWF 8 driver; the same input fed to the preview's element handlers, and the preview's ticks, give
// the same trace lines. Through the SWF 9 export the marker and key features are judged the same way
// (its pointer features are judged beside the SWF 9 pictures, in the export tests).
// The features' actions are items that write their names as script lines: trace (1) for a press,
// 2 a release, 3 a release outside, 4 a roll over, 5 a roll out and 6 the left arrow key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "preview_run.h"
#include "codegen/codegen_setup.h"
#include "elements/idle_step.h"
#include "export/swf8_export.h"
#include "export/swf9_export.h"
#include "object/idle_objects.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/clock.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/script_class.h"
#include "support/test_files.h"
#include "timeline/feature.h"
#include "timeline/project_run.h"
#include "raster/image/bitmap_test_support.h"

using namespace behaviour_test;
namespace fs = std::filesystem;

void InitScriptKeywordTables();

namespace {

constexpr double kRate = 30;

// The program's own writer of action items, which the loaded old picture's actions need.
WriteItemsCodeHook g_actionLines = nullptr;

// The items of an actions unit write their names, one line each; lists of real actions write their
// own lines.
void WriteItemNames(CActionScript* script, CString& code) {
    if (script->Count() > 0 && std::strncmp(script->ItemAt(0)->GetClassName(), "Action", 6) == 0 &&
        g_actionLines != nullptr) {
        g_actionLines(script, code);
        return;
    }
    for (int32_t i = 0; i < script->Count(); ++i) {
        code += script->ItemAt(i)->GetName();
        code += "\r\n";
    }
}

void AddFeature(CImage* element, const char* className, const char* event, std::vector<const char*> lines,
                double key = -1) {
    CObject* feature = element->AddFeature(className);
    ASSERT_NE(feature, nullptr);
    if (event != nullptr) SetText(feature, "event", event);
    if (key >= 0) SetNumber(feature, "key", key);
    CActionScript* actions = FeatureActions(feature);
    for (const char* line : lines) {
        CObject* item = new CObject(1);
        item->SetName(line, 0);
        actions->AddUnit(item, -1, 0);
    }
}

// A 400 x 300 movie at 30 frames a second.
CMovie* Stage() {
    CMovie* movie = Create<CMovie>("Movie");
    movie->SetPropertyUnit("frame_rate", NewNumberUnit(kRate), 0, nullptr);
    movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    // The canvas size is taken over, not held: the values go back to their pool.
    for (auto [property, value] : {std::pair{"bitmap_width", 400}, std::pair{"bitmap_height", 300}}) {
        CUnit* unit = NewNumberUnit(value);
        movie->SetProperty(property, unit, 0, nullptr);
        RecycleIfFree(unit);
    }
    return movie;
}

// The picture coloured orange, a sprite itself, shown from the start at (x, y).
CImage* PlaceBall(CMovie* movie, CBitmap* ball, const char* name, double x, double y) {
    bitmap_test::FillCanvas(ball, 250, 160, 40);
    ball->SetName(name, 0);
    ball->SetEnableSprite(true);
    ball->startShowFlag = true;
    movie->AddUnit(ball, -1, kItemParent);
    ball->SetPosition(x, y);
    AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(ball)->flags = kRecordStart | kRecordShow;
    return ball;
}

// A 60 x 40 orange picture that is a sprite itself, shown from the start at (x, y).
CImage* AddBall(CMovie* movie, const char* name, double x, double y) {
    return PlaceBall(movie, bitmap_test::NewSizedBitmap(60, 40, kPixelBgr), name, x, y);
}

// The pointer and key movie: "ball" at (100, 100) traces its mouse and key events.
CMovie* EventMovie() {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie, "ball", 100, 100);
    AddFeature(ball, "FeatureEventMouse", "onPress", {"trace (1);"});
    AddFeature(ball, "FeatureEventMouse", "onRelease", {"trace (2);"});
    AddFeature(ball, "FeatureEventMouse", "onReleaseOutside", {"trace (3);"});
    AddFeature(ball, "FeatureEventMouse", "onRollOver", {"trace (4);"});
    AddFeature(ball, "FeatureEventMouse", "onRollOut", {"trace (5);"});
    AddFeature(ball, "FeatureEventKeyboard", "onKeyDown", {"trace (6);"}, 37);
    return movie;
}

// The wrap movie: a frame feature listed first moves "ball" 7 px right a frame and traces its x; a
// "jump" boundary of the area wraps it at the right edge. With "actions" the boundary runs its list
// instead while the ball is off the stage: it traces 1000 and, when asked, puts the ball back at the
// left edge.
CMovie* WrapMovie(const char* area, const char* action = "jump", bool putBack = true) {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie, "ball", 300, 50);
    AddFeature(ball, "FeatureEventFrame", "onEnterFrame", {"x = x + 7;", "trace (x);"});
    CObject* boundary = ball->AddFeature("FeatureBoundary");
    SetText(boundary, "area", area);
    SetText(boundary, "action", action);
    if (std::strcmp(action, "actions") != 0) return movie;
    CActionScript* actions = FeatureActions(boundary);
    for (const char* line : {"trace (1000);", putBack ? "x = 0;" : ""}) {
        CObject* item = new CObject(1);
        item->SetName(line, 0);
        actions->AddUnit(item, -1, 0);
    }
    return movie;
}

// The drag movie: "ball" at (100, 100) is dragged by the pointer, within (0, 0, 250, 150) when
// limited, and traces its x and y at the left arrow key (and 2 at a release over it when asked).
CMovie* DragMovie(bool limited, bool traceRelease = false) {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie, "ball", 100, 100);
    ball->AddFeature("FeatureDragDrop");
    if (limited) ball->SetDragLimits(0, 0, 250, 150);
    AddFeature(ball, "FeatureEventKeyboard", "onKeyDown", {"trace (x);", "trace (y);"}, 37);
    if (traceRelease) AddFeature(ball, "FeatureEventMouse", "onRelease", {"trace (2);"});
    return movie;
}

// The key movie: "ball" traces 6 when the left arrow key goes down and 7 when it comes up.
CMovie* KeyMovie() {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie, "ball", 100, 100);
    AddFeature(ball, "FeatureEventKeyboard", "onKeyDown", {"trace (6);"}, 37);
    AddFeature(ball, "FeatureEventKeyboard", "onKeyUp", {"trace (7);"}, 37);
    return movie;
}

// The old movie: the 60 x 40 picture saved before features existed, which traces 1 at a press, its
// x and y at a release and 4 at a roll over, and is dragged within (0, 0, 250, 150).
CMovie* OldMovie() {
    CMovie* movie = Stage();
    CBitmap* ball = LoadOldBall();
    EXPECT_NE(ball, nullptr);
    if (ball == nullptr) return movie;
    bitmap_test::SetNumber(ball, "bitmap_width", 60);
    bitmap_test::SetNumber(ball, "bitmap_height", 40);
    bitmap_test::SetNumber(ball, "color_depth", kPixelBgr);
    ball->EnsureLoaded(false);
    PlaceBall(movie, ball, "ball", 100, 100);
    return movie;
}

// The marker movie: "ball" has a blend mode and a bitmap cache, and reads both back when it is made.
CMovie* MarkerMovie() {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie, "ball", 100, 100);
    SetText(ball->AddFeature("FeatureBlendMode"), "mode", "multiply");
    ball->AddFeature("FeatureCacheAsBitmap");
    AddFeature(ball, "FeatureEventFrame", "onCreation", {"trace (blendMode);", "trace (cacheAsBitmap);"});
    return movie;
}

std::string Scratch() {
    fs::path dir = fs::path(VORP_BINARY_DIR) / "feature_parity";
    fs::create_directories(dir);
    return dir.string();
}

class FeatureParity : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursForExport();
        kept_ = GetWriteItemsCodeHook();
        g_actionLines = kept_;
        SetWriteItemsCodeHook(&WriteItemNames);
    }
    void TearDown() override {
        SetWriteItemsCodeHook(kept_);
        ReleaseDeferred();
    }
    WriteItemsCodeHook kept_ = nullptr;
};

// One pointer or key step, for both players.
struct Step {
    const char* kind;  // "move", "down", "up", "key"
    int32_t x = 0, y = 0;
};
const std::vector<Step> kSteps = {
    {"move", 20, 20}, {"move", 120, 110}, {"down", 120, 110}, {"up", 120, 110},
    {"down", 130, 120}, {"move", 300, 250}, {"up", 300, 250}, {"move", 110, 105},
    {"key", 0, 0}, {"move", 20, 20},
};
// A drag by (120, 40) released over the ball, then one to (390, 280): released over the free ball,
// outside the limited one, which then stays while the pointer moves on.
// Over, a drag by (120, 40), one held against the limits and released outside, then over and a
// click again.
const std::vector<Step> kOldSteps = {
    {"move", 20, 20},   {"move", 120, 110}, {"down", 120, 110}, {"move", 240, 150}, {"up", 240, 150},
    {"down", 230, 150}, {"move", 390, 280}, {"up", 390, 280},   {"move", 260, 160}, {"down", 260, 160},
    {"up", 260, 160},
};
// A click on the empty stage gives the player the keys.
const std::vector<Step> kKeySteps = {{"down", 20, 20}, {"up", 20, 20}, {"key", 0, 0}, {"key", 0, 0}};
const std::vector<Step> kDragSteps = {
    {"move", 120, 110}, {"down", 120, 110}, {"move", 240, 150}, {"up", 240, 150}, {"key", 0, 0},
    {"down", 230, 150}, {"move", 390, 280}, {"up", 390, 280}, {"move", 100, 50}, {"key", 0, 0},
};

// The preview's trace lines for the steps, one tick after each, then ticks up to the frame count.
std::vector<std::string> PreviewTraces(CMovie* movie, const std::vector<Step>& steps, int32_t frames) {
    PreviewRun run(movie);
    run.Tick(0, false);
    int32_t frame = 0;
    uint32_t keys = 0;
    for (const Step& s : steps) {
        const std::string kind = s.kind;
        if (kind == "move") movie->OnMouseMove(nullptr, s.x, s.y, keys, 0);
        if (kind == "down") {
            keys = 1;
            movie->OnMouseMove(nullptr, s.x, s.y, 0, 0);
            movie->OnMouseButton(nullptr, s.x, s.y, 2, 0);
        }
        if (kind == "up") {
            movie->OnMouseMove(nullptr, s.x, s.y, keys, 0);
            keys = 0;
            movie->OnMouseButton(nullptr, s.x, s.y, 1, 0);
        }
        if (kind == "key") {
            movie->OnKeyDown(37, 0);
            movie->OnKeyUp(37, 0);
        }
        run.Tick(++frame);
    }
    while (frame < frames) run.Tick(++frame);
    return run.Finish();
}

}  // namespace

TEST_F(FeatureParity, InteropEventAndBoundaryFeaturesTraceAlikeInPreviewAndRuffle) {
    const std::string dir = Scratch();
    // Names ending in 9 go through the SWF 9 export.
    const std::vector<std::string> names = {"events", "wrap_inside", "wrap_outside", "wrap_halfway", "wrap_actions", "wrap_stays",
                                            "marks",  "drag",        "drag_limited", "marks9",       "keys9",
                                            "old",    "drag_limited9"};
    auto make = [](const std::string& name) {
        if (name == "wrap_actions" || name == "wrap_stays") return WrapMovie("inside", "actions", name == "wrap_actions");
        if (name == "drag_limited9") return DragMovie(true, true);
        if (name.rfind("drag", 0) == 0) return DragMovie(name == "drag_limited");
        if (name.rfind("marks", 0) == 0) return MarkerMovie();
        if (name == "keys9") return KeyMovie();
        if (name == "old") return OldMovie();
        return name == "events" ? EventMovie() : WrapMovie(name.c_str() + 5);
    };
    auto stepsOf = [](const std::string& name) {
        if (name == "keys9") return kKeySteps;
        if (name == "old") return kOldSteps;
        return name == "events" ? kSteps : name.rfind("drag", 0) == 0 ? kDragSteps : std::vector<Step>{};
    };
    std::ostringstream job;
    job << "{\"samePage\": true, \"movies\": [";
    for (size_t m = 0; m < names.size(); ++m) {
        const std::string path = dir + "/" + names[m] + ".swf";
        std::error_code ignored;
        fs::remove(path, ignored);
        Held<CMovie> movie(make(names[m]));
        movie->SetExportFileName(path.c_str(), 0);
        if (names[m].back() == '9') {
            movie->SetPropertyUnit("swf_version", NewNumberUnit(9), 0, nullptr);
            ASSERT_TRUE(ExportSwf9(movie.get())) << names[m];
        } else {
            ASSERT_TRUE(ExportSwf8(movie.get())) << names[m];
        }
        ASSERT_FALSE(GetFile(path).empty()) << names[m];
        const bool wrap = names[m].rfind("wrap", 0) == 0;
        const std::vector<Step> steps = stepsOf(names[m]);
        // The movie plays (after its steps) until the preview's last line, as often as the preview
        // traces it, has come; a wrap until its 30th.
        Held<CMovie> previewed(make(names[m]));
        std::vector<std::string> lines = PreviewTraces(previewed.get(), steps, wrap ? 40 : 0);
        if (wrap && lines.size() > 30) lines.resize(30);
        job << (m ? ", " : "") << "{\"file\": \"" << path << "\", \"width\": 400, \"height\": 300, \"waitMs\": "
            << (wrap ? 2500 : 800);
        if (!lines.empty())
            job << ", \"until\": \"" << lines.back() << "\", \"untilCount\": "
                << std::count(lines.begin(), lines.end(), lines.back()) << ", \"settleMs\": 300";
        if (!steps.empty()) {
            job << ", \"input\": [";
            for (size_t i = 0; i < steps.size(); ++i) {
                const Step& s = steps[i];
                job << (i ? ", " : "") << "{";
                if (std::string(s.kind) == "key")
                    job << "\"key\": \"ArrowLeft\"";
                else
                    job << "\"" << s.kind << "\": [" << s.x << ", " << s.y << "]";
                job << "}";
            }
            job << "]";
        }
        job << "}";
    }
    job << "]}";
    PutFile(dir + "/job.json", job.str());
    std::string output;
    RunCommand(RuffleDriverCommand(dir + "/job.json") + " 2>&1", &output);
    ASSERT_NE(output.find("END"), std::string::npos) << output;
    std::map<std::string, std::vector<std::string>> ruffle;
    std::istringstream lines(output);
    std::string line, current;
    while (std::getline(lines, line)) {
        if (line.rfind("MOVIE ", 0) == 0) current = line.substr(6, line.size() - 6 - 4);
        if (line.rfind("TRACE ", 0) == 0) ruffle[current].push_back(line.substr(6));
    }
    {
        Held<CMovie> movie(EventMovie());
        const std::vector<std::string> preview = PreviewTraces(movie.get(), kSteps, 0);
        EXPECT_EQ(ruffle["events"], preview) << output;
        EXPECT_EQ(preview, (std::vector<std::string>{"4", "1", "2", "1", "3", "4", "6", "5"}))
            << "over, press, release, press, outside, over, left, out";
    }
    // The same drags end alike: the free ball where the pointer took it, the limited one at the edge
    // of its limits, left in place after the release outside it.
    for (const char* name : {"drag", "drag_limited"}) {
        SCOPED_TRACE(name);
        Held<CMovie> movie(DragMovie(std::string(name) == "drag_limited"));
        const std::vector<std::string> preview = PreviewTraces(movie.get(), kDragSteps, 0);
        EXPECT_EQ(ruffle[name], preview) << output;
        const std::vector<std::string> ends = std::string(name) == "drag"
                                                  ? std::vector<std::string>{"220", "140", "380", "270"}
                                                  : std::vector<std::string>{"220", "140", "250", "150"};
        EXPECT_EQ(preview, ends);
    }
    // In the SWF 9 export the stage's release listener only ends the drag: the release feature runs
    // at most once, at the release over the ball, and never at the release outside it (after the
    // first key's x and y). The positions are compared by the SWF 9 pictures test of the export tests.
    {
        Held<CMovie> movie(DragMovie(true, true));
        const std::vector<std::string> preview = PreviewTraces(movie.get(), kDragSteps, 0);
        EXPECT_EQ(preview, (std::vector<std::string>{"2", "220", "140", "250", "150"}));
        const std::vector<std::string>& played = ruffle["drag_limited9"];
        std::vector<std::string> positions;
        for (const std::string& t : played) {
            if (t != "2") positions.push_back(t);
            else EXPECT_TRUE(positions.empty()) << "a release feature ran after the first key:\n" << output;
        }
        EXPECT_EQ(positions.size(), 4u) << output;
        EXPECT_LE(played.size(), 5u) << output;
    }
    // The old picture's features act alike.
    {
        Held<CMovie> movie(OldMovie());
        const std::vector<std::string> preview = PreviewTraces(movie.get(), kOldSteps, 0);
        EXPECT_EQ(preview, (std::vector<std::string>{"4", "1", "220", "140", "1", "4", "1", "250", "150"}));
        EXPECT_EQ(ruffle["old"], preview) << output;
    }
    // Ruffle reads back what the marker features set, in both exports.
    EXPECT_EQ(ruffle["marks"], (std::vector<std::string>{"multiply", "true"})) << output;
    EXPECT_EQ(ruffle["marks9"], (std::vector<std::string>{"multiply", "true"})) << output;
    // The stage's key listeners of the SWF 9 export run the key features as the preview does.
    {
        Held<CMovie> movie(KeyMovie());
        const std::vector<std::string> preview = PreviewTraces(movie.get(), kKeySteps, 0);
        EXPECT_EQ(preview, (std::vector<std::string>{"6", "7", "6", "7"}));
        EXPECT_EQ(ruffle["keys9"], preview) << output;
    }
    // The same x every frame, as far as the slower of the two got; both wrap within 40 frames, or run
    // the boundary's actions: once when they put the ball back, on every frame off the stage when not.
    for (const char* area : {"inside", "outside", "halfway", "actions", "stays"}) {
        SCOPED_TRACE(area);
        const bool actions = std::string(area) == "actions", stays = std::string(area) == "stays";
        Held<CMovie> movie(actions || stays ? WrapMovie("inside", "actions", actions) : WrapMovie(area));
        const std::vector<std::string> preview = PreviewTraces(movie.get(), {}, 40);
        std::vector<std::string> played = ruffle[std::string("wrap_") + area];
        ASSERT_GE(played.size(), 30u) << output;
        ASSERT_GE(preview.size(), 30u);
        const size_t n = std::min(played.size(), preview.size());
        played.resize(n);
        EXPECT_EQ(played, std::vector<std::string>(preview.begin(), preview.begin() + static_cast<long>(n)));
        EXPECT_NE(std::find(preview.begin(), preview.end(), "307"), preview.end());
        if (stays) {
            EXPECT_EQ(std::count(preview.begin(), preview.end(), "1000"), 35) << "frames 6 to 40";
            continue;
        }
        EXPECT_EQ(std::count(preview.begin(), preview.end(), "1000"), actions ? 1 : 0);
        if (actions) {
            // 342 leaves the 400-pixel stage; the list puts the ball back, the next frame moves it on.
            const auto crossed = std::find(preview.begin(), preview.end(), "1000");
            ASSERT_NE(crossed, preview.end());
            ASSERT_NE(crossed + 1, preview.end());
            EXPECT_EQ(*(crossed - 1), "342");
            EXPECT_EQ(*(crossed + 1), "7");
        }
    }
}
