/*
 * Starts programs directly with posix_spawn, collects their exit codes, and wraps pipes and
 * library loading. SpawnProcess resolves the program to a file, prepares descriptors and signals,
 * and returns a process id that the caller must pass to ReapProcess, or the ended child remains a
 * zombie. OpenWithDesktop shows the whole sequence, with a wait of zero. A command line has to go
 * through SplitCommandLine first, because SpawnProcess takes separate arguments.
 */
#include "platform/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

extern char** environ;

void SplitCommandLine(const char* commandLine, std::vector<std::string>& arguments) {
    arguments.clear();
    if (!commandLine)
        return;
    const char* p = commandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            break;
        std::string argument;
        bool quoted = false;
        // Blanks end an argument only outside quotes, and a missing closing quote runs to the end
        // of the text. A bare pair of quotes still yields an empty argument.
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t count = 0;
                while (*p == '\\') {
                    count++;
                    p++;
                }
                if (*p == '"') {
                    // The quote stays unread after an even count, so the next round treats it as
                    // grouping. For example, a\\"b c" becomes the single argument a\b c, while
                    // a\"b becomes a"b.
                    argument.append(count / 2, '\\');
                    if (count % 2) {
                        argument += '"';
                        p++;
                    }
                } else {
                    argument.append(count, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {  // "" inside quotes is a literal quote
                    argument += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    p++;
                }
            } else {
                argument += *p++;
            }
        }
        arguments.push_back(argument);
    }
}

// The file a program name starts: a name with '/' as it is, otherwise the first executable file of
// that name in the folders of PATH. Empty when there is none.
static std::string FindProgram(const char* program) {
    if (strchr(program, '/'))
        return access(program, X_OK) == 0 ? std::string(program) : std::string();
    const char* path = getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry means the current folder, as in the shell.
        std::string file = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat info;
        // The regular-file test is needed because folders usually pass X_OK as well.
        if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
        if (end == std::string::npos)
            return std::string();
        start = end + 1;
    }
}

int32_t SpawnProcess(const char* program, const std::vector<std::string>& arguments, int outputFd, int* error) {
    *error = 0;
    // Looked up first, so that a missing program is known before anything starts.
    std::string file = program && *program ? FindProgram(program) : std::string();
    if (file.empty()) {
        *error = ENOENT;
        return -1;
    }
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which stay alive until posix_spawn returns. The
    // first argument is the child's argv[0], so callers include the program name themselves.
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty())
        argv.push_back(const_cast<char*>(program));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    }
    // Must come last: the actions run in the order added, and outputFd has to be open still when
    // it is duplicated onto 1 and 2.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with the default signal dispositions and an empty signal mask.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Ignored signals would otherwise stay ignored across exec, and a blocked mask would be
    // inherited too.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // The error number comes back as the result, not in errno.
    int result = posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        *error = result;
        return -1;
    }
    return pid;
}

static int32_t ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by signal 9 gives 137, the convention shells use.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int32_t ReapProcess(int32_t processId, int32_t waitMilliseconds) {
    // waitpid reads 0 and negative ids as groups of children, so it could collect a child that
    // belongs to someone else.
    if (processId <= 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(processId, &status, WNOHANG);
        if (done == processId)
            return ExitCodeOf(status);
        if (done < 0 && errno != EINTR)
            return -1;  // not our child (any more)
        // Tested after the first waitpid, so a wait of 0 still picks up a child that has already
        // ended.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Still running: a waiting thread collects it when it ends, so it never stays a zombie.
    std::thread([processId] {
        int status = 0;
        while (waitpid(processId, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return -1;
}

bool OpenWithDesktop(const char* fileOrUrl) {
    if (!fileOrUrl || !*fileOrUrl)
        return false;
    // A name that starts with '-' must not be read as an option.
    std::string target = fileOrUrl[0] == '-' ? std::string("./") + fileOrUrl : std::string(fileOrUrl);
    int error = 0;
    int32_t pid = SpawnProcess("xdg-open", {"xdg-open", target}, -1, &error);
    if (pid < 0) {
        errno = error;
        return false;
    }
    // The zero wait hands a running child to the background thread. True therefore means only that
    // xdg-open started, not that the target opened.
    ReapProcess(pid, 0);
    return true;
}

bool SysOpenPipe(int* readEnd, int* writeEnd) {
    int fds[2];
    // Setting close-on-exec within the call leaves no moment in which another thread's child could
    // inherit the ends. The copies dup2 makes in SpawnProcess do not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    *readEnd = fds[0];
    *writeEnd = fds[1];
    return true;
}

std::string SystemNameAndRelease() {
    struct utsname info;
    if (uname(&info) != 0) return "Linux";
    return std::string(info.sysname) + " " + info.release;
}

void* SysLoadLibrary(const char* name) {
    // dlopen with a null name would return the main program instead of failing.
    if (!name || !*name) return nullptr;
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}
