// Parity of preview and export for the behaviour fixtures: each fixture's timeline is built for
// Flash 8 and exported through the element export walk, the probe goes before its first ShowFrame and
// Ruffle plays it; the probe's lines for every frame and named clip are compared with the preview's
// ticks of the same timeline. The same page first plays a hand-made movie, uncompressed and
// compressed, to show that the probe reports what a movie does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "behaviour_support.h"
#include "script/script_class.h"
#include "core/byte_stream.h"
#include "support/test_files.h"
#include "swf/export_names.h"
#include "swf/export_walk.h"
#include "swf/swf_export.h"
#include "swf/swf_action.h"
#include "swf/swf_tags.h"
#include "elements/idle_step.h"
#include "object/idle_objects.h"
#include "platform/clock.h"
#include "timeline/project_run.h"

using namespace behaviour_test;
namespace fs = std::filesystem;

void InitScriptKeywordTables();

// The probe's DoAction for the clips (made of AVM1 records), and a movie of three frames whose clip
// "ball" is placed, moved and removed (probe_test.cpp).
CSwfDoAction* MakeProbe(const std::vector<std::string>& clips);
std::string BallMovie(int32_t version);

namespace {

constexpr double kRate = 30;

std::string Scratch() {
    fs::path dir = fs::path(VORP_BINARY_DIR) / "behaviour_parity";
    fs::create_directories(dir);
    return dir.string();
}

CMovie* LoadFixture(const std::string& name) {
    const std::string bytes = GetFile(SourcePath("/tests/timeline/fixtures/" + name + ".movie"));
    return AsMovie(timeline_test::LoadFromBytes(bytes, "fixture.movie"));
}

// The fixture's timeline built for Flash 8 and walked into an SWF 8 file; its path. codeFrames tells
// which frames run frame code (a DoAction).
std::string Export(const std::string& name, std::vector<bool>& codeFrames) {
    Held<CMovie> movie(LoadFixture(name));
    if (movie.get() == nullptr) return std::string();
    movie->MakeTimelineCode(0, kRate, 4);
    CSwfExport ex(true);
    AttachSwfExport(movie.get(), &ex);
    ex.frameRate = kRate;
    AssignExportPaths(ex, movie.get(), 4);
    ex.AddSwfRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    ExportSwfContainer(ex, movie.get(), nullptr, 0);
    ExportSwfFrames(ex, movie.get(), ex.movie->list);
    codeFrames.assign(1, false);
    for (int32_t i = 0; i < ex.movie->list.Count(); ++i) {
        CSwfRecord* record = ex.movie->list.At(i);
        if (record->IsShowFrame())
            codeFrames.push_back(false);
        else if (dynamic_cast<CSwfDoAction*>(record) != nullptr)
            codeFrames.back() = true;
    }
    CByteStream out;
    ex.movie->WriteToStream(out, 8, 400 * 20, 300 * 20, kRate);
    AttachSwfExport(movie.get(), nullptr);
    const std::string path = Scratch() + "/" + name + ".swf";
    PutFile(path, std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length)));
    return path;
}

int64_t g_milliseconds = 0;
int64_t HandClock() { return g_milliseconds; }

// The clips of a fixture: the sprites below its container "box".
std::vector<std::string> ClipsOf(CMovie* movie) {
    std::vector<std::string> clips;
    CObject* box = movie->FindByPath("movie[box]");
    if (box == nullptr || !box->IsArray()) return clips;
    CArray* items = static_cast<CArray*>(box);
    for (int32_t i = 0; i < items->Count(); ++i) clips.emplace_back(items->ItemAt(i)->GetName());
    return clips;
}

// Whether each clip is shown, frame by frame, as the preview plays the fixture from its start.
std::vector<std::vector<bool>> PreviewShown(const std::string& name, int32_t frames) {
    std::vector<std::vector<bool>> shown;
    Held<CMovie> movie(LoadFixture(name));
    std::vector<CObject*> sprites;
    for (const std::string& clip : ClipsOf(movie.get())) sprites.push_back(movie->FindByPath(("movie[box][" + clip + "]").c_str()));
    g_milliseconds = 0;
    SetHighResolutionClockSource(&HandClock, 1000);
    StartProjectRun(movie.get());
    for (int32_t f = 0; f < frames; ++f) {
        if (f > 0) {
            g_milliseconds = 34 * f;
            TickIdleObjects();
            ReleaseDeferred();
        } else {
            TickIdleObjects();
        }
        std::vector<bool> row;
        for (CObject* sprite : sprites) row.push_back(sprite != nullptr && sprite->IsVisible());
        shown.push_back(row);
    }
    StopProjectRun(movie.get());
    SetHighResolutionClockSource(nullptr, 0);
    return shown;
}

// Writes the probe for the clips next to the movie and puts it into a copy of the movie; the copy's
// path, or empty after a failure (added to the test).
std::string Probed(const std::string& movie, const std::vector<std::string>& clips) {
    CSwfDoAction* probe = MakeProbe(clips);
    CByteStream tag;
    probe->Write(tag);
    delete probe;
    const std::string stem = movie.substr(0, movie.size() - 4);
    PutFile(stem + "_probe.bin", std::string(reinterpret_cast<const char*>(tag.data), static_cast<size_t>(tag.length)));
    std::string command = kSystemPython;
    command += " " + ShellQuote(SourcePath("/tests/swf/insert_probe.py"));
    command += " " + ShellQuote(movie) + " " + ShellQuote(stem + "_probe.bin");
    command += " " + ShellQuote(stem + "_probed.swf") + " 2>&1";
    std::string messages;
    if (RunCommand(command, &messages) != 0) {
        ADD_FAILURE() << messages;
        return std::string();
    }
    return stem + "_probed.swf";
}

class BehaviourParity : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehaviours();
        static bool engine = [] {
            InitScriptKeywordTables();
            InitScriptRuntime();
            return true;
        }();
        (void)engine;
    }
    void TearDown() override { ReleaseDeferred(); }
};

}  // namespace

TEST_F(BehaviourParity, InteropShownClipsMatchFrameByFrame) {
    const std::string dir = Scratch();
    const std::vector<std::string> fixtures = {"show_hide_orders", "play_stop", "changes", "moves", "waves", "labels_gotos"};
    std::ostringstream job;
    job << "{\"samePage\": true, \"movies\": [";
    std::map<std::string, std::vector<std::string>> clips;
    std::map<std::string, int32_t> frameCounts;
    std::map<std::string, std::vector<bool>> codeFrames;
    for (size_t i = 0; i < fixtures.size(); ++i) {
        const std::string& name = fixtures[i];
        Held<CMovie> movie(LoadFixture(name));
        clips[name] = ClipsOf(movie.get());
        const std::string path = Export(name, codeFrames[name]);
        ASSERT_FALSE(path.empty()) << name;
        ASSERT_FALSE(Probed(path, clips[name]).empty()) << name;
        Held<CMovie> built(LoadFixture(name));
        built->MakeTimelineCode(0, kRate, 4);
        frameCounts[name] = built->GetBuild()->Count();
        // Twice the movie's length and more: a loaded machine plays late.
        job << (i ? ", " : "") << "{\"file\": \"" << dir << "/" << name << "_probed.swf\", \"width\": 400, \"height\": 300, "
            << "\"waitMs\": " << static_cast<int32_t>(frameCounts[name] * 2000 / kRate + 1500) << "}";
    }
    for (int32_t version : {5, 8}) {
        const std::string name = "ball" + std::to_string(version);
        PutFile(dir + "/" + name + ".swf", BallMovie(version));
        const std::string probed = Probed(dir + "/" + name + ".swf", {"ball"});
        ASSERT_FALSE(probed.empty());
        const std::string bytes = GetFile(probed);
        EXPECT_EQ(bytes.substr(0, 3), version == 5 ? "FWS" : "CWS");
        if (version == 5) {
            EXPECT_EQ(WordAt(bytes, 4), bytes.size()) << "the header has the new length";
        }
        job << ", {\"file\": \"" << probed << "\", \"width\": 200, \"height\": 150, \"waitMs\": 1500}";
    }
    job << "]}";
    PutFile(dir + "/job.json", job.str());
    const std::string npm = InstallNpmPackages(
        "swf-judges-1", "swf-parser@0.14.1 avm1-parser@0.14.0 @ruffle-rs/ruffle@0.6.0 playwright-core@1.66.0",
        "playwright-core/package.json");
    std::string output;
    RunCommand("node " + ShellQuote(SourcePath("/tests/swf/ruffle_driver.mjs")) + " " + ShellQuote(npm) + " " +
                   ShellQuote(dir + "/job.json") + " 2>&1",
               &output);
    ASSERT_NE(output.find("END"), std::string::npos) << output;
    // Per movie, per frame and clip: the lines traced, in order.
    std::map<std::string, std::map<std::pair<int32_t, std::string>, std::vector<std::vector<std::string>>>> traced;
    std::istringstream lines(output);
    std::string line, current;
    while (std::getline(lines, line)) {
        if (line.rfind("MOVIE ", 0) == 0) current = line.substr(6, line.size() - 6 - std::string("_probed.swf").size());
        if (line.rfind("TRACE ", 0) != 0) continue;
        std::istringstream in(line.substr(6));
        std::vector<std::string> f;
        std::string w;
        while (in >> w) f.push_back(w);
        if (f.size() != 12) continue;
        traced[current][std::make_pair(std::stoi(f[0]), f[1])].push_back(f);
    }
    // The hand-made movie: placed in frame 1, still there in frame 2 and removed in frame 3. Version 5
    // has no createEmptyMovieClip, so its probe traces the first frame only.
    for (const char* name : {"ball5", "ball8"}) {
        SCOPED_TRACE(name);
        auto& lines = traced[name];
        auto at = [&](int32_t frame) -> const std::vector<std::string>* {
            auto it = lines.find({frame, "ball"});
            return it != lines.end() ? &it->second.front() : nullptr;
        };
        const std::vector<std::string>* first = at(1);
        ASSERT_NE(first, nullptr) << output;
        const std::vector<std::string> expected = {"1", "ball", "6710886.35", "6710886.35", "6710886.35", "6710886.35",
                                                   "100", "true", "100", "100", "0", "1"};
        for (size_t k : {0u, 1u, 6u, 7u, 8u, 9u, 10u, 11u}) EXPECT_EQ((*first)[k], expected[k]) << "field " << k;
        if (std::string(name) == "ball5") continue;
        ASSERT_NE(at(2), nullptr);
        EXPECT_EQ((*at(2))[7], "true");
        ASSERT_NE(at(3), nullptr);
        EXPECT_EQ((*at(3))[6], "undefined") << "the removed clip is gone";
    }
    for (const std::string& name : fixtures) {
        const int32_t frames = frameCounts[name];
        const std::vector<std::vector<bool>> preview = PreviewShown(name, frames);
        for (int32_t f = 0; f < frames; ++f) {
            for (size_t c = 0; c < clips[name].size(); ++c) {
                const std::string& clip = clips[name][c];
                auto it = traced[name].find({f + 1, clip});
                if (it == traced[name].end()) {
                    ADD_FAILURE() << name << " frame " << f + 1 << " clip " << clip << ": not traced";
                    continue;
                }
                auto shownIn = [](const std::vector<std::string>& fields) {
                    return fields[6] != "undefined" && fields[7] == "true";
                };
                bool shown = shownIn(it->second.front());
                // What frame code changes, the probe sees in its next line: the next one of a stopped
                // frame, else the first of the next frame.
                const std::vector<std::string>* next = nullptr;
                if (it->second.size() > 1) {
                    next = &it->second[1];
                } else if (auto after = traced[name].find({f + 2, clip}); after != traced[name].end()) {
                    next = &after->second.front();
                }
                if (shown != preview[f][c] && f < static_cast<int32_t>(codeFrames[name].size()) && codeFrames[name][f] &&
                    next != nullptr)
                    shown = shownIn(*next);
                EXPECT_EQ(shown, preview[f][c]) << name << " frame " << f + 1 << " clip " << clip << " field _visible: " << it->second.front()[6] << " " << it->second.front()[7];
            }
        }
    }
}
