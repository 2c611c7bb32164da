#include "orvo_core_error/orvo_core_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
bool g_enabled = true;
std::vector<bool> g_enableStack;
int g_errorCount = 0;
bool g_inReport = false;
char g_messageBuffer[1024];
}  // namespace

void FatalError(const char* text) {
    fprintf(stderr, "Fatal error: %s\n", text);
    fflush(stderr);
    abort();
}

void InternalError() { FatalError("Internal error - contact support"); }

bool ReportError(const char* text) {
    if (!g_enabled) return false;
    if (g_errorCount >= 101) return false;
    if (g_inReport) return false;
    const char* shown = g_errorCount == 100 ? "Too many errors" : text;
    g_inReport = true;
    ++g_errorCount;
    fprintf(stderr, "Error: %s\n", shown);
    g_inReport = false;
    return false;
}

bool ReportErrorWithText(const char* message, const char* text) {
    std::string joined = std::string(message) + text;
    return ReportError(joined.c_str());
}

int ErrorCount() { return g_errorCount; }
void ResetErrorCount(bool) { g_errorCount = 0; }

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
void OutputMessage(const char* text) { fprintf(stdout, "%s\n", text); }
void InitErrorOutput() {}
