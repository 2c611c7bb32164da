/*
 * Checks the conversions between bytes and 16-bit units, along with the tables that map charset
 * numbers, names and group names to code pages and Unicode ranges. The tables and the UTF-8
 * primitives are compared with literal values. For whole conversions the same bytes go through our
 * code and through an outside reference, glibc's iconv or Python's codecs, and both results are
 * brought into a std::u16string or std::string for comparison. The helpers at the top do that
 * conversion, and hex text carries raw bytes into failure messages and to and from the Python
 * process.
 */
#include "core/charset.h"

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_string.h"
#include "core/vector.h"
#include "core/wide_string.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace {

// Takes the length from the object, so a zero unit inside the text would show up in a comparison
// and not cut it short.
std::u16string Units(const CWideString& w) { return std::u16string(w.data, static_cast<size_t>(w.length)); }

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable has to be unsigned: as a signed char 0xE9 would be negative, and c >> 4
    // would index before the digit table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    // Takes two digits at a time: "e9" becomes the byte 0xE9. A single digit left at the end is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::u16string Utf16FromLeBytes(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first: AC 20 gives 0x20AC. Without the unsigned casts a byte from
        // 0x80 up would be sign-extended and fill the upper bits with ones.
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return out;
}

// Decodes bytes with glibc's iconv directly; false when iconv refuses them.
bool IconvDecode(const char* codePage, const std::string& bytes, std::u16string& out) {
    // Naming the byte order keeps iconv from putting a byte order mark in front, which would
    // appear as an extra first unit.
    iconv_t cd = iconv_open("UTF-16LE", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Room for two units per input byte plus a reserve, so that a refusal means bad input and not
    // a full buffer.
    std::string target(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* to = target.data();
    size_t toLeft = target.size();
    // The second call, without input, flushes what the converter holds back. For CP1258 a base
    // letter waits for a possible tone mark, and a final letter would be lost without the flush.
    bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // Filled even on failure, then with the part decoded before the error; callers have to look at
    // the result first.
    out = Utf16FromLeBytes(target.substr(0, target.size() - toLeft));
    return ok;
}

// Encodes 16-bit units as UTF-8 with glibc's iconv; empty when iconv refuses them.
std::string IconvUtf8(const std::u16string& units) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string source;
    for (char16_t u : units) {
        source += static_cast<char>(u & 0xFF);
        source += static_cast<char>(u >> 8);
    }
    // A single 16-bit unit needs at most three UTF-8 bytes, which bounds the output.
    std::string target(units.size() * 3 + 8, '\0');
    char* in = source.data();
    size_t inLeft = source.size();
    char* to = target.data();
    size_t toLeft = target.size();
    bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    return ok ? target.substr(0, target.size() - toLeft) : "";
}

}  // namespace

// A length of 0 means the byte cannot start a sequence: the terminator, continuation bytes 0x80 to
// 0xBF, and 0xC1, which could only begin an overlong form. 0xF0 is refused as well, since a
// four-byte character does not fit one 16-bit unit.
TEST(Utf8, SequenceLengths) {
    struct Case { unsigned char lead; int n; } cases[] = {
        {0x00, 0}, {0x01, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC1, 0}, {0xC2, 2},
        {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 0}, {0xFF, 0},
    };
    for (auto c : cases) EXPECT_EQ(Utf8SequenceLength(c.lead), c.n) << int(c.lead);
}

TEST(Utf8, DecodeStopsAtTheTerminatorAndAtBrokenSequences) {
    // On success pos is left on the last byte of the sequence, not behind it: E2 82 AC gives (2 <<
    // 12) + (2 << 6) + 0x2C = 0x20AC with pos 2. In a broken sequence it stops on the last byte
    // that fitted, so E2 82 ends with pos 1 and never on the terminator.
    struct Case { const char* text; int unit; int pos; } cases[] = {
        {"", 0, 0},
        {"A", 'A', 0},
        {"\xC3\xA9", 0xE9, 1},
        {"\xE2\x82\xAC", 0x20AC, 2},
        {"\x80", 0, 0},
        {"\xF0\x9F\x98\x80", 0, 0},
        {"\xC3", 0, 0},          // cut by the terminator: pos stays before it
        {"\xE2\x82", 0, 1},
        {"\xE2", 0, 0},
        {"\xC3" "A", 0, 0},       // cut by a byte that continues nothing
        {"\xE2\x82" "A", 0, 1},
    };
    for (const auto& c : cases) {
        int pos = 0;
        EXPECT_EQ(DecodeUtf8(c.text, pos), c.unit) << Hex(c.text);
        EXPECT_EQ(pos, c.pos) << Hex(c.text);
    }
}

TEST(Utf8, EncodeAndByteLength) {
    // The values sit on both sides of the length limits, 0x7F/0x80 and 0x7FF/0x800. 0xD83D, half
    // of a surrogate pair, is encoded like any other three-byte unit.
    struct Case { int unit; const char* bytes; } cases[] = {
        {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xD83D, "\xED\xA0\xBD"}, {0xFFFF, "\xEF\xBF\xBF"},
    };
    for (auto c : cases) {
        CString out;
        AppendUtf8Char(out, c.unit);
        EXPECT_EQ(out, c.bytes) << c.unit;
    }
    // The result counts the bytes of complete sequences before the first broken one. For "a"
    // followed by E2 82 it is 1, not 3, so cutting a text at this length never splits a character.
    struct Len { const char* text; int n; } lens[] = {
        {"\xC3\xA9x", 3}, {"", 0}, {"abc", 3}, {"a\x80zz", 1}, {"\xE2\x82\xAC\xC3\xA9", 5},
        {"a\xC3", 1}, {"a\xE2\x82", 1}, {"\xC3" "A", 0},
    };
    for (auto l : lens) EXPECT_EQ(Utf8ByteLength(l.text), l.n) << Hex(l.text);
    EXPECT_EQ(Utf8ByteLength(nullptr), 0);
}

TEST(Charset, CodePagesAndNames) {
    // The multi-byte flag is independent of the code page: 129 is multi-byte with page 0, while
    // 130 has page 1361 and is not flagged. An unlisted number such as 77 gives page 0 and false.
    struct Page { int charset; int codePage; bool multi; } pages[] = {
        {0, 0, false},      {1, 0, false},      {2, 42, false},     {128, 932, true},  {129, 0, true},
        {130, 1361, false}, {134, 65001, true}, {136, 950, true},   {161, 1253, false}, {162, 1254, false},
        {177, 1255, false}, {178, 1256, false}, {186, 1257, false}, {204, 1251, false}, {222, 874, false},
        {238, 1250, false}, {77, 0, false},
    };
    for (auto p : pages) {
        EXPECT_EQ(CharsetCodePage(p.charset), p.codePage) << p.charset;
        EXPECT_EQ(IsMultiByteCharset(p.charset), p.multi) << p.charset;
    }
    // Names compare without regard to case, and anything that begins with "unicode" gives 134:
    // "unicodeX" matches, "unicod" does not. An unknown name, an empty one and a null pointer all
    // give 0.
    struct Name { const char* name; int charset; } names[] = {
        {"Unicode Greek", 134}, {"unicodeX", 134}, {"UNICODE", 134}, {"unicod", 0}, {"Persian", 134},
        {"ANSI", 0},            {"normal", 0},     {"WestEuropean", 0}, {"default", 1}, {"symbol", 2},
        {"arabic", 178},        {"Baltic", 186},   {"chinese", 136},  {"EastEuropean", 238}, {"greek", 161},
        {"hebrew", 177},        {"Japanese", 128}, {"johab", 130},    {"korean", 129}, {"russian", 204},
        {"turkish", 162},       {"thai", 222},     {"klingon", 0},    {"", 0},
    };
    for (auto n : names) EXPECT_EQ(CharsetFromName(n.name), n.charset) << n.name;
    EXPECT_EQ(CharsetFromName(nullptr), 0);
}

TEST(Charset, UnicodeRangesOfGroups) {
    // An unknown group returns false but still appends one fallback range, 32 to 255, so a caller
    // always gets something to show. Plain "unicode" gives the same first range and count as
    // "unicode latin".
    struct Case { const char* group; bool known; int count; int first; int last; const char* name; } cases[] = {
        {"UNICODE ARMENIAN", true, 1, 1328, 1423, "Armenian"},
        {"klingon", false, 1, 32, 255, "Ansi"},
        {"Japanese", true, 1, 19968, 40869, "CJK Ideographs"},
        {"unicode", true, 9, 32, 127, "Latin"},
        {"unicode latin", true, 9, 32, 127, "Latin"},
        {"unicode cyrillic", true, 4, 1024, 1279, "Cyrillic"},
        {"unicode arabic", true, 6, 1536, 1791, "Arabic"},
        {"unicode indic", true, 10, 2304, 2431, "Devanagari"},
        {"unicode asian", true, 12, 3584, 3711, "Thai"},
        {"unicode symbols", true, 12, 8192, 8303, "Punctuation"},
        {"unicode cjkp", true, 10, 12032, 12245, "KangXi radicals"},
        {"unicode cjki", true, 1, 19968, 40959, "CJK unified ideographs"},
        {"unicode hangul", true, 3, 4352, 4607, "Hangul Jamo"},
        {"unicode greek", true, 3, 880, 1023, "Greek"},
        {"unicode hebrew", true, 2, 1424, 1535, "Hebrew"},
    };
    for (const auto& c : cases) {
        CVector firsts, lasts, names;
        firsts.PushInt(-1);  // the ranges are appended after what is already there
        lasts.PushInt(-1);
        names.PushPointer(nullptr);
        EXPECT_EQ(UnicodeRangesOf(c.group, firsts, lasts, names), c.known) << c.group;
        // One more than the table says because of the entry pushed beforehand. It is an ASSERT
        // because the reads of index 1 below need the element to exist.
        ASSERT_EQ(firsts.Count(), c.count + 1) << c.group;
        EXPECT_EQ(lasts.Count(), c.count + 1);
        EXPECT_EQ(names.Count(), c.count + 1);
        EXPECT_EQ(firsts.GetInt(1), c.first) << c.group;
        EXPECT_EQ(lasts.GetInt(1), c.last) << c.group;
        EXPECT_STREQ(static_cast<const char*>(names.GetPointer(1)), c.name) << c.group;
    }
    // The arabic group keeps its documented order: presentation forms before Syriac and Thaana.
    CVector firsts, lasts, names;
    UnicodeRangesOf("Unicode Arabic", firsts, lasts, names);
    // Nothing was pushed into these vectors first, so indexes start at 0 here: Syriac is the fifth
    // of six ranges and Thaana the last.
    EXPECT_EQ(firsts.GetInt(4), 1792);
    EXPECT_STREQ(static_cast<const char*>(names.GetPointer(5)), "Thaana");
    // Cyrillic's "Georgian" carries the same numbers as Tibetan.
    CVector f2, l2, n2;
    UnicodeRangesOf("unicode cyrillic", f2, l2, n2);
    EXPECT_EQ(f2.GetInt(2), 3840);
    EXPECT_EQ(l2.GetInt(2), 3967);
}

TEST(Charset, SymbolCodePageUsesThePrivateRange) {
    CWideString w;
    // Charset 2 leads to code page 42, where bytes from 0x20 up move by 0xF000: 'A' (0x41) becomes
    // 0xF041, while the control byte 0x1F stays. The literal is split because "\x1FA" would be
    // read as one escape.
    w.FromMultiByte("\x1F" "A\xFF", 2);
    EXPECT_EQ(Units(w), std::u16string(u"\x1F\xF041\xF0FF"));
}

// Our conversions agree with a direct iconv call on the same bytes, refusals included.
TEST(Charset, CodePageConversionAgreesWithIconv) {
    // The table states no expected result; whether a sample converts or is refused is taken from
    // iconv at run time. A lone 0x81 in CP932 is a lead byte without its second half, and ED A0 80
    // is a surrogate written as UTF-8.
    struct Case { int codePage; const char* iconvName; std::string bytes; } cases[] = {
        {932, "CP932", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\xB6\xC0\x5C\x7E"},
        {932, "CP932", "\x81"},
        {932, "CP932", "\x87\x40\xED\x40"},  // NEC and IBM extensions
        {936, "CP936", "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4"},
        {949, "CP949", "\xC7\xD1\xB1\xB9\xBE\xEE\x81\x41"},
        {950, "CP950", "\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5"},
        {1361, "CP1361", "\xD0\x65\x8A\x61\xB4\xE1"},
        {874, "CP874", "\xC0\xD2\xC9\xD2\xE4\xB7\xC2\x80"},
        {1250, "CP1250", "\xC8\x65\xB9\x74\x69\x6E\x61\x20\xF8\x9E"},
        {1251, "CP1251", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9\x98"},
        {1252, "CP1252", "Caf\xE9 \x9C \x80\x81"},
        {1253, "CP1253", "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC\xAA"},
        {1254, "CP1254", "T\xFCrk\xE7" "e \xF0\xFD\xFE"},
        {1255, "CP1255", "\xF2\xE1\xF8\xE9\xFA\xCA"},
        {1256, "CP1256", "\xC7\xE1\xDA\xD1\xC8\xED\xC9"},
        {1257, "CP1257", "Lietuvi\xF8 \xE0\xE8\xE6"},
        {1258, "CP1258", "Vi\xEA\xD2t a\xEC"},  // a base letter and a combining tone mark compose
        {65001, "UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E"},
        {65001, "UTF-8", "\xC3("},
        {65001, "UTF-8", "\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        std::u16string want;
        bool wantOk = IconvDecode(c.iconvName, c.bytes, want);
        CWideString got;
        // Existing content shows two rules at once: units are appended, and a refused conversion
        // leaves the target as it was, without a partly decoded tail.
        got += u"pre";
        bool ok = CodePageToUnits(c.codePage, c.bytes.data(), static_cast<int>(c.bytes.size()), got);
        EXPECT_EQ(ok, wantOk) << c.iconvName << " " << Hex(c.bytes);
        EXPECT_EQ(Units(got), u"pre" + (ok ? want : u"")) << c.iconvName << " " << Hex(c.bytes);
    }
    CWideString none;
    // A code page outside the supported set is refused even for plain ASCII, and nothing is
    // appended.
    EXPECT_FALSE(CodePageToUnits(437, "abc", 3, none));
    EXPECT_EQ(none.length, 0);
}

// Our own UTF-8 encoder and decoder agree with iconv on every unit of the 16-bit range that is not
// half of a surrogate pair (iconv refuses lone surrogates; ours passes them through).
TEST(Charset, OwnUtf8ConversionAgreesWithIconv) {
    // Holds 65535 - 2048 = 63487 units; 0 is left out because it is the terminator. As UTF-8 they
    // take 127 + 1920 * 2 + 61440 * 3 = 188287 bytes.
    std::u16string units;
    for (int u = 1; u <= 0xFFFF; ++u)
        if (u < 0xD800 || u > 0xDFFF) units += static_cast<char16_t>(u);
    std::string want = IconvUtf8(units);
    // IconvUtf8 returns an empty string on failure, so this separates a reference that did not
    // work from a real difference.
    ASSERT_FALSE(want.empty());
    CWideString w;
    w.AppendUnits(static_cast<int>(units.size()), units.data());
    CString ours;
    w.ToUtf8(ours);
    ASSERT_EQ(ours.length, static_cast<int>(want.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print both huge strings.
    EXPECT_TRUE(std::string(ours.data, static_cast<size_t>(ours.length)) == want);
    CWideString back;
    back.SetUtf8(want.data(), static_cast<int>(want.size()));
    EXPECT_TRUE(Units(back) == units);
}

// An independent judge: Python's codecs encode sample texts, and our conversion of those bytes
// must give the sample back.
TEST(Charset, InteropFromMultiByteAgreesWithPythonCodecs) {
    // Without the interpreter there is no reference to compare with, so the test is skipped and
    // not failed.
    if (access(kSystemPython, X_OK) != 0) GTEST_SKIP() << "no " << kSystemPython;
    // The samples are kept as UTF-8 and Python derives the code page bytes from them. The charset
    // column selects our conversion and the codec column the Python counterpart, so both must mean
    // the same page.
    struct Case { int charset; const char* codec; const char* utf8; } cases[] = {
        {128, "cp932", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85 ABC"},
        {130, "johab", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 abc"},
        {134, "utf-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E"},
        {136, "cp950", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB8\xAC\xE8\xA9\xA6"},
        {161, "cp1253", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC"},
        {162, "cp1254", "T\xC3\xBCrk\xC3\xA7" "e \xC4\x9F\xC4\xB1\xC5\x9F"},
        {177, "cp1255", "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA"},
        {178, "cp1256", "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9"},
        {186, "cp1257", "Lietuvi\xC5\xB3 \xC4\x85\xC4\x8D\xC4\x99"},
        {204, "cp1251", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
        {222, "cp874", "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"},
        {238, "cp1250", "\xC4\x8C" "e\xC5\xA1tina \xC5\x99\xC5\xBE"},
        {0, "cp1252", "Caf\xC3\xA9 \xC5\x93 \xE2\x82\xAC"},
        {129, "cp1252", "na\xC3\xAFve"},  // Hangul has no code page of its own: the default one
    };
    std::string input = TestTempDir() + "/codec_input.txt";
    std::string script = TestTempDir() + "/codec_judge.py";
    {
        // Both file streams live only in this block; leaving it closes and flushes them before the
        // script runs.
        std::ofstream in(input);
        // Hex keeps spaces inside a sample from being taken as separators by split() and keeps the
        // input file pure ASCII.
        for (const auto& c : cases) in << c.codec << " " << Hex(c.utf8) << "\n";
        std::ofstream py(script);
        // For each input line the script prints two hex fields: the text in the case's codec and
        // the same text as UTF-16LE units.
        py << "import sys\n"
              "for line in open(sys.argv[1]):\n"
              "    codec, sample = line.split()\n"
              "    text = bytes.fromhex(sample).decode('utf-8')\n"
              "    print(text.encode(codec).hex(), text.encode('utf-16-le').hex())\n";
    }
    std::string output;
    ASSERT_EQ(RunCommand(std::string(kSystemPython) + " " + script + " " + input, &output), 0) << output;

    std::istringstream lines(output);
    // The output has one line per case in table order, so reading two fields per case keeps both
    // sides in step. A missing field stops the test, as later cases would be paired wrongly.
    for (const auto& c : cases) {
        std::string encodedHex, unitsHex;
        ASSERT_TRUE(lines >> encodedHex >> unitsHex) << c.codec;
        std::string encoded = Unhex(encodedHex);
        CWideString w;
        w.FromMultiByte(encoded.c_str(), c.charset);
        // Comparing units also covers characters outside the 16-bit range: U+1D11E in the UTF-8
        // sample has to arrive as the pair D834 DD1E.
        EXPECT_EQ(Units(w), Utf16FromLeBytes(Unhex(unitsHex))) << c.codec << " " << encodedHex;
    }
}
