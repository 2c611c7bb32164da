// Pixel access of the raster buffer: the cursor and row pointer, the current colour, reading,
// plotting and filling runs in each pixel format.

#include <cstring>

#include "core/geometry.h"
#include "raster/bitmap_data.h"
#include "raster/pixel_math.h"

// Gives the raster buffer a movable position and a current colour, and moves pixels between the
// two. SeekPixel and PixelAt bounds-check a coordinate and set the cursor; reading then fills the
// colour from the cursor's pixel, and plotting writes or blends the colour into it. Neither moves
// the cursor, so the run loops advance it by bytesPerPixel. Colour state is shared: components are
// kept beside a palette index and a packed 16-bit word, and opaque writes in those formats take
// the packed value, so the colour is set before plotting or filling.
uint8_t* CBitmapData::SeekPixel(int32_t x, int32_t y) {
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    rowPointer = cursor = PixelAddress(x, y);
    return cursor;
}

// Moves only the cursor and leaves rowPointer alone, so a row walk with RowUp or RowDown can go on
// after single pixels are visited.
uint8_t* CBitmapData::PixelAt(int32_t x, int32_t y) {
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    cursor = PixelAddress(x, y);
    return cursor;
}

uint8_t* CBitmapData::PixelAtWrapped(int32_t x, int32_t y, bool wrap) {
    if (!wrap)
        return PixelAt(x, y);
    // The remainders below would divide by zero on an empty bitmap.
    if (width <= 0 || height <= 0)
        return nullptr;
    x %= width;
    y %= height;
    // The remainder keeps the sign of a negative coordinate: with width 10, x = -3 stays -3 and
    // becomes 7 here.
    if (x < 0)
        x += width;
    if (y < 0)
        y += height;
    return SeekPixel(x, y);
}

uint8_t* CBitmapData::BottomRow() {
    rowPointer = pixels != nullptr && height > 0 ? PixelAddress(0, height - 1) : nullptr;
    return rowPointer;
}

uint8_t* CBitmapData::RowUp() {
    // In a bottom-up buffer the row above lies at the higher address, so the sign of the step
    // flips. There is no bounds check; the caller counts the rows.
    rowPointer += bottomUp ? stride : -stride;
    return rowPointer;
}

uint8_t* CBitmapData::RowDown() {
    rowPointer += bottomUp ? -stride : stride;
    return rowPointer;
}

// ---- colour ----

void CBitmapData::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
    // Packs the colour once here, so that plotting and filling need no conversion for each pixel.
    // The 24- and 32-bit formats write the components directly.
    switch (format) {
        case kPixelIndexed:
        case kPixelMask: colorIndex = CachedPaletteIndex(r, g, b); break;
        case kPixel555: colorWord = Pack555(r, g, b); break;
        case kPixel565: colorWord = Pack565(r, g, b); break;
        default: break;
    }
}

void CBitmapData::SetColorRgb(uint32_t c) {
    // Red is the lowest byte: 0x102030 gives red 0x30, green 0x20, blue 0x10. The top byte is
    // ignored and the colour is opaque.
    SetColor(static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 255);
}

namespace {

uint8_t Shade(uint8_t component, uint8_t shade) {
    // A shade of 192 leaves the component unchanged. For component 100, shade 255 gives 163, while
    // shade 0 gives -92, which is held at 0.
    int32_t v = component + shade - 192;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void CBitmapData::ShadeColor(const uint8_t* shade) {
    red = Shade(red, shade[0]);
    green = Shade(green, shade[1]);
    blue = Shade(blue, shade[2]);
}

// ---- pixels ----

uint8_t* CBitmapData::ReadPixel() {
    // The whole pixel must lie within the buffer, not just its first byte. The test knows nothing
    // of row ends, so a run has to stop at its own count.
    if (pixels == nullptr || cursor < pixels || cursor + bytesPerPixel > pixels + byteSize)
        return nullptr;
    const uint8_t* p = cursor;
    uint16_t word;
    switch (format) {
        case kPixelIndexed:
            colorIndex = p[0];
            if (palette != nullptr) {
                red = palette[p[0] * 3];
                green = palette[p[0] * 3 + 1];
                blue = palette[p[0] * 3 + 2];
            } else {
                red = green = blue = 0;
            }
            alpha = 255;
            break;
        case kPixel555:
            // Copying the bytes avoids a 16-bit load from an address that may not be aligned.
            std::memcpy(&word, p, 2);
            colorWord = word;
            Unpack555(word, red, green, blue);
            alpha = 255;
            break;
        case kPixelBgr:
            blue = p[0];
            green = p[1];
            red = p[2];
            alpha = 255;
            break;
        case kPixelBgra:
            blue = p[0];
            green = p[1];
            red = p[2];
            alpha = p[3];
            break;
        case kPixelRgb:
            red = p[0];
            green = p[1];
            blue = p[2];
            alpha = 255;
            break;
        case kPixel565:
            std::memcpy(&word, p, 2);
            colorWord = word;
            Unpack565(word, red, green, blue);
            alpha = 255;
            break;
        case kPixelMask:
            red = green = blue = p[0];
            alpha = 255;
            break;
        default: break;
    }
    return &red;
}

void CBitmapData::PlotPixel() {
    uint8_t* p = cursor;
    uint32_t a = alpha;
    if (a == 0 || p == nullptr)
        return;
    // Taken before the opaque shortcut, so this format uses one routine for every nonzero alpha.
    if (format == kPixelBgra) {
        PlotBgraPixel(p, red, green, blue, a);
        return;
    }
    if (a == 255) {
        switch (format) {
            case kPixelIndexed: p[0] = colorIndex; break;
            case kPixel555:
            case kPixel565: std::memcpy(p, &colorWord, 2); break;
            case kPixelBgr: p[0] = blue, p[1] = green, p[2] = red; break;
            case kPixelRgb: p[0] = red, p[1] = green, p[2] = blue; break;
            case kPixelMask: p[0] = 255; break;
            default: break;
        }
        return;
    }
    uint16_t word;
    uint8_t r, g, b;
    switch (format) {
        case kPixelIndexed:
            // Blending needs the colour behind the stored index; without a palette the pixel stays
            // as it was.
            if (palette == nullptr)
                return;
            r = AlphaBlend(palette[p[0] * 3], red, a);
            g = AlphaBlend(palette[p[0] * 3 + 1], green, a);
            b = AlphaBlend(palette[p[0] * 3 + 2], blue, a);
            p[0] = CachedPaletteIndex(r, g, b);
            break;
        case kPixel555:
        case kPixel565:
            std::memcpy(&word, p, 2);
            if (format == kPixel555)
                Unpack555(word, r, g, b);
            else
                Unpack565(word, r, g, b);
            r = AlphaBlend(r, red, a);
            g = AlphaBlend(g, green, a);
            b = AlphaBlend(b, blue, a);
            word = format == kPixel555 ? Pack555(r, g, b) : Pack565(r, g, b);
            std::memcpy(p, &word, 2);
            break;
        case kPixelBgr:
            p[0] = static_cast<uint8_t>(AlphaScale(a, blue) + AlphaScale(255 - a, p[0]));
            p[1] = static_cast<uint8_t>(AlphaScale(a, green) + AlphaScale(255 - a, p[1]));
            p[2] = static_cast<uint8_t>(AlphaScale(a, red) + AlphaScale(255 - a, p[2]));
            break;
        case kPixelRgb:
            p[0] = AlphaBlend(p[0], red, a);
            p[1] = AlphaBlend(p[1], green, a);
            p[2] = AlphaBlend(p[2], blue, a);
            break;
        // Coverage accumulates without passing 255: alpha 128 over a stored 128 adds about 63 and
        // gives 191.
        case kPixelMask: p[0] = static_cast<uint8_t>(a + AlphaScale(p[0], 255 - a)); break;
        default: break;
    }
}

// Overwrites without blending; alpha matters only where the format stores it. Only the start is
// checked, so x + n must not pass width, which FillRect ensures by clipping.
void CBitmapData::FillSpan(int32_t x, int32_t y, int32_t n) {
    uint8_t* p = SeekPixel(x, y);
    if (p == nullptr || n <= 0)
        return;
    switch (format) {
        case kPixelIndexed: std::memset(p, colorIndex, static_cast<size_t>(n)); break;
        case kPixel555:
        case kPixel565: Fill16Words(p, colorWord, n); break;
        case kPixelBgr: Fill24(p, blue, green, red, n); break;
        case kPixelBgra: Fill32(p, blue, green, red, alpha, n); break;
        case kPixelRgb: Fill24(p, red, green, blue, n); break;
        case kPixelMask: std::memset(p, alpha, static_cast<size_t>(n)); break;
        default: break;
    }
}

void CBitmapData::BlendSpan(int32_t x, int32_t y, int32_t n) {
    // Opaque runs need no blending. In a mask the run's alpha replaces the stored coverage, unlike
    // PlotPixel, which adds to it.
    if (alpha == 255 || format == kPixelMask) {
        FillSpan(x, y, n);
        return;
    }
    if (SeekPixel(x, y) == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i, cursor += bytesPerPixel)
        PlotPixel();
}

void CBitmapData::BlendColumn(int32_t x, int32_t y, int32_t n) {
    // Each row is checked separately, so rows above or below the bitmap are skipped and the rest
    // are still drawn.
    for (int32_t row = y; row < y + n; ++row)
        if (PixelAt(x, row) != nullptr)
            PlotPixel();
}

// Averages a horizontal run into one value with red in the lowest byte, the layout SetColorRgb
// takes. ReadPixel overwrites the current colour on the way, so set it again before plotting.
void CBitmapData::AveragePixels(int32_t x, int32_t y, int32_t n, uint32_t* out) {
    if (n <= 0) {
        *out = 0;
        return;
    }
    uint32_t sumR = 0, sumG = 0, sumB = 0;
    if (SeekPixel(x, y) != nullptr) {
        for (int32_t i = 0; i < n; ++i, cursor += bytesPerPixel) {
            if (ReadPixel() == nullptr)
                break;
            sumR += red;
            sumG += green;
            sumB += blue;
        }
    }
    uint32_t count = static_cast<uint32_t>(n);
    *out = (sumR / count) | (sumG / count) << 8 | (sumB / count) << 16;
}

void CBitmapData::FillRect(const CRect& rect) {
    CRect r = rect;
    // Clipping a copy leaves the caller's rectangle intact and keeps each span within its row.
    if (!r.ClipTo(width, height))
        return;
    for (int32_t y = r.top; y < r.bottom; ++y)
        FillSpan(r.left, y, r.Width());
}
