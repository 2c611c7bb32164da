// The kept corpus of the ADPCM fuzz target, replayed through the target's own input handling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define VORP_NO_FUZZ_ENTRY
#include "../../fuzz/swf_adpcm_fuzz.cpp"

namespace {

TEST(SwfAdpcmFuzzCorpus, EveryKeptInputDecodesWithinItsBytes) {
    std::filesystem::path dir = std::filesystem::path(VORP_SOURCE_DIR) / "fuzz/corpus/swf_adpcm";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t frames = DecodeSwfAdpcmInput(bytes.data(), bytes.size());
        // Bytes 1 and 2 hold the requested frame count, low byte first: 0x10 0x27 asks for 10000.
        // An input too short to hold them must decode to no frames.
        int32_t asked = bytes.size() < 3 ? 0 : bytes[1] | bytes[2] << 8;
        EXPECT_LE(frames, asked) << entry.path();
        ++inputs;
    }
    // Without a minimum, an empty corpus folder would pass with nothing decoded.
    EXPECT_GE(inputs, 6);
}

}  // namespace
