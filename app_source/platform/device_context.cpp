/*
 * Draws rectangles, ellipses, text and bitmap copies in software into a block of pixel rows that
 * the context either allocated or was lent. Public drawing calls add the origin to their
 * coordinates, cut the result to Bounds and only then touch memory; the row and pixel helpers
 * below them check nothing themselves. Text goes from bytes to UTF-16 units to code points, and
 * each glyph's coverage is blended in at a pen that moves by the font's advances. Fonts come from
 * outside, and the default one steps in when none is selected.
 */
#include "platform/device_context.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/display.h"
#include "platform/glyph_records.h"
#include "platform/fonts.h"
#include "platform/report.h"

namespace {

constexpr int32_t kScreenDpi = 96;
// With sides of at most 32768 pixels, a 32-bit row takes at most 131072 bytes, so row sizes stay
// far inside an int32_t.
constexpr int32_t kMaxBitmapSide = 1 << 15;

// Colours are held with red in the lowest byte, then green, then blue, the reverse of the byte
// order in the pixel rows.
inline uint8_t RedOf(uint32_t c) { return static_cast<uint8_t>(c); }
inline uint8_t GreenOf(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t BlueOf(uint32_t c) { return static_cast<uint8_t>(c >> 16); }

// Pixels of 16-bit 5:5:5, 24-bit and 32-bit rows (blue first).
inline void ReadDevicePixel(const uint8_t* p, int32_t bytes, uint8_t& r, uint8_t& g, uint8_t& b) {
    if (bytes == 2) {
        uint32_t w = p[0] | p[1] << 8;
        // Each 5-bit field moves to the top of its byte: red from bits 10 to 14, green from 5 to
        // 9, blue from 0 to 4.
        uint32_t rr = (w >> 7) & 0xF8, gg = (w >> 2) & 0xF8, bb = (w << 3) & 0xF8;
        // The three low bits are filled with ones except for zero, so black stays 0 and the
        // largest field, 31, becomes 255; a field of 16 becomes 128 | 7 = 135. Writing 135 back
        // gives 16 again, so reading and rewriting a pixel does not shift its colour.
        r = static_cast<uint8_t>(rr ? rr | 7 : 0);
        g = static_cast<uint8_t>(gg ? gg | 7 : 0);
        b = static_cast<uint8_t>(bb ? bb | 7 : 0);
        return;
    }
    b = p[0];
    g = p[1];
    r = p[2];
}

inline void WriteDevicePixel(uint8_t* p, int32_t bytes, uint8_t r, uint8_t g, uint8_t b) {
    if (bytes == 2) {
        // Keeps the top five bits of each colour and leaves bit 15 zero.
        uint32_t w = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        return;
    }
    p[0] = b;
    p[1] = g;
    p[2] = r;
    if (bytes == 4)
        p[3] = 0xFF;
}

// One row of n pixels from one pixel form to another; a 32-bit target's fourth byte becomes 0xFF.
// Windows and pages draw in 24 and 32 bits: those pairs copy whole pixels without splitting colours.
// On a little-endian machine a pixel is read as one 32-bit word and its fourth byte set by one OR;
// three-byte pixels are read so too (the word's fourth byte, the next pixel's first, is replaced),
// all but the row's last, whose word would reach past the row.
template <int32_t kSourceBytes>
void CopyRowToFourBytes(uint8_t* out, const uint8_t* in, int32_t n) {
    int32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const int32_t whole = kSourceBytes == 4 ? n : n - 1;
        for (; i < whole; i++, in += kSourceBytes, out += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, in, 4);
            pixel |= 0xFF000000u;
            std::memcpy(out, &pixel, 4);
        }
    }
    // Finishes what the word loop left: the last pixel of a three-byte row, or the whole row on a
    // big-endian machine.
    for (; i < n; i++, in += kSourceBytes, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0xFF;
    }
}

// Picks the fastest copy for a pair of depths. Pairs without a shortcut go through separate
// colours pixel by pixel, which drops a 32-bit source's fourth byte and clears bit 15 when 16-bit
// pixels are copied to 16-bit ones.
void CopyDeviceRow(uint8_t* out, int32_t bytes, const uint8_t* in, int32_t sourceBytes, int32_t n) {
    if (bytes == 4 && sourceBytes == 4) {
        CopyRowToFourBytes<4>(out, in, n);
        return;
    }
    if (bytes == 4 && sourceBytes == 3) {
        CopyRowToFourBytes<3>(out, in, n);
        return;
    }
    if (bytes == 3 && sourceBytes == 3) {
        std::memmove(out, in, static_cast<size_t>(n) * 3);
        return;
    }
    for (int32_t i = 0; i < n; i++, in += sourceBytes, out += bytes) {
        uint8_t r, g, b;
        ReadDevicePixel(in, sourceBytes, r, g, b);
        WriteDevicePixel(out, bytes, r, g, b);
    }
}

inline bool SupportedDepth(int32_t bpp) { return bpp == 16 || bpp == 24 || bpp == 32; }

// Weighted mean rounded to the nearest value, with coverage from 0 (keeps from) to 255 (gives to).
// From 100 to 200 at coverage 51: (10200 + 20400 + 127) / 255 = 120.
inline uint8_t Mix(uint8_t from, uint8_t to, uint32_t coverage) {
    return static_cast<uint8_t>((to * coverage + from * (255 - coverage) + 127) / 255);
}

// Calls visit with each code point of UTF-16 units (a surrogate pair becomes one character; a lone
// surrogate stays as it is).
template <class Visit>
void ForEachCodePoint(const char16_t* units, int32_t n, Visit&& visit) {
    for (int32_t i = 0; i < n; i++) {
        uint32_t u = units[i];
        // The i + 1 < n test comes before the next unit is read, so a high surrogate at the very
        // end is visited alone. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and
        // the extra i++ skips its second half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            visit(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            i++;
        } else {
            visit(u);
        }
    }
}

void UnitsToCodePoints(const char16_t* units, int32_t n, std::vector<uint32_t>& out) {
    out.clear();
    ForEachCodePoint(units, n, [&](uint32_t code) { out.push_back(code); });
}

}  // namespace

CDeviceContext::CDeviceContext() = default;

CDeviceContext::~CDeviceContext() {
    Detach();
}

// Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and get a stride
// of 16.
int32_t CDeviceContext::StrideFor(int32_t w, int32_t bpp) {
    return ((w * (bpp / 8)) + 3) & ~3;
}

// The new bitmap starts with every byte zero, the fourth byte of 32-bit pixels included. Refused
// sizes and failed allocations return before SetTarget, so the context then keeps the bitmap it
// had.
bool CDeviceContext::CreateBitmap(int32_t w, int32_t h, int32_t bpp) {
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || !SupportedDepth(bpp))
        return PlatformReport("Cannot create a bitmap of that size");
    int32_t rowBytes = StrideFor(w, bpp);
    uint8_t* memory = static_cast<uint8_t*>(calloc(static_cast<size_t>(rowBytes) * h, 1));
    if (!memory)
        return PlatformReport("Not enough memory for the bitmap");
    SetTarget(memory, true, w, h, bpp, rowBytes);
    return true;
}

// Draws into memory the caller owns and must keep alive until Detach or the next target. A
// rowBytes of 0 means the usual padded stride; a negative one fails the minimum test below, so
// rows run downwards in memory only.
bool CDeviceContext::Attach(uint8_t* target, int32_t w, int32_t h, int32_t bpp, int32_t rowBytes) {
    if (!target || w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || !SupportedDepth(bpp))
        return PlatformReport("Cannot draw into that bitmap");
    if (rowBytes == 0)
        rowBytes = StrideFor(w, bpp);
    if (rowBytes < w * (bpp / 8))
        return PlatformReport("Cannot draw into that bitmap");
    SetTarget(target, false, w, h, bpp, rowBytes);
    return true;
}

// Detach comes first because it frees a block this context owned; overwriting bits before that
// would leak it. Clip, origin, colours and font carry over to the new target.
void CDeviceContext::SetTarget(uint8_t* target, bool owned, int32_t w, int32_t h, int32_t bpp, int32_t rowBytes) {
    Detach();
    bits = target;
    ownsBits = owned;
    width = w;
    height = h;
    bitsPerPixel = bpp;
    stride = rowBytes;
}

// Only a block from CreateBitmap is freed. Clearing ownsBits keeps a second call, such as the
// destructor's, from freeing it again, and the zero size leaves Bounds empty.
void CDeviceContext::Detach() {
    if (ownsBits)
        free(bits);
    bits = nullptr;
    ownsBits = false;
    width = height = stride = 0;
}

// Returns null when no font had been selected, not the default font. Passing that null back later
// restores the default, since Font substitutes it at each use. The context does not free fonts, so
// a selected one must outlive its use here.
CFont* CDeviceContext::SelectFont(CFont* f) {
    CFont* previous = font;
    font = f;
    return previous;
}

CFont* CDeviceContext::SelectedFont() const {
    return font;
}

CFont* CDeviceContext::Font() const {
    return font ? font : DefaultFont();
}

// The swap leaves the old colour in the parameter, which is then returned so that a caller can
// restore it. The background, pen and brush setters work the same way.
uint32_t CDeviceContext::SetTextColor(uint32_t color) {
    std::swap(textColor, color);
    return color;
}

uint32_t CDeviceContext::SetBkColor(uint32_t color) {
    std::swap(bkColor, color);
    return color;
}

// An unknown mode is ignored, yet the current mode is still returned.
int CDeviceContext::SetBkMode(int mode) {
    int previous = bkMode;
    if (mode == kBkTransparent || mode == kBkOpaque)
        bkMode = mode;
    return previous;
}

uint32_t CDeviceContext::SetPenColor(uint32_t color) {
    std::swap(penColor, color);
    return color;
}

uint32_t CDeviceContext::SetBrushColor(uint32_t color) {
    std::swap(brushColor, color);
    return color;
}

void CDeviceContext::SetOrigin(int32_t x, int32_t y) {
    originX = x;
    originY = y;
}

// The rectangle is in device pixels: Bounds compares it with the bitmap directly, so SetOrigin
// does not move it. Null removes the clip.
void CDeviceContext::SetClipRect(const CRect* rect) {
    hasClip = rect != nullptr;
    if (rect)
        clip = *rect;
}

// The area that may be written, in device pixels. It never reaches past the bitmap, which is what
// lets the blending and copying code go without checks of its own; a clip wholly outside gives an
// empty rectangle.
CRect CDeviceContext::Bounds() const {
    CRect bounds{0, 0, width, height};
    if (hasClip && !bounds.Intersect(clip))
        return CRect{0, 0, 0, 0};
    return bounds;
}

// Expects device pixels with the origin already added. The colour kNoColor means draw nothing, and
// the cut to Bounds must come before the pointer arithmetic below.
void CDeviceContext::FillDevice(CRect rect, uint32_t color) {
    if (!bits || color == kNoColor || !rect.Intersect(Bounds()))
        return;
    const int32_t bytes = bitsPerPixel / 8;
    const uint8_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
    // The first row pixel by pixel, the others copied from it.
    uint8_t* first = bits + static_cast<size_t>(rect.top) * stride + static_cast<size_t>(rect.left) * bytes;
    uint8_t* p = first;
    for (int32_t x = rect.left; x < rect.right; x++, p += bytes)
        WriteDevicePixel(p, bytes, r, g, b);
    const size_t run = static_cast<size_t>(rect.right - rect.left) * bytes;
    // The padding and the pixels beside the rectangle stay untouched, because only the run of its
    // own columns is copied into each row.
    for (int32_t y = rect.top + 1; y < rect.bottom; y++)
        std::memcpy(bits + static_cast<size_t>(y) * stride + static_cast<size_t>(rect.left) * bytes, first, run);
}

namespace {

// Coverage of column col of a glyph row.
template <bool kMono>
inline uint32_t GlyphCoverage(const uint8_t* line, int32_t col) {
    // One-bit rows hold their leftmost pixel in the top bit: column 10 is in byte 1, shifted down
    // by 7 - 2 = 5. The result is scaled to 0 or 255 so that both glyph forms share one range.
    if constexpr (kMono)
        return ((line[col >> 3] >> (7 - (col & 7))) & 1) * 255u;
    else
        return line[col];
}

// Blends rows of a glyph's coverage from its column c0 on, n columns wide, onto device pixels starting
// at out (already clipped): no coverage leaves the pixel, full coverage writes the colour, partial
// coverage mixes it in (and a 32-bit pixel's fourth byte gathers the coverage).
template <int32_t kBytes, bool kMono>
void BlendGlyphRows(const uint8_t* line, int32_t pitch, uint8_t* out, int32_t stride, int32_t rows, int32_t c0,
                    int32_t n, uint32_t color) {
    const uint8_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
    // 24- and 32-bit pixels mix blue, green and red at once, each in 16 bits of one word: a lane
    // holds at most 255 x 255 + 255, so no lane carries into the next. The rounding division by 255
    // of Mix is (v + 128 + ((v + 128) >> 8)) >> 8 in each lane, which equals it for every v up to
    // 255 x 255.
    constexpr uint64_t kLanes = 1 | 1ull << 16 | 1ull << 32;
    const uint64_t text = uint64_t{b} | uint64_t{g} << 16 | uint64_t{r} << 32;
    for (int32_t row = 0; row < rows; row++, line += pitch, out += stride) {
        uint8_t* q = out;
        for (int32_t col = c0; col < c0 + n; col++, q += kBytes) {
            const uint32_t coverage = GlyphCoverage<kMono>(line, col);
            // Leaving early also keeps a 32-bit pixel's fourth byte as it was.
            if (coverage == 0)
                continue;
            if (coverage >= 255) {
                WriteDevicePixel(q, kBytes, r, g, b);
                continue;
            }
            if constexpr (kBytes == 2) {
                uint8_t br, bg, bb;
                ReadDevicePixel(q, kBytes, br, bg, bb);
                WriteDevicePixel(q, kBytes, Mix(br, r, coverage), Mix(bg, g, coverage), Mix(bb, b, coverage));
            } else {
                // An opaque pixel stays opaque: coverage + 255 x (255 - coverage) / 255 is 255.
                const uint8_t alpha =
                    kBytes == 4 && q[3] != 255 ? static_cast<uint8_t>(coverage + q[3] * (255 - coverage) / 255) : 255;
                const uint64_t under = uint64_t{q[0]} | uint64_t{q[1]} << 16 | uint64_t{q[2]} << 32;
                const uint64_t v = text * coverage + under * (255 - coverage) + 128 * kLanes;
                // Shifting the whole word brings the low byte of each lane into the top of the
                // lane below; the mask removes it before the addition. For 100 mixed towards 200
                // at coverage 51, v is 30600 + 128 = 30728, and (30728 + 120) >> 8 gives 120.
                const uint64_t mixed = (v + ((v >> 8) & (0xFF * kLanes))) >> 8;
                // The casts take just the low byte of each lane, so what the last shift moved in
                // from the next lane falls away.
                q[0] = static_cast<uint8_t>(mixed);
                q[1] = static_cast<uint8_t>(mixed >> 16);
                q[2] = static_cast<uint8_t>(mixed >> 32);
                // Overlapping strokes build up: coverage 128 over a fourth byte of 0 gives 128,
                // and the same coverage again gives 128 + 128 x 127 / 255 = 191.
                if constexpr (kBytes == 4)
                    q[3] = alpha;
            }
        }
    }
}

#if defined(__SSE2__)
// 32-bit pixels under grey coverage, two at a time in 16-bit lanes. Every pixel is mixed, as none of
// them needs a branch: coverage 0 gives back the pixel and 255 the colour with an opaque fourth byte,
// as the one-pixel loop gives them. Colour lanes: (v + (v >> 8)) >> 8 with v = text x c + under x
// (255 - c) + 128, the rounding division of Mix; the fourth byte: c + under x (255 - c) / 255
// rounded down, the same form with 1 in place of 128. No lane passes 65,407.
void BlendGreyGlyphRows32(const uint8_t* line, int32_t pitch, uint8_t* out, int32_t stride, int32_t rows, int32_t c0,
                          int32_t n, uint32_t color) {
    // The fourth lane is zero, so its product carries nothing but the old fourth byte's share; the
    // coverage itself is added after the division.
    const __m128i text = _mm_setr_epi16(BlueOf(color), GreenOf(color), RedOf(color), 0, BlueOf(color),
                                        GreenOf(color), RedOf(color), 0);
    const __m128i rounding = _mm_setr_epi16(128, 128, 128, 1, 128, 128, 128, 1);
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i zero = _mm_setzero_si128();
    const int32_t pairs = n / 2;
    for (int32_t row = 0; row < rows; row++, line += pitch, out += stride) {
        const uint8_t* coverage = line + c0;
        uint8_t* q = out;
        for (int32_t k = 0; k < pairs; k++, coverage += 2, q += 8) {
            // Skips only when both pixels are uncovered. Glyph cells are often largely empty, and
            // this saves reading and writing them.
            if ((coverage[0] | coverage[1]) == 0)
                continue;
            int64_t pixels;
            std::memcpy(&pixels, q, 8);
            // Widens the eight bytes to 16-bit lanes, which leaves room for the products.
            const __m128i under = _mm_unpacklo_epi8(_mm_cvtsi64_si128(pixels), zero);
            const __m128i c = _mm_setr_epi16(coverage[0], coverage[0], coverage[0], coverage[0], coverage[1],
                                             coverage[1], coverage[1], coverage[1]);
            __m128i v = _mm_add_epi16(_mm_mullo_epi16(text, c), _mm_mullo_epi16(under, _mm_sub_epi16(full, c)));
            v = _mm_add_epi16(v, rounding);
            // The shifts must be logical ones: sums above 32767 use the lane's top bit, which an
            // arithmetic shift would treat as a sign.
            v = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
            v = _mm_add_epi16(v, _mm_and_si128(c, alphaLanes));
            // Every lane is at most 255 by now, so the saturating pack changes no value.
            pixels = _mm_cvtsi128_si64(_mm_packus_epi16(v, v));
            std::memcpy(q, &pixels, 8);
        }
        // An odd last pixel goes through the one-pixel loop, since an eight-byte step would read
        // and write past the clipped columns. The skipped pairs above still advance q, so for n =
        // 5 it stands 16 bytes in, at the fifth pixel.
        if (n % 2 != 0)
            BlendGlyphRows<4, false>(line, pitch, q, stride, 1, c0 + n - 1, 1, color);
    }
}
#endif

// Settles the glyph form once per glyph, so that the loops over its pixels are compiled without
// that test.
template <int32_t kBytes>
void BlendGlyphRowsOf(bool mono, const uint8_t* line, int32_t pitch, uint8_t* out, int32_t stride, int32_t rows,
                      int32_t c0, int32_t n, uint32_t color) {
#if defined(__SSE2__)
    if (kBytes == 4 && !mono) {
        BlendGreyGlyphRows32(line, pitch, out, stride, rows, c0, n, color);
        return;
    }
#endif
    if (mono)
        BlendGlyphRows<kBytes, true>(line, pitch, out, stride, rows, c0, n, color);
    else
        BlendGlyphRows<kBytes, false>(line, pitch, out, stride, rows, c0, n, color);
}

}  // namespace

// Takes the glyph's top left corner in device pixels. The bounds must lie within the bitmap and
// bits must be set, which DrawUnits sees to by returning early without a bitmap.
void CDeviceContext::BlendGlyph(const CGlyphImage& image, int32_t left, int32_t top, const CRect& bounds) {
    // The glyph's rows and columns inside the bounds, found once.
    const int32_t r0 = std::max(0, bounds.top - top), r1 = std::min(image.height, bounds.bottom - top);
    // A glyph 8 wide at left = -3 with bounds from 0 gives c0 = 3 and c1 = 8, so its last five
    // columns land at device column 0.
    const int32_t c0 = std::max(0, bounds.left - left), c1 = std::min(image.width, bounds.right - left);
    if (r0 >= r1 || c0 >= c1)
        return;
    const int32_t bytes = bitsPerPixel / 8;
    const uint8_t* line = image.bits + static_cast<std::ptrdiff_t>(r0) * image.pitch;
    uint8_t* out = bits + static_cast<size_t>(top + r0) * stride + static_cast<size_t>(left + c0) * bytes;
    switch (bytes) {
    case 4: BlendGlyphRowsOf<4>(image.mono, line, image.pitch, out, stride, r1 - r0, c0, c1 - c0, textColor); break;
    case 3: BlendGlyphRowsOf<3>(image.mono, line, image.pitch, out, stride, r1 - r0, c0, c1 - c0, textColor); break;
    default: BlendGlyphRowsOf<2>(image.mono, line, image.pitch, out, stride, r1 - r0, c0, c1 - c0, textColor); break;
    }
}

// Copies without scaling, converting the depth where the two differ. The origin and clip of this
// context apply to the destination; the source is addressed in its own bitmap pixels, and its
// origin and clip play no part.
void CDeviceContext::BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const CDeviceContext& source, int32_t sx,
                            int32_t sy) {
    if (!bits || !source.bits || w <= 0 || h <= 0)
        return;
    // The destination area in device pixels, clipped; the source moves along.
    CRect device{x + originX, y + originY, x + originX + w, y + originY + h};
    CRect clipped = device;
    if (!clipped.Intersect(Bounds()))
        return;
    // What was cut off the left or top is skipped in the source too: with device.left = -4 and sx
    // = 10, drawing starts at column 0 with source column 14.
    sx += clipped.left - device.left;
    sy += clipped.top - device.top;
    CRect from{sx, sy, sx + clipped.Width(), sy + clipped.Height()};
    CRect available = from;
    if (!available.Intersect(CRect{0, 0, source.width, source.height}))
        return;
    // The second cut, against the source's size, moves the destination in turn: a source area
    // starting at -2 loses two columns, so writing begins two columns further right. The size then
    // comes from what is available, so neither side is overrun.
    clipped.left += available.left - from.left;
    clipped.top += available.top - from.top;
    clipped.right = clipped.left + available.Width();
    clipped.bottom = clipped.top + available.Height();
    const int32_t bytes = bitsPerPixel / 8, sourceBytes = source.bitsPerPixel / 8;
    const int32_t n = clipped.Width();
    for (int32_t row = 0; row < clipped.Height(); row++) {
        const uint8_t* in = source.bits + static_cast<size_t>(available.top + row) * source.stride +
                            static_cast<size_t>(available.left) * sourceBytes;
        uint8_t* out = bits + static_cast<size_t>(clipped.top + row) * stride + static_cast<size_t>(clipped.left) * bytes;
        CopyDeviceRow(out, bytes, in, sourceBytes, n);
    }
}

void CDeviceContext::FillRect(const CRect& rect, uint32_t color) {
    CRect device{rect.left + originX, rect.top + originY, rect.right + originX, rect.bottom + originY};
    if (device.left >= device.right || device.top >= device.bottom)
        return;
    FillDevice(device, color);
}

// Draws four lines one pixel thick inside the rectangle, whose right and bottom edges are
// exclusive: for 0, 0, 10, 5 the last row is 4 and the last column 9. Going through FillRect adds
// the origin and applies the clip.
void CDeviceContext::FrameRect(const CRect& rect, uint32_t color) {
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    FillRect(CRect{rect.left, rect.top, rect.right, rect.top + 1}, color);
    FillRect(CRect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
    FillRect(CRect{rect.left, rect.top, rect.left + 1, rect.bottom}, color);
    FillRect(CRect{rect.right - 1, rect.top, rect.right, rect.bottom}, color);
}

void CDeviceContext::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    CRect box{left + originX, top + originY, right + originX, bottom + originY};
    box.Normalize();
    const int32_t rows = box.Height();
    if (box.Width() <= 0 || rows <= 0 || !bits)
        return;
    // The pixels whose centres lie inside the ellipse, one span [begin, end) per row.
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = box.Width() / 2.0, ry = rows / 2.0;
    // Spans are found for all rows, clipped ones included, because the edge test below also looks
    // at the rows above and below.
    std::vector<int32_t> begin(rows), end(rows);
    for (int32_t i = 0; i < rows; i++) {
        double dy = (box.top + i + 0.5 - cy) / ry;
        double half = 1 - dy * dy;
        if (half < 0) {
            begin[i] = end[i] = 0;
            continue;
        }
        // Half the width of the ellipse at this row's centre line. In a 4 x 4 box at 0, 0 the
        // first row has dy = -0.75 and a reach of about 1.32, giving the span [1, 3); the second
        // reaches about 1.94 and gives [0, 4).
        double reach = rx * std::sqrt(half);
        // x + 0.5 within cx +- reach
        begin[i] = static_cast<int32_t>(std::ceil(cx - reach - 0.5));
        end[i] = static_cast<int32_t>(std::floor(cx + reach - 0.5)) + 1;
        begin[i] = std::max(begin[i], box.left);
        end[i] = std::min(end[i], box.right);
        if (end[i] < begin[i])
            end[i] = begin[i];
    }
    const CRect bounds = Bounds();
    // Rows beyond the box count as outside, so the first and last rows become edge without a
    // special case.
    auto inside = [&](int32_t i, int32_t x) {
        return i >= 0 && i < rows && x >= begin[i] && x < end[i];
    };
    for (int32_t i = 0; i < rows; i++) {
        int32_t y = box.top + i;
        if (y < bounds.top || y >= bounds.bottom)
            continue;
        for (int32_t x = std::max(begin[i], bounds.left); x < std::min(end[i], bounds.right); x++) {
            // A pixel is edge when one of its four side neighbours lies outside the shape. The
            // test uses the whole ellipse and not the clipped part, so no outline appears along a
            // clip boundary.
            bool edge = !inside(i, x - 1) || !inside(i, x + 1) || !inside(i - 1, x) || !inside(i + 1, x);
            // Without a pen the edge takes the brush colour, so the shape keeps its full size;
            // without a brush only the outline is drawn.
            uint32_t color = (edge && penColor != kNoColor) ? penColor : brushColor;
            if (color != kNoColor)
                FillDevice(CRect{x, y, x + 1, y + 1}, color);
        }
    }
}

void CDeviceContext::SetPixel(int32_t x, int32_t y, uint32_t color) {
    FillRect(CRect{x, y, x + 1, y + 1}, color);
}

// Adds the origin but ignores the clip; outside the bitmap, or without one, it returns kNoColor.
// On a 16-bit bitmap the colour comes back widened from five bits, so a red written as 130 reads
// as 135.
uint32_t CDeviceContext::GetPixel(int32_t x, int32_t y) const {
    x += originX;
    y += originY;
    if (!bits || x < 0 || y < 0 || x >= width || y >= height)
        return kNoColor;
    const uint8_t* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * (bitsPerPixel / 8);
    uint8_t r, g, b;
    ReadDevicePixel(p, bitsPerPixel / 8, r, g, b);
    return r | (g << 8) | (static_cast<uint32_t>(b) << 16);
}

// ---- text ----

static bool AnsiToUnits(CFont* font, const char* text, int32_t n, std::vector<char16_t>& units) {
    // The bytes are read in the character set of the given font, so the same text can give other
    // characters once another font is selected.
    if (n < 0 || (n > 0 && !text))
        return false;
    // One spare unit keeps the buffer from being empty when n is 0; the conversion is still told
    // it has room for n units only, and the second resize cuts the buffer to what it returned.
    units.resize(static_cast<size_t>(n) + 1);
    int32_t count = CharsetTextToUnits(FontCharSet(font), text, n, units.data(), n);
    units.resize(count);
    return true;
}

bool CDeviceContext::TextOutAnsi(int32_t x, int32_t y, const char* text, int32_t n) {
    CFont* f = Font();
    // Text is drawn run by run while a page draws: the buffer keeps its room between calls.
    thread_local std::vector<char16_t> units;
    if (!f || !AnsiToUnits(f, text, n, units))
        return false;
    return DrawUnits(x, y, units.data(), static_cast<int32_t>(units.size()));
}

bool CDeviceContext::TextOutWide(int32_t x, int32_t y, const char16_t* units, int32_t n) {
    if (n < 0 || (n > 0 && !units))
        return false;
    return DrawUnits(x, y, units, n);
}

// Paints in three layers: the opaque cell, the glyphs, then underline and strikeout. The given
// point is the top left corner of the text cell, and rotated text turns about it. Without a font
// it fails, while without a bitmap it reports success and draws nothing.
bool CDeviceContext::DrawUnits(int32_t x, int32_t y, const char16_t* units, int32_t n) {
    CFont* f = Font();
    if (!f)
        return false;
    if (!bits)
        return true;
    thread_local std::vector<uint32_t> codes;
    UnitsToCodePoints(units, n, codes);
    CTextMetrics metrics;
    GetFontMetrics(f, &metrics);
    // The width only for what spans the text: the opaque cell and the lines through it.
    int64_t textWidth = 0;
    if (bkMode == kBkOpaque || metrics.underlined || metrics.struckOut)
        for (uint32_t c : codes)
            textWidth += FontCharAdvance(f, c);

    // The escapement is in tenths of a degree, counted anticlockwise: 900 is a quarter turn, with
    // the text running upwards.
    const double angle = FontEscapement(f) / 10.0 * M_PI / 180.0;
    const bool upright = FontEscapement(f) % 3600 == 0;
    // Upright text takes exactly 1 and 0 instead of computed values, so no rounding error creeps
    // into its positions.
    const double cosA = upright ? 1 : std::cos(angle), sinA = upright ? 0 : std::sin(angle);
    const double x0 = x + originX, y0 = y + originY;
    const CRect bounds = Bounds();

    if (bkMode == kBkOpaque) {
        if (upright) {
            FillDevice(CRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                             static_cast<int32_t>(x0 + textWidth), static_cast<int32_t>(y0 + metrics.height)},
                       bkColor);
        } else {
            // The rotated cell: pixels whose centres lie within it.
            double corners[4][2] = {{0, 0}, {static_cast<double>(textWidth), 0},
                                    {static_cast<double>(textWidth), static_cast<double>(metrics.height)},
                                    {0, static_cast<double>(metrics.height)}};
            double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
            for (auto& c : corners) {
                // Turns a corner of the cell into device pixels. At 90 degrees the end of the text
                // (width, 0) lands at (x0, y0 - width) and the lower corner (0, height) at (x0 +
                // height, y0).
                double dx = x0 + c[0] * cosA + c[1] * sinA, dy = y0 - c[0] * sinA + c[1] * cosA;
                minX = std::min(minX, dx);
                maxX = std::max(maxX, dx);
                minY = std::min(minY, dy);
                maxY = std::max(maxY, dy);
            }
            CRect box{static_cast<int32_t>(std::floor(minX)), static_cast<int32_t>(std::floor(minY)),
                      static_cast<int32_t>(std::ceil(maxX)), static_cast<int32_t>(std::ceil(maxY))};
            // Cutting the box first keeps the per-pixel loop from visiting pixels that could not
            // be drawn anyway.
            if (box.Intersect(bounds)) {
                for (int32_t py = box.top; py < box.bottom; py++)
                    for (int32_t px = box.left; px < box.right; px++) {
                        double dx = px + 0.5 - x0, dy = py + 0.5 - y0;
                        // The reverse of the turn applied to the corners: it gives the distance
                        // along the text and down the cell, so a plain comparison with the width
                        // and height decides. At 90 degrees a point straight above the corner by
                        // 10 has along = 10.
                        double along = dx * cosA - dy * sinA, across = dx * sinA + dy * cosA;
                        if (along >= 0 && along < textWidth && across >= 0 && across < metrics.height)
                            FillDevice(CRect{px, py, px + 1, py + 1}, bkColor);
                    }
            }
        }
    }

    // The pen starts on the baseline below the reference corner.
    int64_t penX = static_cast<int64_t>(std::llround((x0 + metrics.ascent * sinA) * 64));
    // Pen positions count 64ths of a pixel, so fractions of an advance add up across the text
    // instead of being rounded at every glyph.
    int64_t penY = static_cast<int64_t>(std::llround((y0 + metrics.ascent * cosA) * 64));
    for (uint32_t c : codes) {
        CGlyphImage image;
        int64_t advanceX = 0, advanceY = 0;
        // The renderer gets the pen with its fraction, while the glyph is placed from the whole
        // pixel: 672 is 10.5 pixels and shifts to 10, and -32 shifts to -1, so rounding goes down
        // on both sides of zero.
        if (FontRenderGlyph(f, c, penX, penY, &image, &advanceX, &advanceY))
            BlendGlyph(image, static_cast<int32_t>(penX >> 6) + image.left, static_cast<int32_t>(penY >> 6) + image.top,
                       bounds);
        // The pen moves even when no glyph was drawn, by the advance the renderer reported or by
        // the zero set above.
        penX += advanceX;
        penY += advanceY;
    }

    // Lines are drawn for upright text only, and after the glyphs, so they cover them where they
    // cross.
    if (upright && (metrics.underlined || metrics.struckOut)) {
        int32_t underlinePosition, underlineThickness, strikeoutPosition, strikeoutThickness;
        FontDecorations(f, &underlinePosition, &underlineThickness, &strikeoutPosition, &strikeoutThickness);
        int32_t left = static_cast<int32_t>(x0), right = static_cast<int32_t>(x0 + textWidth);
        // The underline is measured down from the baseline and the strikeout up from it: with y0 =
        // 20 and an ascent of 12 the baseline is 32, so an underline position of 2 starts at row
        // 34 and a strikeout position of 4 at row 28.
        int32_t baseline = static_cast<int32_t>(y0) + metrics.ascent;
        if (metrics.underlined)
            FillDevice(CRect{left, baseline + underlinePosition, right, baseline + underlinePosition + underlineThickness},
                       textColor);
        if (metrics.struckOut)
            FillDevice(CRect{left, baseline - strikeoutPosition, right, baseline - strikeoutPosition + strikeoutThickness},
                       textColor);
    }
    return true;
}

// Converts the bytes just as TextOutAnsi does, so the measured width belongs to the same
// characters that would be drawn.
bool CDeviceContext::GetTextExtentAnsi(const char* text, int32_t n, int32_t* cx, int32_t* cy) {
    CFont* f = Font();
    // Measuring runs once per word while a page lays out: the buffer keeps its room between calls.
    thread_local std::vector<char16_t> units;
    if (!f || !AnsiToUnits(f, text, n, units))
        return false;
    return GetTextExtentWide(units.data(), static_cast<int32_t>(units.size()), cx, cy);
}

// Adds up the same advances DrawUnits uses for its cell width, and needs no bitmap. The height is
// the font's and not the text's, so empty text measures 0 wide and a full line high. Either result
// pointer may be null.
bool CDeviceContext::GetTextExtentWide(const char16_t* units, int32_t n, int32_t* cx, int32_t* cy) {
    CFont* f = Font();
    if (!f || n < 0 || (n > 0 && !units))
        return false;
    int64_t total = 0;
    ForEachCodePoint(units, n, [&](uint32_t code) { total += FontCharAdvance(f, code); });
    CTextMetrics metrics;
    GetFontMetrics(f, &metrics);
    // The sum is kept in 64 bits and capped here, so a very long text gives the largest int32_t
    // instead of wrapping to a negative width.
    if (cx)
        *cx = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    if (cy)
        *cy = metrics.height;
    return true;
}

bool CDeviceContext::GetTextMetrics(CTextMetrics* out) {
    CFont* f = Font();
    if (!f)
        return false;
    GetFontMetrics(f, out);
    return true;
}

// Returns the full length of the name without its terminator, even when the copy was cut, so a
// caller can ask with a null buffer first. A name of 11 characters with size 8 copies 7, ends them
// with a zero and returns 11.
int32_t CDeviceContext::GetTextFace(char* out, int32_t size) {
    CFont* f = Font();
    const char* name = f ? FontFamilyName(f) : "";
    int32_t length = static_cast<int32_t>(strlen(name));
    if (out && size > 0) {
        int32_t n = std::min(length, size - 1);
        memcpy(out, name, n);
        out[n] = 0;
    }
    return length;
}

int32_t CDeviceContext::GetGlyphOutlineAnsi(uint8_t byte, CGlyphMetrics* metrics, uint32_t bufferSize, void* buffer,
                                            const CGlyphMatrix* matrix) {
    CFont* f = Font();
    if (!f)
        return kGlyphError;
    char text = static_cast<char>(byte);
    char16_t unit = 0;
    // A byte that does not become exactly one unit in the font's character set has no outline to
    // offer.
    if (CharsetTextToUnits(FontCharSet(f), &text, 1, &unit, 1) != 1)
        return kGlyphError;
    return FontGlyphOutline(f, unit, metrics, bufferSize, buffer, matrix);
}

// Takes a single UTF-16 unit, so characters that need a surrogate pair cannot be asked for.
int32_t CDeviceContext::GetGlyphOutlineWide(char16_t unit, CGlyphMetrics* metrics, uint32_t bufferSize, void* buffer,
                                            const CGlyphMatrix* matrix) {
    CFont* f = Font();
    if (!f)
        return kGlyphError;
    return FontGlyphOutline(f, unit, metrics, bufferSize, buffer, matrix);
}

// Size and depth describe the current bitmap, and the size is 0 without one. The dots per inch
// follow the display and not the bitmap: a scale of 1.25 gives 120. An unknown index gives 0.
int32_t CDeviceContext::GetDeviceCaps(int index) const {
    switch (index) {
    case kCapsHorzRes: return width;
    case kCapsVertRes: return height;
    case kCapsBitsPixel: return bitsPerPixel;
    // Points become pixels at the display's scale: twice as many on a screen of 192 dots per inch.
    case kCapsLogPixelsX:
    case kCapsLogPixelsY: return static_cast<int32_t>(std::lround(kScreenDpi * DisplayScale()));
    default: return 0;
    }
}
