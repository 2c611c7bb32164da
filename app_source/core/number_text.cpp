/*
 * Turns numbers into text and back without consulting the process locale, and adds small ASCII and
 * packed-colour helpers. Real formatting takes two steps: a helper has to_chars round the value
 * into a digit string and a point position, then the caller lays those digits out in plain or
 * exponent form. The formatters return pointers into file-level buffers, so a result needed past
 * the next call to the same formatter must be copied.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

char g_realText[64];
char g_intText[16];
char g_intTextB[16];
char g_hexText[16];

// Decimal digits of x (finite, not negative) rounded to the asked count, with the position of the
// decimal point relative to the first digit (0.5 -> "5", 0; 12.5 -> "125", 2). Zero gives all zeros and 0.
int RealDigits(double x, int digits, char* out) {
    if (x == 0.0) {
        memset(out, '0', digits);
        out[digits] = 0;
        return 0;
    }
    char sci[48];
    auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific, digits - 1);
    *res.ptr = 0;
    // sci is "d.ddde[+-]xx" (no point when one digit is asked for).
    int n = 0;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') out[n++] = *p;
    }
    out[n] = 0;
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over. The exponent comes
    // from the already rounded text, so a carry is counted: 0.99999999 at 7 digits gives
    // "1.000000e+00" and a point position of 1.
    if (*p == 'e') std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, exponent);
    return exponent + 1;
}

// Removes trailing '0' and '.' bytes before end, never going below stop; returns the new end.
char* TrimZerosAndPoint(char* end, char* stop) {
    while (end > stop && (end[-1] == '0' || end[-1] == '.')) --end;
    *end = 0;
    return end;
}

char* AppendExponent(char* end, int exponent) {
    *end++ = 'e';
    auto res = std::to_chars(end, end + 8, exponent);
    *res.ptr = 0;
    return res.ptr;
}

const char* IntToBuffer(int32_t i, char* buffer) {
    auto res = std::to_chars(buffer, buffer + 15, i);
    *res.ptr = 0;
    return buffer;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

}  // namespace

const char* RealToText(double x, int digits) {
    char* out = g_realText;
    x += 0.0;  // negative zero becomes zero
    if (std::isnan(x)) {
        strcpy(out, "NaN");
        return out;
    }
    if (std::isinf(x)) {
        strcpy(out, x < 0 ? "-Infinity" : "Infinity");
        return out;
    }
    if (digits < 1) digits = 1;
    // At most 17 digits and their terminating zero go into d, so this limit also protects that
    // array.
    if (digits > 17) digits = 17;

    char d[24];
    int decpt = RealDigits(std::fabs(x), digits, d);

    char* p = out;
    if (x < 0) *p++ = '-';
    // Zero arrives as "0.0000000" and would be trimmed away entirely; stopping one byte in leaves
    // "0".
    char* whole = out + 1;  // trims of the whole result keep at least one byte
    if (decpt == 0) {
        *p++ = '0';
        *p++ = '.';
        memcpy(p, d, digits);
        p += digits;
        TrimZerosAndPoint(p, whole);
    } else if (decpt < 0 && decpt >= -2) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -decpt; ++i) *p++ = '0';
        char* part = p;
        memcpy(p, d, digits);
        p += digits;
        while (p > part && p[-1] == '0') --p;
        *p = 0;
    } else if (decpt < -2 || decpt > digits) {
        *p++ = d[0];
        *p++ = '.';
        memcpy(p, d + 1, digits - 1);
        p += digits - 1;
        p = TrimZerosAndPoint(p, whole);
        // The point sits after the first digit here, so the exponent is one less than decpt:
        // 0.0001234 has decpt -3 and prints as "1.234e-4".
        AppendExponent(p, decpt - 1);
    } else {
        memcpy(p, d, decpt);
        p += decpt;
        // Trimming stops at the point, which protects zeros of the whole part: 100 becomes
        // "100.0000" and then "100", not "1".
        char* part = p;
        *p++ = '.';
        memcpy(p, d + decpt, digits - decpt);
        p += digits - decpt;
        TrimZerosAndPoint(p, part);
    }
    return out;
}

// Shares the buffer of RealToText, so each of the two overwrites the other's result.
const char* RealToShortText(double x) { return RealToText(x, 7); }

const char* IntToText(int32_t i) { return IntToBuffer(i, g_intText); }
const char* IntToTextB(int32_t i) { return IntToBuffer(i, g_intTextB); }

const char* IntToHex(int32_t i) {
    // The unsigned cast gives the two's complement digits, so -1 becomes "FFFFFFFF" rather than
    // "-1".
    auto res = std::to_chars(g_hexText, g_hexText + 15, uint32_t(i), 16);
    *res.ptr = 0;
    for (char* p = g_hexText; *p; ++p) {
        if (*p >= 'a' && *p <= 'f') *p = char(*p - 32);
    }
    return g_hexText;
}

bool IsNumberText(const char* text) {
    // A number reaching beyond position 1022 is refused.
    constexpr int kLast = 1022;
    int i = 0;
    if (text[i] == '-') ++i;
    if (text[i] == '.') ++i;
    if (!IsDigit(text[i])) return false;
    while (IsDigit(text[i])) ++i;
    if (text[i] == '.') {
        ++i;
        if (!IsDigit(text[i])) return false;
        while (IsDigit(text[i])) ++i;
    }
    if (text[i] == 'e' || text[i] == 'E') {
        ++i;
        if (text[i] == '-') ++i;
        // An "e" straight after the digits must start an exponent, so "1em" and "1e+5" are refused
        // although they begin with a digit.
        if (!IsDigit(text[i])) return false;
        while (IsDigit(text[i])) ++i;
    }
    return i - 1 <= kLast;
}

// Does no range check ('g' gives 16); the parsers below test each character with IsHexDigit first.
int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') c -= 32;
    return c - 55;
}

int ParseHexByte(const char* text) {
    int value = 0;
    for (int i = 0; i < 2 && IsHexDigit(text[i]); ++i) value = value * 16 + HexDigitValue(text[i]);
    return value;
}

int ParseHex(const char* text) {
    uint32_t value = 0;
    // Unsigned arithmetic wraps, so only the last eight digits count.
    for (; IsHexDigit(*text); ++text) value = value * 16 + uint32_t(HexDigitValue(*text));
    return int(value);
}

const char* StrFindNoCase(const char* text, const char* search) {
    if (!*search) return text;
    for (; *text; ++text) {
        const char* a = text;
        const char* b = search;
        while (*a && *b && LowerAscii(*a) == LowerAscii(*b)) ++a, ++b;
        if (!*b) return text;
        // The text ended in the middle of a match, so every later start is too short as well. The
        // test for the end of search comes first, so that a match ending exactly with the text is
        // found.
        if (!*a) return nullptr;
    }
    return nullptr;
}

void StrLowerInPlace(char* text) {
    for (; *text; ++text) *text = LowerAscii(*text);
}

uint32_t SwapRedBlue(uint32_t color) {
    // For example 0x11223344 becomes 0x11443322; a second call restores the original.
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

int GreyLevel(uint32_t color) {
    return int((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF)) / 3;
}

double TextToReal(const char* text, const char** end) {
    // Created on the first call and kept for the life of the process.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* stop = nullptr;
    double value = strtod_l(text, &stop, c_locale);
    if (end) *end = stop;
    return value;
}
