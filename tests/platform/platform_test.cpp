#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/sdl_library.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardErrorAndTheDefaultAnswers) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_FALSE(HasDisplay());
    struct Case { uint32_t flags; int answer; const char* shown; } cases[] = {
        {kMbOk | kMbIconInformation, kIdOk, "Title: Some text\n"},
        {kMbYesNo, kIdYes, "Title: Some text [Yes]\n"},
        {kMbYesNo | kMbDefaultButton2, kIdNo, "Title: Some text [No]\n"},
        {kMbYesNoCancel | kMbDefaultButton3, kIdCancel, "Title: Some text [Cancel]\n"},
        {kMbOk | kMbDefaultButton2, kIdOk, "Title: Some text\n"},
    };
    for (auto c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox(nullptr, "Some text", "Title", c.flags), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown);
    }
}

TEST(MessageBox, ControlCharactersReachTheTerminalEscaped) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    testing::internal::CaptureStderr();
    ShowMessageBox(nullptr, "Unknown type 'A\x1b[2J\x07' cannot be created\nsecond\tline\x7f", "Error", kMbOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Unknown type 'A\\x1B[2J\\x07' cannot be created\nsecond\tline\\x7F\n");
}

TEST(Folders, FollowTheXdgVariables) {
    std::string saved = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", "/some/where/", 1);
    EXPECT_EQ(UserConfigFolder(), "/some/where/VORP");
    setenv("XDG_CONFIG_HOME", "relative/not/allowed", 1);
    setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(UserConfigFolder(), "/home/tester/.config/VORP");
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);

    std::string deep = TestTempDir() + "/folders/a/b/c";
    EXPECT_TRUE(MakeFolders(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(MakeFolders(deep));
    std::ofstream(TestTempDir() + "/folders/file") << "x";
    EXPECT_FALSE(MakeFolders(TestTempDir() + "/folders/file/sub"));
}

// Read-only content is beside the executable, or in ../share/vorp of an installed program.
TEST(Folders, ContentBesideTheExecutableOrInstalledUnderShare) {
    std::string root = TestTempDir() + "/install";
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/share/vorp/faces");
    EXPECT_EQ(ContentFolderFor((root + "/bin").c_str()), fs::canonical(root + "/share/vorp").string());
    fs::create_directories(root + "/bin/addons");  // content of its own beside the executable wins
    EXPECT_EQ(ContentFolderFor((root + "/bin").c_str()), root + "/bin");
    std::string lone = TestTempDir() + "/lone/bin";  // nothing beside it and no share folder
    fs::create_directories(lone);
    EXPECT_EQ(ContentFolderFor(lone.c_str()), lone);
}

TEST(ErrorOutputStart, InitErrorOutputDeletesTheLog) {
    fs::create_directories(UserDataFolder());
    std::string log = std::string(UserDataFolder()) + "/vorp.log";
    std::ofstream(log) << "old run";
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGFPE, nullptr, &before), 0);
    ErrorLogSink saved = GetErrorLogSink();
    SetErrorLogSink(StartLogFile);  // as the program registers it
    InitErrorOutput();
    EXPECT_FALSE(fs::exists(log));
    InitErrorOutput();  // no log: nothing happens
    SetErrorLogSink(saved);
    // No handler of our own for SIGFPE: one that returns makes an integer division by zero fault
    // again at once, so whatever handled it before (the default action, or a sanitizer) stays.
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGFPE, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(after.sa_flags, before.sa_flags);
}

namespace {

// True when the process maps a file whose name contains `name`.
bool ProcessMaps(const char* name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace

// SDL and the libraries it brings are mapped by the first call that needs them, not at start-up.
TEST(SdlLibrary, IsMappedOnlyOnceSomethingNeedsIt) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_EQ(ProcessMaps("libSDL2"), SdlIfLoaded() != nullptr);
    // Without a display a message box goes to standard error and needs no SDL.
    if (SdlIfLoaded() == nullptr) {
        testing::internal::CaptureStderr();
        ShowMessageBox(nullptr, "Some text", "Title", kMbOk);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(SdlIfLoaded(), nullptr);
        EXPECT_FALSE(SdlVideoRunning());
    }
    const SdlLibrary* sdl = Sdl();
    ASSERT_NE(sdl, nullptr) << SdlLoadFailure();
    EXPECT_EQ(SdlIfLoaded(), sdl);
    EXPECT_TRUE(ProcessMaps("libSDL2"));
    EXPECT_NE(sdl->WasInit, nullptr);
    EXPECT_NE(sdl->ShowMessageBox, nullptr);
}
