// Byte and bit streams: the byte forms of the writers, the bit fields, the AVM2 integer and opcode
// writers, bounded readers and whole-content compression.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_stream.h"
#include "core/text_string.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace {

// Copies the content only, up to length; spare capacity behind it is left out of comparisons.
std::vector<uint8_t> Bytes(const CByteStream& s) { return std::vector<uint8_t>(s.data, s.data + s.length); }

// Runs one writer on a fresh stream, so that neither pending bits nor a remembered opcode can leak
// from one case into the next.
template <class F>
std::vector<uint8_t> Written(F write) {
    CByteStream s;
    write(s);
    return Bytes(s);
}

using V = std::vector<uint8_t>;

}  // namespace

// Bit fields fill each byte from the top: 101 and then 00001 give 0xA1. U30 writes seven bits per
// byte, lowest first, with the top bit set while more follow, so 128 becomes 0x80 0x01; -1 takes
// five bytes, and the fifth is 0xFF too.
TEST(ByteStream, WriterByteForms) {
    // The Op writers remember the last opcode and operand. Repeating 0x25 5 writes the one-byte
    // AVM2 dup, 0x2A, and OpU30Inc with an operand one higher writes dup and increment_i, 0x2A
    // 0xC0. WriteByte clears that memory because it may emit another instruction, while
    // WriteUInt32 leaves it alone. Locals up to 3 have one-byte forms (0xD2, 0xD7); local 9 needs
    // 0x62 and an operand.
    struct Case {
        const char* what;
        V got;
        V expected;
    } cases[] = {
        {"U16", Written([](CByteStream& s) { s.WriteU16(0x1234); }), {0x34, 0x12}},
        {"U16BE", Written([](CByteStream& s) { s.WriteU16BE(0x1234); }), {0x12, 0x34}},
        {"Int32", Written([](CByteStream& s) { s.WriteInt32(-2); }), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"Float", Written([](CByteStream& s) { s.WriteFloat(1.0f); }), {0, 0, 0x80, 0x3F}},
        {"Double", Written([](CByteStream& s) { s.WriteDouble(1.0); }), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"DoubleBE", Written([](CByteStream& s) { s.WriteDoubleBE(1.0); }), {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"Text", Written([](CByteStream& s) { s.WriteText("ab"); }), {'a', 'b', 0}},
        {"ShortText", Written([](CByteStream& s) { s.WriteShortText("abc"); }), {0, 3, 'a', 'b', 'c'}},
        {"AbcString", Written([](CByteStream& s) { s.WriteAbcString("ab"); }), {2, 'a', 'b'}},
        {"U30 0", Written([](CByteStream& s) { s.WriteU30(0); }), {0}},
        {"U30 127", Written([](CByteStream& s) { s.WriteU30(127); }), {0x7F}},
        {"U30 128", Written([](CByteStream& s) { s.WriteU30(128); }), {0x80, 0x01}},
        {"U30 -1", Written([](CByteStream& s) { s.WriteU30(-1); }), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Bits 3+5", Written([](CByteStream& s) { s.WriteBits(5, 3); s.WriteBits(1, 5); }), {0xA1}},
        {"Bits flush", Written([](CByteStream& s) { s.WriteBits(5, 3); s.FlushBits(); }), {0xA0}},
        {"Bits 32", Written([](CByteStream& s) { s.WriteBits(0x12345678, 32); }), {0x12, 0x34, 0x56, 0x78}},
        {"Bits across", Written([](CByteStream& s) { s.WriteBits(1, 1); s.WriteBits(0x1FF, 9); s.FlushBits(); }),
         {0xFF, 0xC0}},
        {"OpU30 twice", Written([](CByteStream& s) { s.WriteOpU30(0x25, 5); s.WriteOpU30(0x25, 5); }),
         {0x25, 0x05, 0x2A}},
        {"OpU30Inc", Written([](CByteStream& s) { s.WriteOpU30Inc(0x25, 5); s.WriteOpU30Inc(0x25, 6); }),
         {0x25, 0x05, 0x2A, 0xC0}},
        {"OpByte twice", Written([](CByteStream& s) { s.WriteOpByte(0x24, 7); s.WriteOpByte(0x24, 7); }),
         {0x24, 0x07, 0x2A}},
        {"WriteByte forgets",
         Written([](CByteStream& s) { s.WriteOpU30(0x25, 5); s.WriteByte(0x57); s.WriteOpU30(0x25, 5); }),
         {0x25, 0x05, 0x57, 0x25, 0x05}},
        {"U32 keeps", Written([](CByteStream& s) { s.WriteOpU30(0x25, 5); s.WriteUInt32(0); s.WriteOpU30(0x25, 5); }),
         {0x25, 0x05, 0, 0, 0, 0, 0x2A}},
        {"Locals", Written([](CByteStream& s) { s.WriteGetLocal(2); s.WriteGetLocal(9); s.WriteSetLocal(3); s.WriteSetLocal(4); }),
         {0xD2, 0x62, 0x09, 0xD7, 0x63, 0x04}},
        {"Convert/Coerce",
         Written([](CByteStream& s) {
             // Seven types go in but six bytes are expected from each of the two loops: the last
             // two values, -1 and 9, yield a single 0x82 between them, so one of them writes
             // nothing.
             for (int t : {3, 4, 5, 6, 7, -1, 9}) s.WriteConvertOp(t);
             for (int t : {3, 4, 5, 6, 7, -1, 9}) s.WriteCoerceOp(t);
         }),
         {0x75, 0x73, 0x74, 0x70, 0x76, 0x82, 0x84, 0x83, 0x88, 0x85, 0x81, 0x82}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Values are read back in the order they were written, since the stream carries no type marks; a
// changed order would reinterpret the bytes instead of failing.
TEST(ByteStream, ReadersAndBitFields) {
    CByteStream s;
    s.WriteByte(0xA1);
    s.ResetBits();
    s.cursor = 0;
    // 0xA1 is 10100001: the first three bits, 101, give 5 and the remaining 00001 gives 1.
    EXPECT_EQ(s.ReadBits(3), 5u);
    EXPECT_EQ(s.ReadBits(5), 1u);
    s.cursor = 0;
    // Rewinding for bit reads takes both steps: the cursor selects the byte and ResetBits drops
    // the bit position of earlier reads.
    s.ResetBits();
    // The same three bits 101 read as signed have their top bit set, so the value is 5 - 8 = -3.
    EXPECT_EQ(s.ReadSignedBits(3), -3);

    CByteStream t;
    t.WriteShortText("abc");
    t.WriteDoubleBE(-2.5);
    t.WriteText("zero");
    t.WriteU16(0xBEEF);
    t.WriteUInt32(0xDEADBEEF);
    t.WriteFloat(0.5f);
    t.cursor = 0;
    EXPECT_STREQ(t.ReadShortText(), "abc");
    EXPECT_EQ(t.ReadDoubleBE(), -2.5);
    EXPECT_STREQ(t.ReadText(), "zero");
    EXPECT_EQ(t.ReadU16(), 0xBEEFu);
    EXPECT_EQ(t.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(t.ReadFloat(), 0.5f);
    // Reading exactly up to the last byte is not an overrun; the flag is for asking beyond it.
    EXPECT_FALSE(t.overrun);

    // A wide bit field written and read back, signed and unsigned.
    CByteStream b;
    // The mask keeps the low 19 bits of the two's complement form, 524288 - 100 = 524188. The
    // signed read sees bit 18 set and subtracts 524288 again.
    b.WriteBits(static_cast<uint32_t>(-100) & 0x7FFFF, 19);
    // This field starts three bits into the third byte and therefore touches five bytes, which
    // exercises a 32-bit value that is not byte aligned.
    b.WriteBits(0xFFFFFFFF, 32);
    // 19 + 32 = 51 bits end inside the seventh byte; without the flush those last three bits would
    // not reach the content.
    b.FlushBits();
    b.cursor = 0;
    b.ResetBits();
    EXPECT_EQ(b.ReadSignedBits(19), -100);
    EXPECT_EQ(b.ReadBits(32), 0xFFFFFFFFu);
}

TEST(ByteStream, ReadsPastTheEndGiveZerosAndSetTheOverrunFlag) {
    CByteStream s;
    s.WriteByte(0x12);
    s.cursor = 0;
    // Only the lowest byte exists; the three missing ones count as zero, which gives 0x00000012 in
    // little-endian order.
    EXPECT_EQ(s.ReadU32(), 0x12u);
    EXPECT_TRUE(s.overrun);

    CByteStream text;
    text.WriteBytes("abc", 3);  // no terminator
    text.cursor = 0;
    // An unterminated text yields an empty string, not the three characters that are there.
    EXPECT_STREQ(text.ReadText(), "");
    EXPECT_TRUE(text.overrun);

    CByteStream shortText;
    // The length prefix promises 1000 bytes but two follow. Unlike ReadText, ReadShortText returns
    // the part that is present, and it still sets the flag.
    shortText.WriteU16BE(1000);
    shortText.WriteBytes("ab", 2);
    shortText.cursor = 0;
    const char* got = shortText.ReadShortText();
    EXPECT_STREQ(got, "ab");
    EXPECT_TRUE(shortText.overrun);

    CByteStream empty;
    uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(empty.ReadBytes(out, 4));
    // A failed ReadBytes clears the whole target, so a caller that ignores the result sees zeros
    // and not its old buffer content.
    EXPECT_EQ(V(out, out + 4), (V{0, 0, 0, 0}));
    EXPECT_EQ(empty.ReadBits(20), 0u);

    // UTF-8 characters stop at the end of the content, in the middle of a sequence too.
    CByteStream utf;
    // Three characters are started: one byte, two bytes, and a three-byte sequence that lacks its
    // last byte. The two bytes of the cut one are still copied.
    utf.WriteBytes("a\xC3\xA9\xE2\x82", 5);
    utf.cursor = 0;
    CString chars;
    utf.ReadUtf8Chars(chars, 10);
    EXPECT_EQ(std::string(chars.data), "a\xC3\xA9\xE2\x82");
    EXPECT_TRUE(utf.overrun);
}

TEST(ByteStream, GrowthPatchingAndScrambling) {
    CByteStream s;
    EXPECT_EQ(s.capacity, 0);
    s.WriteByte(1);
    // Strictly greater: at least one spare byte lies past the content after a write.
    EXPECT_GT(s.capacity, s.length);
    s.WriteUInt32(0);
    // Writing happens at the cursor, so the four zeros reserved above are overwritten in place and
    // the length stays 5.
    s.cursor = 1;
    s.WriteU32BE(0x01020304);
    EXPECT_EQ(Bytes(s), (V{1, 1, 2, 3, 4}));
    s.Unwrite(2);
    EXPECT_EQ(Bytes(s), (V{1, 1, 2}));
    s.PutByte(0, 9);
    s.PutByte(100, 9);  // outside: ignored
    EXPECT_EQ(Bytes(s), (V{9, 1, 2}));
    // Each of the three bytes is XORed with 'K'; the second key character plays no part. That is
    // why the one-letter key below undoes it: the same XOR applied twice gives the old value.
    s.Scramble("Kx");
    EXPECT_EQ(Bytes(s), (V{9 ^ 'K', 1 ^ 'K', 2 ^ 'K'}));
    s.Scramble("K");
    EXPECT_EQ(Bytes(s), (V{9, 1, 2}));

    // A borrowed buffer is copied before it is changed.
    uint8_t outside[3] = {1, 2, 3};
    CByteStream borrowed;
    borrowed.Borrow(outside, 3);
    // A capacity of 0 distinguishes a borrowed buffer from one the stream allocated itself.
    EXPECT_EQ(borrowed.capacity, 0);
    // With key 1 the bytes 1, 2, 3 become 0, 3, 2 in the stream's own copy, and the outside array
    // must stay as it was.
    borrowed.Scramble("\x01");
    EXPECT_EQ(V(outside, outside + 3), (V{1, 2, 3}));
    EXPECT_EQ(Bytes(borrowed), (V{0, 3, 2}));

    CString text;
    s.ToString(text);
    EXPECT_EQ(text.length, 3);
}

TEST(ByteStream, CompressAndDecompress) {
    std::string input;
    // Only 37 different lines occur, so the content has to shrink clearly.
    for (int i = 0; i < 5000; ++i) input += "line " + std::to_string(i % 37) + "\n";
    CByteStream s;
    s.WriteBytes(input.data(), static_cast<int32_t>(input.size()));
    ASSERT_TRUE(s.Compress());
    EXPECT_LT(s.length, static_cast<int32_t>(input.size()));
    EXPECT_EQ(s.cursor, 0);
    // The argument is an upper size, not an exact one: five bytes too many still succeed, and
    // length becomes the real count.
    ASSERT_TRUE(s.Decompress(static_cast<int32_t>(input.size()) + 5));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data), s.length), input);
    EXPECT_EQ(Bytes(s).size(), input.size());
    for (int i = s.length; i <= static_cast<int>(input.size()) + 5; ++i) EXPECT_EQ(s.data[i], 0) << i;  // asked for more: the rest is zero

    // Data that inflate to n + 1 bytes leave exactly the first n.
    CByteStream extra;
    // The count of 11 takes in the literal's own terminator, making the content one byte longer
    // than the 10 asked for below.
    extra.WriteBytes("0123456789", 11);  // ten digits and the terminating zero
    extra.Compress();
    // This sink stays alive to the end of the test, so the single text expected after the damaged
    // data also proves that the empty stream in between reported nothing.
    ErrorSink sink;
    EXPECT_TRUE(extra.Decompress(10));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(extra.data), extra.length), "0123456789");
    EXPECT_TRUE(sink.Empty());

    // An empty stream compresses to a valid stream of nothing.
    CByteStream empty;
    ASSERT_TRUE(empty.Compress());
    // Even without content a zlib stream has its header and checksum, so the length cannot be 0.
    EXPECT_GT(empty.length, 0);
    EXPECT_TRUE(empty.Decompress(0));
    EXPECT_EQ(empty.length, 0);

    // Damaged data are reported and the unfilled tail is zero.
    CByteStream damaged;
    damaged.WriteBytes("not zlib at all", 15);
    EXPECT_FALSE(damaged.Decompress(8));
    // On failure the length is still the size asked for, 8, with zeros in place of data that never
    // came.
    EXPECT_EQ(damaged.length, 8);
    EXPECT_EQ(Bytes(damaged), V(8, 0));
    ASSERT_EQ(sink.Texts().size(), 1u);
    // rfind with start position 0 is a prefix test; the rest of the message, after the fixed
    // words, is left open.
    EXPECT_EQ(sink.Texts()[0].rfind("Cannot decompress data: zlib error", 0), 0u);
}

// A stream whose checksum is wrong or whose data are cut short is refused, and a sound one is taken,
// the same way on any thread.
TEST(ByteStream, DecompressRefusesCutAndWrongChecksumOnEveryThread) {
    std::string input;
    // The factor 7 shares no divisor with 26, so the text runs through all the letters before it
    // repeats.
    for (int i = 0; i < 2000; ++i) input += static_cast<char>('a' + (i * 7) % 26);
    CByteStream sound;
    sound.WriteBytes(input.data(), static_cast<int32_t>(input.size()));
    ASSERT_TRUE(sound.Compress());
    const std::vector<uint8_t> stream(sound.data, sound.data + sound.length);
    struct Case {
        const char* what;
        // May exceed the stream's size, in which case zeros are added behind it.
        size_t keep;       // bytes of the stream kept
        bool flipChecksum;
        bool taken;
    };
    const Case cases[] = {
        {"whole", stream.size(), false, true},
        {"trailing bytes after the stream", stream.size() + 3, false, true},
        {"checksum wrong", stream.size(), true, false},
        // Every byte asked for came out before the input ended: taken, as a stream longer than asked is.
        {"cut inside the checksum", stream.size() - 2, false, true},
        {"cut inside the data", stream.size() / 2, false, false},
    };
    // Builds a damaged or whole copy of the stream and checks that the result and the error report
    // agree. It only reads the captured data, so each thread can run it with its own streams and
    // sink.
    auto run = [&](const Case& c) {
        std::vector<uint8_t> bytes = stream;
        bytes.resize(c.keep, 0);
        // A zlib stream ends with its four-byte Adler-32, so flipping a bit of the last byte
        // spoils the checksum and leaves the deflated data intact.
        if (c.flipChecksum) bytes[stream.size() - 1] ^= 1;
        CByteStream s;
        s.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        ErrorSink sink;
        // Asks for exactly the original size. The output can therefore be complete before the
        // checksum has been read, which is what lets the stream cut inside the checksum pass.
        bool ok = s.Decompress(static_cast<int32_t>(input.size()));
        EXPECT_EQ(ok, c.taken) << c.what;
        // Refusal and report go together: a taken stream must be silent, a refused one must leave
        // a message.
        EXPECT_EQ(sink.Empty(), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data), s.length), input) << c.what;
            EXPECT_EQ(s.data[s.length], 0) << c.what;  // the byte after the inflated ones
        }
    };
    for (const Case& c : cases) run(c);
    // The second thread starts after the first round is over, so the rounds do not overlap. The
    // join must come before the end of the test because the lambda refers to local variables.
    std::thread other([&] {
        for (const Case& c : cases) run(c);
    });
    other.join();
}

// Short and long content (they are deflated at different levels) inflate with zlib to the same bytes,
// no larger than zlib's own level 9 makes them.
TEST(ByteStreamInterop, CompressedOutputInflatesWithPythonZlib) {
    std::string dir = TestTempDir() + "/bytestream_zlib";
    std::filesystem::create_directories(dir);
    // One round makes 23000 bytes and six make 138000, which puts the two inputs on either side of
    // the size where the level changes.
    for (int repeats : {1, 6}) {
        SCOPED_TRACE(repeats);
        std::string input;
        for (int r = 0; r < repeats; ++r) {
            // The term with r makes the rounds differ from each other; the run of 3000 equal
            // characters after them adds an easily packed stretch.
            for (int i = 0; i < 20000; ++i) input += static_cast<char>((i * 7919 + r * (i % 97)) % 251);
            input += std::string(3000, 'x');
        }
        CByteStream s;
        s.WriteBytes(input.data(), static_cast<int32_t>(input.size()));
        ASSERT_TRUE(s.Compress());
        ASSERT_TRUE(s.SaveToFile((dir + "/packed.z").c_str()));
        // The temporary file stream is destroyed at the end of this statement, so the data are
        // flushed before Python opens the file.
        std::ofstream(dir + "/plain.bin", std::ios::binary) << input;
        // The script exits with 0 only if the bytes match and the packed size is not above level
        // 9; a mismatch gives 3, and an exception from zlib gives another nonzero status.
        std::string command =
            std::string(kSystemPython) + " -c \"import sys,zlib; a=open(sys.argv[1],'rb').read(); "
            "b=open(sys.argv[2],'rb').read(); sys.exit(0 if zlib.decompress(a)==b and len(a)<=len(zlib.compress(b,9)) "
            "else 3)\" " + dir + "/packed.z " + dir + "/plain.bin";
        EXPECT_EQ(RunCommand(command), 0);
    }
}

TEST(ByteStream, FilesThroughTheFileLayer) {
    std::string path = TestTempDir() + "/bytestream_file.bin";
    CByteStream never;
    // A stream that was never written refuses to save and must not leave an empty file behind.
    EXPECT_FALSE(never.SaveToFile(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));

    CByteStream s;
    // The explicit count of 8 is needed because the content begins with a zero byte, which would
    // end a C string at once.
    s.WriteBytes("\0\1\2hello", 8);
    ASSERT_TRUE(s.SaveToFile(path.c_str()));
    CByteStream back;
    ASSERT_TRUE(back.LoadFromFile(path.c_str()));
    EXPECT_EQ(Bytes(back), Bytes(s));
    EXPECT_EQ(back.cursor, 0);

    ErrorSink sink;
    // The sink is created after the refused save above, so the one expected text belongs to this
    // failed load.
    EXPECT_FALSE(back.LoadFromFile((TestTempDir() + "/no/such/file").c_str()));
    EXPECT_EQ(sink.Texts().size(), 1u);
}
