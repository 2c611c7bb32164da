// Copying one canvas into another: the row converter, which copies a rectangle row by row between any
// two pixel formats, and the span sampler, which fills one target span from source positions that
// move in 16.16 fixed point with first- and second-order steps. Both apply the drawn element's
// transparency key, coverage, mask and colour adjustment, and stage unusual format pairs in the
// working rows.
#pragma once

#include <cstdint>

class CBitmapData;

// Transparency codes of an element's "transparency" property.
enum TransparencyMode : int32_t {
    kTransparencyOff = 0,
    kTransparencyColor = 1,
    kTransparencyIndex = 2,
    kTransparencyPixel = 3,
    kTransparencyBackground = 4,
};

// The transparency key and palette translation of an element whose canvas is drawn.
struct CCanvasKey {
    int32_t transparencyMode = kTransparencyOff;
    uint8_t keyIndex = 0;      // palette index of the key
    uint16_t keyWord = 0;      // the key as a 5:5:5 word
    uint8_t keyRed = 0;
    uint8_t keyGreen = 0;
    uint8_t keyBlue = 0;
    int32_t keyPixelX = 0;     // the key pixel of mode "pixel"
    int32_t keyPixelY = 0;
    bool paletteMapValid = false;
    uint8_t* paletteIndexMap = nullptr;   // 256 bytes: own index to target index
    uint16_t* paletteWordMap = nullptr;   // 256 words: own index to a 5:5:5 or 5:6:5 target word
};

// An 8-bit mask in target coordinates: n bytes from (x, y), 255 where the mask has none.
class CMaskRunSource {
public:
    virtual ~CMaskRunSource() = default;
    virtual void GetMaskRun(int32_t x, int32_t y, int32_t n, uint8_t* out) const = 0;
};

// How the drawn element's pixels are taken: its key (never null), its mask or null, and its colour
// adjustment (red, green, blue multipliers, then offsets) or null.
struct CSourceStyle {
    const CCanvasKey* key = nullptr;
    const CMaskRunSource* mask = nullptr;
    const uint8_t* colorAdjust = nullptr;
};

// Fills the key fields for the canvas from the mode already stored in the key; true when a key is in
// force. Mode "pixel" reads the key pixel through the canvas's cursor.
bool PrepareCanvasKey(CCanvasKey& key, CBitmapData* canvas);

// Copies w x h pixels from (sx, sy) of the source to (tx, ty) of the target. The caller keeps the
// rectangle inside both canvases and the working rows at least w long.
void CopyCanvasRows(CBitmapData* source, CBitmapData* target, const CSourceStyle& style, int32_t sx, int32_t sy,
                    int32_t tx, int32_t ty, int32_t w, int32_t h, bool useKey, uint8_t coverage);

// Fills count target pixels from (tx, ty) to the right. Source positions x, y and their steps are
// 16.16 fixed point; positions without a source pixel (outside the source, unless wrap) leave the
// target. shade is three bytes or null. The caller keeps the span inside the target and the working
// rows at least count long.
void SampleCanvasSpan(CBitmapData* source, CBitmapData* target, const CSourceStyle& style, int32_t tx, int32_t ty,
                      int32_t count, int64_t x, int64_t y, int64_t dx, int64_t dy, int64_t ddx, int64_t ddy,
                      bool useKey, uint8_t opacity, const uint8_t* shade, bool wrap);
