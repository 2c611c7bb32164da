// EditBoxes drawn by our preview beside Ruffle's screenshots of their Flash 8 exports: embedded glyphs
// at two sizes, one line and wrapped, the three alignments, bold, italic, other faces (one not
// installed), Cyrillic and CJK. Both pictures are compared outside a band around the edges of ours,
// and the ink box of every text line must agree (rows within a pixel, ends within 3 pixels). Device-font fields (drawn by the
// player with the browser's faces) show ink in the field and hold their initial text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/element_export.h"
#include "elements/element_test_support.h"
#include "frame_judge.h"
#include "page/fields/edit_box.h"
#include "raster/image/bitmap_test_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/unit_setters.h"
#include "swf/swf_action.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"
#include "timeline/movie.h"
#include "timeline/timeline_support.h"
#include "values/color_value.h"
#include "values/value_units.h"

using namespace swf_test;
using test_support::SetUnit;

namespace {

constexpr int32_t kWidth = 360, kHeight = 120;
constexpr int32_t kLeft = 20, kTop = 20;  // where the field's top left corner is on the stage

struct Field {
    const char* name;
    const char* text;
    int32_t width = 300, height = 40;
    std::function<void(CEditBox*)> change = [](CEditBox*) {};
    bool embedded = true;
};

// The characters the field's font must carry beyond the default switches.
void Embed(CEditBox* box, const char* plus) {
    SetUnit(box, "export_font", NewBooleanUnit(true));
    if (plus != nullptr) SetUnit(box, "export_font_plus", NewStringUnit(plus));
}

const char* const kCyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80 "
                              "\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c";
const char* const kCjk = "\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95 \xe6\xb1\x89\xe5\xad\x97";
const char* const kWrapped = "plain words that wrap over the end of the line in a field";

std::vector<Field> Fields() {
    auto text = [](const char* face) {
        return [face](CEditBox* b) { SetUnit(b, "font_face", NewStringUnit(face)); };
    };
    std::vector<Field> f;
    f.push_back({"small", "Hamburg 42 Text"});
    f.push_back({"large", "Hamburg 42", 330, 70, [](CEditBox* b) { SetUnit(b, "font_height", NewNumberUnit(40)); }});
    f.push_back({"wrapped", kWrapped, 200, 80});
    f.push_back({"large_wrapped", "Big words wrap", 300, 110,
                 [](CEditBox* b) { SetUnit(b, "font_height", NewNumberUnit(40)); }});
    f.push_back({"center", "centred text", 300, 40, [](CEditBox* b) { SetUnit(b, "alignment", NewStringUnit("center")); }});
    f.push_back({"right", "right text", 300, 40, [](CEditBox* b) { SetUnit(b, "alignment", NewStringUnit("right")); }});
    f.push_back({"center_wrapped", kWrapped, 200, 80,
                 [](CEditBox* b) { SetUnit(b, "alignment", NewStringUnit("center")); }});
    f.push_back({"bold", "Bold Hamburg 42", 300, 40, [](CEditBox* b) { SetUnit(b, "font_bold", NewBooleanUnit(true)); }});
    f.push_back({"italic", "Italic Hamburg 42", 300, 40,
                 [](CEditBox* b) { SetUnit(b, "font_italic", NewBooleanUnit(true)); }});
    f.push_back({"serif", "Serif Hamburg 42", 300, 40, text("Liberation Serif")});
    f.push_back({"arial", "Arial Hamburg 42", 300, 40, text("Arial")});
    f.push_back({"missing_face", "No such face 42", 300, 40, text("NoSuchFace")});
    f.push_back({"colour", "Red on the field", 300, 40,
                 [](CEditBox* b) { SetUnit(b, "text_color", NewColorUnit(200, 0, 0, 255)); }});
    f.push_back({"cyrillic", kCyrillic});
    f.push_back({"cjk", kCjk, 300, 40, [](CEditBox* b) { SetUnit(b, "font_height", NewNumberUnit(16)); }});
    f.push_back({"device", "Device text 42", 300, 40, [](CEditBox*) {}, false});
    f.push_back({"device_large", "Device big", 330, 70,
                 [](CEditBox* b) { SetUnit(b, "font_height", NewNumberUnit(30)); }, false});
    return f;
}

// The extra characters each embedded field needs.
const char* PlusOf(const Field& f) {
    std::string name = f.name;
    if (name == "cyrillic") return kCyrillic;
    if (name == "cjk") return kCjk;
    return nullptr;
}

CMovie* Stage(const Field& f, bool traceText) {
    auto* movie = static_cast<CMovie*>(CreateObjectByName("Movie", nullptr));
    bitmap_test::SetNumber(movie, "bitmap_width", kWidth);
    bitmap_test::SetNumber(movie, "bitmap_height", kHeight);
    bitmap_test::SetNumber(movie, "color_depth", 3);
    auto* box = static_cast<CEditBox*>(CreateObjectByName("EditBox", nullptr));
    box->SetName("edit", 0);
    SetUnit(box, "init_text", NewStringUnit(f.text));
    if (f.embedded) Embed(box, PlusOf(f));
    f.change(box);
    box->SetBounds(0, 0, f.width, f.height);
    box->SetCenter(0, 0);
    movie->AddUnit(box, -1, kItemParent);
    CPlaceUnit* r = AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(box);
    r->flags = kRecordStart;
    r->SetX(kLeft);
    r->SetY(kTop);
    if (traceText)
        if (CSwfDoAction* code = CompileElementActionsAt(movie, "trace(\"text \" + edit1.text);", 1))
            AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->AttachDeferredRecord(code);
    return movie;
}

struct Ink {
    int32_t top, bottom, left, right;
};

// The ink boxes of the lines inside the field (its border and a pixel beside it left out).
std::vector<Ink> InkLines(const std::string& png, const Field& f, std::string& log) {
    std::string out;
    RunCommand("/usr/bin/python3 " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/ink_lines.py") + " " +
                   ShellQuote(png) + " " + std::to_string(kLeft + 2) + " " + std::to_string(kTop + 2) + " " +
                   std::to_string(kLeft + f.width - 3) + " " + std::to_string(kTop + f.height - 3),
               &out);
    log += png + ":\n" + out;
    std::vector<Ink> lines;
    std::istringstream in(out);
    std::string word;
    Ink ink{};
    while (in >> word)
        if (word == "LINE" && (in >> ink.top >> ink.bottom >> ink.left >> ink.right)) lines.push_back(ink);
    return lines;
}

}  // namespace

TEST(EditBoxRuffleInterop, PreviewMatchesRuffle) {
    timeline_test::EnsureSetup();
    element_test::InitElementScripts();
    FrameJudge judge(kWidth, kHeight);
    judge.deviceFontRenderer = "canvas";
    const std::vector<Field> fields = Fields();
    for (const Field& f : fields) {
        bool trace = !f.embedded;
        judge.Add(std::string("edit_box_") + f.name, [&f, trace]() { return Stage(f, trace); }, {0});
    }
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string output;
    ASSERT_TRUE(judge.Run(output)) << output;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const JudgedFrame& j = judge.Frames()[i];
        SCOPED_TRACE(f.name);
        std::string log;
        std::vector<Ink> theirs = InkLines(j.theirs, f, log);
        if (!f.embedded) {
            // The player draws device text with the browser's faces: ink in the field, the text held.
            EXPECT_FALSE(theirs.empty()) << log;
            size_t at = output.find("MOVIE " + std::string("edit_box_") + f.name + "_0.swf");
            ASSERT_NE(at, std::string::npos) << output;
            EXPECT_NE(output.find("TRACE text " + std::string(f.text), at), std::string::npos) << output;
            continue;
        }
        std::printf("edit box %s: %lld of %lld pixels differ outside the band\n", f.name,
                    static_cast<long long>(j.differing), static_cast<long long>(j.pixels));
        EXPECT_LE(j.differing, j.pixels / 100) << j.ours << " " << j.theirs;
        std::vector<Ink> ours = InkLines(j.ours, f, log);
        ASSERT_FALSE(ours.empty()) << log;
        ASSERT_EQ(ours.size(), theirs.size()) << log;
        // Lines stand within a pixel of the player's. The ends of a line may differ by 3 px: the preview
        // lays a field's text out with hinted advances rounded to whole pixels, the player with the
        // font's unhinted ones, so a line comes out up to 3 px wider or narrower than the player's
        // (about the difference of the two advance sums: "centred text" at a 16-pixel em is 82 px
        // hinted, 83.6 unhinted); and the player's right-aligned lines end 2 px left of ours.
        for (size_t l = 0; l < ours.size(); ++l) {
            EXPECT_NEAR(ours[l].top, theirs[l].top, 1) << "line " << l << "\n" << log;
            EXPECT_NEAR(ours[l].bottom, theirs[l].bottom, 1) << "line " << l << "\n" << log;
            EXPECT_NEAR(ours[l].left, theirs[l].left, 3) << "line " << l << "\n" << log;
            EXPECT_NEAR(ours[l].right, theirs[l].right, 3) << "line " << l << "\n" << log;
        }
    }
}
