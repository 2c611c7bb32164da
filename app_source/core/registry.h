// The program's settings under its registry base key, read and written through the per-user settings
// store (platform/settings.h). The default is named at each place of use.
#pragma once

// "Software\VORP\R3": the program's base key below HKEY_CURRENT_USER.
extern const char kRegistryBaseKey[];

// "HKEY_CURRENT_USER\" plus the base key (shared buffer).
const char* GetRegistryRootPath();
// The root path, then "\" and the group when given, then "\" and the name when given
// (shared buffer, valid until the next call).
const char* BuildRegistryKeyPath(const char* group, const char* name);

// A number under group (and the optional sub-key name); the default when the value is missing.
// A stored text gives its numeric value.
int GetRegistryNumber(const char* group, const char* name, const char* valueName, int defaultValue);
// A text under group (and the optional sub-key name), or the default when missing; the text lives in a
// shared buffer valid until the next call.
const char* GetRegistryString(const char* group, const char* name, const char* valueName, const char* defaultText);
void SetRegistryNumber(const char* group, const char* name, const char* valueName, int number);
void SetRegistryString(const char* group, const char* name, const char* valueName, const char* text);
