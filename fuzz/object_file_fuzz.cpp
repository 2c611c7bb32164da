// libFuzzer target: object files read from outside bytes, with their embedded archives, from memory.
#include "core/object_file.h"
#include "fuzz_common.h"

// The input picks its own reads: after the first string, each byte taken modulo 6 selects the next
// reader, so a byte of 10 gives 4 and skips a length read from the input. The loop stops at 256
// reads or on overrun, and at most 64 archive entries are then read to their end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    {
        CObjectFile object;
        if (!object.OpenMemory(data, fuzz::Size(size), "fuzz.object")) return 0;
        CArchiveFile* archive = object.ReadBody();
        if (!object.failed) {
            object.ReadString();
            for (int k = 0; k < 256 && !object.Overrun(); ++k) {
                switch (object.ReadByte() % 6) {
                    case 0: object.ReadString(); break;
                    case 1: object.ReadNumber(); break;
                    case 2: object.ReadPath(); break;
                    case 3: object.ReadU32(); break;
                    case 4: object.Skip(static_cast<int32_t>(object.ReadVarUInt())); break;
                    default: {
                        uint8_t buffer[16];
                        object.ReadMasked(buffer, sizeof buffer);
                    }
                }
            }
            if (archive != nullptr) {
                for (int32_t i = 0; i < archive->Count() && i < 64; ++i) {
                    CFile entry(2);
                    if (archive->OpenEntry(entry, i)) {
                        while (!entry.AtEnd()) entry.ReadByte();
                    }
                }
            }
        }
    }
    // Runs after the inner block, so the object file and its entry files are already destroyed
    // when the archives close.
    CloseAllArchives();
    return 0;
}
