// Shared set-up of the fuzz targets: the allocator and quiet error output (every box answered at
// once), and the parts of the program a target starts once before its first input (fuzz::Start).
// Inputs are read from memory, except by targets whose reader takes a file name only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/pool_alloc.h"
#include "object/document_types.h"
#include "object/type_registry.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "script/keyword_tables.h"
#include "script/script_class.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace fuzz {

inline int QuietBox(const char*, const char*, unsigned, void*) { return 1; }

// A results window that keeps nothing: messages (a script's trace, a refused document's reason) are
// dropped instead of reaching standard error once per input.
class QuietResults : public ErrorOutputHost {
public:
    CResultWindow* ShowResultWindow() override { return reinterpret_cast<CResultWindow*>(this); }
    void AppendMessage(CResultWindow*, const char*) override {}
    void ActivateWindow(CResultWindow*, bool) override {}
    void RaiseWindow(CResultWindow*) override {}
    void RefreshResultWindow() override {}
    void* GetMainWindowHandle() override { return nullptr; }
};

// Called at the start of every input: the first call sets up the process.
inline void Begin() {
    static bool ready = [] {
        PoolInit();
        SetMessageBoxHook(&QuietBox, nullptr);
        SetErrorBoxSink(ShowMessageBox);
        static QuietResults results;
        SetErrorOutputHost(&results);
        return true;
    }();
    (void)ready;
    ResetErrorCount(false);
}

// Writes the input to a scratch file of the process (its name ending in the suffix), for the readers
// that take a file name only, and returns its path.
inline const char* WriteInput(const uint8_t* data, size_t size, const char* suffix = "") {
    Begin();
    static std::string path;
    const char* tmp = getenv("TMPDIR");
    path = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vorp-fuzz-" + std::to_string(getpid()) + suffix;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
    return path.c_str();
}

// Settings, data and documents a run writes go to a folder of the process's own, so that inputs
// naming files never touch the user's.
inline void UseScratchFolders() {
    const char* tmp = getenv("TMPDIR");
    static std::string folder = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vorp_fuzz_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) abort();
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
    SetBaseFolder(folder.c_str());
}

// The parts of the program a target starts before its first input, besides what Begin sets up: the
// scratch folders when asked for, then the shared units (always), then the rest in the order listed.
enum StartParts : uint32_t {
    kSharedUnitsOnly = 0,            // nothing besides the shared units
    kScratchFolders = 1u << 0,       // settings, data and documents in a folder of the process's own
    kPrototypes = 1u << 1,           // the script prototypes only
    kAllLayers = 1u << 2,            // every layer's classes (the prototypes included)
    kFileTypes = 1u << 3,            // the document file types
    kScripts = 1u << 4,              // the keyword tables and the script run-time
    kRegistryClassNames = 1u << 5,   // with kScripts: class names known to the type registry
};

inline void StartOnce(uint32_t parts) {
    Begin();
    if ((parts & kScratchFolders) != 0) UseScratchFolders();
    CreateSharedUnits();
    if ((parts & kAllLayers) != 0) RegisterAllLayers();
    else if ((parts & kPrototypes) != 0) RegisterPrototypes();
    if ((parts & kFileTypes) != 0) RegisterFileTypes();
    if ((parts & kScripts) != 0) {
        InitScriptKeywordTables();
        if ((parts & kRegistryClassNames) != 0) UseRegistryClassNames();
        InitScriptRuntime();
    }
}

// Called at the start of every input: the first call starts the parts named, then runs extra (the
// target's own set-up); every call then does what Begin does.
template <typename Extra>
inline void Start(uint32_t parts, Extra extra) {
    static const bool ready = [&] {
        StartOnce(parts);
        extra();
        return true;
    }();
    (void)ready;
    Begin();
}
inline void Start(uint32_t parts) {
    Start(parts, [] {});
}

// The input as a size the readers take: inputs past 2 GiB are cut there.
inline int32_t Size(size_t size) { return size > 0x7FFFFFF0u ? 0x7FFFFFF0 : static_cast<int32_t>(size); }

// Reads the fuzz input a byte at a time; past the end every read gives 0.
struct ByteReader {
    ByteReader(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | static_cast<uint32_t>(Byte()) << 24; }
    int16_t Short() {
        uint16_t v = static_cast<uint16_t>(Byte() | (Byte() << 8));
        int16_t s;
        std::memcpy(&s, &v, 2);
        return s;
    }
    int32_t Int() {
        uint32_t v = static_cast<uint32_t>(Short() & 0xFFFF) | static_cast<uint32_t>(Short() & 0xFFFF) << 16;
        int32_t s;
        std::memcpy(&s, &v, 4);
        return s;
    }
};

}  // namespace fuzz
