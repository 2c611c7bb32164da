// The ByteArray class (type id 368): a growable byte buffer with a read and write position. Numbers are
// stored little-endian; texts as UTF-8; the whole buffer can be compressed with zlib. Reads never pass
// the length: a read that would runs out at the end and yields zero for the missing bytes.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"
#include "object/object.h"

constexpr int32_t kTypeByteArray = 368;
// The largest length a ByteArray may take.
constexpr int64_t kByteArrayMaxLength = 100000000;

class CByteArray : public CObject {
public:
    CByteStream bytes;  // cursor is the position

    explicit CByteArray(uint32_t flags);
    const CUnitClass& Class() const override;
    // An empty ByteArray with the same properties: the bytes are not copied.
    CUnit* Clone(uint32_t flags) override;
    // "length", "position", "bytesAvailable" and "defaultObjectEncoding" before the ordinary properties.
    CUnit* GetProperty(const char* name, CScriptContext* ctx) override;
    int32_t SetProperty(const char* name, CUnit* value, uint32_t setFlags, CScriptContext* ctx) override;

    int32_t Length() const { return bytes.length; }
    int32_t Position() const { return bytes.cursor; }
    bool SetLength(int64_t n, CScriptContext* ctx);
    bool SetPosition(int64_t n, CScriptContext* ctx);

    // Writes at the position, growing the length when the bytes reach past it.
    void Write(const void* p, int32_t n);
    // Reads up to n bytes at the position into p (zeros for what lies past the length); the position
    // stops at the length.
    void Read(void* p, int32_t n);
    // n characters of UTF-8 (a zero byte ends early and is consumed).
    void ReadUtf8(CString& out, int32_t n);
    bool Compress(CScriptContext* ctx);
    bool Uncompress(CScriptContext* ctx);
};

uint32_t GetDefaultObjectEncoding();
// The number of UTF-8 characters of a text by the lead-byte rule (each byte that leads no sequence counts
// as one character).
int32_t CountUtf8Characters(const char* text, int32_t length);
void RegisterByteArrayMethods(CUnit* prototype);
