// The record model and file writer (swf/swf_record.*) and the field encoders (swf/swf_fields.*): tag
// headers, the file header, character ids, live counts, RECT, MATRIX, bit counts and the bit writer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/object_file.h"
#include "core/vector.h"
#include "support/error_sink.h"
#include "support/test_env.h"
#include "swf/swf_action.h"
#include "swf/swf_fields.h"
#include "swf/swf_font.h"
#include "swf/swf_record.h"
#include "swf/swf_shape.h"
#include "swf/swf_test_util.h"

using swf_test::Hex;
using swf_test::Written;

namespace {

class SwfRecordTest : public swf_test::SwfTest {};

// The body is n bytes of 0xAA, so the first aa in the hex text marks where the header ends. The
// caller owns the tag, and Written deletes it.
CSwfTag* TagWithBody(int32_t code, int32_t n) {
    auto* tag = new CSwfTag(code);
    for (int32_t i = 0; i < n; ++i) tag->body.WriteByte(0xAA);
    return tag;
}

// In hex text n bytes take 3n - 1 characters, so 3 bytes are 8. bytes must be at least 1, because
// 0 would wrap around and return the whole text.
std::string Prefix(const std::string& hex, size_t bytes) { return hex.substr(0, bytes * 3 - 1); }

TEST_F(SwfRecordTest, RecordBytes) {
    struct Row {
        const char* name;
        std::function<CSwfRecord*()> make;
        const char* bytes;
    };
    // 0x140000 is 20.0 in 16.16 and needs 21 bits plus a sign, so the scale takes 1 + 5 + 2 * 22
    // bits. No rotation adds 1 and a zero translation in 1-bit fields 5 + 2: 58 bits, padded to 8
    // bytes. The identity writes a translation width of 0 instead, 7 bits in one byte.
    const Row rows[] = {
        {"ShowFrame", [] { return new CSwfShowFrame; }, "40 00"},
        {"ExportAssets", [] { return new CSwfExportAssets(3, "ab"); }, "07 0e 01 00 03 00 61 62 00"},
        {"empty tag", [] { return new CSwfTag(9); }, "40 02"},
        {"identity matrix", [] { return CSwfMatrix::CSwfMatrixIdentity(); }, "00"},
        {"matrix of scale 20", [] { return new CSwfMatrix(true, 0x140000, 0x140000, false, 0, 0, 0, 0); },
         "d9 40 00 05 00 00 01 00"},
        {"translation only", [] { return new CSwfMatrix(false, 0, 0, false, 0, 0, 100, -50); }, "10 c9 9c"},
    };
    for (const Row& row : rows) EXPECT_EQ(Written(row.make()), row.bytes) << row.name;
}

// The header is code * 64 + length in 16 bits, low byte first: 9 * 64 + 62 = 0x027e gives 7e 02. A
// low part of 63 announces a 32-bit length after it, so 63 itself cannot use the short form.
TEST_F(SwfRecordTest, TagHeaderShortBelow63BytesLongFrom63) {
    std::string short62 = Written(TagWithBody(9, 62));
    EXPECT_EQ(Prefix(short62, 3), "7e 02 aa");
    EXPECT_EQ(short62.size(), (2 + 62) * 3 - 1);
    std::string long63 = Written(TagWithBody(9, 63));
    EXPECT_EQ(Prefix(long63, 7), "7f 02 3f 00 00 00 aa");
    EXPECT_EQ(long63.size(), (6 + 63) * 3 - 1);
}

TEST_F(SwfRecordTest, MovieHeaderOfAnEmptyFwsMovie) {
    ErrorSink sink;
    CSwfMovie movie(true);
    CByteStream out;
    // 11000 needs 14 bits and a sign, so the RECT takes 5 + 4 * 15 = 65 bits, or 9 bytes. With 8
    // bytes before it and 2 each for rate, frame count and End that makes 23, the 0x17 in the
    // length field.
    ASSERT_TRUE(movie.WriteToStream(out, 5, 11000, 8000, 12.5));
    // FWS 5, length, a 15-bit RECT of 550 x 400 pixels, 12.5 as 8.8, 1 frame although no ShowFrame, End.
    EXPECT_EQ(Hex(out), "46 57 53 05 17 00 00 00 78 00 05 5f 00 00 0f a0 00 80 0c 01 00 00 00");
    EXPECT_EQ(out.length, 0x17);
    EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(SwfRecordTest, CwsFromVersion6KeepsTheUncompressedLength) {
    CSwfMovie movie(true);
    movie.AddRecord(new CSwfShowFrame);
    movie.AddRecord(new CSwfShowFrame);
    CByteStream cws;
    ASSERT_TRUE(movie.WriteToStream(cws, 6, 0, 0, 24));
    EXPECT_EQ(Prefix(Hex(cws), 4), "43 57 53 06");
    // The length follows the signature and the version and counts the file as if uncompressed,
    // here 8 + 12 = 20. Only what comes after these 8 bytes is compressed, which is why 8 is taken
    // off both sizes below.
    cws.cursor = 4;
    uint32_t length = cws.ReadU32();
    CByteStream body;
    body.WriteBytes(cws.data + 8, cws.length - 8);
    ASSERT_TRUE(body.Decompress(static_cast<int32_t>(length) - 8));
    EXPECT_EQ(body.length + 8, static_cast<int32_t>(length));
    // RECT 0: "08 00"; 24 fps; 2 frames; two ShowFrames; End.
    EXPECT_EQ(Hex(body), "08 00 00 18 02 00 40 00 40 00 00 00");
}

// Ids come from one sequence shared by all movies: a movie made with true restarts it, one made
// with false lets it run on. first is still alive when again restarts it, so ids are unique only
// between restarts.
TEST_F(SwfRecordTest, CharacterIdsStartAtOneAfterAReset) {
    CSwfMovie first(true);
    auto* a = new CSwfCharacterTag(20);
    auto* b = new CSwfSprite;
    EXPECT_EQ(a->GetCharacterId(), 1);
    EXPECT_EQ(b->GetCharacterId(), 2);
    first.AddRecord(a);
    first.AddRecord(b);
    CSwfMovie component(false);  // continues the sequence
    auto* c = new CSwfCharacterTag(20);
    EXPECT_EQ(c->GetCharacterId(), 3);
    delete c;
    CSwfMovie again(true);
    auto* d = new CSwfCharacterTag(20);
    EXPECT_EQ(d->GetCharacterId(), 1);
    delete d;
}

TEST_F(SwfRecordTest, SpriteDeclaresItsShowFramesAndEndsWithEnd) {
    CSwfMovie movie(true);
    auto* empty = new CSwfSprite;
    // An empty sprite declares 0 frames, whereas an empty movie writes 1 in its header.
    EXPECT_EQ(empty->CountFrames(), 0);
    EXPECT_EQ(Written(empty), "c6 09 01 00 00 00 00 00");
    auto* two = new CSwfSprite;
    two->AddRecord(new CSwfShowFrame);
    two->AddRecord(new CSwfShowFrame);
    EXPECT_EQ(Written(two), "ca 09 02 00 02 00 40 00 40 00 00 00");
}

TEST_F(SwfRecordTest, SharedRecordsOutliveTheirList) {
    auto* frame = new CSwfShowFrame;
    // A list deletes its records when it is destroyed, except those marked shared. The mark leaves
    // frame to the test, which has to delete it below.
    frame->shared = 1;
    {
        CSwfMovie movie(true);
        movie.AddRecord(frame);
        movie.AddRecord(new CSwfShowFrame);
        EXPECT_EQ(SwfLiveRecordCount(), 2);
    }
    EXPECT_EQ(SwfLiveRecordCount(), 1);
    delete frame;
}

TEST_F(SwfRecordTest, LiveCountsFollowAllocation) {
    EXPECT_EQ(SwfLiveRecordCount(), 0);
    auto* m = new CSwfMatrix(false, 0, 0, false, 0, 0, 1, 1);
    EXPECT_EQ(SwfLiveRecordCount(), 1);
    EXPECT_EQ(SwfLiveByteCount(), static_cast<int64_t>(sizeof(CSwfMatrix)));
    delete m;
    EXPECT_EQ(SwfLiveByteCount(), 0);
}

// ---- field encoders ----

TEST(SwfFields, SignedBitCounts) {
    struct Row {
        int32_t a, b, bits;
    };
    // The width is that of the larger magnitude plus one sign bit: 255 takes 8 + 1. Negative
    // values go by magnitude too, so -2 takes 3 and -256 takes 10, one more than two's complement
    // needs. INT32_MIN stays at 32.
    const Row rows[] = {{0, 0, 1},   {1, 0, 2},   {-2, 1, 3},         {255, 0, 9},
                        {256, 0, 10}, {0, -256, 10}, {INT32_MAX, 0, 32}, {INT32_MIN, 0, 32}};
    for (const Row& r : rows) EXPECT_EQ(SwfSignedBitCount(r.a, r.b), r.bits) << r.a << ", " << r.b;
}

TEST(SwfFields, RectOfZerosIsTwoBytes) {
    CByteStream s;
    // Even zeros get 1-bit fields: 00001 and four zero bits are 9 bits, hence two bytes.
    WriteSwfRect(s, CRect{0, 0, 0, 0});
    EXPECT_EQ(Hex(s), "08 00");
    CByteStream t;
    WriteSwfRect(t, CRect{0, 0, 11000, 8000});
    EXPECT_EQ(Hex(t), "78 00 05 5f 00 00 0f a0 00");
}

TEST(SwfFields, ColoursAndTexts) {
    CByteStream s;
    WriteSwfColor(s, SwfRgba(1, 2, 3, 4, false));
    WriteSwfColor(s, SwfRgba(1, 2, 3, 4, true));
    WriteSwfText(s, "ab", false);
    WriteSwfText(s, "c", true);
    EXPECT_EQ(Hex(s), "01 02 03 01 02 03 04 61 62 63 00");
}

TEST(SwfFields, BitWriterFlushesWholeBytesBeforeOverflowing) {
    CByteStream s;
    CSwfBitWriter w(s);
    w.Put(0x3FFFFFFF, 30);
    EXPECT_EQ(s.length, 0);
    w.Put(0, 5);  // 30 + 5 > 32: the three whole pending bytes go out first
    EXPECT_EQ(Hex(s), "ff ff ff");
    EXPECT_EQ(w.pendingCount, 11);
    // Of the first 30 bits 24 went out. The six ones left and the five new zeros are padded to two
    // whole bytes, fc 00.
    w.Finish();
    EXPECT_EQ(Hex(s), "ff ff ff fc 00");
}

TEST(SwfFields, BitWriterTakesThirtyTwoBitFields) {
    CByteStream s;
    CSwfBitWriter w(s);
    w.Put(1, 3);
    w.Put(0x80000001u, 32);
    w.Put(0xFFFFFFFFu, 32);
    w.Finish();
    // 001 1000...0001 1111...1111, padded with five zero bits.
    EXPECT_EQ(Hex(s), "30 00 00 00 3f ff ff ff e0");
    CByteStream t;
    t.WriteBytes(s.data, s.length);
    t.cursor = 0;
    EXPECT_EQ(t.ReadBits(3), 1u);
    EXPECT_EQ(t.ReadBits(32), 0x80000001u);
    EXPECT_EQ(t.ReadSignedBits(32), -1);
}

TEST(SwfFields, TranslationOfInt32MinIsTooWideForItsCount) {
    CSwfMovie movie(true);
    ErrorSink sink;
    // The width for INT32_MIN is 32, which needs six bits, one more than the field has. The reader
    // below finds 0 there, after the two zero flags for scale and rotation.
    auto* m = new CSwfMatrix(false, 0, 0, false, 0, 0, INT32_MIN, 0);
    CByteStream s;
    m->Write(s);
    delete m;
    s.cursor = 0;
    EXPECT_EQ(s.ReadBits(2), 0u);
    ASSERT_EQ(s.ReadBits(5), 0u) << "a 32-bit count does not fit the 5-bit field and is reported";
    EXPECT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Last(), "SWF bit field too wide (32 bits, at most 31)");
    CByteStream out;
    // The matrix was never added to this movie and is already deleted, yet the write fails: a
    // field that was too wide is remembered outside the record and stops the movie.
    EXPECT_FALSE(movie.WriteToStream(out, 8, 100, 100, 12));
}

TEST(SwfFields, FindRealInListWrapsAndMovesTheCursor) {
    CVector list;
    list.PushDouble(1.5);
    list.PushDouble(2.5);
    list.PushDouble(3.5);
    // The search starts at the hint. 1.5 lies before it, so finding it at 0 shows that the entries
    // in front of the start are covered too.
    list.hint = 2;
    EXPECT_EQ(FindRealInList(list, 1.5), 0);
    // A hit leaves the hint one before the found index: -1 after index 0, and 1 after index 2
    // below.
    EXPECT_EQ(list.hint, -1);
    EXPECT_EQ(FindRealInList(list, 3.5), 2);  // a cursor outside the list counts as 0
    EXPECT_EQ(list.hint, 1);
    EXPECT_EQ(FindRealInList(list, 9), -1);
    CVector empty;
    EXPECT_EQ(FindRealInList(empty, 1), -1);
}

TEST(SwfFields, PopIntTakesTheTopOfTheStack) {
    CVector targets;
    targets.PushInt(4);
    targets.PushInt(9);
    EXPECT_EQ(targets.PopInt(), 9);
    EXPECT_EQ(targets.PopInt(), 4);
    EXPECT_EQ(targets.Count(), 0);
}

TEST(SwfFields, StreamReadsOf24BitAndBigEndianValuesAndTheS24Patch) {
    CByteStream s;
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    s.WriteBytes(bytes, sizeof bytes);
    s.cursor = 0;
    EXPECT_EQ(s.ReadU24(), 0x030201u);
    EXPECT_EQ(s.ReadU32BE(), 0x12345678u);
    s.PatchS24(7, -2);
    s.PatchS24(10, 0x123456);
    EXPECT_EQ(Hex(s.data + 7, 6), "fe ff ff 56 34 12");
    s.PatchS24(7, 0x7FFFFF + 1);  // bits 16 to 22 only, the sign in bit 7
    EXPECT_EQ(Hex(s.data + 7, 3), "00 00 00");
    s.PatchS24(7, -0x800000);
    EXPECT_EQ(Hex(s.data + 7, 3), "00 00 80");
    EXPECT_EQ(s.length, static_cast<int32_t>(sizeof bytes));
}

// ---- files and fields too wide ----

TEST_F(SwfRecordTest, WriteFileWritesTheStreamAndReportsFailures) {
    ErrorSink sink;
    std::string path = TestTempDir() + "/record_test.swf";
    CSwfMovie movie(true);
    movie.AddRecord(new CSwfShowFrame);
    ASSERT_TRUE(movie.WriteFile(path.c_str(), 8, 2000, 2000, 12));
    CByteStream expected;
    ASSERT_TRUE(movie.WriteToStream(expected, 8, 2000, 2000, 12));
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, std::string(reinterpret_cast<char*>(expected.data), expected.length));
    EXPECT_TRUE(sink.Texts().empty());

    std::string missing = TestTempDir() + "/no such folder/m.swf";
    EXPECT_FALSE(movie.WriteFile(missing.c_str(), 8, 2000, 2000, 12));
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Last().rfind("Cannot create file: " + missing, 0), 0u) << sink.Last();

    // On Linux /dev/full can be opened, but writing to it fails as if the disk were full, which
    // reaches the write error instead of the create error.
    EXPECT_FALSE(movie.WriteFile("/dev/full", 8, 2000, 2000, 12));
    ASSERT_EQ(sink.Texts().size(), 2u);
    EXPECT_EQ(sink.Last().rfind("Cannot write file: /dev/full", 0), 0u) << sink.Last();
}

// Each overflow is reported once and the movie then writes nothing at all.
TEST_F(SwfRecordTest, FieldsTooWideAreReportedAndNothingIsWritten) {
    std::string path = TestTempDir() + "/overflow.swf";
    struct Case {
        const char* name;
        std::function<void(CSwfMovie&)> fill;
        const char* message;
    };
    const Case cases[] = {
        {"65536th character",
         [](CSwfMovie& m) {
             // Constructing a tag uses up an id and deleting it does not return it, so this loop
             // takes 1 to 65535 and the tag added next needs the 65536th.
             for (int32_t i = 0; i < 65535; ++i) delete new CSwfCharacterTag(20);
             m.AddRecord(new CSwfCharacterTag(20));
         },
         "Too many SWF characters (more than 65535)"},
        {"65536 frames",
         [](CSwfMovie& m) {
             for (int32_t i = 0; i < 65536; ++i) m.AddRecord(new CSwfShowFrame);
         },
         "Frame count too large for SWF (65536, at most 65535)"},
        {"65536 frames in a sprite",
         [](CSwfMovie& m) {
             auto* sprite = new CSwfSprite;
             for (int32_t i = 0; i < 65536; ++i) sprite->AddRecord(new CSwfShowFrame);
             m.AddRecord(sprite);
         },
         "Frame count too large for SWF (65536, at most 65535)"},
        {"action payload of 65536 bytes",
         [](CSwfMovie& m) {
             auto* action = new CSwfDoAction;
             // The payload is a type byte, 65534 characters and the closing zero: 65536 bytes, one
             // more than its 16-bit length can hold.
             action->AddRecord(MakeSwfActionPushString(std::string(65534, 'x').c_str()));
             m.AddRecord(action);
         },
         "SWF action too long (65536 bytes, at most 65535)"},
        {"DefineFont glyph offset past 65535",
         [](CSwfMovie& m) {
             auto* font = new CSwfDefineFont("F", false, false, 0);
             auto* big = new CSwfShapeRecords;
             for (int32_t i = 0; i < 33000; ++i) big->AddRecord(new CSwfStraightEdgeRecord(100, 0));  // 2 bytes each
             big->AddRecord(new CSwfEndShapeRecord);
             font->AddGlyph(65, big);
             // The first glyph starts at offset 4, right after the table, and still fits. Only the
             // start of a second one, at 4 + 66002 = 66006, passes the limit.
             auto* small = new CSwfShapeRecords;
             small->AddRecord(new CSwfEndShapeRecord);
             font->AddGlyph(66, small);
             m.AddRecord(font);
         },
         // Two offsets (4 bytes), then the first glyph: 1 + 66000 + 1 bytes.
         "SWF font too large (glyph offset 66006, at most 65535)"},
        {"edge of 65536 twips", [](CSwfMovie& m) {
             auto* shape = new CSwfDefineShape3(CRect{0, 0, 100, 100});
             shape->EndShape();
             // 65536 needs 17 bits and a sign. The width is stored less 2 in four bits, so 15 + 2
             // = 17 is the widest; 65535 would still fit.
             shape->AddShapeRecord(new CSwfStraightEdgeRecord(65536, 0));
             shape->AddShapeRecord(new CSwfEndShapeRecord);
             m.AddRecord(shape);
         },
         "SWF edge too long (18 bits, at most 17)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        ErrorSink sink;
        {
            // Restarts the ids, since the first case uses them all up and the sprite, font and
            // shape cases need one too.
            CSwfMovie movie(true);
            c.fill(movie);
            EXPECT_FALSE(movie.WriteFile(path.c_str(), 8, 100, 100, 12)) << c.name;
        }
        ASSERT_EQ(sink.Texts().size(), 1u) << c.name;
        EXPECT_EQ(sink.Last(), c.message) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
}

}  // namespace
