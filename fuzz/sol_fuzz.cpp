// libFuzzer target: the Flash Player settings file (settings.sol, AMF0) on outside bytes. Each input is
// read, written back and compared; one that reads is also trusted on a copy in a scratch HOME, which
// must leave it as it was unless the writer reproduced it byte for byte. The kept corpus is replayed by
// CTest (fuzz/corpus.cmake).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/amf_writer.h"
#include "export/html_page.h"
#include "fuzz_common.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "values/value_units.h"

namespace {

void SetUp() {
    fuzz::Start(fuzz::kScratchFolders | fuzz::kAllLayers, [] {
        setenv("HOME", getenv("XDG_DATA_HOME"), 1);
        SysMakeFolder(FlashPlayerSettingsPath().substr(0, FlashPlayerSettingsPath().rfind('/')).c_str());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUp();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bool unchanged = false;
    {
        CAmfWriter amf;
        if (!amf.ReadSolBytes(bytes, "settings.sol")) return 0;
        amf.WriteSol();
        unchanged = amf.IsUnchanged();
        amf.HasTrustedPath("/srv/exports");
    }
    std::string path = FlashPlayerSettingsPath();
    if (!WriteExportFileSafely(path.c_str(), bytes)) abort();
    bool trusted = TrustFolderInFlashPlayer("/srv/exports/movie.swf");
    std::string after;
    SysReadWholeFile(path.c_str(), after);
    // A file the writer cannot reproduce is never rewritten.
    if (!unchanged && after != bytes) abort();
    // A trusted file reads back with the folder trusted and reproduces itself.
    if (trusted) {
        CAmfWriter again;
        if (!again.ReadSolBytes(after, "settings.sol") || !again.HasTrustedPath("/srv/exports")) abort();
        again.WriteSol();
        if (!again.IsUnchanged()) abort();
    }
    return 0;
}
