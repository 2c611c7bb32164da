// The mode and edition chosen from the program's file name (shell/start_mode.h).
#include "shell/start_mode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

// Checks the start-up choices without starting the program. The first test runs a table of program
// paths through ChooseStartMode and compares the mode, edition, banner times and three switches of
// the returned choice. The second builds argument arrays by hand and checks the absolute path
// CommandLineDocument makes of them. The tests share no state.
TEST(StartMode, TheProgramNameChoosesModeAndEdition) {
    struct Case {
        const char* path;
        StartMode mode;
        const char* edition;
        int32_t banner0, banner1, banner2;
        bool addons, intro, workspace;
    } cases[] = {
        {"/opt/VORP", StartMode::kEditor, "common", 0, 2000, 0, true, true, true},
        {"/opt/Vorp_Debug", StartMode::kEditor, "common", 0, 2000, 0, true, true, true},
        {"/opt/vorp.debug", StartMode::kEditor, "common", 0, 2000, 0, true, true, true},  // cut at the first "."
        {"lotix.bin", StartMode::kEditor, "Lotix", 2500, 1000, 0, false, false, false},
        {"/usr/bin/qel", StartMode::kEditor, "qel", 600, 1000, 1000, false, true, true},
        {"/games/mygame", StartMode::kPlayer, "common", 0, 0, 0, false, false, false},
        {"/x/saver.scr", StartMode::kPlayer, "common", 0, 0, 0, false, false, false},
        {"/x/vorp.scr", StartMode::kPlayer, "common", 0, 0, 0, false, false, false},  // the extension decides first
        {"/x/VORP.SCR#2", StartMode::kPlayer, "common", 0, 0, 0, false, false, false},
    };
    // The path is added to every message in the loop, since the line number of a failure is the
    // same for all rows.
    for (const Case& c : cases) {
        CStartChoice choice = ChooseStartMode(c.path);
        EXPECT_EQ(choice.mode, c.mode) << c.path;
        EXPECT_EQ(choice.edition, c.edition) << c.path;
        EXPECT_EQ(choice.bannerTimes[0], c.banner0) << c.path;
        EXPECT_EQ(choice.bannerTimes[1], c.banner1) << c.path;
        EXPECT_EQ(choice.bannerTimes[2], c.banner2) << c.path;
        EXPECT_EQ(choice.loadAddons, c.addons) << c.path;
        EXPECT_EQ(choice.showIntro, c.intro) << c.path;
        EXPECT_EQ(choice.reopenWorkspace, c.workspace) << c.path;
    }
    EXPECT_TRUE(ChooseStartMode("lotix").editionBeforeArchives);
    EXPECT_FALSE(ChooseStartMode("qel").editionBeforeArchives);
}

TEST(StartMode, TheCommandLineDocumentIsTakenWholeAgainstTheWorkingFolder) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // 1506 characters with the extension, too long for a file name on the usual Linux file
    // systems: the path has to come from the text alone, uncut and without the file existing.
    std::string longName(1500, 'n');
    longName += ".movie";
    std::string blanks = "my show.movie";
    char program[] = "vorp";
    char* one[] = {program, longName.data()};
    EXPECT_EQ(CommandLineDocument(2, one), std::string(cwd) + "/" + longName);
    char* two[] = {program, blanks.data()};
    EXPECT_EQ(CommandLineDocument(2, two), std::string(cwd) + "/my show.movie");
    // Already absolute, so the working folder is not put in front; "docs/.." is folded away.
    char absolute[] = "/docs/../docs/a.movie";
    char* three[] = {program, absolute};
    EXPECT_EQ(CommandLineDocument(2, three), "/docs/a.movie");
    // The array still holds a second entry, but a count of 1 means there is no document.
    EXPECT_EQ(CommandLineDocument(1, one), "");
}
