#include "core/glyph_outline.h"

#include <cstring>
#include <vector>

#include "core/drawing.h"
#include "core/geometry.h"
#include "platform/device_context.h"
#include "platform/fonts.h"
#include "support/test_env.h"

namespace {

// The outline a reader gets for one character: size query, then the filled buffer.
std::vector<uint8_t> ReadOutline(CDeviceContext& dc, const char* text, int& pos, int charset, CGlyphMetrics& m) {
    CGlyphMatrix flip{ToFixed16(1), 0, 0, ToFixed16(-1)};
    int start = pos;
    int32_t size = GetCharGlyphOutline(&dc, text, pos, charset, &m, 0, nullptr, &flip);
    EXPECT_GE(size, 0);
    std::vector<uint8_t> buffer(size > 0 ? size : 0);
    pos = start;
    if (size > 0) {
        EXPECT_EQ(GetCharGlyphOutline(&dc, text, pos, charset, &m, size, buffer.data(), &flip), size);
    }
    return buffer;
}

}  // namespace

TEST(CharGlyphOutline, MultiByteSetsDecodeOneUtf8CharacterOthersOneByte) {
    CFont* unicode = CreateFontEx("DejaVu Sans", -40, 400, false, 134, true);
    CFont* greek = CreateFontEx("DejaVu Sans", -40, 400, false, 161, true);
    CDeviceContext dc;

    // "€" as UTF-8 in the Unicode set and as the Greek code page's byte 0x80 give the same outline.
    dc.SelectFont(unicode);
    const char* utf8 = "a\xE2\x82\xAC" "b";
    int pos = 1;
    CGlyphMetrics m1{};
    std::vector<uint8_t> euro = ReadOutline(dc, utf8, pos, 134, m1);
    EXPECT_EQ(pos, 3);  // left on the character's last byte
    EXPECT_FALSE(euro.empty());

    dc.SelectFont(greek);
    const char* greekText = "\x80\xC1";
    pos = 0;
    CGlyphMetrics m2{};
    std::vector<uint8_t> euroByte = ReadOutline(dc, greekText, pos, 161, m2);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(euro, euroByte);
    EXPECT_EQ(m1.cellIncX, m2.cellIncX);
    EXPECT_EQ(m1.originY, m2.originY);

    // Byte 0xC1 in the Greek code page is capital alpha, which DejaVu draws like a Latin A.
    pos = 1;
    CGlyphMetrics alphaMetrics{}, aMetrics{};
    std::vector<uint8_t> alpha = ReadOutline(dc, greekText, pos, 161, alphaMetrics);
    pos = 0;
    std::vector<uint8_t> latinA = ReadOutline(dc, "A", pos, 161, aMetrics);
    EXPECT_EQ(alpha, latinA);

    // With the flipping matrix the ink lies above the baseline at negative y.
    EXPECT_EQ(aMetrics.originY, 0);
    EXPECT_GT(aMetrics.blackBoxY, 20u);
    EXPECT_EQ(aMetrics.cellIncY, 0);
    dc.SelectFont(nullptr);
    DeleteFont(unicode);
    DeleteFont(greek);
}
