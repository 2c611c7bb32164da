#include "core/charset.h"

#include <cstring>

#include "core/text_string.h"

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

int DecodeUtf8(const char* text, int& pos) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    unsigned a = s[pos];
    if (a == 0) return 0;
    if (a < 0x80) return static_cast<int>(a);
    if (a >= 0xC2 && a <= 0xDF) {
        unsigned b = s[pos + 1];
        if (!IsContinuation(static_cast<unsigned char>(b))) return 0;
        pos += 1;
        return static_cast<int>(((a << 6) & 0x7FF) | (b & 0x3F));
    }
    if (a >= 0xE0 && a <= 0xEF) {
        unsigned b = s[pos + 1];
        if (!IsContinuation(static_cast<unsigned char>(b))) return 0;
        unsigned c = s[pos + 2];
        if (!IsContinuation(static_cast<unsigned char>(c))) {
            pos += 1;
            return 0;
        }
        pos += 2;
        return static_cast<int>(((a << 12) & 0xFFFF) | ((b << 6) & 0xFFF) | (c & 0x3F));
    }
    return 0;
}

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
