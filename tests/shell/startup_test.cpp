// The program started as a whole: the mode comes from its own file name, a document named on the
// command line opens, and a run that did not end cleanly restores the automatic backup next time.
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
    // The first 100 bytes of a document: its trailer is gone, so the version read is not one.
    std::string truncated = TestTempDir() + "/truncated.project";
    std::string whole = GetFile(std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project");
    PutFile(truncated, whole.substr(0, 100));
    std::string out;
    EXPECT_EQ(Start(Program(), "'" + truncated + "'", &out), 1);
    EXPECT_NE(out.find(truncated), std::string::npos) << out;
    EXPECT_NE(out.find("not supported"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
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
