// libFuzzer target: the SWF ADPCM decoder on outside bytes. The kept corpus is replayed by the SWF tests.
// Input: byte 0 bit 0 the stereo flag; bytes 1 and 2 the number of frames to decode (little-endian);
// the rest the ADPCM data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "swf/swf_adpcm.h"

inline int32_t DecodeSwfAdpcmInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    bool stereo = (data[0] & 1) != 0;
    int32_t count = data[1] | data[2] << 8;
    const uint8_t* input = data + 3;
    int32_t length = static_cast<int32_t>(size - 3);
    std::vector<int16_t> out(static_cast<size_t>(count) * 2 + 2);
    SwfAdpcmDecoder decoder;
    SwfAdpcmDecoderInit(decoder, input, length, stereo);
    // Two calls, so that the state kept between them is exercised too.
    int32_t first = SwfAdpcmDecode(decoder, out.data(), count / 2);
    int32_t second = first < count / 2 ? 0 : SwfAdpcmDecode(decoder, out.data() + first * (stereo ? 2 : 1), count - count / 2);
    return first + second;
}

#ifndef VORP_NO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodeSwfAdpcmInput(data, size);
    return 0;
}
#endif
