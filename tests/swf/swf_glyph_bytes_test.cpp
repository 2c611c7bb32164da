// DefineFont2 glyphs written straight into SHAPE bytes, from the outline records or as the face hands
// the outline over, are the bytes of the shape records GlyphOutlineToSwfShape makes of the same outline,
// for every face and script, and for hand-made outlines with short, long and degenerate edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/drawing.h"
#include "platform/fonts.h"
#include "platform/glyph_records.h"
#include "swf/swf_export.h"
#include "swf/swf_font.h"
#include "swf/swf_test_util.h"
#include "text/text_test_support.h"

namespace {

std::vector<uint8_t> RecordBytes(const void* buffer, uint32_t size) {
    CSwfShapeRecords* shape = GlyphOutlineToSwfShape(buffer, size, 0, 0);
    CByteStream stream;
    shape->Write(stream);
    stream.FlushBits();
    std::vector<uint8_t> bytes(stream.data, stream.data + stream.length);
    delete shape;
    return bytes;
}

const CGlyphMatrix kFlip = {65536, 0, 0, -65536};

}  // namespace

TEST(SwfGlyphBytes, EncodedGlyphsAreTheShapeRecordsBytes) {
    struct Face {
        const char* name;
        int32_t weight;
        bool italic;
        std::vector<uint32_t> codes;
    };
    std::vector<uint32_t> latin, cjk;
    for (uint32_t c = 32; c < 0x250; c++) latin.push_back(c);
    for (uint32_t c = 0x391; c < 0x450; c++) latin.push_back(c);
    for (uint32_t c = 0x4E00; c < 0x4E00 + 50 * 37; c += 37) cjk.push_back(c);
    cjk.push_back(0xE000);  // no face has it: the .notdef box
    const Face faces[] = {
        {"Liberation Sans", 400, false, latin}, {"Liberation Serif", 700, true, latin},
        {"DejaVu Sans", 400, false, latin},     {"Nimbus Roman", 400, false, latin},
        {"Droid Sans Fallback", 400, false, cjk}, {"Arial", 400, false, cjk},
        {"Droid Sans Fallback", 700, true, cjk},  // slanted and emboldened by us
    };
    ClearSwfGlyphCache();
    int32_t compared = 0;
    for (const Face& f : faces) {
        CFont* font = CreateFontEx(f.name, -kSwfGlyphEmPixels, f.weight, f.italic, 134, true);
        ASSERT_NE(font, nullptr) << f.name;
        for (uint32_t code : f.codes) {
            int32_t size = FontGlyphOutline(font, code, nullptr, 0, nullptr, &kFlip);
            if (size == kGlyphError) continue;
            std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1);
            int32_t got = FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(buffer.size()), buffer.data(), &kFlip);
            ASSERT_GE(got, 0);
            std::vector<uint8_t> encoded;
            ASSERT_TRUE(EncodeGlyphOutline(buffer.data(), static_cast<uint32_t>(got), encoded)) << f.name << " " << code;
            std::vector<uint8_t> records = RecordBytes(buffer.data(), static_cast<uint32_t>(got));
            ASSERT_EQ(encoded, records) << f.name << " " << code;
            // The glyph kept for the font, written as the face hands its outline over.
            const CSwfGlyphBytes* kept = GetSwfGlyphBytes(code, f.name, f.weight, f.italic, 134);
            ASSERT_NE(kept, nullptr) << f.name << " " << code;
            ASSERT_EQ(*kept->bytes, records) << f.name << " " << code;
            EXPECT_EQ(kept->advance, static_cast<int32_t>(std::lround(FontOutlineAdvance(font, code) * 4)));
            compared++;
        }
        DeleteFont(font);
    }
    EXPECT_GT(compared, 2000);
}

// Contours that start with control points, have a single on-curve point at their end, or none at
// all: a face made for them (tests/fixtures/fonts/make_contour_starts.py), read at several ems.
TEST(SwfGlyphBytes, ContoursStartingOffTheCurve) {
    std::ifstream in(std::string(VORP_FIXTURES_DIR) + "/fonts/contour_starts.ttf", std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 100u);
    for (int32_t em : {kSwfGlyphEmPixels, 37, 1000}) {
        CFont* font = CreateFontFromMemory(file.data(), file.size(), em);
        ASSERT_NE(font, nullptr);
        for (uint32_t code : {uint32_t{'A'}, uint32_t{'B'}, uint32_t{'C'}, uint32_t{'D'}, uint32_t{'Z'}}) {
            int32_t size = FontGlyphOutline(font, code, nullptr, 0, nullptr, &kFlip);
            ASSERT_GT(size, 0) << code;
            std::vector<uint8_t> buffer(static_cast<size_t>(size));
            ASSERT_EQ(FontGlyphOutline(font, code, nullptr, static_cast<uint32_t>(size), buffer.data(), &kFlip), size);
            std::vector<uint8_t> direct;
            double advance = 0;
            ASSERT_EQ(EncodeFontGlyph(font, code, direct, &advance), 1) << code;
            EXPECT_EQ(direct, RecordBytes(buffer.data(), static_cast<uint32_t>(size))) << em << " " << code;
            EXPECT_DOUBLE_EQ(advance, FontOutlineAdvance(font, code));
        }
        DeleteFont(font);
    }
}

TEST(SwfGlyphBytes, HandMadeOutlines) {
    using text_test::kOne;
    using text_test::OutlineBuffer;
    struct Case {
        const char* name;
        OutlineBuffer buffer;
        bool encodes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", OutlineBuffer{}, true});
    {
        OutlineBuffer b;
        b.Contour(0, 0).Curve(kGlyphCurveLine, {10 * kOne, 0, 10 * kOne, 10 * kOne, 0, 10 * kOne});
        cases.push_back({"square", b, true});
    }
    {
        OutlineBuffer b;  // edges shorter than the glyph grid, a curve whose control is at the pen
        b.Contour(kOne / 2, 0)
            .Curve(kGlyphCurveLine, {kOne / 2 + 1, 0})
            .Curve(kGlyphCurveQSpline, {kOne / 2, 1, 30 * kOne, 30 * kOne})
            .Curve(kGlyphCurveQSpline, {40 * kOne, 0, 50 * kOne, 5 * kOne, 60 * kOne, 0});
        b.Contour(-3 * kOne, -7 * kOne).Curve(kGlyphCurveLine, {-3 * kOne, 9 * kOne, 8 * kOne, 9 * kOne});
        cases.push_back({"short and implied", b, true});
    }
    {
        OutlineBuffer b;  // an edge wider than a SHAPE record holds
        b.Contour(-30000 * kOne, 0).Curve(kGlyphCurveLine, {30000 * kOne, 0, 0, 20 * kOne});
        cases.push_back({"too long", b, false});
    }
    for (Case& c : cases) {
        std::vector<uint8_t> encoded;
        const void* data = c.buffer.bytes.empty() ? nullptr : c.buffer.bytes.data();
        EXPECT_EQ(EncodeGlyphOutline(data, c.buffer.Size(), encoded), c.encodes) << c.name;
        if (c.encodes) {
            EXPECT_EQ(encoded, RecordBytes(data, c.buffer.Size())) << c.name;
        }
    }
    // A truncated contour is read as far as it holds.
    OutlineBuffer b;
    b.Contour(0, 0).Curve(kGlyphCurveLine, {10 * kOne, 0, 10 * kOne, 10 * kOne});
    for (uint32_t cut = 0; cut < b.Size(); cut++) {
        std::vector<uint8_t> encoded;
        ASSERT_TRUE(EncodeGlyphOutline(b.bytes.data(), cut, encoded)) << cut;
        EXPECT_EQ(encoded, RecordBytes(b.bytes.data(), cut)) << cut;
    }
}

TEST(SwfGlyphBytes, KeptGlyphsWriteTheSameFont) {
    const char* text = "Hamburg \xd0\x9f\xd1\x80\xd0\xb8 \xe4\xb8\xad\xe6\x96\x87 \xc3\xa9\xee\x80\x80";
    std::vector<uint8_t> first;
    for (int round = 0; round < 3; round++) {
        if (round == 2) ClearSwfGlyphCache();
        CSwfExport target(true);
        CSwfDefineFont2* font = FindOrAddSwfFont2(target, "Liberation Sans", false, false, 0, true, text);
        CByteStream out;
        font->Write(out);
        std::vector<uint8_t> bytes(out.data, out.data + out.length);
        if (round == 0) first = bytes;
        else EXPECT_EQ(bytes, first) << round;
    }
    EXPECT_GT(first.size(), 1000u);
}
