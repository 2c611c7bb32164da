#include "frame_judge.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "elements/image.h"
#include "movie_export.h"
#include "object/array.h"
#include "raster/image/bitmap_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf_movies.h"
#include "timeline/frame.h"
#include "timeline/movie.h"
#include "timeline/timeline_passes.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

namespace swf_test {

namespace {

// A file of the source tree (appended, not added: GCC 12 warns about the sum of a long literal).
std::string SourceFile(const char* relative) {
    std::string path(VORP_SOURCE_DIR);
    path.append(relative);
    return path;
}

// The pictures go to VORP_FRAME_JUDGE_DIR when it is set (to look at them after the run).
std::string JudgeDir() {
    const char* kept = std::getenv("VORP_FRAME_JUDGE_DIR");
    return kept != nullptr && *kept != 0 ? std::string(kept) : TestTempDir() + "/frames";
}

// Frame k of the timelines of the elements below the holder (sprites play their own timelines beside
// the movie's), in tree order.
void ApplyInnerTimelines(CArray* holder, int32_t k) {
    for (int32_t i = 0; i < holder->Count(); ++i) {
        CImage* element = AsImage(holder->ItemAt(i));
        if (element == nullptr) continue;
        CUnit* build = element->GetBuildArray();
        if (build != nullptr && build->IsObject() && build->IsArray()) {
            CArray* frames = static_cast<CArray*>(build);
            if (k < frames->Count())
                if (CFrame* f = AsFrame(frames->ItemAt(k))) f->ApplyChanges(0);
        }
        ApplyInnerTimelines(element, k);
    }
}

// Our preview of frame n: the build frames 0 to n applied in order, the movie drawn on white.
// A movie that comes without frames has its timeline state recorded by the installed pass, as the
// export walk records a timeline that has none (Flash 8 mode).
void RecordTimeline(CMovie* movie) {
    CArray* build = movie->GetOrCreateBuildArray();
    if (build->Count() == 0) TimelinePasses().recordTimelineState(movie, build, movie->GetFrameRate(), 4);
}

void DrawOurs(CMovie* movie, int32_t frame, int32_t width, int32_t height, const std::string& png) {
    CArray* build = movie->GetOrCreateBuildArray();
    for (int32_t i = 0; i <= frame && i < build->Count(); ++i) {
        if (CFrame* f = AsFrame(build->ItemAt(i))) f->ApplyChanges(0);
        ApplyInnerTimelines(movie, i);
    }
    DrawStagePng(movie, width, height, png);
}

}  // namespace

CPaint* NewPainting(const char* gradientMode, int32_t kind, double x0, double y0, double x1, double y1) {
    auto* paint = static_cast<CPaint*>(CreateObjectByName("Paint", nullptr));
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetLineColor(20, 40, 200);
    brush->SetFillColor(250, 160, 40);
    brush->SetLineWidth(4, 0);
    brush->SetBoolean(kBrushLineRounded, true);
    if (gradientMode != nullptr) {
        brush->SetBoolean(kBrushLine, false);
        auto* g = new CGradient(true);
        g->SetPropertyUnit("mode", NewStringUnit(gradientMode), 0, nullptr);
        g->SetStopColor(0, 0x2020E0);
        g->SetStopColor(1, 0xE02020);
        brush->SetFillGradient(g);
    }
    brush->AddUnit(NewBrushStrokeUnit(kind), -1, 0);
    brush->AddUnit(NewVector2DUnit(x0, y0), -1, 0);
    brush->AddUnit(NewVector2DUnit(x1, y1), -1, 0);
    brush->AddUnit(NewBrushStrokeUnit(10), -1, 0);
    return paint;
}

void DrawStagePng(CMovie* movie, int32_t width, int32_t height, const std::string& png) {
    bitmap_test::Held target(bitmap_test::NewSizedBitmap(width, height, kPixelBgr));
    bitmap_test::FillCanvas(target.get(), 255, 255, 255);
    // The stage renders its elements into its own canvas, which is then copied.
    movie->EnsureLoaded(false);
    movie->Redraw(false);
    movie->Render(kRenderNoWindows);
    movie->DrawIntoCanvas(target.get(), nullptr, 0, 0, 0);
    std::string ppm = png + ".ppm";
    PutFile(ppm, bitmap_test::AsPpm(target.get()));
    std::string out;
    RunCommand("convert " + ShellQuote(ppm) + " " + ShellQuote(png), out);
}

bool PixelNear(const std::string& png, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t tolerance) {
    std::string out;
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    RunCommand("convert " + ShellQuote(png) + " -format '%[fx:int(255*" + at + ".r)],%[fx:int(255*" + at +
                   ".g)],%[fx:int(255*" + at + ".b)]' info:",
               out);
    int pr = -1, pg = -1, pb = -1;
    if (std::sscanf(out.c_str(), "%d,%d,%d", &pr, &pg, &pb) != 3) return false;
    return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
}

int64_t CompareOutsideBand(const std::string& ours, const std::string& theirs, std::string& log) {
    std::string a = ours + ".banded.png", b = theirs + ".banded.png", out;
    // One ImageMagick run: the band (our edges, widened) is made once and laid white over both pictures.
    if (RunCommand("convert " + ShellQuote(ours) +
                       " \\( +clone -colorspace Gray -edge 1 -threshold 10% -morphology Dilate Square:2 -write mpr:band \\)"
                       " -compose Lighten -composite -write " +
                       ShellQuote(a) + " +delete " + ShellQuote(theirs) +
                       " -alpha off mpr:band -compose Lighten -composite " + ShellQuote(b) + " 2>&1",
                   out) != 0) {
        log += out;
        return -1;
    }
    RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1", out);
    std::istringstream in(out);
    double count = -1;
    if (!(in >> count)) {
        log += out;
        return -1;
    }
    return static_cast<int64_t>(count);
}

void FrameJudge::Add(const std::string& name, const std::function<CMovie*()>& build,
                     const std::vector<int32_t>& frames, bool classCode) {
    std::string dir = JudgeDir();
    std::string out;
    RunCommand("mkdir -p " + ShellQuote(dir), out);
    for (int32_t n : frames) {
        JudgedFrame f;
        f.movie = name;
        f.frame = n;
        f.pixels = static_cast<int64_t>(width_) * height_;
        std::string stem = name + "_" + std::to_string(n);
        f.ours = dir + "/" + stem + "_ours.png";
        f.theirs = dir + "/" + stem + "_ruffle.png";
        CMovie* exported = build();
        AddReference(exported);
        RecordTimeline(exported);
        MovieExportOptions options;
        options.holdFrame = n;
        options.width = width_;
        options.height = height_;
        options.classCode = classCode;
        exports_.push_back(ExportMovieForTest(exported, stem + ".swf", options));
        ReleaseReference(exported);
        CMovie* previewed = build();
        AddReference(previewed);
        RecordTimeline(previewed);
        DrawOurs(previewed, n, width_, height_, f.ours);
        ReleaseReference(previewed);
        frames_.push_back(f);
    }
}

std::string FrameJudge::AddExported(const std::string& name, int32_t frame, const std::string& exported) {
    std::string out;
    RunCommand("mkdir -p " + ShellQuote(JudgeDir()), out);
    JudgedFrame f;
    f.movie = name;
    f.frame = frame;
    f.pixels = static_cast<int64_t>(width_) * height_;
    const std::string stem = JudgeDir() + "/" + name + "_" + std::to_string(frame);
    f.ours = stem + "_ours.png";
    f.theirs = stem + "_ruffle.png";
    exports_.push_back(exported);
    frames_.push_back(f);
    return f.ours;
}

void FrameJudge::ClickLast(int32_t x, int32_t y, const std::string& untilLog) {
    if (frames_.empty()) return;
    frames_.back().clickX = x;
    frames_.back().clickY = y;
    frames_.back().clickUntilLog = untilLog;
}

bool FrameJudge::Run(std::string& output) {
    std::string job = JudgeDir() + "/job.json";
    {
        std::ofstream j(job);
        // One page plays every movie in turn: the player is loaded once, not once per movie.
        j << "{\"samePage\": true, ";
        if (!renderer.empty()) j << "\"renderer\": \"" << renderer << "\", ";
        if (!deviceFontRenderer.empty()) j << "\"deviceFontRenderer\": \"" << deviceFontRenderer << "\", ";
        j << "\"movies\": [";
        for (size_t i = 0; i < frames_.size(); ++i) {
            j << (i ? ", " : "") << "{\"file\": \"" << exports_[i] << "\", \"width\": " << width_
              << ", \"height\": " << height_ << ", \"until\": \"held\", \"settleMs\": 300, \"stable\": true, \"screenshot\": \""
              << frames_[i].theirs << "\"";
            if (frames_[i].clickX >= 0)
                j << ", \"click\": {\"x\": " << frames_[i].clickX << ", \"y\": " << frames_[i].clickY
                  << (frames_[i].clickUntilLog.empty() ? ", \"waitMs\": 500}"
                                                       : ", \"untilLog\": \"" + frames_[i].clickUntilLog + "\"}");
            j << "}";
        }
        j << "]}";
    }
    int status = RunCommand(RuffleDriverCommand(job), output);
    if (status != 0 || output.find("ERROR") != std::string::npos) return false;
    // Only a movie that traced "held" before its screenshot was looked at in its held frame.
    std::vector<bool> held(frames_.size(), false);
    std::istringstream lines(output);
    std::string line;
    int32_t at = -1;
    bool traced = false;
    while (std::getline(lines, line)) {
        if (line.rfind("MOVIE ", 0) == 0) ++at, traced = false;
        if (line == "TRACE held") traced = true;
        bool shot = line.rfind("SHOT ", 0) == 0;
        if (!shot && at >= 0 && static_cast<size_t>(at) < held.size() && held[at])
            frames_[at].clickLog.append(line).append("\n");
        if (line.rfind("SHOT ", 0) == 0 && at >= 0 && static_cast<size_t>(at) < held.size()) held[at] = traced;
    }
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (!held[i]) {
            output.append("\n").append(frames_[i].movie).append(" frame ");
            output.append(std::to_string(frames_[i].frame)).append(" was not reached before the screenshot");
            return false;
        }
        frames_[i].differing = CompareOutsideBand(frames_[i].ours, frames_[i].theirs, output);
    }
    return true;
}

std::string SwfReadersComplaints(const std::vector<std::string>& movies) {
    std::string complaints, out;
    std::string files;
    for (const std::string& f : movies) files += " " + ShellQuote(f);
    if (RunCommand("node " + ShellQuote(SourceFile("/tests/swf/judge_swf.mjs")) + " " +
                       ShellQuote(NpmJudges()) + files,
                   out) != 0 ||
        out.find("ERROR") != std::string::npos)
        complaints.append("swf-parser:\n").append(out);
    std::string royale = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12",
                                            "@apache-royale/royale-js/royale-asjs/bin");
    // The jar that royale-asjs/bin/swfdump starts, with its memory setting: the script itself starts
    // two more Java machines per file to read their version.
    std::string swfdump = "java -Xmx384m -Dsun.io.useCanonCaches=false -jar " +
                          ShellQuote(royale + "/node_modules/@apache-royale/royale-js/royale-asjs/lib/compiler-swfdump.jar");
    for (const std::string& f : movies) {
        if (RunCommand(swfdump + " " + ShellQuote(f), out) != 0 || out.find("<swf ") == std::string::npos ||
            out.find("unread") != std::string::npos || out.find("xception") != std::string::npos)
            complaints.append("swfdump ").append(f).append(":\n").append(out);
    }
    // yaswfp insists on a JPEG's start marker first in DefineBitsJPEG2, while the form that leads with
    // the end and start markers (which Flash reads, as swf-parser and swfdump above do) is ours.
    int status = RunCommand("/usr/bin/python3 " + ShellQuote(SourceFile("/tests/swf/judge_yaswfp.py")) + files, out);
    for (size_t at; (at = out.find("FAIL DefineBitsJPEG2\n")) != std::string::npos;) out.erase(at, 21);
    if (status != 0 || out.find("FAIL") != std::string::npos || out.find("ERROR") != std::string::npos)
        complaints.append("yaswfp:\n").append(out);
    return complaints;
}

std::string FrameJudge::ReadersComplaints() { return SwfReadersComplaints(exports_); }

}  // namespace swf_test
