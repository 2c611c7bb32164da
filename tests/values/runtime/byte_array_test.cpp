// ByteArray: little-endian numbers, UTF-8 texts, positions and lengths, zlib compression.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "object/method_call.h"
#include "script/script_test_support.h"
#include "support/error_sink.h"
#include "values/runtime/byte_array.h"
#include "values/value_units.h"
#include "support/test_env.h"

using namespace script_test;

namespace {

TEST(ByteArray, NumbersTextsAndPositions) {
    ScriptRunner runner;
    // An int takes 4 bytes, and -2 read unsigned is 2^32 - 2. writeShort keeps the low 16 bits:
    // 70000 - 65536 = 4464. writeUTF puts a two-byte count of characters in front, not of bytes: 3
    // characters in 4 bytes, so the length grows by 6 to 12. readUTFBytes(3) stops at the zero
    // byte and moves just past it, from 12 to 14. A refused assignment still yields the value
    // given. Bytes gained by raising the length read as zero.
    RunSteps(runner, {
        {"var b = new ByteArray()", "", ""},
        {"b.writeInt(-2)", "null", ""},
        {"b.position = 0", "0", ""},
        {"b.readInt()", "-2", ""},
        {"b.position = 0", "0", ""},
        {"b.readUnsignedInt()", "4294967294", ""},
        {"b.writeShort(70000)", "null", ""},
        {"b.position = 4", "4", ""},
        {"b.readShort()", "4464", ""},
        {"b.length", "6", ""},
        {"b.readInt()", "0", ""},  // nothing left: zero, and the position stays at the length
        {"b.position", "6", ""},
        {"b.position = 7", "7", "ByteArray cannot set position 7 on length 6"},
        {"b.position", "6", ""},
        {"b.writeUTF('a\xC3\xA9" "b')", "null", ""},
        {"b.length", "12", ""},
        {"b.position = 6", "6", ""},
        {"b.readUnsignedShort()", "3", ""},
        {"b.position = 6", "6", ""},
        {"b.readUTF()", "a\xC3\xA9" "b", ""},
        {"b.bytesAvailable", "0", ""},
        {"b.writeByte(65)", "null", ""},
        {"b.writeByte(0)", "null", ""},
        {"b.writeByte(66)", "null", ""},
        {"b.position = 12", "12", ""},
        {"b.readUTFBytes(3)", "A", ""},
        {"b.position", "14", ""},
        {"b.length = 4", "4", ""},
        {"b.position", "4", ""},  // a length below the position takes the position with it
        {"b.length = 100000001", "1e8", "ByteArray cannot allocate 100000001 bytes"},
        {"b.length", "4", ""},
        {"var c = new ByteArray()", "", ""},
        {"c.length = 10", "10", ""},
        {"c.bytesAvailable", "10", ""},
        {"c.position = 11", "11", "ByteArray cannot set position 11 on length 10"},
        {"c.writeBoolean(true)", "null", ""},
        {"c.position = 0", "0", ""},
        {"c.readBoolean()", "true", ""},
        {"c.readByte()", "0", ""},
    });
}

// A length or position outside its range is refused with the value as the script gave it, never
// wrapped into the range; the length and the position stay.
TEST(ByteArray, OutOfRangeLengthsAndPositionsAreRefusedAsGiven) {
    ScriptRunner runner;
    // Cut to 32 bits, 4294967301 would become 5 and 4294967296 would become 0, both acceptable
    // lengths, so the range has to be checked before any conversion. The message has all digits
    // where the result column rounds. Fractions are cut first: 10.5 becomes 10, which is allowed
    // because a position may equal the length, and the length 7.9 becomes 7 and pulls the position
    // down from 10 to 7.
    RunSteps(runner, {
        {"var b = new ByteArray()", "", ""},
        {"b.length = 10", "10", ""},
        {"b.position = 3", "3", ""},
        {"b.length = 4294967301", "4.294967e9", "ByteArray cannot allocate 4294967301 bytes"},
        {"b.length = 4294967296", "4.294967e9", "ByteArray cannot allocate 4294967296 bytes"},
        {"b.length = 1e300", "1e300", "ByteArray cannot allocate 1e300 bytes"},
        {"b.length = -1", "-1", "ByteArray cannot allocate -1 bytes"},
        {"b.length = NaN", "null", "ByteArray cannot allocate null bytes"},
        {"b.length = new Object()", "", "ByteArray cannot allocate Object bytes"},
        {"b.length", "10", ""},
        {"b.position = 4294967295", "4.294967e9", "ByteArray cannot set position 4294967295 on length 10"},
        {"b.position = -2147483649", "-2.147484e9", "ByteArray cannot set position -2147483649 on length 10"},
        {"b.position = NaN", "null", "ByteArray cannot set position null on length 10"},
        {"b.position = undefined", "undefined", "ByteArray cannot set position undefined on length 10"},
        {"b.position", "3", ""},
        {"b.position = 10.5", "10.5", ""},
        {"b.position", "10", ""},
        {"b.length = 7.9", "7.9", ""},
        {"b.length", "7", ""},
        {"b.position", "7", ""},
    });
}

TEST(ByteArray, LongTextsAreRefusedByWriteUTF) {
    InitEngine();
    CByteArray* b = new CByteArray(1);
    AddReference(b);
    // Calls the method directly, since a text of this size is far longer than what a script line
    // can carry.
    auto writeUTF = [&](size_t n) {
        CMethodCall call(nullptr);
        call.AddArgument(NewStringUnit(std::string(n, 'x').c_str()));
        b->CallMethod("writeUTF", call);
    };
    ErrorSink sink;
    // The count in front of the text has two bytes and ends at 65535. One character more is
    // refused as a whole, so not even the count is written.
    writeUTF(65536);
    EXPECT_EQ(sink.Last(), "ByteArray cannot write 65536 characters with writeUTF");
    EXPECT_EQ(b->Length(), 0);
    sink.Clear();
    writeUTF(65535);
    EXPECT_TRUE(sink.Empty());
    // Two bytes of count and 65535 of text.
    EXPECT_EQ(b->Length(), 65537);
    ReleaseReference(b);
}

std::string Slurp(const std::string& path) {
    // Binary mode keeps each byte as it is in the file. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// python3's struct and zlib judge the bytes.
TEST(ByteArray, BytesMatchPythonStructAndZlibInterop) {
    const std::string dir = TestTempDir();
    const std::string raw = dir + "/raw.bin";
    const std::string packed = dir + "/packed.bin";
    const std::string back = dir + "/back.bin";
    std::string patterns[3];  // script texts are read up to 1024 bytes
    for (int part = 0; part < 3; ++part) {
        patterns[part] = "b.writeUTFBytes('";
        // Each entry is 9 bytes, so a part holds 900 bytes of text and stays below the limit
        // together with the call around it.
        for (int i = part * 100; i < part * 100 + 100; ++i) patterns[part] += "pattern " + std::to_string(i % 7);
        patterns[part] += "')";
    }
    ScriptRunner runner;
    // The numbers take 1 + 1 + 2 + 4 + 4 + 4 + 8 = 24 bytes, the counted text 2 + 4, xyz 3 and the
    // patterns 3 * 900, which makes 2733. The file is saved before compressing, while compressed
    // and after uncompressing. The temporary strings behind the c_str() pointers live until this
    // call has ended.
    RunSteps(runner, {
        {"var b = new ByteArray()", "", ""},
        {"b.writeBoolean(true)", "null", ""},
        {"b.writeByte(-3)", "null", ""},
        {"b.writeShort(70000)", "null", ""},
        {"b.writeInt(-123456789)", "null", ""},
        {"b.writeUnsignedInt(4000000000)", "null", ""},
        {"b.writeFloat(1.5)", "null", ""},
        {"b.writeDouble(-0.1)", "null", ""},
        {"b.writeUTF('a\xC3\xA9" "b')", "null", ""},
        {"b.writeUTFBytes('xyz')", "null", ""},
        {patterns[0].c_str(), "null", ""},
        {patterns[1].c_str(), "null", ""},
        {patterns[2].c_str(), "null", ""},
        {"b.length", "2733", ""},
        {("b.saveFile('" + raw + "')").c_str(), "true", ""},
        {"b.compress()", "null", ""},
        {("b.saveFile('" + packed + "')").c_str(), "true", ""},
        {"b.uncompress()", "null", ""},
        {("b.saveFile('" + back + "')").c_str(), "true", ""},
        {"b.length", "2733", ""},
    });
    // The "<" in the formats means little-endian without padding, so the fields follow each other
    // as ByteArray writes them. The compressed bytes must equal zlib's output at level 9 exactly,
    // so another level on the C++ side would fail here even if the data could still be unpacked.
    const std::string script =
        "import struct, sys, zlib\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "head = struct.pack('<?bhiIfd', True, -3, 70000 % 65536, -123456789, 4000000000, 1.5, -0.1)\n"
        "head += struct.pack('<H', 3) + 'a\\u00e9b'.encode() + b'xyz'\n"
        "head += b''.join(('pattern %d' % (i % 7)).encode() for i in range(300))\n"
        "assert raw == head, 'raw bytes differ'\n"
        "assert open(sys.argv[2], 'rb').read() == zlib.compress(raw, 9), 'compressed bytes differ'\n";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before python3 starts.
    std::ofstream(dir + "/judge.py") << script;
    const std::string command = "python3 " + dir + "/judge.py " + raw + " " + packed;
    // A failed assert ends python3 with a non-zero status, which arrives here as a non-zero
    // result.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Compares the round trip with the bytes saved before compression; the length check above
    // would miss changed contents.
    EXPECT_EQ(Slurp(back), Slurp(raw));
}

TEST(ByteArray, DamagedCompressedDataIsReportedAndKept) {
    ScriptRunner runner;
    // Data that is not zlib's stays in place: the 8 bytes of the text are still there after the
    // error. An empty array goes through compress and uncompress without an error and is empty
    // again.
    RunSteps(runner, {
        {"var b = new ByteArray()", "", ""},
        {"b.writeUTFBytes('not zlib')", "null", ""},
        {"b.uncompress()", "null", "ByteArray cannot uncompress its data"},
        {"b.length", "8", ""},
        {"var e = new ByteArray()", "", ""},
        {"e.compress()", "null", ""},
        {"e.uncompress()", "null", ""},
        {"e.length", "0", ""},
    });
}

}  // namespace
