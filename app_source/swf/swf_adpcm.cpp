/*
 * Compresses 16-bit samples to SWF ADPCM and expands them again. Both directions keep a predicted
 * sample and an index into a table of step sizes; each code gives a signed difference in fractions
 * of the step and then moves the index. Encoder and decoder must update this state in exactly the
 * same way, or the output drifts until the next packet start resets it. The decoder must be
 * initialised first and can then be called repeatedly, since its bit buffer, channel state and
 * frame counter live in the caller's struct.
 */
#include "swf/swf_adpcm.h"

#include "swf/swf_fields.h"

namespace {

// Counted per channel, including the raw first sample, so a full packet holds 4095 codes per
// channel.
constexpr int32_t kPacketSamples = 4096;

constexpr int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index adjustments by code size (2 to 5 bits), indexed by the code without its sign bit.
constexpr int32_t kIndex2[2] = {-1, 2};
constexpr int32_t kIndex3[4] = {-1, -1, 2, 4};
constexpr int32_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int32_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Selected by code size minus 2. Each table has one entry per magnitude, 2 to the power of (bits -
// 1).
constexpr const int32_t* kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Takes n bits (at most 16) most significant first; false when the input ends first.
bool TakeBits(SwfAdpcmDecoder& d, int32_t n, uint32_t& value) {
    // Filling up to 25 or more bits covers the largest request of 16, so falling short below means
    // the input has ended. Bits already used remain above bitCount and are masked off.
    while (d.bitCount <= 24 && d.input < d.inputEnd) {
        d.bitBuffer = d.bitBuffer << 8 | *d.input++;
        d.bitCount += 8;
    }
    if (d.bitCount < n) return false;
    d.bitCount -= n;
    value = (d.bitBuffer >> d.bitCount) & ((1u << n) - 1);
    return true;
}

}  // namespace

void SwfAdpcmEncode(CSwfBitWriter& writer, const int16_t* samples, int32_t count) {
    writer.Put(3, 2);  // 5-bit codes
    int32_t predicted = 0;
    int32_t index = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t sample = samples[i];
        if (i % kPacketSamples == 0) {
            writer.Put(static_cast<uint32_t>(sample) & 0xFFFF, 16);
            predicted = sample;
            // The starting step is the smallest one not below the jump to the next sample: a jump
            // of 100 gives index 28 (step 107). The search stops at 63, the largest index the
            // 6-bit field can hold. A packet's lone last sample uses a jump of 0.
            int32_t difference = i + 1 < count ? samples[i + 1] - sample : 0;
            if (difference < 0) difference = -difference;
            index = 63;
            for (int32_t j = 0; j <= 62; ++j) {
                if (kStepTable[j] >= difference) {
                    index = j;
                    break;
                }
            }
            writer.Put(static_cast<uint32_t>(index), 6);
            continue;
        }
        int32_t diff = sample - predicted;
        uint32_t code = 0;
        if (diff < 0) {
            code = 0x10;
            diff = -diff;
        }
        // The magnitude bits stand for the step, its half, quarter and eighth. With step 16 and a
        // difference of 20, bits 8 and 2 are set (16 + 4), the code is 10 and the index rises by
        // 4.
        int32_t step = kStepTable[index];
        int32_t reconstructed = 0;
        for (uint32_t bit = 8; bit != 0; bit >>= 1) {
            // A step halved to 0 adds nothing: its bit stays clear, so silence codes as 0.
            if (step > 0 && diff >= step) {
                code |= bit;
                diff -= step;
                reconstructed += step;
            }
            step >>= 1;
        }
        // The remaining sixteenth of the step is added because the decoder adds it too: in the
        // example 20 becomes 21. Predicting from this rebuilt value, not from the true sample,
        // keeps rounding errors from piling up.
        reconstructed += step;
        predicted = Clamp((code & 0x10) != 0 ? predicted - reconstructed : predicted + reconstructed, -32768, 32767);
        index = Clamp(index + kIndex5[code & 0x0F], 0, 88);
        writer.Put(code, 5);
    }
    writer.Finish();
}

void SwfAdpcmDecoderInit(SwfAdpcmDecoder& decoder, const uint8_t* input, int32_t length, bool stereo) {
    decoder.stereo = stereo;
    decoder.codeSize = 0;
    decoder.input = input;
    // Null input or a length of zero or less gives an empty range, so decoding answers 0 frames.
    decoder.inputEnd = input != nullptr && length > 0 ? input + length : input;
    decoder.bitBuffer = 0;
    decoder.bitCount = 0;
    for (int c = 0; c < 2; ++c) {
        decoder.predicted[c] = 0;
        decoder.stepIndex[c] = 0;
    }
    decoder.counter = 0;
}

int32_t SwfAdpcmDecode(SwfAdpcmDecoder& d, int16_t* output, int32_t count) {
    if (d.codeSize == 0) {
        uint32_t field;
        if (!TakeBits(d, 2, field)) return 0;
        d.codeSize = static_cast<int32_t>(field) + 2;
    }
    const int32_t channels = d.stereo ? 2 : 1;
    const int32_t bits = d.codeSize;
    const uint32_t signBit = 1u << (bits - 1);
    const int32_t* adjust = kIndexTables[bits - 2];
    int32_t done = 0;
    for (; done < count; ++done) {
        // The counter runs on across calls, so a packet may be split between them. It is tested
        // once per frame, so both channels read their packet header in the same frame.
        bool packetStart = d.counter % kPacketSamples == 0;
        for (int32_t c = 0; c < channels; ++c) {
            uint32_t field;
            if (packetStart) {
                uint32_t index;
                // If the input ends inside a stereo frame, the left sample may already be stored,
                // but the frame is not counted.
                if (!TakeBits(d, 16, field) || !TakeBits(d, 6, index)) return done;
                // The cast restores the sign: 0xFFFF becomes -1. The 6-bit index is at most 63 and
                // needs no clamping.
                d.predicted[c] = static_cast<int16_t>(field);
                d.stepIndex[c] = static_cast<int32_t>(index);
            } else {
                if (!TakeBits(d, bits, field)) return done;
                int32_t step = kStepTable[d.stepIndex[c]];
                int32_t difference = 0;
                for (uint32_t bit = signBit >> 1; bit != 0; bit >>= 1) {
                    if ((field & bit) != 0) difference += step;
                    step >>= 1;
                }
                difference += step;
                int32_t magnitude = static_cast<int32_t>(field & (signBit - 1));
                int32_t p = (field & signBit) != 0 ? d.predicted[c] - difference : d.predicted[c] + difference;
                d.predicted[c] = Clamp(p, -32768, 32767);
                d.stepIndex[c] = Clamp(d.stepIndex[c] + adjust[magnitude], 0, 88);
            }
            output[done * channels + c] = static_cast<int16_t>(d.predicted[c]);
        }
        ++d.counter;
    }
    return done;
}
