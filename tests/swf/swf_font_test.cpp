// Font and text records (swf/swf_font.*).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/drawing.h"
#include "swf/swf_export.h"
#include "platform/fonts.h"
#include "support/test_files.h"
#include "swf/swf_tags.h"
#include "swf_movies.h"
#include "swf/swf_font.h"
#include "swf/swf_test_util.h"
#include "platform/glyph_records.h"

using swf_test::Hex;
using swf_test::Written;

namespace {

// The fixture gives each test a movie that exists before the test body builds its first record and
// outlives the body, because gtest constructs a new fixture object per test. Test bodies do not
// read it directly. RecordBytes makes a further movie for each of its rows, since the ids in its
// expected bytes start again at 1.
class SwfFontTest : public swf_test::SwfTest {
protected:
    CSwfMovie ids_{true};
};

// A glyph shape of only an end record.
CSwfShapeRecords* EmptyGlyph() {
    auto* shape = new CSwfShapeRecords;
    // An end record is six zero bits. With the two 4-bit style widths in front of it the shape
    // takes 14 bits, padded to 2 bytes, which is why offsets in the font tests advance by 2 per
    // glyph.
    shape->AddRecord(new CSwfEndShapeRecord);
    return shape;
}

// Cycles through indices 0, 1, 2 with advances 200, 240, 0, so the widest index is 2 and the
// widest advance 240 as soon as n reaches 3. The tests work out bit widths from those two maxima,
// and changing the pattern changes the expected bytes.
CSwfGlyphEntries* Glyphs(int32_t n) {
    auto* glyphs = new CSwfGlyphEntries;
    for (int32_t i = 0; i < n; ++i) glyphs->Add(i % 3, i % 3 == 2 ? 0 : 200 + 40 * (i % 3));
    return glyphs;
}

// A style with font 1, a height of 240 twips (12 pixels) and opaque red, but no x or y offset. In
// a DefineText it takes 8 bytes: flags 8c, font id 01 00, colour ff 00 00, height f0 00.
// LongGlyphRecordsAreSplitAt127 counts on that length.
CSwfTextRecord* Style() {
    CSwfRgba red = SwfRgba(255, 0, 0, 255, false);
    return new CSwfTextRecord(true, true, false, false, 1, 240, &red, 0, 0);
}

// Compares whole records, tag header included, with hex text. The short header packs the tag type
// and body length into 16 bits, low byte first: "0e 0c" is 0x0c0e, type 48 in the upper ten bits
// and length 14 in the lower six. Adding a field to a record therefore changes the first byte too.
TEST_F(SwfFontTest, RecordBytes) {
    struct Row {
        const char* name;
        // A factory instead of a finished record, so that the record is constructed inside the
        // loop, after that row's fresh movie.
        std::function<CSwfRecord*()> make;
        const char* bytes;
    };
    // Two rows traced. Two glyphs in DefineFont: the offset table is 2 x 2 = 4 bytes, so the
    // offsets are 4 and 6, and each glyph is "10 00", one fill bit and no line bits. Three glyphs
    // in a text: at 3 + 9 bits each they give 000 011001000, 001 011110000, 010 000000000, which
    // is 36 bits and pads to the five bytes 0c 82 f0 40 00; the last 00 ends the text. In
    // FontInfo, the code 256 does not fit a byte, so 65 widens to 41 00 as well.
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
        // Must come before row.make(): the expected bytes give the id 01 00 to the defined
        // character in row after row, which holds if numbering restarts here.
        CSwfMovie fresh(true);
        EXPECT_EQ(Written(row.make()), row.bytes) << row.name;
    }
}

// Widths are counted as for signed numbers. Index 2 needs two bits plus a sign bit, 3 in all;
// advance 240 needs eight plus one, 9 in all. A lone zero still takes one bit, whereas a style
// record reports 0 and so adds nothing to the widths of its text.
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

// In the count byte of a glyph record the top bit marks a style record, which leaves seven bits
// and a limit of 127 glyphs. A run of 130 has to become 127 and 3, with a style record between
// them.
TEST_F(SwfFontTest, LongGlyphRecordsAreSplitAt127) {
    auto* text = new CSwfDefineText(CRect{0, 0, 0, 0}, CSwfMatrix::CSwfMatrixIdentity());
    text->AddRecord(Style());
    text->AddRecord(Glyphs(130));
    CByteStream s;
    text->Write(s);
    delete text;
    // Long header (6), id (2), RECT (2), matrix (1), widths (2), style record (8).
    int32_t at = 6 + 2 + 2 + 1 + 2 + 8;
    // The count byte of the first part, directly after the style record.
    EXPECT_EQ(s.data[at], 127);
    // 127 entries of 3 + 9 bits: 1524 bits = 190.5 bytes, padded to 191; then an empty style record
    // and the last three.
    at += 1 + 191;
    // 80 is a style record that sets nothing, so font, colour and height carry on from before; 03
    // is the count of the remaining glyphs.
    EXPECT_EQ(Hex(s.data + at, 2), "80 03");
    EXPECT_EQ(s.data[s.length - 1], 0);
    // After the two bytes just checked come 3 entries x 12 bits = 36 bits, padded to 5 bytes, and
    // the zero byte that ends the text.
    EXPECT_EQ(s.length, at + 2 + 5 + 1);
}

// Glyphs are added out of order, with one code twice, and codes, advances, shapes and bounds are
// checked index by index. The four lists are parallel: an insertion that moved one list without
// the others would pair a code with the wrong glyph.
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
    // Fatal on purpose, because the loop below indexes four entries in each list.
    ASSERT_EQ(font->codes.Count(), 4);
    const int32_t codes[4] = {65, 66, 66, 67};
    const int32_t advances[4] = {10, 25, 20, 30};
    // Pointers are compared, so the two glyphs of code 66 can be told apart though their contents
    // are equal.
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

// ---- fonts built from glyph outlines ----

namespace {

constexpr int32_t kOne = 65536;  // 1.0 in 16.16

// A native outline of one contour: a start and records of (kind, points as x, y pixel pairs).
std::vector<uint8_t> Outline(double x, double y, const std::vector<std::pair<uint16_t, std::vector<double>>>& curves) {
    // Leaves room for the contour header, which is filled in last because it holds the byte size
    // of the whole contour, its own bytes included.
    std::vector<uint8_t> bytes(sizeof(CGlyphContourHeader));
    auto fixed = [](double v) { return static_cast<int32_t>(v * kOne); };
    for (const auto& [kind, xy] : curves) {
        // The count is of points, while xy holds two numbers per point: a line through three
        // points has six values and a count of 3.
        CGlyphCurveHeader h{kind, static_cast<uint16_t>(xy.size() / 2)};
        const auto* p = reinterpret_cast<const uint8_t*>(&h);
        bytes.insert(bytes.end(), p, p + sizeof h);
        for (double v : xy) {
            int32_t f = fixed(v);
            p = reinterpret_cast<const uint8_t*>(&f);
            bytes.insert(bytes.end(), p, p + sizeof f);
        }
    }
    // Since each contour states its own size, outlines can be joined by appending their bytes, as
    // GlyphShapesFromOutlines does for its two-contour case.
    CGlyphContourHeader header{static_cast<uint32_t>(bytes.size()), kGlyphContourType, {fixed(x), fixed(y)}};
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// The records of a glyph shape as text: "M x y" (with "s" when it selects the styles), "L dx dy",
// "Q cdx cdy adx ady", "E".
std::string ShapeText(CSwfShapeRecords* shape) {
    // Text makes a failed comparison readable as a path. Numbers are the deltas stored in the
    // records, so edges are relative to the pen and not absolute positions.
    std::string out;
    char word[80];
    for (int32_t i = 0; i < shape->records.Count(); ++i) {
        CSwfRecord* r = shape->records.At(i);
        // The casts are tried in turn, and a record of none of the three kinds is printed as "E".
        // An unexpected kind in mid-shape therefore shows up as a stray E.
        if (auto* m = dynamic_cast<CSwfStyleChangeRecord*>(r))
            std::snprintf(word, sizeof word, "M%s %d %d", m->stateFillStyle1 ? "s" : "", m->moveDeltaX, m->moveDeltaY);
        else if (auto* l = dynamic_cast<CSwfStraightEdgeRecord*>(r))
            std::snprintf(word, sizeof word, "L %d %d", l->deltaX, l->deltaY);
        else if (auto* q = dynamic_cast<CSwfCurvedEdgeRecord*>(r))
            std::snprintf(word, sizeof word, "Q %d %d %d %d", q->controlDeltaX, q->controlDeltaY, q->anchorDeltaX,
                          q->anchorDeltaY);
        else
            std::snprintf(word, sizeof word, "E");
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Copies into a std::vector so that a whole list can be compared at once and printed by gtest on
// failure.
std::vector<int32_t> Codes(const CVector& codes) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < codes.Count(); ++i) out.push_back(codes.GetInt(i));
    return out;
}

}  // namespace

TEST_F(SwfFontTest, GlyphShapesFromOutlines) {
    struct Row {
        const char* name;
        std::vector<uint8_t> outline;
        const char* shape;
    };
    // One pixel is 4 glyph units, so 10 pixels become 40. A dropped edge leaves the pen where it
    // was, and the next delta is measured from there: in the second row the point (3, 3) is
    // skipped, then (3, 43) gives L 3 43 from the origin, (7, 43) gives L 4 0, and closing gives L
    // -7 -43. That first kept edge also shows that a small x alone does not drop an edge; both
    // deltas must be small.
    const Row rows[] = {
        {"a square: move with styles, edges, closed", Outline(0, 0, {{1, {10, 0, 10, 10, 0, 10}}}),
         "Ms 0 0 L 40 0 L 0 40 L -40 0 L 0 -40 E"},
        {"an edge of 3 units in x and y is dropped, 4 units are kept",
         Outline(0, 0, {{1, {0.75, 0.75, 0.75, 10.75, 1.75, 10.75}}}), "Ms 0 0 L 3 43 L 4 0 L -7 -43 E"},
        {"a curve", Outline(0, 0, {{2, {5, 10, 10, 0}}}), "Ms 0 0 Q 20 40 20 -40 L -40 0 E"},
        {"a control within 3 units of the pen: a straight edge to the far end",
         Outline(0, 0, {{2, {0.5, 0.5, 10, 0}}}), "Ms 0 0 L 40 0 L -40 0 E"},
        {"a curve whose control and end lie near the pen is dropped, the contour still closes",
         Outline(0, 0, {{1, {10, 0}}, {2, {10.5, 0.5, 10.5, 0.25}}, {1, {10, 10}}}),
         "Ms 0 0 L 40 0 L 0 40 L -40 -40 E"},
        {"an empty outline: the end record alone", {}, "E"},
    };
    for (const Row& row : rows) {
        CSwfShapeRecords* shape =
            GlyphOutlineToSwfShape(row.outline.data(), static_cast<uint32_t>(row.outline.size()), 0, 0);
        EXPECT_EQ(ShapeText(shape), row.shape) << row.name;
        // Glyph shapes carry one fill bit and no line bits, and this holds for the empty outline
        // too.
        EXPECT_EQ(shape->numFillBits, 1) << row.name;
        EXPECT_EQ(shape->numLineBits, 0) << row.name;
        delete shape;
    }
    // Two contours: only the first selects the styles.
    std::vector<uint8_t> two = Outline(0, 0, {{1, {10, 0, 10, 10}}});
    // Starts at 20 pixels, hence the move to 80. The closing edge is expected in both contours
    // although neither outline contains its start point again.
    std::vector<uint8_t> second = Outline(20, 0, {{1, {30, 0, 30, 10}}});
    two.insert(two.end(), second.begin(), second.end());
    CSwfShapeRecords* shape = GlyphOutlineToSwfShape(two.data(), static_cast<uint32_t>(two.size()), 0, 0);
    EXPECT_EQ(ShapeText(shape), "Ms 0 0 L 40 0 L 0 40 L -40 -40 M 80 0 L 40 0 L 0 40 L -40 -40 E");
    delete shape;
}

// Covers lookup, order of codes and metrics on one export. The steps build on each other: later
// expectations count on the fonts and glyphs that earlier calls left in the target.
TEST_F(SwfFontTest, FontRecordsAreSharedByKey) {
    CSwfExport target(false);
    CSwfDefineFont* a = FindOrAddSwfFont(target, "Liberation Sans", false, false, 3);
    EXPECT_EQ(FindOrAddSwfFont(target, "Liberation Sans", false, false, 3), a);
    // Each of these four calls changes one part of the key and so adds a font, giving five in all;
    // even the letter case of the name counts. The lookups must stay ahead of the size check.
    EXPECT_NE(FindOrAddSwfFont(target, "Liberation Sans", true, false, 3), a);
    EXPECT_NE(FindOrAddSwfFont(target, "Liberation Sans", false, true, 3), a);
    EXPECT_NE(FindOrAddSwfFont(target, "Liberation Sans", false, false, 2), a);
    EXPECT_NE(FindOrAddSwfFont(target, "liberation sans", false, false, 3), a);
    EXPECT_EQ(target.swfFonts.fonts.size(), 5u);
    // Each font is followed by its DefineFontInfo in the movie.
    ASSERT_EQ(target.movie->list.Count(), 10);
    EXPECT_EQ(target.movie->list.At(0), a);
    ASSERT_NE(a->info, nullptr);
    EXPECT_EQ(target.movie->list.At(1), a->info);
    EXPECT_EQ(a->info->describedFontId, a->characterId);

    // Codes in the order of first use, each glyph once, in the font and its info alike.
    EXPECT_EQ(GetSwfFontGlyphIndex(a, 'b', "Liberation Sans", false, false, 0), 0);
    EXPECT_EQ(GetSwfFontGlyphIndex(a, 'a', "Liberation Sans", false, false, 0), 1);
    EXPECT_EQ(GetSwfFontGlyphIndex(a, 'b', "Liberation Sans", false, false, 0), 0);
    EXPECT_EQ(Codes(a->codes), (std::vector<int32_t>{'b', 'a'}));
    EXPECT_EQ(Codes(a->info->codes), (std::vector<int32_t>{'b', 'a'}));
    EXPECT_EQ(a->glyphs.Count(), 2);
    // A character that cannot be given a glyph returns -1, so a caller has to test the result
    // before storing it as an index.
    EXPECT_EQ(GetSwfFontGlyphIndex(a, 0x1F600, "Liberation Sans", false, false, 134), -1);

    // Called without text, this finds or creates the font and adds no glyphs. The metrics are
    // still 0 at this point and are checked again below, once "baab" has brought glyphs in.
    CSwfDefineFont2* f2 = FindOrAddSwfFont2(target, "Liberation Sans", false, false, 0, false, nullptr);
    EXPECT_EQ(f2->ascent, 0);  // no glyph yet
    EXPECT_EQ(f2->glyphs.Count(), 0);
    EXPECT_EQ(FindOrAddSwfFont2(target, "Liberation Sans", false, false, 0, true, "baab"), f2);
    // Repeated letters give one glyph each and the codes come out ascending. Here duplicates are
    // filtered before they reach the record, whose own AddGlyph keeps equal codes side by side.
    EXPECT_EQ(Codes(f2->codes), (std::vector<int32_t>{'a', 'b'}));
    EXPECT_NE(FindOrAddSwfFont2(target, "Liberation Sans", false, false, 134, false, nullptr), f2);
    EXPECT_NE(FindOrAddSwfFont2(target, "Liberation Sans", true, false, 0, false, nullptr), f2);
    // Metrics on the 1024-unit em: Liberation Sans rises 0.905 em and falls 0.212 em.
    EXPECT_NEAR(f2->ascent, 0.905 * 1024, 4);
    EXPECT_NEAR(f2->descent, 0.212 * 1024, 4);
    // Index 0 is "a" because the codes are sorted. Its advance of 1139 on a 2048-unit em is 569.5
    // on 1024, so the tolerance of 1 admits either neighbouring integer.
    EXPECT_NEAR(f2->advances.GetInt(0), 1139 / 2048.0 * 1024, 1);  // "a", unrounded
}

TEST_F(SwfFontTest, FontTwoReadsTextByTheTextRule) {
    CSwfExport target(false);
    struct Row {
        const char* name;
        int32_t charset;
        const char* text;
        std::vector<int32_t> codes;
    };
    // The third row decodes c3 a9 to U+00E9 and d0 96 to U+0416 although its set is single-byte.
    // The fourth is not valid UTF-8 and falls back to the code page; its codes are listed
    // ascending, not in text order. The emoji yields no code at all, not even surrogate halves.
    // The literal is split before "b" because a hex escape would otherwise take in the b as
    // another digit.
    const Row rows[] = {
        {"a 3-byte character is one code", 134, "\xe4\xb8\xad", {0x4E2D}},
        {"characters after an emoji keep their glyphs", 134, "a\xf0\x9f\x98\x80" "b", {'a', 'b'}},
        {"UTF-8 under a single-byte set", 0, "\xc3\xa9\xd0\x96", {0xE9, 0x416}},
        {"code-page text: 0x80 is the euro sign", 0, "\x80\xe9", {0xE9, 0x20AC}},
    };
    for (const Row& row : rows) {
        // The row's name doubles as the font name, which gives each row its own font record. With
        // a shared name the two rows of set 0 would collect their codes in one font and the exact
        // comparison would fail.
        CSwfDefineFont2* font = FindOrAddSwfFont2(target, row.name, false, false, row.charset, true, row.text);
        EXPECT_EQ(Codes(font->codes), row.codes) << row.name;
        EXPECT_EQ(font->glyphs.Count(), static_cast<int32_t>(row.codes.size())) << row.name;
    }
}

// ---- outside readers ----

namespace {

// Stage size in pixels. The movie itself is measured in twips, 20 to a pixel, hence the factors of
// 20 below.
constexpr int32_t kStageWidth = 400, kStageHeight = 80;
const char* const kRuffleText = "Hamburg 42 Text";

// A movie of one DefineText in Liberation Sans at an em of size pixels, its pen at (2, 2 + ascent),
// with a DefineFont2 and an unplaced DefineEditText beside it for the parser.
std::string FontTextMovie(int32_t size, double* baseline) {
    CSwfExport target;
    target.movie->AddRecord(MakeSwfSetBackgroundColor(SwfRgba(255, 255, 255)));
    CSwfDefineFont* font = FindOrAddSwfFont(target, "Liberation Sans", false, false, 3);
    // A second font at the real pixel size, used for layout: it supplies the ascent for the
    // baseline and the advances. The glyph shapes come from the font record instead, on its own
    // em.
    CFont* metrics = CreateFontEx("Liberation Sans", -size, 400, false, 0, true);
    CTextMetrics tm{};
    GetFontMetrics(metrics, &tm);
    *baseline = 2 + tm.ascent;
    auto* entries = new CSwfGlyphEntries;
    for (const char* c = kRuffleText; *c != 0; ++c) {
        // Adds the glyph on first use, so this loop also fills the font record. The space occurs
        // twice in the text and gets one glyph but two entries.
        int32_t index = GetSwfFontGlyphIndex(font, static_cast<uint8_t>(*c), "Liberation Sans", false, false, 0);
        entries->Add(index, static_cast<int32_t>(std::lround(FontOutlineAdvance(metrics, static_cast<uint8_t>(*c)) * 20)));
    }
    DeleteFont(metrics);
    auto* text = new CSwfDefineText(CRect{0, 0, kStageWidth * 20, kStageHeight * 20}, CSwfMatrix::CSwfMatrixIdentity());
    CSwfRgba black = SwfRgba(0, 0, 0, 255, false);
    // With an identity matrix these are stage positions in twips: x 40 is the 2-pixel gutter and y
    // is the baseline times 20. The reference drawing has to use the same pen, or the comparison
    // fails.
    text->AddRecord(new CSwfTextRecord(true, true, true, true, font->characterId, size * 20, &black, 40,
                                       static_cast<int32_t>(*baseline * 20)));
    text->AddRecord(entries);
    target.movie->AddRecord(text);
    CSwfDefineFont2* font2 = FindOrAddSwfFont2(target, "Liberation Sans", false, false, 0, true, "Edit");
    // Defined but not placed, so the parser finds it while the screenshots show the DefineText
    // alone.
    target.movie->AddRecord(new CSwfDefineEditText(CRect{0, 0, 2000, 400}, true, false, true, false, false, false,
                                                  false, true, true, false, false, true, font2->characterId, 240,
                                                  black, 0, 0, 40, 40, 0, 40, "field", "Edit", false, false));
    CSwfMatrix identity(false, 0, 0, false, 0, 0, 0, 0);
    target.movie->AddRecord(
        MakeSwfPlaceObject2(false, false, true, false, 1, text->characterId, &identity, nullptr, 0, nullptr, 0));
    // Placed objects are displayed when a frame is shown; without this record the text would not
    // appear.
    target.movie->AddRecord(new CSwfShowFrame);
    return swf_test::WriteMovie(*target.movie, "font_text_" + std::to_string(size) + ".swf", 8, kStageWidth * 20,
                                kStageHeight * 20, 12);
}

}  // namespace

TEST(SwfFontInterop, ParserAndRuffleReadFontTexts) {
    double baseline12 = 0, baseline40 = 0;
    std::string file12 = FontTextMovie(12, &baseline12), file40 = FontTextMovie(40, &baseline40);
    // Comes after both movies are written, so export and file writing run even where the outside
    // judges are skipped.
    if (BrowserJudgesSkipped()) GTEST_SKIP() << kBrowserJudgesSkipped;
    std::string npm = swf_test::NpmJudges(), output;
    const std::string source = VORP_SOURCE_DIR;
    ASSERT_EQ(swf_test::RunCommand("node " + ShellQuote(source + "/tests/swf/judge_swf.mjs") + " " + ShellQuote(npm) +
                                       " " + ShellQuote(file40),
                                   output),
              0)
        << output;
    // The parser finds each record with the fields we wrote.
    for (const char* expected : {"TAG DefineFont ", "TAG DefineFontInfo ", "TAG DefineFont ", "TAG DefineText ",
                                 "TAG DefineDynamicText ", "\"fontName\":\"Liberation Sans\"", "\"codeUnits\":[72,97,109",
                                 "\"ascent\":", "\"text\":\"Edit\"", "\"variableName\":\"field\""})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    // Checked in addition to the exit status, so an error that the parser merely prints also fails
    // the test.
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

    // Ruffle draws both sizes like cairo: 2-pixel gutter, baseline at the ascent.
    const std::string dir = std::filesystem::path(file12).parent_path().string();
    std::string job = dir + "/font_job.json", shot12 = dir + "/font_12.png", shot40 = dir + "/font_40.png";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the job file before the driver is started on it.
    std::ofstream(job) << "{\"movies\": [{\"file\": \"" << file12 << "\", \"width\": " << kStageWidth
                       << ", \"height\": " << kStageHeight << ", \"waitMs\": 500, \"stable\": true, \"screenshot\": \"" << shot12
                       << "\"}, {\"file\": \"" << file40 << "\", \"width\": " << kStageWidth << ", \"height\": "
                       << kStageHeight << ", \"waitMs\": 500, \"stable\": true, \"screenshot\": \"" << shot40 << "\"}]}";
    ASSERT_EQ(swf_test::RunCommand(RuffleDriverCommand(job), output),
              0)
        << output;
    const std::string script = source + "/tests/text/text_reference.py";
    for (auto [size, baseline, shot] : {std::make_tuple(12, baseline12, shot12), std::make_tuple(40, baseline40, shot40)}) {
        std::string reference = dir + "/font_reference_" + std::to_string(size) + ".png";
        char numbers[96];
        // The literal 2 is the pen's x in pixels, matching the 40 twips in FontTextMovie. The
        // baseline is passed with three decimals and comes from the same metrics as the movie's.
        std::snprintf(numbers, sizeof numbers, "%d %d %d 2 %.3f", kStageWidth, kStageHeight, size, baseline);
        ASSERT_EQ(swf_test::RunCommand("/usr/bin/python3 " + ShellQuote(script) + " draw " + ShellQuote(reference) +
                                           " " + numbers + " " + ShellQuote(kRuffleText) + " 'Liberation Sans'",
                                       output),
                  0)
            << output;
        ASSERT_EQ(swf_test::RunCommand("/usr/bin/python3 " + ShellQuote(script) + " compare " + ShellQuote(shot) + " " +
                                           ShellQuote(reference),
                                       output),
                  0)
            << output;
        double share = 1;
        long band = 0, inkRuffle = 0, inkCairo = 0;
        // All four numbers must parse before they are judged; band is read to reach the two ink
        // values behind it and has no limit of its own.
        ASSERT_EQ(std::sscanf(output.c_str(), "%lf %ld %ld %ld", &share, &band, &inkRuffle, &inkCairo), 4) << output;
        EXPECT_LE(share, 0.01) << size << " px: " << output;
        // The tolerance is relative: with 400 for cairo, Ruffle may give 300 to 500. This catches
        // text that is missing or far too heavy, which a small share alone could let through on a
        // mostly empty stage.
        EXPECT_NEAR(static_cast<double>(inkRuffle), static_cast<double>(inkCairo), inkCairo * 0.25) << size << " px";
    }
}
