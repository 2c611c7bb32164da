#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

bool ConvertToUtf16(const char* encoding, const char* bytes, size_t n, std::u16string& out) {
    if (n == 0) return true;
    iconv_t cd = iconv_open("UTF-16LE", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;

    size_t start = out.size();
    // One input byte rarely yields more than one unit (a 4-byte UTF-8 sequence gives two units for
    // four bytes); the buffer still grows when a converter asks for more room.
    size_t room = n + 1;
    out.resize(start + room);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    size_t written = 0;
    bool ok = true;
    for (bool flushing = false;;) {
        char* target = reinterpret_cast<char*>(out.data() + start) + written;
        size_t targetLeft = room * 2 - written;
        // The second pass flushes what the converter still holds (a combining sequence being composed).
        size_t result = flushing ? iconv(cd, nullptr, nullptr, &target, &targetLeft)
                                 : iconv(cd, &in, &inLeft, &target, &targetLeft);
        written = room * 2 - targetLeft;
        if (result != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        room *= 2;
        out.resize(start + room);
    }
    iconv_close(cd);
    out.resize(ok ? start + written / 2 : start);
    return ok;
}

std::string PercentEncode(const std::string& text, const char* kept) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     (c != 0 && std::strchr(kept, c) != nullptr);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
