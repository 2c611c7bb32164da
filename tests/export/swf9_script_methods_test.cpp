// The export script methods that act: viewSourceCode and generateScript show the generated source,
// chooseCompiler stores the chosen compiler, runExport opens the exported file with the desktop,
// getExportVariable names an object by its export variable.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/registry.h"
#include "export/export_support.h"
#include "export/swf9_script_methods.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/script_context.h"
#include "object/type_registry.h"
#include "platform/file_dialog.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "values/value_units.h"

namespace {

// The new unit goes straight to the object and the test keeps no pointer to it, so nothing is
// released here.
void SetText(CObject* o, const char* name, const char* text) {
    o->SetPropertyUnit(name, NewStringUnit(text), 0, nullptr);
}

// The script method's result as text ("null" for none).
std::string Call(CObject* self, const char* method, const char* argument = nullptr) {
    // The call is built on the address of ctx, so ctx comes first and outlives it.
    CScriptContext ctx;
    CMethodCall call(&ctx);
    if (argument != nullptr) call.AddArgument(NewStringUnit(argument));
    CUnit* result = DispatchMethod(self, method, call);
    // A missing result and the shared null unit both read as "null", while a unit with empty text
    // reads as "". The last checks of this kind depend on that difference.
    if (result == nullptr || result == GetNullUnit()) return "null";
    // The reference keeps the unit alive while its text is copied; the returned string no longer
    // depends on the unit.
    AddReference(result);
    std::string text = result->AsText(nullptr) != nullptr ? result->AsText(nullptr) : "";
    ReleaseReference(result);
    return text;
}

// What the last opening of the source window was given. The count tells no opening from one, which
// the texts alone could not.
struct Shown {
    int32_t count = 0;
    std::string className, fileName, text;
};
// KeepShown is a plain function with no state of its own, so its record lives here and is reset
// before each use.
Shown g_shown;
void KeepShown(const char* className, const char* fileName, const std::string& text) {
    ++g_shown.count;
    g_shown.className = className;
    g_shown.fileName = fileName;
    g_shown.text = text;
}

TEST(Swf9ScriptMethods, ViewSourceCodeAndGenerateScriptShowTheSourceOfAClassTarget) {
    std::string folder = export_test::Folder("view_source");
    CMovie* movie = export_test::NewMovie(folder + "/out.swf");
    // The expected class name comes from this: "my movie" becomes MyMovie, and the picture "sun"
    // becomes Csun.
    movie->SetName("my movie", 0);
    CImage* sun = export_test::AddPainting(movie, "sun", 10, 10, 40, 40);
    // From here on the source reaches KeepShown instead of a window. The opener is set back to
    // nullptr at the end, so later tests do not write into g_shown.
    SetSourceWindowOpener(&KeepShown);
    struct Case {
        const char* extension;
        CObject* self;
        const char* method;
        bool shown;
    };
    for (Case c : {Case{"swf", movie, "viewSourceCode", true}, Case{"as", sun, "generateScript", true},
                   Case{"gif", movie, "viewSourceCode", false}, Case{"cs", sun, "generateScript", false}}) {
        g_shown = Shown();
        SetText(movie, "export_extension", c.extension);
        // A copy, not the pointer: the comparison after the call needs the name as it was before.
        std::string savedAs = movie->GetFileName() != nullptr ? movie->GetFileName() : "";
        ErrorSink sink;
        EXPECT_EQ(Call(c.self, c.method), "null") << c.extension;
        // The project is still saved where it was.
        EXPECT_EQ(movie->GetFileName() != nullptr ? movie->GetFileName() : "", savedAs);
        // The targets without source are turned down silently, so no error is expected for "gif"
        // and "cs" either.
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        ASSERT_EQ(g_shown.count, c.shown ? 1 : 0) << c.extension;
        if (!c.shown) continue;
        // The window is named by the class, its file the class name in the export folder.
        EXPECT_EQ(g_shown.className, "MyMovie");
        EXPECT_EQ(g_shown.fileName, folder + "/MyMovie.as");
        // Both classes are looked for in both shown cases: generateScript asked of the picture
        // still shows the source of the whole project.
        EXPECT_NE(g_shown.text.find("public class MyMovie extends Sprite"), std::string::npos) << g_shown.text;
        EXPECT_NE(g_shown.text.find("class Csun extends Sprite"), std::string::npos) << g_shown.text;
    }
    // An object outside a movie has no source.
    g_shown = Shown();
    // The array has no parent, so no project can be reached from it. The test's reference keeps it
    // alive through the call.
    CObject* loose = static_cast<CObject*>(CreateObjectByName("Array", nullptr));
    AddReference(loose);
    EXPECT_EQ(Call(loose, "generateScript"), "null");
    EXPECT_EQ(g_shown.count, 0);
    ReleaseReference(loose);
    SetSourceWindowOpener(nullptr);
    export_test::Release(movie);
}

TEST(Swf9ScriptMethods, ChooseCompilerStoresTheChosenFile) {
    std::string compiler = export_test::Folder("chosen_compiler") + "/mxmlc";
    PutFile(compiler, "#!/bin/sh\nexit 0\n");
    chmod(compiler.c_str(), 0755);
    CMovie* movie = export_test::NewMovie("");
    // The registry is not part of the movie, so a path left there earlier would make the check
    // after the cancelled dialog fail.
    SetRegistryString("Compilers", nullptr, "as", "");
    // Cancelled: nothing stored.
    PushFileDialogAnswer(FileDialogScript{true, {}, 0});
    // The answer has to be queued before the call that asks for it. True with no files is the
    // cancelled dialog, false with a path is a choice.
    EXPECT_EQ(Call(movie, "chooseCompiler", "as"), "null");
    EXPECT_STREQ(GetRegistryString("Compilers", nullptr, "as", ""), "");
    PushFileDialogAnswer(FileDialogScript{false, {compiler}, 0});
    EXPECT_EQ(Call(movie, "chooseCompiler", "as"), "null");
    EXPECT_EQ(LastFileDialogRequest().title, "Choose");
    ASSERT_FALSE(LastFileDialogRequest().filters.empty());
    EXPECT_EQ(LastFileDialogRequest().filters[0].description, "compiler");
    EXPECT_STREQ(GetRegistryString("Compilers", nullptr, "as", ""), compiler.c_str());
    // getCompiler now answers it.
    EXPECT_EQ(Call(movie, "getCompiler", "as"), compiler);
    // Emptied again so that the chosen path does not stay in the registry after the test.
    SetRegistryString("Compilers", nullptr, "as", "");
    export_test::Release(movie);
}

// runExport opens the export's file through the desktop (a stand-in xdg-open that writes down what
// it was given).
TEST(Swf9ScriptMethods, RunExportOpensTheFileOfTheTarget) {
    std::string bin = export_test::Folder("fake_desktop");
    std::string record = bin + "/opened.txt";
    // The path is written to a .part file and then renamed, so the record appears complete and the
    // polling loop cannot read half a path.
    PutFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + ".part' && mv '" + record + ".part' '" +
                                   record + "'\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + saved).c_str(), 1);
    std::string folder = export_test::Folder("run_export");
    CMovie* movie = export_test::NewMovie(folder + "/Shown.as");
    struct Case {
        const char* extension;
        const char* opened;
    };
    // The movie is saved as Shown.as. For "as" the compiled Shown.swf beside it is opened, for
    // "cs" Shown.exe, and for "swf" the movie's own file under the name it has.
    for (Case c : {Case{"as", "/Shown.swf"}, Case{"cs", "/Shown.exe"}, Case{"swf", "/Shown.as"}}) {
        // Without this the loop below would at once read the path recorded by the case before.
        std::remove(record.c_str());
        SetText(movie, "export_extension", c.extension);
        EXPECT_EQ(Call(movie, "runExport"), "null");
        std::string opened;
        // The script may still be running when runExport returns, so the record is polled: 500
        // tries of 10 ms, about five seconds. After that the text is still empty and the
        // comparison fails.
        for (int32_t i = 0; i < 500 && opened.empty(); ++i) {
            opened = GetFile(record);
            if (opened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(opened, folder + c.opened) << c.extension;
    }
    setenv("PATH", saved.c_str(), 1);
    export_test::Release(movie);
}

TEST(Swf9ScriptMethods, GetExportVariableOutsideAnExportIsEmpty) {
    CMovie* movie = export_test::NewMovie("");
    CImage* sun = export_test::AddPainting(movie, "sun", 10, 10, 40, 40);
    // The empty text is a real result here; a missing one would read "null".
    EXPECT_EQ(Call(sun, "getExportVariable"), "");
    export_test::Release(movie);
}

}  // namespace

#include "elements/image.h"
#include "object/array.h"

namespace {

// start plays the project from its first frame.
TEST(Swf9ScriptMethods, StartPlaysFromTheFirstFrame) {
    CMovie* movie = export_test::NewMovie("");
    CArray* frames = movie->GetOrCreateBuildArray();
    // The result is dropped: the call is made for its effect, so that there is a third frame to go
    // to.
    frames->GetFrame(2);
    movie->GotoAndStop("3", nullptr);
    // The frame name "3" counts from one and PendingFrame from zero. These two checks make sure
    // that start has something to change; otherwise the test would pass if it did nothing.
    ASSERT_EQ(movie->PendingFrame(), 2);
    ASSERT_FALSE(movie->playingFlag);
    EXPECT_EQ(Call(movie, "start"), "null");
    EXPECT_EQ(movie->PendingFrame(), 0);
    EXPECT_TRUE(movie->playingFlag);
    export_test::Release(movie);
}

}  // namespace
