// The SWF 8 driver: over stand-in steps the records it adds itself, the header, the progress, nested
// movies, the exported files and the ready flag; over the real steps an export started inside a
// refresh and the failures of the file layer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/export_dispatch.h"
#include "export/export_progress.h"
#include "export/export_state.h"
#include "export/swf8_export.h"
#include "export_support.h"
#include "support/error_sink.h"
#include "values/value_units.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace {

// Each case exports over the same m.swf and reads it back, so the tags belong to the security
// value just set. The value is compared exactly: Network with a capital leaves the bit clear, as
// local does.
TEST(Swf8Export, FileAttributesComeFirstAndSetUseNetworkOnlyForNetwork) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("attributes");
    struct Case {
        const char* security;
        int useNetwork;
    } cases[] = {{"network", 1}, {"local", 0}, {"Network", 0}, {"", 0}};
    for (const Case& c : cases) {
        CMovie* movie = NewMovie(folder + "/m.swf");
        movie->SetPropertyUnit("swf_security", NewStringUnit(c.security), 0, nullptr);
        EXPECT_TRUE(ExportSwf8(movie)) << c.security;
        SwfHeader h = Parse(SwfBody(Read(folder + "/m.swf")));
        ASSERT_GE(h.tags.size(), 3u);
        // Tag 69 is FileAttributes and tag 9 SetBackgroundColor. In the first body byte, bit 0 is
        // useNetwork; the 8 tested after it is the ActionScript 3 bit, which must stay clear here.
        EXPECT_EQ(h.tags[0].code, 69);
        EXPECT_EQ(static_cast<uint8_t>(h.tags[0].body[0]) & 1, c.useNetwork) << c.security;
        EXPECT_EQ(static_cast<uint8_t>(h.tags[0].body[0]) & 8, 0);
        EXPECT_EQ(h.tags[1].code, 9);
        Release(movie);
    }
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

TEST(Swf8Export, HeaderHasStageFramesAndExportRateWhileFramesBuildAtTheWorkingRate) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("header");
    // Being static, it can be written by a lambda that captures nothing.
    static double builtAt = 0;
    CSwf8ExportSteps steps = Swf8ExportSteps();
    steps.buildFrames = [](CProject*, double rate) {
        builtAt = rate;
        return Plan().frames;
    };
    SetSwf8ExportSteps(steps);
    Plan().frames = 25;
    CMovie* movie = NewMovie(folder + "/rate.swf", 320, 240);
    movie->SetPropertyUnit("frame_rate", NewNumberUnit(24), 0, nullptr);
    movie->SetPropertyUnit("frame_rate_export_on", NewBooleanUnit(true), 0, nullptr);
    movie->SetPropertyUnit("frame_rate_export", NewNumberUnit(12), 0, nullptr);
    // The refresh count runs on across exports, so only the difference is compared.
    int32_t refreshes = ProgressRefreshCount();
    ASSERT_TRUE(ExportSwf8(movie));
    EXPECT_EQ(ProgressRefreshCount() - refreshes, 3);  // after frames 0, 10 and 20
    EXPECT_FALSE(IsProgressWindowOpen());
    EXPECT_EQ(builtAt, 24);
    std::string file = Read(folder + "/rate.swf");
    ASSERT_GE(file.size(), 8u);
    // CWS marks a compressed body and the fourth byte is the version, 8. Both lie outside the
    // compressed part, so they are read from the raw file.
    EXPECT_EQ(file.substr(0, 4), std::string("CWS\x08", 4));
    SwfHeader h = Parse(SwfBody(file));
    EXPECT_EQ(h.width, 6400);
    EXPECT_EQ(h.height, 4800);
    // The rate is 8.8 fixed point, 12 * 256 = 3072, although buildFrames was given 24. Halving the
    // rate does not halve the frames: the 25 planned stay 25.
    EXPECT_EQ(h.rate, 12 * 256);
    EXPECT_EQ(h.frames, 25);
    int showFrames = 0;
    // Tag 1 is ShowFrame, so the header's count must match the frames really shown. Tag 0, End,
    // closes the list.
    for (const Tag& t : h.tags) showFrames += t.code == 1 ? 1 : 0;
    EXPECT_EQ(showFrames, 25);
    EXPECT_EQ(h.tags.back().code, 0);
    Release(movie);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
}

// These two live outside the test because the replaced step captures nothing and cannot reach its
// locals.
std::vector<std::string> g_written;
std::string g_mainPath;

// The queue is taken from its end: b, a, then c, and a fourth take finds it empty. Those takes see
// main; main and b; then all three files twice, since c adds none.
TEST(Swf8Export, NestedMoviesFollowTheMainFileLastQueuedFirst) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("nested");
    g_mainPath = folder + "/main.swf";
    g_written.clear();
    // C, queued first, is written last and cannot be: it is reported and not listed.
    Plan().nested = {{folder + "/missing/c.swf", 10, 10}, {folder + "/a.swf", 100, 50}, {folder + "/b.swf", 60, 40}};
    CSwf8ExportSteps steps = Swf8ExportSteps();
    static bool (*take)(CProject*, CSwfNestedMovie&) = steps.takeNestedMovie;
    steps.takeNestedMovie = [](CProject* copy, CSwfNestedMovie& out) {
        // Each file is on disk before the next is taken: record what exists at each take.
        g_written.clear();
        // The names are recorded in the order of this list, whatever the order of writing; the
        // ExportedFiles check below covers that order.
        for (const char* name : {"/main.swf", "/b.swf", "/a.swf"})
            if (fs::exists(fs::path(g_mainPath).parent_path().string() + name)) g_written.push_back(name);
        return take(copy, out);
    };
    SetSwf8ExportSteps(steps);
    CMovie* movie = NewMovie(g_mainPath);
    // The export still gives true although c cannot be created: a failed nested file is reported
    // but does not fail the main one.
    ASSERT_TRUE(ExportSwf8(movie));
    // At the last take (which found the queue empty) all three existed; before it B came before A.
    EXPECT_EQ(g_written, (std::vector<std::string>{"/main.swf", "/b.swf", "/a.swf"}));
    SwfHeader a = Parse(SwfBody(Read(folder + "/a.swf")));
    // A nested file has its own stage size, not the main movie's: 100 * 20 = 2000 and 50 * 20 =
    // 1000 twips.
    EXPECT_EQ(a.width, 2000);
    EXPECT_EQ(a.height, 1000);
    // The nested files as they were written, then the main file.
    EXPECT_EQ(ExportedFiles(movie), (std::vector<std::string>{folder + "/b.swf", folder + "/a.swf", g_mainPath}));
    Release(movie);
    EXPECT_EQ(sink.Texts(),
              std::vector<std::string>{"Cannot create file: " + folder + "/missing/c.swf ... No such file or directory"});
}

TEST(Swf8Export, ReadyFlagClearGivesFalseWithoutWindowFileOrErrorReset) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("ready");
    CMovie* movie = NewMovie(folder + "/r.swf");
    // An error is counted beforehand so that a reset by the refused export would show as a changed
    // count.
    ReportError("one before");
    int32_t errors = ErrorCount();
    int32_t refreshes = ProgressRefreshCount();
    SetExportReady(movie, false);
    EXPECT_FALSE(ExportSwf8(movie));
    EXPECT_EQ(ErrorCount(), errors);
    EXPECT_EQ(ProgressRefreshCount(), refreshes);
    EXPECT_FALSE(IsProgressWindowOpen());
    EXPECT_FALSE(fs::exists(folder + "/r.swf"));
    // Setting the flag again is enough for the same movie to export, so the refusal leaves nothing
    // behind that blocks it.
    SetExportReady(movie, true);
    EXPECT_TRUE(ExportSwf8(movie));
    Release(movie);
}

// It starts as true, so the false expected later can only come from the inner call.
bool g_innerResult = true;
int g_innerCalls = 0;

TEST(Swf8Export, AnExportStartedInsideARefreshGivesFalse) {
    std::string folder = Folder("reentry");
    CMovie* movie = NewLongMovie(folder + "/inner.swf", 12);
    ErrorSink sink;
    g_innerCalls = 0;
    FrameWatch watch([](CProject* copy, int32_t index) {
        // With 12 frames, index 10 comes up once, which keeps the inner export to a single call.
        // It is tried on runSource, the project behind the copy being run.
        if (index != 10 || copy->runSource == nullptr) return;
        ++g_innerCalls;
        g_innerResult = ExportProject(copy->runSource);
    });
    EXPECT_TRUE(ExportSwf8(movie));
    EXPECT_EQ(g_innerCalls, 1);
    EXPECT_FALSE(g_innerResult);
    EXPECT_TRUE(IsExportReady(movie));
    Release(movie);
}

TEST(Swf8Export, ExportWritesSwfAndPageAndRecordsBoth) {
    FakeSteps fake;
    ErrorSink sink;
    std::string folder = Folder("files");
    CMovie* movie = NewMovie(folder + "/intro.swf");
    EXPECT_TRUE(movie->Export());
    // The list keeps the order of writing: the movie, then the page named after it.
    EXPECT_EQ(ExportedFiles(movie), (std::vector<std::string>{folder + "/intro.swf", folder + "/intro.html"}));
    EXPECT_TRUE(movie->stateByte4);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    Release(movie);
}

TEST(Swf8Export, FailuresAreReportedGiveFalseAndWriteNoPage) {
    std::string folder = Folder("failures");
    {
        ErrorSink sink;
        std::string path = folder + "/missing/m.swf";
        CMovie* movie = NewMovie(path);
        EXPECT_FALSE(movie->Export());
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot create file: " + path + " ... No such file or directory"});
        // The export does not create the absent folder of its target.
        EXPECT_FALSE(fs::exists(folder + "/missing"));
        EXPECT_TRUE(ExportedFiles(movie).empty());
        Release(movie);
    }
    {
        // A folder in place of the page: the movie is written, the page is reported.
        ErrorSink sink;
        // A folder cannot be opened for writing whatever the user's permissions, so this failure
        // does not depend on who runs the test.
        fs::create_directories(folder + "/page.html");
        CMovie* movie = NewMovie(folder + "/page.swf");
        EXPECT_FALSE(movie->Export());
        ASSERT_EQ(sink.Texts().size(), 1u);
        // Finding the text at position 0 makes this a prefix check; the system's reason after the
        // dots is left open.
        EXPECT_EQ(sink.Texts()[0].rfind("Cannot write file: " + folder + "/page.html ... ", 0), 0u) << sink.Last();
        EXPECT_TRUE(fs::exists(folder + "/page.swf"));
        Release(movie);
    }
}

}  // namespace
