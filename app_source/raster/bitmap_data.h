// CBitmapData (script class "BitmapData", type id 367): the raster buffer behind every canvas. It owns
// its pixel memory, an optional bitmap header, an optional 256-entry palette, an optional top-down
// memory section with its device context, a pixel cursor and a current colour.
//
// Pixel (x, y) is counted from the top row whatever the row order in memory: bottom-up buffers keep
// row 0 last. Rows are stride bytes long, the row size rounded up to 4 and at most 65,532 bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "object/unit.h"
#include "platform/device_context.h"
#include "raster/pixel_math.h"

class CColorTransform;
class CMethodCall;
class CScriptContext;
struct CRect;

using PixelFormat = int32_t;
constexpr PixelFormat kPixelNone = 0;
constexpr PixelFormat kPixelIndexed = 1;  // palette index, 8 bits
constexpr PixelFormat kPixel555 = 2;      // 16-bit word 5:5:5
constexpr PixelFormat kPixelBgr = 3;      // blue, green, red
constexpr PixelFormat kPixelBgra = 4;     // blue, green, red, alpha (the word 0xAARRGGBB)
constexpr PixelFormat kPixelRgb = 5;      // red, green, blue
constexpr PixelFormat kPixel565 = 6;      // 16-bit word 5:6:5
constexpr PixelFormat kPixelMask = 7;     // 8-bit alpha or coverage

constexpr int32_t kBitmapDataTypeId = 367;
// A header: the 40-byte bitmap information block and 256 four-byte colour entries.
constexpr int32_t kBitmapHeaderSize = 1064;
constexpr int32_t kPaletteBytes = 768;
constexpr int32_t kNearestTableBytes = 32768;
constexpr int32_t kMaxRowBytes = 65532;
// No canvas is given more pixel memory than this.
constexpr int64_t kMaxCanvasBytes = 256ll * 1024 * 1024;

class CBitmapData : public CUnit {
public:
    CBitmapData() { Init(); }
    ~CBitmapData() override;

    uint8_t* pixels = nullptr;
    uint8_t* palette = nullptr;  // 256 x red, green, blue
    uint8_t* header = nullptr;  // bitmap information block, or null
    bool ownsHeader = false;
    bool ownsPixels = false;
    bool ownsPalette = false;
    bool bottomUp = false;  // row 0 is stored last
    bool sizeChanged = false;  // geometry was set through element properties
    int32_t byteSize = 0;  // stride * height
    int32_t capacity = 0;  // bytes allocated for owned pixels
    int32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    PixelFormat format = 0;
    int32_t stride = 0;
    bool transparent = false;  // 32-bit sources blend instead of copying
    std::unique_ptr<CDeviceContext> memoryDc;  // device context on the memory section, or null
    uint8_t* dibSection = nullptr;  // the zero-filled top-down block behind memoryDc
    uint8_t* rowPointer = nullptr;
    uint8_t* cursor = nullptr;
    uint8_t colorIndex = 0;
    uint16_t colorWord = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    uint8_t* nearestIndex = nullptr;  // cached nearest palette index per 15-bit colour
    uint8_t* nearestValid = nullptr;

    // Geometry asked for through element properties while the buffer had pixels: it waits for the
    // next allocation, so pixels are never addressed past their memory.
    bool hasRequest = false;
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    int32_t requestedBytesPerPixel = 0;

    static int32_t BytesPerPixel(PixelFormat format);
    // The byte count clamped to 1..4 is the format code.
    static PixelFormat GetPixelFormat(int32_t bytesPerPixel);
    // (width * bytes + 3) rounded down to a multiple of 4.
    static int32_t StrideFor(int32_t width, int32_t bytesPerPixel);
    // Whether a canvas of that geometry can be held (each side at least 1, a row of at most 65,532
    // bytes, the whole within the memory cap); reports the size otherwise.
    static bool CheckSize(int32_t width, int32_t height, int32_t bytesPerPixel);

    // Buffer operations.
    void Init();
    // Sets the geometry without allocating. Refuses (with a report, leaving the buffer) negative sides
    // and sizes no canvas can hold; 0 x 0 is an empty geometry.
    bool SetSize(int32_t width, int32_t height, PixelFormat format);
    void SetFormat(PixelFormat format);
    bool AllocateHeader(bool packed);
    // Owned pixels of byteSize bytes at least; false, with a report (a script error of ctx when one is
    // given), when the canvases' memory budget or the system has no room for them.
    bool AllocatePixels(CScriptContext* ctx = nullptr);
    bool AllocatePalette();
    bool CreateDibSection();
    void Free();
    bool Resize(int32_t width, int32_t height, PixelFormat format, bool clear);
    void CopyTo(CBitmapData* target, uint32_t flags);
    bool CheckValid(CMethodCall& call);
    bool HasPixels() const { return pixels != nullptr; }

    // Pixel access: x to the right, y down from the top row.
    uint8_t* PixelAddress(int32_t x, int32_t y) const {
        int32_t row = bottomUp ? height - 1 - y : y;
        return pixels + static_cast<int64_t>(row) * stride + static_cast<int64_t>(x) * bytesPerPixel;
    }
    uint8_t* SeekPixel(int32_t x, int32_t y);
    uint8_t* PixelAt(int32_t x, int32_t y);
    uint8_t* PixelAtWrapped(int32_t x, int32_t y, bool wrap);
    uint8_t* BottomRow();
    uint8_t* RowUp();
    uint8_t* RowDown();

    // The current colour.
    void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // A packed colour with red in the low byte, opaque.
    void SetColorRgb(uint32_t color);
    // Each component moved by the shade byte minus 192, clamped.
    void ShadeColor(const uint8_t* shade);

    // Pixels under the cursor and runs.
    uint8_t* ReadPixel();
    void PlotPixel();
    // A colour plotted on the pixel at p (an address inside the pixels), as SetColor and PlotPixel
    // there would; for 32-bit pixels without touching the current colour or the cursor.
    void PlotColorAt(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        if (format == kPixelBgra) {
            PlotBgraPixel(p, r, g, b, a);
            return;
        }
        SetColor(r, g, b, a);
        cursor = p;
        PlotPixel();
    }
    void FillSpan(int32_t x, int32_t y, int32_t n);
    void BlendSpan(int32_t x, int32_t y, int32_t n);
    void BlendColumn(int32_t x, int32_t y, int32_t n);
    void AveragePixels(int32_t x, int32_t y, int32_t n, uint32_t* out);
    // The rectangle clipped to the canvas, filled with the current colour unblended.
    void FillRect(const CRect& rect);

    // Palette lookup.
    uint8_t NearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) const;
    uint8_t CachedPaletteIndex(uint8_t r, uint8_t g, uint8_t b);
    void InvalidatePaletteCache();

    // Rows through the working rows.
    void ReadRow(const uint8_t* source, int32_t n, bool multiply);
    void WriteSpanOpaque(uint8_t* target, int32_t n);
    void WriteSpanBlended(uint8_t* target, int32_t n);

    // ---- whole-buffer operations on 32-bit pixels (bitmap_ops.cpp) ----
    // Pixels addressed as 32-bit words: true for a buffer with pixels in format 4.
    bool Has32BitPixels() const { return pixels != nullptr && format == kPixelBgra; }
    // CheckValid for the methods that address 32-bit words: a buffer of another format (one shared
    // from a Bitmap of 8 to 24 bits) reports "Invalid BitmapData" too.
    bool CheckValid32(CMethodCall& call);
    // The area of this buffer from an optional rectangle and start point; false when it is empty.
    bool ClipRect(const CRect* rect, const int32_t* start, int32_t& left, int32_t& top, int32_t& right,
                  int32_t& bottom) const;
    static bool ClipCopy(const CBitmapData* source, const CRect* rect, const CBitmapData* target,
                         const int32_t* point, int32_t& sx, int32_t& sy, int32_t& dx, int32_t& dy, int32_t& w,
                         int32_t& h);
    // Copies (or merges by alpha) a rectangle of the source to a point of the target; a copy within
    // one buffer gives what a copy through a second buffer gives.
    static void CopyPixels(const CBitmapData* source, const CRect* rect, CBitmapData* target, const int32_t* point,
                           bool mergeAlpha, const CBitmapData* alphaBuffer, const int32_t* alphaPoint);
    // Bounds of the pixels whose (pixel and mask) equals colour (findColor) or differs from it.
    void GetColorBoundsRect(CRect& out, uint32_t mask, uint32_t color, bool findColor) const;
    // Multipliers are 255 for 1.0; the rectangle (or the whole buffer) is transformed in place.
    void ApplyColorTransform(const CColorTransform& transform, const CRect* rect);
    void FillArgb(uint32_t color, uint8_t alpha, bool whole);
    void FillWhite();
    void ClearAlphaWhere(const CBitmapData* other, int32_t dx, int32_t dy);
    void MultiplyAlpha(const CBitmapData* other);
    void BlendTowardsStronger(const CBitmapData* a, const CBitmapData* b);
    void DrawOnto(CBitmapData* target, bool blend, int32_t dx, int32_t dy) const;
    // The clipped rectangle filled with the 32-bit word as given.
    void Fill32Rect(const CRect& rect, uint32_t word);
    // The pseudo-random fill of the "noise" method.
    void Noise(int32_t seed, int32_t low, int32_t high, uint32_t channels, bool grayScale);

    // The unit's operations.
    const CUnitClass& Class() const override;
    // A new buffer given this one's size, format and content by the clone flags.
    CBitmapData* Clone(uint32_t flags) override;
    void Reset() override { Free(); Init(); }
    const char* AsText(CScriptContext* ctx) override;
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;
    bool Save(CObjectFile& file) override;
    bool Load(CObjectFile& file) override;

private:
    int32_t headerCapacity = 0;  // bytes of the header block (with packed pixels)
    int32_t dibBytes = 0;
    void FillHeader();
    void DeleteDibSection();
};

// The memory all canvases may hold together (pixels, headers and sections): half the machine's memory
// unless set. A canvas that would pass it, or whose memory the system cannot give, is refused with
// "Cannot allocate %d bytes for a bitmap of %d x %d" and its buffer keeps what it had.
int64_t CanvasMemoryBudget();
// Sets the budget in bytes (0 or less restores the default); tests reach it so with little memory.
void SetCanvasMemoryBudget(int64_t bytes);
// The memory canvases hold now.
int64_t CanvasMemoryInUse();

// A new empty buffer (count 0).
CBitmapData* NewBitmapData();

extern const CUnitClass kBitmapDataClass;
