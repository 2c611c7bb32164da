/*
 * Passes failure texts to one installed function or else to standard error, with null texts turned
 * into empty ones so that the function never receives null.
 */
#include "platform/report.h"

#include <cstdio>
#include <string>

namespace {
PlatformReportFunction g_report = nullptr;
}  // namespace

void SetPlatformReport(PlatformReportFunction report) { g_report = report; }

bool PlatformReport(const char* text) {
    if (g_report) {
        g_report(text ? text : "");
    } else {
        fprintf(stderr, "%s\n", text ? text : "");
        fflush(stderr);
    }
    return false;
}

bool PlatformReportWithText(const char* text, const char* more) {
    std::string joined = text ? text : "";
    joined += more ? more : "";
    return PlatformReport(joined.c_str());
}
