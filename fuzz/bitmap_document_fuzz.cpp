// libFuzzer target: Bitmap documents read from outside bytes (geometry, canvas size, transparency key
// and zoom properties), each Bitmap drawn once.
#include "bitmap_document_run.h"
#include "core/archive.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bitmap_document::Run(fuzz::WriteInput(data, size, ".bitmap"));
    CloseAllArchives();
    return 0;
}
