// Starting an outside program from a benchmark: its standard output goes to a pipe's end (or to
// /dev/null), its standard error always to /dev/null, so its warnings stay out of the report.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// The started program's id, or -1 when it could not start. outFd: the descriptor its standard output
// is written to, -1 for /dev/null; closeFd: a descriptor the child must not keep (the pipe's reading end).
inline pid_t SpawnQuiet(std::vector<std::string>& arguments, int outFd, int closeFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Runs a program to its end and gives what it printed; false when it could not start, failed or
// printed nothing. cpuSeconds, when given, receives the processor time the program took.
inline bool RunCaptured(std::vector<std::string>& arguments, std::string& out, double* cpuSeconds = nullptr) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t pid = SpawnQuiet(arguments, pipeEnds[1], pipeEnds[0]);
    close(pipeEnds[1]);
    out.clear();
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (pid > 0) wait4(pid, &status, 0, &usage);
    if (cpuSeconds != nullptr)
        *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
}
