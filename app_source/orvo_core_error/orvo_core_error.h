// The one error and message output of the program.
// A failing operation reports once here and returns false, -1 or the shared null unit; callers do not
// report again. Errors appear in the results window as tagged page text; without a results window they
// appear in message boxes. User-interface thread only.
#pragma once

class CResultWindow;
class CScriptContext;

// Shows a system-modal box titled "Fatal error" with the text, then ends the process.
[[noreturn]] void FatalError(const char* text);
// FatalError("Internal error - contact support").
[[noreturn]] void InternalError();

// Reports a plain error; always false. The 101st report since the last reset shows "Too many errors"
// instead of its text, later ones are dropped; reports while reporting is switched off are dropped.
bool ReportError(const char* text);
// Reports an error at the context's location (file, object, line and statement, shown 1-based);
// with a null context it is ReportError(text). Always false. Declared with CScriptContext too.
bool ReportScriptError(const char* text, CScriptContext* context);
// ReportError of the message followed directly by the text.
bool ReportErrorWithText(const char* message, const char* text);

int ErrorCount();
// Sets the count back to 0; with clearWindow the results page is emptied too.
void ResetErrorCount(bool clearWindow);

// Brackets code whose failures are expected: PushErrorsEnabled(false) ... PopErrorsEnabled().
void PushErrorsEnabled(bool enabled);
void PopErrorsEnabled();
bool ErrorsEnabled();

// Shared 1024-byte buffer for formatting a message (at most 1023 characters) before it is reported.
char* MessageBuffer();
constexpr int kMessageBufferSize = 1024;

// Appends the text and a LF to the results window (created and shown when needed, not activated) and
// raises the window. Counts nothing and ignores the enabled flag; without a results window the text
// is dropped.
void OutputMessage(const char* text);

// Start-up of the error output: connects the platform layer's reports (ConnectPlatformReports) and
// deletes the log file "vorp.log" of the per-user data folder. Called early at start-up.
void InitErrorOutput();
// Makes the failures the platform layer reports (platform/report.h) errors of this output
// (ReportError). The tests' and tools' set-up calls it in place of InitErrorOutput.
void ConnectPlatformReports();

// What the error output needs of the user interface. The shell installs its own; without a host there
// is no results window and errors go to message boxes.
class ErrorOutputHost {
public:
    virtual ~ErrorOutputHost() = default;
    // Shows the results window without activating it, creating it first when needed; null when none.
    virtual CResultWindow* ShowResultWindow() = 0;
    // Appends page text (tags between "<~>" and "</~>") to the results page and queues its update.
    virtual void AppendMessage(CResultWindow* window, const char* text) = 0;
    // Brings the window to the front, restores it (restore true) and gives it the focus.
    virtual void ActivateWindow(CResultWindow* window, bool restore) = 0;
    // Raises the window to the top of the window order without activating it.
    virtual void RaiseWindow(CResultWindow* window) = 0;
    // Empties the results page when the window exists.
    virtual void RefreshResultWindow() = 0;
    // The main window's system handle (owner of message boxes), or null before it exists.
    virtual void* GetMainWindowHandle() = 0;
};

// Installs the host (null: none). The host must outlive its installation.
void SetErrorOutputHost(ErrorOutputHost* host);
ErrorOutputHost* GetErrorOutputHost();
