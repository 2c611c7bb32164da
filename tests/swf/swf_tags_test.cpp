// Control, display-list, bitmap and sound tags (swf/swf_tags.*).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "swf/swf_shape.h"
#include "swf/swf_tags.h"
#include "swf/swf_test_util.h"

using swf_test::Hex;
using swf_test::Written;

namespace {

class SwfTagsTest : public swf_test::SwfTest {
protected:
    CSwfMovie ids_{true};  // character ids from 1
};

TEST_F(SwfTagsTest, TagBytes) {
    struct Row {
        const char* name;
        std::function<CSwfRecord*()> make;
        const char* bytes;
    };
    const Row rows[] = {
        {"background without alpha", [] { return MakeSwfSetBackgroundColor(SwfRgba(1, 2, 3, 4, true)); },
         "43 02 01 02 03"},
        {"frame label", [] { return MakeSwfFrameLabel("ab"); }, "c3 0a 61 62 00"},
        {"remove depth 5", [] { return MakeSwfRemoveObject2(5); }, "02 07 05 00"},
        {"move at depth 5",
         [] { return MakeSwfPlaceObject2(false, false, false, true, 5, 0, nullptr, nullptr, 0, nullptr, 0); },
         "83 06 01 05 00"},
        {"place with every field",
         [] {
             // m and cx are gone once this function returns, and the tag is written only after
             // that, so the maker has to take over their contents during the call. The same goes
             // for the sample and JPEG arrays in the rows below.
             CSwfMatrix m(false, 0, 0, false, 0, 0, 100, -50);
             CSwfColorTransform cx(true, true, 256, 256, 256, 256, -20, 0, 10, 0);
             return MakeSwfPlaceObject2(true, true, true, false, 1, 7, &m, &cx, 300, "n", 9);
         },
         "99 06 7e 01 00 07 00 10 c9 9c e9 00 40 10 04 03 ec 00 00 a0 00 2c 01 6e 00 09 00"},
        {"AS3 network", [] { return MakeSwfFileAttributes("network", true); }, "44 11 09 00 00 00"},
        {"AS3 local", [] { return MakeSwfFileAttributes("local", true); }, "44 11 08 00 00 00"},
        {"AS2 Network is not network", [] { return MakeSwfFileAttributes("Network", false); }, "44 11 00 00 00 00"},
        {"raw sound at 44100 Hz takes rate code 0",
         [] {
             const uint8_t s[3] = {0x80, 0x90, 0x70};
             return MakeSwfDefineSoundRaw(3, 44100, s);
         },
         "8a 03 01 00 30 03 00 00 00 80 90 70"},
        {"raw sound at 22050 Hz",
         [] {
             const uint8_t s[1] = {0x80};
             return MakeSwfDefineSoundRaw(1, 22050, s);
         },
         "88 03 01 00 38 01 00 00 00 80"},
        {"ADPCM of one sample: code size, the sample, index 0, padding",
         [] {
             // 11 for the code size, -1 as sixteen ones and a 6-bit index of 0 give eighteen ones
             // and six zeros: ff ff c0.
             const int16_t s[1] = {-1};
             return MakeSwfDefineSoundAdpcm(1, 11025, s);
         },
         "8a 03 01 00 16 01 00 00 00 ff ff c0"},
        {"MP3 stereo 44100",
         [] {
             // 1152 is 0x0480, written as 80 04 00 00. Two zero bytes stand between that count and
             // the MP3 data.
             const uint8_t mp3[2] = {0xFF, 0xFB};
             return MakeSwfDefineSoundMp3(1152, 44100, 2, mp3, 2);
         },
         "8b 03 01 00 2f 80 04 00 00 00 00 ff fb"},
        {"JPEG2 frames the file",
         [] {
             // The maker puts ff d9 ff d8 before the file and ff d9 after it, so a whole 4-byte
             // JPEG gives 10 bytes behind the id.
             const uint8_t jpeg[4] = {0xFF, 0xD8, 0xFF, 0xD9};
             return MakeSwfDefineBitsJpeg2(jpeg, 4);
         },
         "4c 05 01 00 ff d9 ff d8 ff d8 ff d9 ff d9"},
    };
    for (const Row& row : rows) {
        // Restarts the ids for each row, so every tag that draws one shows id 1 whatever its place
        // in the table.
        CSwfMovie fresh(true);
        EXPECT_EQ(Written(row.make()), row.bytes) << row.name;
    }
}

// Skips the tag header and the id; answers the body after them.
std::vector<uint8_t> BodyAfterId(CSwfRecord* record) {
    CByteStream s;
    record->Write(s);
    delete record;
    s.cursor = 0;
    uint32_t head = s.ReadU16();
    int32_t length = static_cast<int32_t>(head & 63);
    if (length == 63) length = static_cast<int32_t>(s.ReadU32());
    // EXPECT and not ASSERT, because ASSERT works only in functions returning void.
    EXPECT_EQ(s.cursor + length, s.length);
    return std::vector<uint8_t>(s.data + s.cursor + 2, s.data + s.length);
}

TEST_F(SwfTagsTest, LosslessBlocksArePaddedToAtLeast64Bytes) {
    const uint8_t pixel[4] = {0xFF, 0x10, 0x20, 0x30};
    // One pixel compresses to far fewer than 64 bytes, so the rest of the block is padding.
    std::vector<uint8_t> body = BodyAfterId(MakeSwfDefineBitsLossless(36, 5, 1, 1, pixel, 4, nullptr, 0));
    ASSERT_EQ(body.size(), 5u + 64u);  // format, width, height, then the block
    EXPECT_EQ(Hex(body.data(), 5), "05 01 00 01 00");
    CByteStream block;
    block.WriteBytes(body.data() + 5, 64);
    EXPECT_EQ(block.data[63], 0);
    ASSERT_TRUE(block.Decompress(4));  // the zeros after the zlib stream are not read
    EXPECT_EQ(Hex(block), "ff 10 20 30");

    // Format 3: the table size minus 1, then 3-byte entries (tag 20) before the padded rows.
    const uint8_t table[8] = {1, 2, 3, 255, 4, 5, 6, 128};
    const uint8_t rows[4] = {0, 1, 0, 0};
    // Table entries come in as 4 bytes. Tag 20 drops the fourth, leaving 2 * 3 + 4 = 10 bytes to
    // unpack; tag 36 below keeps it, for 2 * 4 + 4 = 12. The block starts at 6 instead of 5
    // because format 3 adds the table size byte.
    body = BodyAfterId(MakeSwfDefineBitsLossless(20, 3, 2, 1, rows, 4, table, 2));
    EXPECT_EQ(Hex(body.data(), 6), "03 02 00 01 00 01");
    CByteStream mapped;
    mapped.WriteBytes(body.data() + 6, static_cast<int32_t>(body.size()) - 6);
    ASSERT_TRUE(mapped.Decompress(10));
    EXPECT_EQ(Hex(mapped), "01 02 03 04 05 06 00 01 00 00");
    body = BodyAfterId(MakeSwfDefineBitsLossless(36, 3, 2, 1, rows, 4, table, 2));
    // Emptied first, because WriteBytes appends to what the stream holds.
    mapped.Release();
    mapped.WriteBytes(body.data() + 6, static_cast<int32_t>(body.size()) - 6);
    ASSERT_TRUE(mapped.Decompress(12));
    EXPECT_EQ(Hex(mapped), "01 02 03 ff 04 05 06 80 00 01 00 00");
}

TEST_F(SwfTagsTest, Jpeg3CarriesTheAlphaChannelCompressed) {
    const uint8_t jpeg[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    const uint8_t alpha[3] = {0, 128, 255};
    std::vector<uint8_t> body = BodyAfterId(MakeSwfDefineBitsJpeg3(jpeg, 4, alpha, 3));
    // The leading 4 is the length of the JPEG data and tells where the alpha block starts. Unlike
    // JPEG2 the file goes in as it is, without extra markers.
    EXPECT_EQ(Hex(body.data(), 8), "04 00 00 00 ff d8 ff d9");
    CByteStream rest;
    rest.WriteBytes(body.data() + 8, static_cast<int32_t>(body.size()) - 8);
    ASSERT_TRUE(rest.Decompress(3));
    EXPECT_EQ(Hex(rest), "00 80 ff");
}

}  // namespace
