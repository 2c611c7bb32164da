// libFuzzer target: content archives read from outside bytes, from memory.
#include "core/archive.h"
#include "fuzz_common.h"

// Attaches the input bytes to an archive as its file and, once the directory reads, looks up one
// name and visits at most 64 entries. Each is read by two routes: extracted whole into a stream,
// then opened as a file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    CArchiveFile archive;
    archive.file.AttachMemory(data, fuzz::Size(size));
    archive.file.path = "fuzz.archive";
    if (!archive.ReadDirectory()) return 0;
    archive.FindEntry("main.html", "common");
    for (int32_t i = 0; i < archive.Count() && i < 64; ++i) {
        CByteStream stream;
        archive.ExtractToStream(stream, i);
        CFile entry(2);
        if (archive.OpenEntry(entry, i)) {
            uint8_t buffer[256];
            // A 600-byte entry is read as 256, 256 and 88 bytes; a failed read ends the loop,
            // which might otherwise never reach the end.
            while (!entry.AtEnd()) {
                int32_t n = entry.Remaining() < 256 ? entry.Remaining() : 256;
                if (!entry.Read(buffer, n)) break;
            }
        }
    }
    return 0;
}
