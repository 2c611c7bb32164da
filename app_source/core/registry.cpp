/*
 * Maps a group, an optional sub-key and a value name to an entry in the per-user settings store.
 * Reads and writes both build their key with StoreKey, so they meet at the same place, while the
 * path functions put the root name in front for callers that need the full text. A read falls back
 * to the caller's default when the value is missing or of an unsuitable kind.
 */
#include "core/registry.h"

#include <cmath>
#include <string>

#include "core/number_text.h"
#include "platform/settings.h"

const char kRegistryBaseKey[] = "Software\\VORP\\R3";

namespace {

constexpr char kUserRoot[] = "HKEY_CURRENT_USER\\";

// The store's key path (below HKEY_CURRENT_USER) of a group and an optional sub-key.
std::string StoreKey(const char* group, const char* name) {
    std::string key = kRegistryBaseKey;
    // Null and empty parts are both left out, so no doubled backslash appears: group "Options"
    // without a name gives "Software\VORP\R3\Options".
    if (group && *group) key += "\\" + std::string(group);
    if (name && *name) key += "\\" + std::string(name);
    return key;
}

}  // namespace

const char* GetRegistryRootPath() {
    static std::string root = std::string(kUserRoot) + kRegistryBaseKey;
    return root.c_str();
}

const char* BuildRegistryKeyPath(const char* group, const char* name) {
    static std::string path;
    path = kUserRoot + StoreKey(group, name);
    return path.c_str();
}

int GetRegistryNumber(const char* group, const char* name, const char* valueName, int defaultValue) {
    SettingValue v;
    if (!SettingsRead(StoreKey(group, name).c_str(), valueName, &v)) return defaultValue;
    switch (v.kind) {
        case SettingKind::kNumber:
            return int(v.number);
        case SettingKind::kText: {
            double d = TextToReal(v.bytes.c_str());
            // Checked before the cast, because converting a double outside the int range is
            // undefined. "3.7" passes and gives 3; "2147483648" gives the default.
            if (!std::isfinite(d) || d >= 2147483648.0 || d < -2147483648.0) return defaultValue;
            return int(d);
        }
        default:
            return defaultValue;
    }
}

const char* GetRegistryString(const char* group, const char* name, const char* valueName, const char* defaultText) {
    static std::string text;
    SettingValue v;
    if (!SettingsRead(StoreKey(group, name).c_str(), valueName, &v)) return defaultText;
    if (v.kind == SettingKind::kText) {
        text = v.bytes;
    } else if (v.kind == SettingKind::kNumber) {
        text = RealToText(double(v.number), 10);
    } else {
        return defaultText;
    }
    return text.c_str();
}

void SetRegistryNumber(const char* group, const char* name, const char* valueName, int number) {
    // A negative number is stored as its unsigned pattern, -1 as 4294967295; the cast to int in
    // GetRegistryNumber turns it back.
    SettingsWriteNumber(StoreKey(group, name).c_str(), valueName, uint32_t(number));
}

void SetRegistryString(const char* group, const char* name, const char* valueName, const char* text) {
    SettingsWriteText(StoreKey(group, name).c_str(), valueName, text);
}
