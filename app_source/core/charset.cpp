/*
 * Converts between UTF-8, code pages and UTF-16 units, and maps font character sets and named
 * groups to code pages and Unicode ranges. Two decoding styles coexist: the simple one handles
 * sequences of up to three bytes, while the strict one also accepts four-byte sequences and
 * rejects overlong forms and surrogates. TextReadsAsUtf8 decides how a text is to be read, and
 * NextTextChar then walks it under that decision, using CodePageChar's cached tables for
 * single-byte text. Both decoders leave the position on the last byte of a character, so the
 * caller's loop supplies the final step.
 */
#include "core/charset.h"

#include <cstring>
#include <string>

#include "core/text_string.h"
#include "core/vector.h"
#include "core/wide_string.h"
#include "platform/text_codec.h"
#include "platform/fonts.h"

// Judges by the lead byte alone and leaves the following bytes to the caller. The result is 0 for
// the terminator, for bytes that cannot start a sequence and for four-byte leads; C0 and C1 are
// excluded because they could only spell ASCII in a longer form.
int Utf8SequenceLength(unsigned char lead) {
    if (lead == 0) return 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    return 0;
}

namespace {
inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// On success pos ends on the character's last byte, and the caller adds 1. A return of 0 means
// either the terminator or a malformed or four-byte sequence, so callers have to look at the byte
// itself to tell them apart.
int DecodeUtf8(const char* text, int& pos) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    unsigned a = s[pos];
    if (a == 0) return 0;
    if (a < 0x80) return static_cast<int>(a);
    if (a >= 0xC2 && a <= 0xDF) {
        unsigned b = s[pos + 1];
        if (!IsContinuation(static_cast<unsigned char>(b))) return 0;
        pos += 1;
        // The mask removes the lead's marker bits: C3 A9 gives 30C0, masked to C0, and joined with
        // 29 makes E9.
        return static_cast<int>(((a << 6) & 0x7FF) | (b & 0x3F));
    }
    if (a >= 0xE0 && a <= 0xEF) {
        unsigned b = s[pos + 1];
        if (!IsContinuation(static_cast<unsigned char>(b))) return 0;
        // Read only once the second byte has proved to be a continuation, so the access cannot go
        // beyond the terminator.
        unsigned c = s[pos + 2];
        if (!IsContinuation(static_cast<unsigned char>(c))) {
            // The second byte is skipped with the lead, so the caller resumes at the byte that
            // broke the sequence.
            pos += 1;
            return 0;
        }
        pos += 2;
        return static_cast<int>(((a << 12) & 0xFFFF) | ((b << 6) & 0xFFF) | (c & 0x3F));
    }
    return 0;
}

// Takes one UTF-16 unit and drops higher bits, so each half of a surrogate pair comes out as three
// bytes of its own. Whole code points above FFFF need AppendUtf8CodePoint.
void AppendUtf8Char(CString& out, int unit) {
    unsigned u = static_cast<unsigned>(unit) & 0xFFFF;
    if (u < 0x80) {
        out.AppendChar(static_cast<char>(u));
    } else if (u < 0x800) {
        char bytes[2] = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
        out.AppendBytes(2, bytes);
    } else {
        char bytes[3] = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (u & 0x3F))};
        out.AppendBytes(3, bytes);
    }
}

// Picks the shortest form for the value; 20AC becomes E2 82 AC. The value is not checked, so the
// caller must pass a valid code point.
void AppendUtf8CodePoint(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Counts bytes, not characters, and stops at the first thing Utf8SequenceLength does not accept.
// The result can therefore be shorter than strlen: an ASCII letter followed by a four-byte
// sequence counts as 1.
int Utf8ByteLength(const char* text) {
    if (text == nullptr) return 0;
    int total = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        int n = Utf8SequenceLength(*s);
        if (n == 0) return total;
        // A sequence cut short (by the terminator or a non-continuation byte) ends the text.
        for (int k = 1; k < n; ++k) {
            if (!IsContinuation(s[k])) return total;
        }
        total += n;
        s += n;
    }
}

// ---------------------------------------------------------------------------------------------
// Font character sets and code pages

int CharsetCodePage(int charset) {
    switch (charset) {
        case 2: return 42;
        case 128: return 932;
        case 130: return 1361;
        // Character set 134 stands for UTF-8 in this program, in step with CharsetFromName, which
        // returns it for names that begin with "unicode".
        case 134: return kCodePageUtf8;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        // IconvName reads 0 as CP1252, so a character set not listed here falls back to Western
        // text.
        default: return 0;
    }
}

// TextReadsAsUtf8 takes text in these sets as UTF-8 without examining it.
bool IsMultiByteCharset(int charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

namespace {

bool EqualNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

struct NamedCharset {
    const char* name;
    int charset;
};

const NamedCharset kCharsetNames[] = {
    {"ansi", 0},         {"normal", 0},    {"westeuropean", 0}, {"default", 1},  {"symbol", 2},
    {"arabic", 178},     {"baltic", 186},  {"chinese", 136},    {"easteuropean", 238},
    {"greek", 161},      {"hebrew", 177},  {"japanese", 128},   {"johab", 130},  {"korean", 129},
    {"persian", 134},    {"russian", 204}, {"turkish", 162},    {"thai", 222},
};

}  // namespace

int CharsetFromName(const char* name) {
    if (name == nullptr) return 0;
    // Comparing seven characters catches every "unicode ..." group name as well, so "Unicode
    // Greek" also gives 134.
    if (CompareNoCaseN(name, "unicode", 7) == 0) return 134;
    for (const auto& entry : kCharsetNames) {
        if (EqualNoCase(name, entry.name)) return entry.charset;
    }
    // An unknown name is indistinguishable from "ansi", which is 0 too.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Unicode ranges of the named character groups

namespace {

// Both ends belong to the range.
struct UnicodeRange {
    int first;
    int last;
    const char* name;
};

const UnicodeRange kCjkIdeographs[] = {{19968, 40869, "CJK Ideographs"}};
const UnicodeRange kLatin[] = {
    {32, 127, "Latin"},
    {128, 255, "Latin supplement"},
    {256, 383, "Latin extended A"},
    {384, 591, "Latin extended B"},
    {592, 687, "IPA extensions"},
    {688, 767, "Spacing modifiers"},
    {768, 879, "Combining diacritical marks"},
    {7680, 7935, "Latin extended additional"},
    {64256, 64262, "Latin ligatures"},
};
const UnicodeRange kGreek[] = {{880, 1023, "Greek"}, {7936, 8191, "Greek extended"}, {11392, 11519, "Coptic"}};
const UnicodeRange kCyrillic[] = {
    {1024, 1279, "Cyrillic"},
    {1280, 1299, "Cyrillic extended"},
    {3840, 3967, "Georgian"},
    {11520, 11567, "Georgian extended"},
};
const UnicodeRange kArmenian[] = {{1328, 1423, "Armenian"}};
const UnicodeRange kHebrew[] = {{1424, 1535, "Hebrew"}, {64285, 64335, "Hebrew presentation forms"}};
const UnicodeRange kArabic[] = {
    {1536, 1791, "Arabic"},
    {1872, 1901, "Extended Arabic"},
    {64336, 65023, "Arabic presentation form A"},
    {65136, 65279, "Arabic presentation form B"},
    {1792, 1869, "Syriac"},
    {1920, 1969, "Thaana"},
};
const UnicodeRange kIndic[] = {
    {2304, 2431, "Devanagari"}, {2432, 2559, "Bengali"}, {2560, 2687, "Gurmukhi"}, {2688, 2815, "Gujarati"},
    {2816, 2943, "Oriya"},      {2944, 3071, "Tamil"},   {3072, 3199, "Telugu"},   {3200, 3327, "Kannada"},
    {3328, 3455, "Malayalam"},  {3456, 3583, "Sinhalese"},
};
const UnicodeRange kAsian[] = {
    {3584, 3711, "Thai"},         {3712, 3839, "Lao"},          {3840, 3967, "Tibetan"},
    {5888, 5977, "Burmese"},      {6016, 6121, "Khmer"},        {6144, 6319, "Mongolian"},
    {6400, 6479, "Limbu"},        {6480, 6527, "Tai Le"},       {6528, 6623, "New Tai Lue"},
    {6624, 6655, "Khmer symbols"}, {6656, 6687, "Buginese"},    {6912, 7039, "Balinese"},
};
const UnicodeRange kSymbols[] = {
    {8192, 8303, "Punctuation"},
    {8304, 8351, "Indications"},
    {8352, 8399, "Currency symbols"},
    {8400, 8447, "Combination characters"},
    {8448, 8527, "Well behaved symbols"},
    {8528, 8591, "Number forms"},
    {8592, 8703, "Arrows"},
    {8704, 8959, "Mathematical operators"},
    {8960, 9215, "Technology"},
    {9216, 9279, "Control pictures"},
    {9728, 9983, "Other symbols"},
    {9984, 10175, "Dingbats"},
};
const UnicodeRange kCjkPunctuation[] = {
    {12032, 12245, "KangXi radicals"},
    {12288, 12351, "CJK symbols and punctuation"},
    {12352, 12447, "Hiragana"},
    {12448, 12543, "Katakana"},
    {12544, 12591, "Bopomofo"},
    {12592, 12687, "Hangul compatibility Jamo"},
    {12688, 12703, "Kanbun"},
    {12704, 12735, "Bopomofo extended"},
    {12800, 13055, "Enclosed CJK letters and months"},
    {13056, 13311, "CJK compatibility"},
};
const UnicodeRange kCjkUnified[] = {{19968, 40959, "CJK unified ideographs"}};
const UnicodeRange kHangul[] = {
    {4352, 4607, "Hangul Jamo"},
    {12592, 12687, "Hangul Compatibility Jamo"},
    {44032, 55203, "Hangul"},
};
const UnicodeRange kAnsi[] = {{32, 255, "Ansi"}};

struct RangeGroup {
    const char* name;
    const UnicodeRange* ranges;
    int count;
};

template <int N>
constexpr RangeGroup Group(const char* name, const UnicodeRange (&ranges)[N]) {
    // N is deduced from the array, so the count follows when ranges are added or removed.
    return {name, ranges, N};
}

const RangeGroup kRangeGroups[] = {
    Group("chinese", kCjkIdeographs),         Group("japanese", kCjkIdeographs),
    Group("korean", kCjkIdeographs),          Group("unicode", kLatin),
    Group("unicode latin", kLatin),           Group("unicode greek", kGreek),
    Group("unicode cyrillic", kCyrillic),     Group("unicode armenian", kArmenian),
    Group("unicode hebrew", kHebrew),         Group("unicode arabic", kArabic),
    Group("unicode indic", kIndic),           Group("unicode asian", kAsian),
    Group("unicode symbols", kSymbols),       Group("unicode cjkp", kCjkPunctuation),
    Group("unicode cjki", kCjkUnified),       Group("unicode hangul", kHangul),
};

// Adds one element to each of the three vectors per range, so equal indexes belong together. The
// names point to string literals, which must be neither changed nor freed.
void AppendRanges(const UnicodeRange* ranges, int count, CVector& firsts, CVector& lasts, CVector& names) {
    for (int i = 0; i < count; ++i) {
        firsts.PushInt(ranges[i].first);
        lasts.PushInt(ranges[i].last);
        names.PushPointer(const_cast<char*>(ranges[i].name));
    }
}

}  // namespace

// Appends to the vectors without clearing them. An unknown or null group still delivers one range,
// 32 to 255, and only the false result shows that the group was not found.
bool UnicodeRangesOf(const char* group, CVector& firsts, CVector& lasts, CVector& names) {
    if (group != nullptr) {
        for (const auto& entry : kRangeGroups) {
            if (EqualNoCase(group, entry.name)) {
                AppendRanges(entry.ranges, entry.count, firsts, lasts, names);
                return true;
            }
        }
    }
    AppendRanges(kAnsi, 1, firsts, lasts, names);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Code-page conversion

namespace {

// iconv's name for a code page, or null for one it is not asked about.
const char* IconvName(int codePage) {
    switch (codePage) {
        case 0: return "CP1252";
        case 874: return "CP874";
        case 932: return "CP932";
        case 936: return "CP936";
        case 949: return "CP949";
        case 950: return "CP950";
        case 1250: return "CP1250";
        case 1251: return "CP1251";
        case 1252: return "CP1252";
        case 1253: return "CP1253";
        case 1254: return "CP1254";
        case 1255: return "CP1255";
        case 1256: return "CP1256";
        case 1257: return "CP1257";
        case 1258: return "CP1258";
        case 1361: return "CP1361";
        case kCodePageUtf8: return "UTF-8";
        // Null makes CodePageToUnits fail before any conversion is tried.
        default: return nullptr;
    }
}

}  // namespace

// Appends to out rather than replacing it, and an empty input counts as success.
bool CodePageToUnits(int codePage, const char* bytes, int n, CWideString& out) {
    if (n <= 0) return true;
    if (codePage == 42) {
        // The symbol code page keeps control bytes and moves the rest to the private-use area.
        for (int i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            // Byte 41 becomes F041, while a tab stays 9.
            out.AppendChar(static_cast<char16_t>(b < 0x20 ? b : 0xF000 + b));
        }
        return true;
    }
    const char* name = IconvName(codePage);
    if (name == nullptr) return false;
    std::u16string units;
    if (!ConvertToUtf16(name, bytes, static_cast<size_t>(n), units)) return false;
    // A converted text past the limit is refused ("String too long") and the output left as it was.
    int before = out.length;
    out.AppendUnits(static_cast<int>(units.size()), units.data());
    // AppendUnits is judged by its effect: if there was something to add and the length did not
    // change, the text was refused.
    if (!units.empty() && out.length == before) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The text rule

namespace {

// Length of a valid UTF-8 sequence of 1 to 4 bytes at s (shortest form, no surrogates), else 0.
int ValidUtf8Length(const unsigned char* s) {
    unsigned a = s[0];
    if (a < 0x80) return a == 0 ? 0 : 1;
    int n = a >= 0xC2 && a <= 0xDF ? 2 : a >= 0xE0 && a <= 0xEF ? 3 : a >= 0xF0 && a <= 0xF4 ? 4 : 0;
    // The terminator is not a continuation byte, so a sequence cut off by the end of the text
    // stops here without reading on.
    for (int k = 1; k < n; ++k) {
        if (!IsContinuation(s[k])) return 0;
    }
    // E0 followed by less than A0 would be a longer spelling of a two-byte character, and ED
    // followed by A0 or more would encode a surrogate: ED A0 80 is D800.
    if (n == 3 && ((a == 0xE0 && s[1] < 0xA0) || (a == 0xED && s[1] >= 0xA0))) return 0;
    // In the same way F0 needs at least 90 to go beyond FFFF, and F4 with 90 or more would exceed
    // 10FFFF, the last code point.
    if (n == 4 && ((a == 0xF0 && s[1] < 0x90) || (a == 0xF4 && s[1] >= 0x90))) return 0;
    return n;
}

}  // namespace

// Outside the multi-byte sets the whole text must be valid UTF-8 and contain at least one sequence
// longer than a byte. C3 A9 qualifies, a lone E9 does not, and plain ASCII gives false, which does
// no harm because both readings of it agree.
bool TextReadsAsUtf8(const char* text, int charset) {
    if (IsMultiByteCharset(charset)) return true;
    if (text == nullptr) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    bool multi = false;
    while (*s != 0) {
        int n = ValidUtf8Length(s);
        if (n == 0) return false;
        multi = multi || n > 1;
        s += n;
    }
    return multi;
}

uint32_t CodePageChar(int charset, unsigned char byte) {
    // One table per character set, filled on first use.
    static uint32_t tables[256][256];
    static bool filled[256];
    // Keeps the index within the 256 tables; character sets that differ only in higher bits share
    // one.
    int set = charset & 0xFF;
    if (!filled[set]) {
        for (int b = 0; b < 256; ++b) {
            char c = static_cast<char>(b);
            char16_t unit = static_cast<char16_t>(b);
            // Bytes below 80 stand for themselves. The fallback assigns the byte again because a
            // failed conversion may have altered unit.
            if (b >= 0x80 && CharsetTextToUnits(set, &c, 1, &unit, 1) != 1) unit = static_cast<char16_t>(b);
            tables[set][b] = unit;
        }
        filled[set] = true;
    }
    return tables[set][byte];
}

// Returns 0 only at the terminator, and otherwise leaves pos on the last byte of the character for
// the caller to step over. The utf8 flag should stay the same for the whole text.
uint32_t NextTextChar(const char* text, int& pos, bool utf8, int charset) {
    const auto* s = reinterpret_cast<const unsigned char*>(text) + pos;
    if (*s == 0) return 0;
    if (!utf8) return CodePageChar(charset, *s);
    int n = ValidUtf8Length(s);
    // A byte that starts no valid sequence yields the replacement character FFFD, and pos stays on
    // it, so the caller moves on by one byte and decoding can recover at the next character.
    if (n <= 1) return n == 1 ? *s : 0xFFFD;
    uint32_t code = n == 2 ? (s[0] & 0x1Fu) : n == 3 ? (s[0] & 0x0Fu) : (s[0] & 0x07u);
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 82 and ends as 20AC,
    // with pos moved by 2.
    for (int k = 1; k < n; ++k) code = (code << 6) | (s[k] & 0x3Fu);
    pos += n - 1;
    return code;
}
