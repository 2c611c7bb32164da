// Shape and style records (swf/swf_shape.*).
#include <gtest/gtest.h>

#include <functional>

#include "swf/swf_shape.h"
#include "swf/swf_test_util.h"

using swf_test::Hex;
using swf_test::Written;

namespace {

class SwfShapeTest : public swf_test::SwfTest {
protected:
    // Restarts the character ids at 1 for each test. No record may be added to it: it is destroyed
    // after TearDown, which already expects none to be alive.
    CSwfMovie ids_{true};
};

TEST_F(SwfShapeTest, RecordBytes) {
    struct Row {
        const char* name;
        std::function<CSwfRecord*()> make;
        const char* bytes;
    };
    // A straight edge stores its width less 2, so 2 bits is the least: the zero edge is 11 0000 0
    // 1 00, or c1 00. For -3 the width is 3, stored as 1, giving 11 0001 0 1 101, or c5 a0. A move
    // has no such minimum, and (0, 0) uses 1-bit fields.
    const Row rows[] = {
        {"horizontal edge of +100", [] { return new CSwfStraightEdgeRecord(100, 0); }, "d8 64"},
        {"general edge (-1, +1)", [] { return new CSwfStraightEdgeRecord(-1, 1); }, "c3 a0"},
        {"zero edge is vertical", [] { return new CSwfStraightEdgeRecord(0, 0); }, "c1 00"},
        {"vertical edge of -3", [] { return new CSwfStraightEdgeRecord(0, -3); }, "c5 a0"},
        {"curved edge", [] { return new CSwfCurvedEdgeRecord(40, 0, 40, 40); }, "95 40 05 0a 00"},
        {"end record", [] { return new CSwfEndShapeRecord; }, "00"},
        {"move to (0, 0)",
         [] { return new CSwfStyleChangeRecord(false, false, false, false, true, 0, 0, 0, 0, 0, nullptr, nullptr); },
         "04 20"},
        {"move and select line 1, fill0 1",
         [] {
             auto* r = new CSwfStyleChangeRecord(false, true, false, true, true, 10, 10, 1, 0, 1, nullptr, nullptr);
             // A record by itself does not know how wide its style indexes are, so the test sets 1
             // bit for each. When a record is added to a shape, as in the tests below, the shape
             // supplies the widths.
             r->SetFillBits(1);
             r->SetLineBits(1);
             return r;
         },
         "2c aa 56"},
        {"multiply terms only: Nbits 9, the second group",
         [] { return new CSwfColorTransform(true, false, 0, 0, 0, 0, 255, 255, 255, 128); }, "65 fe ff 7f a0 00"},
        {"add terms only", [] { return new CSwfColorTransform(false, true, -1, 0, 1, 0, 0, 0, 0, 0); }, "8b 10"},
        {"solid fill RGBA", [] { return new CSwfFillStyle(SwfRgba(1, 2, 3, 4)); }, "00 01 02 03 04"},
        {"line style RGB", [] { return new CSwfLineStyle(20, SwfRgba(1, 2, 3, 4, false)); }, "14 00 01 02 03"},
        {"radial gradient",
         [] {
             auto* g = new CSwfGradient;
             g->AddRecord(new CSwfGradRecord(0, SwfRgba(255, 0, 0, 255, false)));
             g->AddRecord(new CSwfGradRecord(255, SwfRgba(0, 0, 255, 255, false)));
             return new CSwfGradientFill(false, CSwfMatrix::CSwfMatrixIdentity(), g);
         },
         "12 00 02 00 ff 00 00 ff 00 00 ff"},
        {"bitmap fills by repeat and smooth",
         [] {
             // The type byte is 0x40, plus 1 without repeat and plus 2 without smoothing. The
             // array writes its count first, then the fills in the order added.
             auto* fills = new CSwfFillStyleArray;
             fills->Add(new CSwfBitmapFill(1, CSwfMatrix::CSwfMatrixIdentity(), true, true));
             fills->Add(new CSwfBitmapFill(2, CSwfMatrix::CSwfMatrixIdentity(), true, false));
             fills->Add(new CSwfBitmapFill(3, CSwfMatrix::CSwfMatrixIdentity(), false, true));
             fills->Add(new CSwfBitmapFill(4, CSwfMatrix::CSwfMatrixIdentity(), false, false));
             return fills;
         },
         "04 40 01 00 00 42 02 00 00 41 03 00 00 43 04 00 00"},
        {"morph solid fill and line",
         [] {
             auto* styles = new CSwfStyleArray;
             styles->Add(new CSwfMorphSolidFill(SwfRgba(1, 2, 3, 4), SwfRgba(5, 6, 7, 8)));
             styles->Add(new CSwfMorphLineStyle(SwfRgba(1, 1, 1, 1), SwfRgba(2, 2, 2, 2), 20, 40));
             return styles;
         },
         "02 00 01 02 03 04 05 06 07 08 14 00 28 00 01 01 01 01 02 02 02 02"},
        {"morph gradient record", [] { return new CSwfMorphGradRecord(0, 255, SwfRgba(1, 2, 3, 4), SwfRgba(5, 6, 7, 8)); },
         "00 01 02 03 04 ff 05 06 07 08"},
    };
    for (const Row& row : rows) EXPECT_EQ(Written(row.make()), row.bytes) << row.name;
}

TEST_F(SwfShapeTest, ShapeWithOnlyAnEndRecord) {
    auto* shape = new CSwfDefineShape(CRect{0, 0, 0, 0});
    shape->EndShape();
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    // id 1, RECT 08 00, no fill styles, no line styles, both widths 0, the end record padded.
    EXPECT_EQ(Written(shape), "88 00 01 00 08 00 00 00 00 00");
}

TEST_F(SwfShapeTest, StyleCountsAndIndexWidths) {
    struct Row {
        int32_t fills;
        int32_t bits;
        const char* countBytes;
    };
    // Index 0 means no style, so the width must hold the count itself: 3 fills fit in 2 bits, 4
    // need 3. Counts up to 254 take one byte; from 255 on, ff is followed by a 16-bit count, so
    // 300 = 0x012c is ff 2c 01.
    const Row rows[] = {{0, 0, "00"}, {1, 1, "01"}, {3, 2, "03"}, {4, 3, "04"}, {254, 8, "fe"}, {255, 8, "ff ff 00"},
                        {300, 9, "ff 2c 01"}};
    for (const Row& row : rows) {
        auto* shape = new CSwfDefineShape3(CRect{0, 0, 0, 0});
        for (int32_t i = 0; i < row.fills; ++i) {
            CSwfRgba c = SwfRgba(1, 2, 3);
            EXPECT_EQ(shape->AddSolidFill(c), i + 1);
        }
        shape->EndShape();
        EXPECT_EQ(shape->shape->numFillBits, row.bits) << row.fills;
        EXPECT_EQ(shape->shape->numLineBits, 0);
        shape->AddShapeRecord(new CSwfEndShapeRecord);
        CByteStream out;
        shape->Write(out);
        delete shape;
        out.cursor = 0;
        // A low part of 63 means a 32-bit length follows; the cursor must pass it, because the
        // offset of the count is taken from the start of the body.
        if ((out.ReadU16() & 63) == 63) out.ReadU32();
        // After the id and the RECT (08 00): the fill-style count.
        std::string count = Hex(out.data + out.cursor + 4, static_cast<int32_t>(std::string(row.countBytes).size() + 1) / 3);
        EXPECT_EQ(count, row.countBytes) << row.fills;
    }
}

TEST_F(SwfShapeTest, ShapeWithStyleFormsAndRecords) {
    auto* shape = new CSwfDefineShape3(CRect{0, 0, 200, 200});
    // Both colours start without alpha. The add calls take them by reference and set the flag to
    // suit the tag, which is why they are variables here.
    CSwfRgba fill = SwfRgba(255, 0, 0, 128, false);
    CSwfRgba line = SwfRgba(0, 0, 255, 255, false);
    EXPECT_EQ(shape->AddSolidFill(fill), 1);
    EXPECT_EQ(shape->AddLineStyle(20, line), 1);
    EXPECT_TRUE(fill.hasAlpha);  // DefineShape3 writes RGBA
    shape->EndShape();
    shape->AddShapeRecord(new CSwfStyleChangeRecord(false, true, false, true, true, 10, 10, 1, 0, 1, nullptr, nullptr));
    // Records are packed bit by bit. The style change takes 23 bits, so this edge, d8 64 on its
    // own, begins in the last bit of 57 and goes on as b0 c8. All three records take 23 + 16 + 6 =
    // 45 bits, padded to 6 bytes.
    shape->AddShapeRecord(new CSwfStraightEdgeRecord(100, 0));
    shape->AddShapeRecord(new CSwfEndShapeRecord);
    // RECT of 200: nbits 9; fill array; line array; widths 1 and 1; records; end padded.
    EXPECT_EQ(Written(shape),
              "1c 08 01 00 48 01 90 00 64 00 01 00 ff 00 00 80 01 14 00 00 00 ff ff 11 2c aa 57 b0 c8 00");

    // DefineShape stores RGB, so here the add call clears the flag and the 4 is not written. The
    // id is 2, as the deleted shape's id is not reused.
    auto* plain = new CSwfDefineShape(CRect{0, 0, 0, 0});
    CSwfRgba rgb = SwfRgba(1, 2, 3, 4);
    plain->AddSolidFill(rgb);
    EXPECT_FALSE(rgb.hasAlpha);
    plain->AddShapeRecord(new CSwfEndShapeRecord);  // ends the styles itself
    EXPECT_EQ(Written(plain), "8c 00 02 00 08 00 01 00 01 02 03 00 10 00");
}

TEST_F(SwfShapeTest, MorphOffsetPointsAtTheEndEdges) {
    auto* morph = new CSwfDefineMorphShape(CRect{0, 0, 100, 100}, CRect{0, 0, 200, 200});
    morph->AddFillStyle(new CSwfMorphSolidFill(SwfRgba(255, 0, 0), SwfRgba(0, 0, 255)));
    CSwfRgba a = SwfRgba(0, 0, 0, 255, false), b = SwfRgba(0, 0, 0, 255, false);
    morph->AddLineStyle(20, 40, a, b);
    EXPECT_TRUE(a.hasAlpha && b.hasAlpha);
    morph->EndStyles();
    morph->AddStartEdge(new CSwfStyleChangeRecord(false, true, false, true, true, 0, 0, 1, 0, 1, nullptr, nullptr));
    morph->AddStartEdge(new CSwfStraightEdgeRecord(100, 0));
    morph->AddStartEdge(new CSwfEndShapeRecord);
    // The end edges only move and draw; they select no styles, which is why their index widths are
    // both 0.
    morph->AddEndEdge(new CSwfStyleChangeRecord(false, false, false, false, true, 0, 0, 0, 0, 0, nullptr, nullptr));
    morph->AddEndEdge(new CSwfStraightEdgeRecord(200, 0));
    morph->AddEndEdge(new CSwfEndShapeRecord);
    CByteStream s;
    morph->Write(s);
    delete morph;
    s.cursor = 0;
    uint32_t head = s.ReadU16();
    EXPECT_EQ(head >> 6, 46u);
    int32_t length = static_cast<int32_t>(head & 63);
    if (length == 63) length = static_cast<int32_t>(s.ReadU32());
    int32_t bodyStart = s.cursor;
    EXPECT_EQ(bodyStart + length, s.length);
    EXPECT_EQ(s.ReadU16(), 1u);
    // Two RECTs: 100 needs 8 bits (4 bytes: 5 + 4 x 8 = 37 bits -> 5 bytes), 200 needs 9 (41 bits -> 6 bytes).
    s.cursor += 5 + 6;
    int32_t offset = static_cast<int32_t>(s.ReadU32());
    int32_t after = s.cursor;
    // Morph fill (1 + 1 + 4 + 4), morph line (1 + 2 + 2 + 4 + 4), start edges.
    EXPECT_EQ(Hex(s.data + after, 11), "01 00 ff 00 00 ff 00 00 ff ff 01");
    // The offset counts from the byte after its own field, so it is added to after, not to the
    // start of the body.
    int32_t endEdges = after + offset;
    // The end edges: widths 0 and 0, then a move to (0, 0) without style selections.
    EXPECT_EQ(Hex(s.data + endEdges, 2), "00 04");
    // The move takes 13 bits, 04 and then 00100. The low three bits of this byte already belong to
    // the next edge, so they are masked out.
    EXPECT_EQ(s.data[endEdges + 2] & 0xF8, 0x20);
}

}  // namespace
