// The SWF variant of IMA ADPCM: a 2-bit code-size field, then packets of 4096 samples per channel, each
// starting with the raw first sample (16 bits) and a 6-bit step index per channel, then one code per
// further sample. The encoder writes 5-bit mono codes; the decoder reads 2- to 5-bit codes, mono or stereo.
#pragma once

#include <cstdint>

class CSwfBitWriter;

// Encodes count 16-bit mono samples with 5-bit codes and finishes the writer (the last byte padded).
void SwfAdpcmEncode(CSwfBitWriter& writer, const int16_t* samples, int32_t count);

struct SwfAdpcmDecoder {
    bool stereo;
    int32_t codeSize;  // 0 until read from the data
    const uint8_t* input;
    const uint8_t* inputEnd;
    uint32_t bitBuffer;
    int32_t bitCount;  // valid low bits of bitBuffer
    int32_t predicted[2];
    int32_t stepIndex[2];
    int64_t counter;   // sample frames decoded
};

// Prepares the decoder over length bytes of input; nothing is read yet.
void SwfAdpcmDecoderInit(SwfAdpcmDecoder& decoder, const uint8_t* input, int32_t length, bool stereo);
// Decodes up to count sample frames (interleaved left, right for stereo) and keeps the state for the
// next call. Never reads past the input; answers the frames decoded, fewer than count when it ends.
int32_t SwfAdpcmDecode(SwfAdpcmDecoder& decoder, int16_t* output, int32_t count);
