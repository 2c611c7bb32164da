// The growable byte buffer with a cursor through which every in-memory byte format passes:
// little- and big-endian numbers, bit fields (most significant bit first), counted and
// zero-terminated texts, the AVM2 variable-length integer and opcode writers, and zlib
// compression of the whole content.
//
// Readers never leave the content: a read past the end yields zero bytes and sets `overrun`,
// which loaders test at their record boundaries.
#pragma once

#include <cstdint>

class CString;
class CFile;

class CByteStream {
public:
    uint8_t* data = nullptr;    // pooled block; null while nothing was ever allocated
    int32_t length = 0;         // content bytes
    int32_t capacity = 0;       // size of the owned block; 0 for none or for a borrowed buffer
    int32_t cursor = 0;         // next byte read or written
    int32_t freeBits = 8;       // free low bits of the pending output byte
    int32_t unreadBits = 0;     // bits of the current input byte not yet consumed
    int32_t inputByte = 0;      // current input byte, consumed high bits cleared
    uint8_t pendingByte = 0;    // output bits not yet stored
    int32_t lastOpcode = -1;    // AVM2 opcode most recently written by an opcode writer
    int32_t lastIntOperand = 0;
    uint8_t lastByteOperand = 0;
    bool overrun = false;       // a reader went past the content

    CByteStream() = default;
    ~CByteStream() { Release(); }
    CByteStream(const CByteStream&) = delete;
    CByteStream& operator=(const CByteStream&) = delete;

    void Release();
    // Refers to an outside buffer without owning it (capacity 0); the first growth copies it.
    void Borrow(const void* bytes, int32_t n);
    // Takes over the other stream's buffer; the other is left empty without freeing.
    void Adopt(CByteStream& other);

    // Growth.
    uint8_t* Reserve(int64_t n);
    uint8_t* SetLength(int32_t n);
    uint8_t* Extend(int32_t n) { return SetLength(length + n); }
    int32_t Remaining() const { return length > cursor ? length - cursor : 0; }

    // Writers (at the cursor; each adds its byte count to the length).
    // Appending at the end of a block with room is the common case: it is done in place.
    void WriteByte(uint8_t b) {
        if (cursor == length && length + 1 < capacity) {
            data[length++] = b;
            cursor = length;
            lastOpcode = -1;
            return;
        }
        WriteByteGrowing(b);
    }
    void WriteU16(uint32_t v) {
        if (cursor == length && length + 2 < capacity) {
            data[length] = static_cast<uint8_t>(v);
            data[length + 1] = static_cast<uint8_t>(v >> 8);
            length += 2;
            cursor = length;
            lastOpcode = -1;
            return;
        }
        WriteU16Growing(v);
    }
    void WriteU16BE(uint32_t v);
    void WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }
    void WriteUInt32(uint32_t v);
    void WriteFloat(float x);
    void WriteDouble(double x);
    void WriteDoubleBE(double x);
    void WriteBytes(const void* p, int32_t n);
    void AppendBytes(const void* p, int32_t n);
    void WriteStream(const CByteStream& other);
    void WriteText(const char* s);
    void WriteShortText(const char* s);
    void WriteAbcString(const char* s);
    void WriteU30(int32_t v);
    void WriteBits(uint32_t v, int32_t n);

    // Writers that do not grow the content.
    void PutByte(int32_t i, uint8_t b);
    void WriteU32BE(uint32_t v);
    void Unwrite(int32_t n);
    // Overwrites the three bytes at position i with a signed 24-bit value: the low byte, the middle
    // byte, then bits 16 to 22 with the sign in bit 7 (branch offsets patched after the target is known).
    void PatchS24(int32_t i, int32_t v);

    // Readers.
    uint8_t ReadByte();
    uint32_t ReadU16();
    uint32_t ReadUShort() { return ReadU16(); }
    uint32_t ReadU32();
    uint32_t ReadU24();    // three bytes, low byte first
    uint32_t ReadU32BE();  // four bytes, high byte first
    float ReadFloat();
    double ReadDouble();
    double ReadDoubleBE();
    bool ReadBytes(void* p, int32_t n);  // false (and zeros) when the content ends first
    const char* ReadText();
    const char* ReadShortText();
    void ReadUtf8Chars(CString& out, int32_t n);
    uint32_t ReadBits(int32_t n);
    int32_t ReadSignedBits(int32_t n);

    // Bit framing.
    void ResetBits();
    void FlushBits();

    // AVM2 opcode writers.
    void WriteOpU30(int32_t op, int32_t v);
    void WriteOpU30Inc(int32_t op, int32_t v);
    void WriteOpByte(int32_t op, uint8_t b);
    void WriteGetLocal(int32_t r);
    void WriteSetLocal(int32_t r);
    void WriteConvertOp(int32_t typeCode);
    void WriteCoerceOp(int32_t typeCode);

    // Whole content.
    bool Compress();
    bool Decompress(int32_t n);
    // Decompress without reporting: replaces the content with n bytes (zero tail) and returns the
    // zlib result, with the intended full-output case answered as Z_OK.
    int InflateTo(int32_t n);
    void Scramble(const char* key);
    void ToString(CString& out) const;
    bool LoadFromFile(const char* name);
    bool SaveToFile(const char* name);
    bool WriteToFile(CFile& file);

private:
    uint8_t* Room(int32_t n);  // grows for n bytes at the cursor, adds n to the length
    void WriteByteGrowing(uint8_t b);
    void WriteU16Growing(uint32_t v);
    void ResetState();
};
