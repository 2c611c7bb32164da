#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/message_box.h"

namespace {
// Every test process starts from a clean allocator and with its own per-user folders.
struct GlobalSetup : ::testing::Environment {
    void SetUp() override {
        PoolInit();
        SetErrorBoxSink(ShowMessageBox);
        ConnectPlatformReports();
        std::string base = TestTempDir();
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (base + "/documents").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    // The folder is per process; leaving it behind would fill the temp folder run after run.
    void TearDown() override {
        std::string base = TestTempDir();
        if (std::filesystem::path(base).filename().string().rfind("vorp-test-", 0) != 0) return;
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new GlobalSetup);
}  // namespace

std::string TestTempDir() {
    static std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorp-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}
