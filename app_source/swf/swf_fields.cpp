/*
 * Works out the bit widths of SWF fields and writes the compound fields built from them.
 * MagnitudeBits underlies the signed and unsigned counts: a rectangle or a pair of matrix values
 * gets one common width, which is written ahead of the values, and the whole is padded to a byte.
 * CSwfBitWriter packs on its own: Put gathers bits in an accumulator, FlushBytes moves whole bytes
 * to the stream, and Finish must come last or a partial byte stays pending.
 */
#include "swf/swf_fields.h"

#include <cstring>

namespace {

// 1 for 0, else i + 1 for the smallest i from 1 to 32 with m < 2^i.
int32_t MagnitudeBits(uint64_t m) {
    if (m == 0) return 1;
    int32_t i = 1;
    while (i < 32 && m >= (uint64_t{1} << i)) ++i;
    // For 5 the loop stops at i = 3, as 5 < 8, and the result is 4: three bits of magnitude and
    // one for the sign.
    return i + 1;
}

}  // namespace

int32_t SwfSignedBitCount(int32_t a, int32_t b) {
    return MagnitudeBits(static_cast<uint64_t>(LargestMagnitude(a, b, 0, 0)));
}

int32_t SwfUnsignedBitCount(uint32_t v) { return MagnitudeBits(v); }

int32_t SwfIndexBitCount(int32_t count) {
    // A count of 3 gives 2 bits, as 3 < 4. The limit of 31 keeps the shift inside int32_t.
    int32_t bits = 0;
    while (bits < 31 && count >= (int32_t{1} << bits)) ++bits;
    return bits;
}

void WriteSwfRect(CByteStream& stream, const CRect& r) {
    int32_t m = LargestMagnitude(r.left, r.top, r.right, r.bottom);
    int32_t nbits = MagnitudeBits(static_cast<uint64_t>(m));
    WriteSwfBitCount(stream, nbits);
    stream.WriteBits(static_cast<uint32_t>(r.left), nbits);
    stream.WriteBits(static_cast<uint32_t>(r.right), nbits);
    stream.WriteBits(static_cast<uint32_t>(r.top), nbits);
    stream.WriteBits(static_cast<uint32_t>(r.bottom), nbits);
    stream.FlushBits();
}

void WriteSwfColor(CByteStream& stream, const CSwfRgba& colour) {
    stream.WriteByte(colour.red);
    stream.WriteByte(colour.green);
    stream.WriteByte(colour.blue);
    if (colour.hasAlpha) stream.WriteByte(colour.alpha);
}

void WriteSwfText(CByteStream& stream, const char* text, bool terminate) {
    if (text == nullptr) text = "";
    stream.WriteBytes(text, static_cast<int32_t>(strlen(text)));
    if (terminate) stream.WriteByte(0);
}

// ---- MATRIX ----

CSwfMatrix::CSwfMatrix(bool hasScale, int32_t scaleX, int32_t scaleY, bool hasRotate, int32_t rotateSkew0,
                       int32_t rotateSkew1, int32_t translateX, int32_t translateY) {
    CByteStream& s = encoded;
    s.WriteBits(hasScale ? 1 : 0, 1);
    if (hasScale) {
        int32_t n = SwfSignedBitCount(scaleX, scaleY);
        WriteSwfBitCount(s, n);
        s.WriteBits(static_cast<uint32_t>(scaleX), n);
        s.WriteBits(static_cast<uint32_t>(scaleY), n);
    }
    s.WriteBits(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        int32_t n = SwfSignedBitCount(rotateSkew0, rotateSkew1);
        WriteSwfBitCount(s, n);
        s.WriteBits(static_cast<uint32_t>(rotateSkew0), n);
        s.WriteBits(static_cast<uint32_t>(rotateSkew1), n);
    }
    int32_t n = SwfSignedBitCount(translateX, translateY);
    WriteSwfBitCount(s, n);
    s.WriteBits(static_cast<uint32_t>(translateX), n);
    s.WriteBits(static_cast<uint32_t>(translateY), n);
    s.FlushBits();
}

CSwfMatrix* CSwfMatrix::CSwfMatrixIdentity() {
    // The constructor spends at least one bit on each zero translation, 9 bits and so two bytes in
    // all, which is why its output is replaced.
    auto* m = new CSwfMatrix(false, 0, 0, false, 0, 0, 0, 0);
    // HasScale 0, HasRotate 0, NTranslateBits 0, padding: one zero byte.
    m->encoded.Release();
    m->encoded.WriteByte(0);
    return m;
}

// ---- bit accumulator ----

void CSwfBitWriter::Put(uint32_t value, int32_t n) {
    if (n <= 0) return;
    if (n > 32) n = 32;
    // After the flush at most 7 bits are left, so the sum of up to 39 fits the 64-bit accumulator.
    if (pendingCount + n > 32) FlushBytes();
    uint64_t mask = (uint64_t{1} << n) - 1;
    pending = (pending << n) | (value & mask);
    pendingCount += n;
}

void CSwfBitWriter::FlushBytes() {
    while (pendingCount >= 8) {
        pendingCount -= 8;
        stream.WriteByte(static_cast<uint8_t>(pending >> pendingCount));
    }
    pending &= (uint64_t{1} << pendingCount) - 1;
}

void CSwfBitWriter::Finish() {
    FlushBytes();
    if (pendingCount > 0) {
        // Three leftover bits 101 become 10100000.
        pending <<= 8 - pendingCount;
        pendingCount = 8;
        FlushBytes();
    }
}
