#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/clipboard.h"
#include "support/test_files.h"

extern char** environ;

bool UnderXvfb() {
    const char* flag = getenv("VORP_UNDER_XVFB");
    return flag != nullptr && flag[0] == '1';
}

bool ChildTestsPassed(const std::string& output) {
    if (output.find("[  SKIPPED ]") != std::string::npos || output.find("[  FAILED  ]") != std::string::npos)
        return false;
    const std::string passed = "[  PASSED  ] ";
    size_t at = output.rfind(passed);
    if (at == std::string::npos) return false;
    return atoi(output.c_str() + at + passed.size()) > 0;
}

// Shows the copy's output. A copy that skipped is judged by ChildTestsPassed, not by CTest: its skip
// lines are shown reworded, or CTest would take this (passing) test for a skipped one.
static void EchoChildOutput(std::string output) {
    const std::string skipped = "[  SKIPPED ]";
    for (size_t at = output.find(skipped); at != std::string::npos; at = output.find(skipped, at))
        output.replace(at, skipped.size(), "[ (copy) skipped ]");
    fputs(output.c_str(), stdout);
}

int RunSelfUnderXvfb(const std::string& filter, const std::string& serverArgs) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    int status = -1;
    std::string output;
    // Test programs running side by side look for a free display from different numbers, and a
    // display taken between the look and the start is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int first = 100 + static_cast<int>((getpid() * 7 + attempt * 131) % 800);
        std::string command = "xvfb-run -a -n " + std::to_string(first) +
                              (serverArgs.empty() ? std::string() : " -s '" + serverArgs + "'") + " env SDL_VIDEODRIVER=x11 VORP_UNDER_XVFB=1 '" + std::string(self) +
                              "' --gtest_filter='" + filter + "' 2>&1";
        status = RunCommand(command, &output);
        EchoChildOutput(output);
        if (output.find("Xvfb failed to start") == std::string::npos) break;
        output.clear();
    }
    if (status != 0) return status;
    // A copy whose tests skipped themselves (no display after all) or matched none still exits with 0.
    return ChildTestsPassed(output) ? 0 : 1;
}

int RunServingClipboard(const std::string& command, std::string* output) {
    int pipes[2];
    // Close-on-exec, so that no process the command leaves behind (xclip serving the clipboard) keeps the
    // pipe open.
    if (pipe2(pipes, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    std::string shellCommand = command;
    std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), shellCommand.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    if (spawned != 0) {
        close(pipes[0]);
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool open = true;
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        ServeClipboardRequests();
        if (open) {
            struct pollfd wait = {pipes[0], POLLIN, 0};
            if (poll(&wait, 1, 10) > 0) {
                char chunk[256];
                ssize_t got = read(pipes[0], chunk, sizeof chunk);
                if (got > 0 && output != nullptr) output->append(chunk, static_cast<size_t>(got));
                if (got <= 0) open = false;
            }
        } else {
            usleep(10000);
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        if (exited && !open) break;
    }
    close(pipes[0]);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
