/*
 * Builds finished SWF tags for backgrounds, labels, placements, sounds and bitmaps. Every maker
 * allocates a tag with its numeric code, writes the fields into the tag's body in the order a
 * player reads them, and returns the raw pointer to its caller. Nothing is rewritten afterwards,
 * so flags and sizes must be known before the fields they announce. Sound makers share one header
 * writer, and lossless bitmaps pass through a zlib helper that also pads the data.
 */
#include "swf/swf_tags.h"

#include <cstring>

#include "swf/swf_adpcm.h"
#include "swf/swf_shape.h"

CSwfTag* MakeSwfSetBackgroundColor(CSwfRgba colour) {
    auto* tag = new CSwfTag(9);
    // Tag 9 holds a plain RGB colour, so the alpha mark is cleared first. The parameter is a copy,
    // and the caller's colour keeps its alpha.
    colour.hasAlpha = false;
    WriteSwfColor(tag->body, colour);
    return tag;
}

CSwfTag* MakeSwfFrameLabel(const char* text) {
    auto* tag = new CSwfTag(43);
    WriteSwfText(tag->body, text, true);
    return tag;
}

CSwfTag* MakeSwfRemoveObject2(int32_t depth) {
    auto* tag = new CSwfTag(28);
    CheckSwfU16(depth, "Depth");
    tag->body.WriteU16(static_cast<uint32_t>(depth));
    return tag;
}

// The flags byte is the reader's only sign of which optional fields follow, so each flag test must
// agree with the matching write below, and the writes must keep this order. A move with just a
// matrix gives 0x01 | 0x04 = 0x05, followed by the depth and the matrix.
CSwfTag* MakeSwfPlaceObject2(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move, int32_t depth,
                             int32_t characterId, CSwfMatrix* matrix, CSwfColorTransform* colorTransform,
                             int32_t ratio, const char* name, int32_t clipDepth) {
    auto* tag = new CSwfTag(26);
    CByteStream& b = tag->body;
    uint8_t flags = 0;
    if (hasClipDepth) flags |= 0x40;
    if (name != nullptr) flags |= 0x20;
    if (hasRatio) flags |= 0x10;
    if (colorTransform != nullptr) flags |= 0x08;
    if (matrix != nullptr) flags |= 0x04;
    if (hasCharacter) flags |= 0x02;
    if (move) flags |= 0x01;
    b.WriteByte(flags);
    CheckSwfU16(depth, "Depth");
    b.WriteU16(static_cast<uint32_t>(depth));
    if (hasCharacter) b.WriteU16(static_cast<uint32_t>(characterId));
    if (matrix != nullptr) matrix->Write(b);
    if (colorTransform != nullptr) colorTransform->Write(b);
    if (hasRatio) {
        CheckSwfU16(ratio, "Ratio");
        b.WriteU16(static_cast<uint32_t>(ratio));
    }
    if (name != nullptr) WriteSwfText(b, name, true);
    if (hasClipDepth) {
        CheckSwfU16(clipDepth, "Clip depth");
        b.WriteU16(static_cast<uint32_t>(clipDepth));
    }
    return tag;
}

CSwfTag* MakeSwfFileAttributes(const char* security, bool actionScript3) {
    auto* tag = new CSwfTag(69);
    bool network = security != nullptr && strcmp(security, "network") == 0;
    // The flags sit in the first byte of a four-byte field; the three zero bytes after it complete
    // the field. A null security text leaves the network bit clear.
    tag->body.WriteByte(static_cast<uint8_t>((actionScript3 ? 0x08 : 0) | (network ? 0x01 : 0)));
    tag->body.WriteByte(0);
    tag->body.WriteByte(0);
    tag->body.WriteByte(0);
    return tag;
}

// ---- sounds ----

namespace {

// 3 for 44100 Hz (MP3 only), 2 for 22050, 1 for 11025, else 0 (5512 Hz).
uint8_t SoundRateCode(int32_t rate, bool mp3) {
    if (rate == 44100 && mp3) return 3;
    if (rate == 22050) return 2;
    if (rate == 11025) return 1;
    return 0;
}

void WriteSoundHeader(CByteStream& b, int32_t format, int32_t rate, bool mp3, int32_t size16, int32_t stereo,
                      int32_t sampleCount) {
    // Packs four fields into one byte: format in the top four bits, then two bits of rate, one of
    // sample size and one of stereo. Stereo MP3 at 44100 Hz gives 0x20 | 0x0C | 0x02 | 0x01 =
    // 0x2F.
    b.WriteByte(static_cast<uint8_t>(format << 4 | SoundRateCode(rate, mp3) << 2 | size16 << 1 | stereo));
    b.WriteUInt32(static_cast<uint32_t>(sampleCount));
}

}  // namespace

CSwfCharacterTag* MakeSwfDefineSoundRaw(int32_t sampleCount, int32_t sampleRate, const uint8_t* samples) {
    auto* tag = new CSwfCharacterTag(14);
    WriteSoundHeader(tag->body, 3, sampleRate, false, 0, 0, sampleCount);
    // At one byte a sample and one channel, the sample count is also the byte count.
    tag->body.WriteBytes(samples, sampleCount);
    return tag;
}

CSwfCharacterTag* MakeSwfDefineSoundAdpcm(int32_t sampleCount, int32_t sampleRate, const int16_t* samples) {
    auto* tag = new CSwfCharacterTag(14);
    WriteSoundHeader(tag->body, 1, sampleRate, false, 1, 0, sampleCount);
    // The bit writer works on the same body, so the byte-sized header has to be written before it.
    CSwfBitWriter writer(tag->body);
    SwfAdpcmEncode(writer, samples, sampleCount);
    return tag;
}

CSwfCharacterTag* MakeSwfDefineSoundMp3(int32_t sampleCount, int32_t sampleRate, int32_t channels,
                                        const uint8_t* mp3, int32_t byteCount) {
    auto* tag = new CSwfCharacterTag(14);
    WriteSoundHeader(tag->body, 2, sampleRate, true, 1, channels > 1 ? 1 : 0, sampleCount);
    tag->body.WriteU16(0);  // SeekSamples
    tag->body.WriteBytes(mp3, byteCount);
    return tag;
}

// ---- bitmaps ----

namespace {

// Compresses the block at level 9, appends 16 zero bytes and pads the whole to at least 64 bytes.
void WriteZlibBlock(CByteStream& body, CByteStream& block) {
    // If compression fails, the body gets nothing from the block.
    if (!block.Compress()) return;
    block.cursor = block.length;  // compressing puts the cursor back at the start
    block.AppendBytes(nullptr, 16);
    // A block of 30 compressed bytes becomes 46 with the zeros above, then gets 18 more to reach
    // 64. A zlib stream marks its own end, so the padding does not change the decoded pixels.
    if (block.length < 64) block.AppendBytes(nullptr, 64 - block.length);
    body.WriteStream(block);
}

}  // namespace

CSwfCharacterTag* MakeSwfDefineBitsLossless(int32_t tagCode, int32_t format, int32_t width, int32_t height,
                                            const uint8_t* pixels, int32_t pixelByteCount,
                                            const uint8_t* colourTable, int32_t colourCount) {
    auto* tag = new CSwfCharacterTag(tagCode);
    CByteStream& b = tag->body;
    b.WriteByte(static_cast<uint8_t>(format));
    CheckSwfU16(width, "Bitmap width");
    CheckSwfU16(height, "Bitmap height");
    b.WriteU16(static_cast<uint32_t>(width));
    b.WriteU16(static_cast<uint32_t>(height));
    if (format <= 3) {
        if (colourCount < 1 || colourCount > 256) ReportSwfOverflow("Colour table size out of range for SWF (1 to 256)");
        // The count is stored less one so that 256 entries fit a byte: 256 is written as 255, and
        // 1 as 0.
        b.WriteByte(static_cast<uint8_t>(colourCount - 1));
    }
    CByteStream block;
    int32_t entryBytes = tagCode == 36 ? 4 : 3;
    // The source steps by 4 bytes whatever the tag; only the copied part of an entry varies. The
    // table shares one compressed stream with the pixels and must come first. The format is not
    // tested here, so a caller without a colour map must pass a null table or a zero count.
    for (int32_t i = 0; i < colourCount && colourTable != nullptr; ++i) block.WriteBytes(colourTable + 4 * i, entryBytes);
    block.WriteBytes(pixels, pixelByteCount);
    WriteZlibBlock(b, block);
    return tag;
}

CSwfCharacterTag* MakeSwfDefineBitsJpeg3(const uint8_t* jpeg, int32_t jpegLength, const uint8_t* alpha,
                                         int32_t alphaLength) {
    auto* tag = new CSwfCharacterTag(35);
    // The JPEG length tells the reader where the compressed alpha data begins.
    tag->body.WriteUInt32(static_cast<uint32_t>(jpegLength));
    tag->body.WriteBytes(jpeg, jpegLength);
    CByteStream block;
    block.WriteBytes(alpha, alphaLength);
    if (block.Compress()) tag->body.WriteStream(block);
    return tag;
}

CSwfCharacterTag* MakeSwfDefineBitsJpeg2(const uint8_t* jpeg, int32_t jpegLength) {
    static const uint8_t kOpen[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    static const uint8_t kClose[2] = {0xFF, 0xD9};
    auto* tag = new CSwfCharacterTag(21);
    // The file goes in unchanged between the two byte groups, which add 6 bytes to its length.
    tag->body.WriteBytes(kOpen, 4);
    tag->body.WriteBytes(jpeg, jpegLength);
    tag->body.WriteBytes(kClose, 2);
    return tag;
}
