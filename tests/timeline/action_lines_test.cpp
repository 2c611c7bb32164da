// Actions: their identity as start-up classes, and the one line of script each writes for the list
// that holds it (frames, scripts, features), joined with line ends into the text the owner compiles.
#include <gtest/gtest.h>

#include <map>

#include "behaviour_support.h"
#include "core/code_string.h"
#include "core/object_file.h"
#include "object/script_context.h"
#include "script/action_script.h"
#include "script/compile.h"
#include "script/interpreter.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "timeline/action.h"

// Creates actions by class name, sets their text properties and compares the script text they
// write with exact expected strings. Each test starts from a fresh movie with one element and one
// frame: Add fills the frame's action list, Line asks a single action for its text, and FrameCode
// asks the frame for the joined text of its whole list. Links to movie[ball] resolve there and
// links to movie[none] do not, which many of the cases turn on. The later tests also compile or
// run script text, with an ErrorSink created beforehand to collect the messages.
void InitScriptKeywordTables();

using namespace behaviour_test;

namespace {

// Googletest builds a new fixture for each test, so actions added by one test never reach another.
// Within a test they pile up in the same frame, which matters to FrameCode but not to Line.
class ActionLines : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursWithScripts();
        movie_.reset(Create<CMovie>("Movie"));
        // The tests rely on this name: movie[ball] must resolve, and no element may be called
        // none, or the cases that expect an empty line would fail.
        AddElement(movie_.get(), "ball");
        frame_ = AsFrame(CreateObjectByName("Frame", nullptr));
        // The frame joins the movie before any action is added, so that an edit to an action has a
        // path up to the movie it marks as modified.
        movie_->AddUnit(frame_, -1, kItemParent);
    }
    void TearDown() override { ReleaseDeferred(); }

    // A new action of the class in the frame's actions, with the properties set.
    CAction* Add(const char* className, const std::map<std::string, std::string>& properties = {}) {
        // An unknown class name, or a class that is no action, ends in null here. The test is then
        // marked failed but goes on, so callers that use the result in a loop assert it first.
        CAction* action = AsAction(CreateObjectByName(className, nullptr));
        EXPECT_NE(action, nullptr) << className;
        if (action == nullptr) return nullptr;
        // The action enters the frame before its texts are set, so each SetText below edits an
        // action that already belongs to the movie. The map hands the properties over sorted by
        // name, not in the order the test wrote them: link, frame, mode are set as frame, link,
        // mode.
        frame_->GetActions()->AddUnit(action, -1, kItemParent);
        for (const auto& p : properties) SetText(action, p.first.c_str(), p.second.c_str());
        return action;
    }
    // Writes the action by itself, without the line end that the owning list adds after each item.
    // The result is copied into a std::string before the local code buffer goes away.
    static std::string Line(CAction* action, int32_t exportMode = 4) {
        CCodeString code;
        code.exportMode = exportMode;
        action->WriteScriptLine(code, nullptr);
        return code.data;
    }
    // The frame's actions as the frame's script gets them.
    std::string FrameCode(uint32_t exportMode = 4) {
        // Held releases the generated script after its text has been copied out. When no script is
        // made the result is an empty string, which a test cannot tell from a script without text.
        Held<CActionScript> script(frame_->MakeActionsScript(exportMode, false));
        return script ? script->GetText() : "";
    }

    Held<CMovie> movie_;
    // A plain pointer for convenience; the fixture never releases it, and it is good only while
    // movie_ keeps the frame.
    CFrame* frame_ = nullptr;
};

// Expected identity of one class. The properties form a vector rather than a map because their
// position is checked as well as their name and default.
struct IdentityRow {
    int32_t typeId;
    const char* className;
    const char* displayName;
    const char* keyword;
    std::vector<std::pair<const char*, const char*>> properties;  // in declaration order
};

// Built once, at the first call, and returned by reference. A new action class needs a row here to
// be covered, and a changed property order has to be changed here too.
const std::vector<IdentityRow>& IdentityRows() {
    static const std::vector<IdentityRow> rows = {
        {700, "Action", "Action", "inactive", {}},
        {701, "ActionGetURL", "URL", "browser", {{"url", ""}, {"command", ""}, {"target", ""}, {"method", ""}}},
        {702, "ActionOpenEmail", "Email", "action_email", {{"address", "... to ..."}, {"subject", "... subject ..."}}},
        {703, "ActionFSCommand", "FSCommand", "flash", {{"command", ""}, {"parameters", ""}}},
        {704, "ActionIECommand", "JavaScript", "browser", {{"command", ""}, {"expression", ""}}},
        {705, "ActionPrint", "Print", "printer", {{"mode", "vectors"}, {"target", ""}}},
        {710, "ActionShow", "Show", "show", {{"link", ""}}},
        {711, "ActionHide", "Hide", "hide", {{"link", ""}}},
        {720, "ActionPlay", "Play", "play_tiny", {{"link", ""}}},
        {721, "ActionStop", "Stop", "stop_tiny", {{"link", ""}}},
        {722, "ActionStart", "Start", "start_tiny", {{"link", ""}}},
        {730, "ActionPlaySound", "Play", "sound_play", {{"link", ""}}},
        {731, "ActionStopSound", "Stop", "sound_stop", {{"link", ""}}},
        {732, "ActionStopAllSound", "Stop all sound", "stop_all_sound", {}},
        {740, "ActionGotoFrame", "Goto frame", "frames", {{"link", ""}, {"frame", ""}, {"mode", "play"}}},
        {750, "ActionRestart", "Restart", "undo", {}},
        {759, "ActionLet", "Let", "action_let", {{"variable", ""}, {"value", ""}}},
        {760, "ActionInstruction", "Instruction", "show_place", {{"value", ""}}},
        {761, "ActionGetProperty", "Get property", "action_get", {{"variable", ""}, {"property", ""}, {"link", ""}}},
        {762, "ActionSetProperty", "Set property", "property_set", {{"property", ""}, {"link", ""}, {"value", ""}}},
        {763, "ActionBoundary", "Boundary", "boundary", {{"link", ""}, {"mode", "bounce"}}},
        {764, "ActionCall", "Call function", "action_call", {{"link", ""}, {"function", ""}, {"parameters", ""}}},
        {770, "ActionIf", "If", "action_if", {{"value", ""}}},
        {771, "ActionElseIf", "Else if", "action_else_if", {{"value", ""}}},
        {772, "ActionElse", "Else", "action_else", {}},
        {773, "ActionEnd", "End", "action_end", {}},
        {780, "ActionTrace", "Trace", "debug", {{"value", ""}}},
    };
    return rows;
}

}  // namespace

// Uses objects straight from the class factory, outside any frame, so the texts read back are the
// class defaults. Every row, the base class included, must also answer to type 700.
TEST_F(ActionLines, EveryClassHasItsIdentityAndDefaults) {
    for (const IdentityRow& row : IdentityRows()) {
        Held<CUnit> unit(CreateObjectByName(row.className, nullptr));
        CAction* action = AsAction(unit.get());
        ASSERT_NE(action, nullptr) << row.className;
        EXPECT_EQ(action->GetTypeId(), row.typeId) << row.className;
        EXPECT_TRUE(action->IsA(700)) << row.className;
        EXPECT_TRUE(action->IsAction());
        EXPECT_STREQ(action->GetClassName(), row.className);
        EXPECT_STREQ(action->GetName(), row.displayName);
        EXPECT_STREQ(action->Class().typeKeyword, row.keyword) << row.className;
        // An assertion rather than an expectation: with a wrong count the loop below could ask for
        // a property index the action does not have.
        ASSERT_EQ(action->PropertyCount(), static_cast<int32_t>(row.properties.size())) << row.className;
        for (size_t i = 0; i < row.properties.size(); ++i) {
            EXPECT_STREQ(action->PropertyName(static_cast<int32_t>(i)), row.properties[i].first) << row.className;
            EXPECT_STREQ(action->GetTextProperty(row.properties[i].first), row.properties[i].second) << row.className;
        }
        // A clone is of the same class and carries the source's texts, not the defaults.
        if (!row.properties.empty()) SetText(action, row.properties[0].first, "changed");
        Held<CUnit> copy(action->Clone(kCloneFull));
        CAction* same = AsAction(copy.get());
        ASSERT_NE(same, nullptr) << row.className;
        EXPECT_EQ(same->GetTypeId(), row.typeId);
        EXPECT_EQ(same->PropertyCount(), action->PropertyCount());
        // The changed text differs from every default in the table, so a clone that was merely
        // constructed anew would fail here.
        if (!row.properties.empty()) {
            EXPECT_STREQ(same->GetTextProperty(row.properties[0].first), "changed");
        }
    }
}

TEST_F(ActionLines, EditingAnActionInAFrameMarksTheMovieModified) {
    CAction* show = Add("ActionShow");
    // Adding the action may itself mark the movie, so the flag is cleared afterwards and only the
    // edit of the link can set it again.
    movie_->modified = 0;
    SetText(show, "link", "movie[ball]");
    EXPECT_NE(movie_->modified, 0);
}

struct LineCase {
    const char* className;
    std::map<std::string, std::string> properties;
    const char* line;
};

// Show, StopSound and Call write nothing when their link finds no element, while GotoFrame writes
// its line regardless. An empty link counts as not found for Show. The frame is always written as
// a quoted text, even when it is a number: 5 becomes gotoAndStop("5").
TEST_F(ActionLines, ElementAndTimelineActionLines) {
    const std::vector<LineCase> cases = {
        {"ActionShow", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").visible = true;"},
        {"ActionShow", {{"link", "movie[none]"}}, ""},
        {"ActionShow", {}, ""},
        {"ActionHide", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").visible = false;"},
        {"ActionPlay", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").play();"},
        {"ActionStop", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").stop();"},
        {"ActionStart", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").start();"},
        {"ActionPlaySound", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").play();"},
        {"ActionStopSound", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").stop();"},
        {"ActionStopSound", {{"link", "movie[none]"}}, ""},
        {"ActionStopAllSound", {}, "stopAllSound()"},
        {"ActionRestart", {}, "restart();"},
        {"ActionGotoFrame", {{"link", "movie"}, {"frame", "intro"}}, "link(\"movie\").gotoAndPlay(\"intro\");"},
        {"ActionGotoFrame", {{"link", "movie[ball]"}, {"frame", "5"}, {"mode", "stop"}},
         "link(\"movie[ball]\").gotoAndStop(\"5\");"},
        {"ActionGotoFrame", {{"link", "movie[none]"}, {"frame", "2"}}, "link(\"movie[none]\").gotoAndPlay(\"2\");"},
        {"ActionCall", {{"link", "movie[ball]"}, {"function", "spin"}, {"parameters", "1, \"a\""}},
         "link(\"movie[ball]\").spin(1, \"a\");"},
        {"ActionCall", {{"link", "movie[ball]"}}, "link(\"movie[ball]\").();"},
        {"ActionCall", {{"link", "movie[none]"}, {"function", "spin"}}, ""},
    };
    for (const LineCase& c : cases) {
        CAction* action = Add(c.className, c.properties);
        ASSERT_NE(action, nullptr);
        // Only this action's line is compared, so the actions left in the frame by earlier cases
        // have no influence.
        EXPECT_EQ(Line(action), c.line) << c.className;
    }
}

// If, ElseIf, Else and End each write just a piece of a statement; the braces balance only across
// the list. With an unresolved link, GetProperty still writes its line but SetProperty writes
// none.
TEST_F(ActionLines, ScriptStatementActionLines) {
    const std::vector<LineCase> cases = {
        {"ActionInstruction", {{"value", "x = 1;"}}, "x = 1;"},
        {"ActionIf", {{"value", "a > 1"}}, "if (a > 1){"},
        {"ActionElseIf", {{"value", "a > 0"}}, "} else if (a > 0){"},
        {"ActionElse", {}, "} else {"},
        {"ActionEnd", {}, "}"},
        {"ActionLet", {{"variable", "n"}, {"value", "n + 1"}}, "n = n + 1;"},
        {"ActionGetProperty", {{"variable", "v"}, {"property", "position.x"}, {"link", "movie[ball]"}},
         "v = link(\"movie[ball]\").position.x;"},
        {"ActionGetProperty", {{"variable", "v"}, {"property", "position.x"}, {"link", "movie[none]"}},
         "v = link(\"movie[none]\").position.x;"},
        {"ActionSetProperty", {{"property", "scale.y"}, {"link", "movie[ball]"}, {"value", "2"}},
         "link(\"movie[ball]\").scale.y = 2;"},
        {"ActionSetProperty", {{"property", "scale.y"}, {"link", "movie[none]"}, {"value", "2"}}, ""},
        {"ActionTrace", {{"value", "\"hello\""}}, "trace (\"hello\")"},
        {"ActionTrace", {{"value", "n"}}, "trace (n)"},
    };
    for (const LineCase& c : cases) {
        CAction* action = Add(c.className, c.properties);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(Line(action), c.line) << c.className;
    }
}

// Quote, backslash, carriage return and line feed in a property must come out as escapes.
// Otherwise the text would end the literal early or split it over two lines, and the rest would be
// read as script.
TEST_F(ActionLines, QuotedTextsStayOneStringLiteral) {
    CAction* go = Add("ActionGotoFrame", {{"link", "movie"}, {"frame", "a\"b\\c\r\nd"}});
    EXPECT_EQ(Line(go), "link(\"movie\").gotoAndPlay(\"a\\\"b\\\\c\\r\\nd\");");
    CAction* get = Add("ActionGetProperty", {{"variable", "v"}, {"property", "x"}, {"link", "a\");evil(\""}});
    // Unescaped, this link would close the string and the call and add a call of its own.
    // GetProperty shows it well because it writes the link without needing to find the element.
    EXPECT_EQ(Line(get), "v = link(\"a\\\");evil(\\\"\").x;");
}

TEST_F(ActionLines, ThreeActionsWriteThreeLinesEndingInCrLf) {
    Add("ActionShow", {{"link", "movie[ball]"}});
    Add("ActionShow", {{"link", "movie[none]"}});
    Add("ActionRestart");
    // The second action finds no element and writes nothing, yet its line end stays. Three actions
    // thus give three CRLFs, and the position of a line still tells which action wrote it.
    EXPECT_EQ(FrameCode(), "link(\"movie[ball]\").visible = true;\r\n\r\nrestart();\r\n");
    // A script unit holding the actions writes them ahead of its own text.
    Held<CActionScript> script(static_cast<CActionScript*>(CreateObjectByName("ActionScript", nullptr)));
    movie_->AddUnit(script.get(), -1, 0);
    for (const char* className : {"ActionRestart", "ActionStopAllSound"})
        script->AddUnit(CreateObjectByName(className, nullptr), -1, kItemParent);
    // The own text is set after the actions were added, and the gathered source still puts the
    // actions first. Unlike the action lines, this text gets no CRLF behind it.
    script->SetText("x = 1;");
    CCodeString source;
    source.exportMode = 4;
    GatherSource(script.get(), source);
    EXPECT_STREQ(source.data, "restart();\r\nstopAllSound()\r\nx = 1;");
}

// Written into indented code, a line gets the indentation from its first text, even an empty one;
// a line nothing was written to stays empty.
TEST_F(ActionLines, IndentedCodeIndentsEveryWrittenLine) {
    Add("ActionShow", {{"link", "movie[ball]"}});
    Add("ActionShow", {{"link", "movie[none]"}});
    // Has a value, but an empty one: appending it still counts as writing, so this line becomes
    // two tabs and a CRLF. The unresolved Show before it appends nothing and leaves a bare CRLF.
    Add("ActionInstruction", {{"value", ""}});
    Add("ActionGotoFrame", {{"link", "movie"}, {"frame", "a\"b"}, {"mode", "stop"}});
    CCodeString code;
    code.exportMode = 4;
    code.indentation = 2;
    code.Append("{");
    // Indentation is applied after a line end, so the opening brace stays at the margin while the
    // first action gets its two tabs. The closing brace is indented for the same reason, as the
    // last action also ends its line.
    code.Append(NewLine());
    WriteItemsCode(frame_->GetActions(), code);
    code.Append("}");
    EXPECT_STREQ(code.data,
                 "{\r\n\t\tlink(\"movie[ball]\").visible = true;\r\n\r\n\t\t\r\n"
                 "\t\tlink(\"movie\").gotoAndStop(\"a\\\"b\");\r\n\t\t}");
}

TEST_F(ActionLines, IfElseEndMakeOneStatement) {
    Add("ActionIf", {{"value", "a > 1"}});
    Add("ActionInstruction", {{"value", "b = 2;"}});
    Add("ActionElse");
    Add("ActionInstruction", {{"value", "b = 3;"}});
    Add("ActionEnd");
    const std::string code = FrameCode();
    EXPECT_EQ(code, "if (a > 1){\r\nb = 2;\r\n} else {\r\nb = 3;\r\n}\r\n");
    // The joined text is compiled behind an assignment of a, once with 2 and once with 0. Nothing
    // is run, so this proves that the pieces form a complete statement, not which branch is taken.
    for (int32_t a : {2, 0}) {
        ErrorSink errors;
        Held<CActionScript> script(static_cast<CActionScript*>(CreateObjectByName("ActionScript", nullptr)));
        script->SetText(("a = " + std::to_string(a) + ";\r\n" + code).c_str());
        CScriptContext ctx;
        ASSERT_TRUE(CompileScript(script.get(), 2, &ctx)) << errors.Last();
        EXPECT_TRUE(errors.Texts().empty()) << errors.Last();
    }
}

// The link names an existing element, so the empty line comes from the action's kind and not from
// a failed lookup. Generating the code twice must give two messages: the report is not remembered
// after the first time.
TEST_F(ActionLines, OldBoundaryActionIsReportedAtEveryCompile) {
    Add("ActionBoundary", {{"link", "movie[ball]"}});
    Add("ActionRestart");
    ErrorSink errors;
    EXPECT_EQ(FrameCode(), "\r\nrestart();\r\n");
    EXPECT_EQ(FrameCode(), "\r\nrestart();\r\n");
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>(2, "Old boundary action no longer supported - use boundary "
                                                            "feature instead")));
}

TEST_F(ActionLines, AScriptDeclaredActionWritesWhatGetActionGives) {
    Held<CActionScript> classes(new CActionScript(1));
    classes->SetText(
        "class Hello extends Action { function getAction(language) { return \"trace (\\\"\" + language + \"\\\")\"; } }\n"
        "class Mute extends Action { }\n"
        "this.hello = new Hello();\nthis.mute = new Mute();\n");
    {
        ErrorSink errors;
        CScriptContext ctx;
        // The movie is passed as the object the script runs on, so the assignments to this leave
        // hello and mute as properties of the movie, where they are looked up below.
        ASSERT_TRUE(RunScript(classes.get(), movie_.get(), movie_.get(), 0, &ctx)) << errors.Last();
        ASSERT_TRUE(errors.Texts().empty()) << errors.Last();
    }
    // Deferred releases are carried out before the objects are fetched, so the pointers used from
    // here on belong to objects that the movie still keeps.
    ReleaseDeferred();
    // Gives null when the property is missing or its value is no object, which the assertions
    // below turn into a clean stop instead of a bad cast.
    auto objectProperty = [&](const char* name) -> CObject* {
        int32_t i = movie_->FindProperty(name);
        CUnit* value = i >= 0 ? movie_->PropertyValue(i) : nullptr;
        return value != nullptr && value->IsObject() ? static_cast<CObject*>(value) : nullptr;
    };
    CObject* hello = objectProperty("hello");
    CObject* mute = objectProperty("mute");
    ASSERT_NE(hello, nullptr);
    ASSERT_NE(mute, nullptr);
    // The export mode decides the language text handed to getAction: 4 gives as2, 0x20 and 0x80
    // give as3, 1 and 2 give native, and 8 gives an empty text. Hello puts that text into its
    // line, which makes the choice visible.
    const std::vector<std::pair<int32_t, std::string>> modes = {
        {4, "trace (\"as2\")"}, {0x20, "trace (\"as3\")"}, {0x80, "trace (\"as3\")"}, {2, "trace (\"native\")"},
        {1, "trace (\"native\")"}, {8, "trace (\"\")"}};
    for (const auto& mode : modes) {
        CCodeString code;
        code.exportMode = mode.first;
        WriteItemScriptLine(hello, code, nullptr);
        EXPECT_EQ(std::string(code.data), mode.second) << mode.first;
    }
    // Created after the loop over the modes, so exactly one message is expected, the one for mute.
    // Without a getAction the item writes nothing, and only the start of the message is compared.
    ErrorSink errors;
    CCodeString code;
    code.exportMode = 4;
    WriteItemScriptLine(mute, code, nullptr);
    EXPECT_STREQ(code.data, "");
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0].rfind("Function 'getAction' not found", 0), 0u) << errors.Texts()[0];
}

// The match is exact and case-sensitive: "x position" becomes "position.x", but "X position" and
// names outside the table come back unchanged.
TEST_F(ActionLines, PropertyNamesAreUpgradedOnlyBeforeTheirChange) {
    const std::vector<std::pair<const char*, const char*>> names = {
        {"x position", "position.x"}, {"y position", "position.y"}, {"x velocity", "velocity.x"},
        {"y velocity", "velocity.y"}, {"x acceleration", "acceleration.x"}, {"y acceleration", "acceleration.y"},
        {"angular velocity", "angular_velocity"}, {"angular acceleration", "angular_acceleration"},
        {"x scale", "scale.x"}, {"y scale", "scale.y"}, {"X position", "X position"}, {"alpha", "alpha"}};
    for (const auto& n : names) EXPECT_STREQ(CAction::UpgradeOldPropertyName(n.first), n.second) << n.first;

    for (const char* className : {"ActionGetProperty", "ActionSetProperty"}) {
        CAction* action = Add(className, {{"property", "x position"}, {"link", "movie[ball]"}});
        // The two values lie on either side of the limit: 20021023 is upgraded, 20021024 is
        // already too new and keeps "x position".
        for (uint32_t version : {20021023u, 20021024u}) {
            // Each version upgrades its own clone. On a shared action the first pass would leave
            // "position.x" behind, and the second could no longer show that the old name is kept.
            Held<CUnit> copy(action->Clone(kCloneFull));
            CObjectFile file;
            file.trailer[10] = version;
            static_cast<CObject*>(copy.get())->UpgradeLoaded(file);
            EXPECT_STREQ(static_cast<CObject*>(copy.get())->GetTextProperty("property"),
                         version < 20021024 ? "position.x" : "x position")
                << className << " " << version;
        }
    }
}

TEST_F(ActionLines, LinkAndElementReachTheElementInARun) {
    CImage* ball = static_cast<CImage*>(movie_->FindByPath("movie[ball]"));
    ASSERT_NE(ball, nullptr);
    struct Case {
        const char* text;
        bool ok;
        bool visible;
    };
    // The order matters, since all cases act on the same ball: the first shows it, the second
    // hides it, and the third expects it still hidden because its failing script must not touch
    // it.
    const std::vector<Case> cases = {
        {"link(\"movie[ball]\").visible = true;", true, true},
        {"element(\"ball\").visible = false;", true, false},
        {"link(\"movie[none]\").visible = true;", false, false},
    };
    for (const Case& c : cases) {
        ErrorSink errors;
        Held<CActionScript> script(new CActionScript(1));
        script->SetText(c.text);
        CScriptContext ctx;
        EXPECT_EQ(RunScript(script.get(), movie_.get(), movie_.get(), 0, &ctx), c.ok) << c.text << " " << errors.Last();
        EXPECT_EQ(ball->IsVisible(), c.visible) << c.text;
        if (c.ok) {
            EXPECT_TRUE(errors.Texts().empty()) << c.text << " " << errors.Last();
        } else {
            // A link that finds nothing makes the run fail with this message, so an action line
            // written for an unknown element would stop a script here. Only the beginning is
            // compared, leaving the rest of the message free.
            EXPECT_EQ(errors.Last().rfind("Cannot find link (\"movie[none]\")", 0), 0u) << errors.Last();
        }
    }
}
