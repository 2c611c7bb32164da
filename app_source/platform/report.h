// Failures of the platform layer that its callers do not report themselves (the settings store, the
// font engine, bitmaps of the device context) go out as plain texts through the function the error
// output installs at start-up. Until one is installed they go to standard error.
#pragma once

using PlatformReportFunction = void (*)(const char* text);
void SetPlatformReport(PlatformReportFunction report);

// Hands the text on; always false, so that a failing call can return it.
bool PlatformReport(const char* text);
// PlatformReport of the text followed directly by more.
bool PlatformReportWithText(const char* text, const char* more);
