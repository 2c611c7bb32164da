// 8-bit text of a character set turned into UTF-16 units (platform/fonts.h): UTF-8 and the
// Latin sets by hand, the multi-byte and other code pages through iconv.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>

#include "platform/fonts.h"

static const char* IconvNameOf(int charset) {
    switch (charset) {
    case 128: return "CP932";
    case 129: return "CP949";
    case 130: return "JOHAB";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    default: return "CP1252";
    }
}

int CharsetTextToUnits(int charset, const char* text, int n, char16_t* out, int outSize) {
    int o = 0;
    if (charset == 134) {  // the program's Unicode text: UTF-8 of the 16-bit range
        for (int i = 0; i < n && o < outSize; i++) {
            uint8_t a = static_cast<uint8_t>(text[i]);
            if (a == 0)
                break;
            if (a < 0x80) {
                out[o++] = a;
            } else if (a >= 0xC2 && a <= 0xDF && i + 1 < n) {
                out[o++] = static_cast<char16_t>(((a & 0x1F) << 6) | (text[i + 1] & 0x3F));
                i += 1;
            } else if (a >= 0xE0 && a <= 0xEF && i + 2 < n) {
                out[o++] = static_cast<char16_t>(((a & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
                i += 2;
            } else {
                break;
            }
        }
        return o;
    }
    if (charset == 2) {  // symbol fonts: bytes are glyph codes
        for (int i = 0; i < n && o < outSize; i++)
            out[o++] = static_cast<uint8_t>(text[i]);
        return o;
    }
    // The single-byte code pages hold ASCII as it is.
    if (charset != 128 && charset != 129 && charset != 130 && charset != 136) {
        bool ascii = true;
        for (int i = 0; i < n && ascii; i++)
            ascii = static_cast<uint8_t>(text[i]) < 0x80;
        if (ascii) {
            for (int i = 0; i < n && o < outSize; i++)
                out[o++] = static_cast<uint8_t>(text[i]);
            return o;
        }
    }
    // One converter per code page, opened on first use and kept (its state reset for each text).
    struct Converters {
        std::map<int, iconv_t> open;
        ~Converters() {
            for (auto& entry : open)
                if (entry.second != reinterpret_cast<iconv_t>(-1))
                    iconv_close(entry.second);
        }
    };
    thread_local Converters converters;
    iconv_t cd;
    auto known = converters.open.find(charset);
    if (known != converters.open.end()) {
        cd = known->second;
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
        cd = iconv_open("UTF-16LE", IconvNameOf(charset));
        converters.open.emplace(charset, cd);
    }
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (int i = 0; i < n && o < outSize; i++)
            out[o++] = static_cast<uint8_t>(text[i]);
        return o;
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = static_cast<size_t>(std::max(n, 0));
    while (inLeft > 0 && o < outSize) {
        char16_t unit[2];
        char* target = reinterpret_cast<char*>(unit);
        size_t targetLeft = sizeof unit;
        size_t before = inLeft;
        size_t result = iconv(cd, &in, &inLeft, &target, &targetLeft);
        int got = static_cast<int>((sizeof unit - targetLeft) / 2);
        for (int k = 0; k < got && o < outSize; k++)
            out[o++] = unit[k];
        if (result == static_cast<size_t>(-1) && errno != E2BIG && inLeft == before) {
            // A byte the code page does not define: keep it as its own unit.
            out[o++] = static_cast<uint8_t>(*in);
            in++;
            inLeft--;
        }
    }
    return o;
}
