// Parity of preview and export for the behaviour fixtures: each fixture is exported by the SWF 8
// driver with its real steps, the probe goes before its first ShowFrame and Ruffle plays it; the
// probe's lines for every frame and named clip (presence, visibility, bounds, alpha, scale, rotation
// and the frame of a clip's own timeline) are compared with the preview's ticks of the same movie. The
// clips are small pictures, so their bounds are set on both sides; the preview's are measured
// unrounded. The same page first plays a hand-made movie, uncompressed and compressed, to show that the
// probe reports what a movie does; the action movies of action_export_test.cpp play in the same run,
// the executable's one browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cmath>
#include <cstring>
#include <sstream>

#include <zlib.h>

#include "behaviour_support.h"
#include "raster/image/bitmap_test_support.h"
#include "script/script_class.h"
#include "core/byte_stream.h"
#include "codegen/codegen_setup.h"
#include "export/swf8_export.h"
#include "script/event_scripts.h"
#include "platform/rect.h"
#include "support/test_files.h"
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

// A kept fixture, or "old_movie": the movie saved before scenes were scene elements, written afresh by
// its generator, its picture given pixels.
CMovie* LoadFixture(const std::string& name) {
    if (name != "old_movie") {
        const std::string bytes = GetFile(SourcePath("/tests/timeline/fixtures/" + name + ".movie"));
        return AsMovie(timeline_test::LoadFromBytes(bytes, "fixture.movie"));
    }
    const std::string path = Scratch() + "/old_movie.movie";
    if (RunCommand(std::string(kSystemPython) + " " + ShellQuote(SourcePath("/tests/timeline/fixtures/make_old_movie.py")) +
                   " " + ShellQuote(path)) != 0)
        return nullptr;
    CMovie* movie = AsMovie(timeline_test::LoadFromBytes(GetFile(path), "fixture.movie"));
    CBitmap* picture = movie != nullptr ? AsBitmap(movie->FindByPath("movie[box][s0]")) : nullptr;
    if (picture != nullptr) {
        bitmap_test::SetNumber(picture, "bitmap_width", 24);
        bitmap_test::SetNumber(picture, "bitmap_height", 16);
        bitmap_test::SetNumber(picture, "color_depth", kPixelBgr);
        picture->EnsureLoaded(false);
        bitmap_test::FillCanvas(picture, 40, 120, 220);
    }
    return movie;
}

// The SWF file's body after its eight-byte header, inflated when it is compressed.
std::string SwfBody(const std::string& file) {
    if (file.size() < 8) return std::string();
    if (file[0] == 'F') return file.substr(8);
    uint32_t length = 0;
    std::memcpy(&length, file.data() + 4, 4);
    std::string out(length > 8 ? length - 8 : 0, '\0');
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(file.data() + 8),
                   file.size() - 8) != Z_OK)
        return std::string();
    out.resize(n);
    return out;
}

// Which frames of the main timeline run frame code (a DoAction tag before their ShowFrame).
std::vector<bool> CodeFrames(const std::string& body) {
    std::vector<bool> frames(1, false);
    if (body.empty()) return frames;
    const int32_t n = static_cast<uint8_t>(body[0]) >> 3;
    size_t at = (5 + 4 * static_cast<size_t>(n) + 7) / 8 + 4;
    auto u16 = [&](size_t p) { return static_cast<uint32_t>(static_cast<uint8_t>(body[p]) | (static_cast<uint8_t>(body[p + 1]) << 8)); };
    while (at + 2 <= body.size()) {
        const uint32_t word = u16(at);
        at += 2;
        uint32_t length = word & 0x3F;
        if (length == 0x3F) {
            if (at + 4 > body.size()) break;
            length = u16(at) | (u16(at + 2) << 16);
            at += 4;
        }
        const uint32_t code = word >> 6;
        if (code == 1) frames.push_back(false);
        if (code == 12) frames.back() = true;
        at += length;
    }
    return frames;
}

// The fixture exported by the SWF 8 driver with its real steps; the file's path, or empty when the
// export failed. codeFrames tells which frames run frame code.
std::string Export(const std::string& name, std::vector<bool>& codeFrames) {
    Held<CMovie> movie(LoadFixture(name));
    if (movie.get() == nullptr) return std::string();
    const std::string path = Scratch() + "/" + name + ".swf";
    std::error_code ignored;
    fs::remove(path, ignored);
    for (auto [property, value] : {std::pair{"bitmap_width", 400}, std::pair{"bitmap_height", 300}})
        movie->SetPropertyUnit(property, NewNumberUnit(value), 0, nullptr);
    movie->SetExportFileName(path.c_str(), 0);
    const bool exported = ExportSwf8(movie.get());
    if (!exported) return std::string();
    const std::string file = GetFile(path);
    if (file.empty()) return std::string();
    codeFrames = CodeFrames(SwfBody(file));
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

// What the preview stage shows of a clip in one frame, in the probe's units.
struct ClipState {
    bool shown = false;
    bool empty = true;    // no bounds: an empty clip
    double bounds[4]{};   // xMin, yMin, xMax, yMax on the stage
    double alpha = 100;   // percent
    double xscale = 100;  // percent
    double yscale = 100;
    double rotation = 0;  // degrees
    int32_t frame = 0;    // the frame of the clip's own timeline, from 1; 0 without one
};

ClipState StateOf(CObject* object) {
    ClipState state;
    CImage* sprite = dynamic_cast<CImage*>(object);
    if (sprite == nullptr) return state;
    state.shown = sprite->IsVisible();
    // The stage bounds without rounding, as the player measures them: the box of the local bounds'
    // corners mapped up the chain (the window bounds round outward to whole pixels).
    constexpr uint32_t kFlags = 1 | 2 | 0x20 | 0x40;
    const CRect whole = sprite->GetWindowBounds(kFlags);
    const CRect r = sprite->GetLocalBounds(kFlags);
    state.empty = !(whole.left < whole.right && whole.top < whole.bottom) || !(r.left < r.right && r.top < r.bottom);
    if (!state.empty) {
        state.bounds[0] = state.bounds[1] = HUGE_VAL;
        state.bounds[2] = state.bounds[3] = -HUGE_VAL;
        for (auto [x, y] : {std::pair{r.left, r.top}, std::pair{r.right, r.top}, std::pair{r.left, r.bottom},
                            std::pair{r.right, r.bottom}}) {
            double gx = 0, gy = 0;
            sprite->LocalToGlobal(gx, gy, x, y, true);
            state.bounds[0] = std::min(state.bounds[0], gx), state.bounds[1] = std::min(state.bounds[1], gy);
            state.bounds[2] = std::max(state.bounds[2], gx), state.bounds[3] = std::max(state.bounds[3], gy);
        }
    }
    state.alpha = sprite->GetAccumulatedAlpha() * 100;
    state.xscale = sprite->GetAccumulatedScaleX() * 100;
    state.yscale = sprite->GetAccumulatedScaleY() * 100;
    state.rotation = sprite->GetAccumulatedRotation();
    // A timeline of one frame is closed by a second, stopping frame in the movie: only longer ones
    // have frame numbers of their own to compare.
    CUnit* build = sprite->GetBuildArray();
    if (build != nullptr && build->IsArray() && static_cast<CArray*>(build)->Count() > 1)
        state.frame = static_cast<CArray*>(build)->currentIndex + 1;
    return state;
}

// Each clip's state, frame by frame, as the preview plays the fixture from its start.
std::vector<std::vector<ClipState>> PreviewStates(const std::string& name, int32_t frames) {
    std::vector<std::vector<ClipState>> states;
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
        std::vector<ClipState> row;
        for (CObject* sprite : sprites) row.push_back(StateOf(sprite));
        states.push_back(row);
    }
    StopProjectRun(movie.get());
    SetHighResolutionClockSource(nullptr, 0);
    return states;
}

// How many probe lines of shown clips were compared, how many of them had bounds on both sides, and
// the frames of clips' own timelines that were compared.
int32_t g_shownJudged = 0;
int32_t g_boundsJudged = 0;
std::vector<int32_t> g_framesJudged;

// The fields of a probe line that differ from the preview's state, as "field: ruffle preview" texts.
// Presence and visibility are exact; the rest is compared on a shown clip only.
std::vector<std::string> Differences(const std::vector<std::string>& f, const ClipState& p) {
    std::vector<std::string> out;
    const bool present = f[6] != "undefined";
    const bool shown = present && f[7] == "true";
    if (shown != p.shown) {
        out.push_back(std::string("_visible: ") + (present ? f[7] : "absent") + " " + (p.shown ? "true" : "false"));
        return out;
    }
    if (!shown) return out;
    ++g_shownJudged;
    auto number = [](const std::string& text, double& value) {
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        return end != text.c_str() && *end == '\0' && std::isfinite(value);
    };
    auto near = [&](const char* field, const std::string& text, double expected, double tolerance, bool angle) {
        double value = 0;
        bool same = number(text, value);
        if (same) {
            double d = value - expected;
            if (angle) d = std::remainder(d, 360.0);
            same = std::fabs(d) <= tolerance;
        }
        if (!same) {
            std::ostringstream line;
            line << field << ": " << text << " " << expected;
            out.push_back(line.str());
        }
    };
    const char* edges[] = {"xMin", "yMin", "xMax", "yMax"};
    // An empty clip answers getBounds with 6710886.35 (the largest twips value) for every edge.
    bool ruffleEmpty = true;
    for (int k = 2; k < 6; ++k) {
        double value = 0;
        ruffleEmpty = ruffleEmpty && number(f[k], value) && std::fabs(value) >= 6710886;
    }
    if (ruffleEmpty != p.empty)
        out.push_back(std::string("bounds: ") + (ruffleEmpty ? "empty" : "set") + " " + (p.empty ? "empty" : "set"));
    else if (!p.empty) {
        ++g_boundsJudged;
        for (int k = 0; k < 4; ++k) near(edges[k], f[2 + k], p.bounds[k], 0.5, false);
    }
    near("_alpha", f[6], p.alpha, 0.5, false);
    // Scale factors within 0.01, that is one point of the percentages.
    near("_xscale", f[8], p.xscale, 1, false);
    near("_yscale", f[9], p.yscale, 1, false);
    near("_rotation", f[10], p.rotation, 0.05, true);
    if (p.frame > 0) {
        g_framesJudged.push_back(p.frame);
        if (f[11] != std::to_string(p.frame)) out.push_back("_currentframe: " + f[11] + " " + std::to_string(p.frame));
    }
    return out;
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

// The starts of the probe's lines for frames 1 to frames of each clip, as a JSON list.
std::string ProbePrefixes(int32_t frames, const std::vector<std::string>& clips) {
    std::string list;
    for (int32_t f = 1; f <= frames; ++f)
        for (const std::string& clip : clips) list += (list.empty() ? "[\"" : ", \"") + std::to_string(f) + " " + clip + " \"";
    return list.empty() ? "[]" : list + "]";
}

class BehaviourParity : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursForExport();
    }
    void TearDown() override { ReleaseDeferred(); }
};

}  // namespace

TEST_F(BehaviourParity, InteropClipsMatchFrameByFrame) {
    const std::string dir = Scratch();
    const std::vector<std::string> fixtures = {"show_hide_orders", "play_stop", "changes", "moves", "waves", "labels_gotos",
                                               "old_movie"};
    std::ostringstream job;
    job << "{\"samePage\": true, \"movies\": [";
    std::map<std::string, std::vector<std::string>> clips;
    std::map<std::string, int32_t> frameCounts;
    std::map<std::string, std::vector<bool>> codeFrames;
    for (size_t i = 0; i < fixtures.size(); ++i) {
        const std::string& name = fixtures[i];
        Held<CMovie> movie(LoadFixture(name));
        ASSERT_NE(movie.get(), nullptr) << name;
        clips[name] = ClipsOf(movie.get());
        ASSERT_FALSE(clips[name].empty()) << name;
        const std::string path = Export(name, codeFrames[name]);
        ASSERT_FALSE(path.empty()) << name;
        ASSERT_FALSE(Probed(path, clips[name]).empty()) << name;
        Held<CMovie> built(LoadFixture(name));
        built->MakeTimelineCode(0, kRate, 4);
        frameCounts[name] = built->GetBuild()->Count();
        // Until every frame has traced every clip (the probe's lines start "<frame> <clip> "), and a
        // little more for the next line of a frame whose code changes what the probe sees; at most
        // four times the movie's length and more: a loaded machine plays late.
        job << (i ? ", " : "") << "{\"file\": \"" << dir << "/" << name << "_probed.swf\", \"width\": 400, \"height\": 300, "
            << "\"untilPrefixes\": " << ProbePrefixes(frameCounts[name], clips[name]) << ", \"settleMs\": 300, \"untilMs\": "
            << static_cast<int32_t>(frameCounts[name] * 4000 / kRate + 10000) << "}";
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
        job << ", {\"file\": \"" << probed << "\", \"width\": 200, \"height\": 150, \"untilPrefixes\": "
            << ProbePrefixes(version == 5 ? 1 : 3, {"ball"}) << ", \"settleMs\": 300}";
    }
    // The action movies play in the same browser run.
    for (const RuffleMovie& m : ActionRuffleMovies())
        job << ", {\"file\": \"" << m.file << "\", \"width\": " << m.width << ", \"height\": " << m.height
            << (m.until.empty() ? ", \"waitMs\": " : ", \"until\": \"" + m.until + "\", \"untilCount\": " +
                                                         std::to_string(m.untilCount) + ", \"settleMs\": " +
                                                         std::to_string(m.settleMs) + ", \"untilMs\": ")
            << m.waitMs << "}";
    job << "]}";
    PutFile(dir + "/job.json", job.str());
    std::string output;
    RunCommand(RuffleDriverCommand(dir + "/job.json") + " 2>&1", &output);
    ASSERT_NE(output.find("END"), std::string::npos) << output;
    {
        SCOPED_TRACE("action movies");
        JudgeActionRuffleReports(output);
    }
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
        SCOPED_TRACE(name);
        g_shownJudged = g_boundsJudged = 0;
        g_framesJudged.clear();
        const int32_t frames = frameCounts[name];
        const std::vector<std::vector<ClipState>> preview = PreviewStates(name, frames);
        for (int32_t f = 0; f < frames; ++f) {
            for (size_t c = 0; c < clips[name].size(); ++c) {
                const std::string& clip = clips[name][c];
                auto it = traced[name].find({f + 1, clip});
                if (it == traced[name].end()) {
                    ADD_FAILURE() << name << " frame " << f + 1 << " clip " << clip << ": not traced";
                    continue;
                }
                std::vector<std::string> differences = Differences(it->second.front(), preview[f][c]);
                // What frame code changes, the probe sees in its next line: the next one of a stopped
                // frame, else the first of the next frame.
                const std::vector<std::string>* next = nullptr;
                if (it->second.size() > 1) {
                    next = &it->second[1];
                } else if (auto after = traced[name].find({f + 2, clip}); after != traced[name].end()) {
                    next = &after->second.front();
                }
                if (!differences.empty() && f < static_cast<int32_t>(codeFrames[name].size()) && codeFrames[name][f] &&
                    next != nullptr)
                    differences = Differences(*next, preview[f][c]);
                for (const std::string& d : differences)
                    ADD_FAILURE() << name << " frame " << f + 1 << " clip " << clip << " field " << d << " (ruffle, preview)";
            }
        }
        // The clips are pictures, or a frame sequence showing one picture a frame: wherever one is
        // shown, both sides give it bounds.
        EXPECT_EQ(g_boundsJudged, g_shownJudged);
        if (name == "play_stop") {
            // The clip stood, played, stood again and played on past its end: its frames, and the
            // bounds of the picture each shows, were compared in every frame of the movie.
            EXPECT_EQ(static_cast<int32_t>(g_framesJudged.size()), frames);
            EXPECT_EQ(g_boundsJudged, frames);
            EXPECT_NE(std::find(g_framesJudged.begin(), g_framesJudged.end(), 8), g_framesJudged.end());
        }
        if (name == "old_movie") {
            EXPECT_GT(g_shownJudged, 0) << "the old movie shows and moves its picture";
        }
    }
}
