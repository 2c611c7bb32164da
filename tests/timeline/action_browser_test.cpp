// The browser and host actions: the getURL and fscommand lines they write for every property, and what
// the preview does with them: web and mail addresses go to the desktop's opener once each, anything
// else (JavaScript, printing, files) is reported and opens nothing, fscommand does nothing, and the run
// goes on.
#include <gtest/gtest.h>

#include <map>

#include "behaviour_support.h"
#include "core/code_string.h"
#include "elements/idle_step.h"
#include "object/idle_objects.h"
#include "object/script_context.h"
#include "platform/clock.h"
#include "script/action_script.h"
#include "script/builtins.h"
#include "script/interpreter.h"
#include "script/script_class.h"
#include "support/error_sink.h"
#include "timeline/action.h"
#include "timeline/project_run.h"

void InitScriptKeywordTables();

using namespace behaviour_test;

namespace {

// Time for the run, which stands still until a test assigns a new value. It is a global, so it
// keeps the value an earlier test left.
int64_t g_milliseconds = 0;
int64_t HandClock() { return g_milliseconds; }

// Addresses in the order the opener received them, shared by the tests and emptied in SetUp.
std::vector<std::string> g_opened;
// Takes the place of the desktop's opener. It stores a copy of the text and answers true, so the
// script goes on as after a successful open.
bool RecordAddress(const char* url) {
    g_opened.emplace_back(url);
    return true;
}

class ActionBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareBehavioursWithScripts();
        // The services object outlives the test, so the real opener has to be saved before the
        // next line overwrites it.
        savedOpen_ = GetBuiltinServices().openAddress;
        GetBuiltinServices().openAddress = &RecordAddress;
        g_opened.clear();
    }
    void TearDown() override {
        GetBuiltinServices().openAddress = savedOpen_;
        // A null source takes HandClock out again; otherwise code run after this test would read a
        // time that no longer moves.
        SetHighResolutionClockSource(nullptr, 0);
        ReleaseDeferred();
    }
    bool (*savedOpen_)(const char*) = nullptr;
};

CAction* NewAction(const char* className, const std::map<std::string, std::string>& properties) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so work
    // only in void functions.
    CAction* action = AsAction(CreateObjectByName(className, nullptr));
    EXPECT_NE(action, nullptr) << className;
    for (const auto& p : properties) SetText(action, p.first.c_str(), p.second.c_str());
    return action;
}

std::string Line(CAction* action) {
    // A fresh code string for each call, so the result holds this action's text alone. The return
    // copies it into a std::string before the code string goes.
    CCodeString code;
    code.exportMode = 4;
    action->WriteScriptLine(code, nullptr);
    return code.data;
}

// A new actions object at the end of the scene, holding the actions.
void AddActions(CArray* scene, const std::vector<CAction*>& actions) {
    CObject* holder = static_cast<CObject*>(CreateObjectByName("ActionsObject", nullptr));
    scene->AddUnit(holder, -1, kItemParent);
    // The holder brings its own array in the "script" property; the actions go into that one, and
    // no new array is set.
    CArray* script = static_cast<CArray*>(static_cast<CObject*>(holder->PropertyValue(holder->FindProperty("script"))));
    for (CAction* action : actions) script->AddUnit(action, -1, kItemParent);
}

}  // namespace

TEST_F(ActionBrowser, LinesForEveryProperty) {
    struct Case {
        const char* className;
        std::map<std::string, std::string> properties;
        const char* line;
    };
    // Inside the script string a quote becomes \", a backslash is doubled, and CR and LF become \r
    // and \n. A mail subject is percent-encoded byte by byte first: "Q&A #2" gives Q%26A%20%232,
    // and the two UTF-8 bytes of an accented e give %C3%A9. An empty subject drops the whole
    // "?subject=" part, while an unset one leaves the placeholder text. Properties such as
    // "method" and the "command" of ActionIECommand are set to show that they leave no trace in
    // the line.
    const std::vector<Case> cases = {
        {"ActionGetURL", {}, "getURL(\"\",\"\");"},
        {"ActionGetURL", {{"url", "http://example.org/a?b=1"}, {"target", "_blank"}, {"command", "x"}, {"method", "POST"}},
         "getURL(\"http://example.org/a?b=1\",\"_blank\");"},
        {"ActionGetURL", {{"url", "http://x/\");evil();//\\\r\n"}},
         "getURL(\"http://x/\\\");evil();//\\\\\\r\\n\",\"\");"},
        {"ActionOpenEmail", {}, "getURL(\"mailto:... to ...?subject=...%20subject%20...\",\"\");"},
        {"ActionOpenEmail", {{"address", "ann@example.org"}, {"subject", ""}}, "getURL(\"mailto:ann@example.org\",\"\");"},
        {"ActionOpenEmail", {{"address", "ann@example.org"}, {"subject", "Q&A #2"}},
         "getURL(\"mailto:ann@example.org?subject=Q%26A%20%232\",\"\");"},
        {"ActionOpenEmail", {{"address", "a\"b"}, {"subject", "x=1?\"\xc3\xa9%"}},
         "getURL(\"mailto:a\\\"b?subject=x%3D1%3F%22%C3%A9%25\",\"\");"},
        {"ActionFSCommand", {}, "fscommand(\"\",\"\");"},
        {"ActionFSCommand", {{"command", "fullscreen"}, {"parameters", "true"}}, "fscommand(\"fullscreen\",\"true\");"},
        {"ActionIECommand", {}, "getURL(\"javascript:\",\"\");"},
        {"ActionIECommand", {{"command", "ignored"}, {"expression", "alert(\"hi\")"}},
         "getURL(\"javascript:alert(\\\"hi\\\")\",\"\");"},
        {"ActionPrint", {}, "getURL(\"print:\",\"_level0\");"},
        {"ActionPrint", {{"mode", "bitmap"}}, "getURL(\"printasbitmap:\",\"_level0\");"},
        {"ActionPrint", {{"mode", "bitmap"}, {"target", "movie[ball]"}},
         "getURL(\"printasbitmap:\",link(\"movie[ball]\"))"},
        {"ActionPrint", {{"target", "movie[ball]"}}, "getURL(\"print:\",link(\"movie[ball]\"))"},
    };
    for (const Case& c : cases) {
        Held<CAction> action(NewAction(c.className, c.properties));
        EXPECT_EQ(Line(action.get()), c.line) << c.className;
    }
}

// Runs the written line instead of comparing it, so each address is escaped by the writer and read
// back by the interpreter. In the second address a quote that ended the string early would start
// another getURL; one unchanged entry shows that it did not.
TEST_F(ActionBrowser, QuotedAddressStaysOneStringInTheRun) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    ErrorSink errors;
    for (const char* url : {"http://x/\"a\\b", "http://x/\");getURL(\"http://evil/", "http://x/a\r\nb"}) {
        Held<CActionScript> script(new CActionScript(1));
        script->AddUnit(NewAction("ActionGetURL", {{"url", url}}), -1, kItemParent);
        CScriptContext ctx;
        RunScript(script.get(), movie.get(), movie.get(), 0, &ctx);
    }
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://x/\"a\\b", "http://x/\");getURL(\"http://evil/"}));
    // The line break stays in the address, which is then no address to hand over.
    ASSERT_EQ(errors.Texts().size(), 1u) << errors.Last();
    // rfind with position 0 matches only at the start, so the wording after this prefix is left
    // open.
    EXPECT_EQ(errors.Texts()[0].rfind("getURL cannot open 'http://x/a\r\nb': not an http", 0), 0u) << errors.Texts()[0];
}

TEST_F(ActionBrowser, PreviewOpensWebAndMailAddressesOnlyAndGoesOn) {
    Held<CMovie> movie(Create<CMovie>("Movie"));
    movie->SetPropertyUnit("loop_mode", NewStringUnit("none"), 0, nullptr);
    AddElement(movie.get(), "ball");
    CArray* scene = FirstScene(movie.get());
    // One list per frame: a refused address ends its own list's run, not the preview.
    for (CAction* action : {NewAction("ActionGetURL", {{"url", "https://example.org/"}, {"target", "_blank"}}),
                            NewAction("ActionOpenEmail", {{"address", "ann@example.org"}, {"subject", "Q&A #2"}}),
                            NewAction("ActionIECommand", {{"expression", "alert(1)"}}), NewAction("ActionPrint", {}),
                            NewAction("ActionPrint", {{"mode", "bitmap"}, {"target", "movie[ball]"}}),
                            NewAction("ActionFSCommand", {{"command", "quit"}}),
                            NewAction("ActionGetURL", {{"url", "file:///etc/passwd"}}),
                            NewAction("ActionGetURL", {{"url", "ftp://example.org/last"}})})
        AddActions(scene, {action});
    // The delay and the stop event come after all eight action lists, so every list has its turn
    // before the movie is stopped.
    CDelay* pause = NewDelay();
    pause->SetValue(0.2);
    scene->AddUnit(pause, -1, kItemParent);
    scene->AddUnit(CreateObjectByName("EventStopMovie", nullptr), -1, kItemParent);

    ErrorSink errors;
    // Set back before the clock is installed and the run starts, so that the start and the first
    // tick both read 0.
    g_milliseconds = 0;
    SetHighResolutionClockSource(&HandClock, 1000);
    ASSERT_TRUE(StartProjectRun(movie.get()));
    for (int32_t f = 0; f < 12; ++f) {
        // Twelve ticks at 0, 51, 102 and so on up to 561 milliseconds; time moves only here, so
        // the run does not depend on the machine's speed.
        g_milliseconds = 51 * f;
        TickIdleObjects();
        ReleaseDeferred();
    }
    // Of the eight actions three open an address, four are refused and fscommand does neither. The
    // ftp address stands last in the scene, so its entry proves that the run went on past the
    // refusals.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://example.org/", "mailto:ann@example.org?subject=Q%26A%20%232",
                                                  "ftp://example.org/last"}));
    std::vector<std::string> refused;
    for (const std::string& text : errors.Texts()) {
        // Other messages may be in the sink too; those without this text are skipped, but one that
        // has it must also have the ending below.
        const size_t at = text.find("getURL cannot open '");
        if (at == std::string::npos) continue;
        const size_t end = text.find("': not an http, https, mailto or ftp address", at);
        ASSERT_NE(end, std::string::npos) << text;
        // The opening text is 20 characters long, so the address starts at at + 20. With at = 0
        // and "print:" the ending is found at 26, which leaves 6 characters.
        refused.push_back(text.substr(at + 20, end - at - 20));
    }
    // The target of the bitmap print is getURL's second argument, so the message shows
    // "printasbitmap:" alone.
    EXPECT_EQ(refused, (std::vector<std::string>{"javascript:alert(1)", "print:", "printasbitmap:", "file:///etc/passwd"}));
    // Ends the run while the movie is still held and the hand clock is still installed.
    StopProjectRun(movie.get());
}
