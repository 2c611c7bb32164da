// The SWF ADPCM codec (swf/swf_adpcm.*).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "swf/swf_adpcm.h"
#include "swf/swf_fields.h"
#include "swf/swf_test_util.h"

namespace {

std::vector<uint8_t> Encode(const std::vector<int16_t>& samples) {
    CByteStream s;
    CSwfBitWriter writer(s);
    SwfAdpcmEncode(writer, samples.data(), static_cast<int32_t>(samples.size()));
    return swf_test::Bytes(s);
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& data, int32_t frames, bool stereo, int32_t* decoded) {
    SwfAdpcmDecoder d;
    SwfAdpcmDecoderInit(d, data.data(), static_cast<int32_t>(data.size()), stereo);
    std::vector<int16_t> out(static_cast<size_t>(frames) * (stereo ? 2 : 1) + 1, 0x5555);
    *decoded = SwfAdpcmDecode(d, out.data(), frames);
    out.resize(static_cast<size_t>(*decoded) * (stereo ? 2 : 1));
    return out;
}

std::vector<int16_t> Sine(int32_t n) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(12000 * std::sin(i * 0.05));
    return s;
}

TEST(SwfAdpcm, StartsWithCodeSizeFiveAndTheFirstSample) {
    std::vector<uint8_t> data = Encode({0x1234, 0x1234});
    // 11, then 0001 0010 0011 0100, then index 0 (difference 0), then code 0, padding.
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(swf_test::Hex(data.data(), 4), "c4 8d 00 00");
}

TEST(SwfAdpcm, PacketsOf4096Samples) {
    struct Row {
        int32_t samples;
        size_t bytes;
    };
    // 2 + per packet 22 bits + 5 bits for every other sample.
    const Row rows[] = {{1, 3}, {4096, (2 + 22 + 5 * 4095 + 7) / 8}, {4097, (2 + 22 * 2 + 5 * 4095 + 7) / 8},
                        {10000, (2 + 22 * 3 + 5 * (10000 - 3) + 7) / 8}};
    for (const Row& row : rows) {
        std::vector<int16_t> samples = Sine(row.samples);
        std::vector<uint8_t> data = Encode(samples);
        EXPECT_EQ(data.size(), row.bytes) << row.samples;
        int32_t decoded = 0;
        std::vector<int16_t> back = Decode(data, row.samples, false, &decoded);
        EXPECT_EQ(decoded, row.samples);
        // Every packet starts with its raw sample.
        for (int32_t i = 0; i < row.samples; i += 4096) EXPECT_EQ(back[static_cast<size_t>(i)], samples[static_cast<size_t>(i)]);
        double error = 0;
        for (int32_t i = 0; i < row.samples; ++i) error += std::abs(back[static_cast<size_t>(i)] - samples[static_cast<size_t>(i)]);
        EXPECT_LT(error / row.samples, 200) << row.samples;
    }
    // The second packet of 4097 samples: its raw first sample and index, right after the first packet.
    std::vector<int16_t> samples = Sine(4097);
    std::vector<uint8_t> data = Encode(samples);
    CByteStream s;
    s.WriteBytes(data.data(), static_cast<int32_t>(data.size()));
    s.cursor = 0;
    for (int32_t skip = 2 + 22 + 5 * 4095; skip > 0; skip -= 16) s.ReadBits(skip < 16 ? skip : 16);
    EXPECT_EQ(s.ReadSignedBits(16), samples[4096]);
    EXPECT_EQ(s.ReadBits(6), 0u);  // the last sample: difference 0
}

TEST(SwfAdpcm, SilenceEncodesZeroCodesAndDecodesToZeros) {
    std::vector<int16_t> silence(100, 0);
    std::vector<uint8_t> data = Encode(silence);
    EXPECT_EQ(data[0], 0xC0);
    for (size_t i = 1; i < data.size(); ++i) EXPECT_EQ(data[i], 0) << i;
    int32_t decoded = 0;
    std::vector<int16_t> back = Decode(data, 100, false, &decoded);
    ASSERT_EQ(decoded, 100);
    // Code 0 still moves by the smallest reconstructed step: the decoder adds step / 16, 0 at index 0.
    for (int16_t v : back) EXPECT_EQ(v, 0);
}

TEST(SwfAdpcm, DecodingClampsInsteadOfWrapping) {
    CByteStream s;
    CSwfBitWriter w(s);
    w.Put(3, 2);
    w.Put(32767, 16);
    w.Put(63, 6);  // step 3024
    w.Put(0x0F, 5);  // the largest positive difference
    w.Put(0x1F, 5);  // and then the largest negative one
    w.Finish();
    std::vector<uint8_t> data = swf_test::Bytes(s);
    int32_t decoded = 0;
    std::vector<int16_t> back = Decode(data, 3, false, &decoded);
    ASSERT_EQ(decoded, 3);
    EXPECT_EQ(back[0], 32767);
    EXPECT_EQ(back[1], 32767);
    // Index 63 + 16 = 79, step 13899: 13899 + 6949 + 3474 + 1737 + 868 below the clamped value.
    EXPECT_EQ(back[2], 32767 - (13899 + 6949 + 3474 + 1737 + 868));
}

TEST(SwfAdpcm, DecoderStopsAtTheEndOfItsInput) {
    std::vector<int16_t> samples = Sine(50);
    std::vector<uint8_t> data = Encode(samples);
    for (size_t cut = 0; cut < data.size(); ++cut) {
        std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<long>(cut));
        int32_t decoded = 0;
        Decode(part, 50, false, &decoded);
        // Only frames whose bits are all there: 2 + 22 + 5 per further frame.
        int64_t bits = static_cast<int64_t>(cut) * 8;
        int32_t expected = bits < 24 ? 0 : static_cast<int32_t>(1 + (bits - 24) / 5);
        EXPECT_EQ(decoded, std::min(expected, 50)) << cut;
    }
    int32_t decoded = -1;
    Decode({}, 10, true, &decoded);
    EXPECT_EQ(decoded, 0);
}

TEST(SwfAdpcm, StereoAndSmallerCodeSizesDecode) {
    // Two-bit codes, stereo: each frame of the packet header holds two raw samples and indices.
    CByteStream s;
    CSwfBitWriter w(s);
    w.Put(0, 2);  // code size 2
    w.Put(100, 16);
    w.Put(0, 6);
    w.Put(static_cast<uint32_t>(-100) & 0xFFFF, 16);
    w.Put(0, 6);
    w.Put(1, 2);  // left: +7 + 3
    w.Put(3, 2);  // right: -(7 + 3)
    w.Finish();
    std::vector<uint8_t> data = swf_test::Bytes(s);
    int32_t decoded = 0;
    std::vector<int16_t> back = Decode(data, 2, true, &decoded);
    ASSERT_EQ(decoded, 2);
    EXPECT_EQ(back, (std::vector<int16_t>{100, -100, 110, -110}));
    // The decoder keeps its state between calls.
    std::vector<int16_t> samples = Sine(9000);
    std::vector<uint8_t> mono = Encode(samples);
    SwfAdpcmDecoder d;
    SwfAdpcmDecoderInit(d, mono.data(), static_cast<int32_t>(mono.size()), false);
    int32_t n = 0;
    std::vector<int16_t> whole = Decode(mono, 9000, false, &n);
    std::vector<int16_t> pieces(9000);
    int32_t at = 0;
    while (at < 9000) {
        int32_t got = SwfAdpcmDecode(d, pieces.data() + at, std::min(1000, 9000 - at));
        ASSERT_GT(got, 0);
        at += got;
    }
    EXPECT_EQ(pieces, whole);
}

}  // namespace
