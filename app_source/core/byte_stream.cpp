/*
 * Implements a byte buffer on pooled memory, with one cursor shared by reading and writing.
 * Writers obtain space through Room, which goes through Reserve, the one place where the block
 * grows or a borrowed buffer is copied; most multi-byte readers are built on ReadByte, which turns
 * running off the end into zeros and the overrun flag. Bit fields collect in separate input and
 * output bytes, so a bit writer needs FlushBits before whole bytes follow. The opcode writers
 * remember the last instruction to shorten repeats, and Compress and InflateTo replace the whole
 * content and rewind the cursor.
 */
#include "core/byte_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/file.h"
#include "core/pool_alloc.h"
#include "core/text_string.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {
constexpr int32_t kMaxBytes = INT32_MAX - 262144 - 64;  // the allocator's headroom must still fit an int

void ReportZlib(const char* action, int code) {
    char* text = MessageBuffer();
    snprintf(text, 1024, "%s: zlib error %d (%s)", action, code, zError(code));
    ReportError(text);
}

// One decompressor per thread, made at its first inflate and freed with the thread.
libdeflate_decompressor* ThreadDecompressor() {
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    return decompressor.get();
}

// One compressor per thread and level, made at its first use and freed with the thread.
libdeflate_compressor* ThreadCompressor(int level) {
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    // Indexed directly by level, 0 to 12, so each level keeps its own compressor for reuse.
    thread_local std::unique_ptr<libdeflate_compressor, Free> compressors[13];
    if (level < 0 || level > 12) return nullptr;
    if (!compressors[level]) compressors[level].reset(libdeflate_alloc_compressor(level));
    return compressors[level].get();
}
}  // namespace

// Eight free bits mean that no output bits are pending, and zero unread bits make the next
// ReadBits fetch a byte. An opcode of -1 stands for none, so the next opcode writer emits its
// instruction in full.
void CByteStream::ResetState() {
    cursor = 0;
    freeBits = 8;
    unreadBits = 0;
    inputByte = 0;
    pendingByte = 0;
    lastOpcode = -1;
    lastIntOperand = 0;
    lastByteOperand = 0;
    overrun = false;
}

void CByteStream::Release() {
    // Capacity 0 marks a borrowed buffer: its pointer is dropped and the memory stays with its
    // owner.
    if (capacity != 0 && data != nullptr) PoolFree(data, capacity);
    data = nullptr;
    length = 0;
    capacity = 0;
    ResetState();
}

// The buffer must outlive its use here and must not lie inside this stream's own block, which
// Release frees first. The const_cast only serves the shared data pointer; a null or empty input
// gives length 0.
void CByteStream::Borrow(const void* bytes, int32_t n) {
    Release();
    data = static_cast<uint8_t*>(const_cast<void*>(bytes));
    length = bytes != nullptr && n > 0 ? n : 0;
}

void CByteStream::Adopt(CByteStream& other) {
    if (&other == this) return;
    Release();
    // Capacity travels with the pointer, so a borrowed buffer stays borrowed in its new stream.
    // The cursor is not taken over; reading starts at 0.
    data = other.data;
    length = other.length;
    capacity = other.capacity;
    other.data = nullptr;
    other.length = 0;
    other.capacity = 0;
    other.ResetState();
}

// Keeps capacity strictly above n, leaving at least one spare byte after the content. The block
// may move, so pointers into data obtained earlier must be fetched again. A borrowed buffer has
// capacity 0 and therefore always fails the early return below.
uint8_t* CByteStream::Reserve(int64_t n) {
    if (n < 0) n = 0;
    if (n > kMaxBytes) FatalError("Cannot allocate memory for a stream");
    if (capacity > n) return data;
    // Large blocks grow by half at least (kGeometricGrowthFrom).
    int64_t wanted = n + 1;
    // For a block past the threshold with capacity 1,000,000, a request for 1,000,000 bytes asks
    // for 1,500,000 rather than 1,000,001, so long runs of small appends seldom reallocate.
    if (capacity >= kGeometricGrowthFrom && wanted < int64_t{capacity} + capacity / 2)
        wanted = int64_t{capacity} + capacity / 2;
    // Growth by half may overshoot the limit; the cap still holds n + 1 bytes, because n was
    // checked above, and keeps the size within an int.
    if (wanted > kMaxBytes + int64_t{1}) wanted = kMaxBytes + int64_t{1};
    int size = static_cast<int>(wanted);
    uint8_t* fresh;
    if (capacity != 0) {
        fresh = static_cast<uint8_t*>(PoolRealloc(data, capacity, size));
    } else {
        fresh = static_cast<uint8_t*>(PoolAlloc(size, false));
        // Only a borrowed buffer reaches this copy; from here on the stream owns its bytes and the
        // outside buffer is no longer touched.
        if (data != nullptr && length > 0) memcpy(fresh, data, static_cast<size_t>(length));
    }
    data = fresh;
    capacity = size;
    return data;
}

// Leaves the cursor where it is and does not fill bytes gained by growing; the caller has to write
// them.
uint8_t* CByteStream::SetLength(int32_t n) {
    if (n < 0) n = 0;
    Reserve(n);
    length = n;
    return data;
}

// The length grows by n even when the cursor stands inside the content. With length 10, cursor 4
// and n = 2, bytes 4 and 5 are overwritten, the cursor becomes 6 and the length 12. With the
// cursor beyond the end, at 15, the length is raised to 17 instead.
uint8_t* CByteStream::Room(int32_t n) {
    int32_t at = cursor < 0 ? 0 : cursor;
    int64_t end = int64_t{at} > length ? int64_t{at} + n : int64_t{length} + n;
    Reserve(end);
    length += n;
    if (at + n > length) length = at + n;
    cursor = at + n;
    return data + at;
}

// ---- writers ----

void CByteStream::WriteByteGrowing(uint8_t b) {
    *Room(1) = b;
    // Any other byte written may change what the AVM2 stack holds, so the repeat shortcut of the
    // opcode writers must not reach across it.
    lastOpcode = -1;
}

void CByteStream::WriteU16Growing(uint32_t v) {
    uint8_t* p = Room(2);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    lastOpcode = -1;
}

void CByteStream::WriteU16BE(uint32_t v) {
    uint8_t* p = Room(2);
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void CByteStream::WriteUInt32(uint32_t v) {
    uint8_t* p = Room(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void CByteStream::WriteFloat(float x) {
    uint32_t bits;
    // Copying the bit pattern into an integer lets the shifts fix the byte order, whatever the
    // order of the host.
    memcpy(&bits, &x, 4);
    WriteUInt32(bits);
}

void CByteStream::WriteDouble(double x) {
    uint64_t bits;
    memcpy(&bits, &x, 8);
    uint8_t* p = Room(8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void CByteStream::WriteDoubleBE(double x) {
    uint64_t bits;
    memcpy(&bits, &x, 8);
    for (int i = 7; i >= 0; --i) WriteByte(static_cast<uint8_t>(bits >> (8 * i)));
}

void CByteStream::WriteBytes(const void* p, int32_t n) {
    AppendBytes(p, n);
    lastOpcode = -1;
}

// A null p appends n zero bytes. Here p must not point into this stream's own block, since Room
// may move it; WriteStream makes a copy for that case. Unlike WriteBytes, this leaves lastOpcode
// alone.
void CByteStream::AppendBytes(const void* p, int32_t n) {
    if (n <= 0) return;
    uint8_t* to = Room(n);
    if (p != nullptr) memmove(to, p, static_cast<size_t>(n));
    else memset(to, 0, static_cast<size_t>(n));
}

void CByteStream::WriteStream(const CByteStream& other) {
    if (&other == this) {
        // Copy first: growing may move the buffer the bytes come from.
        CByteStream copy;
        copy.AppendBytes(data, length);
        WriteBytes(copy.data, copy.length);
        return;
    }
    WriteBytes(other.data, other.length);
}

void CByteStream::WriteText(const char* s) {
    if (s == nullptr) s = "";
    // The terminating zero is written too, as ReadText needs it to find the end.
    AppendBytes(s, static_cast<int32_t>(strlen(s)) + 1);
}

void CByteStream::WriteShortText(const char* s) {
    if (s == nullptr) s = "";
    int32_t n = static_cast<int32_t>(strlen(s));
    WriteU16BE(static_cast<uint32_t>(n) & 0xFFFF);
    AppendBytes(s, n);
}

// The count is in bytes, not characters, and no terminator follows.
void CByteStream::WriteAbcString(const char* s) {
    if (s == nullptr) s = "";
    int32_t n = static_cast<int32_t>(strlen(s));
    WriteU30(n);
    for (int32_t i = 0; i < n; ++i) WriteByte(static_cast<uint8_t>(s[i]));
}

// Seven bits go into each byte, low bits first, with the top bit set while more follow: 300
// becomes AC 02. Zero still writes one byte, and -1 writes FF five times.
void CByteStream::WriteU30(int32_t v) {
    for (int i = 0; i < 5; ++i) {
        uint8_t b = static_cast<uint8_t>(v & 0x7F);
        if ((v & ~0x7F) != 0) b |= 0x80;
        WriteByte(b);
        v >>= 7;  // arithmetic: a negative value takes all five bytes
        if (v == 0) break;
    }
}

// Bits enter from the top of each byte and may span several. Writing 5 in 3 bits leaves A0 pending
// with 5 bits free; writing 2A in 6 bits then completes and stores B5 and leaves the last bit, 0,
// in a new pending byte. Bits of v above the lowest n are ignored.
void CByteStream::WriteBits(uint32_t v, int32_t n) {
    if (n > 32) n = 32;
    while (n > 0) {
        // Moves the n bits still to be written to the top of the word, so the shift by 32 -
        // freeBits below picks just those that fit the pending byte.
        uint32_t field = v << (32 - n);
        if (n > freeBits) {
            pendingByte |= static_cast<uint8_t>(field >> (32 - freeBits));
            WriteByte(pendingByte);
            n -= freeBits;
            pendingByte = 0;
            freeBits = 8;
        } else {
            pendingByte |= static_cast<uint8_t>(field >> (32 - freeBits));
            freeBits -= n;
            n = 0;
            if (freeBits == 0) {
                WriteByte(pendingByte);
                pendingByte = 0;
                freeBits = 8;
            }
        }
    }
}

void CByteStream::PutByte(int32_t i, uint8_t b) {
    if (data == nullptr || i < 0 || i >= length) return;
    data[i] = b;
}

void CByteStream::WriteU32BE(uint32_t v) {
    // Overwrites existing bytes only: unless all four lie inside the content, nothing is written
    // and the cursor stays put.
    if (cursor < 0 || cursor + 4 > length) return;
    for (int i = 0; i < 4; ++i) data[cursor + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    cursor += 4;
}

// A value of -2 is stored as FE FF FF. PutByte checks each position separately, and the cursor
// does not move.
void CByteStream::PatchS24(int32_t i, int32_t v) {
    uint32_t bits = static_cast<uint32_t>(v);
    PutByte(i, static_cast<uint8_t>(bits));
    PutByte(i + 1, static_cast<uint8_t>(bits >> 8));
    PutByte(i + 2, static_cast<uint8_t>((bits >> 16 & 0x7F) | (v < 0 ? 0x80 : 0)));
}

void CByteStream::Unwrite(int32_t n) {
    if (n <= 0) return;
    // Clamping n before it is subtracted keeps the length from going below 0; the cursor is
    // clamped separately because it may stand before the end.
    if (n > length) n = length;
    length -= n;
    cursor -= n;
    if (cursor < 0) cursor = 0;
}

// ---- readers ----

uint8_t CByteStream::ReadByte() {
    // A failed read still advances the cursor, so a number cut off by the end leaves it where a
    // complete read would have, with zeros for the absent bytes.
    if (cursor < 0 || cursor >= length) {
        overrun = true;
        ++cursor;
        return 0;
    }
    return data[cursor++];
}

uint32_t CByteStream::ReadU16() {
    // The low byte is read in a statement of its own, because C++ does not fix the order in which
    // two operands of | are evaluated.
    uint32_t lo = ReadByte();
    return lo | static_cast<uint32_t>(ReadByte()) << 8;
}

uint32_t CByteStream::ReadU32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(ReadByte()) << (8 * i);
    return v;
}

uint32_t CByteStream::ReadU24() {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) v |= static_cast<uint32_t>(ReadByte()) << (8 * i);
    return v;
}

uint32_t CByteStream::ReadU32BE() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | ReadByte();
    return v;
}

float CByteStream::ReadFloat() {
    uint32_t bits = ReadU32();
    float x;
    memcpy(&x, &bits, 4);
    return x;
}

double CByteStream::ReadDouble() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(ReadByte()) << (8 * i);
    double x;
    memcpy(&x, &bits, 8);
    return x;
}

double CByteStream::ReadDoubleBE() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | ReadByte();
    double x;
    memcpy(&x, &bits, 8);
    return x;
}

// With 3 bytes left and n = 5, the 3 are copied, 2 zeros follow, overrun is set and the cursor
// still moves by 5.
bool CByteStream::ReadBytes(void* p, int32_t n) {
    if (n <= 0) return true;
    int32_t have = Remaining();
    // Remaining subtracts the cursor, so a negative one would make it report more than the content
    // holds.
    if (cursor < 0) have = 0;
    int32_t take = have < n ? have : n;
    if (take > 0) memcpy(p, data + cursor, static_cast<size_t>(take));
    if (take < n) {
        memset(static_cast<uint8_t*>(p) + take, 0, static_cast<size_t>(n - take));
        overrun = true;
    }
    cursor += n;
    return take == n;
}

const char* CByteStream::ReadText() {
    if (cursor < 0 || cursor >= length) {
        overrun = true;
        return "";
    }
    const void* end = memchr(data + cursor, 0, static_cast<size_t>(length - cursor));
    if (end == nullptr) {
        // Unterminated: the text would run past the content.
        overrun = true;
        cursor = length;
        return "";
    }
    // The result points into the stream's own buffer, so it lasts only until that buffer is
    // changed or released. The cursor goes past the terminator.
    const char* text = reinterpret_cast<const char*>(data + cursor);
    cursor = static_cast<int32_t>(static_cast<const uint8_t*>(end) - data) + 1;
    return text;
}

const char* CByteStream::ReadShortText() {
    // One buffer serves all streams, so a returned text holds only until the next ReadShortText on
    // any of them.
    static CByteStream shared;
    uint32_t hi = ReadByte();
    int32_t n = static_cast<int32_t>(hi << 8 | ReadByte());
    // One byte more than the count makes room for the terminator; when the content ends early,
    // ReadBytes fills the rest with zeros.
    shared.SetLength(n + 1);
    ReadBytes(shared.data, n);
    shared.data[n] = 0;
    return reinterpret_cast<const char*>(shared.data);
}

// Here n counts characters, not bytes: with n = 2 the bytes C3 A9 41 are all consumed. A zero byte
// ends the text early and is itself consumed. Following bytes are copied without checking that
// they are continuation bytes.
void CByteStream::ReadUtf8Chars(CString& out, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        if (cursor < 0 || cursor >= length) {
            overrun = true;
            return;
        }
        uint8_t lead = data[cursor++];
        if (lead == 0) return;
        int extra = 0;
        if (lead >= 0xC2 && lead <= 0xDF) extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) extra = 2;
        // Bytes that start no one- to three-byte sequence stand for themselves.
        out.AppendChar(static_cast<char>(lead));
        for (int i = 0; i < extra; ++i) {
            if (cursor >= length) {
                overrun = true;
                return;
            }
            out.AppendChar(static_cast<char>(data[cursor++]));
        }
    }
}

// From the byte B4, ReadBits(3) returns 5 and keeps 14 with 5 unread bits. A following ReadBits(7)
// takes those 5 as its high bits and fetches another byte for the last 2.
uint32_t CByteStream::ReadBits(int32_t n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint64_t result = 0;
    for (;;) {
        int32_t d = n - unreadBits;
        if (d > 0) {
            result |= static_cast<uint64_t>(inputByte) << d;
            n -= unreadBits;
            inputByte = ReadByte();
            unreadBits = 8;
        } else {
            result |= static_cast<uint64_t>(inputByte) >> -d;
            unreadBits -= n;
            // Clears the bits just used, so that a later call can shift the rest in directly; when
            // none remain the mask is 0 and so is inputByte.
            inputByte &= 0xFF >> (8 - unreadBits);
            return static_cast<uint32_t>(result);
        }
    }
}

int32_t CByteStream::ReadSignedBits(int32_t n) {
    uint32_t v = ReadBits(n);
    // A full 32-bit field already carries its sign, and shifting by 32 below would be undefined.
    if (n <= 0 || n >= 32) return static_cast<int32_t>(v);
    // The field's top bit is its sign: three bits 101 read as 5 and become -3.
    if (v & (1u << (n - 1))) v |= ~0u << n;
    return static_cast<int32_t>(v);
}

// ---- bit framing ----

void CByteStream::ResetBits() {
    // Abandons the rest of the current input byte, so the next ReadBits starts on a whole byte.
    // Pending output bits are discarded here, not stored; FlushBits is the call that keeps them.
    unreadBits = 0;
    inputByte = 0;
    pendingByte = 0;
    freeBits = 8;
}

void CByteStream::FlushBits() {
    // The unused low bits go out as zeros. With nothing pending no byte is written, so flushing
    // twice adds nothing.
    if (freeBits != 8) {
        WriteByte(pendingByte);
        pendingByte = 0;
        freeBits = 8;
    }
}

// ---- AVM2 opcode writers ----

void CByteStream::WriteOpU30(int32_t op, int32_t v) {
    // The same instruction with the same operand would push the value already on top of the stack,
    // so a one-byte dup replaces it. This holds only for opcodes that push a value fixed by their
    // operand.
    if (op == lastOpcode && v == lastIntOperand) {
        WriteByte(0x2A);  // dup
    } else {
        WriteByte(static_cast<uint8_t>(op));
        WriteU30(v);
    }
    // Must come after the writes, because each WriteByte above sets lastOpcode back to -1.
    lastOpcode = op;
    lastIntOperand = v;
}

void CByteStream::WriteOpU30Inc(int32_t op, int32_t v) {
    if (op == lastOpcode && v == lastIntOperand) {
        // Compared in 64 bits so that adding 1 to the largest int cannot overflow. Writing 5, 6, 7
        // with one opcode emits 5 in full, then dup and increment_i for each successor.
        WriteByte(0x2A);
    } else if (op == lastOpcode && static_cast<int64_t>(v) == static_cast<int64_t>(lastIntOperand) + 1) {
        WriteByte(0x2A);
        WriteByte(0xC0);  // increment_i
    } else {
        WriteByte(static_cast<uint8_t>(op));
        WriteU30(v);
    }
    lastOpcode = op;
    lastIntOperand = v;
}

void CByteStream::WriteOpByte(int32_t op, uint8_t b) {
    if (op == lastOpcode && b == lastByteOperand) {
        WriteByte(0x2A);
    } else {
        WriteByte(static_cast<uint8_t>(op));
        WriteByte(b);
    }
    lastOpcode = op;
    lastByteOperand = b;
}

void CByteStream::WriteGetLocal(int32_t r) {
    // Registers 0 to 3 have one-byte forms; the others take an opcode followed by the register
    // number.
    if (r >= 0 && r <= 3) {
        WriteByte(static_cast<uint8_t>(0xD0 + r));
    } else {
        WriteByte(0x62);
        WriteU30(r);
    }
}

void CByteStream::WriteSetLocal(int32_t r) {
    if (r >= 0 && r <= 3) {
        WriteByte(static_cast<uint8_t>(0xD4 + r));
    } else {
        WriteByte(0x63);
        WriteU30(r);
    }
}

void CByteStream::WriteConvertOp(int32_t typeCode) {
    switch (typeCode) {
        case 3: WriteByte(0x75); break;
        case 4: WriteByte(0x73); break;
        case 5: WriteByte(0x74); break;
        case 6: WriteByte(0x70); break;
        case 7: WriteByte(0x76); break;
        case -1: WriteByte(0x82); break;
        // Other type codes emit nothing, leaving the value on the stack as it is.
        default: break;
    }
}

void CByteStream::WriteCoerceOp(int32_t typeCode) {
    switch (typeCode) {
        case 3: WriteByte(0x84); break;
        case 4: WriteByte(0x83); break;
        case 5: WriteByte(0x88); break;
        case 6: WriteByte(0x85); break;
        case 7: WriteByte(0x81); break;
        case -1: WriteByte(0x82); break;
        default: break;
    }
}

// ---- whole content ----

bool CByteStream::Compress() {
    // One zlib stream by libdeflate: level 10 on content under 64 KiB and level 8 on longer content
    // both come out no larger than zlib's level 9, in a fraction of its time. Level 10 searches much
    // harder than 8 and would cost too much on long content.
    const int level = length < 65536 ? 10 : 8;
    libdeflate_compressor* compressor = ThreadCompressor(level);
    if (compressor == nullptr) return ReportError("Cannot compress data: out of memory");
    size_t bound = libdeflate_zlib_compress_bound(compressor, static_cast<size_t>(length));
    if (bound > static_cast<size_t>(kMaxBytes)) return ReportError("Cannot compress data: 2 GiB or more");
    // The extra byte keeps capacity above length even if the output fills the bound, as Reserve
    // does.
    int size = static_cast<int>(bound) + 1;
    auto* fresh = static_cast<uint8_t*>(PoolAlloc(size, false));
    static const uint8_t kNothing = 0;
    // An empty stream may have no block at all, so the compressor gets a valid address to go with
    // length 0.
    size_t n = libdeflate_zlib_compress(compressor, data != nullptr ? data : &kNothing, static_cast<size_t>(length),
                                        fresh, bound);
    if (n == 0) {
        PoolFree(fresh, size);
        return ReportError("Cannot compress data");
    }
    // The old content is given up only after success; each earlier return leaves it unchanged.
    if (capacity != 0 && data != nullptr) PoolFree(data, capacity);
    data = fresh;
    capacity = size;
    length = static_cast<int32_t>(n);
    ResetState();
    return true;
}

int CByteStream::InflateTo(int32_t n) {
    if (n < 0) n = 0;
    if (n > kMaxBytes) n = kMaxBytes;
    int size = n + 1;
    // Whatever the inflate leaves unwritten is zero, the byte after the asked length included.
    auto* fresh = static_cast<uint8_t*>(PoolAlloc(size, false));
    static const Bytef kNothing = 0;
    const Bytef* in = data != nullptr ? data : &kNothing;
    // A whole, sound stream that fits is inflated by libdeflate, which checks the same Adler-32 and
    // gives the same bytes as zlib in a fraction of the time. Anything else (damaged, cut short, or
    // longer than asked for) goes through zlib, whose codes and partial output the callers know.
    uLongf out = 0;
    int rc = Z_DATA_ERROR;
    size_t inflated = 0, consumed = 0;
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (decompressor != nullptr &&
        libdeflate_zlib_decompress_ex(decompressor, in, static_cast<size_t>(length), fresh, static_cast<size_t>(n),
                                      &consumed, &inflated) == LIBDEFLATE_SUCCESS) {
        rc = Z_OK;
        out = static_cast<uLongf>(inflated);
        memset(fresh + inflated, 0, static_cast<size_t>(size) - inflated);
    } else {
        memset(fresh, 0, static_cast<size_t>(size));
        out = static_cast<uLongf>(n);
        rc = uncompress(fresh, &out, in, static_cast<uLong>(length));
        // When the output is full but the stream goes on, uncompress answers Z_BUF_ERROR; a full
        // count tells this apart from input that ended too soon.
        if (rc == Z_BUF_ERROR && out == static_cast<uLongf>(n)) rc = Z_OK;  // more data than asked for: the first n bytes
    }
    // Freed only now, because the inflate was reading its input from this block.
    if (capacity != 0 && data != nullptr) PoolFree(data, capacity);
    data = fresh;
    capacity = size;
    // After success the length is what was really inflated, which may be less than n; after a
    // failure it is n, with zeros behind whatever was recovered.
    length = rc == Z_OK ? static_cast<int32_t>(out) : n;
    ResetState();
    return rc;
}

// A failure is reported, but the content has been replaced by then: the compressed bytes are gone
// in either case.
bool CByteStream::Decompress(int32_t n) {
    int rc = InflateTo(n);
    if (rc != Z_OK) {
        ReportZlib("Cannot decompress data", rc);
        return false;
    }
    return true;
}

// Only the first byte of the key takes part, and applying the same key again restores the content.
void CByteStream::Scramble(const char* key) {
    if (key == nullptr || data == nullptr) return;
    uint8_t k = static_cast<uint8_t>(key[0]);
    if (capacity == 0 && length > 0) Reserve(length);  // never write into a borrowed buffer
    for (int32_t i = 0; i < length; ++i) data[i] ^= k;
}

void CByteStream::ToString(CString& out) const {
    out.AssignBytes(length, reinterpret_cast<const char*>(data));
}

bool CByteStream::LoadFromFile(const char* name) {
    Release();
    CFile file(2);
    if (!file.OpenRead(name)) return false;
    int32_t n = file.GetSize(false);
    // Even an empty file gets a block here, so data is not null and SaveToFile, which refuses a
    // stream without one, can write it back.
    SetLength(n);
    bool ok = file.Read(data, n);
    file.Close();
    // SetLength does not touch the cursor, and a failed load ends with an empty stream rather than
    // partial content.
    cursor = 0;
    if (!ok) Release();
    return ok;
}

bool CByteStream::SaveToFile(const char* name) {
    if (data == nullptr) return false;
    return WriteWholeFile(name, data, length);
}

bool CByteStream::WriteToFile(CFile& file) {
    if (data == nullptr) return false;
    return file.Write(data, length);
}
