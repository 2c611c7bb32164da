// Font and text records (swf/swf_font.*).
#include <gtest/gtest.h>

#include <functional>

#include "swf/swf_font.h"
#include "swf/swf_test_util.h"

using swf_test::Hex;
using swf_test::Written;

namespace {

class SwfFontTest : public swf_test::SwfTest {
protected:
    CSwfMovie ids_{true};
};

// A glyph shape of only an end record.
CSwfShapeRecords* EmptyGlyph() {
    auto* shape = new CSwfShapeRecords;
    shape->AddRecord(new CSwfEndShapeRecord);
    return shape;
}

CSwfGlyphEntries* Glyphs(int32_t n) {
    auto* glyphs = new CSwfGlyphEntries;
    for (int32_t i = 0; i < n; ++i) glyphs->Add(i % 3, i % 3 == 2 ? 0 : 200 + 40 * (i % 3));
    return glyphs;
}

CSwfTextRecord* Style() {
    CSwfRgba red = SwfRgba(255, 0, 0, 255, false);
    return new CSwfTextRecord(true, true, false, false, 1, 240, &red, 0, 0);
}

TEST_F(SwfFontTest, RecordBytes) {
    struct Row {
        const char* name;
        std::function<CSwfRecord*()> make;
        const char* bytes;
    };
    const Row rows[] = {
        {"DefineFont2 without glyphs", [] { return new CSwfDefineFont2("A", 0, false, false); },
         "0e 0c 01 00 0c 00 01 41 00 00 04 00 00 00 00 00"},
        {"DefineFont without glyphs", [] { return new CSwfDefineFont("A", false, false, 0); }, "84 02 01 00 00 00"},
        {"DefineFont with two glyphs",
         [] {
             auto* font = new CSwfDefineFont("A", false, false, 0);
             font->AddGlyph(65, EmptyGlyph());
             font->AddGlyph(66, EmptyGlyph());
             return font;
         },
         "8a 02 01 00 04 00 06 00 10 00 10 00"},
        {"FontInfo of byte codes",
         [] {
             auto* info = new CSwfDefineFontInfo("Ab", 7, 3, true, false);
             info->AddCode(65);
             info->AddCode(66);
             return info;
         },
         "48 03 07 00 02 41 62 0c 41 42"},
        {"FontInfo with a wide code",
         [] {
             auto* info = new CSwfDefineFontInfo("Ab", 7, 1, false, true);
             info->AddCode(65);
             info->AddCode(256);
             return info;
         },
         "4a 03 07 00 02 41 62 13 41 00 00 01"},
        {"text of a style record and three glyphs",
         [] {
             auto* text = new CSwfDefineText(CRect{0, 0, 0, 0}, CSwfMatrix::CSwfMatrixIdentity());
             text->AddRecord(Style());
             text->AddRecord(Glyphs(3));
             return text;
         },
         "d6 02 01 00 08 00 00 03 09 8c 01 00 ff 00 00 f0 00 03 0c 82 f0 40 00 00"},
        {"style records alone: widths 0, each with an empty glyph record",
         [] {
             auto* text = new CSwfDefineText2(CRect{0, 0, 0, 0}, CSwfMatrix::CSwfMatrixIdentity());
             text->AddRecord(new CSwfTextRecord(false, false, true, true, 0, 0, nullptr, 20, -20));
             text->AddRecord(new CSwfTextRecord(false, false, true, false, 0, 0, nullptr, 40, 0));
             return text;
         },
         "52 08 01 00 08 00 00 00 00 83 14 00 ec ff 00 81 28 00 00 00"},
        {"glyphs without a style record get an empty one",
         [] {
             auto* text = new CSwfDefineText(CRect{0, 0, 0, 0}, CSwfMatrix::CSwfMatrixIdentity());
             auto* glyphs = new CSwfGlyphEntries;
             glyphs->Add(0, 0);
             text->AddRecord(glyphs);
             return text;
         },
         "cb 02 01 00 08 00 00 01 01 80 01 00 00"},
        {"edit text without HasText drops its initial text",
         [] {
             return new CSwfDefineEditText(CRect{0, 0, 0, 0}, true, false, true, false, false, false, false, false,
                                           true, false, false, false, 1, 240, SwfRgba(1, 2, 3, 4, false), 0, 0, 0,
                                           0, 0, 0, "v", "ignored", false, false);
         },
         "50 09 01 00 08 00 05 01 01 00 f0 00 01 02 03 04 76 00"},
        {"edit text with every part",
         [] {
             return new CSwfDefineEditText(CRect{0, 0, 0, 0}, false, true, false, true, true, true, true, true,
                                           false, true, true, true, 0, 0, CSwfRgba(), 9, 2, 1, 2, 3, -4, "v", "t",
                                           true, true);
         },
         "55 09 01 00 08 00 fa 7a 09 00 02 01 00 02 00 03 00 fc ff 76 00 74 00"},
    };
    for (const Row& row : rows) {
        CSwfMovie fresh(true);
        EXPECT_EQ(Written(row.make()), row.bytes) << row.name;
    }
}

TEST_F(SwfFontTest, GlyphRecordWidths) {
    CSwfGlyphEntries* three = Glyphs(3);  // indices 0, 1, 2; advances 200, 240, 0
    EXPECT_EQ(three->GlyphBits(), 3);
    EXPECT_EQ(three->AdvanceBits(), 9);
    delete three;
    auto* one = new CSwfGlyphEntries;
    one->Add(0, 0);
    EXPECT_EQ(one->GlyphBits(), 1);
    EXPECT_EQ(one->AdvanceBits(), 1);
    delete one;
    CSwfTextRecord* style = Style();
    EXPECT_EQ(style->GlyphBits(), 0);
    EXPECT_EQ(style->AdvanceBits(), 0);
    delete style;
}

TEST_F(SwfFontTest, LongGlyphRecordsAreSplitAt127) {
    auto* text = new CSwfDefineText(CRect{0, 0, 0, 0}, CSwfMatrix::CSwfMatrixIdentity());
    text->AddRecord(Style());
    text->AddRecord(Glyphs(130));
    CByteStream s;
    text->Write(s);
    delete text;
    // Long header (6), id (2), RECT (2), matrix (1), widths (2), style record (8).
    int32_t at = 6 + 2 + 2 + 1 + 2 + 8;
    EXPECT_EQ(s.data[at], 127);
    // 127 entries of 3 + 9 bits: 1524 bits = 190.5 bytes, padded to 191; then an empty style record
    // and the last three.
    at += 1 + 191;
    EXPECT_EQ(Hex(s.data + at, 2), "80 03");
    EXPECT_EQ(s.data[s.length - 1], 0);
    EXPECT_EQ(s.length, at + 2 + 5 + 1);
}

TEST_F(SwfFontTest, Font2KeepsCodesAscendingWithTheirGlyphs) {
    auto* font = new CSwfDefineFont2("F", 0, true, true);
    CSwfShapeRecords* b = EmptyGlyph();
    CSwfShapeRecords* a = EmptyGlyph();
    CSwfShapeRecords* c = EmptyGlyph();
    font->AddGlyph(b, 66, 20, CRect{0, 0, 2, 2});
    font->AddGlyph(a, 65, 10, CRect{0, 0, 1, 1});
    font->AddGlyph(c, 67, 30, CRect{0, 0, 3, 3});
    CSwfShapeRecords* again = EmptyGlyph();
    font->AddGlyph(again, 66, 25, CRect{0, 0, 4, 4});  // an equal code goes before, not merged
    ASSERT_EQ(font->codes.Count(), 4);
    const int32_t codes[4] = {65, 66, 66, 67};
    const int32_t advances[4] = {10, 25, 20, 30};
    CSwfShapeRecords* shapes[4] = {a, again, b, c};
    const int32_t rights[4] = {1, 4, 2, 3};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(font->codes.GetInt(i), codes[i]);
        EXPECT_EQ(font->advances.GetInt(i), advances[i]);
        EXPECT_EQ(font->glyphs.At(i), shapes[i]);
        EXPECT_EQ(static_cast<const CRect*>(font->bounds.At(i))->right, rights[i]);
    }
    std::string bytes = Written(font);
    // Flags (layout, wide offsets and codes, italic, bold), language, name, count, offsets from 4 x 4 + 4,
    // the code-table offset, the four glyph shapes, the codes.
    EXPECT_EQ(bytes.substr(8 * 3, 42 * 3 - 1),
              "8f 00 01 46 04 00 14 00 00 00 16 00 00 00 18 00 00 00 1a 00 00 00 1c 00 00 00 00 00 00 00 00 00 00 00 "
              "41 00 42 00 42 00 43 00");
}

}  // namespace
