// The program started as a whole: the mode comes from its own file name, the editor runs until it is
// asked to end (here by SIGTERM, which closes it in its usual order), a document named on the command
// line opens, a refused one is named with its reason, and the crash mark follows the runs.
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "object/document_types.h"
#include "orvo_core_error/orvo_core_error.h"
#include "shell/startup.h"
#include "values/value_units.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

std::string Program() { return std::string(VORP_BINARY_DIR) + "/vorp"; }

// Runs a copy or link of the program under the given name with its own per-user folders; an editor
// is sent SIGTERM after five seconds (a sanitizer build starts slowly). The program's own exit status.
int Start(const std::string& program, const std::string& args, std::string* output) {
    std::string home = TestTempDir() + "/startup";
    fs::create_directories(home);
    std::string env = "SDL_VIDEODRIVER=offscreen XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" + home + "/data' ";
    return RunCommand(env + "timeout --preserve-status -s TERM 5 '" + program + "' " + args + " 2>&1", output);
}

// The object model and the file types as the program prepares them, for loads in this process.
void InitDocumentTypes() {
    static bool done = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        PushErrorsEnabled(false);
        RegisterFileTypes();
        PopErrorsEnabled();
        return true;
    }();
    (void)done;
}

std::string SettingsFile() { return TestTempDir() + "/startup/config/VORP/settings"; }

}  // namespace

TEST(Startup, EditorRunsUntilTerminatedAndClosesCleanly) {
    // A document on the command line, and one that is missing: the editor keeps running either way.
    std::vector<std::string> documents(2);
    documents[0] = std::string(VORP_FIXTURES_DIR) + "/documents/v20071201.project";
    documents[1] = TestTempDir() + "/missing.movie";
    for (const std::string& document : documents) {
        std::string out;
        EXPECT_EQ(Start(Program(), "'" + document + "'", &out), 0) << out;
        const std::string settings = GetFile(SettingsFile());
        EXPECT_NE(settings.find("\"detect_crash\"=dword:00000000"), std::string::npos) << settings;
        EXPECT_NE(settings.find("\"workspace\"="), std::string::npos) << settings;
    }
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
    InitDocumentTypes();
    for (const Case& c : cases) {
        const std::string path = TestTempDir() + "/refused/" + c.name;
        PutFile(path, c.bytes);
        // The editor keeps running with the document refused; the report names it and says why.
        std::string out;
        EXPECT_EQ(Start(Program(), "'" + path + "'", &out), 0) << c.name << ": " << out;
        // Errors come as boxes here (no results window); messages go to standard error.
        ErrorSink sink;
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadDocument(path.c_str()), nullptr) << c.name;
        std::string shown = testing::internal::GetCapturedStderr();
        for (const ErrorSink::Box& box : sink.Boxes()) shown += box.text + "\n";
        EXPECT_NE(shown.find(path), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // None of them took memory for what it claimed (the largest child this test waited for).
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 300 * 1024) << "KB";
#endif
}

TEST(Startup, TheCrashMarkHoldsTheRunningStartAndIsClearedByAClose) {
    const std::string home = TestTempDir() + "/startup";
    fs::remove_all(home);
    PutFile(SettingsFile(), "VORP settings 1\n[Software\\VORP\\R3\\Options]\n\"count\"=dword:00000005\nend\n");
    std::string out;
    EXPECT_EQ(Start(Program(), "", &out), 0) << out;
    const std::string settings = GetFile(SettingsFile());
    // Each start counts; the close clears the mark and stores the main window's state.
    EXPECT_NE(settings.find("\"count\"=dword:00000006"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"detect_crash\"=dword:00000000"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[Software\\VORP\\R3\\Windows\\Main]"), std::string::npos) << settings;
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

// An add-on in the program's own "addons" folder is compiled and run while the editor starts: here
// one that keeps a mark in the shared-object store, which the program writes to the user's data folder
// and a reader of our document format apart from the program reads back.
TEST(Startup, AnAddonOfTheProgramsFolderRunsAtStart) {
    // The program installed in a folder of its own, with the pages beside it and the add-on.
    const std::string installed = TestTempDir() + "/installed";
    fs::remove_all(installed);
    fs::create_directories(installed + "/addons");
    std::error_code error;
    fs::create_hard_link(Program(), installed + "/vorp", error);
    if (error) fs::copy_file(Program(), installed + "/vorp");
    fs::create_directory_symlink(std::string(VORP_SOURCE_DIR) + "/faces", installed + "/faces");
    PutFile(installed + "/addons/mark.addon",
            "var store = SharedObject.getLocal(\"startup\");\nstore.data.addon = \"loaded\";\nstore.flush();\n");
    const std::string home = TestTempDir() + "/startup_addon";
    fs::remove_all(home);
    // The start-up probe ends the run once the main window has shown its status line.
    std::string out;
    ASSERT_EQ(RunCommand("SDL_VIDEODRIVER=offscreen VORP_STARTUP_PROBE=1 XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" +
                             home + "/data' timeout 60 '" + installed + "/vorp' 2>&1",
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("status line shown"), std::string::npos) << out;
    const std::string store = home + "/data/VORP/data.object";
    const std::string dump = CommandOutput(std::string(kSystemPython) + " " VORP_FIXTURES_DIR "/documents/read_document.py '" + store + "' 2>&1");
    EXPECT_NE(dump.find("addon = 'loaded'"), std::string::npos) << dump << out;
}
