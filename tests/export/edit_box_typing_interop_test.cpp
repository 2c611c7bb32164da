// An EditBox bound to a variable, exported by the SWF 8 driver: its Flash 8 functions as text, and in
// Ruffle typed and inserted characters reach the variable after each change. The ActionScript 3 text
// of its field class, and the code of a scroll bar element linked to a field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../timeline/preview_run.h"
#include "codegen/edit_box_export.h"
#include "codegen/element_export.h"
#include "codegen/scroll_element_export.h"
#include "elements/buttons/scroll_element.h"
#include "vector/paint/paint.h"
#include "object/object_paths.h"
#include "export/export_support.h"
#include "export/swf8_export.h"
#include "export/swf9_export.h"
#include "export/swf9_settings.h"
#include "page/fields/edit_box.h"
#include "script/action_script.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "swf/swf_action.h"
#include "timeline/frame.h"
#include "timeline/frame_records.h"

using namespace behaviour_test;

namespace {

// Clears the variable, then an empty clip traces it whenever it changed, once a frame.
const char* const kPoller =
    "root.v = \"\";\n"
    "root.createEmptyMovieClip(\"poll\", 9999);\n"
    "root.poll.onEnterFrame = function () { if (root.v != root.last) { root.last = root.v; trace(\"v=\" + root.v); } };\n";

CEditBox* NewBox() {
    auto* box = static_cast<CEditBox*>(CreateObjectByName("EditBox", nullptr));
    AddReference(box);
    return box;
}

}  // namespace

TEST(EditBoxCode, Flash8FunctionsAsText) {
    PrepareBehavioursForExport();
    struct Case {
        const char* variable;
        const char* linkMode;
        bool setValue;
        const char* onChanged;
        const char* functions;
    };
    const Case cases[] = {
        {"", "parent", true, "", ""},
        {"  score ", "parent", true, "set_edit1();\r\n",
         "function get_edit1 (){ _temp = String(score); if (_temp != edit1.htmlText) edit1.htmlText = _temp; }"
         "function set_edit1 (){ score = edit1.htmlText; }"},
        {"score", "root", true, "root.set_edit1();\r\n",
         "function get_edit1 (){ _temp = String(score); if (_temp != root.edit1.htmlText) root.edit1.htmlText = _temp; }"
         "function set_edit1 (){ score = root.edit1.htmlText; }"},
        {"score", "root", false, "",
         "function get_edit1 (){ _temp = String(score); if (_temp != root.edit1.htmlText) root.edit1.htmlText = _temp; }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        CEditBox* box = NewBox();
        SetText(box, "variable", c.variable);
        SetText(box, "link_mode", c.linkMode);
        SetBoolean(box, "set_value", c.setValue);
        const bool parent = std::string(c.linkMode) == "parent";
        CEditBoxFlash8Text text = WriteEditBoxFlash8Text(box, "edit1", parent ? "edit1" : "root.edit1", "root");
        EXPECT_EQ(text.onChanged, c.onChanged);
        EXPECT_EQ(text.functions, c.functions);
        EXPECT_EQ(text.enterFrame, c.functions[0] != 0 ? "get_edit1();\r\n" : "");
        ReleaseReference(box);
    }
}

namespace {

// A 320 x 120 movie of an edit box at (20, 20) bound to the root's variable v, and a poller that traces
// v whenever it changed, once a frame (its first trace the empty text): an empty clip of ActionScript 2
// for the SWF 8 export, the movie's own scripts for the SWF 9 export.
CMovie* TypingMovie(const std::string& path, bool flash9) {
    CMovie* movie = export_test::NewMovie(path, 320, 120);
    SetNumber(movie, "frame_rate", 30);
    auto* box = static_cast<CEditBox*>(CreateObjectByName("EditBox", nullptr));
    box->SetName("edit", 0);
    SetText(box, "variable", "v");
    SetText(box, "link_mode", "root");
    box->SetBitmapSize(240, 30, 3);
    box->SetCenter(0, 0);
    movie->AddUnit(box, -1, kItemParent);
    CPlaceUnit* placed = AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(box);
    placed->flags = kRecordStart;
    box->SetPosition(20, 20);
    if (!flash9) {
        AddScript(FirstScene(movie), kPoller);
        return movie;
    }
    SetNumber(movie, "swf_version", 9);
    for (const char* property : {"starting_script", "polling_script"}) {
        auto* script = new CActionScript(1);
        script->SetText(property[0] == 's' ? "v = \"\";\nlast = \"-\";\n"
                                           : "if (v != last) { last = v; trace(\"v=\" + v); }\n");
        AddReference(script);
        movie->SetProperty(property, script, 0, nullptr);
        ReleaseReference(script);
    }
    return movie;
}

}  // namespace

// Playwright clicks the exported field, types "Hello 42" key by key, deletes the 2 and inserts
// "é€Жλ中" at once: after each change the variable holds the field's text (a poller traces it). The
// same in the SWF 8 export and in the SWF 9 export, whose field is its class, a TextField.
TEST(EditBoxTypingInterop, TypedTextReachesTheVariable) {
    PrepareBehavioursForExport();
    const std::string dir = export_test::Folder("edit_box_typing");
    const std::vector<std::string> paths = {dir + "/typing.swf", dir + "/typing9.swf"};
    for (size_t i = 0; i < paths.size(); ++i) {
        CMovie* movie = TypingMovie(paths[i], i == 1);
        {
            ErrorSink sink;
            EXPECT_TRUE(i == 1 ? ExportSwf9(movie) : ExportSwf8(movie));
            EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        }
        export_test::Release(movie);
        ASSERT_FALSE(GetFile(paths[i]).empty());
    }
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    std::vector<std::string> expected;
    std::string steps = "{\"click\": [120, 35], \"waitMs\": 300}";
    std::string typed;
    for (char c : std::string("Hello 42")) {
        typed += c;
        expected.push_back("v=" + typed);
        steps += ", {\"type\": \"" + std::string(1, c) + "\", \"until\": \"v=" + typed + "\"}";
    }
    typed.pop_back();
    expected.push_back("v=" + typed);
    steps += ", {\"press\": \"Backspace\", \"until\": \"v=" + typed + "\"}";
    typed += "\xc3\xa9\xe2\x82\xac\xd0\x96\xce\xbb\xe4\xb8\xad";
    expected.push_back("v=" + typed);
    steps += ", {\"insertText\": \"\xc3\xa9\xe2\x82\xac\xd0\x96\xce\xbb\xe4\xb8\xad\", \"until\": \"v=" + typed + "\"}";
    std::string movies;
    for (const std::string& path : paths)
        movies += std::string(movies.empty() ? "" : ", ") + "{\"file\": \"" + path +
                  "\", \"width\": 320, \"height\": 120, \"until\": \"v=\", \"input\": [" + steps + "]}";
    PutFile(dir + "/job.json", "{\"movies\": [" + movies + "]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(dir + "/job.json"), &output), 0) << output;
    // What each movie traced, in the job's order.
    std::vector<std::vector<std::string>> traced;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) traced.emplace_back();
        else if (line.rfind("TRACE v=", 0) == 0 && line != "TRACE v=" && !traced.empty())
            traced.back().push_back(line.substr(6));
    }
    EXPECT_EQ(traced, std::vector<std::vector<std::string>>(paths.size(), expected)) << output;
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

TEST(EditBoxCode, As3ClassTextAsText) {
    PrepareBehavioursForExport();
    const std::string head = "var format:TextFormat = new TextFormat;\nformat.font = \"Arial\";\n";
    const std::string tail = "format.leftMargin = 2;\ntype = TextFieldType.INPUT;\nwidth = 120;\nheight = 24;\n"
                             "defaultTextFormat = format;\n";
    const std::string box = "multiline = true;\nwordWrap = true;\nborder = true;\nbackground = true;\n";
    struct Case {
        const char* name;
        void (*change)(CEditBox*);
        const char* constructor;  // null: only the parts checked below
    };
    const Case cases[] = {
        {"defaults", [](CEditBox*) {}, nullptr},
        {"8.57 points: the default size", [](CEditBox* b) { SetNumber(b, "font_height", 8.57); }, nullptr},
        {"10 points", [](CEditBox* b) { SetNumber(b, "font_height", 10); }, nullptr},
        {"quote and accent", [](CEditBox* b) { SetText(b, "init_text", "say \"hi\" caf\xc3\xa9"); }, nullptr},
        {"code page", [](CEditBox* b) { SetText(b, "init_text", "caf\xe9\r\n"); }, nullptr},
        {"not selectable", [](CEditBox* b) { SetBoolean(b, "selectable", false); }, nullptr},
    };
    std::vector<std::string> made;
    for (const Case& c : cases) {
        CEditBox* b = NewBox();
        c.change(b);
        made.push_back(WriteEditBoxAs3Text(b, nullptr, "edit1", "", "parent", "setEdit").constructor);
        ReleaseReference(b);
    }
    EXPECT_EQ(made[0], head + "format.size = 16;\n" + tail + "text = \"\";\n" + box);
    EXPECT_EQ(made[1], head + tail + "text = \"\";\n" + box);
    EXPECT_EQ(made[2], head + "format.size = 14;\n" + tail + "text = \"\";\n" + box);
    // The text is escaped for its literal, past ASCII as \u escapes, read as UTF-8 or by the code page.
    EXPECT_NE(made[3].find("text = \"say \\\"hi\\\" caf\\u00E9\";\n"), std::string::npos) << made[3];
    // CR LF is one line end: the player's field would make CR and LF a line each.
    EXPECT_NE(made[4].find("text = \"caf\\u00E9\\r\";\n"), std::string::npos) << made[4];
    // Each setting on a line of its own.
    EXPECT_NE(made[5].find("type = TextFieldType.INPUT;\nselectable = false;\nwidth = 120;\n"), std::string::npos)
        << made[5];

    // Embedded, read-only, bound to a variable of the root.
    CEditBox* b = NewBox();
    SetBoolean(b, "export_font", true);
    SetBoolean(b, "font_italic", true);
    SetText(b, "variable", "score");
    SetText(b, "link_mode", "root");
    // The source embeds the font of a movie of ours by its symbol, the path escaped for its literal.
    CEditBoxAs3Text text = WriteEditBoxAs3Text(b, "fonts/box's.swf", "edit1", "_elements.", "root", "setEdit");
    EXPECT_EQ(text.members, "[Embed(source='fonts/box\\'s.swf', symbol='myFont')]\nprivate var font2:Class;\n\n");
    EXPECT_NE(text.constructor.find("format.font = \"myFont\";\n"), std::string::npos);
    EXPECT_NE(text.constructor.find("embedFonts = true;\n"), std::string::npos);
    EXPECT_EQ(text.onChange, "var owner:* = _elements.root;\nowner.setEdit();\n");
    EXPECT_EQ(text.setter, "public function setEdit():void\n{\nscore = _elements.edit1.text;\n}\n");
    EXPECT_EQ(text.frameRead,
              "_text = String(score);\nif (_text != _elements.edit1.text) _elements.edit1.text = _text;\n");
    EXPECT_TRUE(WriteEditBoxAs3Text(b, nullptr, "edit1", "", "", "s").members.empty()) << "embedding is for the source export";
    ReleaseReference(b);
}

// The scroll bar element's code as text: without a link only setRatio and the arrows' state; with a
// link the slider's drag and the held arrows' frame loop reach the text through its path.
TEST(ScrollElementCode, As2AndAs3Text) {
    PrepareBehavioursForExport();
    Held<CImage> layer(new CImage(1));
    auto* box = new CEditBox(1);
    box->SetName("edit", 0);
    layer->AddUnit(box, -1, kItemParent);
    auto* scroll = dynamic_cast<CScrollElement*>(static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr)));
    ASSERT_NE(scroll, nullptr);
    scroll->SetName("bar", 0);
    layer->AddUnit(scroll, -1, kItemParent);
    ASSERT_EQ(scroll->SliderTravel(), 38);
    CScrollElementCode unlinked = WriteScrollElementCode(scroll, false, "bar1.slider1", "");
    EXPECT_EQ(unlinked.init,
              "clicker = 0;\r\ncounter = 0;\r\nbar1.slider1._drag = false;\r\nfunction setRatio (r){\r\n"
              "if (!bar1.slider1._drag){\r\nvar p = r * 38;\nbar1.slider1._y = p;}}\r\n");
    EXPECT_EQ(unlinked.frameLoop, "");
    EXPECT_EQ(unlinked.onMouseMove, "");
    CString path;
    box->GetPath(path, kPathRelative, scroll, false);
    SetText(scroll, "link", path.data);
    ASSERT_EQ(scroll->GetTarget(), box);
    // The path as a string literal of the script: its backslash doubled.
    std::string p;
    for (const char* c = path.data; *c != 0; ++c) p += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    CScrollElementCode linked = WriteScrollElementCode(scroll, false, "bar1.slider1", "");
    // The slider's handler reaches the text from the slider.
    CString fromSlider;
    box->GetPath(fromSlider, kPathRelative, scroll->GetSlider(), false);
    std::string q;
    for (const char* c = fromSlider.data; *c != 0; ++c) q += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    EXPECT_EQ(linked.onMouseMove, "if (_drag) link(\"" + q + "\").moveScroll (_y / 38);\r\n");
    EXPECT_EQ(linked.frameLoop, "if (clicker){ counter--; \r\nif (counter < 0){ counter = 2; \r\nlink(\"" + p +
                                    "\").clickScroll (clicker);}}\r\n");
    CScrollElementCode as3 = WriteScrollElementCode(scroll, true, "_elements.slider1", "_elements.edit1");
    EXPECT_EQ(as3.members, "public var clicker:int = 0;\npublic var counter:int = 0;\n");
    EXPECT_EQ(as3.setRatio, "public function setRatio (r:Number):void\n{\nif (!_elements.slider1._drag){\r\n"
                            "var p:Number = r * 38\r\n_elements.slider1.y = p;}\n}\r\n");
    EXPECT_EQ(as3.mouseMove, "if (_drag) _elements.edit1.moveScroll (y / 38);\n");
}


// The movie's ActionScript 3 source, with an edit box and a scroll bar linked to it, compiled by
// Royale's mxmlc, and the same movie by the built-in compiler, played in Ruffle: the field is a
// TextField holding its text, and setRatio puts the slider at its share of the travel; the field
// offers the scroll functions the bar calls; a click on the down arrow scrolls a line down, one on the
// up arrow a line up. The bar draws alike in both: track, slider and arrows.
namespace {

// A movie of an edit box of 20 lines (at (20, 20), 200 x 100, its font embedded) with a scroll bar
// linked to it (at (219, 20), 12 x 100), whose
// starting script traces the lines, puts the slider half way by setRatio, and scrolls the field by
// moveScroll and clickScroll; then each step the field scrolls by is traced.
CMovie* ScrolledMovie(const std::string& file, int32_t& travel) {
    CMovie* movie = export_test::NewMovie(file, 320, 180);
    movie->SetName("scrolled", 0);
    auto* box = static_cast<CEditBox*>(CreateObjectByName("EditBox", nullptr));
    box->SetName("edit", 0);
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\r\n";
    SetText(box, "init_text", text.c_str());
    SetBoolean(box, "export_font", true);
    box->SetBitmapSize(200, 100, 3);
    box->SetCenter(0, 0);
    movie->AddUnit(box, -1, kItemParent);
    AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(box)->flags = kRecordStart;
    box->SetPosition(20, 20);
    auto* bar = dynamic_cast<CScrollElement*>(static_cast<CObject*>(CreateObjectByName("ScrollElement", nullptr)));
    bar->SetName("bar", 0);
    bar->startShowFlag = true;
    movie->AddUnit(bar, -1, kItemParent);
    CString path;
    box->GetPath(path, kPathRelative, bar, false);
    SetText(bar, "link", path.data);
    bar->Rebuild(false);
    AsFrame(movie->GetOrCreateBuildArray()->GetFrame(0))->GetElementChange(bar)->flags = kRecordStart;
    travel = bar->SliderTravel();
    auto* script = new CActionScript(1);
    script->SetText(
        "trace(\"lines \" + _elements.edit1.text.split(\"\\r\").length);\n"
        "_elements.bar1.setRatio(0.5);\n"
        "trace(\"slider \" + _elements.slider1.y + \" \" + _elements.bar1.clicker);\n"
        "_elements.edit1.moveScroll(1);\n"
        "trace(\"moved \" + (_elements.edit1.scrollV == _elements.edit1.maxScrollV) + \" \" + _elements.edit1.scrollV);\n"
        "_elements.edit1.clickScroll(-2);\n"
        "trace(\"clicked \" + (_elements.edit1.maxScrollV - _elements.edit1.scrollV));\n"
        "arrowBase = _elements.edit1.scrollV;\n");
    AddReference(script);
    movie->SetProperty("starting_script", script, 0, nullptr);
    ReleaseReference(script);
    // Every step an arrow scrolls the field by is traced.
    script = new CActionScript(1);
    script->SetText("if (_elements.edit1.scrollV != arrowBase) { trace(\"arrow \" + (_elements.edit1.scrollV - arrowBase)); "
                    "arrowBase = _elements.edit1.scrollV; }\n");
    AddReference(script);
    movie->SetProperty("polling_script", script, 0, nullptr);
    ReleaseReference(script);
    return movie;
}

}  // namespace

TEST(ScrollElementAs3Interop, SourceCompilesAndPlays) {
    PrepareBehavioursForExport();
    const std::string dir = export_test::Folder("scroll_as3");
    int32_t travel = 0;
    CMovie* movie = ScrolledMovie(dir + "/Scrolled.as", travel);
    ASSERT_GT(travel, 0);
    SetText(movie, "compiler_as", export_test::RoyaleTool("mxmlc").c_str());
    SetText(movie, "compiler_options_as", export_test::RoyaleCompilerOptions().c_str());
    {
        ErrorSink sink;
        ASSERT_TRUE(WriteActionScriptFile(movie));
        EXPECT_TRUE(CompileActionScript(movie)) << GetFile(dir + "/Scrolled.as");
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    const std::string source = GetFile(dir + "/Scrolled.as");
    EXPECT_NE(source.find("class Cedit extends TextField"), std::string::npos) << source;
    EXPECT_NE(source.find("public function setRatio (r:Number):void"), std::string::npos) << source;
    const std::string swf = dir + "/Scrolled.swf";
    ASSERT_FALSE(GetFile(swf).empty());
    // The same movie by the built-in compiler.
    const std::string abc = dir + "/scrolled9.swf";
    movie = ScrolledMovie(abc, travel);
    SetNumber(movie, "swf_version", 9);
    {
        ErrorSink sink;
        EXPECT_TRUE(ExportSwf9(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    ASSERT_FALSE(GetFile(abc).empty());
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;

    std::string movies;
    for (const std::string& file : {swf, abc})
        movies += std::string(movies.empty() ? "" : ", ") + "{\"file\": \"" + file +
                  "\", \"width\": 320, \"height\": 180, \"inputAfter\": \"clicked 2\", \"stable\": true, "
                  "\"screenshot\": \"" + file + ".png\", \"input\": [{\"click\": [225, 114], \"until\": \"arrow 1\"}, "
                  "{\"click\": [225, 26], \"until\": \"arrow -1\"}]}";
    PutFile(dir + "/job.json", "{\"samePage\": true, \"movies\": [" + movies + "]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(dir + "/job.json"), &output), 0) << output;
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // The arrows' pictures hold no ActionScript 2 records the player would pass over.
    EXPECT_EQ(output.find("DoAction tag in AVM2 movie"), std::string::npos) << output;
    char slider[64];
    std::snprintf(slider, sizeof slider, "TRACE slider %g 0", travel / 2.0);
    // Each movie's share of the output, in the job's order.
    std::vector<std::string> played;
    for (const std::string& line : SplitLines(output)) {
        if (line.rfind("MOVIE ", 0) == 0) played.emplace_back();
        else if (!played.empty()) played.back() += line + "\n";
    }
    ASSERT_EQ(played.size(), 2u) << output;
    for (const std::string& run : played) {
        EXPECT_NE(run.find("TRACE lines 21"), std::string::npos) << run;
        EXPECT_NE(run.find(slider), std::string::npos) << run;
        // The slider's drag and the arrows reach the field: moved to its last line, then two lines back.
        // Of 20 lines and a last empty one some 5 are in view: the last position lies below 20 (CR LF
        // taken as two line ends would double the lines).
        const size_t at = run.find("TRACE moved true ");
        ASSERT_NE(at, std::string::npos) << run;
        const int last = std::atoi(run.c_str() + at + 17);
        EXPECT_GT(last, 10) << run;
        EXPECT_LT(last, 20) << run;
        EXPECT_NE(run.find("TRACE clicked 2"), std::string::npos) << run;
        const size_t down = run.find("TRACE arrow 1\n");
        EXPECT_NE(down, std::string::npos) << run;
        EXPECT_NE(run.find("TRACE arrow -1\n", down), std::string::npos) << run;
    }
    // The bar's and the field's areas: drawn, and alike in both routes (the built-in one draws as the
    // preview does), the field's text in the glyphs of its embedded font.
    struct Area {
        const char* crop;
        const char* size;
        int64_t ink, differing;
    };
    for (const Area& a : {Area{"12x100+219+20", "12x100", 200, 24}, Area{"198x98+21+21", "198x98", 400, 200}}) {
        SCOPED_TRACE(a.crop);
        std::string crops[2], out;
        for (int i = 0; i < 2; ++i) {
            crops[i] = dir + "/area" + std::to_string(i) + ".png";
            RunCommand("convert " + ShellQuote((i == 0 ? swf : abc) + ".png") + " -crop " + a.crop + " +repage " +
                           ShellQuote(crops[i]),
                       &out);
        }
        RunCommand("convert -size " + std::string(a.size) + " xc:white " + ShellQuote(dir + "/white.png"), &out);
        out.clear();
        RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(crops[0]) + " " + ShellQuote(dir + "/white.png") +
                       " null: 2>&1",
                   &out);
        EXPECT_GT(std::atoll(out.c_str()), a.ink) << out;
        out.clear();
        RunCommand("compare -metric AE -fuzz 10% " + ShellQuote(crops[0]) + " " + ShellQuote(crops[1]) + " null: 2>&1",
                   &out);
        EXPECT_LE(std::atoll(out.c_str()), a.differing) << out;
    }
}
