// The editor as a person meets it, under an X server of the test's own (Xvfb on a free display,
// stopped by its process id): the program shows its panes at the saved 1280 x 800 place, and the
// whole window equals reviewed pictures with each menu of the menu bar open; a project named on the
// command line opens in the document area, a name typed into the Index pane is saved with Ctrl+S and
// taken back and brought again with Ctrl+Z and Ctrl+A, Ctrl+Q and SIGTERM close the editor with
// status 0 in the usual order, and a run killed after a save gets its backup back at the next start.
// xdotool types and clicks, ImageMagick's import shoots the screen and compares the pictures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (outFd >= 0) {
        dup2(outFd, 1);
        dup2(outFd, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The exit status, 128 + signal, or -1 when the process is still running after the wait.
int WaitExit(pid_t pid, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(50ms);
    }
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitExit(pid, 5000ms) < 0) {
        kill(pid, SIGKILL);
        WaitExit(pid, 5000ms);
    }
}

// An X server on a free display (it names the display through a pipe).
struct Server {
    pid_t pid = -1;
    std::string display;
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        // Without auto-repeat: on a loaded machine xdotool's release can come late enough for the
        // server to repeat the key, and a typed file name would gain letters.
        pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-r"},
                    {});
        close(fds[1]);
        char text[16] = {};
        ssize_t n = 0, got = 0;
        while (got < 15 && (n = read(fds[0], text + got, 1)) == 1 && text[got] != '\n') ++got;
        close(fds[0]);
        if (got == 0) return false;
        display = ":" + std::string(text, size_t(got));
        return true;
    }
    ~Server() { Stop(pid); }
};

// The introduction page is off in the settings of all but the first test.
constexpr const char* kNoIntro = "[Software\\VORP\\R3\\Options]\n\"show_intro\"=dword:00000000\n";

class EditorInterop : public testing::Test {
protected:
    bool showIntro = false;
    void SetUp() override {
        showIntro = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()).find("Intro") != std::string::npos;
        if (RunCommand("command -v Xvfb xdotool import >/dev/null") != 0) GTEST_SKIP() << "Xvfb, xdotool or import missing";
        ASSERT_TRUE(server.Start());
        home = TestTempDir() + "/editor";
        fs::remove_all(home);
        fs::create_directories(home + "/docs");
        // The main window at 1280 x 800, not maximised.
        PutFile(home + "/config/VORP/settings",
                "VORP settings 1\n[Software\\VORP\\R3\\Windows\\Main]\n\"left\"=dword:00000000\n"
                "\"top\"=dword:00000000\n\"right\"=dword:00000500\n\"bottom\"=dword:00000320\n"
                "\"zoomed\"=dword:00000000\n" + std::string(showIntro ? "" : kNoIntro) + "end\n");
    }
    std::vector<std::string> Env() const {
        return {"DISPLAY=" + server.display, "SDL_VIDEODRIVER=x11", "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_DATA_HOME=" + home + "/data", "HOME=" + home};
    }
    std::string X(const std::string& command) const {
        return CommandOutput("DISPLAY=" + server.display + " " + command + " 2>&1");
    }
    // Starts the program and waits for its window to show.
    pid_t StartEditor(const std::vector<std::string>& args) {
        std::vector<std::string> argv(1, VORP_BINARY_DIR "/vorp");
        argv.insert(argv.end(), args.begin(), args.end());
        int log = open((home + "/editor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        pid_t pid = Spawn(argv, Env(), log);
        close(log);
        EXPECT_FALSE(X("timeout 20 xdotool search --sync --onlyvisible --name Vorpmotion").empty());
        // The banner shows for 2 s (or until a click). Screenshots are taken until one shows it painted
        // or it has gone; on a busy machine they can all come too late, and the banner is judged only
        // when three were taken while it was still up (it was there after each).
        for (int i = 0; i < 40 && !BannerUp(); ++i) std::this_thread::sleep_for(100ms);
        const bool found = BannerUp();
        bannerSeen = false;
        int shotsWhileUp = 0;
        while (found && !bannerSeen) {
            bannerShot = Shoot("banner");
            bannerSeen = Pixel(bannerShot, 640, 512).find("42,78,140") != std::string::npos;
            if (bannerSeen || !BannerUp()) break;
            ++shotsWhileUp;
        }
        bannerInTime = bannerSeen || shotsWhileUp >= 3;
        for (int i = 0; i < 80 && BannerUp(); ++i) std::this_thread::sleep_for(250ms);
        // The pointer over the window gives it the keys.
        X("xdotool mousemove 640 400");
        return pid;
    }
    // Whether the banner is up: it is the one window without a title beside the screen's root window
    // while the program starts.
    bool BannerUp() const {
        std::istringstream ids(X("xdotool search --onlyvisible --name '^$'"));
        int count = 0;
        for (std::string id; ids >> id;) ++count;
        return count >= 2;
    }
    // The colour of a pixel of a fresh screenshot, as ImageMagick names it ("srgb(128,128,128)").
    std::string Pixel(const std::string& shot, int x, int y) const {
        return CommandOutput("convert " + ShellQuote(shot) + " -format '%[pixel:p{" + std::to_string(x) + "," +
                             std::to_string(y) + "}]' info: 2>&1");
    }
    static bool IsWhite(const std::string& pixel) { return pixel.find("255,255,255") != std::string::npos || pixel == "white"; }
    // Clicks at (x, y), presses Ctrl+S and waits until the file's time (in whole seconds) moved on;
    // false when it did not.
    bool SaveWithCtrlS(const std::string& path, int x, int y) const {
        struct stat before {};
        if (stat(path.c_str(), &before) != 0) return false;
        // (A second later, so that the save shows in a file time of whole seconds too.)
        std::this_thread::sleep_for(1100ms);
        X("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1 key ctrl+s");
        struct stat after {};
        for (int i = 0; i < 120 && stat(path.c_str(), &after) == 0 && after.st_mtime == before.st_mtime; ++i)
            std::this_thread::sleep_for(250ms);
        return after.st_mtime > before.st_mtime;
    }
    // How many pixels of a row of a screenshot (x from x0 up to x1) are black, in one reading.
    int BlackInRow(const std::string& shot, int x0, int x1, int y) const {
        const std::string text = CommandOutput("convert " + ShellQuote(shot) + " -crop " + std::to_string(x1 - x0) + "x1+" +
                                               std::to_string(x0) + "+" + std::to_string(y) + " +repage txt:- 2>&1");
        int black = 0;
        for (size_t at = text.find("\n"); at != std::string::npos; at = text.find("\n", at + 1)) {
            const size_t end = text.find('\n', at + 1);
            const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            black += line.find("#000000") != std::string::npos;
        }
        return black;
    }
    std::string Shoot(const std::string& name) const {
        const std::string path = home + "/" + name + ".png";
        X("import -window root -crop 1280x800+0+0 " + ShellQuote(path));
        return path;
    }
    // Waits until the window (an X window id) has the keyboard: the editor gives it to a window when it
    // handles a press there, which on a loaded machine can come after xdotool's next keys.
    bool WaitForKeyboard(long window) const {
        for (int i = 0; i < 40; ++i) {
            if (std::atol(X("xdotool getwindowfocus").c_str()) == window) return true;
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    // Opens the File menu: true once the screen is white at (x, y), which the menu covers.
    bool OpenFileMenu(int x, int y) const {
        // On a loaded machine the press can go unanswered for a while: a second press follows after
        // a few seconds without the menu (one that closes a late menu is followed by a third).
        for (int attempt = 0; attempt < 3; ++attempt) {
            X("xdotool mousemove 12 10 click 1");
            for (const auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
                std::this_thread::sleep_for(250ms);
                if (IsWhite(Pixel(Shoot("menu"), x, y))) return true;
            }
        }
        return false;
    }
    // Opens the File menu and clicks the item at that height.
    // (The menu is white beside its items, over the panel's grey.)
    bool ChooseFileMenuItem(int y) const {
        if (!OpenFileMenu(150, y)) return false;
        X("xdotool mousemove 30 " + std::to_string(y) + " click 1");
        return true;
    }
    // Waits until the file exists and its size has stayed the same for half a second.
    static bool WaitForFile(const std::string& path) {
        std::error_code e;
        uintmax_t last = 0;
        // Up to a minute: under the sanitizers, with every other test running beside it, an export
        // has taken longer than 20 s.
        for (int i = 0, same = 0; i < 240; ++i) {
            std::this_thread::sleep_for(250ms);
            const uintmax_t size = fs::file_size(path, e);
            same = !e && size > 0 && size == last ? same + 1 : 0;
            last = e ? 0 : size;
            if (same >= 2) return true;
        }
        return false;
    }
    // Empties the name box of the file dialog (which has the keyboard) and types the name into it;
    // true once the box reads back exactly that name. Keys can get lost on a loaded machine (a press
    // that comes before the editor has put the caret into the box, a release that comes late), so the
    // box is read back through the clipboard (its text selected and copied with the keys, xclip
    // asking the editor for it) and typed again when it differs.
    bool TypeIntoNameBox(const std::string& name, int left, int top) const {
        for (int attempt = 0; attempt < 4; ++attempt) {
            X("xdotool mousemove " + std::to_string(left + 90) + " " + std::to_string(top + 31) + " click 1");
            X("xdotool key --delay 20 End shift+Home BackSpace");
            X("xdotool type --delay 20 " + ShellQuote(name));
            std::string read;
            for (int i = 0; i < 12; ++i) {
                X("xdotool key --delay 20 End shift+Home ctrl+c End");
                read = X("timeout 5 xclip -o -selection clipboard");
                if (read == name) return true;
                std::this_thread::sleep_for(250ms);
            }
            std::printf("the name box read back \"%s\", not \"%s\"; typing it again\n", read.c_str(), name.c_str());
        }
        return false;
    }
    // Waits for the file dialog and its keyboard, types the name into its box and presses OK; true
    // when the dialog came and went.
    bool FillFileDialog(const std::string& name) const {
        const std::string where =
            X("timeout 20 xdotool search --sync --onlyvisible --name file_dialog getwindowgeometry --shell | head -3");
        long id = 0;
        int left = -1, top = -1;
        if (sscanf(where.c_str(), "WINDOW=%ld X=%d Y=%d", &id, &left, &top) != 3) return false;
        if (!WaitForKeyboard(id)) return false;
        // The read-back goes through the clipboard, which a loaded machine can miss as well: OK is
        // pressed all the same, and the file the editor writes (or not) tells.
        if (!TypeIntoNameBox(name, left, top)) std::printf("pressing OK without a read-back\n");
        return PressOk(left, top);
    }
    // Clicks the dialog's OK button; true when the dialog has gone. A click that has not closed the
    // dialog after 15 s is given once more.
    bool PressOk(int left, int top) const {
        for (int click = 0; click < 2; ++click) {
            X("xdotool mousemove " + std::to_string(left + 22) + " " + std::to_string(top + 62) + " click 1");
            for (int i = 0; i < 60; ++i) {
                std::this_thread::sleep_for(250ms);
                if (X("xdotool search --onlyvisible --name file_dialog").empty()) return true;
            }
        }
        return false;
    }
    // Waits until the screenshot's pixel at (x, y) is white (a document's page in the document area).
    bool WaitForWhite(const std::string& name, int x, int y) const {
        for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
            if (IsWhite(Pixel(Shoot(name), x, y))) return true;
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }
    // Quits with Ctrl+Q; when the editor asks whether to save a changed document, answers No. The
    // exit status (see WaitExit).
    int QuitAnsweringNo(pid_t editor) const {
        X("xdotool key ctrl+q");
        // The query is answered again when it is still up 3 s after a click (the click can come before
        // the page handles clicks); Ctrl+Q is sent again when 10 s passed without an end or a query
        // (a key can get lost).
        auto last = std::chrono::steady_clock::now();
        bool clicked = false;
        for (int i = 0; i < 240; ++i) {
            const int status = WaitExit(editor, 250ms);
            if (status >= 0) return status;
            const auto now = std::chrono::steady_clock::now();
            const std::string query = X("xdotool search --onlyvisible --name popup_query_save getwindowgeometry --shell | head -3");
            int left = -1, top = -1;
            if (sscanf(query.c_str(), "WINDOW=%*d X=%d Y=%d", &left, &top) == 2) {
                if (clicked && now - last < 3s) continue;
                X("xdotool mousemove " + std::to_string(left + 50) + " " + std::to_string(top + 43) + " click 1");
                clicked = true;
                last = now;
            } else if (!clicked && now - last > 10s) {
                X("xdotool key ctrl+q");
                last = now;
            }
        }
        return WaitExit(editor, 1000ms);
    }
    // How many pixels of two pictures differ by more than a quarter of the colour range (font hinting
    // may shade the edges of glyphs a little differently); -1 when they cannot be compared.
    static long DifferingPixels(const std::string& a, const std::string& b) {
        const std::string out = CommandOutput("compare -metric AE -fuzz 25% " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
        char* end = nullptr;
        const double count = strtod(out.c_str(), &end);
        return end == out.c_str() ? -1 : long(count);
    }
    // Shoots the screen until it equals the reviewed reference tests/fixtures/shell/screens/<name>.png
    // (at most kScreenTolerance pixels differ), for up to the wait. With VORP_WRITE_SCREENS=1 the reference is written instead, once the screen has
    // stayed the same for three shots in a row and differs from the reference unlike (the screen
    // before the step that changes it); it is checked by eye before it is committed.
    static constexpr long kScreenTolerance = 40;
    bool ScreenMatches(const std::string& name, std::string* why, const std::string& unlike = "",
                       std::chrono::seconds wait = 60s) const {
        const std::string folder = std::string(VORP_FIXTURES_DIR) + "/shell/screens/";
        const std::string reference = folder + name + ".png";
        const char* write = getenv("VORP_WRITE_SCREENS");
        const bool writing = write != nullptr && *write == '1';
        std::string shot = Shoot(name);
        long differing = -1;
        int same = 0;
        for (const auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
            if (writing) {
                std::this_thread::sleep_for(500ms);
                const std::string next = Shoot(name + "_next");
                const bool changed = !unlike.empty() && DifferingPixels(folder + unlike + ".png", next) == 0;
                same = !changed && DifferingPixels(shot, next) == 0 ? same + 1 : 0;
                fs::copy_file(next, shot, fs::copy_options::overwrite_existing);
                if (same < 2) continue;
                fs::create_directories(folder);
                fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
                return true;
            }
            differing = DifferingPixels(reference, shot);
            if (differing >= 0 && differing <= kScreenTolerance) return true;
            std::this_thread::sleep_for(250ms);
            shot = Shoot(name);
        }
        // The last shot stays in the build tree for a look.
        const std::string kept = std::string(VORP_BINARY_DIR) + "/Testing/screens/" + name + ".png";
        std::error_code error;
        fs::create_directories(fs::path(kept).parent_path(), error);
        fs::copy_file(shot, kept, fs::copy_options::overwrite_existing, error);
        *why = name + ": " + std::to_string(differing) + " pixels differ from " + reference + " in " + kept;
        return false;
    }
    // The document as a reader of our format apart from the program prints it.
    static std::string Dump(const std::string& path) {
        return CommandOutput(std::string(kSystemPython) + " " VORP_FIXTURES_DIR "/documents/read_document.py " + ShellQuote(path) + " 2>&1");
    }
    // Presses the keys, then Ctrl+S, and waits until the saved document, as Dump prints it, passes the
    // check; Ctrl+S is pressed once more when 10 s passed without it (a key can get lost on a loaded
    // machine).
    template <class Check>
    bool SavedWith(const std::string& keys, const std::string& path, Check check) const {
        X("xdotool key --delay 40 " + keys);
        for (int attempt = 0; attempt < 3; ++attempt) {
            X("xdotool key ctrl+s");
            for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
                if (check(Dump(path))) return true;
                std::this_thread::sleep_for(250ms);
            }
        }
        return false;
    }
    // ... until the saved document starts with the line.
    bool SavedAs(const std::string& keys, const std::string& path, const std::string& first) const {
        return SavedWith(keys, path, [&](const std::string& dump) { return dump.rfind(first + "\n", 0) == 0; });
    }
    // Starts the editor with a copy of the fixture project named on the command line, waits (up to a
    // minute) until the row of the screen from x0 up to x1 at y holds at least the black pixels
    // wanted (what a pane shows of the project once its window is in front), then clicks at (x, y)
    // and waits until the editor has the keyboard. The editor, or -1 when a step failed.
    pid_t StartWithProjectAndClick(const std::string& project, int x0, int x1, int y, int wanted, int x) {
        PutFile(project, GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project"));
        pid_t editor = StartEditor({project});
        bool shown = false;
        for (const auto end = std::chrono::steady_clock::now() + 60s; !shown && std::chrono::steady_clock::now() < end;) {
            shown = BlackInRow(Shoot("pane"), x0, x1, y) >= wanted;
            if (!shown) std::this_thread::sleep_for(250ms);
        }
        const long window = std::atol(X("xdotool search --onlyvisible --name Vorpmotion | head -1").c_str());
        X("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        if (shown && WaitForKeyboard(window)) return editor;
        Stop(editor);
        return -1;
    }
    // How often the text occurs in the other.
    static int Occurrences(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    std::string Settings() const { return GetFile(home + "/config/VORP/settings"); }
    // What the editor wrote to its output and to its log, for a failure's message.
    std::string Logs() const { return GetFile(home + "/editor.log") + GetFile(home + "/data/VORP/vorp.log"); }

    Server server;
    std::string home;
    std::string bannerShot;
    bool bannerInTime = false;
    bool bannerSeen = false;
};

bool IsGrey(const std::string& pixel, int level) {
    const std::string v = std::to_string(level);
    return pixel.find("(" + v + "," + v + "," + v + ")") != std::string::npos || (level == 128 && pixel == "grey50") ||
           (level == 240 && pixel == "grey94");
}

}  // namespace

TEST_F(EditorInterop, ShowsThePanesAndTheIntroOpensMenusAndQuitsWithCtrlQ) {
    pid_t editor = StartEditor({});
    // The introduction page comes once the banner has gone; its Start button closes it.
    const std::string intro =
        X("timeout 10 xdotool search --sync --onlyvisible --name main_intro.html getwindowgeometry --shell | head -3");
    int left = -1, top = -1;
    ASSERT_EQ(sscanf(intro.c_str(), "WINDOW=%*d X=%d Y=%d", &left, &top), 2) << intro;
    EXPECT_FALSE(BannerUp());
    X("xdotool mousemove " + std::to_string(left + 33) + " " + std::to_string(top + 101) + " click 1");
    for (int i = 0; i < 40 && !X("xdotool search --onlyvisible --name main_intro.html").empty(); ++i)
        std::this_thread::sleep_for(250ms);
    EXPECT_EQ(X("xdotool search --onlyvisible --name main_intro.html"), "");
    X("xdotool mousemove 640 400");
    // The banner was up in the middle of the screen in front of the main window, and has gone.
    if (bannerInTime)
        EXPECT_TRUE(bannerSeen) << Pixel(bannerShot, 640, 512);
    else
        std::printf("the banner screenshot came too late to judge the banner\n");
    // The panes as in their reviewed picture: menu bar, tool bar, corner, panel, document area,
    // index and status bar.
    std::string why;
    EXPECT_TRUE(ScreenMatches("panes", &why)) << why;
    // The File menu opens under its button, white over the panel.
    EXPECT_TRUE(OpenFileMenu(60, 60)) << Pixel(home + "/menu.png", 60, 60);
    X("xdotool mousemove 640 400 click 1");
    for (int i = 0; i < 40 && !IsGrey(Pixel(Shoot("menu_closed"), 60, 60), 240); ++i) std::this_thread::sleep_for(250ms);
    EXPECT_TRUE(IsGrey(Pixel(home + "/menu_closed.png", 60, 60), 240));
    X("xdotool key ctrl+q");
    EXPECT_EQ(WaitExit(editor, 30000ms), 0) << GetFile(home + "/editor.log");
    const std::string settings = Settings();
    EXPECT_NE(settings.find("\"detect_crash\"=dword:00000000"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"workspace\"="), std::string::npos) << settings;
}

TEST_F(EditorInterop, OpensACommandLineProjectSavesWithCtrlSAndReopensTheWorkspace) {
    const std::string project = home + "/docs/show.project";
    PutFile(project, GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project"));
    pid_t editor = StartEditor({project});
    // Its properties window stands at the right edge of the document area (white), not the area's grey.
    const std::string shot = Shoot("project");
    EXPECT_TRUE(IsWhite(Pixel(shot, 800, 500))) << Pixel(shot, 800, 500);
    EXPECT_TRUE(SaveWithCtrlS(project, 800, 500));
    EXPECT_TRUE(WaitForFile(project));
    // The saved file is a document again, read back by a reader of our own format apart from the
    // program: the project with its name and its two elements.
    const std::string dump = CommandOutput("python3 " VORP_FIXTURES_DIR "/documents/read_document.py " + ShellQuote(project) + " 2>&1");
    EXPECT_EQ(dump.rfind("Project 'Show 20071201'\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("'After'"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Traceback"), std::string::npos) << dump;
    // SIGTERM closes in the same order; the backup the save wrote is left alone by the close.
    const std::string backup = home + "/data/VORP/backup.object";
    struct stat saved {};
    const bool hasBackup = stat(backup.c_str(), &saved) == 0;
    kill(editor, SIGTERM);
    EXPECT_EQ(WaitExit(editor, 30000ms), 0) << GetFile(home + "/editor.log");
    EXPECT_NE(Settings().find("\"detect_crash\"=dword:00000000"), std::string::npos) << Settings();
    if (hasBackup) {
        struct stat closed {};
        ASSERT_EQ(stat(backup.c_str(), &closed), 0);
        EXPECT_EQ(closed.st_mtim.tv_sec, saved.st_mtim.tv_sec);
        EXPECT_EQ(closed.st_mtim.tv_nsec, saved.st_mtim.tv_nsec);
    }
    // The next start reopens the workspace: the project is back in the document area.
    editor = StartEditor({});
    const std::string again = Shoot("reopened");
    EXPECT_TRUE(IsWhite(Pixel(again, 800, 500))) << Pixel(again, 800, 500);
    X("xdotool key ctrl+q");
    EXPECT_EQ(WaitExit(editor, 30000ms), 0);
}

// With window positions kept (Options\window_positions 1), a properties window dragged by its caption
// leaves its place in the project's "window_rect": the saved file holds it, and the next start
// opens the project's window there again.
TEST_F(EditorInterop, AProjectsWindowKeepsItsDraggedPlaceThroughASaveAndTheNextStart) {
    const std::string settings = home + "/config/VORP/settings";
    std::string text = GetFile(settings);
    text.insert(text.find("\"show_intro\""), "\"window_positions\"=dword:00000001\n");
    PutFile(settings, text);
    const std::string project = home + "/docs/placed.project";
    PutFile(project, GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project"));
    pid_t editor = StartEditor({project});
    // The window stands at the right edge of the document area: its caption crosses x = 800, and the
    // area left of it is grey at (450, 300).
    const std::string before = Shoot("placed_before");
    int caption = -1;
    for (int y = 30; y < 90 && caption < 0; ++y)
        if (Pixel(before, 800, y).find("40,80,150") != std::string::npos) caption = y + 4;
    ASSERT_GT(caption, 0) << GetFile(home + "/editor.log");
    ASSERT_FALSE(IsWhite(Pixel(before, 450, 300))) << Pixel(before, 450, 300);
    ASSERT_TRUE(IsWhite(Pixel(before, 1000, 300))) << Pixel(before, 1000, 300);
    // Dragged 300 pixels to the left by its caption, then saved.
    X("xdotool mousemove 800 " + std::to_string(caption) + " mousedown 1 sleep 0.3 mousemove 650 " + std::to_string(caption) +
      " sleep 0.3 mousemove 500 " + std::to_string(caption) + " sleep 0.3 mouseup 1");
    EXPECT_TRUE(WaitForWhite("placed_dragged", 450, 300)) << GetFile(home + "/editor.log");
    EXPECT_TRUE(SaveWithCtrlS(project, 600, 500));
    EXPECT_TRUE(WaitForFile(project));
    const std::string dump = CommandOutput("python3 " VORP_FIXTURES_DIR "/documents/read_document.py " + ShellQuote(project) + " 2>&1");
    EXPECT_NE(dump.find("window_rect"), std::string::npos) << dump;
    X("xdotool key ctrl+q");
    EXPECT_EQ(WaitExit(editor, 30000ms), 0) << GetFile(home + "/editor.log");
    // The next start reopens the project from its file: its window is back where it was dragged.
    editor = StartEditor({});
    EXPECT_TRUE(WaitForWhite("placed_again", 450, 300)) << GetFile(home + "/editor.log");
    const std::string again = Shoot("placed_again");
    EXPECT_FALSE(IsWhite(Pixel(again, 1000, 300))) << Pixel(again, 1000, 300);
    X("xdotool key ctrl+q");
    EXPECT_EQ(WaitExit(editor, 30000ms), 0);
}

TEST_F(EditorInterop, ARunKilledAfterASaveGetsItsBackupBackNextTime) {
    const std::string project = home + "/docs/show.project";
    PutFile(project, GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project"));
    pid_t editor = StartEditor({project});
    X("xdotool mousemove 800 500 click 1 key ctrl+s");
    ASSERT_TRUE(WaitForFile(home + "/data/VORP/backup.object"));
    kill(editor, SIGKILL);
    EXPECT_EQ(WaitExit(editor, 5000ms), 128 + SIGKILL);
    EXPECT_EQ(Settings().find("\"detect_crash\"=dword:00000000"), std::string::npos) << Settings();
    // The next start restores the backup instead of reopening a workspace (there is none stored).
    editor = StartEditor({});
    const std::string shot = Shoot("restored");
    EXPECT_TRUE(IsWhite(Pixel(shot, 800, 500))) << Pixel(shot, 800, 500);
    X("xdotool key ctrl+q");
    EXPECT_EQ(WaitExit(editor, 30000ms), 0);
}

TEST_F(EditorInterop, OpensAProjectThroughTheFileDialogTypedByName) {
    const std::string project = home + "/docs/typed.project";
    PutFile(project, GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project"));
    pid_t editor = StartEditor({});
    // The tools pane's Open button brings up the file dialog.
    X("xdotool mousemove 223 31 click 1");
    const std::string where =
        X("timeout 10 xdotool search --sync --onlyvisible --name file_dialog getwindowgeometry --shell | head -3");
    long id = 0;
    int left = -1, top = -1;
    ASSERT_EQ(sscanf(where.c_str(), "WINDOW=%ld X=%d Y=%d", &id, &left, &top), 3) << where;
    // A click in the name box, then the typed name shows in it, grey box and dark text.
    ASSERT_TRUE(WaitForKeyboard(id));
    ASSERT_TRUE(TypeIntoNameBox(project, left, top));
    EXPECT_GT(BlackInRow(Shoot("typed"), left + 14, left + 200, top + 31), 6);
    // OK answers the typed name: the project opens in the document area.
    ASSERT_TRUE(PressOk(left, top));
    EXPECT_TRUE(WaitForWhite("opened", 800, 500)) << Pixel(home + "/opened.png", 800, 500) << GetFile(home + "/editor.log");
    // File > Save As... writes the project under the typed name; read_document.py reads it back.
    const std::string saved = home + "/docs/saved.project";
    ASSERT_TRUE(ChooseFileMenuItem(66)) << Logs();
    ASSERT_TRUE(FillFileDialog(saved)) << Logs();
    EXPECT_TRUE(WaitForFile(saved));
    const std::string dump = CommandOutput("python3 " VORP_FIXTURES_DIR "/documents/read_document.py " + ShellQuote(saved) + " 2>&1");
    EXPECT_EQ(dump.rfind("Project 'Show 20071201'\n", 0), 0u) << dump;
    EXPECT_EQ(dump.find("Traceback"), std::string::npos) << dump;
    // File > Export... to a SWF movie, whose tags yaswfp reads.
    const std::string movie = home + "/docs/show.swf";
    ASSERT_TRUE(ChooseFileMenuItem(78)) << Logs();
    ASSERT_TRUE(FillFileDialog(movie)) << Logs();
    EXPECT_TRUE(WaitForFile(movie));
    const std::string tags = CommandOutput("/usr/bin/swfparser -t " + ShellQuote(movie) + " 2>&1");
    EXPECT_NE(tags.find("Header(Signature="), std::string::npos) << tags;
    EXPECT_NE(tags.find("SetBackgroundColor"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Traceback"), std::string::npos) << tags;
    // The closed dialog gave the keys back to the main window: Ctrl+Q quits without a click first
    // (after the export's query to save, answered No).
    EXPECT_EQ(QuitAnsweringNo(editor), 0) << GetFile(home + "/editor.log") << GetFile(home + "/data/VORP/vorp.log");
}

TEST_F(EditorInterop, OpensABitmapThroughFileOpenSavesItAsAndExportsIt) {
    // A 40 x 30 picture, red with a green block, made by ImageMagick.
    const std::string picture = home + "/docs/red.png";
    ASSERT_EQ(RunCommand("convert -size 40x30 'xc:rgb(200,30,30)' -fill 'rgb(20,180,40)' -draw 'rectangle 10,5 29,19' " +
                         ShellQuote(picture)),
              0);
    pid_t editor = StartEditor({});
    // File > Open... with the picture's name typed into the dialog.
    ASSERT_TRUE(ChooseFileMenuItem(42)) << Logs();
    ASSERT_TRUE(FillFileDialog(picture)) << Logs();
    // The bitmap window shows the picture zoomed in eight times: red around a green block.
    std::string shot = Shoot("bitmap");
    for (int i = 0; i < 40 && Pixel(shot, 344, 162).find("20,180,40") == std::string::npos; ++i) {
        std::this_thread::sleep_for(250ms);
        shot = Shoot("bitmap");
    }
    EXPECT_NE(Pixel(shot, 344, 162).find("20,180,40"), std::string::npos) << Pixel(shot, 344, 162);
    EXPECT_NE(Pixel(shot, 200, 280).find("200,30,30"), std::string::npos) << Pixel(shot, 200, 280);
    // File > Save As... proposes the document's own name; a new name replaces it, and the document
    // is written there in our format.
    const std::string copy = home + "/docs/copy.bitmap";
    ASSERT_TRUE(ChooseFileMenuItem(66)) << Logs();
    ASSERT_TRUE(FillFileDialog(copy)) << Logs();
    EXPECT_TRUE(WaitForFile(copy));
    const std::string dump = CommandOutput("python3 " VORP_FIXTURES_DIR "/documents/read_document.py " + ShellQuote(copy) + " 2>&1");
    EXPECT_EQ(dump.rfind("Bitmap 'red'\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("zoom_factor = 8"), std::string::npos) << dump;
    // File > Export... to a PNG file: a picture file with the same pixels as the picture.
    const std::string exported = home + "/docs/out.png";
    ASSERT_TRUE(ChooseFileMenuItem(78)) << Logs();
    ASSERT_TRUE(FillFileDialog(exported)) << Logs();
    EXPECT_TRUE(WaitForFile(exported));
    EXPECT_EQ(RunCommand("pngcheck -q " + ShellQuote(exported) + " >/dev/null"), 0);
    EXPECT_EQ(CommandOutput("compare -metric AE " + ShellQuote(picture) + " " + ShellQuote(exported) + " null: 2>&1"), "0");
    // The closed dialog left the keys with the main window. The export changed the document's export
    // name, so quitting asks first; No closes without saving.
    EXPECT_EQ(QuitAnsweringNo(editor), 0) << GetFile(home + "/editor.log") << GetFile(home + "/data/VORP/vorp.log");
}

// The whole window equals its reviewed pictures: the panes after the banner, and each menu of the menu
// bar opened under its button (a click in the document area closes it again).
TEST_F(EditorInterop, TheWindowAndEachMenuEqualTheirReferences) {
    pid_t editor = StartEditor({});
    std::string why;
    EXPECT_TRUE(ScreenMatches("panes", &why)) << why;
    const struct Menu {
        const char* name;
        int x;
    } menus[] = {{"file", 15}, {"edit", 43}, {"view", 73}, {"window", 113}, {"help", 153}};
    for (const Menu& menu : menus) {
        X("xdotool mousemove " + std::to_string(menu.x) + " 11 click 1");
        EXPECT_TRUE(ScreenMatches(std::string("menu_") + menu.name, &why, "panes")) << why << Logs();
        X("xdotool mousemove 640 400 click 1");
        EXPECT_TRUE(ScreenMatches("panes", &why, std::string("menu_") + menu.name)) << menu.name << ": " << why;
    }
    X("xdotool key ctrl+q");
    EXPECT_EQ(WaitExit(editor, 30000ms), 0) << Logs();
}

// The Index pane shows the name of the front window's object: a name typed there is the project's,
// Ctrl+S in the box saves it, Ctrl+Z takes the typing back and Ctrl+A brings it again, each saved
// and read back by a reader of our format apart from the program.
TEST_F(EditorInterop, ANameEditedInTheIndexIsSavedUndoneAndRedoneWithTheKeys) {
    // The name box shows in the Index pane (its top edge a black line) once the project's window is
    // in front; a click at the end of the box gives it the keys.
    const std::string project = home + "/docs/named.project";
    pid_t editor = StartWithProjectAndClick(project, 1090, 1260, 83, 170, 1180);
    ASSERT_GT(editor, 0) << Logs();
    EXPECT_TRUE(SavedAs("End X", project, "Project 'Show 20071201X'")) << Dump(project) << Logs();
    EXPECT_TRUE(SavedAs("ctrl+z", project, "Project 'Show 20071201'")) << Dump(project) << Logs();
    EXPECT_TRUE(SavedAs("ctrl+a", project, "Project 'Show 20071201X'")) << Dump(project) << Logs();
    EXPECT_EQ(QuitAnsweringNo(editor), 0) << Logs();
}

// The Panel pane lists the elements of the project in front: one chosen there is copied and pasted
// with Ctrl+C and Ctrl+V, the copy is deleted with Delete and brought back with Ctrl+Z, each saved
// with Ctrl+S and read back by a reader of our format apart from the program.
TEST_F(EditorInterop, AnElementChosenInThePanelIsCopiedPastedAndDeletedWithTheKeys) {
    // The project's one element, the array "After", is listed in the panel (dark letters); a click
    // chooses it.
    const std::string project = home + "/docs/elements.project";
    pid_t editor = StartWithProjectAndClick(project, 4, 60, 64, 1, 15);
    ASSERT_GT(editor, 0) << Logs();
    const std::string after = "Array 'After'";
    auto elements = [&](int n) { return [&, n](const std::string& dump) { return Occurrences(dump, after) == n; }; };
    EXPECT_TRUE(SavedWith("ctrl+c ctrl+v", project, elements(2))) << Dump(project) << Logs();
    EXPECT_TRUE(SavedWith("Delete", project, elements(1))) << Dump(project) << Logs();
    EXPECT_TRUE(SavedWith("ctrl+z", project, elements(2))) << Dump(project) << Logs();
    EXPECT_EQ(QuitAnsweringNo(editor), 0) << Logs();
}
