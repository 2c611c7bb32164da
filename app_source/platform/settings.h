// The per-user settings store that stands in for the system registry: typed values (number, text,
// bytes) under key paths such as "Software\VORP\R3\Options", kept in one text file per user
// ($XDG_CONFIG_HOME/VORP/settings).
//
// The file is read once, on first use; afterwards reads are answered from memory. Every change is
// written at once and atomically (a temporary file in the same folder, then a rename), so a crash or
// kill leaves either the old or the new file. A file that cannot be understood is reported, moved aside
// (settings.damaged, settings.damaged.2, ...) and the store starts from the defaults. Key paths and
// value names compare ignoring ASCII case, as registry names do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The value kinds carry the registry's type numbers.
enum class SettingKind : uint8_t { kNone = 0, kText = 1, kBinary = 3, kNumber = 4 };

struct SettingValue {
    SettingKind kind = SettingKind::kNone;
    uint32_t number = 0;  // kNumber
    std::string bytes;    // kText (without terminator) and kBinary
};

// False when the key or the value is missing (out is then left as it is).
bool SettingsRead(const char* keyPath, const char* valueName, SettingValue* out);
bool SettingsKeyExists(const char* keyPath);

// Each write changes the store and the file at once; false after a reported failure (the value then
// stays in memory for this run).
bool SettingsWriteNumber(const char* keyPath, const char* valueName, uint32_t number);
bool SettingsWriteText(const char* keyPath, const char* valueName, const char* text);
bool SettingsWriteBinary(const char* keyPath, const char* valueName, const void* data, size_t size);
// Removes one value; true also when it was not there.
bool SettingsDeleteValue(const char* keyPath, const char* valueName);
// Removes the key with every key below it; true also when it was not there.
bool SettingsDeleteTree(const char* keyPath);

// Full path of the settings file.
std::string SettingsFilePath();
// Forgets the values held in memory; the next use reads the file again (tests; a changed config folder).
void SettingsForget();
// A number that changes whenever a value may have changed: readers that keep what they read compare it.
uint64_t SettingsGeneration();
