#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_box.h"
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

TEST(ErrorOutputStart, InitErrorOutputDeletesTheLog) {
    fs::create_directories(UserDataFolder());
    std::string log = std::string(UserDataFolder()) + "/vorp.log";
    std::ofstream(log) << "old run";
    InitErrorOutput();
    EXPECT_FALSE(fs::exists(log));
    InitErrorOutput();  // no log: nothing happens
    // No handler for SIGFPE: a handler that returns makes an integer division by zero fault again
    // at once, so the default action (ending the process) must stay.
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGFPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}
