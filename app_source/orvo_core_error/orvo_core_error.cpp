/*
 * Sends errors and messages to the results window when the host supplies one, and otherwise to a
 * message box or standard error. Plain errors pass through ReportError; errors with a place pass
 * through StartPlacedReport and then FinishPlacedReport. Both paths share one count and one on/off
 * switch, but each has its own flag against re-entry. OutputMessage has a third flag and ignores
 * count and switch. The state is global and has no lock, so calls belong on one thread.
 */
#include "orvo_core_error/orvo_core_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/report.h"

namespace {

constexpr int kErrorLimit = 100;

bool g_enabled = true;
// Earlier values of the switch, so that brackets can nest: starting from true, Push(false),
// Push(true) and Pop give false, and the next Pop gives true.
std::vector<bool> g_enableStack;
int g_errorCount = 0;
// Set while a plain report is shown. Showing a window or box can lead to another report, which is
// then dropped instead of recursing.
bool g_inReport = false;
bool g_inScriptReport = false;
bool g_inOutput = false;
char g_messageBuffer[kMessageBufferSize];
ErrorOutputHost* g_host = nullptr;
ErrorBoxSink g_boxSink = nullptr;
ErrorLogSink g_logSink = nullptr;

int ShowBox(void* owner, const char* text, const char* title, uint32_t flags) {
    if (g_boxSink) return g_boxSink(owner, text, title, flags);
    // Control characters of outside text are shown escaped, as the boxes show them.
    WriteTerminalLine((std::string(title) + ": " + text).c_str());
    return kIdOk;
}

void* MainWindowHandle() { return g_host ? g_host->GetMainWindowHandle() : nullptr; }

// Outside text (object names, file names, paths, statements) set into the results page: in an
// attribute its special characters are written as entities, so that it cannot leave the attribute;
// in the shown text a "<" that would open a page tag ("<~>" or "</~>") is, so that it shows as text.
std::string AsAttributeText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&#39;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string AsShownText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length is tested before each look ahead, so a "<" at the very end is plain text.
        // "a<~b" becomes "a&lt;~b", while "a<b" stays as it is.
        bool opensTag = text[i] == '<' && i + 1 < text.size() &&
                        (text[i + 1] == '~' || (text[i + 1] == '/' && i + 2 < text.size() && text[i + 2] == '~'));
        if (opensTag) out += "&lt;";
        else out += text[i];
    }
    return out;
}

// A report shows the start of a long statement only (a statement can be megabytes of source), cut
// before a UTF-8 sequence and marked with "...".
constexpr int kStatementShown = 200;

void AppendStatementExcerpt(std::string& message, const char* text, int length) {
    if (length <= kStatementShown) {
        message.append(text, static_cast<size_t>(length));
        return;
    }
    // text[end] is the first byte left out. While it is a continuation byte the cut moves back:
    // with a three-byte character at 199 to 201, end goes from 200 to 199 and the whole character
    // is omitted.
    int end = kStatementShown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    message.append(text, static_cast<size_t>(end));
    message += "...";
}

}  // namespace

void SetErrorOutputHost(ErrorOutputHost* host) { g_host = host; }
void SetErrorBoxSink(ErrorBoxSink sink) { g_boxSink = sink; }
ErrorBoxSink GetErrorBoxSink() { return g_boxSink; }
void SetErrorLogSink(ErrorLogSink sink) { g_logSink = sink; }
ErrorLogSink GetErrorLogSink() { return g_logSink; }
ErrorOutputHost* GetErrorOutputHost() { return g_host; }

void FatalError(const char* text) {
    ShowBox(MainWindowHandle(), text ? text : "", "Fatal error", kMbIconError | kMbSystemModal);
    fputs("orvo_core_error: the program stops after a fatal error\n", stderr);
    fflush(stderr);
    abort();
}

void InternalError() { FatalError("Internal error - contact support"); }

bool ReportError(const char* text) {
    if (!g_enabled) return false;
    // The count may pass the limit by one: at 0 to 99 the text is shown, at 100 the notice is
    // shown and the count becomes 101, and from then on reports are dropped until ResetErrorCount.
    if (g_errorCount > kErrorLimit) return false;
    const char* shown = g_errorCount == kErrorLimit ? "Too many errors" : (text ? text : "");
    if (g_inReport) return false;
    g_inReport = true;
    ++g_errorCount;
    CResultWindow* window = g_host ? g_host->ShowResultWindow() : nullptr;
    if (window) {
        std::string message = "<~><font color=#800000></~>";
        message += shown;
        message += "<~></font></~>\n";
        g_host->AppendMessage(window, message.c_str());
        g_host->ActivateWindow(window, true);
    } else {
        ShowBox(MainWindowHandle(), shown, "Error", kMbIconInformation | kMbSystemModal);
    }
    g_inReport = false;
    return false;
}

// After a non-null answer the caller must call FinishPlacedReport, which alone clears
// g_inScriptReport; otherwise later placed reports would be dropped. The report is counted here,
// and dropped ones are not counted.
const char* StartPlacedReport(const char* text) {
    if (g_errorCount > kErrorLimit) return nullptr;
    const char* shown = g_errorCount == kErrorLimit ? "Too many errors" : (text ? text : "");
    if (!g_enabled || g_inScriptReport) return nullptr;
    g_inScriptReport = true;
    ++g_errorCount;
    return shown;
}

void FinishPlacedReport(const char* shown, const ErrorPlace& place) {
    std::string name = place.objectName ? place.objectName : "";
    CResultWindow* window = g_host ? g_host->ShowResultWindow() : nullptr;
    std::string target = place.target ? place.target : "";
    std::string file = place.file ? place.file : "";

    std::string message;
    bool linked = false;
    if (window) {
        message = "<~>";
        if (!target.empty()) {
            message += "<a onclick=\"openLink('" + AsAttributeText(target) + "')\">";
            linked = true;
        } else if (!file.empty()) {
            // The path stands in a script string inside the attribute, where a backslash starts an
            // escape, so each one is doubled: C:\a is written C:\\a.
            std::string doubled;
            for (char c : file) {
                doubled += c;
                if (c == '\\') doubled += c;
            }
            message += "<a onclick=\"fileOpen('" + AsAttributeText(doubled) + "')\">";
            linked = true;
        }
        message += "<font color=#800000></~>";
    }
    message += shown;
    if (!name.empty()) {
        message += " in '" + (window ? AsShownText(name) : name) + "'";
    } else if (!file.empty()) {
        message += " in '" + (window ? AsShownText(file) : file) + "'";
    }
    // Lines count from 0 and are shown from 1. Widening first keeps the addition from overflowing
    // at the largest 32-bit line.
    if (place.line != -1) message += " on line " + std::to_string(int64_t(place.line) + 1);
    if (window) message += "<~></font></~><~><font color=#000080></~>";
    if (place.statement && *place.statement) {
        message += "  ";
        std::string excerpt;
        AppendStatementExcerpt(excerpt, place.statement, static_cast<int>(strlen(place.statement)));
        message += window ? AsShownText(excerpt) : excerpt;
    }
    if (window) {
        message += "<~>";
        if (linked) message += "</a>";
        message += "</font></~>";
    }
    message += '\n';

    if (window) {
        g_host->AppendMessage(window, message.c_str());
        g_host->ActivateWindow(window, true);
    } else {
        ShowBox(MainWindowHandle(), message.c_str(), "Error", kMbIconInformation | kMbSystemModal);
    }
    // Cleared last, so that StartPlacedReport refuses a placed report raised while this one is
    // being shown.
    g_inScriptReport = false;
}

bool ReportErrorWithText(const char* message, const char* text) {
    // Null parts count as empty. The text is joined in its own string, so the shared message
    // buffer and its length limit play no part.
    std::string joined = message ? message : "";
    joined += text ? text : "";
    return ReportError(joined.c_str());
}

int ErrorCount() { return g_errorCount; }

void ResetErrorCount(bool clearWindow) {
    g_errorCount = 0;
    if (clearWindow && g_host) g_host->RefreshResultWindow();
}

void PushErrorsEnabled(bool enabled) {
    g_enableStack.push_back(g_enabled);
    g_enabled = enabled;
}

void PopErrorsEnabled() {
    // A pop without a push leaves the switch as it is. The complaint goes through ReportError, so
    // it is itself dropped while reporting is off.
    if (g_enableStack.empty()) {
        ReportError("Bad EnableErrorsPop");
        return;
    }
    g_enabled = g_enableStack.back();
    g_enableStack.pop_back();
}

bool ErrorsEnabled() { return g_enabled; }

char* MessageBuffer() { return g_messageBuffer; }

void OutputMessage(const char* text) {
    if (g_inOutput) return;
    g_inOutput = true;
    CResultWindow* window = g_host ? g_host->ShowResultWindow() : nullptr;
    if (window) {
        std::string message = text ? text : "";
        message += '\n';
        g_host->AppendMessage(window, message.c_str());
        g_host->RaiseWindow(window);
    } else {
        // Without a results window the message goes to standard error, as reports go to their boxes,
        // so that nothing (a refused document's reason among them) is dropped; page tags are left out.
        std::string plain;
        // p moves only in the body: "<~>x</~>Done" gives "Done", and a "<~>" with no closing mark
        // ends the text there.
        for (const char* p = text ? text : ""; *p;) {
            if (strncmp(p, "<~>", 3) == 0) {
                const char* end = strstr(p + 3, "</~>");
                if (end == nullptr) break;
                p = end + 4;
                continue;
            }
            plain += *p++;
        }
        WriteTerminalLine(plain.c_str());
    }
    g_inOutput = false;
}

void ConnectPlatformReports() {
    SetPlatformReport([](const char* text) { ReportError(text); });
}

void InitErrorOutput() {
    // Connected before the log starts, so that a failure the platform layer reports meanwhile
    // already becomes an error here.
    ConnectPlatformReports();
    if (g_logSink) g_logSink();
}
