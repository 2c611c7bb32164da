// The arithmetic every pixel goes through: the four alpha tables and their lookups, the 16-bit colour
// words of the 5:5:5 and 5:6:5 formats, and the run fills. Blending never multiplies or divides per
// pixel; it reads two table entries and adds.
#pragma once

#include <cstdint>

// Rows 0..256 by columns 0..255.
constexpr int kAlphaTableRows = 257;
constexpr int kAlphaTableColumns = 256;

struct CAlphaTables {
    uint8_t product[kAlphaTableRows][kAlphaTableColumns];         // min(255, r * c / 255)
    uint8_t inverseProduct[kAlphaTableRows][kAlphaTableColumns];  // max(0, (255 - r) * c / 255); row 256 zero
    uint8_t sourceShare[kAlphaTableRows][kAlphaTableColumns];     // share of a colour of alpha c over alpha r
    uint8_t compositeAlpha[kAlphaTableRows][kAlphaTableColumns];  // alpha of c drawn over r
};

// The tables of the program, fixed when it is built.
extern const CAlphaTables g_alphaTables;

inline uint8_t AlphaScale(uint32_t a, uint32_t c) { return g_alphaTables.product[a][c]; }
// src * a / 255 + dst * (255 - a) / 255, each term truncated.
inline uint8_t AlphaBlend(uint32_t dst, uint32_t src, uint32_t a) {
    return static_cast<uint8_t>(g_alphaTables.product[a][src] + g_alphaTables.inverseProduct[a][dst]);
}
inline uint8_t SourceShare(uint32_t dstAlpha, uint32_t srcAlpha) {
    return g_alphaTables.sourceShare[dstAlpha][srcAlpha];
}
inline uint8_t CompositeAlpha(uint32_t dstAlpha, uint32_t srcAlpha) {
    return g_alphaTables.compositeAlpha[dstAlpha][srcAlpha];
}
// A colour of alpha a drawn over the 32-bit (blue, green, red, alpha) pixel at p.
inline void BlendBgraPixel(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const uint32_t s = SourceShare(p[3], a);
    p[0] = AlphaBlend(p[0], b, s);
    p[1] = AlphaBlend(p[1], g, s);
    p[2] = AlphaBlend(p[2], r, s);
    p[3] = CompositeAlpha(p[3], a);
}
// A colour of alpha a plotted on the 32-bit pixel at p: written at 255, blended below it, not at 0.
inline void PlotBgraPixel(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255)
        p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r), p[3] = 255;
    else if (a != 0)
        BlendBgraPixel(p, r, g, b, a);
}
// min(255, c * a / 255 + add).
inline uint8_t AlphaScaleAdd(uint32_t c, uint32_t a, uint32_t add) {
    uint32_t v = g_alphaTables.product[c][a] + add;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Colour words: 5:5:5 has red in bits 10-14, green 5-9, blue 0-4; 5:6:5 red 11-15, green 5-10, blue 0-4.
inline uint16_t Pack555(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// A component that is not zero gets its three low bits set, so 5-bit white reads back as 255.
inline void Unpack555(uint32_t w, uint8_t& r, uint8_t& g, uint8_t& b) {
    uint32_t rr = (w >> 7) & 0xF8, gg = (w >> 2) & 0xF8, bb = (w << 3) & 0xF8;
    r = static_cast<uint8_t>(rr != 0 ? rr | 7 : 0);
    g = static_cast<uint8_t>(gg != 0 ? gg | 7 : 0);
    b = static_cast<uint8_t>(bb != 0 ? bb | 7 : 0);
}
inline void Unpack565(uint32_t w, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = static_cast<uint8_t>((w >> 8) & 0xF8);
    g = static_cast<uint8_t>((w >> 3) & 0xFC);
    b = static_cast<uint8_t>((w << 3) & 0xF8);
}
// Red and blue kept, green's upper five bits.
inline uint16_t Rgb565To555(uint32_t w) { return static_cast<uint16_t>(((w >> 1) & 0x7FE0) | (w & 0x1F)); }
// The upper four bits of each 5-bit component: key comparisons that tolerate the lowest bit.
inline uint16_t KeyBits555(uint32_t w) { return static_cast<uint16_t>(w & 0x7BDE); }

// Run fills: n pixels from p.
void Fill24(uint8_t* p, uint8_t b0, uint8_t b1, uint8_t b2, int32_t n);
void Fill16Words(uint8_t* p, uint16_t w, int32_t n);
void Fill32Words(uint8_t* p, uint32_t d, int32_t n);
void Fill32(uint8_t* p, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int32_t n);
