// Exported movies of a painting play in Ruffle inside their own pages: the object/embed page, the detection page
// (our swfobject.js finds Ruffle's plugin entry), a percent-sized page and an odd file name; the player
// of each page of the stage's size looks as our preview. The loop modes "stop", "wait" and "restart"
// do at the end of the movie in their pages what our preview does: their frame scripts trace the
// same lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../swf/frame_judge.h"
#include "export_support.h"
#include "object/deferred_release.h"
#include "object/idle_objects.h"
#include "object/type_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "timeline/action.h"
#include "timeline/delay.h"
#include "timeline/feature.h"
#include "timeline/project_run.h"
#include "values/value_units.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace {

void SetText(CObject* p, const char* key, const char* text) { p->SetPropertyUnit(key, NewStringUnit(text), 0, nullptr); }

// The lines of the driver's output that follow "PAGE <name>", up to the next page.
std::vector<std::string> PageLines(const std::string& output, const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(output);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("PAGE ", 0) == 0 || line == "END") inside = line == "PAGE " + name;
        else if (inside) out.push_back(line);
    }
    return out;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(RufflePagesInterop, ExportedPagesPlayInRuffle) {
    EnsureSetup();
    std::string program = TestTempDir() + "/ruffle-program";
    fs::create_directories(program + "/faces/templates");
    fs::copy_file(std::string(VORP_SOURCE_DIR) + "/app_source/export/swfobject.js", program + "/faces/templates/swfobject.js",
                  fs::copy_options::overwrite_existing);
    SetProgramFolder(program.c_str());
    std::string folder = TestTempDir() + "/ruffle-pages";
    fs::remove_all(folder);
    fs::create_directories(folder + "/shots");
    struct Variant {
        const char* file;
        void (*set)(CProject*);
    } variants[] = {
        {"plain.swf", [](CProject*) {}},
        {"detect.swf", [](CProject* p) { SetText(p, "detection_mode", "detect"); }},
        {"percent.swf", [](CProject* p) {
             SetText(p, "export_scale_mode", "percent");
             p->SetPropertyUnit("export_percent_height", NewNumberUnit(75), 0, nullptr);
         }},
        {"\xC3\xBCn\xC3\xAF #2.swf", [](CProject* p) { p->SetName("R&D \"Q\" <1>", 0); }},
    };
    ErrorSink sink;
    std::string pages;
    for (const Variant& v : variants) {
        CMovie* movie = NewMovie(folder + "/" + v.file, 320, 240);
        movie->SetPropertyUnit("frame_rate", NewNumberUnit(12), 0, nullptr);
        movie->SetPropertyUnit("color_depth", NewNumberUnit(3), 0, nullptr);
        // A painting and the closing frame that stops the movie: two frames.
        AddPainting(movie, "box", 40, 30, 280, 210);
        v.set(movie);
        EXPECT_TRUE(movie->Export()) << v.file;
        // Our preview of the movie, which every page of the stage size shows.
        if (pages.empty()) DrawPreview(movie, 320, 240, folder + "/shots/preview.png");
        pages += " " + ShellQuote(fs::path(v.file).replace_extension("html").string());
        Release(movie);
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    std::string npm = SwfJudgesFolder();
    std::string output;
    int status = RunCommand("node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/export/ruffle_pages.mjs") + " " +
                                ShellQuote(npm) + " " + ShellQuote(folder) + " " + ShellQuote(folder + "/shots") + pages +
                                " 2>&1",
                            &output);
    EXPECT_EQ(status, 0) << output;
    const std::string metadata =
        "METADATA {\"width\":320,\"height\":240,\"frameRate\":12,\"numFrames\":2,\"swfVersion\":8}";
    for (const Variant& v : variants) {
        std::string name = fs::path(v.file).replace_extension("html").string();
        std::vector<std::string> lines = PageLines(output, name);
        std::string all = Joined(lines);
        EXPECT_EQ(all.find("ERROR"), std::string::npos) << name << "\n" << all;
        EXPECT_NE(all.find(metadata), std::string::npos) << name << "\n" << all;
        if (name == "percent.html") {
            // The player is 75% of the viewport high and as wide as it.
            EXPECT_NE(all.find("BOX 1000 600\n"), std::string::npos) << all;
        } else {
            EXPECT_NE(all.find("BOX 320 240\n"), std::string::npos) << name << "\n" << all;
            // The player's part of the page's screenshot looks as our preview, outside the band of its
            // edges (at most 1% of the stage differs).
            size_t at = all.find("\nAT ");
            ASSERT_NE(at, std::string::npos) << name << "\n" << all;
            int x = -1, y = -1;
            std::istringstream(all.substr(at + 4)) >> x >> y;
            const std::string shot = folder + "/shots/" + fs::path(name).replace_extension("png").string();
            const std::string player = shot + ".player.png";
            std::string log;
            ASSERT_EQ(RunCommand("convert " + ShellQuote(shot) + " -crop 320x240+" + std::to_string(x) + "+" +
                                     std::to_string(y) + " +repage " + ShellQuote(player) + " 2>&1",
                                 &log),
                      0)
                << log;
            const int64_t differing = swf_test::CompareOutsideBand(folder + "/shots/preview.png", player, log);
            EXPECT_GE(differing, 0) << log;
            std::printf("%s: %lld pixels differ from the preview outside the band\n", name.c_str(),
                        static_cast<long long>(differing));
            EXPECT_LE(differing, 320 * 240 / 100) << name << "\n" << log;
        }
    }
}

// Pixels of the colour (within 10%) in the screenshot.
long ColourPixels(const std::string& shot, const char* colour) {
    std::string out;
    RunCommand("convert " + ShellQuote(shot) + " -fuzz 10% -fill black +opaque '" + colour + "' -fill white -opaque '" +
                   colour + "' -format '%[fx:round(mean*w*h)]' info: 2>&1",
               &out);
    return std::atol(out.c_str());
}

// A child movie exported to a file of its own is loaded by its parent in the page and looks as the
// same child defined inside the main file, shown at the start or hidden; a bitmap exported to a file
// of its own, in the component folder, looks as the same bitmap defined inside.
TEST(RufflePagesInterop, AMovieOrABitmapOnItsOwnLooksInItsParentAsOneDefinedInside) {
    EnsureSetup();
    std::string folder = TestTempDir() + "/ruffle-external";
    fs::remove_all(folder);
    fs::create_directories(folder + "/shots");
    ErrorSink sink;
    std::string pages;
    for (const char* shown : {"", "_hidden"}) {
        for (const char* mode : {"external", "internal"}) {
            const std::string name = std::string(mode) + shown;
            CMovie* movie = NewMovie(folder + "/" + name + ".swf", 320, 240);
            AddPainting(movie, "corner", 10, 10, 60, 60);
            CMovie* nested = NewMovie(folder + "/" + name + "_child.swf", 200, 150);
            nested->SetName((name + "_child").c_str(), 0);
            nested->SetPropertyUnit("export_mode", NewStringUnit(mode), 0, nullptr);
            AddPainting(nested, "inside", 20, 20, 180, 130);
            nested->startShowFlag = *shown == 0;
            movie->AddUnit(nested, -1, kItemParent);
            Release(nested);
            EXPECT_TRUE(movie->Export()) << name;
            pages += " " + name + ".html";
            Release(movie);
        }
    }
    for (const char* mode : {"external", "internal"}) {
        const std::string name = std::string("bitmap_") + mode;
        CMovie* movie = NewMovie(folder + "/" + name + ".swf", 320, 240);
        movie->SetPropertyUnit("component_folder", NewStringUnit("assets"), 0, nullptr);
        AddPainting(movie, "corner", 10, 10, 60, 60);
        AddBitmap(movie, (name + " picture").c_str(), 120, 90, 100, 80, mode);
        EXPECT_TRUE(movie->Export()) << name;
        pages += " " + name + ".html";
        Release(movie);
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    ASSERT_TRUE(fs::exists(folder + "/assets/bitmap_external_picture.swf"));
    EXPECT_FALSE(fs::exists(folder + "/assets/bitmap_internal_picture.swf"));
    ASSERT_TRUE(fs::exists(folder + "/external_child.swf"));
    ASSERT_TRUE(fs::exists(folder + "/external_hidden_child.swf"));
    EXPECT_FALSE(fs::exists(folder + "/internal_child.swf"));
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    std::string output;
    int status = RunCommand("RUFFLE_PAGES_NETWORKING=internal node " +
                                ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/export/ruffle_pages.mjs") + " " +
                                ShellQuote(SwfJudgesFolder()) + " " + ShellQuote(folder) + " " +
                                ShellQuote(folder + "/shots") + pages + " 2>&1",
                            &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    for (const char* shown : {"", "_hidden"}) {
        SCOPED_TRACE(shown);
        const std::string external = folder + "/shots/external" + shown + ".png";
        // The loaded child and the one defined inside look the same: their screenshots agree.
        std::string differ;
        RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(external) + " " +
                       ShellQuote(folder + "/shots/internal" + shown + ".png") + " null: 2>&1",
                   &differ);
        EXPECT_LE(std::atol(differ.c_str()), 320 * 240 / 100) << differ << "\n" << output;
        // The orange of both paintings covers more than the corner's 50 x 50 pixels when the child
        // is shown, and about the corner alone when it is hidden.
        std::string orange;
        RunCommand("convert " + ShellQuote(external) +
                       " -fuzz 10% -fill black +opaque 'rgb(250,160,40)' -fill white -opaque 'rgb(250,160,40)'"
                       " -format '%[fx:round(mean*w*h)]' info: 2>&1",
                   &orange);
        if (*shown == 0) EXPECT_GT(std::atol(orange.c_str()), 150 * 100) << orange;
        else EXPECT_LT(std::atol(orange.c_str()), 60 * 60) << orange;
    }
    // The loaded bitmap and the one defined inside agree outside the band around the edges, and both
    // show its four quarters (60 x 45 pixels each).
    const std::string external = folder + "/shots/bitmap_external.png", internal = folder + "/shots/bitmap_internal.png";
    std::string log;
    const int64_t differing = swf_test::CompareOutsideBand(internal, external, log);
    EXPECT_GE(differing, 0) << log;
    std::printf("bitmap pixels differing outside the band: %lld\n", static_cast<long long>(differing));
    EXPECT_LE(differing, 320 * 240 / 100) << log << "\n" << output;
    for (const char* colour : {"rgb(230,30,30)", "rgb(30,200,60)", "rgb(30,60,220)", "rgb(240,220,20)"}) {
        EXPECT_GT(ColourPixels(external, colour), 60 * 45 * 9 / 10) << colour;
        EXPECT_GT(ColourPixels(internal, colour), 60 * 45 * 9 / 10) << colour;
    }
}

// ---- loop modes ----

// Actions: class names with their properties.
using Actions = std::vector<std::pair<const char*, std::vector<std::pair<const char*, std::string>>>>;

void AddTo(CArray* script, const Actions& actions) {
    for (const auto& [className, properties] : actions) {
        CAction* action = AsAction(CreateObjectByName(className, nullptr));
        ASSERT_NE(action, nullptr) << className;
        for (const auto& [name, value] : properties) SetText(action, name, value.c_str());
        script->AddUnit(action, -1, kItemParent);
    }
}

// The actions of one frame: a new actions object at the end of the scene holding them.
void AddFrameActions(CArray* scene, const Actions& actions) {
    CObject* holder = static_cast<CObject*>(CreateObjectByName("ActionsObject", nullptr));
    scene->AddUnit(holder, -1, kItemParent);
    AddTo(static_cast<CArray*>(static_cast<CObject*>(holder->PropertyValue(holder->FindProperty("script")))), actions);
}

void AddPause(CArray* scene, double seconds) {
    CDelay* pause = NewDelay();
    pause->SetValue(seconds);
    scene->AddUnit(pause, -1, kItemParent);
}

constexpr double kLoopRate = 30;
// What the clock traces after 45 and after 90 frames: by then every movie below has come to its end,
// whatever its loop mode, once and again.
const char* const kClockStart = "clock 45";
const char* const kClockEnd = "clock 90";

// A movie in the loop mode whose three frames, a tenth of a second apart, trace "enter a", "enter b"
// and "enter c"; beside it a clock sprite counts the frames it is shown, traces kClockStart and starts
// the movie (which a waiting movie waits for), then traces kClockEnd. Without ticking the clock is a
// still sprite (its counter is a Flash 8 undeclared variable, which ActionScript 3 refuses).
CMovie* LoopMovie(const std::string& path, const char* mode, bool ticking = true) {
    CMovie* movie = NewMovie(path, 320, 240);
    movie->SetPropertyUnit("frame_rate", NewNumberUnit(kLoopRate), 0, nullptr);
    movie->SetPropertyUnit("color_depth", NewNumberUnit(3), 0, nullptr);
    movie->SetPropertyUnit("loop_mode", NewStringUnit(mode), 0, nullptr);
    CImage* clock = AddPainting(movie, "clock", 40, 30, 280, 210);
    clock->SetEnableSprite(true);
    CObject* feature = ticking ? clock->AddFeature("FeatureEventFrame") : nullptr;
    EXPECT_TRUE(feature != nullptr || !ticking);
    if (feature != nullptr) {
        SetText(feature, "event", "onEnterFrame");
        AddTo(FeatureActions(feature), {{"ActionInstruction", {{"value", "if (!ticks) ticks = 0;"}}},
                                        {"ActionInstruction", {{"value", "ticks = ticks + 1;"}}},
                                        {"ActionIf", {{"value", "ticks == 45"}}},
                                        {"ActionTrace", {{"value", std::string("\"") + kClockStart + "\""}}},
                                        {"ActionPlay", {{"link", "movie"}}},
                                        {"ActionEnd", {}},
                                        {"ActionIf", {{"value", "ticks == 90"}}},
                                        {"ActionTrace", {{"value", std::string("\"") + kClockEnd + "\""}}},
                                        {"ActionEnd", {}}});
    }
    movie->CreateScenesAndBuild();
    auto* scenes = static_cast<CArray*>(static_cast<CObject*>(movie->GetScenes()));
    auto* scene = static_cast<CArray*>(CreateObjectByName("SceneElement", nullptr));
    scene->SetName("Scene 1", 0);
    scenes->AddUnit(scene, -1, kItemParent);
    AddFrameActions(scene, {{"ActionTrace", {{"value", "\"enter a\""}}}});
    AddPause(scene, 0.1);
    AddFrameActions(scene, {{"ActionTrace", {{"value", "\"enter b\""}}}});
    AddPause(scene, 0.1);
    AddFrameActions(scene, {{"ActionTrace", {{"value", "\"enter c\""}}}});
    return movie;
}

int64_t g_handMilliseconds = 0;
int64_t HandClock() { return g_handMilliseconds; }

// The lines our preview traces in its first frames (a clock by hand, a frame each 34 ms).
std::vector<std::string> PreviewTraces(CMovie* movie, int32_t frames) {
    g_handMilliseconds = 0;
    SetHighResolutionClockSource(&HandClock, 1000);
    testing::internal::CaptureStderr();
    StartProjectRun(movie);
    for (int32_t f = 0; f < frames; ++f) {
        g_handMilliseconds = 34 * f;
        TickIdleObjects();
        ReleaseDeferred();
    }
    StopProjectRun(movie);
    const std::string text = testing::internal::GetCapturedStderr();
    SetHighResolutionClockSource(nullptr, 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines up to the count-th time the line was traced (all when it never was).
std::vector<std::string> Until(const std::vector<std::string>& lines, const std::string& until, int32_t count) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line == until && --count == 0) break;
        out.push_back(line);
    }
    return out;
}

// Where each loop mode leaves a movie at its end in our preview: "stop" holds its last frame until the
// clock starts it again, "wait" holds its first until then and afterwards comes back to wait there
// again, "restart" goes back to its first frame.
TEST(LoopModesPreview, EachModeEndsTheMovieAsItSays) {
    EnsureSetup();
    ErrorSink sink;
    const std::string folder = TestTempDir() + "/loops-preview";
    struct Case {
        const char* mode;
        std::string until;
        int32_t count;
        std::vector<std::string> lines;
    } cases[] = {
        {"stop", kClockEnd, 1, {"enter a", "enter b", "enter c", kClockStart, "enter a", "enter b", "enter c"}},
        {"wait", kClockEnd, 1, {"enter a", kClockStart, "enter b", "enter c"}},
        {"restart", "enter a", 2, {"enter a", "enter b", "enter c"}},
    };
    for (const Case& c : cases) {
        CMovie* movie = LoopMovie(folder + "/" + c.mode + ".swf", c.mode);
        EXPECT_EQ(Until(PreviewTraces(movie, 120), c.until, c.count), c.lines) << c.mode;
        Release(movie);
        ReleaseDeferred();
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// Exported with the real export, each movie plays in its own page until it traced what decides its
// loop mode: "stop" and "wait" until the clock's second line (a stopped timeline traces nothing in
// 45 frames), "restart" until its first frame came round again, in Flash 8 and in Flash 9. The lines
// up to there are our preview's.
TEST(RufflePagesInterop, LoopModesEndTheMovieInThePageAsInPreview) {
    EnsureSetup();
    const std::string folder = TestTempDir() + "/ruffle-loops";
    fs::remove_all(folder);
    fs::create_directories(folder + "/shots");
    struct Mode {
        const char* name;
        const char* loop;
        int32_t swfVersion;
        std::string until;
        int32_t count;
        std::vector<std::string> preview;
    } modes[] = {{"stop", "stop", 8, kClockEnd, 1, {}},
                 {"wait", "wait", 8, kClockEnd, 1, {}},
                 {"restart", "restart", 8, "enter a", 2, {}},
                 {"restart9", "restart", 9, "enter a", 2, {}}};
    ErrorSink sink;
    std::string pages, until;
    for (Mode& mode : modes) {
        CMovie* movie = LoopMovie(folder + "/" + mode.name + ".swf", mode.loop, mode.swfVersion < 9);
        mode.preview = PreviewTraces(movie, 120);
        movie->SetPropertyUnit("swf_version", NewNumberUnit(mode.swfVersion), 0, nullptr);
        EXPECT_TRUE(movie->Export()) << mode.name;
        Release(movie);
        ReleaseDeferred();
        pages += std::string(" ") + mode.name + ".html";
        until += std::string(until.empty() ? "{" : ", ") + "\"" + mode.name + ".html\": {\"until\": \"" + mode.until +
                 "\", \"count\": " + std::to_string(mode.count) + "}";
    }
    until += "}";
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    std::string output;
    const int status = RunCommand("RUFFLE_PAGES_UNTIL=" + ShellQuote(until) + " node " +
                                      ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/export/ruffle_pages.mjs") + " " +
                                      ShellQuote(SwfJudgesFolder()) + " " + ShellQuote(folder) + " " +
                                      ShellQuote(folder + "/shots") + pages + " 2>&1",
                                  &output);
    ASSERT_EQ(status, 0) << output;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const std::vector<std::string> lines = PageLines(output, std::string(mode.name) + ".html");
        std::vector<std::string> traced;
        for (const std::string& line : lines) {
            EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
            EXPECT_NE(line, "TIMEOUT") << Joined(lines);
            if (line.rfind("TRACE ", 0) == 0) traced.push_back(line.substr(6));
        }
        EXPECT_EQ(Until(traced, mode.until, mode.count), Until(mode.preview, mode.until, mode.count)) << Joined(lines);
    }
}

}  // namespace
