// Action lists in the exported SWF 8 movie: frame actions of every element, timeline and statement
// kind trace the same lines in Ruffle as in the preview; the browser and host actions become the
// GetURL2 and FSCommand requests that avm1-parser reads, and Ruffle (which may open nothing) logs them.
// Ruffle plays these movies in the executable's one browser run, that of the behaviour parity test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "behaviour_support.h"
#include "codegen/codegen_setup.h"
#include "core/byte_stream.h"
#include "elements/idle_step.h"
#include "export/swf8_export.h"
#include "object/idle_objects.h"
#include "platform/clock.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "swf/swf_action.h"
#include "swf/swf_tags.h"
#include "timeline/action.h"
#include "timeline/project_run.h"

void InitScriptKeywordTables();
// The probe's DoAction for the clips (probe_test.cpp).
CSwfDoAction* MakeProbe(const std::vector<std::string>& clips);

using namespace behaviour_test;
namespace fs = std::filesystem;

namespace {

constexpr double kRate = 30;
// Frames the preview plays of the timeline actions: the whole movie twice, restart included.
constexpr int32_t kPreviewFrames = 90;

int64_t g_milliseconds = 0;
int64_t HandClock() { return g_milliseconds; }

std::string Scratch() {
    fs::path dir = fs::path(VORP_BINARY_DIR) / "action_interop";
    fs::create_directories(dir);
    return dir.string();
}

using Props = std::map<std::string, std::string>;

CAction* NewAction(const char* className, const Props& properties = {}) {
    CAction* action = AsAction(CreateObjectByName(className, nullptr));
    EXPECT_NE(action, nullptr) << className;
    for (const auto& p : properties) SetText(action, p.first.c_str(), p.second.c_str());
    return action;
}

// A new actions object at the end of the scene, holding the actions: the code of one frame.
void AddActions(CArray* scene, const std::vector<CAction*>& actions) {
    CObject* holder = static_cast<CObject*>(CreateObjectByName("ActionsObject", nullptr));
    scene->AddUnit(holder, -1, kItemParent);
    CArray* script = static_cast<CArray*>(static_cast<CObject*>(holder->PropertyValue(holder->FindProperty("script"))));
    for (CAction* action : actions) script->AddUnit(action, -1, kItemParent);
}

CObject* AddEventTo(CArray* scene, const char* className) {
    CObject* event = static_cast<CObject*>(CreateObjectByName(className, nullptr));
    scene->AddUnit(event, -1, kItemParent);
    return event;
}

void AddPause(CArray* scene, double seconds) {
    CDelay* pause = NewDelay();
    pause->SetValue(seconds);
    scene->AddUnit(pause, -1, kItemParent);
}

CMovie* NewMovie() {
    CMovie* movie = Create<CMovie>("Movie");
    movie->SetPropertyUnit("frame_rate", NewNumberUnit(kRate), 0, nullptr);
    movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    movie->SetPropertyUnit("bitmap_width", NewNumberUnit(400), 0, nullptr);
    movie->SetPropertyUnit("bitmap_height", NewNumberUnit(300), 0, nullptr);
    return movie;
}

// Frame actions of every element, timeline and statement kind.
CMovie* TimelineActionsMovie() {
    CMovie* movie = NewMovie();
    CImage* box = AddElement(movie, "box", "Image");
    box->SetEnableSprite(false);
    AddElement(box, "s0")->SetPosition(40, 40);
    AddElement(box, "s1")->SetPosition(140, 40);
    CArray* scene = FirstScene(movie);
    AddActions(scene, {NewAction("ActionInstruction", {{"value", "if (!started) { started = true; round = 0; }"}}),
                       NewAction("ActionTrace", {{"value", "\"start \" + round"}}),
                       NewAction("ActionLet", {{"variable", "n"}, {"value", "1"}}),
                       NewAction("ActionIf", {{"value", "n > 0"}}),
                       NewAction("ActionTrace", {{"value", "\"then \" + n"}}),
                       NewAction("ActionElse"),
                       NewAction("ActionTrace", {{"value", "\"else\""}}),
                       NewAction("ActionEnd"),
                       NewAction("ActionHide", {{"link", "movie[box][s1]"}}),
                       NewAction("ActionSetProperty", {{"property", "_alpha"}, {"link", "movie[box][s0]"}, {"value", "50"}}),
                       NewAction("ActionGetProperty", {{"variable", "a"}, {"property", "_alpha"}, {"link", "movie[box][s0]"}}),
                       NewAction("ActionTrace", {{"value", "\"alpha \" + a"}}),
                       NewAction("ActionStop", {{"link", "movie[box][s0]"}}),
                       NewAction("ActionPlay", {{"link", "movie[box][s0]"}}),
                       NewAction("ActionStart", {{"link", "movie[box][none]"}}),
                       NewAction("ActionCall", {{"link", "movie[box][s0]"}, {"function", "gotoAndStop"}, {"parameters", "1"}}),
                       NewAction("ActionStopAllSound")});
    AddPause(scene, 0.1);
    SetText(AddEventTo(scene, "EventFrameLabel"), "label", "top");
    AddActions(scene, {NewAction("ActionLet", {{"variable", "round"}, {"value", "round + 1"}}),
                       NewAction("ActionTrace", {{"value", "\"round \" + round"}})});
    AddPause(scene, 0.1);
    AddActions(scene, {NewAction("ActionIf", {{"value", "round == 1"}}),
                       NewAction("ActionGotoFrame", {{"link", "movie"}, {"frame", "top"}}),
                       NewAction("ActionElseIf", {{"value", "round == 2"}}),
                       NewAction("ActionGotoFrame", {{"link", "movie"}, {"frame", "1"}}),
                       NewAction("ActionElse"),
                       NewAction("ActionTrace", {{"value", "\"on\""}}),
                       NewAction("ActionEnd"),
                       NewAction("ActionTrace", {{"value", "\"after \" + round"}})});
    AddPause(scene, 0.1);
    AddActions(scene, {NewAction("ActionShow", {{"link", "movie[box][s1]"}}),
                       NewAction("ActionTrace", {{"value", "\"shown\""}})});
    AddPause(scene, 0.1);
    AddActions(scene, {NewAction("ActionIf", {{"value", "round == 3"}}), NewAction("ActionRestart"),
                       NewAction("ActionEnd")});
    AddPause(scene, 0.1);
    scene->AddUnit(CreateObjectByName("EventStopMovie", nullptr), -1, kItemParent);
    return movie;
}

// The browser and host actions in the first frame, then a trace; with print the two print forms too.
CMovie* BrowserActionsMovie(bool print) {
    CMovie* movie = NewMovie();
    CImage* box = AddElement(movie, "box", "Image");
    box->SetEnableSprite(false);
    AddElement(box, "s0")->SetPosition(40, 40);
    CArray* scene = FirstScene(movie);
    std::vector<CAction*> actions = {
        NewAction("ActionGetURL", {{"url", "http://example.org/a\"b\\c\r\nd"}, {"target", "_blank"}}),
        NewAction("ActionOpenEmail", {{"address", "ann@example.org"}, {"subject", "Q&A #2"}}),
        NewAction("ActionFSCommand", {{"command", "mycommand"}, {"parameters", "p\"1"}}),
        NewAction("ActionIECommand", {{"expression", "alert(\"hi\")"}})};
    if (print) {
        actions.push_back(NewAction("ActionPrint"));
        actions.push_back(NewAction("ActionPrint", {{"mode", "bitmap"}, {"target", "movie[box][s0]"}}));
    }
    actions.push_back(NewAction("ActionTrace", {{"value", "\"done\""}}));
    AddActions(scene, actions);
    AddPause(scene, 0.1);
    scene->AddUnit(CreateObjectByName("EventStopMovie", nullptr), -1, kItemParent);
    return movie;
}

// The movie exported by the SWF 8 driver; the file's path, or empty after a failure.
std::string Export(CMovie* movie, const std::string& name) {
    const std::string path = Scratch() + "/" + name + ".swf";
    std::error_code ignored;
    fs::remove(path, ignored);
    movie->SetExportFileName(path.c_str(), 0);
    if (!ExportSwf8(movie)) return std::string();
    return fs::exists(path) ? path : std::string();
}

// A copy of the movie with the probe for the clips before its first ShowFrame; the copy's path, or
// empty after a failure (added to the test).
std::string Probed(const std::string& movie, const std::vector<std::string>& clips) {
    CSwfDoAction* probe = MakeProbe(clips);
    CByteStream tag;
    probe->Write(tag);
    delete probe;
    const std::string stem = movie.substr(0, movie.size() - 4);
    PutFile(stem + "_probe.bin", std::string(reinterpret_cast<const char*>(tag.data), static_cast<size_t>(tag.length)));
    std::string messages;
    if (RunCommand(std::string(kSystemPython) + " " + ShellQuote(SourcePath("/tests/swf/insert_probe.py")) + " " +
                       ShellQuote(movie) + " " + ShellQuote(stem + "_probe.bin") + " " + ShellQuote(stem + "_probed.swf") +
                       " 2>&1",
                   &messages) != 0) {
        ADD_FAILURE() << messages;
        return std::string();
    }
    return stem + "_probed.swf";
}

// One played frame of the preview: the frame's number (from 1) and whether the clip shows.
struct PlayedFrame {
    int32_t frame;
    bool shown;
    bool operator==(const PlayedFrame& o) const { return frame == o.frame && shown == o.shown; }
};

// The lines the preview traces while it plays the movie for the frames, and per frame the clip's state.
std::vector<std::string> PreviewTraces(CMovie* movie, int32_t frames, const char* clip = nullptr,
                                       std::vector<PlayedFrame>* played = nullptr) {
    g_milliseconds = 0;
    SetHighResolutionClockSource(&HandClock, 1000);
    testing::internal::CaptureStderr();
    StartProjectRun(movie);
    CImage* watched = clip != nullptr ? dynamic_cast<CImage*>(movie->FindByPath(clip)) : nullptr;
    for (int32_t f = 0; f < frames; ++f) {
        g_milliseconds = 34 * f;
        TickIdleObjects();
        ReleaseDeferred();
        if (watched != nullptr && played != nullptr)
            played->push_back({movie->GetBuild()->currentIndex + 1, watched->IsVisible()});
    }
    StopProjectRun(movie);
    const std::string text = testing::internal::GetCapturedStderr();
    SetHighResolutionClockSource(nullptr, 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// What Ruffle reported, per movie file name: its lines after "MOVIE".
std::map<std::string, std::vector<std::string>> ReportsByMovie(const std::string& output) {
    std::map<std::string, std::vector<std::string>> reports;
    std::istringstream lines(output);
    std::string line, current;
    while (std::getline(lines, line)) {
        if (line.rfind("MOVIE ", 0) == 0)
            current = line.substr(6);
        else if (!current.empty())
            reports[current].push_back(line);
    }
    return reports;
}

// The URL requests avm1-parser reads in the judge's dump: per GetUrl2, its method field and the texts
// pushed for it, that is since the last action that is no push, read or concatenation (a pushed text
// may run over several lines).
struct UrlRequest {
    std::string fields;
    std::vector<std::string> pushed;
};
std::vector<UrlRequest> UrlRequests(const std::string& dump) {
    std::vector<UrlRequest> requests;
    std::vector<std::string> pushed;
    bool inString = false;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find_first_not_of(' ');
        const std::string text = at == std::string::npos ? std::string() : line.substr(at);
        const bool record = text.rfind("ACTION ", 0) == 0 || text.rfind("FLOW ", 0) == 0 || text.rfind("TAG ", 0) == 0 ||
                            text.rfind("FILE ", 0) == 0 || text.rfind("HEADER ", 0) == 0;
        if (!record && inString) {
            pushed.back() += "\n" + line;
            continue;
        }
        inString = false;
        if (text.rfind("ACTION Push ", 0) == 0) {
            // The values of one Push are blank-separated; a text of this movie holds no "String:" inside.
            std::string rest = text.substr(12);
            size_t p = 0;
            while ((p = rest.find("String:", p)) != std::string::npos) {
                size_t end = rest.find(" String:", p + 7);
                pushed.push_back(rest.substr(p + 7, end == std::string::npos ? std::string::npos : end - p - 7));
                p = end == std::string::npos ? rest.size() : end + 1;
                inString = true;
            }
        } else if (text.rfind("ACTION GetUrl2 ", 0) == 0) {
            requests.push_back({text.substr(15), pushed});
            pushed.clear();
        } else {
            // Only what builds the request's two values counts.
            bool builds = false;
            for (const char* kept : {"ACTION GetVariable", "ACTION GetMember", "ACTION StackSwap", "ACTION StringAdd"})
                builds = builds || text.rfind(kept, 0) == 0;
            if (!builds) pushed.clear();
        }
    }
    return requests;
}

class ActionExport : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursForExport();
    }
    void TearDown() override { ReleaseDeferred(); }
};

}  // namespace

// The frame code of the movie's timeline for Flash 8: each frame's scripts' source, in order.
std::vector<std::string> FrameCode(CMovie* movie) {
    movie->MakeTimelineCode(0, kRate, 4);
    std::vector<std::string> code;
    CArray* build = movie->GetBuild();
    for (int32_t f = 0; build != nullptr && f < build->Count(); ++f) {
        CFrame* frame = AsFrame(build->ItemAt(f));
        CArray* scripts = frame != nullptr ? frame->GetScripts() : nullptr;
        for (int32_t k = 0; scripts != nullptr && k < scripts->Count(); ++k) {
            if (!scripts->ItemAt(k)->IsActionScript()) continue;
            CString text;
            GatherSource(static_cast<CActionScript*>(scripts->ItemAt(k)), text);
            code.push_back(std::to_string(f) + ": " + text.data);
        }
    }
    return code;
}

// The action movies are kept as fixtures (VORP_WRITE_ACTION_FIXTURES=1 writes them into the tree
// again; the behaviour fuzz target takes them as seeds): loaded, they write the frame code of a movie
// built here.
TEST_F(ActionExport, KeptMoviesWriteTheSameFrameCode) {
    const char* write = std::getenv("VORP_WRITE_ACTION_FIXTURES");
    const std::vector<std::pair<std::string, std::function<CMovie*()>>> fixtures = {
        {"actions_timeline", TimelineActionsMovie}, {"actions_browser", [] { return BrowserActionsMovie(true); }}};
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.first);
        const std::string path = SourcePath("/tests/timeline/fixtures/" + fixture.first + ".movie");
        Held<CMovie> built(fixture.second());
        if (write != nullptr && std::string(write) == "1")
            PutFile(path, timeline_test::SaveToBytes(built.get(), "fixture.movie"));
        const std::string bytes = GetFile(path);
        ASSERT_FALSE(bytes.empty());
        ErrorSink errors;
        Held<CObject> loaded(timeline_test::LoadFromBytes(bytes, "fixture.movie"));
        CMovie* movie = AsMovie(loaded.get());
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->modified, 0) << "loading the actions changes nothing";
        const std::vector<std::string> expected = FrameCode(built.get());
        EXPECT_GE(expected.size(), 2u);
        EXPECT_EQ(FrameCode(movie), expected);
        EXPECT_TRUE(errors.Texts().empty()) << errors.Last();
    }
}

// The frame actions of every kind trace the lines the Ruffle run is judged against (restart included);
// the browser and host actions become GetURL2 requests that avm1-parser reads.
TEST_F(ActionExport, InteropActionListsTraceAndAskTheHost) {
    Held<CMovie> browser(BrowserActionsMovie(true));
    const std::string browserPath = Export(browser.get(), "browser_actions");
    ASSERT_FALSE(browserPath.empty());
    Held<CMovie> previewed(TimelineActionsMovie());
    const std::vector<std::string> preview = PreviewTraces(previewed.get(), kPreviewFrames);
    const std::vector<std::string> expected = {"start 0", "then 1", "alpha 50", "round 1", "after 1", "round 2",
                                               "after 2", "start 2", "then 1",  "alpha 50", "round 3", "on",
                                               "after 3", "shown",   "start 3", "then 1",   "alpha 50", "round 4",
                                               "on",      "after 4", "shown"};
    EXPECT_EQ(preview, expected);
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    const std::string npm = SwfJudgesFolder();
    std::string dump;
    ASSERT_EQ(RunCommand("node " + ShellQuote(SourcePath("/tests/swf/judge_swf.mjs")) + " " + ShellQuote(npm) + " " +
                             ShellQuote(browserPath) + " 2>&1",
                         &dump),
              0)
        << dump;
    const std::vector<UrlRequest> requests = UrlRequests(dump);
    const std::vector<std::vector<std::string>> pushed = {
        {"http://example.org/a\"b\\c\r\nd", "_blank"},
        {"mailto:ann@example.org?subject=Q%26A%20%232", ""},
        {"mycommand", "p\"1", "FSCommand:"},
        {"javascript:alert(\"hi\")", ""},
        {"print:", "_level0"},
        {"printasbitmap:", "_root", "s0"},
    };
    ASSERT_EQ(requests.size(), pushed.size()) << dump;
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].pushed, pushed[i]) << "request " << i;
        EXPECT_EQ(requests[i].fields, "{\"method\":0,\"loadTarget\":false,\"loadVariables\":false}");
    }
}

namespace behaviour_test {

// The action movies join the executable's one browser run (the behaviour parity test): the timeline
// actions with the probe for s1, and the host actions without print (Ruffle cannot print: it loads
// "print:" into level 0).
std::vector<RuffleMovie> ActionRuffleMovies() {
    std::vector<RuffleMovie> movies;
    Held<CMovie> movie(TimelineActionsMovie());
    const std::string path = Export(movie.get(), "timeline_actions");
    const std::string probed = path.empty() ? std::string() : Probed(path, {"s1"});
    Held<CMovie> hostOnly(BrowserActionsMovie(false));
    const std::string hostPath = Export(hostOnly.get(), "host_actions");
    EXPECT_FALSE(probed.empty());
    EXPECT_FALSE(hostPath.empty());
    // The timeline movie plays until the preview's last line (as often as the preview traces it); the
    // host movie until its "done", and a second more for the requests logged beside it.
    Held<CMovie> previewed(TimelineActionsMovie());
    const std::vector<std::string> preview = PreviewTraces(previewed.get(), kPreviewFrames, "movie[box][s1]", nullptr);
    if (!probed.empty()) {
        RuffleMovie played{probed, 400, 300, 20000};
        if (!preview.empty()) {
            played.until = preview.back();
            played.untilCount = static_cast<int32_t>(std::count(preview.begin(), preview.end(), preview.back()));
            played.settleMs = 300;
        }
        movies.push_back(played);
    }
    if (!hostPath.empty()) movies.push_back({hostPath, 400, 300, 10000, "done", 1, 1000});
    return movies;
}

// Ruffle traces the preview's lines and hides and shows s1 after as many played frames; web, mail and
// JavaScript requests are logged, never opened; the command reaches the host.
void JudgeActionRuffleReports(const std::string& output) {
    Held<CMovie> previewed(TimelineActionsMovie());
    std::vector<PlayedFrame> played;
    const std::vector<std::string> preview = PreviewTraces(previewed.get(), kPreviewFrames, "movie[box][s1]", &played);
    const auto reports = ReportsByMovie(output);

    // The probe's lines for s1 (twelve fields) and the movie's own trace lines.
    std::vector<std::string> traced;
    std::vector<bool> probeShown;
    for (const std::string& line : reports.count("timeline_actions_probed.swf") ? reports.at("timeline_actions_probed.swf")
                                                                             : std::vector<std::string>{}) {
        if (line.rfind("TRACE ", 0) != 0) continue;
        std::istringstream in(line.substr(6));
        std::vector<std::string> f;
        for (std::string w; in >> w;) f.push_back(w);
        if (f.size() == 12 && f[1] == "s1")
            probeShown.push_back(f[7] == "true");
        else
            traced.push_back(line.substr(6));
    }
    EXPECT_EQ(traced, preview) << output;
    // The hidden clip shows again after as many played frames on both sides (gotos by label and number
    // included): Ruffle runs a frame's code before the probe's line of that frame.
    auto hiddenFrames = [](const std::vector<bool>& shown) {
        size_t n = 0;
        while (n < shown.size() && !shown[n]) ++n;
        return n;
    };
    std::vector<bool> previewShown;
    for (const PlayedFrame& p : played) previewShown.push_back(p.shown);
    ASSERT_LT(hiddenFrames(previewShown), previewShown.size());
    EXPECT_EQ(hiddenFrames(probeShown), hiddenFrames(previewShown)) << output;
    // Restarted, the movie hides the clip again and shows it once more.
    auto shownStretches = [](const std::vector<bool>& shown) {
        int32_t n = 0;
        for (size_t i = 0; i < shown.size(); ++i) n += shown[i] && (i == 0 || !shown[i - 1]);
        return n;
    };
    EXPECT_EQ(shownStretches(previewShown), 2);
    EXPECT_EQ(shownStretches(probeShown), 2) << output;
    ASSERT_FALSE(probeShown.empty()) << output;
    EXPECT_TRUE(probeShown.back());

    int32_t refusedUrls = 0, commands = 0;
    bool done = false;
    for (const std::string& line : reports.count("host_actions.swf") ? reports.at("host_actions.swf")
                                                                     : std::vector<std::string>{}) {
        if (line.find("SWF tried to open a URL, but opening URLs is not allowed") != std::string::npos) ++refusedUrls;
        if (line.find("Unhandled FSCommand: mycommand") != std::string::npos) ++commands;
        if (line == "TRACE done") done = true;
        EXPECT_EQ(line.rfind("ERROR", 0), std::string::npos) << line;
    }
    EXPECT_EQ(refusedUrls, 3) << output;
    EXPECT_EQ(commands, 1) << output;
    EXPECT_TRUE(done) << output;
}

}  // namespace behaviour_test
