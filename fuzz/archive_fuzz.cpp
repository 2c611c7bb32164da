// libFuzzer target: content archives read from outside bytes.
#include "core/archive.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::WriteInput(data, size);
    CArchiveFile archive;
    if (!archive.OpenPath(path)) return 0;
    archive.FindEntry("main.html", "common");
    for (int32_t i = 0; i < archive.Count() && i < 64; ++i) {
        CByteStream stream;
        archive.ExtractToStream(stream, i);
        CFile entry(2);
        if (archive.OpenEntry(entry, i)) {
            uint8_t buffer[256];
            while (!entry.AtEnd()) {
                int32_t n = entry.Remaining() < 256 ? entry.Remaining() : 256;
                if (!entry.Read(buffer, n)) break;
            }
        }
    }
    return 0;
}
