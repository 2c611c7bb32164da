/*
 * Checks how a script context records where a script is running and how a script error turns that
 * into a message. Setting an object, list line or statement fills in project, path, link, line and
 * text, which the report combines into a clickable entry in the results window or plain text in a
 * box. Objects and locations are kept on stacks, so leaving one restores the one before. Script
 * errors also add to the shared error count, so the switch and limit of ordinary reports apply to
 * them.
 */
#include "object/script_context.h"

#include <map>
#include <string>
#include <vector>

#include "core/registry.h"
#include "fake_result_host.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/settings.h"
#include "support/error_sink.h"
#include "support/test_env.h"

namespace {

// Projects, objects and statement lists of the tests are plain tags; the host answers for them.
CProject* const kProject = reinterpret_cast<CProject*>(0x100);
CObject* const kButton = reinterpret_cast<CObject*>(0x200);
CObject* const kFrame = reinterpret_cast<CObject*>(0x300);
ScriptUnit* const kList = reinterpret_cast<ScriptUnit*>(0x400);
CActionScript* const kScript = reinterpret_cast<CActionScript*>(0x500);

class FakeContextHost : public ScriptContextHost {
public:
    // Registers itself for its own lifetime. The destructor sets the host to null and does not
    // restore an earlier one, so two of these must not be nested.
    FakeContextHost() { SetScriptContextHost(this); }
    ~FakeContextHost() override { SetScriptContextHost(nullptr); }

    int32_t GetExportModeMask(CProject*) override { return 128; }
    int32_t GetScriptMode(CProject*) override { return scriptMode; }
    // The flag becomes true only for kProject, so the test also proves that the right project was
    // passed.
    void SetHasErrors(CProject* p) override { hasErrors = p == kProject; }
    void AddExportNote(CProject*, const char* note) override {
        for (auto& n : notes) {
            // Repeated notes are dropped here in the fake, so the list shows distinct notes and
            // not how often the context passed one on.
            if (n == note) return;
        }
        notes.push_back(note);
    }
    const char* GetObjectName(CObject* o) override { return o == kButton ? "button1" : ""; }
    void GetObjectPath(CObject* o, CString& out) override { out = o == kButton ? "movie.button1" : "movie.frames[2]"; }
    CProject* GetObjectProject(CObject*) override { return kProject; }
    bool GetStatementListLine(ScriptUnit* list, int32_t i, LineEntry* out) override {
        if (list != kList || i >= 2) return false;
        out->line = 10 + i;
        out->link = i == 0 ? "script:12" : "";
        out->text = i == 0 ? "x = 1;" : "y = 2;";
        return true;
    }
    bool GetScriptUnitLine(ScriptUnit* unit, int32_t i, LineEntry* out) override {
        return GetStatementListLine(unit, i, out);
    }

    int32_t scriptMode = 2;
    bool hasErrors = false;
    std::vector<std::string> notes;
};

}  // namespace

TEST(ScriptContext, StartsWithTheOptionsOfTheSettings) {
    {
        CScriptContext context;
        EXPECT_EQ(context.line, -1);
        EXPECT_EQ(context.exportMode, -1);
        EXPECT_EQ(context.maxIterations, 100000);
        EXPECT_EQ(context.maxRecursions, 1000);
        EXPECT_EQ(context.project, nullptr);
    }
    // The context reads the options when it is constructed, so they must be set before the next
    // one is created.
    SetRegistryNumber("Options", nullptr, "max_iterations", 50);
    SetRegistryNumber("Options", nullptr, "max_recursions", 7);
    CScriptContext context;  // every new context sees the current options
    EXPECT_EQ(context.maxIterations, 50);
    EXPECT_EQ(context.maxRecursions, 7);
    // Deleting takes the full key path, whereas setting took the section name alone. It also keeps
    // the values 50 and 7 from reaching later tests.
    SettingsDeleteValue("Software\\VORP\\R3\\Options", "max_iterations");
    SettingsDeleteValue("Software\\VORP\\R3\\Options", "max_recursions");
    CScriptContext afterDelete;  // a removed option is the default again
    EXPECT_EQ(afterDelete.maxIterations, 100000);
    EXPECT_EQ(afterDelete.maxRecursions, 1000);
}

TEST(ScriptContext, ScriptErrorWithAFileInTheResultsWindow) {
    ErrorSink sink;
    FakeResultHost results;
    CScriptContext context;
    context.file = "c:\\a\\b.vs";
    context.line = 4;
    EXPECT_FALSE(ReportScriptError("Syntax error", &context));
    // Inside the onclick script each backslash is doubled, because the path is a quoted script
    // string there. The visible text keeps single backslashes. With no statement set, the second
    // font pair stays empty.
    EXPECT_EQ(results.page,
              "<~><a onclick=\"fileOpen('c:\\\\a\\\\b.vs')\"><font color=#800000></~>Syntax error in 'c:\\a\\b.vs'"
              " on line 5<~></font></~><~><font color=#000080></~><~></a></font></~>\n");
    EXPECT_EQ(results.activations, 1);
    EXPECT_EQ(context.errorCount, 1);
    EXPECT_EQ(ErrorCount(), 1);
}

TEST(ScriptContext, ScriptErrorNamesTheObjectAndShowsTheStatement) {
    ErrorSink sink;
    FakeResultHost results;
    FakeContextHost host;
    CScriptContext context;
    context.PushObject(kButton);
    EXPECT_EQ(context.project, kProject);  // taken from the object
    EXPECT_EQ(context.exportMode, 128);
    // The fake's script mode is 2, which gives strict 1; the notes test below sets mode 1 and gets
    // 0.
    EXPECT_EQ(context.strict, 1);
    // The file is set although an object is present: the report names button1 and not main.vs, so
    // the object takes precedence.
    context.file = "main.vs";
    EXPECT_STREQ(context.SetScriptLine(kList, 0), "x = 1;");
    ReportScriptError("Undefined variable", &context);
    EXPECT_EQ(results.page,
              "<~><a onclick=\"openLink('script:12')\"><font color=#800000></~>Undefined variable in 'button1'"
              " on line 11<~></font></~><~><font color=#000080></~>  x = 1;<~></a></font></~>\n");
    EXPECT_TRUE(host.hasErrors);

    // Without a link the object's path is the target.
    results.page.clear();
    // The link goes first as a target. Once it is empty, the path that PushObject stored,
    // movie.button1, takes its place.
    context.link.Empty();
    context.line = -1;  // no line part
    ReportScriptError("Bad value", &context);
    EXPECT_EQ(results.page,
              "<~><a onclick=\"openLink('movie.button1')\"><font color=#800000></~>Bad value in 'button1'"
              "<~></font></~><~><font color=#000080></~>  x = 1;<~></a></font></~>\n");
    EXPECT_EQ(context.errorCount, 2);
}

TEST(ScriptContext, ScriptErrorWithoutResultsWindowIsAPlainErrorBox) {
    ErrorSink sink;
    CScriptContext context;
    // The stored statement loses the control bytes and the text they enclose: 4 to 5 around
    // file.vs, 2 to 3 around hidden, 6 to 7 around x. The literals are split after \x04 and \x03
    // because f and b are hex digits and would otherwise become part of the escape.
    context.SetStatement("a\x04" "file.vs\x05" " = \x02hidden\x03" "b;\x06x\x07", 2);
    EXPECT_STREQ(context.statement.data, "a = b;");
    context.file = "c:\\a\\b.vs";
    ReportScriptError("Missing ;", &context);
    EXPECT_EQ(sink.Last(), "Missing ; in 'c:\\a\\b.vs' on line 3  a = b;\n");

    CScriptContext bare;
    // A context without file, object, line or statement adds nothing but the line break. With a
    // null context even that is missing, and the count of bare stays at 1.
    ReportScriptError("Plain", &bare);
    EXPECT_EQ(sink.Last(), "Plain\n");
    ReportScriptError("No context", nullptr);
    EXPECT_EQ(sink.Last(), "No context");
    EXPECT_EQ(bare.errorCount, 1);
}

TEST(ScriptContext, ScriptErrorsShareTheLimitAndTheSwitch) {
    ErrorSink sink;
    CScriptContext context;
    // While reports are switched off, a script error must not raise the context's own count
    // either.
    PushErrorsEnabled(false);
    ReportScriptError("hidden", &context);
    PopErrorsEnabled();
    EXPECT_EQ(context.errorCount, 0);
    // 99 plain reports leave room for one more. "hundredth" is shown as number 100, the next one
    // becomes "Too many errors", and the third is dropped. The context counts the first two, the
    // shared counter stops at 101.
    for (int i = 0; i < 99; ++i) ReportError("plain");
    ReportScriptError("hundredth", &context);
    ReportScriptError("hundred and first", &context);
    ReportScriptError("dropped", &context);
    auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), 101u);
    EXPECT_EQ(texts[99], "hundredth\n");
    EXPECT_EQ(texts[100], "Too many errors\n");
    EXPECT_EQ(context.errorCount, 2);
    EXPECT_EQ(ErrorCount(), 101);
}

TEST(ScriptContext, LocationAndObjectStacks) {
    FakeContextHost host;
    CScriptContext context;
    context.SetStatement("first", 1);
    context.PushLocation(kScript, kButton);
    EXPECT_EQ(context.script, kScript);
    EXPECT_EQ(context.thisObject, kButton);
    EXPECT_STREQ(context.SetElementLine(kList, 1), "y = 2;");
    EXPECT_EQ(context.line, 11);
    EXPECT_STREQ(context.SetElementLine(kList, 2), "");  // beyond the tables: nothing changes
    EXPECT_EQ(context.line, 11);
    context.PopLocation();
    EXPECT_STREQ(context.statement.data, "first");
    EXPECT_EQ(context.line, 1);
    EXPECT_EQ(context.script, nullptr);
    EXPECT_EQ(context.thisObject, nullptr);

    context.PushObject(kButton);
    context.PushObject(kFrame);
    EXPECT_STREQ(context.path.data, "movie.frames[2]");
    // The link belongs to the frame on top of the stack. Popping must clear it, or an error in the
    // button would lead to the frame's script.
    context.link = "script:1";
    context.PopObject();
    EXPECT_EQ(context.object, kButton);
    EXPECT_STREQ(context.path.data, "movie.button1");
    EXPECT_EQ(context.link.length, 0);
    context.PopObject();
    EXPECT_EQ(context.object, nullptr);
    EXPECT_STREQ(context.path.data, "");
}

TEST(ScriptContext, ProjectNotesAndSettings) {
    FakeContextHost host;
    CScriptContext context;
    context.AddProjectNote("ignored ", "without a project");
    EXPECT_TRUE(host.notes.empty());
    // A null project is accepted and leaves the context without one.
    context.SetProject(nullptr);
    EXPECT_EQ(context.project, nullptr);
    host.scriptMode = 1;
    context.SetProject(kProject);
    EXPECT_EQ(context.exportMode, 128);
    EXPECT_EQ(context.strict, 0);
    // The two parts are joined into one note before it reaches the host, so blur and glow count as
    // different notes.
    context.AddProjectNote("Filter not exported: ", "blur");
    context.AddProjectNote("Filter not exported: ", "blur");
    context.AddProjectNote("Filter not exported: ", "glow");
    EXPECT_EQ(host.notes, (std::vector<std::string>{"Filter not exported: blur", "Filter not exported: glow"}));
}

TEST(ScriptContext, OutsideTextInTheResultsPageIsTextNotMarkup) {
    ErrorSink sink;
    FakeResultHost results;
    CScriptContext context;
    // A file name and a statement from a document, carrying tags and a quote that would end the link.
    context.file = "a'),x('<~><b></~>.vs";
    context.SetStatement("s = \"<~><a onclick=go()></~>\"", 0);
    ReportScriptError("Syntax error", &context);
    // In the link target the quotes become &#39; and the angle brackets are escaped, so the name
    // cannot end the script string. In the visible text only the < of <~> and </~> is escaped:
    // without those switches, <b> and the quotes are plain text.
    EXPECT_EQ(results.page,
              "<~><a onclick=\"fileOpen('a&#39;),x(&#39;&lt;~&gt;&lt;b&gt;&lt;/~&gt;.vs')\"><font color=#800000></~>"
              "Syntax error in 'a'),x('&lt;~><b>&lt;/~>.vs' on line 1<~></font></~>"
              "<~><font color=#000080></~>  s = \"&lt;~><a onclick=go()>&lt;/~>\""
              "<~></a></font></~>\n");
}

TEST(ScriptContext, AReportShowsTheStartOfALongStatementOnly) {
    ErrorSink sink;
    CScriptContext context;
    context.SetStatement(("var x = " + std::string(100000, '(') + "1").c_str(), 0);
    ReportScriptError("Syntax error", &context);
    // The report keeps 200 characters of the statement: "var x = " takes 8 and 192 brackets fill
    // the rest. The three dots mark the cut.
    EXPECT_EQ(sink.Last(), "Syntax error on line 1  var x = " + std::string(192, '(') + "...\n");
}
