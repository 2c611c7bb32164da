// The SWF ADPCM codec beside FFmpeg: our encoder's stream in an FLV audio tag decodes in FFmpeg to our
// decoder's samples, and the packets of FFmpeg's adpcm_swf encoder decode with ours to FFmpeg's samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "swf/swf_adpcm.h"
#include "swf/swf_fields.h"
#include "swf_movies.h"

using namespace swf_test;
namespace fs = std::filesystem;

namespace {

// Appends the low bytes of v, highest first, as FLV fields require: 0x1234 in 3 bytes becomes 00
// 12 34.
void PutBE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An FLV file of one audio tag: SoundFormat 1 (ADPCM), 22050 Hz, 16-bit, mono, then the ADPCM data.
std::vector<uint8_t> FlvOfOneTag(const CByteStream& adpcm) {
    // Signature, version 1 and the flag for audio only. The header's own length of 9 follows, then
    // a zero, as no tag precedes the first.
    std::vector<uint8_t> f = {'F', 'L', 'V', 1, 0x04};
    PutBE(f, 9, 4);
    PutBE(f, 0, 4);
    // The tag's data size counts the sound header byte as well as the ADPCM bytes.
    uint32_t size = static_cast<uint32_t>(adpcm.length) + 1;
    f.push_back(8);
    PutBE(f, size, 3);
    PutBE(f, 0, 4);  // timestamp and its extension
    PutBE(f, 0, 3);  // stream id
    // Packs format, rate index, sample size and channel bit into one byte: 16 + 8 + 2 + 0 = 0x1A.
    f.push_back(0x1 << 4 | 2 << 2 | 1 << 1 | 0);
    f.insert(f.end(), adpcm.data, adpcm.data + adpcm.length);
    // Each tag is followed by its full length, the 11-byte tag header included.
    PutBE(f, 11 + size, 4);
    return f;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const void* data, size_t n) {
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// FFmpeg's decoding of a file to 16-bit samples.
std::vector<int16_t> FfmpegSamples(const std::string& file, const std::string& raw) {
    std::string output;
    int status = RunCommand("ffmpeg -v error -y -f flv -i " + ShellQuote(file) + " -f s16le " + ShellQuote(raw), output);
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded here and the caller goes on with whatever the raw file holds.
    EXPECT_EQ(status, 0) << output;
    std::vector<uint8_t> bytes = ReadFile(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Our decoding of the whole input.
std::vector<int16_t> OurSamples(const uint8_t* data, int32_t n, bool stereo) {
    SwfAdpcmDecoder d;
    SwfAdpcmDecoderInit(d, data, n, stereo);
    std::vector<int16_t> out;
    // Room for 1000 stereo frames of two samples each; mono uses the first half.
    std::vector<int16_t> chunk(2 * 1000);
    for (;;) {
        int32_t frames = SwfAdpcmDecode(d, chunk.data(), 1000);
        out.insert(out.end(), chunk.begin(), chunk.begin() + frames * (stereo ? 2 : 1));
        // A short count marks the end of the stream. When the length is an exact multiple of 1000,
        // one further call returns 0 and ends the loop.
        if (frames < 1000) break;
    }
    return out;
}

TEST(SwfAdpcmInterop, OurStreamDecodesInFfmpegToOurSamples) {
    fs::path dir = fs::path(TestTempDir()) / "adpcm";
    fs::create_directories(dir);
    struct Case {
        const char* name;
        std::vector<int16_t> samples;
    };
    std::vector<Case> cases = {{"one", {1234}}, {"n4096", {}}, {"n4097", {}}, {"n10000", {}},
                               {"silence", std::vector<int16_t>(5000, 0)}, {"clipping", {}}};
    // 4096 and 4097 lie on either side of the 4096 samples that one SWF ADPCM packet holds, so the
    // second length forces another packet. The waves and the noise add up to at most 14300, well
    // inside 16 bits.
    for (int32_t n : {4096, 4097, 10000}) {
        std::vector<int16_t>& s = cases[n == 4096 ? 1 : n == 4097 ? 2 : 3].samples;
        for (int32_t i = 0; i < n; ++i)
            s.push_back(static_cast<int16_t>(9000 * std::sin(i * 0.031) + 5000 * std::sin(i * 0.57 + 1) + (i * 7919 % 601) - 300));
    }
    // A square wave that jumps between the two 16-bit extremes every 40 samples, driving the
    // predictor into its limits.
    for (int32_t i = 0; i < 9000; ++i) cases[5].samples.push_back((i / 40) % 2 != 0 ? 32767 : -32768);
    for (const Case& c : cases) {
        CByteStream adpcm;
        CSwfBitWriter writer(adpcm);
        SwfAdpcmEncode(writer, c.samples.data(), static_cast<int32_t>(c.samples.size()));
        std::vector<uint8_t> flv = FlvOfOneTag(adpcm);
        std::string file = (dir / (std::string(c.name) + ".flv")).string();
        WriteFile(file, flv.data(), flv.size());
        std::vector<int16_t> theirs = FfmpegSamples(file, (dir / (std::string(c.name) + ".raw")).string());
        std::vector<int16_t> ours = OurSamples(adpcm.data, adpcm.length, false);
        // ADPCM is lossy, so the source gives only a minimum length; the exact comparison is
        // between the two decoders.
        ASSERT_GE(theirs.size(), c.samples.size()) << c.name;
        EXPECT_EQ(theirs, ours) << c.name;
    }
}

TEST(SwfAdpcmInterop, FfmpegPacketsDecodeWithOursToFfmpegSamples) {
    fs::path dir = fs::path(TestTempDir()) / "adpcm";
    fs::create_directories(dir);
    for (int channels : {1, 2}) {
        std::vector<int16_t> pcm;
        // Samples are interleaved, so the count grows with the channels and both runs last 11025
        // frames, half a second at 22050 Hz.
        for (int32_t i = 0; i < 11025 * channels; ++i)
            pcm.push_back(static_cast<int16_t>(12000 * std::sin(i * 0.02) + (i * 7919 % 2001) - 1000));
        std::string raw = (dir / ("in" + std::to_string(channels) + ".raw")).string();
        WriteFile(raw, pcm.data(), pcm.size() * 2);
        std::string flv = (dir / ("ffmpeg" + std::to_string(channels) + ".flv")).string();
        std::string output;
        ASSERT_EQ(RunCommand("ffmpeg -v error -y -f s16le -ar 22050 -ac " + std::to_string(channels) + " -i " +
                                 ShellQuote(raw) + " -c:a adpcm_swf -f flv " + ShellQuote(flv),
                             output),
                  0)
            << output;
        std::vector<int16_t> theirs = FfmpegSamples(flv, (dir / ("out" + std::to_string(channels) + ".raw")).string());

        // Every audio tag's data after its one-byte header is one packet.
        std::vector<uint8_t> f = ReadFile(flv);
        // The 9-byte file header and the 4-byte size before the first tag make 13 bytes, which is
        // also where the walk over the tags starts.
        ASSERT_GT(f.size(), 13u);
        std::vector<int16_t> ours;
        size_t at = 13;
        int packets = 0;
        while (at + 11 <= f.size()) {
            uint8_t type = f[at];
            // The data size is a 24-bit big-endian number right after the type byte: 00 01 02
            // means 258.
            size_t size = static_cast<size_t>(f[at + 1]) << 16 | f[at + 2] << 8 | f[at + 3];
            size_t data = at + 11;
            ASSERT_LE(data + size, f.size());
            // Type 8 is audio. Other tags, such as metadata, are stepped over, as is an audio tag
            // with nothing after its header byte.
            if (type == 8 && size > 1) {
                EXPECT_EQ(f[data] >> 4, 1);
                bool stereo = (f[data] & 1) != 0;
                EXPECT_EQ(stereo, channels == 2);
                // OurSamples sets up a new decoder on each call, so every packet is decoded from
                // its own start without state from the one before. Appending the parts in file
                // order rebuilds the whole sound.
                std::vector<int16_t> part = OurSamples(&f[data + 1], static_cast<int32_t>(size - 1), stereo);
                ours.insert(ours.end(), part.begin(), part.end());
                ++packets;
            }
            // Skips the data and the 4-byte size behind it: a tag at 13 with 100 data bytes puts
            // the next one at 128.
            at = data + size + 4;
        }
        // More than one packet is needed for the comparison to cover the joins between packets.
        EXPECT_GT(packets, 1);
        EXPECT_EQ(ours, theirs) << channels << " channels";
    }
}

}  // namespace
