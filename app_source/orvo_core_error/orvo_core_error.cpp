#include "orvo_core_error/orvo_core_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_box.h"

namespace {

constexpr int kErrorLimit = 100;

bool g_enabled = true;
std::vector<bool> g_enableStack;
int g_errorCount = 0;
bool g_inReport = false;
bool g_inOutput = false;
char g_messageBuffer[kMessageBufferSize];
ErrorOutputHost* g_host = nullptr;

void* MainWindowHandle() { return g_host ? g_host->GetMainWindowHandle() : nullptr; }

}  // namespace

void SetErrorOutputHost(ErrorOutputHost* host) { g_host = host; }
ErrorOutputHost* GetErrorOutputHost() { return g_host; }

void FatalError(const char* text) {
    ShowMessageBox(MainWindowHandle(), text ? text : "", "Fatal error", kMbIconError | kMbSystemModal);
    fputs("orvo_core_error: the program stops after a fatal error\n", stderr);
    fflush(stderr);
    abort();
}

void InternalError() { FatalError("Internal error - contact support"); }

bool ReportError(const char* text) {
    if (!g_enabled) return false;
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
        ShowMessageBox(MainWindowHandle(), shown, "Error", kMbIconInformation | kMbSystemModal);
    }
    g_inReport = false;
    return false;
}

bool ReportErrorWithText(const char* message, const char* text) {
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
    }
    g_inOutput = false;
}

void InitErrorOutput() {
    std::string log = std::string(UserDataFolder()) + "/vorp.log";
    unlink(log.c_str());
}
