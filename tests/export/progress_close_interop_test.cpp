// Closing the progress window the way a window manager does (WM_DELETE_WINDOW) while an export runs:
// the export goes on to its last frame and writes its file. Runs in a copy of this program under
// xvfb-run.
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

std::string g_closed;
int32_t g_framesFrom = 0;  // refreshes before the records of the first frame

TEST(ProgressCloseInterop, ClosingTheWindowDoesNotStopTheExport) {
    if (!UnderXvfb()) {
        EXPECT_EQ(RunSelfUnderXvfb("ProgressCloseInterop.*"), 0);
        return;
    }
    ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
    SetProgressWindowsShown(true);
    FrameWatch watch([](CProject*, int32_t index) {
        if (index == 0) g_framesFrom = ProgressRefreshCount();
        if (index != 301) return;
        std::string id = CommandOutput("xdotool search --name '^Progress$'");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (id.empty() || id.find('\n') != std::string::npos) return;
        std::string out;
        if (RunCommand("/usr/bin/python3 " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/export/close_window.py") +
                           " " + id + " 2>&1",
                       &out) == 0)
            g_closed = id;
    });
    std::string folder = Folder("progress-close");
    CMovie* movie = NewLongMovie(folder + "/closed.swf", 1000);
    ErrorSink sink;
    EXPECT_TRUE(movie->Export());
    EXPECT_FALSE(g_closed.empty()) << "the progress window was not found and asked to close";
    // Every refresh happened and every frame was written: after the walk's, frames 0, 10, ..., 990
    // refresh.
    EXPECT_EQ(ProgressRefreshCount() - g_framesFrom, 100);
    SwfHeader h = Parse(SwfBody(Read(folder + "/closed.swf")));
    EXPECT_EQ(h.frames, 1000);
    EXPECT_TRUE(std::filesystem::exists(folder + "/closed.html"));
    EXPECT_FALSE(IsProgressWindowOpen());
    EXPECT_TRUE(sink.Texts().empty()) << sink.Last();
    Release(movie);
    SetProgressWindowsShown(false);
}

}  // namespace
