/*
 * Runs an outside program with its output caught in a pipe, and answers small questions about the
 * system and the program itself. OpenPipe sets up the two ends, Execute hands the write end to the
 * child and drops ours, CopyOutput drains the read end through ReadChunk into the results window,
 * and Close shuts the pipe and collects the exit code. The fields carry the state between these
 * steps, so OpenPipe must come before Execute for the output to be caught.
 */
#include "core/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text_string.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"

#ifndef VORP_VERSION_TEXT
#define VORP_VERSION_TEXT "1.0.0.0"
#endif

namespace {

// How long Close waits for a child that has closed its output before leaving it to a background reaper.
constexpr int32_t kReapWaitMilliseconds = 5000;

// Setting the end to -1 lets it be closed again without touching a descriptor number the system
// may have given out anew.
void CloseFd(int32_t& fd) {
    if (fd >= 0) {
        SysClose(fd);
        fd = -1;
    }
}

}  // namespace

CChildProcess::CChildProcess() : readEnd(-1), writeEnd(-1), processId(0), exitCode(-1), redirectOutput(false) {
    output[0] = 0;
}

CChildProcess::~CChildProcess() {
    Close();
}

bool CChildProcess::OpenPipe() {
    int newRead = -1;
    int newWrite = -1;
    if (!SysOpenPipe(&newRead, &newWrite))
        return ReportError("Cannot open pipe");
    // The old pair is closed only once the new one exists, so a failed call leaves the object as
    // it was.
    CloseFd(readEnd);
    CloseFd(writeEnd);
    readEnd = newRead;
    writeEnd = newWrite;
    redirectOutput = true;
    return true;
}

bool CChildProcess::Execute(const char* application, const char* commandLine) {
    std::vector<std::string> arguments;
    SplitCommandLine(commandLine, arguments);
    // A null or empty application gives way to the first word of the command line; with no words
    // either, the name is empty.
    const char* program = (application && *application) ? application
                          : arguments.empty()           ? ""
                                                        : arguments[0].c_str();
    std::string programName = program;
    int error = 0;
    int32_t pid = SpawnProcess(programName.c_str(), arguments, redirectOutput ? writeEnd : -1, &error);
    // The child holds its own copy of the write end; ours must go so that reading ends with the child.
    CloseFd(writeEnd);
    if (pid < 0)
        return ReportErrorWithText("Cannot execute ", programName.c_str());
    processId = pid;
    exitCode = -1;
    return true;
}

bool CChildProcess::ReadChunk() {
    if (readEnd < 0)
        return false;
    // One byte is kept back for the terminator: a full read of 1023 bytes puts the zero at
    // output[1023].
    int64_t n = SysRead(readEnd, output, kChildOutputSize - 1);
    // End of output and a read error both stop the reading, and neither leaves an old chunk
    // behind.
    if (n <= 0) {
        output[0] = 0;
        return false;
    }
    output[n] = 0;
    return true;
}

bool CChildProcess::CopyOutput() {
    ErrorOutputHost* host = GetErrorOutputHost();
    CResultWindow* window = host ? host->ShowResultWindow() : nullptr;
    if (!window)
        return false;
    host->RaiseWindow(window);
    while (ReadChunk())
        host->AppendMessage(window, output);  // the page redraws with each appended text
    return true;
}

void CChildProcess::Close() {
    CloseFd(writeEnd);
    CloseFd(readEnd);  // a child still writing now gets a broken pipe and ends
    // The read end is already closed here, so a child blocked on a full pipe can end instead of
    // using up the wait. Zeroing processId keeps a second Close, such as the destructor's, from
    // reaping again and overwriting exitCode.
    if (processId > 0) {
        exitCode = ReapProcess(processId, kReapWaitMilliseconds);
        processId = 0;
    }
    redirectOutput = false;
}

// ---- system functions ----

const char* WindowsVersionNameOf(int32_t platformId, int32_t major, int32_t minor) {
    switch (platformId) {
    case 0: return "Windows 3.1";
    case 1:
        if (minor == 0)
            return "Windows 95";
        if (minor == 10)
            return "Windows 98";
        if (minor == 90)
            return "Windows Me";
        return "Windows";
    case 2:
        if (major <= 4)
            return "Windows NT";
        // Minor numbers other than 0 share one name: 5.1 and 5.2 both give Windows XP.
        if (major == 5)
            return minor == 0 ? "Windows 2000" : "Windows XP";
        if (major == 6)
            return "Windows Vista";
        return "Windows";
    default: return "Windows";
    }
}

const char* WindowsVersionName() {
    static std::string name;
    if (name.empty())
        name = SystemNameAndRelease();
    return name.c_str();
}

void OpenWithShell(const char* file) {
    if (!OpenWithDesktop(file))
        ReportErrorWithText("Cannot open ", file ? file : "");
}

void ReportSystemError(int32_t code) {
    ReportError(strerror(code));
}

void AppendLastErrorText(CString& string) {
    // Read first, before another call here can change errno.
    int code = errno;
    const char* text = strerrordesc_np(code);  // null when the system has no text for the number
    if (!text || !*text) {
        string.Append("Error number ");
        string.AppendInt(code);
        return;
    }
    // The system text without trailing line ends.
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        n--;
    string.AppendBytes(static_cast<int>(n), text);
}

void* LoadLibraryQuiet(const char* name) {
    return SysLoadLibrary(name);
}

const char* ProductName() {
    static const std::string text = "Vorpmotion";
    return text.c_str();
}

const char* ProductShortName() {
    static const std::string text = kProgramShortName;
    return text.c_str();
}

const char* ProductVersionText() {
    // Built on the first call and kept, so the pointer stays valid between calls.
    static const std::string text = std::string(ProductName()) + " Version " + VORP_VERSION_TEXT;
    return text.c_str();
}

bool IsInternationalVersion() {
    return FileExists(ProgramSubFolder("help/french/help_body.html"));
}

