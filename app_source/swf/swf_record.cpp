/*
 * Turns a list of records into the bytes of a SWF movie and writes them to disk. Records append
 * themselves in list order; a sprite first gathers its content in a separate stream, because the
 * tag header in front needs the length. Character ids and the overflow count are shared by the
 * whole program, so movies built at the same time affect each other. A field that is too wide does
 * not stop the writing: the movie compares the overflow count with its mark at the end and then
 * refuses the result.
 */
#include "swf/swf_record.h"

#include <libdeflate.h>

#include <climits>
#include <cstdio>

#include "core/file.h"
#include "core/pool_alloc.h"
#include "orvo_core_error/orvo_core_error.h"

namespace {

int64_t g_liveRecords = 0;
int64_t g_liveBytes = 0;
// The id handed out last; 65536 is not an id but marks that running out has been reported.
int32_t g_lastCharacterId = 0;
uint32_t g_overflows = 0;

// The libdeflate level of compressed (CWS) files.
constexpr int kSwfCompressionLevel = 6;

}  // namespace

// ---- allocation ----

namespace {

void* AllocCountedRecord(size_t size, bool clear) {
    int bytes = static_cast<int>(size);
    void* p = PoolAlloc(bytes, clear);
    ++g_liveRecords;
    g_liveBytes += static_cast<int64_t>(size);
    return p;
}

}  // namespace

void* AllocSwfRecord(size_t size) { return AllocCountedRecord(size, true); }

void* AllocSwfRecordUncleared(size_t size) { return AllocCountedRecord(size, false); }

// The size must be the one given at allocation, or the byte total drifts. Deleting a record
// through a base pointer meets this, since the virtual destructor hands operator delete the size
// of the actual class.
void FreeSwfRecord(void* record, size_t size) {
    if (record == nullptr) return;
    PoolFree(record, static_cast<int>(size));
    --g_liveRecords;
    g_liveBytes -= static_cast<int64_t>(size);
}

void* CSwfRecord::operator new(size_t size) { return AllocSwfRecord(size); }

void CSwfRecord::operator delete(void* p, size_t size) { FreeSwfRecord(p, size); }

int64_t SwfLiveRecordCount() { return g_liveRecords; }
int64_t SwfLiveByteCount() { return g_liveBytes; }

// ---- character ids ----

int32_t TakeSwfCharacterId() {
    // With 65534 handed out, the next call still gives 65535. The call after that reports, moves
    // the counter to 65536 and gives 0. Later calls only count, so that a movie constructed after
    // the report, whose mark already includes it, is refused as well.
    if (g_lastCharacterId >= 65535) {
        if (g_lastCharacterId == 65535) {
            ReportSwfOverflow("Too many SWF characters (more than 65535)");
            g_lastCharacterId = 65536;
        } else {
            ++g_overflows;  // reported once; every further character still spoils the movie
        }
        return 0;
    }
    return ++g_lastCharacterId;
}

void ResetSwfCharacterIds() { g_lastCharacterId = 0; }

// ---- overflow ----

bool ReportSwfOverflow(const char* text) {
    ++g_overflows;
    return ReportError(text);
}

uint32_t SwfOverflowCount() { return g_overflows; }

// Nothing is clamped: callers write the field anyway, and the count keeps the bytes from becoming
// a file.
bool CheckSwfU16(int64_t v, const char* what) {
    if (v >= 0 && v <= 65535) return true;
    char* text = MessageBuffer();
    snprintf(text, kMessageBufferSize, "%s too large for SWF (%lld, at most 65535)", what, static_cast<long long>(v));
    return ReportSwfOverflow(text);
}

void WriteSwfBitCount(CByteStream& stream, int32_t nbits) {
    if (nbits > 31) {
        char* text = MessageBuffer();
        snprintf(text, kMessageBufferSize, "SWF bit field too wide (%d bits, at most 31)", nbits);
        ReportSwfOverflow(text);
    }
    stream.WriteBits(static_cast<uint32_t>(nbits), 5);
}

// ---- record lists ----

void CSwfRecordList::WriteAll(CByteStream& stream) const {
    for (int32_t i = 0; i < records.Count(); ++i) At(i)->Write(stream);
}

int32_t CSwfRecordList::CountShowFrames() const {
    int32_t n = 0;
    for (int32_t i = 0; i < records.Count(); ++i) {
        if (At(i)->IsShowFrame()) ++n;
    }
    return n;
}

void CSwfRecordList::Clear() {
    // The pointers are dropped as well, because the destructor runs Clear again after an explicit
    // call.
    for (int32_t i = records.Count() - 1; i >= 0; --i) {
        CSwfRecord* record = At(i);
        if (record->shared == 0) delete record;
    }
    records.Free();
}

// ---- tags ----

void WriteSwfTagHeader(CByteStream& stream, int32_t code, int32_t length, const CByteStream* body) {
    // 63 in the low six bits says that a 32-bit length follows, so a length of exactly 63 needs
    // the long form. Code 39 with 10 bytes gives 2506; with 100 bytes it gives 2559, then 100.
    int32_t shortLength = length < 63 ? length : 63;
    stream.WriteU16(static_cast<uint32_t>(code * 64 + shortLength));
    if (length >= 63) stream.WriteUInt32(static_cast<uint32_t>(length));
    if (body != nullptr) stream.WriteStream(*body);
}

void CSwfTag::Write(CByteStream& stream) { WriteSwfTagHeader(stream, code, body.length, &body); }

CSwfCharacterTag::CSwfCharacterTag(int32_t tagCode) : CSwfTag(tagCode), characterId(TakeSwfCharacterId()) {
    body.WriteU16(static_cast<uint32_t>(characterId));
}

void CSwfShowFrame::Write(CByteStream& stream) { WriteSwfTagHeader(stream, 1, 0, nullptr); }

CSwfExportAssets::CSwfExportAssets(int32_t id, const char* linkageName) : characterId(id), name(linkageName) {}

void CSwfExportAssets::Write(CByteStream& stream) {
    CByteStream tag;
    tag.WriteU16(1);
    tag.WriteU16(static_cast<uint32_t>(characterId));
    tag.WriteText(name.data);
    WriteSwfTagHeader(stream, 56, tag.length, &tag);
}

// ---- sprite ----

CSwfSprite::CSwfSprite() : characterId(TakeSwfCharacterId()) {}

void CSwfSprite::Write(CByteStream& stream) {
    int32_t frames = CountFrames();
    CheckSwfU16(frames, "Frame count");
    CByteStream tag;
    tag.WriteU16(static_cast<uint32_t>(characterId));
    tag.WriteU16(static_cast<uint32_t>(frames));
    list.WriteAll(tag);
    tag.WriteU16(0);  // End
    WriteSwfTagHeader(stream, 39, tag.length, &tag);
}

// ---- movie ----

CSwfMovie::CSwfMovie(bool resetIds) : overflowMark(SwfOverflowCount()) {
    if (resetIds) ResetSwfCharacterIds();
}

int32_t CSwfMovie::CountFrames() const {
    int32_t n = list.CountShowFrames();
    return n > 0 ? n : 1;
}

namespace {

// Bits of the frame RECT: 1 for 0, else one more than the bits of the larger magnitude.
int32_t StageBitCount(int32_t width, int32_t height) {
    // For a stage of 8000 by 6000 twips, 8000 is below 2^13, so i ends at 13 and the answer is 14,
    // the extra bit being the sign. The 64-bit type lets the lowest 32-bit value be negated.
    int64_t m = width > height ? width : height;
    if (m < 0) m = -m;
    if (m == 0) return 1;
    int32_t i = 1;
    while (i < 32 && m >= (int64_t{1} << i)) ++i;
    return i + 1;
}

}  // namespace

bool CSwfMovie::WriteToStream(CByteStream& out, int32_t version, int32_t width, int32_t height,
                              double frameRate) {
    out.Release();
    // The body is built uncompressed first: the file header holds the uncompressed length, and the
    // overflow check needs the records written.
    CByteStream body;
    int32_t nbits = StageBitCount(width, height);
    WriteSwfBitCount(body, nbits);
    body.WriteBits(0, nbits);
    body.WriteBits(static_cast<uint32_t>(width), nbits);
    body.WriteBits(0, nbits);
    body.WriteBits(static_cast<uint32_t>(height), nbits);
    body.FlushBits();
    // The rate is 8.8 fixed point, low byte first: 12.5 becomes 3200, written as 0x80, 0x0C. The
    // negated test also catches NaN, and the 0 keeps the conversion to an integer defined.
    double scaled = frameRate * 256.0;
    if (!(scaled >= 0 && scaled < 65536.0)) {
        char* text = MessageBuffer();
        snprintf(text, kMessageBufferSize, "Frame rate too large for SWF (%g, below 256)", frameRate);
        ReportSwfOverflow(text);
        scaled = 0;
    }
    int32_t rate = static_cast<int32_t>(scaled);
    body.WriteByte(static_cast<uint8_t>(rate & 0xFF));
    body.WriteByte(static_cast<uint8_t>(rate >> 8));
    int32_t frames = CountFrames();
    CheckSwfU16(frames, "Frame count");
    body.WriteU16(static_cast<uint32_t>(frames));
    WriteRecords(body);
    body.WriteU16(0);  // End
    if (version < 0 || version > 255) ReportSwfOverflow("SWF version out of range (0 to 255)");
    int64_t fileLength = static_cast<int64_t>(body.length) + 8;
    if (fileLength > INT32_MAX) ReportSwfOverflow("SWF file too large (2 GiB or more)");
    // Comes after the last record because records report while they write. The mark dates from
    // construction, so overflows met while building count too, and a second attempt on the same
    // movie fails again.
    if (SwfOverflowCount() != overflowMark) return false;

    bool compressed = version >= 6;
    out.WriteByte(compressed ? 'C' : 'F');
    out.WriteByte('W');
    out.WriteByte('S');
    out.WriteByte(static_cast<uint8_t>(version));
    out.WriteUInt32(static_cast<uint32_t>(fileLength));
    if (!compressed) {
        out.WriteStream(body);
        return true;
    }
    // One zlib stream. libdeflate's level 6 gives files within a fraction of a percent of its level 9
    // (itself smaller than zlib's level 9) in a fifth of the time.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kSwfCompressionLevel);
    if (compressor == nullptr) FatalError("Cannot allocate memory for a compressor");
    size_t bound = libdeflate_zlib_compress_bound(compressor, static_cast<size_t>(body.length));
    if (bound > static_cast<size_t>(INT32_MAX - 16)) {
        libdeflate_free_compressor(compressor);
        out.Release();
        return ReportError("Cannot compress data: 2 GiB or more");
    }
    out.Reserve(8 + static_cast<int32_t>(bound));
    size_t n = libdeflate_zlib_compress(compressor, body.data, static_cast<size_t>(body.length), out.data + 8, bound);
    libdeflate_free_compressor(compressor);
    if (n == 0) {
        out.Release();
        return ReportError("Cannot compress data");
    }
    // The compressor wrote straight into the buffer, so length and cursor are set by hand to the
    // bytes really used.
    out.SetLength(8 + static_cast<int32_t>(n));
    out.cursor = out.length;
    return true;
}

bool CSwfMovie::WriteFile(const char* path, int32_t version, int32_t width, int32_t height, double frameRate) {
    CByteStream bytes;
    // The bytes are complete before the file is created, so a refused movie does not touch the
    // path.
    if (!WriteToStream(bytes, version, width, height, frameRate)) return false;
    CFile file(2);
    if (!file.Create(path)) return false;
    if (!file.Write(bytes.data, bytes.length)) {
        file.Close();
        return false;
    }
    return file.CloseWritten();
}
