// The export target questions of a project (frame rates, export mode, old version, class export), the
// unique names handed out for generated code, the import lines, and the outside ActionScript compiler:
// found on PATH, run without a shell, and believed only when it ends well and leaves its SWF.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/string_list.h"
#include "core/text_string.h"
#include "export/export_support.h"
#include "export/swf8_export.h"
#include "export/swf9_settings.h"
#include "object/array.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace {

// The reference spans the call, so a new unit that the property does not keep is freed by the
// release, and one that it keeps lives on.
void Set(CObject* object, const char* name, CUnit* value) {
    AddReference(value);
    object->SetProperty(name, value, 0, nullptr);
    ReleaseReference(value);
}
void SetText(CObject* o, const char* name, const char* text) { Set(o, name, NewStringUnit(text)); }
void SetNumber(CObject* o, const char* name, double x) { Set(o, name, NewNumberUnit(x)); }
void SetBool(CObject* o, const char* name, bool b) { Set(o, name, NewBooleanUnit(b)); }

// The script method's result as text ("null" for none).
std::string Call(CObject* self, const char* method, const char* argument = nullptr) {
    CScriptContext ctx;
    CMethodCall call(&ctx);
    if (argument != nullptr) call.AddArgument(NewStringUnit(argument));
    CUnit* result = DispatchMethod(self, method, call);
    // Only a missing result is turned into "null" here; any unit, the null unit included, goes on
    // to AsText.
    if (result == nullptr) return "null";
    AddReference(result);
    std::string text = result->AsText(nullptr) != nullptr ? result->AsText(nullptr) : "";
    ReleaseReference(result);
    return text;
}

// Ties the movie's release to the scope, so it also happens when a failed ASSERT leaves the test
// early.
struct Held {
    CMovie* movie;
    explicit Held(const std::string& path = "") : movie(export_test::NewMovie(path)) {}
    ~Held() { export_test::Release(movie); }
};

TEST(Swf9Settings, FrameRatesAreClampedAndExportRateIsAtLeastOne) {
    Held h;
    struct Case {
        double rate;
        double expected;
    };
    // The rate is held between 1 and 100: 0 and 0.5 become 1, 250 becomes 100, and 12 and the
    // limit 100 stay as they are.
    for (Case c : {Case{0, 1}, Case{250, 100}, Case{12, 12}, Case{0.5, 1}, Case{100, 100}}) {
        SetNumber(h.movie, "frame_rate", c.rate);
        EXPECT_EQ(ProjectFrameRate(h.movie), c.expected) << c.rate;
        // The frame time follows the clamped rate, not the stored one: a stored 250 gives 1/100
        // second, and a stored 0 gives 1 second, not a division by zero.
        EXPECT_DOUBLE_EQ(ProjectSecondsPerFrame(h.movie), 1 / c.expected) << c.rate;
        // The expected rates are all whole, so the cast loses nothing and the text is "12", not
        // "12.000000".
        EXPECT_EQ(Call(h.movie, "getFrameRate"), std::to_string(static_cast<int>(c.expected))) << c.rate;
    }
    // A movie inside another project plays at the outer project's rate.
    Held outer;
    SetNumber(outer.movie, "frame_rate", 30);
    SetNumber(h.movie, "frame_rate", 5);
    // kItemParent makes the outer movie the parent of this one, and from then on its 30 is used
    // instead of the inner 5.
    outer.movie->AddUnit(h.movie, -1, kItemParent);
    EXPECT_EQ(ProjectFrameRate(h.movie), 30);
    // Taken out again, the movie plays at its own rate, which was stored all the time.
    outer.movie->RemoveUnit(h.movie, nullptr);
    EXPECT_EQ(ProjectFrameRate(h.movie), 5);
    SetNumber(h.movie, "frame_rate", 20);
    SetBool(h.movie, "frame_rate_export_on", true);
    // The export rate counts because its switch is on: the answer comes from 0.5, raised to 1, and
    // not from the project rate of 20.
    SetNumber(h.movie, "frame_rate_export", 0.5);
    EXPECT_EQ(GetExportFrameRate(h.movie), 1);
}

TEST(Swf9Settings, ExportTargetTests) {
    Held h;
    struct Case {
        const char* extension;
        int32_t version;
        int32_t mask;
        bool oldVersion;
        bool classExport;
        bool scriptExport;
    };
    // For "swf" the version decides: 8 gives mask 4 and an old version export, 9 and 10 give 128
    // and a class export. Extensions are compared with their case, so "SWF" matches nothing. "cs"
    // has no mask (-1) yet is a class and script export, so those answers cannot be derived from
    // the mask alone.
    const Case cases[] = {
        {"swf", 8, 4, true, false, false},  {"swf", 9, 128, false, true, false},
        {"swf", 10, 128, false, true, false}, {"SWF", 9, -1, false, false, false},
        {"as", 9, 32, false, true, true},   {"cs", 8, -1, false, true, true},
        {"gif", 9, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SetText(h.movie, "export_extension", c.extension);
        SetNumber(h.movie, "swf_version", c.version);
        EXPECT_EQ(ProjectExportModeMask(h.movie), c.mask) << c.extension << c.version;
        EXPECT_EQ(IsOldVersionExport(h.movie), c.oldVersion) << c.extension << c.version;
        EXPECT_EQ(IsClassExport(h.movie), c.classExport) << c.extension << c.version;
        // The script methods must give the same answers as the functions above, as the texts
        // "true" and "false".
        EXPECT_EQ(Call(h.movie, "isOldVersion"), c.oldVersion ? "true" : "false") << c.extension;
        EXPECT_EQ(Call(h.movie, "isClassExport"), c.classExport ? "true" : "false") << c.extension;
        EXPECT_EQ(Call(h.movie, "isScriptExport"), c.scriptExport ? "true" : "false") << c.extension;
        // A script context bound to the project takes its export mode.
        CScriptContext ctx;
        // Pushing the project is what sets the context's export mode. The pop balances it before
        // the context goes out of scope.
        ctx.PushObject(h.movie);
        EXPECT_EQ(ctx.exportMode, c.mask) << c.extension << c.version;
        ctx.PopObject();
    }
    // The embedding snippet of the target, with the export directory.
    SetText(h.movie, "export_directory", "media");
    struct Tags {
        const char* extension;
        const char* part;
    };
    // An empty part stands for a target with no snippet. It needs its own comparison below, since
    // searching for an empty text succeeds in any string.
    for (Tags t : {Tags{"gif", "<img src=\"media/"}, Tags{"svg", "<embed src=\"media/"}, Tags{"swf", "media/"},
                   Tags{"as", ""}}) {
        SetText(h.movie, "export_extension", t.extension);
        std::string tags = Call(h.movie, "getExportTags");
        if (t.part[0] == 0)
            EXPECT_EQ(tags, "") << t.extension;
        else
            EXPECT_NE(tags.find(t.part), std::string::npos) << t.extension << ": " << tags;
    }
}

TEST(Swf9Settings, UniqueNames) {
    Held h;
    // Names of variables are used up: the second request for the same text gets a number. Class
    // names are not, so the same text gives MyVar both times.
    EXPECT_EQ(Call(h.movie, "uniqueVariableName", "My Var"), "my_var");
    EXPECT_EQ(Call(h.movie, "uniqueVariableName", "My Var"), "my_var1");
    EXPECT_EQ(Call(h.movie, "uniqueClassName", "my var"), "MyVar");
    EXPECT_EQ(Call(h.movie, "uniqueClassName", "my var"), "MyVar");
    // "for" is a reserved word of ActionScript. Only the fact that it is changed is checked, not
    // the name that replaces it.
    EXPECT_NE(Call(h.movie, "uniqueVariableName", "for"), "for");
    EXPECT_EQ(MakeUniqueIdentifier(h.movie, ""), "Unknown");
    EXPECT_EQ(MakeUniqueIdentifier(h.movie, ""), "Unknown1");
    // The folder, the extension and everything from the # on are dropped, which leaves "my file"
    // and so MyFile.
    EXPECT_EQ(MakeUniqueIdentifierFromFileName(h.movie, "/some/folder/my file#2.png"), "MyFile");

    CStringList used;
    used.Add("x2");
    used.Add("_77");
    // A taken name loses its trailing digits and is then numbered from 1: "x2" becomes "x" and
    // then "x1". A free name such as "x3" is returned untouched, digits included.
    EXPECT_EQ(EnsureUniqueName(used, "x2"), "x1");
    EXPECT_EQ(EnsureUniqueName(used, "x3"), "x3");
    EXPECT_EQ(EnsureUniqueName(used, "_77"), "_1");
    used.Add("7");
    EXPECT_EQ(EnsureUniqueName(used, "7"), "71");  // one character always stays
}

TEST(Swf9Settings, ImportLines) {
    CStringList imports;
    CString text;
    WriteImports(imports, text);
    // An empty list writes nothing at all, not even the blank line that closes a list of imports.
    EXPECT_EQ(text.length, 0);
    imports.Add("flash.display.Sprite");
    imports.Add("flash.events.Event");
    WriteImports(imports, text);
    // Each import ends with CR LF, and one more CR LF after the last sets the block off from the
    // code below.
    EXPECT_STREQ(text.data, "import flash.display.Sprite;\r\nimport flash.events.Event;\r\n\r\n");
}

// A stand-in compiler: a shell script whose body decides the outcome.
std::string FakeCompiler(const std::string& name, const std::string& body) {
    std::string dir = TestTempDir() + "/fake_bin";
    // The result is ignored because the folder already exists from the second call on.
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    PutFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

TEST(Swf9Settings, CompilerIsFoundOnPathAndStored) {
    Held h;
    // The name matters: mxmlc is what is looked up on PATH for "as".
    std::string fake = FakeCompiler("mxmlc", "exit 0\n");
    std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (TestTempDir() + "/fake_bin:" + saved).c_str(), 1);
    EXPECT_EQ(Call(h.movie, "getCompiler", "as"), fake);
    // The search also writes the path it found into the project's own settings.
    EXPECT_STREQ(h.movie->GetTextProperty("compiler_as"), fake.c_str());
    // With no usable PATH the next answer can only come from what was stored. It also makes sure
    // that no compiler for "cs" turns up.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(Call(h.movie, "getCompiler", "as"), fake);  // remembered in the settings
    EXPECT_EQ(Call(h.movie, "getCompiler", "cs"), "null");
    EXPECT_STREQ(h.movie->GetTextProperty("compiler_cs"), "");
    setenv("PATH", saved.c_str(), 1);
}

TEST(Swf9Settings, CompileActionScriptBelievesOnlyStatusZeroWithTheSwf) {
    std::string as = TestTempDir() + "/compile_me.as";
    std::string swf = TestTempDir() + "/compile_me.swf";
    PutFile(as, "package {}\n");
    // The project's file is the source itself, and the SWF is expected beside it under the same
    // base name.
    Held h(as);
    ErrorSink sink;

    // A stored path that does not exist ends in a message naming it, not in a search for another
    // compiler.
    SetText(h.movie, "compiler_as", (TestTempDir() + "/no_such_mxmlc").c_str());
    EXPECT_FALSE(CompileActionScript(h.movie));
    EXPECT_EQ(sink.Last(), "ActionScript compiler not found: " + TestTempDir() + "/no_such_mxmlc");

    // The arguments arrive unsplit by any shell: the source path in $1, the options after.
    std::string writes = FakeCompiler("writes", "case \"$1\" in *.as) ;; *) exit 3;; esac\n"
                                                "[ \"$2\" = -default-background-color ] || exit 4\n"
                                                "printf x > \"${1%.as}.swf\"\nexit 0\n");
    // This one reports failure by its status. The next ends with status 0 but writes no SWF, and
    // that must count as a failure too.
    std::string fails = FakeCompiler("fails", "echo 'Error: syntax error' \nexit 2\n");
    std::string silent = FakeCompiler("silent", "exit 0\n");
    struct Case {
        std::string compiler;
        bool expected;
    };
    for (const Case& c : {Case{writes, true}, Case{fails, false}, Case{silent, false}}) {
        // The first case leaves a SWF behind; if it stayed, the silent compiler would seem to have
        // produced it.
        std::remove(swf.c_str());
        SetText(h.movie, "compiler_as", c.compiler.c_str());
        EXPECT_EQ(CompileActionScript(h.movie), c.expected) << c.compiler;
    }
    std::string line = ActionScriptCommandLine(h.movie, "/bin/mxmlc");
    // rfind with position 0 can only match at the start, so this tests the beginning of the line.
    // Both paths are in quotes, so one with spaces stays a single argument.
    EXPECT_EQ(line.rfind("\"/bin/mxmlc\" \"" + as + "\" -default-background-color ", 0), 0u) << line;
    // This test sets neither size nor rate, so these are the values a new project starts with.
    EXPECT_NE(line.find(" -default-size 320 240 -default-frame-rate 20"), std::string::npos) << line;
    SetText(h.movie, "compiler_options_as", "-strict=false");
    SetBool(h.movie, "compiler_option_optimize", true);
    line = ActionScriptCommandLine(h.movie, "/bin/mxmlc");
    // The free option text comes last, after the options that are built from the project's
    // settings.
    EXPECT_NE(line.find("-default-frame-rate 20 -optimize=true -strict=false"), std::string::npos) << line;
}

}  // namespace
