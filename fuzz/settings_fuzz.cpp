// libFuzzer target: outside bytes as the per-user settings file, then the typed reads the shell makes
// of it: numbers, texts, window rectangles, the workspace list and object values stored in the
// object-file form. Each input starts from a store that reads the file afresh. The kept corpus is
// replayed by CTest (fuzz/corpus.cmake).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/registry.h"
#include "fuzz_common.h"
#include "object/object.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "shell/registry_values.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace {

void SetUp() {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kAllLayers);
}

// Reads a value the way the shell does and lets it go.
void ReadAndRelease(const std::string& key, const char* name) {
    CUnit* unit = ReadRegistryValue(key.c_str(), name);
    if (unit == nullptr) return;
    AddReference(unit);
    unit->AsText(nullptr);
    unit->AsNumber(nullptr);
    ReleaseReference(unit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUp();
    const std::string folder = UserConfigFolder();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    MakeFolders(folder);
    FILE* file = fopen(SettingsFilePath().c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    SettingsForget();
    ClearRegistryCache();

    const std::string root = GetRegistryRootPath();
    for (const char* group : {"Options", "Windows\\Main", "Windows\\ResultWindow", "Recent", "Dialogs\\x"}) {
        for (const char* name : {"left", "top", "right", "bottom", "workspace", "detect_crash", "", "value", "associate"}) {
            GetRegistryNumber(group, nullptr, name, 7);
            GetRegistryString(group, nullptr, name, "default");
            ReadAndRelease(root + "\\" + group, name);
        }
        CRect rect{};
        ReadWindowRect(&rect, group, nullptr, CRect{1, 2, 3, 4});
    }
    GetGeneralFontSize();
    GetLanguageCharset();
    UseElementCounts();
    IsAdvancedMode();
    // Keys named by the file itself: the first few the store holds.
    ReadAndRelease("HKEY_CURRENT_USER\\Software\\VORP\\R3\\Options", "workspace");
    ReadAndRelease("HKEY_CLASSES_ROOT\\.movie", "");
    ClearRegistryCache();
    return 0;
}
