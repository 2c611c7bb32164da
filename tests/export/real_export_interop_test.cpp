// Movies exported with the real steps, played by Ruffle in headless Chromium in one page: a movie of
// paintings matches our preview outside a thin band around the edges, and the loop modes "stop",
// "wait", "restart" and "loop" step through their frames as the preview does (a probe traces each
// frame entered). swf-parser and Royale's swfdump read every export.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elements/element_tick.h"
#include "export/swf8_export.h"
#include "../swf/frame_judge.h"
#include "export_support.h"
#include "object/script_context.h"
#include "raster/image/bitmap_test_support.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "swf/swf_action.h"
#include "swf/swf_record.h"
#include "swf/swf_tags.h"
#include "timeline/frame.h"
#include "timeline/project_run.h"
#include "values/value_units.h"

using namespace export_test;

namespace {

constexpr int32_t kWidth = 400, kHeight = 300;
// Ticks of the preview: more frames than Ruffle plays in its time.
constexpr int32_t kPreviewTicks = 60;

std::string Source(const char* relative) { return std::string(VORP_SOURCE_DIR) + relative; }

// Each exported frame ends with trace("frame <index of the movie's frame>"). An export may put
// frames of its own (the elements' start scripts) before the movie's first frame: they are the
// frames the export builds beyond the preview's, and trace nothing.
void (*g_realExportFrame)(CProject*, int32_t, CSwfMovie*) = nullptr;
int32_t g_previewFrameCount = 0;
void ProbedFrame(CProject* copy, int32_t index, CSwfMovie* movie) {
    g_realExportFrame(copy, index, movie);
    CUnit* build = copy->GetBuildArray();
    int32_t built = build != nullptr && build->IsArray() ? static_cast<CArray*>(build)->Count() : 0;
    int32_t own = built > g_previewFrameCount ? built - g_previewFrameCount : 0;
    if (index < own) return;
    auto* probe = new CSwfDoAction;
    probe->AddRecord(MakeSwfActionPushString(("frame " + std::to_string(index - own)).c_str()));
    probe->AddRecord(MakeSwfAction(0x26));
    movie->AddRecord(probe);
}

class ProbeScope {
public:
    ProbeScope() {
        CSwf8ExportSteps steps = Swf8ExportSteps();
        g_realExportFrame = steps.exportFrame;
        steps.exportFrame = &ProbedFrame;
        SetSwf8ExportSteps(steps);
    }
    ~ProbeScope() { SetSwf8ExportSteps(DefaultSwf8ExportSteps()); }
};

CMovie* PaintingsMovie(const std::string& path) {
    CMovie* movie = NewMovie(path, kWidth, kHeight);
    movie->SetPropertyUnit("frame_rate", NewNumberUnit(12), 0, nullptr);
    movie->SetPropertyUnit("color_depth", NewNumberUnit(3), 0, nullptr);
    AddPainting(movie, "sun", 60, 50, 200, 150);
    AddPainting(movie, "moon", 220, 160, 340, 250);
    return movie;
}

// The frames the preview enters in its first ticks: the run copy is ticked at the frame rate and each
// change of its current build frame counts as entering it.
std::vector<std::string> PreviewFrames(CMovie* movie, int32_t ticks) {
    std::vector<std::string> entered;
    CProject* copy = StartPreviewRun(movie, nullptr, 0, false);
    EXPECT_NE(copy, nullptr);
    if (copy == nullptr) return entered;
    CScriptContext ctx;
    ctx.PushObject(copy);
    int32_t last = -1;
    if (CUnit* build = copy->GetBuildArray(); build != nullptr && build->IsArray())
        g_previewFrameCount = static_cast<CArray*>(build)->Count();
    for (int32_t i = 0; i < ticks; ++i) {
        if (i > 0) copy->Tick(copy->runFrameRate, kTickReal | kTickWrap, &ctx);
        CUnit* build = copy->GetBuildArray();
        if (build == nullptr || !build->IsArray()) break;
        int32_t at = static_cast<CArray*>(build)->currentIndex;
        if (at != last) entered.push_back("frame " + std::to_string(at));
        last = at;
    }
    ctx.PopObject();
    StopProjectRun(movie);
    return entered;
}

TEST(RealExportInterop, RufflePlaysPaintingsAsPreviewedAndLoopModesAsThePreview) {
    EnsureSetup();
    ErrorSink sink;
    std::string folder = Folder("real-ruffle");
    struct Played {
        std::string file;
        std::string mode;  // loop mode, empty for the picture
        std::vector<std::string> preview;
    };
    std::vector<Played> played;
    {
        CMovie* movie = PaintingsMovie(folder + "/paintings.swf");
        ASSERT_TRUE(ExportSwf8(movie));
        DrawPreview(movie, kWidth, kHeight, folder + "/paintings_ours.png");
        Release(movie);
        played.push_back({folder + "/paintings.swf", "", {}});
    }
    {
        ProbeScope probe;
        for (const char* mode : {"stop", "wait", "restart", "loop"}) {
            CMovie* movie = PaintingsMovie(folder + "/" + mode + ".swf");
            movie->SetPropertyUnit("loop_mode", NewStringUnit(mode), 0, nullptr);
            std::vector<std::string> preview = PreviewFrames(movie, kPreviewTicks);
            ASSERT_TRUE(ExportSwf8(movie)) << mode;
            played.push_back({folder + "/" + mode + ".swf", mode, preview});
            Release(movie);
        }
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();

    std::string npm = SwfJudgesFolder();
    // Every file reads whole, its actions decoded.
    std::string files, output;
    for (const Played& p : played) files += " " + ShellQuote(p.file);
    EXPECT_EQ(RunCommand("node " + ShellQuote(Source("/tests/swf/judge_swf.mjs")) + " " + ShellQuote(npm) + files + " 2>&1",
                         &output),
              0)
        << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("Raw"), std::string::npos) << output;
    EXPECT_NE(output.find("TAG DefineShape"), std::string::npos) << output;
    std::string royale = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12",
                                            "@apache-royale/royale-js/royale-asjs/bin");
    for (const Played& p : played) {
        RunCommand("sh " + ShellQuote(royale + "/node_modules/@apache-royale/royale-js/royale-asjs/bin/swfdump") + " " +
                       ShellQuote(p.file) + " 2>&1",
                   &output);
        EXPECT_NE(output.find("version=\"8\""), std::string::npos) << p.file << "\n" << output;
        EXPECT_EQ(output.find("unread"), std::string::npos) << p.file << "\n" << output;
        EXPECT_EQ(output.find("xception"), std::string::npos) << p.file << "\n" << output;
    }

    const std::string theirs = folder + "/paintings_ruffle.png";
    {
        std::ofstream job(folder + "/job.json");
        job << "{\"samePage\": true, \"movies\": [";
        for (size_t i = 0; i < played.size(); ++i) {
            job << (i ? ", " : "") << "{\"file\": \"" << played[i].file << "\", \"width\": " << kWidth
                << ", \"height\": " << kHeight;
            // The picture is shot once it stands still; a loop mode plays until it has traced what is
            // compared below: the whole preview when that stopped, its first six lines when it goes on
            // (a short settle shows lines past the end of a stopped one).
            const std::vector<std::string>& preview = played[i].preview;
            if (played[i].mode.empty()) {
                job << ", \"waitMs\": 500, \"stable\": true, \"screenshot\": \"" << theirs << "\"";
            } else if (!preview.empty()) {
                const size_t last = static_cast<int32_t>(preview.size()) >= kPreviewTicks ? 5 : preview.size() - 1;
                job << ", \"until\": \"" << preview[last] << "\", \"untilCount\": "
                    << std::count(preview.begin(), preview.begin() + static_cast<std::ptrdiff_t>(last) + 1, preview[last])
                    << ", \"settleMs\": 300";
            } else {
                job << ", \"waitMs\": 1500";
            }
            job << "}";
        }
        job << "]}";
    }
    ASSERT_EQ(RunCommand(RuffleDriverCommand(folder + "/job.json") + " 2>&1", &output),
              0)
        << output;
    std::vector<std::vector<std::string>> traces(played.size());
    int32_t at = -1;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) ++at;
        if (line.rfind("ERROR ", 0) == 0) ADD_FAILURE() << line;
        if (line.rfind("TRACE ", 0) == 0 && at >= 0 && at < static_cast<int32_t>(played.size()))
            traces[static_cast<size_t>(at)].push_back(line.substr(6));
    }
    for (size_t i = 1; i < played.size(); ++i) {
        // A preview that stopped entering frames within its ticks is matched whole; one that goes on
        // as far as Ruffle went in its time.
        std::vector<std::string> seen = traces[i], preview = played[i].preview;
        EXPECT_FALSE(preview.empty()) << played[i].mode;
        if (static_cast<int32_t>(preview.size()) >= kPreviewTicks) {
            size_t n = std::min(seen.size(), preview.size());
            EXPECT_GE(n, 6u) << played[i].mode << "\n" << output;
            seen.resize(n);
            preview.resize(n);
        }
        EXPECT_EQ(seen, preview) << played[i].mode << "\n" << output;
    }

    std::string log;
    int64_t differing = swf_test::CompareOutsideBand(folder + "/paintings_ours.png", theirs, log);
    ASSERT_GE(differing, 0) << log;
    EXPECT_LE(differing * 100, int64_t{kWidth} * kHeight) << differing << " pixels differ outside the band";
}

}  // namespace
