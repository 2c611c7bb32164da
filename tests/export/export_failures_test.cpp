// Exports that the system stops: a folder the user may not write, a file-size limit, and kills at
// random moments. Each export runs in a child copy of this test program (started with
// VORP_EXPORT_CHILD set, it runs only the export below) so that its user, limits and death are its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "export/export_dispatch.h"
#include "export_support.h"
#include "support/error_sink.h"
#include "support/test_files.h"

using namespace export_test;
namespace fs = std::filesystem;

namespace {

// Started as a child: exports a long movie of VORP_EXPORT_FRAMES frames to VORP_EXPORT_CHILD (a path),
// and prints the result and the errors.
TEST(ExportChildProcess, ExportsWhenStartedAsChild) {
    const char* path = std::getenv("VORP_EXPORT_CHILD");
    if (path == nullptr) return;
    CMovie* movie = NewLongMovie(path, std::atoi(std::getenv("VORP_EXPORT_FRAMES")));
    ErrorSink sink;
    bool ok = movie->Export();
    std::printf("RESULT %s\n", ok ? "true" : "false");
    for (const std::string& text : sink.Texts()) std::printf("ERROR %s\n", text.c_str());
    std::fflush(stdout);
    Release(movie);
}

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

std::string ChildCommand(const std::string& path, int frames) {
    return "env VORP_EXPORT_CHILD=" + ShellQuote(path) + " VORP_EXPORT_FRAMES=" + std::to_string(frames) + " " +
           ShellQuote(Self()) +
           " --gtest_filter=ExportChildProcess.ExportsWhenStartedAsChild";
}

std::string Lines(const std::string& output, const char* marker) {
    std::string out;
    size_t at = 0;
    while ((at = output.find(marker, at)) != std::string::npos) {
        size_t end = output.find('\n', at);
        out += output.substr(at, end - at) + "\n";
        at = end;
    }
    return out;
}

std::string Folder(const std::string& name) {
    std::string folder = TestTempDir() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(ExportFailures, ReadOnlyFolderAsAnotherUserIsReported) {
    if (geteuid() != 0) GTEST_SKIP() << "setpriv to nobody needs root";
    std::string folder = Folder("readonly");
    fs::permissions(TestTempDir(), fs::perms::others_exec | fs::perms::owner_all, fs::perm_options::add);
    chmod(folder.c_str(), 0555);
    std::string path = folder + "/m.swf";
    std::string output;
    RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp " +
                   ChildCommand(path, 3) + " 2>&1",
               &output);
    EXPECT_EQ(Lines(output, "RESULT ") + Lines(output, "ERROR "),
              "RESULT false\nERROR Cannot create file: " + path + " ... Permission denied\n")
        << output;
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(ExportFailures, FileSizeLimitLeavesTheOldFilesAndTheNextExportSucceeds) {
    std::string folder = Folder("limit");
    std::string swf = folder + "/m.swf", html = folder + "/m.html";
    std::string output;
    RunCommand(ChildCommand(swf, 10) + " 2>&1", &output);
    ASSERT_EQ(Lines(output, "RESULT "), "RESULT true\n") << output;
    std::string oldSwf = GetFile(swf), oldHtml = GetFile(html);
    ASSERT_FALSE(oldSwf.empty());
    // The whole 1,000-frame file, written elsewhere without a limit; the limit allows half of it (in
    // blocks of 512 or 1,024 bytes, whichever the shell counts).
    std::string full = Folder("limit-full") + "/m.swf";
    output.clear();
    RunCommand(ChildCommand(full, 1000) + " 2>&1", &output);
    ASSERT_EQ(Lines(output, "RESULT "), "RESULT true\n") << output;
    const std::string newSwf = GetFile(full);
    const size_t blocks = newSwf.size() / 2 / 1024;
    ASSERT_GE(blocks, 4u) << newSwf.size() << " bytes";
    output.clear();
    RunCommand("sh -c " +
                   ShellQuote("ulimit -f " + std::to_string(blocks) + "; trap '' XFSZ; exec " + ChildCommand(swf, 1000)) +
                   " 2>&1",
               &output);
    EXPECT_EQ(Lines(output, "RESULT ") + Lines(output, "ERROR "),
              "RESULT false\nERROR Cannot write file: " + swf + " ... File too large\n")
        << output;
    EXPECT_EQ(GetFile(swf), oldSwf);
    EXPECT_EQ(GetFile(html), oldHtml);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(folder)) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2);  // no temporary left
    output.clear();
    RunCommand(ChildCommand(swf, 1000) + " 2>&1", &output);
    EXPECT_EQ(Lines(output, "RESULT "), "RESULT true\n") << output;
    EXPECT_EQ(GetFile(swf), newSwf);
}

TEST(ExportFailures, KillsLeaveOldOrNewBytesWholeAndStaleTemporariesGo) {
    std::string folder = Folder("kills");
    std::string swf = folder + "/m.swf", html = folder + "/m.html";
    // The new bytes: a whole export of 1,000 frames (children make the same bytes every time).
    std::string output;
    auto start = std::chrono::steady_clock::now();
    RunCommand(ChildCommand(swf, 1000) + " 2>&1", &output);
    auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(Lines(output, "RESULT "), "RESULT true\n") << output;
    std::string newSwf = GetFile(swf), newHtml = GetFile(html);
    // The old bytes.
    output.clear();
    RunCommand(ChildCommand(swf, 20) + " 2>&1", &output);
    ASSERT_EQ(Lines(output, "RESULT "), "RESULT true\n") << output;
    std::string oldSwf = GetFile(swf), oldHtml = GetFile(html);
    ASSERT_NE(oldSwf, newSwf);

    std::mt19937 random(48);
    int64_t span = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    std::string command = ChildCommand(swf, 1000) + " >/dev/null 2>&1";
    for (int i = 0; i < 40; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<uint64_t>(span + 1)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string nowSwf = GetFile(swf), nowHtml = GetFile(html);
        EXPECT_TRUE(nowSwf == oldSwf || nowSwf == newSwf) << "kill " << i << ": " << nowSwf.size() << " bytes";
        EXPECT_TRUE(nowHtml == oldHtml || nowHtml == newHtml) << "kill " << i;
    }
    // Temporaries a kill left behind are removed by the next export once they are old; a young one may
    // belong to a write under way and stays.
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(folder)) temporaries += e.path().filename().string()[0] == '.' ? 1 : 0;
    std::printf("temporaries left by the kills: %d\n", temporaries);
    PutFile(folder + "/.m.swf.Ab12Cd", "stale");
    PutFile(folder + "/.m.swf.Ef34Gh", "young");
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string()[0] == '.' && e.path().filename() != ".m.swf.Ef34Gh")
            fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    output.clear();
    RunCommand(ChildCommand(swf, 1000) + " 2>&1", &output);
    EXPECT_EQ(Lines(output, "RESULT "), "RESULT true\n") << output;
    std::vector<std::string> hidden;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().filename().string());
    EXPECT_EQ(hidden, std::vector<std::string>{".m.swf.Ef34Gh"});
    EXPECT_EQ(GetFile(swf), newSwf);
}

}  // namespace
