// Child processes of the platform layer: started with posix_spawn, never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Splits a command line into arguments by the rules of the original system: blanks and TABs
// separate arguments, double quotes group, 2n backslashes before a quote give n backslashes and a
// grouping quote, 2n+1 give n backslashes and a literal quote; other backslashes are literal.
void SplitCommandLine(const char* commandLine, std::vector<std::string>& arguments);

// Starts a program (looked up on PATH when the name has no '/') with the arguments, standard input
// from /dev/null and, when outputFd >= 0, standard output and error on that descriptor; no other
// descriptor of ours is inherited. Returns the process id, or -1 with the error number in *error.
int32_t SpawnProcess(const char* program, const std::vector<std::string>& arguments, int outputFd, int* error);

// Waits until the process has ended (reaping it) and gives its exit code, or 128 + signal number.
// When it has not ended within the wait, it is reaped in the background later and -1 is returned.
int32_t ReapProcess(int32_t processId, int32_t waitMilliseconds);

// A pipe whose two ends are not inherited by children (but for the descriptor handed to
// SpawnProcess); false when the system has none to give.
bool SysOpenPipe(int* readEnd, int* writeEnd);

// The system's name and release, e.g. "Linux 6.1.0"; "Linux" when the system does not say.
std::string SystemNameAndRelease();

// Loads a shared library without any message; null when it is missing or cannot be loaded.
void* SysLoadLibrary(const char* name);

// Opens a file or URL with the desktop's associated application (xdg-open); does not wait for it.
bool OpenWithDesktop(const char* fileOrUrl);
