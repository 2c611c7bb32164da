// Outside programs (the compilers the exporters run) as child processes whose standard output and
// error go through one pipe into the results window; and the small system functions around them.
#pragma once

#include <cstdint>

class CString;

constexpr int kChildOutputSize = 1024;

// Running a compiler: construct, OpenPipe, Execute, CopyOutput, then Close (or destroy).
struct CChildProcess {
    int32_t readEnd;     // our end of the output pipe, -1 when closed
    int32_t writeEnd;    // the child's end (its standard output and error), -1 when closed
    int32_t processId;   // 0 while no child runs or after it was reaped
    int32_t exitCode;    // the child's exit code once reaped, -1 before
    bool redirectOutput; // the child's standard output and error go to writeEnd
    char output[kChildOutputSize];  // the last chunk read, zero-terminated

    CChildProcess();
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Creates the pipe; reports "Cannot open pipe" and returns false on failure.
    bool OpenPipe();
    // Starts the application with the command line (split into arguments, never given to a shell; its
    // first argument is the program's own name). Reports "Cannot execute " and the name on failure.
    // In both cases our copy of the pipe's write end is closed, so reading ends when the child ends.
    bool Execute(const char* application, const char* commandLine);
    // Reads at most 1023 bytes into output; true when at least one byte came.
    bool ReadChunk();
    // Shows the results window (through the error output's host), brings it to the front and appends
    // the child's output to it chunk by chunk until the pipe ends; false when there is no results window.
    bool CopyOutput();
    // Closes the pipe and reaps the child.
    void Close();
};

// The operating system's name for the Capabilities object, e.g. "Linux 6.1.0".
const char* WindowsVersionName();
// The names of the original system's versions by platform id (0 Win32s, 1 Windows 95 family, 2 NT)
// and version numbers.
const char* WindowsVersionNameOf(int32_t platformId, int32_t major, int32_t minor);

// Opens a file or URL with its associated application.
void OpenWithShell(const char* file);
// Reports the system's text for an error number.
void ReportSystemError(int32_t code);
// Appends the system's text for the last error (errno) to the string, or "Error number " and the code.
void AppendLastErrorText(CString& string);
// Loads a shared library without any message when it is missing; null on failure.
void* LoadLibraryQuiet(const char* name);

const char* ProductName();
const char* ProductShortName();
const char* ProductVersionText();

// True when the French help files are installed with the program.
bool IsInternationalVersion();
