// Export by extension: the exporter each extension reaches, the file names it settles, the backup,
// the stage canvas saved as an image and the cancelled dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_dispatch.h"
#include "export/export_state.h"
#include "export_support.h"
#include "object/document_file.h"
#include "platform/file_dialog.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "values/value_units.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace {

// Starts each test from an empty folder: whatever an earlier run left is deleted first, so a check
// that a file is absent, or that the folder is empty, speaks for this run alone. Declared in this
// unnamed namespace, it hides the function of the same name in export_test, which the using
// directive would otherwise bring in.
std::string Folder(const std::string& name) {
    std::string folder = TestTempDir() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The new unit goes straight into SetPropertyUnit with no reference taken here, unlike the
// SetProperty call in the image test, which is bracketed by AddReference and ReleaseReference.
void SetText(CProject* p, const char* key, const char* text) { p->SetPropertyUnit(key, NewStringUnit(text), 0, nullptr); }

// Counts calls of the replaced SWF 9 hook. That lambda captures nothing, so its count has to live
// in static storage; the test sets it to zero before use.
int g_swf9Calls = 0;

TEST(ExportDispatch, ExtensionsReachTheirExporters) {
    FakeSteps fake;
    std::string folder = Folder("dispatch");
    {
        // The extension test ignores case; the page follows.
        ErrorSink sink;
        CMovie* movie = NewMovie(folder + "/Intro.SWF");
        SetText(movie, "export_extension", "SWF");
        EXPECT_TRUE(movie->Export());
        // CWS is the signature of a zlib-compressed SWF, so this checks the content as well as the
        // name, whose upper-case extension is kept.
        EXPECT_EQ(Read(folder + "/Intro.SWF").substr(0, 3), "CWS");
        EXPECT_TRUE(fs::exists(folder + "/Intro.html"));
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        Release(movie);
    }
    {
        // swf_version 9 goes to the SWF 9 exporter, then the page; a failed one writes no page.
        ErrorSink sink;
        CMovie* movie = NewMovie(folder + "/nine.swf");
        movie->SetPropertyUnit("swf_version", NewNumberUnit(9), 0, nullptr);
        EXPECT_TRUE(movie->Export());
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        EXPECT_TRUE(fs::exists(folder + "/nine.html"));
        // Both results of the successful export go, so that the absence checks below can only be
        // about the failing one.
        fs::remove(folder + "/nine.swf");
        fs::remove(folder + "/nine.html");
        // The hooks are shared state: this copy is put back after the failing export. The checks
        // in between are EXPECT, which carry on after a failure; an ASSERT there could return
        // early and leave the replacement in place for later tests.
        CExportFormatHooks saved = ExportFormatHooks();
        g_swf9Calls = 0;
        // The comma operator counts the call, then yields false as the export's result.
        ExportFormatHooks().exportSwf9 = [](CProject*) { return ++g_swf9Calls, false; };
        EXPECT_FALSE(movie->Export());
        EXPECT_EQ(g_swf9Calls, 1);
        ExportFormatHooks() = saved;
        EXPECT_FALSE(fs::exists(folder + "/nine.swf"));
        EXPECT_FALSE(fs::exists(folder + "/nine.html"));
        Release(movie);
    }
    {
        // "as": the document's name as a class name in the export file's folder.
        ErrorSink sink;
        CMovie* movie = NewMovie(folder + "/whatever.swf");
        // A class name can't begin with a digit or hold a space: "2nd scene" gains a leading
        // underscore, loses the space and capitalises the next word, giving _2ndScene. Of
        // whatever.swf only the folder is used.
        movie->SetName("2nd scene", 0);
        SetText(movie, "export_extension", "as");
        EXPECT_TRUE(movie->Export());
        EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
        EXPECT_NE(Read(folder + "/_2ndScene.as").find("public class _2ndScene extends Sprite"), std::string::npos);
        Release(movie);
    }
    {
        ErrorSink sink;
        CMovie* movie = NewMovie(folder + "/odd.swf");
        SetText(movie, "export_extension", "xyz");
        EXPECT_FALSE(movie->Export());
        // An extension that is not known at all gives two reports in this order, both naming the
        // file with its extension already changed from swf to xyz. The known formats below give
        // only the second.
        EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Unknown file format: " + folder + "/odd.xyz",
                                                          "Export format not supported: " + folder + "/odd.xyz"}));
        Release(movie);
    }
    {
        // The formats whose exporters are not here yet report and write no page.
        for (const char* extension : {"gif", "svg", "cs", "exe", "scr"}) {
            // A new sink for each extension, so the list compared below holds that export's
            // messages alone.
            ErrorSink sink;
            CMovie* movie = NewMovie(folder + "/other.swf");
            SetText(movie, "export_extension", extension);
            EXPECT_FALSE(movie->Export()) << extension;
            EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Export format not supported: " + folder + "/other." +
                                                             extension});
            EXPECT_FALSE(fs::exists(folder + "/other.html")) << extension;
            Release(movie);
        }
    }
}

TEST(ExportDispatchInterop, StageCanvasIsSavedAsImage) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("images");
    for (const char* extension : {"png", "jpg"}) {
        CMovie* movie = NewMovie(folder + "/stage.swf", 64, 48);
        CUnit* depth = NewNumberUnit(3);  // a stage of 24-bit pixels
        // Holds the unit across SetProperty; the matching release gives up only this test's own
        // reference.
        AddReference(depth);
        movie->SetProperty("color_depth", depth, 0, nullptr);
        ReleaseReference(depth);
        SetText(movie, "export_extension", extension);
        EXPECT_TRUE(movie->Export()) << extension << " " << sink.Last();
        // ImageMagick reads the size back from the written file, so it must be a decodable image
        // of the 64 x 48 stage.
        std::string out = CommandOutput("identify -format '%w %h' " + ShellQuote(folder + "/stage." + extension));
        EXPECT_EQ(out, "64 48") << extension;
        EXPECT_FALSE(fs::exists(folder + "/stage.html")) << extension;
        Release(movie);
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST(ExportDispatch, OnlyANeverSavedDocumentIsBackedUp) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("backup");
    std::string backup = BackupFilePath();
    fs::remove(backup);
    CMovie* saved = NewMovie(folder + "/saved.swf");
    saved->SetFileName((folder + "/saved.movie").c_str(), 0);
    ASSERT_TRUE(saved->SaveFile());
    fs::remove(backup);  // saving backs the project up too
    // The saved document is exported before the fresh one because both share one backup path: the
    // other way round, the fresh one's backup would fail the absence check.
    EXPECT_TRUE(saved->Export());
    EXPECT_FALSE(fs::exists(backup));
    CMovie* fresh = NewMovie(folder + "/fresh.swf");
    EXPECT_TRUE(fresh->Export());
    EXPECT_TRUE(fs::exists(backup));
    Release(saved);
    Release(fresh);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST(ExportDispatch, ExportAsTakesTheChosenNameOrStopsWhenCancelled) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("dialog");
    CMovie* movie = NewMovie(folder + "/first.swf");
    // Drops answers another test may have left, so that ExportAs meets only the ones pushed here,
    // each before the call that asks for it.
    ClearFileDialogAnswers();
    FileDialogScript cancel;
    cancel.cancel = true;
    PushFileDialogAnswer(cancel);
    EXPECT_FALSE(movie->ExportAs());
    EXPECT_EQ(LastFileDialogRequest().title, "Export Project As");
    // Cancelling leaves the old export name in place and writes nothing, not even under that name.
    EXPECT_EQ(std::string(movie->GetExportFileName()), folder + "/first.swf");
    EXPECT_TRUE(fs::is_empty(folder));

    // A name without extension gets export_extension; the file-name part is normalised.
    FileDialogScript choose;
    choose.names = {folder + "/My Clip"};
    PushFileDialogAnswer(choose);
    EXPECT_TRUE(movie->ExportAs());
    // "My Clip" becomes my_clip.swf: lower case, an underscore for the space, then the extension.
    // The folder part stays as chosen.
    EXPECT_EQ(std::string(movie->GetExportFileName()), folder + "/my_clip.swf");
    EXPECT_TRUE(fs::exists(folder + "/my_clip.swf"));
    EXPECT_TRUE(fs::exists(folder + "/my_clip.html"));
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    Release(movie);
}

}  // namespace
