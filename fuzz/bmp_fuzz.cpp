// libFuzzer target: the BMP reader on outside bytes read from a memory file. The kept corpus is
// replayed by the raster tests.
#include "image_file_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    image_files::Run("bmp", data, size);
    return 0;
}
