// The export's progress window on a real display: the test runs again inside xvfb-run, where the window
// is found by xdotool and the screen read back with ImageMagick's import while the export runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/export_progress.h"
#include "export_support.h"
#include "platform/window.h"
#include "support/error_sink.h"
#include "support/test_files.h"
#include "support/xvfb.h"

using namespace export_test;

namespace {

std::string g_display;
std::string g_shots[2];
std::string g_windowsDuring;
int32_t g_framesFrom = 0;  // refreshes before the records of the first frame

// Pixels of the bar's blue in a screenshot of the root window.
long BarPixels(const std::string& shot) {
    std::string out = CommandOutput("convert " + ShellQuote(shot) +
                                    " -fill black +opaque 'rgb(0,120,215)' -fill white -opaque 'rgb(0,120,215)'"
                                    " -format '%[fx:round(mean*w*h)]' info:");
    return std::atol(out.c_str());
}

TEST(ProgressWindowUnderXvfb, BarAdvancesAndTheWindowGoesAfterTheExport) {
    if (!UnderXvfb()) GTEST_SKIP() << "runs inside xvfb-run only";
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    g_display = display;
    QuitWindowSystem();
    ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
    SetProgressWindowsShown(true);

    FrameWatch watch([](CProject*, int32_t index) {
        if (index == 0) g_framesFrom = ProgressRefreshCount();
        if (index != 301 && index != 701) return;
        std::string& shot = g_shots[index == 301 ? 0 : 1];
        shot = TestTempDir() + "/progress-" + std::to_string(index) + ".png";
        RunCommand("import -display " + g_display + " -window root " + ShellQuote(shot));
        if (index == 301)
            g_windowsDuring = CommandOutput("DISPLAY=" + g_display + " xdotool search --name '^Progress$'");
    });
    std::string folder = TestTempDir() + "/progress";
    std::filesystem::create_directories(folder);
    CMovie* movie = NewLongMovie(folder + "/long.swf", 1000);
    ErrorSink sink;
    int32_t refreshes = ProgressRefreshCount();
    EXPECT_TRUE(movie->Export());
    EXPECT_EQ(Parse(SwfBody(Read(folder + "/long.swf"))).frames, 1000);
    // After the walk's refreshes (one per child) the frames refresh after frames 0, 10, ..., 990.
    EXPECT_EQ(ProgressRefreshCount() - g_framesFrom, 100);
    EXPECT_GT(g_framesFrom, refreshes);
    EXPECT_FALSE(g_windowsDuring.empty());
    std::string after;
    int status = RunCommand("DISPLAY=" + g_display + " xdotool search --name '^Progress$'", &after);
    EXPECT_NE(status, 0);
    EXPECT_EQ(after, "");
    long early = BarPixels(g_shots[0]), late = BarPixels(g_shots[1]);
    EXPECT_GT(early, 0);
    EXPECT_GT(late, early * 2);
    std::printf("bar pixels at frames 301 and 701: %ld, %ld\n", early, late);
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    Release(movie);

    SetProgressWindowsShown(false);
    QuitWindowSystem();
}

TEST(ProgressWindowInterop, BarAdvancesAndTheWindowGoesAfterTheExport) {
    EXPECT_EQ(RunSelfUnderXvfb("ProgressWindowUnderXvfb.*"), 0);
}

}  // namespace
