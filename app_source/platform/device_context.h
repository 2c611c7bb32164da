// A device context of the platform layer: a target bitmap (16-bit 5:5:5 words, 24-bit BGR or 32-bit
// BGRA rows, top-down, each row's size rounded up to 4 bytes) with the current font, text and background colours,
// background mode, pen and brush colours, an origin and a clip rectangle. Colours are 24-bit values in
// the order 0x00BBGGRR. Rectangles exclude their right and bottom edges.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class CFont;
struct CTextMetrics;
struct CGlyphMetrics;
struct CGlyphMatrix;
struct CGlyphImage;

constexpr int kBkTransparent = 1;
constexpr int kBkOpaque = 2;
constexpr uint32_t kNoColor = 0xFFFFFFFF;  // as pen or brush colour: draw no outline / no fill

// Indices of CDeviceContext::GetDeviceCaps.
constexpr int kCapsHorzRes = 8;
constexpr int kCapsVertRes = 10;
constexpr int kCapsBitsPixel = 12;
constexpr int kCapsLogPixelsX = 88;
constexpr int kCapsLogPixelsY = 90;

class CDeviceContext {
public:
    CDeviceContext();
    ~CDeviceContext();
    CDeviceContext(const CDeviceContext&) = delete;
    CDeviceContext& operator=(const CDeviceContext&) = delete;

    // A zero-filled bitmap of the context's own; bitsPerPixel 16 (5:5:5), 24 or 32.
    bool CreateBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
    // Draws into the caller's rows from now on (stride 0: the rounded row size).
    bool Attach(uint8_t* bits, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t stride);
    void Detach();
    static int32_t StrideFor(int32_t width, int32_t bitsPerPixel);

    uint8_t* Bits() const { return bits; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    int32_t BitsPerPixel() const { return bitsPerPixel; }
    int32_t Stride() const { return stride; }

    // Selecting null selects the default font. Each returns the previous value.
    CFont* SelectFont(CFont* font);
    CFont* SelectedFont() const;
    uint32_t SetTextColor(uint32_t color);
    uint32_t SetBkColor(uint32_t color);
    int SetBkMode(int mode);
    uint32_t SetPenColor(uint32_t color);
    uint32_t SetBrushColor(uint32_t color);
    // Logical (0, 0) lies at this device pixel; the clip is in device pixels. Null clips to the bitmap.
    void SetOrigin(int32_t x, int32_t y);
    void SetClipRect(const CRect* rect);

    void FillRect(const CRect& rect, uint32_t color);
    void FrameRect(const CRect& rect, uint32_t color);
    // Ellipse inside the rectangle: filled with the brush, outlined one pixel wide with the pen.
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetPixel(int32_t x, int32_t y, uint32_t color);
    uint32_t GetPixel(int32_t x, int32_t y) const;  // kNoColor outside the bitmap
    // Copies w x h pixels from (sx, sy) of the source bitmap to (x, y), converting the pixel form;
    // clipped to both bitmaps and this context's clip.
    void BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const CDeviceContext& source, int32_t sx, int32_t sy);

    // Text with its cell's top-left corner at x, y; 8-bit text is in the font's character set.
    bool TextOutAnsi(int32_t x, int32_t y, const char* text, int32_t n);
    bool TextOutWide(int32_t x, int32_t y, const char16_t* units, int32_t n);
    bool GetTextExtentAnsi(const char* text, int32_t n, int32_t* cx, int32_t* cy);
    bool GetTextExtentWide(const char16_t* units, int32_t n, int32_t* cx, int32_t* cy);
    bool GetTextMetrics(CTextMetrics* out);
    // Family name of the selected font's face; returns its length.
    int32_t GetTextFace(char* out, int32_t size);
    // Native outline of one character of the selected font (see platform/glyph_records.h).
    int32_t GetGlyphOutlineAnsi(uint8_t byte, CGlyphMetrics* metrics, uint32_t bufferSize, void* buffer,
                                const CGlyphMatrix* matrix);
    int32_t GetGlyphOutlineWide(char16_t unit, CGlyphMetrics* metrics, uint32_t bufferSize, void* buffer,
                                const CGlyphMatrix* matrix);
    int32_t GetDeviceCaps(int index) const;

private:
    uint8_t* bits = nullptr;
    bool ownsBits = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;
    int32_t stride = 0;
    CFont* font = nullptr;
    uint32_t textColor = 0x000000;
    uint32_t bkColor = 0xFFFFFF;
    int bkMode = kBkOpaque;
    uint32_t penColor = 0x000000;
    uint32_t brushColor = 0xFFFFFF;
    int32_t originX = 0;
    int32_t originY = 0;
    bool hasClip = false;
    CRect clip{};

    CFont* Font() const;
    CRect Bounds() const;  // clip and bitmap, device pixels
    void SetTarget(uint8_t* target, bool owned, int32_t w, int32_t h, int32_t bpp, int32_t rowBytes);
    void FillDevice(CRect rect, uint32_t color);
    // Blends a glyph image whose pixel (0, 0) is at device (left, top), within bounds, in the text colour.
    void BlendGlyph(const CGlyphImage& image, int32_t left, int32_t top, const CRect& bounds);
    bool DrawUnits(int32_t x, int32_t y, const char16_t* units, int32_t n);
};
