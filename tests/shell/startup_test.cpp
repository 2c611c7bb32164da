// The program started as a whole: the mode comes from its own file name, a document named on the
// command line opens, and a run that did not end cleanly restores the automatic backup next time.
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

std::string Program() { return std::string(VORP_BINARY_DIR) + "/vorp"; }

// Runs a copy or link of the program under the given name with its own per-user folders.
int Start(const std::string& program, const std::string& args, std::string* output) {
    std::string home = TestTempDir() + "/startup";
    fs::create_directories(home);
    std::string env = "XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" + home + "/data' ";
    return RunCommand(env + "'" + program + "' " + args + " 2>&1", output);
}

}  // namespace

TEST(Startup, EditorOpensTheDocumentNamedOnTheCommandLine) {
    std::string out;
    EXPECT_EQ(Start(Program(), std::string("'") + VORP_FIXTURES_DIR + "/documents/v20071201.project'", &out), 0);
    EXPECT_NE(out.find("Opened: Project \"Show 20071201\""), std::string::npos) << out;

    out.clear();
    EXPECT_EQ(Start(Program(), "'" + TestTempDir() + "/missing.movie'", &out), 1);
    EXPECT_NE(out.find("Cannot open file: "), std::string::npos) << out;
}

TEST(Startup, ARefusedDocumentIsNamedWithAReason) {
    const std::string whole = GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project");
    ASSERT_GT(whole.size(), 100u);
    const size_t t = whole.size() - 44;
    // Two megabytes that claim a body of two gigabytes.
    std::string claims(2 << 20, '\x5a');
    claims += whole.substr(t);
    SetWordAt(claims, claims.size() - 44 + 32, 0x7E000000u);
    SetWordAt(claims, claims.size() - 44 + 36, 2u << 20);
    // The document as a later program would write it.
    std::string later = whole;
    SetWordAt(later, t + 40, 20120301);
    const struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        // The first 100 bytes of a document: its trailer is gone.
        {"truncated.project", whole.substr(0, 100), "Corrupted file: "},
        {"claims.project", claims, "its contents take"},
        {"later.project", later, "is not supported by this version"},
    };
    for (const Case& c : cases) {
        const std::string path = TestTempDir() + "/refused/" + c.name;
        PutFile(path, c.bytes);
        std::string out;
        EXPECT_EQ(Start(Program(), "'" + path + "'", &out), 1) << c.name;
        EXPECT_NE(out.find(path), std::string::npos) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // None of them took memory for what it claimed (the largest child this test waited for).
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 300 * 1024) << "KB";
#endif
}

TEST(Startup, AStartThatChangesNoSettingWritesNone) {
    const std::string home = TestTempDir() + "/startup";
    const std::string settings = home + "/config/VORP/settings";
    fs::remove_all(home);
    // Settings of an earlier run that closed cleanly, and of one that did not.
    const std::string clean =
        "VORP settings 1\n[Software\\VORP\\R3\\Options]\n\"detect_crash\"=dword:00000000\n"
        "\"count\"=dword:00000005\nend\n";
    PutFile(settings, clean);
    struct stat first {};
    ASSERT_EQ(stat(settings.c_str(), &first), 0);
    for (int run = 0; run < 2; ++run) {
        std::string out;
        EXPECT_EQ(Start(Program(), "", &out), 0) << out;
        struct stat now {};
        ASSERT_EQ(stat(settings.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, first.st_ino) << run;
        EXPECT_EQ(now.st_mtim.tv_sec, first.st_mtim.tv_sec) << run;
        EXPECT_EQ(now.st_mtim.tv_nsec, first.st_mtim.tv_nsec) << run;
        EXPECT_EQ(GetFile(settings), clean);
    }
    // The last run did not close cleanly: this start changes that, and writes it.
    std::string crashed = clean;
    crashed.replace(crashed.find("dword:00000000"), 14, "dword:00000001");
    PutFile(settings, crashed);
    std::string out;
    EXPECT_EQ(Start(Program(), "", &out), 0) << out;
    EXPECT_EQ(GetFile(settings), clean);
}

TEST(Startup, ModeComesFromTheProgramName) {
    struct Case { const char* name; int status; } cases[] = {
        {"vorp", 0}, {"qel_debug", 0}, {"lotix.bin", 0}, {"mygame", 1}, {"saver.scr", 1},
    };
    for (const auto& c : cases) {
        std::string link = TestTempDir() + "/names/" + c.name;
        fs::create_directories(fs::path(link).parent_path());
        fs::remove(link);
        fs::create_symlink(Program(), link);
        std::string out;
        EXPECT_EQ(Start(link, "", &out), c.status) << c.name << ": " << out;
    }
}
