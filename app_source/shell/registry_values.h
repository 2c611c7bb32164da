// Typed values under registry key paths ("HKEY_CURRENT_USER\Software\VORP\R3\Options" and the like),
// kept in the per-user settings store: texts, numbers and, for every other unit, the unit saved in the
// object-file form. Every value written during the run also goes into a cache that later reads of the
// same key path and name answer from. File associations, the keys deleted at every clean close and the
// Interface script methods on options live here too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rect.h"

class CUnit;
class CMethodCall;

enum class RegistryRoot : uint8_t { kNone, kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

// Splits a key path at its first backslash; the root of a known root name, else reports
// "Base registry key not valid: %s" and answers kNone.
RegistryRoot ParseRegistryRoot(const char* path, std::string* subKey);

// A new unit (one reference for the caller), or null when the key or value is missing. A value
// written during the run answers from the cache.
CUnit* ReadRegistryValue(const char* keyPath, const char* valueName);
// Caches a copy of the unit, then stores it; false after a reported failure.
bool WriteRegistryValue(const char* keyPath, const char* valueName, CUnit* unit);
bool DeleteRegistryValue(const char* keyPath, const char* valueName);
// Deletes the key with everything below it; true also when it was not there.
bool DeleteRegistryTree(RegistryRoot root, const char* subKey);
// The results window's and the dialogs' remembered places (at every clean close).
void DeleteSessionKeys();
void ClearRegistryCache();

// The four numbers "left", "top", "right", "bottom" under the group and name, each with its default.
void ReadWindowRect(CRect* out, const char* group, const char* name, const CRect& defaults);
void SaveWindowRect(const char* group, const char* name, const CRect& rect);

int GetGeneralFontSize();
int GetLanguageCharset();
bool UseElementCounts();
bool IsAdvancedMode();

// The Interface methods on options.
CUnit* Interface_getOption(CUnit* self, CMethodCall& call);
CUnit* Interface_setOption(CUnit* self, CMethodCall& call);
CUnit* Interface_setDefaultOptions(CUnit* self, CMethodCall& call);
CUnit* Interface_resetObjectCounts(CUnit* self, CMethodCall& call);
// The same operations for other callers.
CUnit* GetOption(const char* keyName, const char* valueName, CUnit* defaultValue);
void SetOption(const char* keyName, const char* valueName, CUnit* value);
void SetDefaultOptions();
void ResetObjectCounts();

// Associates the program's documents (.movie, .bitmap) with the program, unless Options associate is 0:
// a desktop entry whose Exec quotes the program path and passes %f, and a shared-mime-info type for
// each extension, under $XDG_DATA_HOME (its mime and desktop databases are refreshed when the tools are
// there). False after a reported failure.
bool AssociateFileTypes(const char* programPath);
// The desktop entry's file name ("vorpmotion.desktop") and its full path.
std::string AssociationDesktopFile();

// The creation time of a file in seconds since 1970 at a resolution of 2^32 file-time units (about
// 429.5 seconds); 0 when the file cannot be read.
int64_t GetFileCreationTime(const char* path);
