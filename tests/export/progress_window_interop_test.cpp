// The export's progress window on a real display: an X server (Xvfb) of the test's own, the window
// found by xdotool and the screen read back with ImageMagick's import while the export runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "export/export_progress.h"
#include "export_support.h"
#include "platform/window.h"
#include "support/error_sink.h"
#include "support/test_files.h"

using namespace export_test;

namespace {

// An X server on a display of its own, stopped by its pid.
class XServer {
public:
    XServer() {
        for (int n = 140; n < 400 && pid_ <= 0; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
            display_ = ":" + std::to_string(n);
            pid_t pid = fork();
            if (pid == 0) {
                execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 400; ++i) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // the display was taken
                std::string owner = GetFile(lock);
                if (std::filesystem::exists(socket) && !owner.empty() && std::atol(owner.c_str()) == pid) {
                    pid_ = pid;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (pid_ <= 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool Running() const { return pid_ > 0; }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

XServer* g_server = nullptr;
std::string g_shots[2];
std::string g_windowsDuring;

// Pixels of the bar's blue in a screenshot of the root window.
long BarPixels(const std::string& shot) {
    std::string out = CommandOutput("convert " + ShellQuote(shot) +
                                    " -fill black +opaque 'rgb(0,120,215)' -fill white -opaque 'rgb(0,120,215)'"
                                    " -format '%[fx:round(mean*w*h)]' info:");
    return std::atol(out.c_str());
}

TEST(ProgressWindowInterop, BarAdvancesAndTheWindowGoesAfterTheExport) {
    XServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    g_server = &server;
    QuitWindowSystem();
    std::string savedDriver = std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(InitWindowSystem()) << WindowSystemError();
    SetProgressWindowsShown(true);

    FakeSteps fake;
    Plan().frames = 1000;
    Plan().onFrame = [](CProject*, int32_t index) {
        if (index != 301 && index != 701) return;
        std::string& shot = g_shots[index == 301 ? 0 : 1];
        shot = TestTempDir() + "/progress-" + std::to_string(index) + ".png";
        RunCommand("import -display " + g_server->Display() + " -window root " + ShellQuote(shot));
        if (index == 301)
            g_windowsDuring = CommandOutput("DISPLAY=" + g_server->Display() + " xdotool search --name '^Progress$'");
    };
    ErrorSink sink;
    std::string folder = TestTempDir() + "/progress";
    std::filesystem::create_directories(folder);
    CMovie* movie = NewMovie(folder + "/long.swf");
    int32_t refreshes = ProgressRefreshCount();
    EXPECT_TRUE(movie->Export());
    EXPECT_EQ(ProgressRefreshCount() - refreshes, 100);
    EXPECT_FALSE(g_windowsDuring.empty());
    std::string after;
    int status = RunCommand("DISPLAY=" + server.Display() + " xdotool search --name '^Progress$'", &after);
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
    setenv("SDL_VIDEODRIVER", savedDriver.empty() ? "offscreen" : savedDriver.c_str(), 1);
    g_server = nullptr;
}

}  // namespace
