// The one error and message output of the program.
// A failing operation reports once here and returns false, -1 or the shared null unit; callers do not
// report again. Errors appear in the results window as tagged page text; without a results window they
// appear in message boxes. The results window, the boxes and the log file reach the output as sinks
// registered at start-up: the results window through the host the shell installs
// (SetErrorOutputHost), the boxes through the box sink (SetErrorBoxSink), the log file through the
// log sink (SetErrorLogSink). Errors at a place in a script are reported with ReportScriptError
// (object/script_context.h). User-interface thread only.
#pragma once

#include <cstdint>

class CResultWindow;

// Shows a system-modal box titled "Fatal error" with the text, then ends the process.
[[noreturn]] void FatalError(const char* text);
// FatalError("Internal error - contact support").
[[noreturn]] void InternalError();

// Reports a plain error; always false. The 101st report since the last reset shows "Too many errors"
// instead of its text, later ones are dropped; reports while reporting is switched off are dropped.
bool ReportError(const char* text);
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
// goes to standard error (page tags left out, control characters escaped).
void OutputMessage(const char* text);

// Where a report at a place in a script points: the object's name (or ""), the file being compiled,
// the results page's link target, the line (counted from 0; -1 for none) and the statement text.
struct ErrorPlace {
    const char* objectName = "";
    const char* file = "";
    const char* target = "";
    int32_t line = -1;
    const char* statement = "";
};
// The two halves of a report at a place (ReportScriptError): StartPlacedReport counts the report and
// answers the text to show ("Too many errors" at the limit), or null when the report is dropped
// (reporting switched off, past the limit, or such a report already under way). FinishPlacedReport
// shows the text with its place ("text in 'name' on line n  statement") and ends the report.
const char* StartPlacedReport(const char* text);
void FinishPlacedReport(const char* shown, const ErrorPlace& place);

// The message boxes of the error output (errors without a results window, the fatal error): the
// program and the tests register the platform's message box at start-up, a test may register its own
// sink. With none registered, a box's title and text go to standard error and it answers OK.
using ErrorBoxSink = int (*)(void* owner, const char* text, const char* title, uint32_t flags);
void SetErrorBoxSink(ErrorBoxSink sink);
ErrorBoxSink GetErrorBoxSink();

// The log file of the error output: the program registers the platform's log (StartLogFile,
// platform/files.h) at start-up, and InitErrorOutput starts a new log through it, which deletes the
// last run's "vorp.log". With no log sink registered there is no log file to start.
using ErrorLogSink = void (*)();
void SetErrorLogSink(ErrorLogSink sink);
ErrorLogSink GetErrorLogSink();

// Start-up of the error output: connects the platform layer's reports (ConnectPlatformReports) and
// starts a new log through the log sink. Called early at start-up, once the sinks are registered.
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
