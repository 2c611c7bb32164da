#include "core/wide_string.h"

#include <string>

#include "core/charset.h"
#include "core/text_string.h"
#include "support/test_env.h"

namespace {
std::u16string Units(const CWideString& w) { return std::u16string(w.data, static_cast<size_t>(w.length)); }
std::string Bytes(const CString& s) { return std::string(s.data, static_cast<size_t>(s.length)); }
}  // namespace

TEST(CWideString, EmptyAllocatesNothingAndGrowsInBytes) {
    CWideString a;
    CWideString b;
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.data[0], 0);
    a.Empty();
    EXPECT_EQ(a.data, b.data);
    a.AppendChar(u'x');
    EXPECT_EQ(a.capacity, 8);  // unit and terminator: 4 bytes, rounded to the 8-byte class
    a += u"bcd";
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(Units(a), u"xbcd");
    EXPECT_EQ(a.data[a.length], 0);
    a.Empty();
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, b.data);
}

TEST(CWideString, BytesAreWidenedAsSignedBytes) {
    CWideString w;
    w = "Ab";
    w += "\xE9";
    EXPECT_EQ(Units(w), std::u16string(u"Ab\xFFE9"));
    w = u'Q';
    EXPECT_EQ(Units(w), u"Q");
    // Appending a string's own units survives the block moving.
    w += u"123456";
    w.AppendUnits(w.length, w.data);
    EXPECT_EQ(Units(w), u"Q123456Q123456");
}

TEST(CWideString, Utf8RoundTrip) {
    struct Case { const char* utf8; int n; std::u16string units; } cases[] = {
        {"\xE2\x82\xAC", 3, u"\x20AC"},
        {"A\x80" "B", 3, u"A"},                    // decoding stops at a byte that starts nothing
        {"a\xC3\xA9z", 4, u"a\xE9z"},
        {"a\xC3\xA9z", 2, u"a"},                    // a sequence cut by the byte count is not taken
        {"ab\0cd", 5, u"ab"},                       // never past a zero byte
        {"\xC3", 5, u""},                            // a lead byte followed by the terminator
        {"x\xE2\x82" "A", 4, u"x"},                 // a non-continuation byte ends the sequence
        {"\xF0\x9F\x98\x80", 4, u""},               // 4-byte sequences are outside the 16-bit range
        {"\xC1\x81", 2, u""},                        // overlong lead bytes start nothing
        {"\xED\xA0\x80", 3, u"\xD800"},              // surrogates pass through one by one
    };
    for (const auto& c : cases) {
        CWideString w;
        w.SetUtf8(c.utf8, c.n);
        EXPECT_EQ(Units(w), c.units) << c.utf8;
    }
    CWideString euro;
    euro.SetUtf8("\xE2\x82\xAC", 3);
    CString back;
    euro.ToUtf8(back);
    EXPECT_EQ(Bytes(back), "\xE2\x82\xAC");

    // Every 16-bit unit survives encoding and decoding.
    CWideString all;
    for (int u = 1; u <= 0xFFFF; ++u) all.AppendChar(static_cast<char16_t>(u));
    CString utf8;
    all.ToUtf8(utf8);
    CWideString again;
    again.SetUtf8(utf8.data, utf8.length);
    EXPECT_EQ(Units(again), Units(all));
}

TEST(CWideString, AppendHtml) {
    CWideString w;
    w.AppendChar(0x41);
    w.AppendChar(0xE9);
    w.AppendChar(0x20AC);
    CString out("<");
    w.AppendHtml(out);
    EXPECT_EQ(out, "<A&#xE9;&#x20AC;");
}

TEST(CWideString, FromMultiByteRefusedTextIsEmpty) {
    CWideString w;
    w = "left over";
    w.FromMultiByte("\x81", 128);  // a Shift-JIS lead byte with nothing after it
    EXPECT_EQ(w.length, 0);
    w.FromMultiByte("\xC3(", 134);
    EXPECT_EQ(w.length, 0);
    w.FromMultiByte("", 204);
    EXPECT_EQ(w.length, 0);
    w.FromMultiByte("\xC0\xE0", 204);
    EXPECT_EQ(Units(w), u"\x0410\x0430");
}
