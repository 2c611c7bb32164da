// An EditBox bound to a variable, exported by the SWF 8 driver: its Flash 8 functions as text, and in
// Ruffle typed and inserted characters reach the variable after each change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../timeline/preview_run.h"
#include "codegen/edit_box_export.h"
#include "codegen/element_export.h"
#include "export/export_support.h"
#include "export/swf8_export.h"
#include "page/fields/edit_box.h"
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

// Playwright clicks the exported field, types "Hello 42" key by key, deletes the 2 and inserts
// "é€Жλ中" at once: after each change the variable holds the field's text (a poller traces it).
TEST(EditBoxTypingInterop, TypedTextReachesTheVariable) {
    const std::string dir = export_test::Folder("edit_box_typing");
    const std::string path = dir + "/typing.swf";
    CMovie* movie = export_test::NewMovie(path, 320, 120);
    PrepareBehavioursForExport();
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
    AddScript(FirstScene(movie), kPoller);
    {
        ErrorSink sink;
        EXPECT_TRUE(ExportSwf8(movie));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    }
    export_test::Release(movie);
    ASSERT_FALSE(GetFile(path).empty());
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
    PutFile(dir + "/job.json", "{\"movies\": [{\"file\": \"" + path +
                                   "\", \"width\": 320, \"height\": 120, \"until\": \"v=\", \"input\": [" + steps +
                                   "]}]}");
    std::string output;
    ASSERT_EQ(RunCommand(RuffleDriverCommand(dir + "/job.json"), &output), 0) << output;
    std::vector<std::string> traced;
    for (const std::string& line : SplitLines(output))
        if (line.rfind("TRACE v=", 0) == 0 && line != "TRACE v=") traced.push_back(line.substr(6));
    EXPECT_EQ(traced, expected) << output;
    EXPECT_EQ(output.find("TIMEOUT"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}
