// The compound fields several SWF records share: bit counts of signed and unsigned values, RECT,
// MATRIX, colours, texts, and the 32-bit bit accumulator that packs sound samples.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"
#include "core/geometry.h"
#include "swf/swf_record.h"

// Bits of a signed field holding both values: 1 when both are 0, else one more than the bits of the
// larger magnitude (so a field of 32 bits at most: INT32_MIN counts as INT32_MAX).
int32_t SwfSignedBitCount(int32_t a, int32_t b);
// Bits of an unsigned field holding v: 1 for 0, else one more than the smallest i with v < 2^i.
int32_t SwfUnsignedBitCount(uint32_t v);
// Bits needed to write a style count as an index (0 for none, 1 for one, 2 for two or three ...).
int32_t SwfIndexBitCount(int32_t count);

// RECT from a rectangle in twips: nbits in 5 bits, Xmin, Xmax, Ymin, Ymax, padded to a byte.
void WriteSwfRect(CByteStream& stream, const CRect& rectangle);

// A colour with its form: RGB, or RGBA when hasAlpha is set.
struct CSwfRgba {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    bool hasAlpha = true;
};

inline CSwfRgba SwfRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, bool hasAlpha = true) {
    CSwfRgba c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = a;
    c.hasAlpha = hasAlpha;
    return c;
}

// Red, green, blue, and alpha when the colour's has-alpha flag is set.
void WriteSwfColor(CByteStream& stream, const CSwfRgba& colour);
// The text's bytes, and a zero byte when terminate is set.
void WriteSwfText(CByteStream& stream, const char* text, bool terminate);

// A MATRIX, encoded once at construction. Scale and rotate-skew values are 16.16 fixed point,
// translations twips.
class CSwfMatrix : public CSwfRecord {
public:
    CSwfMatrix(bool hasScale, int32_t scaleX, int32_t scaleY, bool hasRotate, int32_t rotateSkew0,
               int32_t rotateSkew1, int32_t translateX, int32_t translateY);
    // The identity: one zero byte.
    static CSwfMatrix* CSwfMatrixIdentity();
    void Write(CByteStream& stream) override { stream.WriteStream(encoded); }

    CByteStream encoded;
};

// Packs fields most significant bit first into whole bytes of a stream.
class CSwfBitWriter {
public:
    explicit CSwfBitWriter(CByteStream& target) : stream(target) {}

    // Appends the low n bits (0 to 32) of value.
    void Put(uint32_t value, int32_t n);
    // Writes out the whole pending bytes.
    void FlushBytes();
    // Flushes and pads a last partial byte with zero bits.
    void Finish();

    int32_t pendingCount = 0;
    uint64_t pending = 0;  // newest bits at the low end
    CByteStream& stream;
};
