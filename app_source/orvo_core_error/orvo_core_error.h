// The one error and message output of the program.
// A failing operation reports once here and returns false, -1 or the shared null unit.
#pragma once

[[noreturn]] void FatalError(const char* text);
[[noreturn]] void InternalError();

bool ReportError(const char* text);
bool ReportErrorWithText(const char* message, const char* text);

int ErrorCount();
void ResetErrorCount(bool clearWindow);

void PushErrorsEnabled(bool enabled);
void PopErrorsEnabled();
bool ErrorsEnabled();

// Shared 1024-byte buffer for formatting a message before it is reported.
char* MessageBuffer();

void OutputMessage(const char* text);
void InitErrorOutput();
