// Painting canvases to real windows: each test runs an X server (Xvfb) of its own, shows canvases in
// SDL windows on it and reads the screen back with ImageMagick's import.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_support.h"
#include "platform/window.h"
#include "raster/image/bitmap_window.h"
#include "support/test_env.h"
#include "support/test_files.h"

using namespace bitmap_test;

namespace {

// Colours every pixel form keeps: each component 8k + 7 (5-bit forms) and, for green, 4k + 3 (5:6:5),
// none below 8.
const std::vector<std::vector<int>> kColors = {
    {255, 39, 71}, {39, 255, 103}, {71, 103, 255}, {135, 167, 199},
    {231, 199, 39}, {103, 231, 135}, {167, 71, 231}, {199, 135, 167},
};

// The pattern is made of cells three pixels wide and two high, with the colour moving on by one
// per cell. For (7, 5) the index is 7 / 3 + 5 / 2 = 4, giving {231, 199, 39}, or {231, 231, 231}
// for a mask. Both the canvas and the expected picture are built from this, so they can only
// differ through painting.
std::vector<int> ColorFor(int32_t x, int32_t y, PixelFormat format) {
    const std::vector<int>& c = kColors[static_cast<size_t>(x / 3 + y / 2) % kColors.size()];
    if (format == kPixelMask) return {c[0], c[0], c[0]};  // masks show grey
    return c;
}

// An X server on a display of its own, stopped by its pid.
class XServer {
public:
    XServer() {
        // Several test processes may start servers at once: a display is ours only when its lock file
        // names our server's pid; a server that finds its display taken exits and the next is tried.
        for (int n = 91; n < 300 && pid_ <= 0; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
            display_ = ":" + std::to_string(n);
            pid_t pid = fork();
            if (pid == 0) {
                execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                // Reached only when execlp fails. _exit skips the exit handlers and stream buffers
                // copied from the test process, which exit would run a second time.
                _exit(127);
            }
            // At most 400 waits of 25 ms, about ten seconds, are spent on one display. Success
            // needs both the socket and a lock file naming our child, since the socket alone could
            // belong to another process's server.
            for (int i = 0; i < 400; ++i) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // it gave up: the display was taken
                if (std::filesystem::exists(socket) && LockOwner(lock) == pid) {
                    pid_ = pid;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            // A result of 0 means the child still runs but never became ready, so it is stopped
            // and reaped before the next display is tried. If the loop already reaped it, waitpid
            // returns -1 and no signal goes to a pid that may have been reused.
            if (pid_ <= 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~XServer() { Stop(); }
    bool Running() const { return pid_ > 0; }
    const std::string& Display() const { return display_; }

private:
    // atol skips the blanks that pad the pid in the lock file. An empty text gives -1, which
    // equals no child's pid.
    static pid_t LockOwner(const std::string& lock) {
        std::string text = GetFile(lock);
        return text.empty() ? -1 : static_cast<pid_t>(std::atol(text.c_str()));
    }
    void Stop() {
        // The guard also keeps kill from being called with -1, which would signal every process
        // the user may signal. Setting pid_ back to -1 makes a second call do nothing.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string display_;
};

// The server is a member, so each test gets a new one, and it is stopped only after TearDown has
// closed the window system connected to it.
class WindowInterop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
        // SDL picks its video driver and display when it is initialised, so a running window
        // system has to be shut down before the variables change and started again after.
        QuitWindowSystem();
        setenv("DISPLAY", server_.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_TRUE(InitWindowSystem());
    }
    void TearDown() override {
        QuitWindowSystem();
        // Later tests in this process go back to SDL's offscreen driver and need no X server.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

    // The window's client area as the X server shows it, written to a PPM file.
    std::string Capture(CBitmapWindow& window, const std::string& name) {
        // Pending painting has to reach the server before import reads the window, or the picture
        // would show the state before it.
        UpdateWindowNow(window.Window());
        PumpWindowEvents();
        std::string path = TestTempDir() + "/" + name + ".ppm";
        std::string command = "import -display " + server_.Display() + " -window " +
                              std::to_string(NativeWindowId(window.Window())) + " 'ppm:" + path + "'";
        EXPECT_EQ(RunCommand(command), 0) << command;
        return path;
    }

    static std::string DifferingPixels(const std::string& a, const std::string& b) {
        std::string output;
        // compare prints the number of differing pixels on stderr, hence the redirection, and
        // null: discards the difference image. Its exit status is non-zero for differing pictures,
        // so callers compare the text with "0" instead.
        RunCommand("compare -metric AE '" + a + "' '" + b + "' null: 2>&1", &output);
        return output;
    }

    XServer server_;
};

std::string ExpectedPpm(int32_t w, int32_t h, PixelFormat format) {
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c : ColorFor(x, y, format)) out += static_cast<char>(c);
    return out;
}

CBitmap* FixtureCanvas(int32_t w, int32_t h, PixelFormat format, bool section) {
    CBitmap* b = NewSizedBitmap(w, h, format);
    CBitmapData* d = b->GetBitmapData();
    if (section) {
        EXPECT_TRUE(d->CreateDibSection());
    }
    if (format == kPixelIndexed)
        for (size_t i = 0; i < kColors.size(); ++i)
            for (int c = 0; c < 3; ++c) d->palette[i * 3 + c] = static_cast<uint8_t>(kColors[i][c]);
    // The palette was just rewritten, and cached nearest-entry answers would otherwise still refer
    // to the old one when the pixels below are plotted.
    d->InvalidatePaletteCache();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            std::vector<int> c = ColorFor(x, y, format);
            // SeekPixel both returns the pixel's address and sets the position PlotPixel writes
            // to, so it has to come before the plot. A mask pixel is a single grey byte and is
            // written directly.
            uint8_t* p = d->SeekPixel(x, y);
            if (format == kPixelMask) {
                p[0] = static_cast<uint8_t>(c[0]);
                continue;
            }
            d->SetColor(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]), 255);
            d->PlotPixel();
            // Written after the plot so that the plotted alpha of 255 does not replace it. The
            // cast keeps the low byte: x = 7 gives 259, stored as 3.
            if (format == kPixelBgra) p[3] = static_cast<uint8_t>(x * 37);  // alpha is not shown
        }
    return b;
}

TEST_F(WindowInterop, CanvasesOfEveryFormatShowTheirColours) {
    struct Case {
        PixelFormat format;
        bool section;
    };
    const Case cases[] = {{kPixelIndexed, false}, {kPixel555, false}, {kPixelBgr, false}, {kPixelBgra, false},
                          {kPixelRgb, false},     {kPixel565, false}, {kPixelMask, false}, {kPixel555, true},
                          {kPixelBgr, true},      {kPixelBgra, true}};
    for (const Case& c : cases) {
        // An odd width makes rows of 37, 74 or 111 bytes at one, two or three bytes per pixel,
        // none a multiple of four, so a mistake in row padding would show as a slanted picture.
        const int32_t w = 37, h = 23;
        Held canvas(FixtureCanvas(w, h, c.format, c.section));
        CBitmapWindow window(canvas.get(), nullptr);
        ASSERT_TRUE(window.Create("canvas", 10, 10, w, h));
        std::string name = "format" + std::to_string(c.format) + (c.section ? "_section" : "");
        std::string captured = Capture(window, name);
        std::string expected = TestTempDir() + "/" + name + "_expected.ppm";
        PutFile(expected, ExpectedPpm(w, h, c.format));
        EXPECT_EQ(DifferingPixels(captured, expected), "0") << name;
    }
}

TEST_F(WindowInterop, PaintingAnAreaCopiesWholeGroupsOfFour) {
    Held canvas(NewSizedBitmap(100, 100, kPixelBgr));
    FillCanvas(canvas.get(), 39, 71, 103);
    CBitmapWindow window(canvas.get(), nullptr);
    ASSERT_TRUE(window.Create("area", 0, 0, 100, 100));
    // This first capture puts the old colour on the whole window. The fill that follows changes
    // only the canvas, so the new colour can appear only where the window is invalidated and
    // painted again.
    Capture(window, "area_before");
    FillCanvas(canvas.get(), 231, 199, 167);
    InvalidateWindowArea(window.Window(), 5, 0, 6, 10);
    std::string captured = Capture(window, "area_after");
    std::string expected = "P6\n100 100\n255\n";
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            // The invalid columns are 5 up to 6, a single pixel, but painting widens them to the
            // group of four that holds them, 4 up to 8. The rows stay 0 up to 10.
            bool painted = y < 10 && x >= 4 && x < 8;
            for (int c : painted ? std::vector<int>{231, 199, 167} : std::vector<int>{39, 71, 103})
                expected += static_cast<char>(c);
        }
    PutFile(TestTempDir() + "/area_expected.ppm", expected);
    EXPECT_EQ(DifferingPixels(captured, TestTempDir() + "/area_expected.ppm"), "0");
}

TEST_F(WindowInterop, FittingAWindowToItsZoomedImage) {
    Held shown(NewSizedBitmap(50, 40, kPixelBgr));
    SetText(shown.get(), "zoom_mode", "in");
    SetNumber(shown.get(), "zoom_factor", 4);
    Held surface(NewSizedBitmap(100, 100, kPixelBgra));
    CBitmapWindow window(surface.get(), shown.get());
    ASSERT_TRUE(window.Create("fit", 30, 20, 100, 100));
    shown->FitWindow();
    PumpWindowEvents();
    CWindowBox box{};
    ASSERT_TRUE(GetWindowBox(window.Window(), &box));
    // 50 x 40 at a zoom of 4 is 200 x 160; the size comes from the shown bitmap, not from the 100
    // x 100 surface.
    EXPECT_EQ(box.width, 200);
    EXPECT_EQ(box.height, 160);
    std::string captured = Capture(window, "fit");
    std::string size;
    RunCommand("identify -format '%wx%h' '" + captured + "'", &size);
    EXPECT_EQ(size, "200x160");
    // The document area limits it.
    SetNumber(shown.get(), "zoom_factor", 40);
    shown->FitWindow();
    ASSERT_TRUE(GetWindowBox(window.Window(), &box));
    // At a zoom of 40 the image would be 2000 x 1600, larger than the server's 1280 x 1024 screen,
    // so the window ends at the right and bottom edges of the screen.
    EXPECT_EQ(box.x + box.width, 1280);
    EXPECT_EQ(box.y + box.height, 1024);
}

}  // namespace
