// What the elements of a SWF 9 export draw: a painting, a painting with a radial gradient fill, a
// 32-bit bitmap and a rich text page exported through the built-in ABC route and played in Ruffle
// look like our preview of the same stage outside a band around the edges; and a picture with press and release, or roll
// over and out features, played under Playwright's pointer, traces what our preview traces when fed
// the same pointer steps.
// One browser plays every movie of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../swf/frame_judge.h"
#include "../timeline/preview_run.h"
#include "elements/buttons/button.h"
#include "export/export_support.h"
#include "export/swf9_export.h"
#include "export/swf9_settings.h"
#include "object/idle_objects.h"
#include "orvo_core_error/orvo_core_error.h"
#include "page/fields/edit_box.h"
#include "page/fields/html_element.h"
#include "page/fields/text_field.h"
#include "platform/clock.h"
#include "raster/bitmap_data.h"
#include "raster/image/bitmap_test_support.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "timeline/feature.h"
#include "timeline/project_run.h"
#include "vector/brush.h"
#include "vector/gradient.h"
#include "vector/paint/paint.h"
#include "vector/stroke_stream.h"
#include "values/color_value.h"
#include "values/value_units.h"
#include "values/vector_values.h"

using namespace behaviour_test;

namespace {

constexpr int32_t kWidth = 400, kHeight = 300;

CMovie* Stage() {
    CMovie* movie = Create<CMovie>("Movie");
    // The canvas size and format through the property setter, which remakes the canvas.
    bitmap_test::SetNumber(movie, "bitmap_width", kWidth);
    bitmap_test::SetNumber(movie, "bitmap_height", kHeight);
    bitmap_test::SetNumber(movie, "color_depth", 3);
    SetNumber(movie, "frame_rate", 30);
    SetNumber(movie, "swf_version", 9);
    SetText(movie, "loop_mode", "none");
    return movie;
}

// The element shown from the start: its start record in the movie's first frame.
CImage* Show(CMovie* movie, CImage* element, const char* name) {
    element->SetName(name, 0);
    element->startShowFlag = true;
    movie->AddUnit(element, -1, kItemParent);
    AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(element)->flags = kRecordStart | kRecordShow;
    return element;
}

// A painted rectangle with a shadow; a smaller one moved to (30, 20); and one turned, stretched and
// faded about a centre of its own.
CMovie* PaintingMovie() {
    CMovie* movie = Stage();
    Show(movie, swf_test::NewPainting(nullptr, 3, 60, 50, 340, 250), "frame")->SetShadowOn(true);
    Show(movie, swf_test::NewPainting(nullptr, 3, 0, 0, 60, 40), "tag")->SetPosition(30, 20);
    CImage* turned = Show(movie, swf_test::NewPainting(nullptr, 3, 0, 0, 80, 30), "turned");
    turned->SetCenter(40, 15);
    turned->SetPosition(280, 200);
    turned->SetRotation(30);
    turned->SetScale(1.5, 0.8);
    turned->SetAlpha(0.6);
    return movie;
}

CMovie* RadialMovie() {
    CMovie* movie = Stage();
    Show(movie, swf_test::NewPainting("radial", 4, 60, 30, 340, 270), "sun");
    return movie;
}

// A 160 x 100 bitmap of four coloured quarters fading across in alpha, at (120, 100).
CMovie* BitmapMovie() {
    CMovie* movie = Stage();
    CBitmap* b = bitmap_test::NewSizedBitmap(160, 100, kPixelBgra);
    CBitmapData* d = b->GetBitmapData();
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            uint8_t* p = d->PixelAt(x, y);
            bool left = x < 80, top = y < 50;
            p[0] = left ? 200 : 30, p[1] = top ? 180 : 60, p[2] = left == top ? 240 : 20;
            p[3] = uint8_t(x < 40 ? 255 : x < 120 ? 160 : 60);
        }
    SetText(b, "compression_mode", "zip");
    SetNumber(b, "compression_quality", 90);
    Show(movie, b, "quarters")->SetPosition(120, 100);
    return movie;
}

// A rich text page with a bold word, a big red one and a line that wraps, on a white background, at
// (30, 30); its glyphs are embedded.
CMovie* RichTextMovie() {
    CMovie* movie = Stage();
    auto* text = static_cast<CHTMLElement*>(CreateObjectByName("HTMLElement", nullptr));
    text->SetInitText("<B>Bold</B> <FONT SIZE=+2 COLOR=#C00000>big red</FONT><BR>"
                      "plain words that wrap over the line end of the box");
    SetText(text, "export_style", "extended");
    SetText(text, "export_extended_font", "export");
    CUnit* on = NewBooleanUnit(true);
    AddReference(on);
    text->SetPropertyUnit("background", on, 0, nullptr);
    ReleaseReference(on);
    text->SetBitmapSize(240, 120, 3);
    text->SetCenter(0, 0);
    Show(movie, text, "words")->SetPosition(30, 30);
    return movie;
}

// An edit box with its glyphs embedded and a border.
CEditBox* AddEditBox(CMovie* movie, const char* name, const char* text, int32_t width, int32_t height) {
    CEditBox* box = AsEditBox(CreateObjectByName("EditBox", nullptr));
    SetText(box, "init_text", text);
    SetBoolean(box, "export_font", true);
    SetBoolean(box, "border", true);
    box->SetBounds(0, 0, width, height);
    box->SetCenter(0, 0);
    Show(movie, box, name);
    return box;
}

// A field of the player's own (the "flash" style) with its glyphs embedded and a background.
CHTMLElement* AddFlashField(CMovie* movie, const char* name, const char* text, int32_t width, int32_t height) {
    auto* field = static_cast<CHTMLElement*>(CreateObjectByName("HTMLElement", nullptr));
    field->SetInitText(text);
    SetText(field, "export_style", "flash");
    SetText(field, "export_flash_font", "export");
    SetBoolean(field, "background", true);
    field->SetBitmapSize(width, height, 3);
    field->SetCenter(0, 0);
    Show(movie, field, name);
    return field;
}

// An edit box at (40, 40); a flash-style field with a border at (40, 140); and a text button labelled
// "press here", at (240, 60). What an edit text cannot carry, set on the picture's field: a flash-style
// field's background without a border at (40, 230). An edit box's class is its text field, its glyphs
// the movie's "myFont", its border in blue at (260, 140) set by its own code.
// (Ruffle 0.6.0 draws no background colour set on an ActionScript 3 field, though it takes the value:
// the backgrounds here stay white.)
CMovie* TextFieldsMovie() {
    CMovie* movie = Stage();
    AddEditBox(movie, "box", "typed words", 160, 40)->SetPosition(40, 40);
    CHTMLElement* field = AddFlashField(movie, "field", "<B>Bold</B> <FONT COLOR=#C00000>red</FONT> words", 200, 60);
    SetBoolean(field, "border", true);
    field->SetPosition(40, 140);
    AddFlashField(movie, "plain", "on a white ground", 200, 40)->SetPosition(40, 230);
    CEditBox* coloured = AddEditBox(movie, "coloured", "blue frame", 120, 40);
    coloured->SetPropertyUnit("border_color", NewColorUnit(0, 0, 255, 255), 0, nullptr);
    coloured->SetPosition(260, 140);
    // A script's text field, drawn as its canvas.
    auto* script = static_cast<CTextField*>(static_cast<CObject*>(CreateObjectByName("TextField", nullptr)));
    SetBoolean(script, "background", true);
    SetNumber(script, "backgroundColor", 0xC8F0FA);
    script->ApplyTextFormat();
    SetText(script, "text", "script text");
    script->SetBounds(0, 0, 120, 40);
    script->SetCenter(0, 0);
    Show(movie, script, "script")->SetPosition(260, 230);
    auto* button = static_cast<CButton*>(static_cast<CObject*>(CreateObjectByName("TextButton", nullptr)));
    if (CImage* label = AsImage(button->GetProperty("text", nullptr))) SetText(label, "init_text", "press here");
    button->Rebuild(false);
    Show(movie, button, "button")->SetPosition(240, 60);
    return movie;
}

// ---- the pointer movie ----

// The features' actions are items that write their names as script lines.
void WriteItemNames(CActionScript* script, CString& code) {
    for (int32_t i = 0; i < script->Count(); ++i) {
        code += script->ItemAt(i)->GetName();
        code += "\r\n";
    }
}

void AddFeature(CImage* element, const char* event, const char* line) {
    CObject* feature = element->AddFeature("FeatureEventMouse");
    ASSERT_NE(feature, nullptr);
    SetText(feature, "event", event);
    CObject* item = new CObject(1);
    item->SetName(line, 0);
    FeatureActions(feature)->AddUnit(item, -1, 0);
}

// A 60 x 40 orange picture at (100, 100), a sprite itself.
CImage* AddBall(CMovie* movie) {
    CBitmap* ball = bitmap_test::NewSizedBitmap(60, 40, kPixelBgr);
    bitmap_test::FillCanvas(ball, 250, 160, 40);
    ball->SetEnableSprite(true);
    return Show(movie, ball, "ball")->SetPosition(100, 100), ball;
}

// The ball traces 1 when pressed, 2 when released and 3 when a press on it is released off it.
CMovie* PressMovie() {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie);
    AddFeature(ball, "onPress", "trace (1);");
    AddFeature(ball, "onRelease", "trace (2);");
    AddFeature(ball, "onReleaseOutside", "trace (3);");
    return movie;
}

// The ball traces 4 when the pointer comes over it and 5 when it leaves.
CMovie* HoverMovie() {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie);
    AddFeature(ball, "onRollOver", "trace (4);");
    AddFeature(ball, "onRollOut", "trace (5);");
    return movie;
}

// The ball follows the pointer while pressed, and traces its x and y when released.
CMovie* DragMovie() {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie);
    ball->AddFeature("FeatureDragDrop");
    AddFeature(ball, "onRelease", "trace (x);");
    AddFeature(ball, "onRelease", "trace (y);");
    return movie;
}

// The ball is dragged within (0, 0, 250, 150) and traces its x and y when pressed.
CMovie* LimitedDragMovie() {
    CMovie* movie = Stage();
    CImage* ball = AddBall(movie);
    ball->AddFeature("FeatureDragDrop");
    ball->SetDragLimits(0, 0, 250, 150);
    AddFeature(ball, "onPress", "trace (x);");
    AddFeature(ball, "onPress", "trace (y);");
    return movie;
}

// The ball moves 7 to the right on every frame and traces its x.
// A sprite at (100, 100) that draws nothing itself.
CImage* AddSprite(CMovie* movie) {
    CImage* sprite = AsImage(CreateObjectByName("Sprite", nullptr));
    Show(movie, sprite, "ball")->SetPosition(100, 100);
    return sprite;
}

CMovie* FrameMovieOf(CImage* (*add)(CMovie*)) {
    CMovie* movie = Stage();
    CImage* ball = add(movie);
    CObject* feature = ball->AddFeature("FeatureEventFrame");
    EXPECT_NE(feature, nullptr);
    if (feature == nullptr) return movie;
    SetText(feature, "event", "onEnterFrame");
    for (const char* line : {"x = x + 7;", "trace (x);"}) {
        CObject* item = new CObject(1);
        item->SetName(line, 0);
        FeatureActions(feature)->AddUnit(item, -1, 0);
    }
    return movie;
}

CMovie* FrameMovie() { return FrameMovieOf(AddBall); }

struct Step {
    const char* kind;  // "move", "down", "up"
    int32_t x, y;
};
// A click on the ball, a click on the empty stage, a press on the ball released off it, and a click
// on it again.
const std::vector<Step> kPressSteps = {
    {"move", 20, 20}, {"down", 120, 110}, {"up", 120, 110}, {"down", 300, 250}, {"up", 300, 250},
    {"down", 130, 120}, {"up", 330, 260}, {"down", 150, 130}, {"up", 150, 130},
};
// A drag by (120, 40), then one to (390, 280).
const std::vector<Step> kDragSteps = {{"down", 120, 110}, {"up", 240, 150}, {"down", 230, 150}, {"up", 390, 280}};
// A drag by (120, 40); one held against the limits and released outside the ball, after which the
// pointer moves on; then a press on the ball where it was left.
const std::vector<Step> kLimitedDragSteps = {{"down", 120, 110}, {"up", 240, 150}, {"down", 230, 150},
                                             {"up", 390, 280},   {"move", 100, 50}, {"down", 260, 160},
                                             {"up", 260, 160}};
// Over the ball and off it twice, the second time across it.
const std::vector<Step> kHoverSteps = {
    {"move", 20, 20}, {"move", 120, 110}, {"move", 300, 250}, {"move", 130, 120}, {"move", 130, 20},
};

struct PointerMovie {
    const char* name;
    CMovie* (*make)();
    const std::vector<Step>* steps;
    std::vector<std::string> traces;  // what the preview traces (checked below)
};
// The pointer stays where one movie's steps left it when the next starts: the hover steps go first,
// from where no pointer has been, and leave it off the ball.
const PointerMovie kPointers[] = {
    {"hover", HoverMovie, &kHoverSteps, {"4", "5", "4", "5"}},
    {"press", PressMovie, &kPressSteps, {"1", "2", "1", "3", "1", "2"}},
    {"drag", DragMovie, &kDragSteps, {"220", "140", "380", "270"}},
    {"limited_drag", LimitedDragMovie, &kLimitedDragSteps, {"100", "100", "220", "140", "250", "150"}}};

// The preview's trace lines for the steps, one tick after each.
std::vector<std::string> PreviewTraces(CMovie* movie, const std::vector<Step>& steps) {
    PreviewRun run(movie);
    run.Tick(0, false);
    int32_t frame = 0;
    uint32_t keys = 0;
    for (const Step& s : steps) {
        const std::string kind = s.kind;
        if (kind == "move") movie->OnMouseMove(nullptr, s.x, s.y, keys, 0);
        if (kind == "down") {
            movie->OnMouseMove(nullptr, s.x, s.y, 0, 0);
            keys = 1;
            movie->OnMouseButton(nullptr, s.x, s.y, 2, 0);
        }
        if (kind == "up") {
            movie->OnMouseMove(nullptr, s.x, s.y, keys, 0);
            keys = 0;
            movie->OnMouseButton(nullptr, s.x, s.y, 1, 0);
        }
        run.Tick(++frame);
    }
    return run.Finish();
}

// ---- one Ruffle run for the file ----

struct PictureMovie {
    const char* name;
    CMovie* (*make)();
};
const PictureMovie kPictures[] = {{"painting", PaintingMovie},
                                  {"radial", RadialMovie},
                                  {"bitmap", BitmapMovie},
                                  {"rich_text", RichTextMovie},
                                  {"text_fields", TextFieldsMovie}};

struct RuffleRun {
    bool exported = false;
    std::string output;
    std::map<std::string, std::vector<std::string>> traces;
    std::map<std::string, std::string> shots;
};

// The pictures go to VORP_FRAME_JUDGE_DIR when it is set (to look at them after the run).
std::string Folder() {
    const char* kept = std::getenv("VORP_FRAME_JUDGE_DIR");
    std::string dir = kept != nullptr && *kept != 0 ? std::string(kept) : TestTempDir() + "/swf9_pictures";
    std::string out;
    RunCommand("mkdir -p " + ShellQuote(dir), &out);
    return dir;
}

// Exports every movie and plays them all in one browser; the screenshots of the picture movies are
// taken once they stand still, the pointer steps played once the ball stands still on the stage, each
// movie then playing until its last line; the frame movie plays until its third trace, however slowly
// the player starts.
const RuffleRun& PlayAll() {
    static RuffleRun run = [] {
        RuffleRun r;
        PrepareBehavioursForExport();
        WriteItemsCodeHook kept = GetWriteItemsCodeHook();
        SetWriteItemsCodeHook(&WriteItemNames);
        const std::string dir = Folder();
        std::ostringstream job;
        job << "{\"samePage\": true, \"renderer\": \"webgl\", \"deviceFontRenderer\": \"canvas\", \"movies\": [";
        bool ok = true;
        for (const PictureMovie& m : kPictures) {
            std::string path = dir + "/" + m.name + ".swf";
            r.shots[m.name] = dir + "/" + m.name + "_ruffle.png";
            Held<CMovie> movie(m.make());
            movie->SetExportFileName(path.c_str(), 0);
            ok &= ExportSwf9(movie.get());
            job << "{\"file\": \"" << path << "\", \"width\": " << kWidth << ", \"height\": " << kHeight
                << ", \"waitMs\": 1000, \"stable\": true, \"screenshot\": \"" << r.shots[m.name] << "\"}, ";
        }
        for (const PointerMovie& m : kPointers) {
            std::string path = dir + "/" + m.name + ".swf";
            Held<CMovie> movie(m.make());
            movie->SetExportFileName(path.c_str(), 0);
            ok &= ExportSwf9(movie.get());
            // After its steps the movie plays until the preview's last line (as often as the preview
            // traces it) has come.
            Held<CMovie> previewed(m.make());
            const std::vector<std::string> lines = PreviewTraces(previewed.get(), *m.steps);
            job << (&m != kPointers ? ", " : "") << "{\"file\": \"" << path << "\", \"width\": " << kWidth
                << ", \"height\": " << kHeight << ", \"waitMs\": 1000, \"stable\": true, \"screenshot\": \"" << dir
                << "/" << m.name << "_start.png\", ";
            if (!lines.empty())
                job << "\"until\": \"" << lines.back() << "\", \"untilCount\": "
                    << std::count(lines.begin(), lines.end(), lines.back()) << ", \"settleMs\": 300, ";
            job << "\"input\": [";
            for (size_t i = 0; i < m.steps->size(); ++i)
                job << (i ? ", " : "") << "{\"" << (*m.steps)[i].kind << "\": [" << (*m.steps)[i].x << ", "
                    << (*m.steps)[i].y << "]}";
            job << "]}";
        }
        {
            std::string path = dir + "/frame.swf";
            Held<CMovie> movie(FrameMovie());
            movie->SetExportFileName(path.c_str(), 0);
            ok &= ExportSwf9(movie.get());
            job << ", {\"file\": \"" << path << "\", \"width\": " << kWidth << ", \"height\": " << kHeight
                << ", \"until\": \"121\"}";
        }
        job << "]}";
        SetWriteItemsCodeHook(kept);
        ReleaseDeferred();
        r.exported = ok;
        if (!ok || BrowserJudgesSkipped()) return r;
        PutFile(dir + "/job.json", job.str());
        RunCommand(RuffleDriverCommand(dir + "/job.json") + " 2>&1", &r.output);
        std::istringstream lines(r.output);
        std::string line, current;
        while (std::getline(lines, line)) {
            if (line.rfind("MOVIE ", 0) == 0) current = line.substr(6, line.size() - 6 - 4);
            if (line.rfind("TRACE ", 0) == 0) r.traces[current].push_back(line.substr(6));
        }
        return r;
    }();
    return run;
}

}  // namespace

// Each element's picture shows where the preview draws it: at most 1% of the stage differs outside
// the band of our edges, and each stage draws something. The text fields and the text button draw as
// in the SWF 8 export: the player's own edit texts and the button's clip in its normal state.
TEST(Swf9PicturesInterop, PaintingGradientBitmapAndRichTextLookAsInThePreview) {
    ErrorSink sink;
    const RuffleRun& run = PlayAll();
    ASSERT_TRUE(run.exported);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    ASSERT_NE(run.output.find("END"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("WARN"), std::string::npos) << run.output;
    const std::string dir = Folder();
    for (const PictureMovie& m : kPictures) {
        SCOPED_TRACE(m.name);
        std::string ours = dir + "/" + m.name + "_ours.png";
        {
            // The stage as its first frame leaves it.
            Held<CMovie> movie(m.make());
            AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->ApplyChanges(0);
            swf_test::DrawStagePng(movie.get(), kWidth, kHeight, ours);
        }
        std::string log;
        int64_t differing = swf_test::CompareOutsideBand(ours, run.shots.at(m.name), log);
        ASSERT_GE(differing, 0) << log;
        std::printf("swf9 pictures %s: %lld of %d pixels differ outside the band\n", m.name,
                    static_cast<long long>(differing), kWidth * kHeight);
        EXPECT_LE(differing, kWidth * kHeight / 100) << ours << " " << run.shots.at(m.name);
        // A blank preview and a blank screenshot would agree on nothing drawn.
        std::string out;
        RunCommand("convert -size 400x300 xc:white " + ShellQuote(ours + ".white.png"), &out);
        RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(run.shots.at(m.name)) + " " +
                       ShellQuote(ours + ".white.png") + " null: 2>&1",
                   &out);
        EXPECT_GT(std::atoll(out.c_str()), kWidth * kHeight / 100) << out;
    }
    // Each text field and the button draws something where it stands: the stage's share alone would let
    // a missing small one pass.
    struct Area {
        const char* what;
        int32_t x, y, width, height;
    };
    const Area areas[] = {{"edit box", 40, 40, 160, 40},
                          {"flash style", 40, 140, 200, 60},
                          {"button", 236, 64, 90, 20},
                          {"text field", 260, 230, 120, 40}};
    for (const Area& a : areas) {
        std::string out;
        const std::string crop = std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) +
                                 "+" + std::to_string(a.y);
        RunCommand("convert " + ShellQuote(run.shots.at("text_fields")) + " -crop " + crop + " +repage " +
                       ShellQuote(dir + "/area.png") + " && convert -size " + std::to_string(a.width) + "x" +
                       std::to_string(a.height) + " xc:white " + ShellQuote(dir + "/area_white.png") +
                       " && compare -metric AE -fuzz 10% " + ShellQuote(dir + "/area.png") + " " +
                       ShellQuote(dir + "/area_white.png") + " null: 2>&1",
                   &out);
        EXPECT_GT(std::atoll(out.c_str()), 150) << a.what << ": " << out;
    }
    // The field without a border shows none; the edit box's border is blue on both sides.
    std::string ours = dir + "/text_fields_ours.png";
    for (const std::string& shot : {ours, run.shots.at("text_fields")}) {
        for (int32_t y : {229, 230, 231})
            EXPECT_FALSE(swf_test::PixelNear(shot, 140, y, 0, 0, 0, 100)) << shot << " at y " << y;
        EXPECT_TRUE(swf_test::PixelNear(shot, 320, 140, 0, 0, 255, 60) || swf_test::PixelNear(shot, 320, 141, 0, 0, 255, 60)) << shot;
    }
}

// The pointer features of a picture run in Ruffle as in the preview. Press and release: twice each
// for the two clicks on it, nothing for the click on the empty stage, and a press whose release lands
// off the picture traces its press and its release outside. Over and out: twice each. A dragged picture ends where the
// pointer took it; one with limits stays at their edge, and where a release outside it left it.
TEST(Swf9PicturesInterop, PointerFeaturesTraceAsInThePreview) {
    std::map<std::string, std::vector<std::string>> expected;
    for (const PointerMovie& m : kPointers) expected[m.name] = m.traces;
    PrepareBehavioursForExport();
    WriteItemsCodeHook kept = GetWriteItemsCodeHook();
    SetWriteItemsCodeHook(&WriteItemNames);
    std::map<std::string, std::vector<std::string>> preview;
    for (const PointerMovie& m : kPointers) {
        Held<CMovie> movie(m.make());
        preview[m.name] = PreviewTraces(movie.get(), *m.steps);
    }
    SetWriteItemsCodeHook(kept);
    ReleaseDeferred();
    EXPECT_EQ(preview, expected);
    const RuffleRun& run = PlayAll();
    ASSERT_TRUE(run.exported);
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    ASSERT_NE(run.output.find("END"), std::string::npos) << run.output;
    for (const PointerMovie& m : kPointers) {
        auto found = run.traces.find(m.name);
        EXPECT_EQ(found != run.traces.end() ? found->second : std::vector<std::string>{}, preview[m.name])
            << m.name << "\n" << run.output;
    }
}

// A frame feature moves its element from the first frame on: the frame player places the first
// frame before the element's own frame code runs, so no move is undone.
TEST(Swf9PicturesInterop, FrameFeatureMovesFromTheFirstFrameAsInThePreview) {
    PrepareBehavioursForExport();
    WriteItemsCodeHook kept = GetWriteItemsCodeHook();
    SetWriteItemsCodeHook(&WriteItemNames);
    std::vector<std::string> preview;
    {
        Held<CMovie> movie(FrameMovie());
        preview = PreviewTraces(movie.get(), std::vector<Step>(3, Step{"move", 5, 5}));
    }
    SetWriteItemsCodeHook(kept);
    ReleaseDeferred();
    ASSERT_GE(preview.size(), 3u);
    preview.resize(3);
    EXPECT_EQ(preview, (std::vector<std::string>{"107", "114", "121"}));
    const RuffleRun& run = PlayAll();
    ASSERT_TRUE(run.exported);
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    ASSERT_NE(run.output.find("END"), std::string::npos) << run.output;
    auto found = run.traces.find("frame");
    ASSERT_NE(found, run.traces.end()) << run.output;
    std::vector<std::string> played = found->second;
    ASSERT_GE(played.size(), 3u) << run.output;
    played.resize(3);
    EXPECT_EQ(played, preview) << run.output;
}

// The same through the ActionScript 3 source route: mxmlc compiles the movie's source, and its frame
// player too places the first frame before the element's frame code runs.
TEST(Swf9PicturesInterop, FrameFeatureMovesFromTheFirstFrameInTheSourceRouteToo) {
    PrepareBehavioursForExport();
    WriteItemsCodeHook kept = GetWriteItemsCodeHook();
    SetWriteItemsCodeHook(&WriteItemNames);
    const std::string dir = Folder() + "/source";
    std::string out;
    RunCommand("mkdir -p " + ShellQuote(dir), &out);
    bool compiled = false;
    std::string results;
    {
        // A sprite of its own drawing: the source route embeds a picture from a file of its own,
        // which only the whole export writes.
        Held<CMovie> movie(FrameMovieOf(AddSprite));
        movie->SetName("frames", 0);
        movie->SetExportFileName((dir + "/Frames.as").c_str(), 0);
        SetText(movie.get(), "compiler_as", export_test::RoyaleTool("mxmlc").c_str());
        SetText(movie.get(), "compiler_options_as", export_test::RoyaleCompilerOptions().c_str());
        ErrorSink sink;
        compiled = WriteActionScriptFile(movie.get()) && CompileActionScript(movie.get());
        results = sink.Last();
    }
    SetWriteItemsCodeHook(kept);
    ReleaseDeferred();
    ASSERT_TRUE(compiled) << results;
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    PutFile(dir + "/job.json", "{\"movies\": [{\"file\": \"" + dir + "/Frames.swf\", \"width\": " +
                                   std::to_string(kWidth) + ", \"height\": " + std::to_string(kHeight) +
                                   ", \"until\": \"121\"}]}");
    std::string output;
    RunCommand(RuffleDriverCommand(dir + "/job.json") + " 2>&1", &output);
    ASSERT_NE(output.find("END"), std::string::npos) << output;
    std::vector<std::string> played;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("TRACE ", 0) == 0) played.push_back(line.substr(6));
    ASSERT_GE(played.size(), 3u) << output;
    played.resize(3);
    EXPECT_EQ(played, (std::vector<std::string>{"107", "114", "121"})) << output;
}

// Two edit boxes that embed their fonts, one with lower-case glyphs only at (40, 40), one with
// upper-case glyphs only at (220, 40).
void AddTwoEmbeddingBoxes(CMovie* movie) {
    CEditBox* lower = AddEditBox(movie, "lower", "typed words", 160, 40);
    lower->SetPosition(40, 40);
    CEditBox* upper = AddEditBox(movie, "upper", "TYPED WORDS", 160, 40);
    upper->SetPosition(220, 40);
    for (const char* off : {"export_font_numerals", "export_font_punctuation"}) {
        SetBoolean(lower, off, false);
        SetBoolean(upper, off, false);
    }
    SetBoolean(lower, "export_font_upper", false);
    SetBoolean(upper, "export_font_lower", false);
}

// Fields that embed their fonts, from ActionScript 3 source compiled by mxmlc: the compiler takes the
// font of a movie of ours by its symbol, and the text of a flash-style field at (40, 140) and of two
// edit boxes shows in Ruffle in those glyphs; the compiled movie keeps one "myFont", which holds the
// glyphs of both boxes.
TEST(Swf9PicturesInterop, EmbeddedFontsShowInTheSourceRoute) {
    PrepareBehavioursForExport();
    const std::string dir = Folder() + "/fonts";
    std::string out;
    RunCommand("mkdir -p " + ShellQuote(dir), &out);
    bool compiled = false;
    std::string results;
    {
        Held<CMovie> movie(Stage());
        AddTwoEmbeddingBoxes(movie.get());
        AddFlashField(movie.get(), "field", "<B>Bold</B> and plain words", 200, 60)->SetPosition(40, 140);
        movie->SetName("fonts", 0);
        movie->SetExportFileName((dir + "/Fonts.as").c_str(), 0);
        SetText(movie.get(), "compiler_as", export_test::RoyaleTool("mxmlc").c_str());
        SetText(movie.get(), "compiler_options_as", export_test::RoyaleCompilerOptions().c_str());
        ErrorSink sink;
        compiled = WriteActionScriptFile(movie.get()) && CompileActionScript(movie.get());
        results = sink.Last();
    }
    ReleaseDeferred();
    ASSERT_TRUE(compiled) << results << "\n" << GetFile(dir + "/Fonts.as");
    const std::string source = GetFile(dir + "/Fonts.as");
    EXPECT_EQ(source.find("systemFont"), std::string::npos) << source;
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    const std::string shot = dir + "/fonts.png";
    PutFile(dir + "/job.json", "{\"movies\": [{\"file\": \"" + dir + "/Fonts.swf\", \"width\": " +
                                   std::to_string(kWidth) + ", \"height\": " + std::to_string(kHeight) +
                                   ", \"waitMs\": 800, \"stable\": true, \"screenshot\": \"" + shot + "\"}]}");
    std::string output;
    RunCommand(RuffleDriverCommand(dir + "/job.json") + " 2>&1", &output);
    ASSERT_NE(output.find("SHOT"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // Ink inside each field, away from its border.
    for (const char* crop : {"150x30+45+45", "150x30+225+45", "190x50+45+145"}) {
        RunCommand("convert " + ShellQuote(shot) + " -crop " + crop + " +repage " + ShellQuote(dir + "/area.png"), &out);
        out.clear();
        RunCommand("convert " + ShellQuote(dir + "/area.png") +
                       " -fuzz 30% -fill white -opaque white -fill black +opaque white -format '%[fx:mean]' info:",
                   &out);
        EXPECT_LT(std::atof(out.c_str()), 0.985) << crop << " " << out;
    }
    // Each edit box draws as the preview does: each of its characters has its glyph.
    const std::string ours = dir + "/fonts_ours.png";
    {
        Held<CMovie> movie(Stage());
        AddTwoEmbeddingBoxes(movie.get());
        AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->ApplyChanges(0);
        swf_test::DrawStagePng(movie.get(), kWidth, kHeight, ours);
    }
    for (const char* crop : {"160x40+40+40", "160x40+220+40"}) {
        SCOPED_TRACE(crop);
        std::string crops[2];
        for (int i = 0; i < 2; ++i) {
            crops[i] = dir + "/box" + std::to_string(i) + ".png";
            RunCommand("convert " + ShellQuote(i == 0 ? ours : shot) + " -crop " + crop + " +repage " +
                           ShellQuote(crops[i]),
                       &out);
        }
        std::string log;
        const int64_t differing = swf_test::CompareOutsideBand(crops[0], crops[1], log);
        ASSERT_GE(differing, 0) << log;
        EXPECT_LE(differing, 160 * 40 / 100) << crops[0] << " " << crops[1];
    }
}
