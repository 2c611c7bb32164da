// A movie with buttons exported to Flash 8, to Flash 9 and to ActionScript 3 source, played in Ruffle
// under Playwright's pointer, gives the same traces, line for line, as our preview fed the same pointer
// sequence through the stage's input operations, and after every step the same picture outside a band
// around the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elements/buttons/button.h"
#include "elements/buttons/check_button.h"
#include "frame_judge.h"
#include "export/swf8_export.h"
#include "export/swf9_export.h"
#include "export/swf9_settings.h"
#include "object/child_passes.h"
#include "object/deferred_release.h"
#include "object/property_flags.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "script/action_script.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "swf_movies.h"
#include "timeline/movie.h"
#include "timeline/timeline_support.h"
#include "values/value_units.h"
#include "values/vector_values.h"
#include "vector/brush.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"

namespace fs = std::filesystem;
using timeline_test::EnsureSetup;

namespace {

constexpr int32_t kStageWidth = 400, kStageHeight = 300;

// What the preview traces, line by line.
class Traces : public ErrorOutputHost {
public:
    std::vector<std::string> lines;
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char* message) override {
        std::string text = message;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

void SetValue(CObject* o, const char* name, CUnit* v) {
    AddReference(v);
    o->SetPropertyUnit(name, v, 0, nullptr);
    ReleaseReference(v);
}

CImage* Rectangle(double x0, double y0, double x1, double y1, int r, int g, int b) {
    auto* paint = static_cast<CPaint*>(CreateObjectByName("Paint", nullptr));
    CBrush* brush = paint->GetCurrentBrush();
    brush->SetFillColor(r, g, b);
    brush->SetBoolean(kBrushLine, false);
    brush->AddUnit(NewBrushStrokeUnit(3), -1, 0);
    brush->AddUnit(NewVector2DUnit(x0, y0), -1, 0);
    brush->AddUnit(NewVector2DUnit(x1, y1), -1, 0);
    brush->AddUnit(NewBrushStrokeUnit(10), -1, 0);
    return paint;
}

// The actions of a button trace their names (the press and release actions also the bound variable).
void SetTracingActions(CButton* b, const char* name, const char* variable) {
    std::string tail = std::string(name) + (variable[0] ? std::string(" \" + ") + variable : std::string(" \""));
    auto text = [&](const char* what) { return std::string("trace(\"") + what + " " + tail + ");"; };
    b->GetButtonDownActions()->SetText(text("down").c_str());
    b->GetButtonUpActions()->SetText(text("up").c_str());
    // The hover actions run before any variable is set: they trace the name alone.
    b->GetMouseOverActions()->SetText((std::string("trace(\"over ") + name + "\");").c_str());
    b->GetMouseOutActions()->SetText((std::string("trace(\"out ") + name + "\");").c_str());
}

// A button of 100 x 40 at (x, y) whose actions trace.
CButton* AddButton(CMovie* movie, const char* name, const char* mode, double x, double y, const char* variable,
                   const char* value) {
    auto* b = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("Button", nullptr)));
    b->SetName(name, 0);
    SetValue(b, "mode", NewStringUnit(mode));
    SetValue(b, "variable", NewStringUnit(variable));
    SetValue(b, "value", NewStringUnit(value));
    b->GetNormalElements()->AddUnit(Rectangle(0, 0, 100, 40, 200, 200, 200), -1, kItemParent);
    b->GetMouseOverElements()->AddUnit(Rectangle(0, 0, 100, 40, 120, 200, 120), -1, kItemParent);
    b->GetButtonDownElements()->AddUnit(Rectangle(0, 0, 100, 40, 200, 120, 120), -1, kItemParent);
    b->GetButtonOnElements()->AddUnit(Rectangle(0, 0, 100, 40, 120, 120, 200), -1, kItemParent);
    SetTracingActions(b, name, variable);
    b->SetPosition(x, y);
    b->startShowFlag = true;
    movie->AddUnit(b, -1, kItemParent);
    return b;
}

// A text button labelled "press here" at (x, y), made taller than its label so that a point can lie
// well inside its hot area; its actions trace. The stage point at the middle of its hot area.
CButton* AddTextButton(CMovie* movie, const char* name, double x, double y, int& middleX, int& middleY) {
    auto* b = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("TextButton", nullptr)));
    b->SetName(name, 0);
    CImage* label = AsImage(b->GetProperty("text", nullptr));
    if (label != nullptr) {
        SetValue(label, "init_text", NewStringUnit("press here"));
        // On a white ground of its own: the preview draws a label's canvas whole.
        SetValue(label, "background", NewBooleanUnit(true));
    }
    SetValue(b, "extra_height", NewNumberUnit(20));
    SetValue(b, "extra_width", NewNumberUnit(24));
    b->Rebuild(false);
    SetTracingActions(b, name, "");
    b->SetPosition(x, y);
    b->startShowFlag = true;
    movie->AddUnit(b, -1, kItemParent);
    CRect hot = b->HotArea();
    double gx = 0, gy = 0;
    b->LocalToGlobal(gx, gy, (hot.left + hot.right) / 2.0, (hot.top + hot.bottom) / 2.0, false);
    middleX = static_cast<int>(std::lround(gx));
    middleY = static_cast<int>(std::lround(gy));
    return b;
}

struct Step {
    const char* op;  // "move", "down", "up", "dblclick"
    int x, y;
};

// Our preview driven by the steps through the stage's input operations, with time passing between
// them; after each step the stage is drawn into shots[n].
void PlayPreview(CMovie* movie, const std::vector<Step>& steps, const std::vector<std::string>& shots) {
    int px = 0, py = 0;
    bool held = false;
    for (size_t n = 0; n < steps.size(); ++n) {
        const Step& s = steps[n];
        std::string op = s.op;
        if (op == "move") {
            // As Playwright moves: in 4 steps.
            for (int i = 1; i <= 4; ++i)
                movie->OnMouseMove(nullptr, px + (s.x - px) * i / 4, py + (s.y - py) * i / 4, held ? 1 : 0, 0);
            px = s.x, py = s.y;
        } else if (op == "down") {
            movie->OnMouseButton(nullptr, px, py, 2, 0);
            held = true;
        } else if (op == "up") {
            movie->OnMouseButton(nullptr, px, py, 1, 0);
            held = false;
        } else if (op == "dblclick") {
            movie->OnMouseMove(nullptr, s.x, s.y, 0, 0);
            px = s.x, py = s.y;
            movie->OnMouseButton(nullptr, px, py, 2, 0);
            movie->OnMouseButton(nullptr, px, py, 1, 0);
            movie->OnDoubleClick(nullptr, px, py, 0);
            movie->OnMouseButton(nullptr, px, py, 1, 0);
        }
        // Time passes between the steps: the bound buttons follow their variables.
        for (int32_t i = 0; i < movie->Count(); ++i)
            if (CImage* element = AsImage(movie->ItemAt(i)))
                element->Tick(25, 1, nullptr);
        ReleaseDeferred();
        swf_test::DrawStagePng(movie, kStageWidth, kStageHeight, shots[n]);
    }
}

// The movie of the judge: a push button, a check button bound to sel, three radios bound to choice
// and a text button; the pointer steps, each point at least 5 pixels inside a hot area or well away
// from all of them.
struct ButtonsMovie {
    CMovie* movie = nullptr;
    CButton* radios[3] = {};
    std::vector<Step> steps;
};

ButtonsMovie MakeButtonsMovie(const std::string& file, int32_t version) {
    ButtonsMovie m;
    auto* movie = dynamic_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    if (movie == nullptr)
        return m;
    AddReference(movie);
    m.movie = movie;
    SetValue(movie, "bitmap_width", NewNumberUnit(kStageWidth));
    SetValue(movie, "bitmap_height", NewNumberUnit(kStageHeight));
    SetValue(movie, "color_depth", NewNumberUnit(3));
    SetValue(movie, "swf_version", NewNumberUnit(version));
    movie->SetExportFileName(file.c_str(), 0);
    AddButton(movie, "push", "push", 20, 20, "", "");
    AddButton(movie, "check", "check", 20, 80, "sel", "");
    m.radios[0] = AddButton(movie, "r1", "radio", 20, 140, "choice", "1");
    m.radios[1] = AddButton(movie, "r2", "radio", 140, 140, "choice", "2");
    m.radios[2] = AddButton(movie, "r3", "radio", 260, 140, "choice", "b");
    int tx = 0, ty = 0;
    CButton* text = AddTextButton(movie, "text", 160, 210, tx, ty);
    CRect hot = text->HotArea();
    EXPECT_GE(hot.right - hot.left, 40);
    EXPECT_GE(hot.bottom - hot.top, 20) << "the middle of the text button lies 10 pixels inside its hot area";
    m.steps = {
        {"move", 70, 40},  {"down", 0, 0},     {"up", 0, 0},     {"move", 380, 40}, {"move", 70, 40},
        {"down", 0, 0},    {"move", 380, 40}, {"move", 70, 40}, {"up", 0, 0},       {"down", 0, 0},
        {"move", 380, 40}, {"up", 0, 0},      {"dblclick", 70, 40}, {"move", 380, 40},
        // The check button twice, then each radio in turn and the first again.
        {"move", 70, 100}, {"down", 0, 0},     {"up", 0, 0},     {"down", 0, 0},     {"up", 0, 0},
        {"move", 70, 160}, {"down", 0, 0},     {"up", 0, 0},     {"move", 190, 160}, {"down", 0, 0},
        {"up", 0, 0},      {"move", 310, 160}, {"down", 0, 0},   {"up", 0, 0},       {"move", 70, 160},
        {"down", 0, 0},    {"up", 0, 0},       {"move", 380, 40},
        // The text button: hover, press, release, leave.
        {"move", tx, ty},  {"down", 0, 0},     {"up", 0, 0},     {"move", 380, 40},
    };
    return m;
}

// What one exported movie gave in Ruffle: its traces and a screenshot after every step.
struct PlayedMovie {
    std::string file;
    std::vector<std::string> shots;
    std::vector<std::string> traces;
    std::string output;  // the driver's lines for the movie
};

struct ButtonRun {
    bool exported = false;
    std::vector<std::string> preview;  // the preview's traces
    std::vector<std::string> ours;     // the preview's stage after every step
    std::vector<Step> steps;
    bool oneRadioOn = false;  // the preview's group: only the radio pressed last is on
    PlayedMovie played[3];    // Flash 8, Flash 9, Flash 9 from the ActionScript 3 source
    std::string output;
};

// Exports the movie to Flash 8, to Flash 9 and to ActionScript 3 source compiled by Royale's mxmlc,
// plays our preview under the pointer steps, and plays the three movies in one browser under
// Playwright's pointer; each movie's last step waits for the preview's last trace line.
const ButtonRun& PlayButtons() {
    static ButtonRun run = [] {
        ButtonRun r;
        EnsureSetup();
        InitScriptKeywordTables();
        InitScriptRuntime();
        fs::path dir = fs::path(TestTempDir()) / "button_ruffle";
        if (const char* kept = std::getenv("VORP_FRAME_JUDGE_DIR"); kept != nullptr && *kept != 0)
            dir = kept;
        fs::create_directories(dir);
        const char* const names[3] = {"buttons8", "buttons9", "ButtonsSource"};
        for (int i = 0; i < 3; ++i)
            r.played[i].file = (dir / (std::string(names[i]) + ".swf")).string();
        bool ok = true;
        {
            const std::string source = (dir / "ButtonsSource.as").string();
            ButtonsMovie as = MakeButtonsMovie(source, 9);
            if (as.movie == nullptr)
                return r;
            as.movie->SetName("buttonsSource", 0);
            const std::string bin = "@apache-royale/royale-js/royale-asjs/bin";
            const std::string royale = InstallNpmPackages("royale-0.9.12", "@apache-royale/royale-js@0.9.12", bin);
            SetValue(as.movie, "compiler_as", NewStringUnit((royale + "/node_modules/" + bin + "/mxmlc").c_str()));
            SetValue(as.movie, "compiler_options_as",
                     NewStringUnit((std::string("-targets=SWF -strict=false -source-path=") + VORP_FIXTURES_DIR +
                                    "/as_output/stubs")
                                       .c_str()));
            ok &= WriteActionScriptFile(as.movie) && CompileActionScript(as.movie);
            ReleaseReference(as.movie);
            ReleaseDeferred();
        }
        {
            ButtonsMovie m9 = MakeButtonsMovie(r.played[1].file, 9);
            if (m9.movie == nullptr)
                return r;
            ok &= ExportSwf9(m9.movie);
            ReleaseReference(m9.movie);
            ReleaseDeferred();
        }
        // The preview plays the movie exported to Flash 8.
        ButtonsMovie m = MakeButtonsMovie(r.played[0].file, 8);
        if (m.movie == nullptr)
            return r;
        ok &= ExportSwf8(m.movie);
        r.steps = m.steps;
        for (size_t n = 0; n < r.steps.size(); ++n) {
            r.ours.push_back((dir / ("step_" + std::to_string(n) + "_ours.png")).string());
            for (int i = 0; i < 3; ++i)
                r.played[i].shots.push_back(
                    (dir / (std::string(names[i]) + "_step_" + std::to_string(n) + "_ruffle.png")).string());
        }
        // Our preview: the stage's input operations on a run of the same movie.
        Traces preview;
        SetErrorOutputHost(&preview);
        ok &= m.movie->PrepareRun(kPrepareChildren, 2, nullptr);
        PlayPreview(m.movie, r.steps, r.ours);
        r.oneRadioOn = m.radios[0]->IsChecked() && !m.radios[1]->IsChecked() && !m.radios[2]->IsChecked();
        m.movie->PrepareRun(kPrepareChildren | kPrepareLeaveRun, 2, nullptr);
        SetErrorOutputHost(nullptr);
        ReleaseReference(m.movie);
        ReleaseDeferred();
        r.preview = preview.lines;
        r.exported = ok;
        if (!ok || r.preview.empty() || BrowserJudgesSkipped())
            return r;

        // Ruffle under Playwright's pointer, a stable screenshot after every step.
        const std::string last = r.preview.back();
        const std::string job = (dir / "job.json").string();
        {
            std::ofstream out(job);
            out << "{\"samePage\": true, \"movies\": [";
            for (int i = 0; i < 3; ++i) {
                out << (i ? ", " : "") << "{\"file\": \"" << r.played[i].file << "\", \"width\": " << kStageWidth
                    << ", \"height\": " << kStageHeight << ", \"waitMs\": 600, \"stable\": true, \"pointer\": [";
                for (size_t n = 0; n < r.steps.size(); ++n) {
                    const Step& s = r.steps[n];
                    out << (n ? ", " : "") << "{\"op\": \"" << s.op << "\"";
                    if (std::strcmp(s.op, "move") == 0 || std::strcmp(s.op, "dblclick") == 0)
                        out << ", \"x\": " << s.x << ", \"y\": " << s.y;
                    // The last step waits for the line it traces (the preview's last).
                    if (n + 1 == r.steps.size())
                        out << ", \"until\": \"" << last << "\"";
                    out << ", \"screenshot\": \"" << r.played[i].shots[n] << "\"}";
                }
                out << "]}";
            }
            out << "]}";
        }
        RunCommand(RuffleDriverCommand(job), &r.output);
        int current = -1;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("MOVIE ", 0) == 0)
                current = line.find(names[2]) != std::string::npos   ? 2
                          : line.find(names[1]) != std::string::npos ? 1
                                                                     : 0;
            if (current < 0)
                continue;
            r.played[current].output += line + "\n";
            if (line.rfind("TRACE ", 0) == 0)
                r.played[current].traces.push_back(line.substr(6));
        }
        return r;
    }();
    return run;
}

// The traces equal the preview's line for line, and after every step Ruffle's picture and our stage
// agree outside the band of our edges.
void ExpectLikeThePreview(const ButtonRun& run, const PlayedMovie& played) {
    EXPECT_EQ(played.output.find("ERROR "), std::string::npos) << played.output;
    EXPECT_EQ(played.output.find("TIMEOUT"), std::string::npos) << played.output;
    EXPECT_EQ(played.traces, run.preview) << played.output;
    if (std::getenv("VORP_SHOW_TRACES") != nullptr)
        std::printf("%s", played.output.c_str());
    // Both sides draw the buttons: a blank stage and a blank screenshot would agree on nothing drawn.
    for (const std::string& png : {run.ours[0], played.shots[0]}) {
        std::string mean;
        RunCommand("convert " + ShellQuote(png) + " -fuzz 10% -fill black +opaque white -format '%[fx:mean]' info:",
                   &mean);
        EXPECT_LT(std::atof(mean.c_str()), 0.97) << png;
    }
    const int64_t pixels = int64_t{kStageWidth} * kStageHeight;
    for (size_t n = 0; n < run.steps.size(); ++n) {
        SCOPED_TRACE("step " + std::to_string(n) + " (" + run.steps[n].op + ")");
        std::string log;
        const int64_t differing = swf_test::CompareOutsideBand(run.ours[n], played.shots[n], log);
        ASSERT_GE(differing, 0) << log;
        EXPECT_LE(differing, pixels / 100) << run.ours[n] << " " << played.shots[n];
    }
}

}  // namespace

// One browser plays the movie exported three ways (ctest runs each test in a process of its own, so
// the three are judged by one test):
// - Flash 8: its state clips switch, its actions run and its check and radio buttons keep their
//   variables as in the preview;
// - Flash 9: the button classes switch their state sprites on roll over and out, press and release
//   (and a release outside), run the actions on the link target, and the radios follow their bound
//   variable, one of the group on at a time;
// - ActionScript 3 source compiled by Royale's mxmlc: the state sets embed their pictures, and the
//   buttons behave and look as in the preview.
TEST(ButtonRuffle, InteropTracesAndLooksMatchThePreview) {
    if (BrowserJudgesSkipped())
        GTEST_SKIP() << kBrowserJudgesSkipped;
    const ButtonRun& run = PlayButtons();
    ASSERT_TRUE(run.exported);
    EXPECT_TRUE(run.oneRadioOn) << "one radio of the group is on, the one pressed last";
    ASSERT_NE(run.output.find("END"), std::string::npos) << run.output;
    const char* const routes[3] = {"Flash 8", "Flash 9", "Flash 9 from ActionScript 3 source"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(routes[i]);
        ExpectLikeThePreview(run, run.played[i]);
    }
}
