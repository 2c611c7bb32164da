/*
 * Reads and writes typed values by registry key path, with a cache of the run's writes in front of
 * the settings store. A read tries the cache first, then parses the root, maps it to a store key
 * and builds a unit by the kind of value found. A write fills the cache and then stores a text, a
 * number or a saved object. Cached units are copies, so callers and cache do not share changes.
 * Deleting keys does not touch the cache, so the option resets clear it as well.
 */
#include "shell/registry_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/object_file.h"
#include "core/registry.h"
#include "object/method_call.h"
#include "object/object.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/file_times.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "values/value_units.h"

namespace {

struct CachedValue {
    std::string keyPath;
    std::string valueName;
    CUnit* unit;  // one reference
};
std::vector<CachedValue> g_cache;

struct RootName {
    const char* name;
    RegistryRoot root;
};
// Names are compared whole and case-sensitively, so a short form of a root name is not recognised.
constexpr RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", RegistryRoot::kClassesRoot},
    {"HKEY_CURRENT_USER", RegistryRoot::kCurrentUser},
    {"HKEY_LOCAL_MACHINE", RegistryRoot::kLocalMachine},
    {"HKEY_USERS", RegistryRoot::kUsers},
};

// The settings store keeps the current user's keys by their sub-key path and the other roots' keys
// under their root name.
std::string StoreKey(RegistryRoot root, const std::string& subKey) {
    if (root == RegistryRoot::kCurrentUser) return subKey;
    // An empty sub-key gives the bare root name without a trailing backslash, while kUsers with
    // A\B gives HKEY_USERS\A\B.
    for (const RootName& r : kRoots)
        if (r.root == root) return subKey.empty() ? std::string(r.name) : std::string(r.name) + "\\" + subKey;
    return subKey;
}

bool StoreKeyOf(const char* keyPath, std::string* key) {
    std::string sub;
    RegistryRoot root = ParseRegistryRoot(keyPath, &sub);
    if (root == RegistryRoot::kNone) return false;
    *key = StoreKey(root, sub);
    return true;
}

// Objects are cloned in full and plain values duplicated, so the result can be changed without
// affecting the source.
CUnit* CopyOf(CUnit* unit) { return unit->IsObject() ? unit->Clone(kCloneFull) : unit->Duplicate(0); }

void Cache(const char* keyPath, const char* valueName, CUnit* unit) {
    CUnit* copy = CopyOf(unit);
    if (copy == nullptr) return;
    // The cache holds its own reference to the copy, which is released when the entry is replaced
    // or the cache is cleared.
    AddReference(copy);
    for (CachedValue& c : g_cache)
        if (c.keyPath == keyPath && c.valueName == valueName) {
            ReleaseReference(c.unit);
            c.unit = copy;
            return;
        }
    g_cache.push_back(CachedValue{keyPath, valueName, copy});
}

// A stored object value: the object-file form with the class name first.
CUnit* ReadStoredUnit(const char* key, const char* valueName) {
    CObjectFile file;
    if (!file.LoadFromRegistry(key, valueName, -1)) return nullptr;
    // A non-null answer from ReadBody counts as a failure here.
    if (file.ReadBody() != nullptr || file.failed) return nullptr;
    const char* className = file.ReadString();
    if (className == nullptr || *className == 0) return nullptr;
    CUnit* unit = CreateObjectByName(className, nullptr);
    if (unit == nullptr) return nullptr;
    // Loading past the end of the data also rejects the unit. Taking a reference and releasing it
    // disposes of the half-loaded unit.
    if (!unit->Load(file) || file.Overrun()) {
        AddReference(unit);
        ReleaseReference(unit);
        return nullptr;
    }
    return unit;
}

bool WriteStoredUnit(const char* key, const char* valueName, CUnit* unit) {
    CObjectFile file;
    file.SetFileName(valueName);
    file.InitTrailer();
    // The class name must come first, because ReadStoredUnit needs it to create the object before
    // it can load the rest.
    file.WriteString(unit->GetClassName());
    if (!unit->Save(file) || !file.Finish()) return false;
    return file.SaveToRegistry(key, valueName);
}

// A null or empty name gives the root path itself, with no backslash added.
std::string OwnKey(const char* keyName) {
    std::string path = GetRegistryRootPath();
    if (keyName != nullptr && *keyName != 0) path += std::string("\\") + keyName;
    return path;
}

}  // namespace

RegistryRoot ParseRegistryRoot(const char* path, std::string* subKey) {
    const char* text = path != nullptr ? path : "";
    const char* slash = strchr(text, '\\');
    std::string rootName = slash != nullptr ? std::string(text, size_t(slash - text)) : std::string(text);
    // HKEY_USERS\A\B splits into HKEY_USERS and A\B; without a backslash the sub-key is empty. It
    // is filled in even when the root turns out to be unknown.
    if (subKey != nullptr) *subKey = slash != nullptr ? std::string(slash + 1) : std::string();
    for (const RootName& r : kRoots)
        if (rootName == r.name) return r.root;
    char message[512];
    snprintf(message, sizeof message, "Base registry key not valid: %s", rootName.c_str());
    ReportError(message);
    return RegistryRoot::kNone;
}

CUnit* ReadRegistryValue(const char* keyPath, const char* valueName) {
    const char* name = valueName != nullptr ? valueName : "";
    // Entries match on the exact text of path and name, with null taken as empty just as
    // WriteRegistryValue does when it caches.
    for (const CachedValue& c : g_cache)
        if (c.keyPath == (keyPath != nullptr ? keyPath : "") && c.valueName == name) return CopyOf(c.unit);
    std::string key;
    if (!StoreKeyOf(keyPath, &key)) return nullptr;
    SettingValue value;
    if (!SettingsRead(key.c_str(), name, &value)) return nullptr;
    switch (value.kind) {
        case SettingKind::kText: return NewStringUnit(value.bytes.c_str());
        // Booleans are stored as numbers too, so one read from the store comes back as a number
        // unit.
        case SettingKind::kNumber: return NewNumberUnit(double(value.number));
        case SettingKind::kBinary: return ReadStoredUnit(key.c_str(), name);
        default: ReportError("Unable to read registry type"); return nullptr;
    }
}

bool WriteRegistryValue(const char* keyPath, const char* valueName, CUnit* unit) {
    if (unit == nullptr) return false;
    const char* name = valueName != nullptr ? valueName : "";
    // Cached before the store is tried, so later reads get this value even if storing fails. The
    // cached copy is also unconverted: 2.7 reads back as 2.7 from the cache but as 2 from the
    // store.
    Cache(keyPath != nullptr ? keyPath : "", name, unit);
    std::string key;
    if (!StoreKeyOf(keyPath, &key)) return false;
    const int32_t type = unit->GetTypeId();
    if (type == kTypeString) return SettingsWriteText(key.c_str(), name, unit->AsText(nullptr));
    if (type == kTypeNumber || type == kTypeBoolean) {
        // Truncated to a whole number, low 32 bits kept; a value beyond any integer stores 0.
        double d = unit->AsNumber(nullptr);
        // The limit lies just below 2^63, which keeps the conversion defined; NaN and infinity
        // become 0. For example, -1.7 becomes -1 and is stored as 4294967295.
        int64_t whole = std::isfinite(d) && std::fabs(d) < 9.2e18 ? int64_t(d) : 0;
        return SettingsWriteNumber(key.c_str(), name, uint32_t(uint64_t(whole)));
    }
    return WriteStoredUnit(key.c_str(), name, unit);
}

bool DeleteRegistryValue(const char* keyPath, const char* valueName) {
    std::string key;
    if (!StoreKeyOf(keyPath, &key)) return false;
    return SettingsDeleteValue(key.c_str(), valueName != nullptr ? valueName : "");
}

bool DeleteRegistryTree(RegistryRoot root, const char* subKey) {
    // StoreKey would return the sub-key unchanged for kNone, which is the form of the current
    // user's keys, so the wrong tree would be deleted.
    if (root == RegistryRoot::kNone) return false;
    return SettingsDeleteTree(StoreKey(root, subKey != nullptr ? subKey : "").c_str());
}

void DeleteSessionKeys() {
    DeleteRegistryTree(RegistryRoot::kCurrentUser, (std::string(kRegistryBaseKey) + "\\Windows\\ResultWindow").c_str());
    DeleteRegistryTree(RegistryRoot::kCurrentUser, (std::string(kRegistryBaseKey) + "\\Dialogs").c_str());
}

void ClearRegistryCache() {
    // The entries are moved out first, so code run by a release finds an empty cache and not one
    // being walked.
    std::vector<CachedValue> cache = std::move(g_cache);
    g_cache.clear();
    for (CachedValue& c : cache) ReleaseReference(c.unit);
}

// CreateDialog passes the same rectangle as out and defaults. That works because each field's
// default is read before that field is written.
void ReadWindowRect(CRect* out, const char* group, const char* name, const CRect& defaults) {
    out->left = GetRegistryNumber(group, name, "left", defaults.left);
    out->top = GetRegistryNumber(group, name, "top", defaults.top);
    out->right = GetRegistryNumber(group, name, "right", defaults.right);
    out->bottom = GetRegistryNumber(group, name, "bottom", defaults.bottom);
}

void SaveWindowRect(const char* group, const char* name, const CRect& rect) {
    SetRegistryNumber(group, name, "left", rect.left);
    SetRegistryNumber(group, name, "top", rect.top);
    SetRegistryNumber(group, name, "right", rect.right);
    SetRegistryNumber(group, name, "bottom", rect.bottom);
}

int GetGeneralFontSize() { return GetRegistryNumber("Options\\Fonts", "General", "size", 3); }
int GetLanguageCharset() { return GetRegistryNumber("Options\\Fonts", "Language", "charset", 0); }
bool UseElementCounts() { return GetRegistryNumber("Options", nullptr, "use_element_counts", 1) != 0; }
bool IsAdvancedMode() { return GetRegistryNumber("Options", nullptr, "advanced_mode", 0) != 0; }

CUnit* GetOption(const char* keyName, const char* valueName, CUnit* defaultValue) {
    CUnit* value = ReadRegistryValue(OwnKey(keyName).c_str(), valueName);
    if (value != nullptr) return value;
    // The default is copied, so the caller does not get the very unit it passed in.
    return defaultValue != nullptr ? CopyOf(defaultValue) : nullptr;
}

void SetOption(const char* keyName, const char* valueName, CUnit* value) {
    // A null value is turned down by WriteRegistryValue, which leaves the option as it was.
    WriteRegistryValue(OwnKey(keyName).c_str(), valueName, value);
}

void SetDefaultOptions() {
    DeleteRegistryTree(RegistryRoot::kCurrentUser, (std::string(kRegistryBaseKey) + "\\Options").c_str());
    // Without this, options written during the run would still be answered from the cache. All
    // entries go, and values outside Options are read from the store again.
    ClearRegistryCache();
}

void ResetObjectCounts() {
    // The whole Windows key goes, including the ResultWindow key that DeleteSessionKeys removes.
    DeleteRegistryTree(RegistryRoot::kCurrentUser, (std::string(kRegistryBaseKey) + "\\Windows").c_str());
    ClearRegistryCache();
}

CUnit* Interface_getOption(CUnit*, CMethodCall& call) { return GetOption(call.ArgText(0), call.ArgText(1), call.Arg(2)); }

CUnit* Interface_setOption(CUnit*, CMethodCall& call) {
    SetOption(call.ArgText(0), call.ArgText(1), call.Arg(2));
    return nullptr;
}

CUnit* Interface_setDefaultOptions(CUnit*, CMethodCall&) {
    SetDefaultOptions();
    return nullptr;
}

CUnit* Interface_resetObjectCounts(CUnit*, CMethodCall&) {
    ResetObjectCounts();
    return nullptr;
}

int64_t GetFileCreationTime(const char* path) {
    int64_t seconds = 0;
    if (!FileBirthTime(path, &seconds)) {
        ReportErrorWithText("Cannot open file: ", path != nullptr ? path : "");
        return 0;
    }
    // Windows file times count 100 ns from 1601; only their high 32 bits are compared.
    constexpr uint64_t kEpoch = 116444736000000000ull;
    const uint64_t fileTime = uint64_t(int64_t(kEpoch) + seconds * 10000000);
    // The epoch's own low 32 bits are not zero, so steps do not fall on multiples of 429 seconds
    // after 1970: 0 seconds gives 0, but 100 seconds already carries into the high part and gives
    // 429.
    const int64_t high = int64_t(fileTime >> 32) - int64_t(kEpoch >> 32);
    return int64_t(double(high) * 429.4967296);
}
